/*
 * Runs a preset manager against a processor with one parameter and checks what each operation does
 * to the library, the current preset, the dirty flag, the A/B slots, the undo history and the
 * host. Most tests share a fixture that wires the manager to the processor's parameter tree and
 * undo manager and counts the listener calls. They add in-memory presets or scan saved ones, load
 * them by library key, then compare the live parameter value and the current preset's address. The
 * last test replaces the fixture with a manager subclass that probes the state lock each time a
 * folder is read.
 */
#include <gtest/gtest.h>

#include "core/DummyProcessor.h"
#include "presets/PresetManager.h"
#include "support/JuceTestEnvironment.h"
#include "support/ScopedTempHome.h"

#include <atomic>
#include <thread>

namespace
{
class TestProcessor : public krm::DummyProcessor
{
public:
    // The tree type "Parameters" and the id "p" must match what makePreset writes, or a loaded
    // state would not reach the parameter. With a range of 0 to 1, normalised and real values
    // coincide, so 0.6 sent by a host reads back as 0.6.
    TestProcessor()
        : parameters (*this, &undoManager, "Parameters",
                      {std::make_unique<juce::AudioParameterFloat> (juce::ParameterID{"p", 1}, "P", 0.0f, 1.0f, 0.5f)})
    {
    }

    // Declared before the parameter tree, which holds a pointer to it: members are destroyed in
    // reverse order, so the undo manager outlives the tree.
    juce::UndoManager undoManager;
    juce::AudioProcessorValueTreeState parameters;
};

struct CountingListener : krm::PresetManager::Listener
{
    void presetListChanged() override { ++lists; }
    void presetDirtyChanged() override { ++dirties; }
    void currentPresetChanged() override { ++currents; }
    int lists = 0, dirties = 0, currents = 0;
};

// Builds the state in the layout AudioProcessorValueTreeState uses: one PARAM child for each
// parameter, with its id and its unnormalised value.
krm::Preset makePreset (const juce::String& name, const juce::String& vendor, float p,
                        const juce::String& category = {})
{
    juce::XmlElement state ("Parameters");
    auto* param = state.createNewChildElement ("PARAM");
    param->setAttribute ("id", "p");
    param->setAttribute ("value", p);
    return krm::Preset (name, vendor, &state, category);
}

float paramValue (TestProcessor& proc)
{
    return proc.parameters.getRawParameterValue ("p")->load();
}

/** The value of "p" that a preset's state holds (-1 without one). */
float stateValue (const krm::Preset& preset)
{
    if (const auto* state = preset.getState())
        for (auto* param : state->getChildWithTagNameIterator ("PARAM"))
            if (param->getStringAttribute ("id") == "p")
                return (float) param->getDoubleAttribute ("value");
    // Reached both without a state and with a state that lacks "p". The value lies outside the
    // parameter's range, so it cannot pass for a stored one.
    return -1.0f;
}

struct PresetManagerFixture : ::testing::Test
{
    // The order of these members matters: the home comes first and goes last, and the manager is
    // destroyed before the processor it refers to.
    fmtest::ScopedTempHome home;
    TestProcessor proc;
    krm::PresetManager manager{proc.parameters, proc};
    CountingListener listener;

    PresetManagerFixture() { manager.addListener (&listener); }
    // Runs before the members are destroyed. The listener is declared after the manager and so
    // dies first; without this call the manager would be left with a dangling pointer.
    ~PresetManagerFixture() override { manager.removeListener (&listener); }

    // Returns the library's own entry, so comparing its address with getCurrentPreset() tests for
    // the same object and not just equal content.
    const krm::Preset& keyed (int key) { return manager.getLibrary().at (key); }
    // False is slot A and true is slot B.
    float slotValue (bool b) { return manager.getSlot (b) != nullptr ? stateValue (*manager.getSlot (b)) : -1.0f; }
};
} // namespace

TEST_F (PresetManagerFixture, KeysFollowVendorBases)
{
    // The vendor picks the first key, and each further preset of that vendor takes the next one:
    // "User" counts from 1000000, "Kestrum" from 0.
    EXPECT_EQ (manager.addPreset (makePreset ("a", "User", 0)).first, 1000000);
    EXPECT_EQ (manager.addPreset (makePreset ("b", "User", 0)).first, 1000001);
    EXPECT_EQ (manager.addPreset (makePreset ("c", "Kestrum", 0)).first, 0);
    EXPECT_EQ (manager.addPreset (makePreset ("c", "Kestrum", 0)).first, 1); // same name kept twice
}

TEST_F (PresetManagerFixture, StepsWrapAroundInKeyOrder)
{
    for (auto [name, vendor] : {std::pair{"f0", "Kestrum"}, {"f1", "Kestrum"}, {"f2", "Kestrum"}})
        manager.addPreset (makePreset (name, vendor, 0.1f));
    manager.addPreset (makePreset ("u0", "User", 0.9f));

    manager.loadPreset (keyed (1000000));
    EXPECT_EQ (manager.getCurrentPreset(), &keyed (1000000));
    EXPECT_FLOAT_EQ (paramValue (proc), 0.9f);

    // The library holds keys 0, 1, 2 and 1000000. Forward from the last key wraps to 0, back from
    // 0 wraps to 1000000, and back again jumps the gap to 2, so steps follow the existing keys and
    // not key plus or minus one.
    manager.loadAdjacentPreset (true);
    EXPECT_EQ (manager.getCurrentPreset(), &keyed (0));
    manager.loadAdjacentPreset (false);
    EXPECT_EQ (manager.getCurrentPreset(), &keyed (1000000));
    manager.loadAdjacentPreset (false);
    EXPECT_EQ (manager.getCurrentPreset(), &keyed (2));
}

TEST_F (PresetManagerFixture, SteppingEmptyOrSingleLibraryDoesNothing)
{
    manager.loadAdjacentPreset (true);
    EXPECT_EQ (manager.getCurrentPreset(), nullptr);

    manager.addPreset (makePreset ("only", "Kestrum", 0.2f));
    manager.loadPreset (keyed (0));
    // An unchanged action count shows that stepping in a library of one adds nothing to the
    // current undo transaction.
    const auto transactions = proc.undoManager.getNumActionsInCurrentTransaction();
    manager.loadAdjacentPreset (true);
    EXPECT_EQ (manager.getCurrentPreset(), &keyed (0));
    EXPECT_EQ (proc.undoManager.getNumActionsInCurrentTransaction(), transactions);
}

TEST_F (PresetManagerFixture, FirstLoadIsNotUndoableLaterLoadsAreAndRestoreTheFlag)
{
    manager.addPreset (makePreset ("a", "Kestrum", 0.25f));
    manager.addPreset (makePreset ("b", "Kestrum", 0.75f));

    manager.loadPreset (keyed (0));
    EXPECT_FALSE (proc.undoManager.canUndo());
    EXPECT_EQ (listener.currents, 1);

    // Set by hand so that the undo below has something to restore: the load clears the flag, and
    // undoing it must bring back both preset 0 and the dirty state it had.
    manager.setPresetDirty (true);
    manager.loadPreset (keyed (1));
    EXPECT_FALSE (manager.isPresetDirty());
    EXPECT_EQ (manager.getCurrentPreset(), &keyed (1));
    EXPECT_FLOAT_EQ (paramValue (proc), 0.75f);
    ASSERT_TRUE (proc.undoManager.canUndo());

    proc.undoManager.undo();
    EXPECT_EQ (manager.getCurrentPreset(), &keyed (0));
    EXPECT_TRUE (manager.isPresetDirty());

    proc.undoManager.redo();
    EXPECT_EQ (manager.getCurrentPreset(), &keyed (1));
    EXPECT_FALSE (manager.isPresetDirty());
}

TEST_F (PresetManagerFixture, LoadingAPresetOutsideTheLibraryMakesTheDefaultCurrent)
{
    manager.addPreset (makePreset ("a", "Kestrum", 0.25f));
    manager.loadPreset (keyed (0));

    // The base has no default preset; a product sets one. Without it, the current preset is none.
    const auto outside = makePreset ("from file", "User", 0.6f);
    manager.loadPreset (outside);
    EXPECT_EQ (manager.getCurrentPreset(), manager.getDefaultPreset());
    EXPECT_FLOAT_EQ (paramValue (proc), 0.6f);

    // A default-constructed preset has no state to apply, so the parameter keeps the 0.6 of the
    // load before.
    const krm::Preset stateless;
    manager.loadPreset (stateless);
    EXPECT_FLOAT_EQ (paramValue (proc), 0.6f);
}

TEST_F (PresetManagerFixture, ParameterChangeSetsTheFlagOnce)
{
    auto* p = proc.parameters.getParameter ("p");
    p->setValueNotifyingHost (0.1f);
    p->setValueNotifyingHost (0.2f);
    EXPECT_TRUE (manager.isPresetDirty());
    // Only the first change turns the flag from false to true; the second finds it set and sends
    // no further notice.
    EXPECT_EQ (listener.dirties, 1);
}

TEST_F (PresetManagerFixture, PointerFileRemembersTheFolderAndRescanReplacesTheUserRun)
{
    manager.pointerFileName = "Kestrum/test_preset_folder.txt";
    EXPECT_EQ (manager.getUserPresetFolder(), juce::File());

    const auto folder = home.getDocuments().getChildFile ("Presets");
    // Nothing here creates "User/Cat" beforehand, so the save has to make the missing parent
    // folders. The two files lie at different depths, which makes the scan descend into
    // subfolders.
    ASSERT_TRUE (makePreset ("A", "User", 0.3f, "Cat").saveToFile (folder.getChildFile ("User/Cat/A.kr_preset")));
    ASSERT_TRUE (makePreset ("B", "User", 0.4f).saveToFile (folder.getChildFile ("User/B.kr_preset")));
    folder.getChildFile ("junk.txt").replaceWithText ("not a preset");

    manager.addPreset (makePreset ("stale", "User", 0));
    manager.addPreset (makePreset ("stale2", "User", 0)); // 1000001
    manager.addPreset (makePreset ("f", "Kestrum", 0));
    // Both writes the pointer file and rescans, as the checks below show.
    manager.setUserPresetFolder (folder);

    EXPECT_EQ (manager.getUserPresetFolder(), folder);
    EXPECT_EQ (home.getConfig().getChildFile (manager.pointerFileName).loadFileAsString(), folder.getFullPathName());
    // "f" plus the scanned A and B. Had the two stale entries stayed, there would be five; instead
    // the scanned presets take over keys 1000000 and 1000001, and the text file is not counted.
    EXPECT_EQ (manager.getLibrary().size(), 3u);
    EXPECT_EQ (manager.getLibrary().count (0), 1u);
    EXPECT_EQ (manager.getLibrary().count (1000000), 1u);
    EXPECT_EQ (manager.getLibrary().count (1000001), 1u);
    EXPECT_GE (listener.lists, 1);

    // A pointer path that is a directory gives nothing.
    home.getConfig().getChildFile (manager.pointerFileName).deleteFile();
    // The pointer file has to be deleted first, since no directory can be made where a file of the
    // same name stands.
    home.getConfig().getChildFile (manager.pointerFileName).createDirectory();
    EXPECT_EQ (manager.getUserPresetFolder(), juce::File());
}

TEST_F (PresetManagerFixture, RescanRepointsTheCurrentPresetByUid)
{
    const auto folder = home.getDocuments().getChildFile ("Presets");
    auto preset = makePreset ("Lead", "User", 0.3f);
    ASSERT_TRUE (preset.saveToFile (folder.getChildFile ("Lead.kr_preset")));

    manager.rescanPresetFolder (folder);
    manager.loadPreset (keyed (1000000));
    // A copy, because the rescan replaces the user entries and a reference into the old one could
    // dangle.
    const auto uid = manager.getCurrentPreset()->uid;

    manager.rescanPresetFolder (folder);
    ASSERT_NE (manager.getCurrentPreset(), nullptr);
    EXPECT_EQ (manager.getCurrentPreset()->uid, uid);
    EXPECT_EQ (manager.getCurrentPreset(), &keyed (1000000));

    // With the file gone the rescan finds no preset with that uid, so the current one falls back
    // to the default.
    folder.deleteRecursively();
    manager.rescanPresetFolder (folder);
    EXPECT_EQ (manager.getCurrentPreset(), manager.getDefaultPreset());
}

TEST_F (PresetManagerFixture, EmptyUserVendorNameBecomesUser)
{
    manager.setUserVendor ("Alice");
    EXPECT_EQ (manager.getUserVendor(), "Alice");
    // The chosen vendor name now marks the user's presets, so "Alice" gets the base that "User"
    // had above.
    EXPECT_EQ (manager.addPreset (makePreset ("x", "Alice", 0)).first, 1000000);
    manager.setUserVendor ("");
    EXPECT_EQ (manager.getUserVendor(), "User");
}

TEST_F (PresetManagerFixture, SwitchAndSyncABAreUndoableSteps)
{
    manager.addPreset (makePreset ("a", "Kestrum", 0.25f));
    manager.loadPreset (keyed (0));

    // First switch: both slots get the current state; B becomes active.
    manager.switchABStates();
    EXPECT_TRUE (manager.getActiveSlot());
    ASSERT_NE (manager.getSlot (false), nullptr);
    ASSERT_NE (manager.getSlot (true), nullptr);

    // Change the state in B, switch back to A: A's state returns and the flag clears.
    proc.parameters.getParameter ("p")->setValueNotifyingHost (0.9f);
    EXPECT_TRUE (manager.isPresetDirty());
    manager.switchABStates();
    EXPECT_FALSE (manager.getActiveSlot());
    EXPECT_FLOAT_EQ (paramValue (proc), 0.25f);
    EXPECT_FALSE (manager.isPresetDirty());

    // Undoing the switch makes B active again, which the sync below relies on to copy from B into
    // A.
    proc.undoManager.undo();
    EXPECT_TRUE (manager.getActiveSlot());

    // Sync copies the active slot (B, now at 0.6) into the other; undo brings A's old content (0.25) back.
    EXPECT_FLOAT_EQ (slotValue (false), 0.25f);
    proc.parameters.getParameter ("p")->setValueNotifyingHost (0.6f);
    manager.syncABStates();
    EXPECT_TRUE (manager.getActiveSlot());
    EXPECT_FLOAT_EQ (slotValue (false), 0.6f);
    // B's slot must hold the live 0.6 as well, not the value it had before the last parameter
    // change.
    EXPECT_FLOAT_EQ (slotValue (true), 0.6f);
    ASSERT_TRUE (proc.undoManager.canUndo());
    proc.undoManager.undo();
    EXPECT_FLOAT_EQ (slotValue (false), 0.25f);
    proc.undoManager.redo();
    EXPECT_FLOAT_EQ (slotValue (false), 0.6f);
}

namespace
{
struct ProgramChangeCounter : juce::AudioProcessorListener
{
    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& details) override
    {
        // Processor changes of other kinds arrive through the same callback and must not be
        // counted.
        programChanges += details.programChanged ? 1 : 0;
    }
    std::atomic<int> programChanges{0};
};
} // namespace

// A host shows the current program: every load, and every undo and redo of one, tells it the program changed.
TEST_F (PresetManagerFixture, LoadsAndTheirUndoAndRedoTellTheHostTheProgramChanged)
{
    ProgramChangeCounter host;
    proc.addListener (&host);
    manager.addPreset (makePreset ("a", "Kestrum", 0.25f));
    manager.addPreset (makePreset ("b", "Kestrum", 0.75f));

    // The notice may come after the load or undo has returned, so messages are pumped until the
    // count is reached. A surplus notice gets past this check and is left to the exact comparison
    // at the end.
    const auto waitFor = [&] (int count)
    { return fmtest::pumpUntil ([&] { return host.programChanges.load() >= count; }, 20000); };

    manager.loadPreset (keyed (0));
    EXPECT_TRUE (waitFor (1)) << "first load";
    manager.loadPreset (keyed (1));
    EXPECT_TRUE (waitFor (2)) << "load";
    proc.undoManager.undo();
    EXPECT_TRUE (waitFor (3)) << "undo";
    proc.undoManager.redo();
    EXPECT_TRUE (waitFor (4)) << "redo";
    EXPECT_EQ (host.programChanges.load(), 4);

    // The listener is a local that dies before the fixture's processor. The checks above are
    // EXPECTs, which do not return early, so this line is reached even when one fails.
    proc.removeListener (&host);
}

namespace
{
class LockProbingManager : public krm::PresetManager
{
public:
    using krm::PresetManager::PresetManager;

    /** Whether another thread could take the state lock while the folder was read, for every read so far. */
    std::atomic<int> reads{0}, readsWithLockFree{0};

protected:
    FolderRead makeFolderRead (const juce::File& folder) override
    {
        // The base class is called by its qualified name, since a virtual call would come straight
        // back here. The returned read captures this, so the manager must outlive it.
        return [this, read = krm::PresetManager::makeFolderRead (folder)] (const std::atomic<bool>& stop)
        {
            bool free = false;
            // The probe needs its own thread: a re-entrant lock such as juce::CriticalSection
            // would let its holder in again and look free.
            std::thread other (
                [&]
                {
                    if (getStateLock().tryEnter())
                    {
                        free = true;
                        getStateLock().exit();
                    }
                });
            // Joining before "free" is read makes a plain bool enough.
            other.join();
            ++reads;
            if (free)
                ++readsWithLockFree;
            return read (stop);
        };
    }
};
} // namespace

// Reading a folder changes nothing a save reads: a host thread's save may take the state lock meanwhile, whether
// the folder is read at once or in the background.
TEST (PresetManagerReads, AFolderIsReadWithTheStateLockFree)
{
    fmtest::ScopedTempHome home;
    TestProcessor proc;
    LockProbingManager manager (proc.parameters, proc);
    const auto folder = home.getHome().getChildFile ("Presets");
    ASSERT_TRUE (folder.createDirectory());
    juce::XmlElement state ("Parameters");
    ASSERT_TRUE (krm::Preset ("One", "User", &state).saveToFile (folder.getChildFile ("One.kr_preset")));

    manager.rescanPresetFolder (folder);
    manager.rescanPresetFolderInBackground (folder);
    ASSERT_TRUE (fmtest::pumpUntil ([&] { return !manager.isLibraryLoading(); }));

    // One read from the immediate rescan and one from the background rescan.
    EXPECT_EQ (manager.reads, 2);
    EXPECT_EQ (manager.readsWithLockFree, 2);
    // The second scan replaced the entry of the first instead of adding another.
    EXPECT_EQ (manager.getLibrary().size(), 1u);
}
