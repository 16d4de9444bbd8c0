/*
 * Checks how a MIDI device manager treats saved port lists, incoming messages, virtual ports and
 * device changes, with the process-wide adapter and settings as its inputs. The fixture records
 * the adapter's wrapper type and device manager and restores them after the test, so each test
 * sets what it needs there first and only then builds a manager. The saving tests plant port lists
 * in the settings tree, let a manager live and die, and read the tree again. The last test counts
 * change callbacks before and after a manager's destruction.
 */
#include <gtest/gtest.h>

#include "chain/MidiDeviceManager.h"
#include "core/AppAdapter.h"
#include "core/SettingsFile.h"
#include "support/JuceTestEnvironment.h"

#include <cstring>
#include <new>
#include <ostream>

namespace
{
constexpr int standalone = 6; // juce::AudioProcessor::wrapperType_Standalone

// The adapter is process-wide: every test puts back what it changed.
class MidiDeviceManagerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        adapter = cmn::IAppAdapter::getInstance();
        settings = cmn::SettingsFile::getInstance();
        oldWrapperType = adapter->wrapperType.load();
        oldDeviceManager = adapter->deviceManager;
    }

    // Runs after the test body's locals are gone, so a manager's destructor has already done its
    // rewriting when the lists are removed here.
    void TearDown() override
    {
        adapter->wrapperType = oldWrapperType;
        // One test points this at a device manager on its own stack, which no longer exists by
        // now; without the reset the next test would inherit a dangling pointer.
        adapter->deviceManager = oldDeviceManager;
        auto root = settings->getTree();
        // A tag without a child yields an invalid tree, and removing that does nothing, so tests
        // that planted no list need no special case.
        for (auto* tag : {cmn::MidiDeviceManager::enabledInputsTag, cmn::MidiDeviceManager::enabledOutputsTag})
            root.removeChild (root.getChildWithName (tag), nullptr);
    }

    // Ports are numbered from 0: a count of 2 gives "Old synth 0" and "Old synth 1". A count of 0
    // still gives a valid list without children, which is not the same as a missing one.
    static juce::ValueTree portList (const char* tag, int numOldPorts)
    {
        juce::ValueTree list (tag);
        for (int i = 0; i < numOldPorts; ++i)
            list.appendChild (juce::ValueTree (cmn::MidiDeviceManager::portTag,
                                               {{"Name", "Old synth " + juce::String (i)}, {"Port", i}}),
                              nullptr);
        return list;
    }

    std::shared_ptr<cmn::IAppAdapter> adapter;
    std::shared_ptr<cmn::SettingsFile> settings;
    int oldWrapperType = 0;
    juce::AudioDeviceManager* oldDeviceManager = nullptr;
};

struct SavedListsCase
{
    int oldInputs;  // -1: no "EnabledMidiInputPorts" child
    int oldOutputs; // -1: no "EnabledMidiOutputPorts" child
    int wrapperType;
};

// GoogleTest finds this by argument-dependent lookup and prints the three numbers for a failing
// case instead of its raw bytes.
void PrintTo (const SavedListsCase& c, std::ostream* os)
{
    *os << "inputs " << c.oldInputs << ", outputs " << c.oldOutputs << ", wrapper " << c.wrapperType;
}

class MidiDeviceManagerSaving : public MidiDeviceManagerTest, public ::testing::WithParamInterface<SavedListsCase>
{
};
} // namespace

// Only ports numbered 0 and up are written, and only into lists that exist; the virtual ports (-1) never are.
TEST_P (MidiDeviceManagerSaving, DestructionRewritesOnlyExistingListsAndSkipsVirtualPorts)
{
    const auto& c = GetParam();
    adapter->wrapperType = c.wrapperType;
    auto root = settings->getTree();
    // -1 plants nothing, while 0 plants an empty list; the checks below tell the two apart by
    // isValid().
    if (c.oldInputs >= 0)
        root.appendChild (portList (cmn::MidiDeviceManager::enabledInputsTag, c.oldInputs), nullptr);
    if (c.oldOutputs >= 0)
        root.appendChild (portList (cmn::MidiDeviceManager::enabledOutputsTag, c.oldOutputs), nullptr);

    // Taken after the lists are planted, so a difference later on can only come from the manager's
    // lifetime.
    const auto before = root.toXmlString();
    {
        // The rewriting under test happens on destruction, so the tree may be inspected only after
        // this scope has closed.
        cmn::MidiDeviceManager manager;
    }

    for (const auto& [tag, old] : {std::pair{cmn::MidiDeviceManager::enabledInputsTag, c.oldInputs},
                                   std::pair{cmn::MidiDeviceManager::enabledOutputsTag, c.oldOutputs}})
    {
        const auto list = root.getChildWithName (tag);
        EXPECT_EQ (list.isValid(), old >= 0) << tag << ": a missing list is not created";
        // This manager has received no change message, so it knows no ports and the old entries
        // must vanish: 3 saved inputs become 0. An invalid tree also reports 0 children, so the
        // check holds for missing lists too.
        EXPECT_EQ (list.getNumChildren(), 0) << tag;
    }

    if (c.oldInputs < 0 && c.oldOutputs < 0)
    {
        EXPECT_EQ (root.toXmlString(), before);
    }
}

INSTANTIATE_TEST_SUITE_P (Lists, MidiDeviceManagerSaving,
                          ::testing::Values (SavedListsCase{-1, -1, 0}, SavedListsCase{-1, -1, standalone},
                                             SavedListsCase{2, -1, 0}, SavedListsCase{-1, 1, 0},
                                             SavedListsCase{3, 0, standalone}));

TEST_F (MidiDeviceManagerTest, MidiFromUnknownOrVirtualPortsIsNotRouted)
{
    adapter->wrapperType = standalone;
    cmn::MidiDeviceManager manager;
    const auto note = juce::MidiMessage::noteOn (1, 60, 0.8f);

    manager.handleIncomingMidiMessage (nullptr, note);
    // The virtual input can be null where the machine cannot create one, so this half of the test
    // is conditional and not asserted.
    if (auto* virtualInput = manager.getVirtualInput())
        manager.handleIncomingMidiMessage (virtualInput, note);

    EXPECT_EQ (manager.getNumCollectors(), 0);
    EXPECT_EQ (manager.getCollector (-1), nullptr);

    // 44100 is the rate in force until prepare() supplies another.
    EXPECT_FLOAT_EQ (manager.getSampleRate(), 44100.0f);
    manager.prepare (96000.0);
    EXPECT_FLOAT_EQ (manager.getSampleRate(), 96000.0f);
}

TEST_F (MidiDeviceManagerTest, PublishesVirtualPortsOnlyInTheStandaloneApplication)
{
    if (!cmn::MidiDeviceManager::canCreateVirtualPorts())
        GTEST_SKIP() << "no MIDI sequencer on this machine";

    {
        // The inner scope destroys this manager before the wrapper type changes, so the two
        // managers never exist side by side.
        adapter->wrapperType = 0;
        cmn::MidiDeviceManager plugin;
        EXPECT_EQ (plugin.getVirtualInput(), nullptr);
        EXPECT_EQ (plugin.getVirtualOutput(), nullptr);
    }

    adapter->wrapperType = standalone;
    cmn::MidiDeviceManager manager;
    // ASSERT stops the test here, because the pointers are dereferenced just below.
    ASSERT_NE (manager.getVirtualOutput(), nullptr);
    ASSERT_NE (manager.getVirtualInput(), nullptr);
    EXPECT_EQ (manager.getVirtualOutput()->getName(), "from Kestrum-FuzzMarlin");
    EXPECT_EQ (manager.getVirtualInput()->getName(), "to Kestrum-FuzzMarlin");

    EXPECT_TRUE (manager.getAvailableInputs().isEmpty()) << "the lists wait for the first change message";
    // Called directly, with no broadcaster, in place of waiting for a real device change; this
    // call fills both lists.
    manager.changeListenerCallback (nullptr);

    // Other programs see our source as an input and our destination as an output.
    const auto listed = [] (const juce::Array<juce::MidiDeviceInfo>& list, const juce::String& name)
    {
        for (const auto& d : list)
            if (d.name == name)
                return true;
        return false;
    };
    EXPECT_TRUE (listed (manager.getAvailableInputs(), "from Kestrum-FuzzMarlin"));
    EXPECT_TRUE (listed (manager.getAvailableOutputs(), "to Kestrum-FuzzMarlin"));
}

namespace
{
struct CountingManager : public cmn::MidiDeviceManager
{
    void changeListenerCallback (juce::ChangeBroadcaster* source) override
    {
        ++calls;
        cmn::MidiDeviceManager::changeListenerCallback (source);
    }
    // Static, so the count can still be read once the manager is destroyed and its bytes are
    // wiped.
    static inline int calls = 0;
};
} // namespace

// A manager used to stay registered with the device manager after it died, so the next device change
// called into freed memory.
TEST_F (MidiDeviceManagerTest, ListensToTheDeviceManagerOnlyWhileAlive)
{
    juce::AudioDeviceManager deviceManager;
    adapter->deviceManager = &deviceManager;
    CountingManager::calls = 0;

    // Placement new into a local buffer lets the test end the object's lifetime by hand while the
    // memory stays its own to overwrite.
    alignas (CountingManager) unsigned char storage[sizeof (CountingManager)];
    auto* manager = new (storage) CountingManager();
    // The synchronous form calls the listeners before it returns, so the count can be checked
    // without running the message loop.
    deviceManager.sendSynchronousChangeMessage();
    EXPECT_EQ (CountingManager::calls, 1);

    manager->~CountingManager();
    std::memset (storage, 0, sizeof (storage)); // a call into the dead object now crashes for certain
    deviceManager.sendSynchronousChangeMessage();
    EXPECT_EQ (CountingManager::calls, 1);
}
