#include <gtest/gtest.h>

#include "chain/EffectsChain.h"
#include "plugin/FuzzMarlinProcessor.h"
#include "support/JuceTestEnvironment.h"
#include "support/ScopedTempHome.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <iostream>
#include <map>
#include <mutex>
#include <set>
#include <thread>

// A host saves on a thread of its own (project saves, undo snapshots, autosaves) while its interface thread goes on
// working. Each test runs one activity on the message thread, or a host's program changes on another thread, beside
// a loop of saves on a worker, and holds every saved block against the states the activity can produce: the
// states the message thread itself saves between its steps. A save that matches none is torn (a chain half built,
// a preset record or modified flag from another moment) or stale.
namespace
{
/** What a saved block says about itself, for the messages and the restore check. */
struct Summary
{
    int effects = -1, connections = -1;
    juce::String preset;
    juce::String dirty;

    bool operator== (const Summary& o) const
    {
        return effects == o.effects && connections == o.connections && preset == o.preset && dirty == o.dirty;
    }

    static Summary of (const juce::String& text)
    {
        Summary s;
        const auto xml = juce::parseXML (text);
        if (xml == nullptr)
            return s;

        if (const auto* chain = xml->getChildByName ("effect_chain"))
        {
            s.effects = s.connections = 0;
            for (const auto* effect : chain->getChildWithTagNameIterator ("effect"))
            {
                if (effect->getIntAttribute ("inst", -1) >= 0)
                    ++s.effects;
                for (const auto* child : effect->getChildIterator())
                    if (child->getTagName().startsWith ("port_"))
                        s.connections += child->getNumAttributes() / 2;
            }
        }

        if (const auto* presetState = xml->getChildByName ("Preset_State"))
        {
            s.dirty = presetState->getStringAttribute ("preset_dirty");
            if (const auto* preset = presetState->getChildByName ("Preset"))
                s.preset = preset->getStringAttribute ("name") + " " + preset->getStringAttribute ("uid");
        }
        return s;
    }

    std::string describe() const
    {
        return (preset + (dirty == "1" ? " (modified), " : ", ") + juce::String (effects) + " effects, " +
                juce::String (connections) + " connections")
            .toStdString();
    }
};

juce::String decode (const juce::MemoryBlock& block)
{
    return krm::PresetManager::decodePresetData (block);
}

juce::String saveOf (juce::AudioProcessor& p)
{
    juce::MemoryBlock block;
    p.getStateInformation (block);
    return decode (block);
}

/** Saves the processor's state over and over on a thread of its own, keeping each distinct text once. With a host
    lock, each save holds it, as a host holds a lock of its own while it serialises its project. */
class SaveLoop
{
public:
    explicit SaveLoop (juce::AudioProcessor& p, std::mutex* hostLock = nullptr)
        : thread (
              [this, &p, hostLock]
              {
                  while (!stopped.load())
                  {
                      juce::String text;
                      if (hostLock != nullptr)
                      {
                          const std::lock_guard<std::mutex> host (*hostLock);
                          text = saveOf (p);
                      }
                      else
                      {
                          text = saveOf (p);
                      }

                      {
                          const std::lock_guard<std::mutex> lock (mutex);
                          ++seen[text];
                          ++saves;
                      }
                      if (hostLock != nullptr)
                          std::this_thread::sleep_for (std::chrono::milliseconds (1)); // the host's other work
                  }
              })
    {
    }

    ~SaveLoop() { stop(); }

    void stop()
    {
        stopped = true;
        if (thread.joinable())
            thread.join();
    }

    int count()
    {
        const std::lock_guard<std::mutex> lock (mutex);
        return saves;
    }

    std::map<juce::String, int> seen;

private:
    std::mutex mutex;
    int saves = 0;
    std::atomic<bool> stopped{false};
    std::thread thread;
};

struct SavesBeside : ::testing::Test
{
    fmtest::ScopedTempHome home;
    std::unique_ptr<FuzzMarlinProcessor> processor = std::make_unique<FuzzMarlinProcessor>();
    krm::PresetManager& presets = *processor->getPresetManager();

    // Long enough for saves to meet every part of a step many times; more steps, and more time, on a slow machine.
    static constexpr int minimumSteps = 24;
    static constexpr int minimumSaves = 200;
    static constexpr double minimumMs = 2000.0;

    /** The library's preset with this name. */
    const krm::Preset& preset (const juce::String& name)
    {
        for (const auto& [key, p] : presets.getLibrary())
            if (p.name == name)
                return p;
        ADD_FAILURE() << "no preset " << name;
        return presets.getLibrary().begin()->second;
    }

    /** A user preset of only the fixed nodes (input wired to output): a chain that differs from the factory
        presets' in size, so that a half-built one shows. */
    static const krm::Preset& addBarePreset (krm::PresetManager& manager)
    {
        const auto builtIn = pdb::PresetManager::makeBuiltInDefaultPreset();
        auto& entry = manager.addPreset (krm::Preset ("Bare", "User", builtIn.getState()));
        manager.notifyPresetListChanged();
        return entry.second;
    }

    const krm::Preset& addBarePreset() { return addBarePreset (presets); }

    /** Edits a parameter of an effect through its forwarding slot, as the editor's knob does: the preset is
        modified. The edit is an undo step of its own, made now rather than when the effect's tree takes the
        value over. */
    void editGain (float value)
    {
        for (auto* p : processor->getParameters())
            if (auto* slot = dynamic_cast<juce::RangedAudioParameter*> (p); slot != nullptr && slot->paramID == "gain")
                slot->setValueNotifyingHost (value);
        ASSERT_TRUE (presets.isPresetDirty());
        for (auto* node : processor->getChain().getNodes())
            node->getParameters().copyState();
    }

    /** Runs `step` (with its number) on the message thread beside a save loop until enough steps, saves and time
        have passed; then checks every block the loop saved. `legitimate` gains the message thread's own save after
        each step. */
    void runBeside (const char* activity, const std::function<void (int)>& step, std::mutex* hostLock = nullptr)
    {
        std::set<juce::String> legitimate{saveOf (*processor)};

        SaveLoop loop (*processor, hostLock);
        int steps = 0;
        const auto start = juce::Time::getMillisecondCounterHiRes();
        while (steps < minimumSteps || loop.count() < minimumSaves ||
               juce::Time::getMillisecondCounterHiRes() - start < minimumMs)
        {
            step (steps++);
            legitimate.insert (saveOf (*processor));
            fmtest::pumpMessages (1); // what the step left for the message loop, and a gap for the saves
        }
        loop.stop();

        checkSaves (activity, loop.seen, legitimate, steps);
    }

    /** Every saved text must be one of the legitimate ones; each distinct one, restored into a fresh processor,
        must give back its chain, preset record and modified flag. */
    void checkSaves (const char* activity, const std::map<juce::String, int>& seen,
                     const std::set<juce::String>& legitimate, int steps)
    {
        int saves = 0, torn = 0;
        for (const auto& [text, times] : seen)
        {
            saves += times;
            if (legitimate.count (text) == 0)
            {
                torn += times;
                ADD_FAILURE() << activity << ": " << times
                              << " saves hold a state the message thread never had: " << Summary::of (text).describe();
            }
        }

        // The fresh processor knows the same presets.
        FuzzMarlinProcessor fresh;
        addBarePreset (*fresh.getPresetManager());
        for (const auto& [text, times] : seen)
        {
            juce::MemoryBlock block;
            krm::Preset::encodeXml (*juce::parseXML (text), block);
            fresh.setStateInformation (block.getData(), (int) block.getSize());
            EXPECT_EQ (Summary::of (saveOf (fresh)), Summary::of (text))
                << activity << ": restored " << Summary::of (saveOf (fresh)).describe() << ", saved "
                << Summary::of (text).describe();
        }

        std::cout << "[ saves    ] " << activity << ": " << saves << " saves checked (" << seen.size()
                  << " distinct states), " << steps << " steps, " << torn << " torn or stale" << std::endl;
        EXPECT_GT (saves, 0);
    }
};
} // namespace

TEST_F (SavesBeside, Restores)
{
    // Three states to restore in turn: a factory preset; another one edited, with other plug-in-wide values and
    // another editor size; and a chain of the fixed nodes only under a preset's name.
    presets.loadPreset (preset ("Blastodon"));
    const auto first = saveOf (*processor);

    presets.loadPreset (preset ("Wrathborn"));
    editGain (0.9f);
    processor->parameters.getParameter ("dry_wet")->setValueNotifyingHost (0.3f);
    cmn::setUIStateProperty (*processor, "wnd_width", 1500);
    const auto second = saveOf (*processor);

    auto bareXml = juce::parseXML (first);
    const auto builtIn = pdb::PresetManager::makeBuiltInDefaultPreset();
    bareXml->replaceChildElement (bareXml->getChildByName ("effect_chain"), new juce::XmlElement (*builtIn.getState()));
    const auto third = bareXml->toString();

    std::vector<juce::MemoryBlock> blocks;
    for (const auto* text : {&first, &second, &third})
    {
        blocks.emplace_back();
        krm::Preset::encodeXml (*juce::parseXML (*text), blocks.back());
    }

    runBeside ("beside restores",
               [&] (int step)
               {
                   const auto& block = blocks[(size_t) step % blocks.size()];
                   processor->setStateInformation (block.getData(), (int) block.getSize());
               });
}

TEST_F (SavesBeside, PresetSwitches)
{
    const auto& bare = addBarePreset();
    const krm::Preset* cycle[] = {&preset ("Blastodon"), &bare, &preset ("Lava Age"), &preset ("Wrathborn"), &bare};

    runBeside ("beside preset switches",
               [&] (int step) { presets.loadPreset (*cycle[(size_t) step % std::size (cycle)]); });
}

// The host hears of a load (parameter values, display updates) on the message thread and takes a lock of its own
// for it, the lock it holds around each save. Were anything to call out while the state lock is held, the message
// thread would wait for the host's lock while the saving thread, holding it, waits for the state lock.
TEST_F (SavesBeside, PresetSwitchesWhileTheHostSavesUnderALockItsListenerTakes)
{
    struct LockingHost : juce::AudioProcessorListener
    {
        std::mutex lock;
        std::atomic<int> calls{0}, stuck{0};

        void take()
        {
            ++calls;
            // Far longer than a save takes: a wait that runs out is a deadlock broken by the test.
            const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds (20);
            while (!lock.try_lock())
            {
                if (std::chrono::steady_clock::now() > giveUp)
                {
                    ++stuck;
                    return;
                }
                std::this_thread::sleep_for (std::chrono::milliseconds (1));
            }
            lock.unlock();
        }

        void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override { take(); }
        void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override { take(); }
    } host;

    processor->addListener (&host);
    const auto& bare = addBarePreset();
    const krm::Preset* cycle[] = {&preset ("Blastodon"), &bare, &preset ("Lava Age")};

    runBeside (
        "beside preset switches, the host saving under its own lock",
        [&] (int step) { presets.loadPreset (*cycle[(size_t) step % std::size (cycle)]); }, &host.lock);
    processor->removeListener (&host);

    EXPECT_GT (host.calls.load(), 0);
    EXPECT_EQ (host.stuck.load(), 0) << "the message thread waited for the host's lock while holding the state lock";
}

TEST_F (SavesBeside, UndoAndRedoOfAPresetLoad)
{
    // Before the load: "Default", edited. The load of a chain of the fixed nodes is undone and redone in turn.
    editGain (0.8f);
    processor->undoManager.clearUndoHistory();
    presets.loadPreset (addBarePreset());
    ASSERT_TRUE (processor->undoManager.canUndo());

    runBeside ("beside undo and redo of a preset load",
               [&] (int step)
               {
                   if (step % 2 == 0)
                       ASSERT_TRUE (processor->undoManager.undo());
                   else
                       ASSERT_TRUE (processor->undoManager.redo());
               });
}

TEST_F (SavesBeside, ABSwitches)
{
    // A holds a factory preset, B the chain of the fixed nodes; each switch loads the other slot.
    presets.loadPreset (preset ("Blastodon"));
    presets.switchABStates();
    presets.loadPreset (addBarePreset());
    ASSERT_TRUE (presets.getActiveSlot());

    runBeside ("beside A/B switches",
               [&] (int step)
               {
                   presets.switchABStates();
                   // Now and then an undo and a redo of the switch, which replay its load.
                   if (step % 5 == 4)
                   {
                       ASSERT_TRUE (processor->undoManager.undo());
                       ASSERT_TRUE (processor->undoManager.redo());
                   }
               });
}

TEST_F (SavesBeside, ProgramChangesFromAnotherThread)
{
    // Every program as a finished load leaves it: the states a save may hold.
    const auto numPrograms = processor->getNumPrograms();
    ASSERT_GT (numPrograms, 2);
    std::set<juce::String> legitimate;
    for (int program = 0; program < numPrograms; ++program)
    {
        processor->setCurrentProgram (program);
        legitimate.insert (saveOf (*processor));
    }
    processor->setCurrentProgram (0);

    // A host thread switches programs and saves at once; what it saves is the program it reports.
    std::atomic<int> changes{0}, mismatches{0};
    std::atomic<bool> stop{false}, finished{false};
    std::mutex failuresLock;
    juce::StringArray failures;
    std::thread host (
        [&]
        {
            juce::Random random (0x9e0);
            while (!stop.load())
            {
                const auto program = random.nextInt (numPrograms);
                processor->setCurrentProgram (program);
                const auto saved = Summary::of (saveOf (*processor)).preset;
                const auto reported = processor->getProgramName (processor->getCurrentProgram());
                if (!saved.startsWith (reported + " ") || reported != processor->getProgramName (program))
                {
                    ++mismatches;
                    const std::lock_guard<std::mutex> lock (failuresLock);
                    failures.add ("asked for " + processor->getProgramName (program) + ", reports " + reported +
                                  ", saved " + saved);
                }
                ++changes;
            }
            finished = true;
        });

    SaveLoop loop (*processor);
    const auto start = juce::Time::getMillisecondCounterHiRes();
    while (changes.load() < minimumSteps || loop.count() < minimumSaves ||
           juce::Time::getMillisecondCounterHiRes() - start < minimumMs)
        fmtest::pumpMessages (2); // the loads run here

    // The host thread may be waiting for its last load: the message loop runs until it is done.
    stop = true;
    const auto hostFinished = fmtest::pumpUntil ([&] { return finished.load(); }, 600000);
    host.join();
    loop.stop();
    ASSERT_TRUE (hostFinished);

    EXPECT_EQ (mismatches.load(), 0) << failures.joinIntoString ("\n");
    std::cout << "[ programs ] " << changes.load() << " program changes from another thread, each saved at once, "
              << mismatches.load() << " saved another program" << std::endl;
    checkSaves ("beside program changes from another thread", loop.seen, legitimate, changes.load());
}
