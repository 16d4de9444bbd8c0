#include <gtest/gtest.h>

#include "chain/EffectsChain.h"
#include "chain/EffectsChainStateHelper.h"
#include "plugin/FuzzMarlinProcessor.h"
#include "presets/ProductPresetManager.h"
#include "support/JuceTestEnvironment.h"

#include <atomic>
#include <chrono>
#include <cmath>
#include <future>
#include <thread>

// What a host may do to a processor: hand it damaged or hostile states, call it from its own threads while its
// message thread waits for them, construct it and use it at once.
namespace
{
constexpr double rate = 48000.0;
constexpr int blockSize = 512;

/** Remembers the messages the processor would show the user. */
class RecordingProcessor : public FuzzMarlinProcessor
{
public:
    void showErrorMessage (const juce::Result& result, juce::ModalComponentManager::Callback* callback) override
    {
        delete callback;
        if (result.failed())
            messages.add (result.getErrorMessage());
    }

    juce::StringArray messages;
};

struct HostFixture : ::testing::Test
{
    fmtest::ScopedTempHome home;
    std::unique_ptr<RecordingProcessor> processor = std::make_unique<RecordingProcessor>();
    juce::MidiBuffer midi;

    std::unique_ptr<juce::XmlElement> savedState()
    {
        juce::MemoryBlock block;
        processor->getStateInformation (block);
        return juce::parseXML (krm::PresetManager::decodePresetData (block));
    }

    void restore (const juce::XmlElement& state, bool compressed = true)
    {
        juce::MemoryBlock block;
        if (compressed)
            krm::Preset::encodeXml (state, block);
        else
            block.append (state.toString().toRawUTF8(), state.toString().getNumBytesAsUTF8());
        processor->setStateInformation (block.getData(), (int) block.getSize());
    }

    float dryWet() { return processor->parameters.getParameter ("dry_wet")->getValue(); }

    float renderPeak (int blocks = 16)
    {
        processor->prepareToPlay (rate, blockSize);
        float peak = 0.0f;
        for (int b = 0; b < blocks; ++b)
        {
            juce::AudioBuffer<float> buffer (2, blockSize);
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < blockSize; ++i)
                    buffer.setSample (ch, i, 0.3f * std::sin (0.05f * (float) (b * blockSize + i)));
            processor->processBlock (buffer, midi);
            peak = juce::jmax (peak, buffer.getMagnitude (0, blockSize));
        }
        return peak;
    }

    /** Runs `work` on a thread of its own while this (message) thread waits for it, as a host's interface thread
        waits for its worker. True when it finished within the time; a call that waits for the message thread
        never does. */
    static bool finishesWhileTheMessageThreadWaits (std::function<void()> work, int seconds = 60)
    {
        auto task = std::make_shared<std::packaged_task<void()>> (std::move (work));
        auto finished = task->get_future();
        std::thread worker ([task] { (*task)(); });

        if (finished.wait_for (std::chrono::seconds (seconds)) != std::future_status::ready)
        {
            worker.detach(); // stuck for good: the test fails, and the process goes on
            return false;
        }

        worker.join();
        return true;
    }
};

/** Text as the processor's state container holds it, compressed, whatever the text is (the product's own
    encoder writes only the XML it is given). */
juce::MemoryBlock compressedState (const juce::String& text)
{
    juce::MemoryBlock block;
    juce::MemoryOutputStream out (block, false);
    out.write ("KRPB", 4);
    out.writeShort (1);
    out.writeInt ((int) text.getNumBytesAsUTF8());
    {
        juce::GZIPCompressorOutputStream z (out, 9);
        z.write (text.toRawUTF8(), text.getNumBytesAsUTF8());
    }
    out.flush();
    return block;
}

using HostileStates = HostFixture;
using HostCalls = HostFixture;
using Construction = HostFixture;
} // namespace

TEST_F (HostileStates, AStateNestedAHundredThousandDeepIsRefusedAndChangesNothing)
{
    processor->parameters.getParameter ("dry_wet")->setValueNotifyingHost (0.4f);

    juce::MemoryOutputStream deep;
    deep << "<?xml version=\"1.0\"?><state state_version=\"1.0.0\"><Parameters>";
    for (int i = 0; i < 100000; ++i)
        deep << "<PARAM>";
    const auto text = deep.toString();

    const auto compressed = compressedState (text);
    const juce::MemoryBlock plain = deep.getMemoryBlock();
    for (const auto* block : std::initializer_list<const juce::MemoryBlock*>{&compressed, &plain})
    {
        processor->setStateInformation (block->getData(), (int) block->getSize());
        EXPECT_NEAR (dryWet(), 0.4f, 1.0e-6f);
        EXPECT_EQ (processor->getChain().getNodes().size(), 10);
    }
}

// A million character references in a preset name make a state of a few kilobytes that the framework's parser
// would take most of a minute over: it is refused before parsing. A state whose names use a few references, as
// every name with '&', '<' or a quote does once written, restores exactly.
TEST_F (HostileStates, AMillionCharacterReferencesInANameAreRefusedWhileAFewRestoreExactly)
{
    auto* presets = dynamic_cast<pdb::PresetManager*> (processor->getPresetManager());
    ASSERT_NE (presets, nullptr);
    const auto name = juce::String::fromUTF8 ("Fuzz & Friends' <Lead> \xc3\xa9\xf0\x9f\x8e\xb8 \"A\"");
    ASSERT_TRUE (presets->savePreset (name, "Leads & <More>").wasOk());
    processor->parameters.getParameter ("dry_wet")->setValueNotifyingHost (0.4f);
    auto state = savedState();
    ASSERT_NE (state, nullptr);
    processor->parameters.getParameter ("dry_wet")->setValueNotifyingHost (0.7f);

    auto* preset = state->getChildByName ("Preset_State")->getChildByName ("Preset");
    ASSERT_NE (preset, nullptr);
    preset->setAttribute ("name", "NAME_HERE");
    const auto text = state->toString();
    ASSERT_TRUE (text.contains ("Leads &amp; &lt;More&gt;"));

    const auto restoreWithName = [&] (const juce::String& escapedName)
    {
        const auto block = compressedState (text.replace ("NAME_HERE", escapedName));
        processor->setStateInformation (block.getData(), (int) block.getSize());
        return block.getSize();
    };

    EXPECT_LT (restoreWithName (juce::String::repeatedString ("&#65;", 1000000)), 16u * 1024u);
    EXPECT_NEAR (dryWet(), 0.7f, 1.0e-6f);

    restoreWithName ("Fuzz &amp; Friends&apos; &lt;Lead&gt; &#233;&#x1F3B8; &quot;A&quot;");
    EXPECT_NEAR (dryWet(), 0.4f, 1.0e-6f);
    EXPECT_EQ (presets->getCurrentPreset()->name, name);
    EXPECT_EQ (presets->getCurrentPreset()->category, "Leads & <More>");
    ASSERT_NE (presets->getHeldPreset(), nullptr);
    EXPECT_EQ (presets->getHeldPreset()->name, name);
}

TEST_F (HostileStates, APlugInWideValueThatIsNoNumberFallsBackToItsDefault)
{
    for (const auto* text : {"nan", "inf", "-inf"})
    {
        auto state = savedState();
        ASSERT_NE (state, nullptr);
        for (auto* p : state->getChildByName ("Parameters")->getChildIterator())
            if (p->getStringAttribute ("id") == "dry_wet")
                p->setAttribute ("value", text);

        restore (*state);
        EXPECT_FLOAT_EQ (dryWet(), 1.0f) << text;
        EXPECT_GT (renderPeak(), 0.01f) << text << ": a NaN dry/wet mutes everything";

        // Saved again, the value is a number.
        auto again = savedState();
        for (auto* p : again->getChildByName ("Parameters")->getChildIterator())
            if (p->getStringAttribute ("id") == "dry_wet")
            {
                EXPECT_TRUE (std::isfinite (p->getDoubleAttribute ("value"))) << text;
            }
    }
}

TEST_F (HostileStates, AChainBeyondTheLimitsRefusesTheWholeStateWithAMessage)
{
    processor->parameters.getParameter ("dry_wet")->setValueNotifyingHost (0.4f);
    auto state = savedState();
    for (auto* p : state->getChildByName ("Parameters")->getChildIterator())
        if (p->getStringAttribute ("id") == "dry_wet")
            p->setAttribute ("value", 0.9);

    auto* chain = state->getChildByName ("effect_chain");
    for (int i = 0; i < 300; ++i)
    {
        auto* effect = chain->createNewChildElement ("effect");
        effect->setAttribute ("uid", "2014CA72-561A-4B6C-8063-1AE49A46906F");
        effect->setAttribute ("inst", i + 1);
    }

    // The UI state of a refused state is not taken over either.
    const auto widthBefore = processor->getSavedWindowSize().first;
    auto* ui = state->getChildByName ("ui_state");
    ASSERT_NE (ui, nullptr);
    auto* settings = ui->getChildByName ("ui_state");
    (settings != nullptr ? settings : ui)->setAttribute ("wnd_width", widthBefore + 321);

    restore (*state);
    EXPECT_NEAR (dryWet(), 0.4f, 1.0e-6f);
    EXPECT_EQ (processor->getChain().getNodes().size(), 10);
    fmtest::pumpMessages (20);
    EXPECT_EQ (processor->getSavedWindowSize().first, widthBefore);
    ASSERT_EQ (processor->messages.size(), 1);
    EXPECT_TRUE (processor->messages[0].contains ("312 effects")) << processor->messages[0];

    // A preset with such a chain is refused the same way.
    krm::Preset huge ("Huge", "User", chain);
    processor->getPresetManager()->loadPreset (huge);
    EXPECT_EQ (processor->getChain().getNodes().size(), 10);
    EXPECT_EQ (processor->getPresetManager()->getCurrentPreset()->name, "Default");
    EXPECT_EQ (processor->messages.size(), 2);
}

TEST_F (HostCalls, SavingOnAWorkerNeverWaitsForTheMessageThread)
{
    processor->parameters.getParameter ("dry_wet")->setValueNotifyingHost (0.4f);
    juce::MemoryBlock onMessageThread, onWorker;
    processor->getStateInformation (onMessageThread);

    ASSERT_TRUE (finishesWhileTheMessageThreadWaits ([&] { processor->getStateInformation (onWorker); }));
    EXPECT_EQ (onWorker, onMessageThread);
}

TEST_F (HostCalls, AProgramChangeOnAnotherThreadIsInEffectWhenTheCallReturns)
{
    ASSERT_GT (processor->getNumPrograms(), 5);
    const auto currentName = [&] { return processor->getPresetManager()->getCurrentPreset()->name; };
    const auto savedName = [&]
    { return savedState()->getChildByName ("Preset_State")->getChildByName ("Preset")->getStringAttribute ("name"); };

    // While the message thread runs, as a host's does, the call waits for the load: the save that follows on the
    // same thread holds the new program.
    std::atomic<bool> done{false};
    juce::String savedThere;
    std::thread host (
        [&]
        {
            processor->setCurrentProgram (3);
            savedThere = savedName();
            done = true;
        });
    const auto returned = fmtest::pumpUntil ([&] { return done.load(); }, 60000);
    host.join();
    ASSERT_TRUE (returned);
    EXPECT_EQ (savedThere, processor->getProgramName (3));
    EXPECT_EQ (currentName(), processor->getProgramName (3));
    EXPECT_EQ (processor->getCurrentProgram(), 3);

    // A host whose message thread waits for the calling thread: the wait is bounded, and the request counts as
    // current until its load lands.
    ASSERT_TRUE (finishesWhileTheMessageThreadWaits ([&] { processor->setCurrentProgram (5); }, 120));
    EXPECT_EQ (processor->getCurrentProgram(), 5);
    EXPECT_EQ (currentName(), processor->getProgramName (3));
    EXPECT_TRUE (fmtest::pumpUntil ([&] { return currentName() == processor->getProgramName (5); }));
    EXPECT_EQ (processor->getCurrentProgram(), 5);

    // On the message thread the change is made before the call returns.
    processor->setCurrentProgram (2);
    EXPECT_EQ (currentName(), processor->getProgramName (2));
}

TEST_F (HostCalls, TheAudioThreadOnlyPostsItsProgramRequestsTheNewestWinsAndARestoreDropsThem)
{
    processor->setCurrentProgram (4);
    const auto saved = savedState();
    const auto currentName = [&] { return processor->getPresetManager()->getCurrentPreset()->name; };
    processor->prepareToPlay (rate, blockSize);

    // Requested on the thread that runs the blocks: nothing waits, the requests are posted.
    const auto requestOnTheAudioThread = [&] (std::initializer_list<int> programs)
    {
        std::thread audio (
            [&]
            {
                juce::AudioBuffer<float> buffer (2, blockSize);
                buffer.clear();
                processor->processBlock (buffer, midi);
                for (auto program : programs)
                    processor->setCurrentProgram (program);
            });
        audio.join();
    };

    requestOnTheAudioThread ({1, 6});
    EXPECT_EQ (processor->getCurrentProgram(), 6); // counted as current while on the way
    EXPECT_EQ (currentName(), processor->getProgramName (4));
    EXPECT_TRUE (fmtest::pumpUntil ([&] { return currentName() == processor->getProgramName (6); }));
    EXPECT_EQ (processor->getCurrentProgram(), 6);

    // A restore that comes before a request's load drops the request: it never lands after the restore.
    requestOnTheAudioThread ({2});
    restore (*saved);
    EXPECT_EQ (processor->getCurrentProgram(), 4);
    fmtest::pumpMessages (200);
    EXPECT_EQ (processor->getCurrentProgram(), 4);
    EXPECT_EQ (currentName(), processor->getProgramName (4));
    EXPECT_TRUE (savedState()->isEquivalentTo (saved.get(), false));
}

TEST_F (HostCalls, TheProgramListReadOnAnotherThreadWhileTheLibraryIsRescannedIsAlwaysAWholeList)
{
    auto& presets = *static_cast<pdb::PresetManager*> (processor->getPresetManager());
    const auto factoryCount = processor->getNumPrograms();
    juce::StringArray factoryNames;
    for (int i = 0; i < factoryCount; ++i)
        factoryNames.add (processor->getProgramName (i));

    // Three user presets; a rescan of their folder and one of an empty folder take them in and out in turn.
    const juce::StringArray userNames{"Alpha", "Beta", "Gamma"};
    const auto state = presets.getCurrentStateXml();
    for (const auto& name : userNames)
        ASSERT_TRUE (krm::Preset (name, "User", state.get()).saveToFile (presets.getPresetFile ("User", {}, name)));
    const auto userFolder = presets.getUserPresetFolder();
    const auto emptyFolder = home.getHome().getChildFile ("empty");
    ASSERT_TRUE (emptyFolder.createDirectory());

    std::atomic<bool> stop{false};
    std::atomic<int> reads{0}, torn{0};
    std::thread host (
        [&]
        {
            while (!stop.load())
            {
                const auto n = processor->getNumPrograms();
                if (n != factoryCount && n != factoryCount + userNames.size())
                    ++torn;
                for (int i = 0; i < n; ++i)
                {
                    const auto name = processor->getProgramName (i);
                    const auto expected = i < factoryCount ? factoryNames[i] : juce::String();
                    // A list that changed since the count was read gives no name past its end.
                    if (i < factoryCount ? name != expected : !(name.isEmpty() || userNames.contains (name)))
                        ++torn;
                }
                ++reads;
            }
        });

    for (int round = 0; round < 40 || reads.load() < 100; ++round)
    {
        presets.rescanPresetFolder (round % 2 == 0 ? userFolder : emptyFolder);
        fmtest::pumpMessages (1);
    }
    stop = true;
    host.join();

    EXPECT_EQ (torn.load(), 0) << reads.load() << " reads";
    presets.rescanPresetFolder (userFolder);
    EXPECT_EQ (processor->getNumPrograms(), factoryCount + userNames.size());
    EXPECT_TRUE (userNames.contains (processor->getProgramName (factoryCount)));
}

TEST_F (Construction, IsCompleteBeforeTheDefaultPresetReachesTheProductAndLeavesNothingPending)
{
    // The ramps start at their parameters' values without an asynchronous update.
    EXPECT_FALSE (processor->isUpdatePending());

    // The fuzz clipper joined the chain while the processor was being built: its switch drives the trim.
    const auto offset = [&] { return processor->getChain().getIOStage().outputOffset.load(); };
    EXPECT_FLOAT_EQ (offset(), 0.0f); // "Default" has the clipper off
    juce::AudioProcessorParameter* rampage = nullptr;
    for (auto* p : processor->getParameters())
        if (auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*> (p))
            if (withId->getParameterID() == "rampage_on")
                rampage = p;
    ASSERT_NE (rampage, nullptr);
    rampage->setValueNotifyingHost (1.0f);
    EXPECT_FLOAT_EQ (offset(), -3.0f);

    // A preset load takes the clipper out and puts one in again: the trim follows the new one at once.
    processor->getPresetManager()->loadPreset (processor->getPresetManager()->getLibrary().at (0));
    EXPECT_FLOAT_EQ (offset(), 0.0f);
    rampage->setValueNotifyingHost (1.0f);
    EXPECT_FLOAT_EQ (offset(), -3.0f);
}
