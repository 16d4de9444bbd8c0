#include <gtest/gtest.h>

#include "chain/EffectsChain.h"
#include "chain/EffectsChainStateHelper.h"
#include "plugin/FuzzMarlinProcessor.h"
#include "support/JuceTestEnvironment.h"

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

    juce::MemoryBlock compressed;
    {
        juce::MemoryOutputStream out (compressed, false);
        out.write ("KRPB", 4);
        out.writeShort (1);
        out.writeInt ((int) text.getNumBytesAsUTF8());
        juce::GZIPCompressorOutputStream z (out, 9);
        z.write (text.toRawUTF8(), text.getNumBytesAsUTF8());
    }

    const juce::MemoryBlock plain = deep.getMemoryBlock();
    for (const auto* block : std::initializer_list<const juce::MemoryBlock*>{&compressed, &plain})
    {
        processor->setStateInformation (block->getData(), (int) block->getSize());
        EXPECT_NEAR (dryWet(), 0.4f, 1.0e-6f);
        EXPECT_EQ (processor->getChain().getNodes().size(), 10);
    }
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

    restore (*state);
    EXPECT_NEAR (dryWet(), 0.4f, 1.0e-6f);
    EXPECT_EQ (processor->getChain().getNodes().size(), 10);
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

TEST_F (HostCalls, AProgramChangeOnAWorkerIsPostedAndTheNewestWins)
{
    const auto numPrograms = processor->getNumPrograms();
    ASSERT_GT (numPrograms, 3);

    ASSERT_TRUE (finishesWhileTheMessageThreadWaits (
        [&]
        {
            processor->setCurrentProgram (1);
            processor->setCurrentProgram (3);
        }));

    // Counted as current at once; loaded once the message thread runs.
    EXPECT_EQ (processor->getCurrentProgram(), 3);
    EXPECT_EQ (processor->getPresetManager()->getCurrentPreset()->name, "Default");
    EXPECT_TRUE (fmtest::pumpUntil (
        [&] { return processor->getPresetManager()->getCurrentPreset()->name == processor->getProgramName (3); }));
    EXPECT_EQ (processor->getCurrentProgram(), 3);

    // On the message thread the change is made before the call returns.
    processor->setCurrentProgram (2);
    EXPECT_EQ (processor->getPresetManager()->getCurrentPreset()->name, processor->getProgramName (2));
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
