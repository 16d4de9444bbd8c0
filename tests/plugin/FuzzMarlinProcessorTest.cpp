/*
 * Drives a whole plug-in processor as a host would and checks what comes back: its parameter list,
 * reported latency, audio, scope windows and saved state. Each test gets a fixture of its own, so
 * no parameter, chain or filter state carries over from one to the next. A test usually loads a
 * chain, sets parameters by id, prepares the processor and then passes blocks that are processed
 * in place. The empty chain is used where exact sample values matter, the default chain where real
 * effects must run. The last test adds a probe node that processes a block in the middle of a
 * chain edit, to force one particular interleaving on a single thread.
 */
#include <gtest/gtest.h>

#include "chain/ChainTestNodes.h"
#include "chain/EffectsChain.h"
#include "chain/EffectsChainStateHelper.h"
#include "core/OutsideXml.h"
#include "plugin/FuzzMarlinProcessor.h"
#include "support/DefaultChainState.h"
#include "support/ScopedTempHome.h"

#include <atomic>
#include <cmath>
#include <functional>
#include <utility>
#include <vector>

namespace
{
constexpr double rate = 48000.0;
constexpr int blockSize = 512;

struct ProcessorFixture : ::testing::Test
{
    // Declared ahead of the processor, so it is constructed first and destroyed last: the
    // processor lives entirely within its lifetime.
    fmtest::ScopedTempHome home;
    std::unique_ptr<FuzzMarlinProcessor> processor = std::make_unique<FuzzMarlinProcessor>();
    juce::MidiBuffer midi;

    void loadDefaultChain()
    {
        auto xml = fmtest::makeDefaultChainState();
        processor->getChain().getStateHelper().loadChainState (nullptr, *xml, {1, 0, 0}, false);
    }

    /** Only the fixed nodes, the input wired to the output: the chain passes its routed input. */
    void loadEmptyChain()
    {
        // An ASSERT in this helper ends only the helper. The test body that called it carries on,
        // with the failure already recorded.
        const auto preset = pdb::PresetManager::makeBuiltInDefaultPreset();
        ASSERT_TRUE (preset.hasState());
        processor->getChain().getStateHelper().loadChainState (nullptr, *preset.state, {1, 0, 0}, false);
        ASSERT_EQ (processor->getChain().getNodes().size(), 0);
    }

    // Takes the normalised range 0 to 1, not the displayed value. A choice of N entries is reached
    // by index / (N - 1): "os_factor" has five, so 0.5 is index 2, which is 4x.
    void setParam (const juce::String& id, float normalised)
    {
        auto* p = processor->parameters.getParameter (id);
        ASSERT_NE (p, nullptr) << id;
        p->setValueNotifyingHost (normalised);
    }

    // Searches the list that the host is given, so a test sees names and texts as a host does. An
    // unknown id gives null.
    juce::AudioProcessorParameter* param (const juce::String& id)
    {
        for (auto* p : processor->getParameters())
            if (auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*> (p))
                if (withId->getParameterID() == id)
                    return p;
        return nullptr;
    }

    // `offset` is the position of the block's first sample in a running signal. Passing b *
    // blockSize for block b keeps the phase continuous, so block edges add no clicks. Every
    // channel gets the same wave.
    static void fillSine (juce::AudioBuffer<float>& b, int offset, float amp = 0.3f, float freq = 220.0f)
    {
        for (int ch = 0; ch < b.getNumChannels(); ++ch)
            for (int i = 0; i < b.getNumSamples(); ++i)
                b.setSample (
                    ch, i,
                    amp * std::sin (juce::MathConstants<float>::twoPi * freq * (float) (offset + i) / (float) rate));
    }

    // Looks at each sample on its own, because NaN compares false with everything and a peak
    // measurement could pass over it.
    static bool allFinite (const juce::AudioBuffer<float>& b)
    {
        for (int ch = 0; ch < b.getNumChannels(); ++ch)
            for (int i = 0; i < b.getNumSamples(); ++i)
                if (!std::isfinite (b.getSample (ch, i)))
                    return false;
        return true;
    }
};
} // namespace

TEST_F (ProcessorFixture, HostSeesTenPluginParametersThenTheFourteenProductSlots)
{
    loadDefaultChain();
    const auto& params = processor->getParameters();
    ASSERT_EQ (params.size(), 24);

    // The order is part of what is checked: the first ten belong to the plug-in, the fourteen from
    // "gain" onwards are the product's slots. A parameter inserted in the middle shifts all that
    // follow and fails here.
    const char* ids[] = {"bypass",  "in_mode",        "in_level",         "out_level",      "dry_wet",    "os_factor",
                         "os_mode", "os_render_same", "os_render_factor", "os_render_mode", "gain",       "sustain",
                         "mode",    "rampage_on",     "high_boost",       "voice",          "attraction", "mid_boost",
                         "hpf_on",  "hpf_freq",       "lpf_on",           "lpf_freq",       "bright_on",  "level"};
    // The size assertion above also bounds this loop: with more parameters than ids it would read
    // past the end of the array.
    for (int i = 0; i < params.size(); ++i)
        EXPECT_EQ (dynamic_cast<juce::AudioProcessorParameterWithID*> (params[i])->getParameterID(), ids[i]) << i;

    struct Text
    {
        const char* id;
        const char* name;
        // Null leaves the value text unchecked and compares the name alone.
        const char* text;
    };
    // No parameter is set beforehand, so the first eight texts are the values a new processor
    // shows. Ids and shown names are independent: "high_boost" appears as "Clang".
    const Text texts[] = {{"in_mode", "Mode", "Mono"},
                          {"in_level", "In Gain", "0 dB"},
                          {"out_level", "Out Gain", "0 dB"},
                          {"dry_wet", "Dry/Wet Proportion", "100%"},
                          {"os_factor", "Oversampling Factor", "Off"},
                          {"os_mode", "Oversampling Mode", "Min. Phase"},
                          {"os_render_same", "Same settings for rendering", "On"},
                          {"bypass", "Bypass", "Off"},
                          {"high_boost", "Clang", nullptr},
                          {"attraction", "Sharpness", nullptr},
                          {"level", "MakeUp", nullptr},
                          {"gain", "Gain", nullptr}};
    for (const auto& t : texts)
    {
        auto* p = param (t.id);
        ASSERT_NE (p, nullptr) << t.id;
        // The argument is the longest name the caller accepts; 100 is ample, so no name here is
        // cut short.
        EXPECT_EQ (p->getName (100), t.name) << t.id;
        if (t.text != nullptr)
        {
            EXPECT_EQ (p->getCurrentValueAsText(), t.text) << t.id;
        }
    }

    // Bound slots show the effect's value; the fuzz drive's sustain is 0.5 in the default chain.
    EXPECT_NE (param ("sustain")->getCurrentValueAsText(), "Unused");
}

// Compares the reported latency with that of a separately built oversampler, for both filter types
// and all five factors, so no latency figures need to be written down here.
TEST_F (ProcessorFixture, LatencyIsTheOversamplersIntegerLatencyAndTheDryPathFollows)
{
    for (int mode = 0; mode < 2; ++mode)
        for (int factor = 0; factor < 5; ++factor)
        {
            setParam ("os_mode", (float) mode);
            setParam ("os_factor", (float) factor / 4.0f);
            // Prepared after both settings are made, so the latency read below belongs to this
            // pair of mode and factor.
            processor->prepareToPlay (rate, blockSize);

            // The factor is an exponent: 0 to 4 mean 1x to 16x. The last argument asks for a
            // whole-number latency, so the cast to int below drops no fraction.
            juce::dsp::Oversampling<float> reference (2, (size_t) factor,
                                                      mode == 1
                                                          ? juce::dsp::Oversampling<float>::filterHalfBandFIREquiripple
                                                          : juce::dsp::Oversampling<float>::filterHalfBandPolyphaseIIR,
                                                      true, true);
            reference.initProcessing (blockSize);
            EXPECT_EQ (processor->getLatencySamples(), (int) reference.getLatencyInSamples()) << mode << " " << factor;
            if (factor == 0)
            {
                EXPECT_EQ (processor->getLatencySamples(), 0);
            }
        }
}

// With "dry_wet" at 0 only the dry path is heard. It has to be delayed as much as the oversampled
// path, or the two would comb-filter when mixed.
TEST_F (ProcessorFixture, DrySignalIsDelayedByTheLatency)
{
    loadEmptyChain();
    setParam ("os_factor", 0.5f); // 4x
    setParam ("dry_wet", 0.0f);
    setParam ("in_mode", 0.0f);
    processor->prepareToPlay (rate, blockSize);
    const auto latency = processor->getLatencySamples();
    // With no latency, the two checks at the end would read the same sample and contradict each
    // other.
    ASSERT_GT (latency, 0);

    juce::AudioBuffer<float> buffer (2, blockSize);
    for (int b = 0; b < 3; ++b) // the dry/wet ramp settles on its new target first
    {
        buffer.clear();
        processor->processBlock (buffer, midi);
    }
    // The impulse sits at sample 10 so that its delayed copy still falls inside this block; that
    // holds for a latency below 502 samples.
    buffer.clear();
    buffer.setSample (0, 10, 1.0f);
    buffer.setSample (1, 10, 1.0f);
    processor->processBlock (buffer, midi);
    // The impulse comes out exactly `latency` samples late.
    EXPECT_NEAR (buffer.getSample (0, 10 + latency), 1.0f, 1.0e-4f);
    EXPECT_NEAR (buffer.getSample (0, 10), 0.0f, 1.0e-6f);
}

// Bypass is switched on after preparation and the very first block is already compared exactly, so
// neither a fade nor a gain of nearly one would pass.
TEST_F (ProcessorFixture, BypassIsBitIdentical)
{
    loadDefaultChain();
    processor->prepareToPlay (rate, blockSize);
    setParam ("bypass", 1.0f);

    for (int b = 0; b < 4; ++b)
    {
        juce::AudioBuffer<float> buffer (2, blockSize);
        fillSine (buffer, b * blockSize);
        // A copy of the samples, needed because processBlock overwrites the buffer it is given.
        juce::AudioBuffer<float> original (buffer);
        processor->processBlock (buffer, midi);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < blockSize; ++i)
                ASSERT_EQ (buffer.getSample (ch, i), original.getSample (ch, i));
    }
}

TEST_F (ProcessorFixture, RunawayBlocksAreSilencedAndTheNextCleanBlockSounds)
{
    loadDefaultChain();
    processor->prepareToPlay (rate, blockSize);

    struct Case
    {
        const char* what;
        float value;
        bool mutes;
    };
    const Case cases[] = {{"NaN", std::numeric_limits<float>::quiet_NaN(), true},
                          {"infinity", std::numeric_limits<float>::infinity(), true}};

    for (const auto& c : cases)
    {
        juce::AudioBuffer<float> buffer (2, blockSize);
        fillSine (buffer, 0);
        // One bad sample in the right channel is enough: both channels are expected to be silent
        // for the whole block.
        buffer.setSample (1, 100, c.value);
        processor->processBlock (buffer, midi);
        EXPECT_EQ (buffer.getMagnitude (0, blockSize), 0.0f) << c.what;
        EXPECT_EQ (buffer.getMagnitude (1, blockSize), 0.0f) << c.what;

        float loudest = 0.0f;
        // Recovery is judged by the loudest of eight blocks, about 85 ms, so the first may still
        // be quiet. Each must be finite, though: a NaN left in a recursive filter would keep
        // coming back.
        for (int b = 0; b < 8; ++b)
        {
            juce::AudioBuffer<float> clean (2, blockSize);
            fillSine (clean, b * blockSize);
            processor->processBlock (clean, midi);
            ASSERT_TRUE (allFinite (clean)) << c.what;
            loudest = juce::jmax (loudest, clean.getMagnitude (0, blockSize));
        }
        EXPECT_GT (loudest, 0.01f) << c.what << ": the effect must not stay silent";
    }
}

// Pins the limit as inclusive: a peak of 100.0 mutes the block, 99.99 does not. The factor is left
// at "Off", so the single sample comes out in the same block at its own height.
TEST_F (ProcessorFixture, AnOutputPeakOfOneHundredMutesAndJustBelowPasses)
{
    // Without effects the output is the input, so the input sets the output peak.
    loadEmptyChain();
    // Stereo, so that the left sample is not mixed with the silent right channel, which would
    // change the peak under test.
    setParam ("in_mode", 0.0f);
    processor->prepareToPlay (rate, blockSize);

    for (const auto& [peak, mutes] : {std::pair{99.99f, false}, std::pair{100.0f, true}})
    {
        juce::AudioBuffer<float> buffer (2, blockSize);
        buffer.clear();
        buffer.setSample (0, 200, peak);
        processor->processBlock (buffer, midi);
        EXPECT_EQ (buffer.getMagnitude (0, blockSize) == 0.0f, mutes) << peak;
    }
}

TEST_F (ProcessorFixture, InputRoutingModes)
{
    // Without effects the chain passes its routed input: the routing is all that shapes the output.
    loadEmptyChain();
    setParam ("dry_wet", 1.0f);
    processor->prepareToPlay (rate, blockSize);

    struct Case
    {
        float modeNormalised;
        float left, right;
        float expectL, expectR;
    };
    // Four modes, so the normalised steps are thirds. The two channels differ in the first three
    // cases to show which one went where. In the last, a plain sum of 0.5 and 0.5 would give 1.0;
    // 0.5 is expected.
    const Case cases[] = {
        {0.0f, 0.5f, 0.25f, 0.5f, 0.25f},         // stereo
        {1.0f / 3.0f, 0.5f, 0.25f, 0.5f, 0.5f},   // left on both
        {2.0f / 3.0f, 0.5f, 0.25f, 0.25f, 0.25f}, // right on both
        {1.0f, 0.5f, 0.5f, 0.5f, 0.5f},           // mono sum of equal channels keeps the level
    };

    for (const auto& c : cases)
    {
        setParam ("in_mode", c.modeNormalised);
        juce::AudioBuffer<float> buffer (2, blockSize);
        // The input is written afresh each time because the previous output replaced it. Only the
        // last sample of the third block is judged, 1536 samples (32 ms) after the mode change.
        for (int b = 0; b < 3; ++b) // let the gain ramps settle
        {
            buffer.clear();
            juce::FloatVectorOperations::fill (buffer.getWritePointer (0), c.left, blockSize);
            juce::FloatVectorOperations::fill (buffer.getWritePointer (1), c.right, blockSize);
            processor->processBlock (buffer, midi);
        }
        EXPECT_NEAR (buffer.getSample (0, blockSize - 1), c.expectL, 1.0e-4f) << c.modeNormalised;
        EXPECT_NEAR (buffer.getSample (1, blockSize - 1), c.expectR, 1.0e-4f) << c.modeNormalised;
    }

    // Stereo mode with a one-channel host buffer feeds the single channel through.
    setParam ("in_mode", 0.0f);
    juce::AudioBuffer<float> mono (1, blockSize);
    for (int b = 0; b < 3; ++b)
    {
        juce::FloatVectorOperations::fill (mono.getWritePointer (0), 0.4f, blockSize);
        processor->processBlock (mono, midi);
    }
    EXPECT_NEAR (mono.getSample (0, blockSize - 1), 0.4f, 1.0e-4f);
}

// No block is processed between the switch and the check: the offset must follow within the
// parameter call itself, and return to 0 when the switch goes off.
TEST_F (ProcessorFixture, RampageLowersTheOutputByThreeDecibels)
{
    loadDefaultChain();
    auto* rampage = param ("rampage_on");
    ASSERT_NE (rampage, nullptr);

    rampage->setValueNotifyingHost (1.0f);
    EXPECT_FLOAT_EQ (processor->getChain().getIOStage().outputOffset.load(), -3.0f);
    rampage->setValueNotifyingHost (0.0f);
    EXPECT_FLOAT_EQ (processor->getChain().getIOStage().outputOffset.load(), 0.0f);
}

TEST_F (ProcessorFixture, OddBlocksDoNotBreakTheLoadOrTheOutput)
{
    loadDefaultChain();
    processor->prepareToPlay (rate, blockSize);

    // No samples in one, no channels in the other. A load worked out against the block's duration
    // could divide by zero on the first and stay non-finite from then on.
    juce::AudioBuffer<float> empty (2, 0), noChannels (0, 64);
    processor->processBlock (empty, midi);
    processor->processBlock (noChannels, midi);
    EXPECT_TRUE (std::isfinite (processor->getCpuLoad()));

    // More samples than prepared: processed in slices.
    juce::AudioBuffer<float> big (2, 3 * blockSize + 17);
    // 3 * 512 + 17 = 1553 samples, not a multiple of the prepared size, so a short remainder has
    // to be handled too.
    fillSine (big, 0);
    processor->processBlock (big, midi);
    EXPECT_TRUE (allFinite (big));
    EXPECT_GT (big.getMagnitude (0, big.getNumSamples()), 0.0f);
    EXPECT_TRUE (std::isfinite (processor->getCpuLoad()));
}

// For example, 20 ms at 48000 Hz is 960 samples, so the window is 959. The steps go up and down in
// rate because a buffer that only ever grew would pass the rising ones.
TEST_F (ProcessorFixture, ScopeClientsHoldExactlyOneWindowOfTheRateLastPrepared)
{
    struct CountingClient : FuzzMarlinProcessor::OscilloscopeClient
    {
        void windowChanged() noexcept override { ++changes; }
        std::atomic<int> changes{0};
    } client;
    processor->addOscilloscopeClient (client);

    // A device that goes up in rate and comes back down; each rate's window is 20 ms less one sample.
    struct Step
    {
        double rate;
        int window;
        bool changes;
    };
    const Step steps[] = {{44100.0, 881, true}, {192000.0, 3839, true}, {768000.0, 15359, true},
                          {48000.0, 959, true}, {48000.0, 959, false},  {44100.0, 881, true}};

    juce::AudioBuffer<float> block (1, blockSize);
    for (const auto& step : steps)
    {
        // Counted relative to this point, so notifications from earlier steps do not matter. A
        // change may be announced more than once, but preparing again at the same rate must
        // announce nothing.
        const auto before = client.changes.load();
        processor->prepareToPlay (step.rate, blockSize);
        EXPECT_EQ (processor->getScopeDisplayLength(), step.window) << step.rate;
        EXPECT_EQ (client.changes.load() > before, step.changes) << "the display hears of a new length, " << step.rate;
        {
            const juce::ScopedLock sl (client.lock);
            ASSERT_EQ (client.buffer.getNumChannels(), 1);
            EXPECT_EQ (client.buffer.getNumSamples(), step.window) << step.rate;
            // When the rate is repeated, the buffer may rightly still hold the window received in
            // the step before, so silence is expected only after a change.
            if (step.changes)
            {
                EXPECT_EQ (client.buffer.getMagnitude (0, 0, step.window), 0.0f) << "the old rate's window is gone";
            }
        }

        // Full-scale windows arrive at the prepared length.
        block.clear();
        block.setSample (0, 0, 1.0f);
        // Enough blocks for at least four windows: at 959 samples, 3836 / 512 + 4 gives 11 blocks.
        // The posted block has one full-scale sample in every 512, so even the shortest window,
        // 881 samples, contains one.
        for (int b = 0; b < 4 * step.window / blockSize + 4; ++b)
            processor->postProcessHook (block, midi);
        const juce::ScopedLock sl (client.lock);
        EXPECT_EQ (client.buffer.getNumSamples(), step.window) << step.rate;
        EXPECT_EQ (client.buffer.getMagnitude (0, 0, step.window), 1.0f) << step.rate;
    }
    // The client is a local and dies before the fixture's processor, so it has to be unregistered
    // first.
    processor->removeOscilloscopeClient (client);
}

TEST_F (ProcessorFixture, StateHasItsChildrenInOrderAndRestoresWithoutUndo)
{
    loadDefaultChain();
    setParam ("dry_wet", 0.3f);

    juce::MemoryBlock block;
    processor->getStateInformation (block);
    // The container's header takes ten bytes: four of magic, two of version and four of text
    // length. Anything longer has content after it.
    ASSERT_GT (block.getSize(), 10u);
    EXPECT_EQ (std::memcmp (block.getData(), "KRPB", 4), 0);

    const auto xml = juce::parseXML (krm::PresetManager::decodePresetData (block));
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getTagName(), "state");
    EXPECT_EQ (xml->getStringAttribute ("state_version"), "1.0.0");
    juce::StringArray tags;
    for (auto* child : xml->getChildIterator())
        tags.add (child->getTagName());
    EXPECT_EQ (tags.joinIntoString (","), "ui_state,Parameters,effect_chain,Preset_State");

    // Restore into a fresh processor, from the container and from plain text.
    for (const bool plain : {false, true})
    {
        // Built anew for each form, so the second restore cannot pass on what the first one left
        // behind.
        FuzzMarlinProcessor other;
        if (plain)
        {
            // Kept in a variable because the raw pointer passed on is valid only as long as the
            // string lives.
            const auto text = xml->toString();
            other.setStateInformation (text.toRawUTF8(), (int) text.getNumBytesAsUTF8());
        }
        else
        {
            other.setStateInformation (block.getData(), (int) block.getSize());
        }

        EXPECT_NEAR (other.parameters.getParameter ("dry_wet")->getValue(), 0.3f, 0.001f) << plain;
        EXPECT_EQ (other.getChain().getNodes().size(), 10) << plain;
        // A restore is not a user's edit: if it entered the history, undo would take the user back
        // to the state before the session was loaded.
        EXPECT_FALSE (other.undoManager.canUndo()) << plain;
        EXPECT_FALSE (other.undoManager.canRedo()) << plain;
    }
}

// The state carries a "dry_wet" of 0.1 but no "effect_chain". The parameter must stay at its
// default of 1.0 and the ten nodes must remain, while the view mode is taken over.
TEST_F (ProcessorFixture, StateWithoutTheChainRestoresOnlyTheUIState)
{
    loadDefaultChain();
    juce::XmlElement state ("state");
    auto* ui = state.createNewChildElement ("ui_state");
    // The settings sit one level down, in an element with the same name as its parent.
    ui->createNewChildElement ("ui_state")->setAttribute ("view_mode", 1);
    auto* params = state.createNewChildElement ("Parameters");
    auto* p = params->createNewChildElement ("PARAM");
    p->setAttribute ("id", "dry_wet");
    p->setAttribute ("value", 0.1);

    const auto text = state.toString();
    processor->setStateInformation (text.toRawUTF8(), (int) text.getNumBytesAsUTF8());

    EXPECT_FLOAT_EQ (processor->parameters.getParameter ("dry_wet")->getValue(), 1.0f);
    EXPECT_EQ (processor->getChain().getNodes().size(), 10);
    ASSERT_NE (processor->getUIState(), nullptr);
    EXPECT_EQ (processor->getUIState()->getIntValue ("view_mode", 0), 1);

    // Starts like a real container, with the magic and version 1, then claims a text length of
    // 2147483647 bytes and goes on with bytes that are not compressed data. The chain must survive
    // it.
    const char garbage[] = "KRPB\x01\x00\xff\xff\xff\x7f garbage";
    processor->setStateInformation (garbage, (int) sizeof (garbage));
    EXPECT_EQ (processor->getChain().getNodes().size(), 10);
}

// The "ui_state" tree is copied whole at every change of it, so that a state can be saved from any thread: one far
// larger than anything we keep there, taken from a host's saved state, would make each later change dear. It is
// left out; the rest of the state restores.
TEST_F (ProcessorFixture, AUIStateLargerThanAnythingWeKeepIsLeftOutAndTheRestRestores)
{
    loadDefaultChain();
    setParam ("dry_wet", 0.3f);
    juce::MemoryBlock block;
    processor->getStateInformation (block);
    auto xml = juce::parseXML (krm::PresetManager::decodePresetData (block));
    ASSERT_NE (xml, nullptr);
    auto* ui = xml->getChildByName ("ui_state");
    ASSERT_NE (ui, nullptr);
    for (int i = 0; i < 2000; ++i)
        ui->createNewChildElement ("item")->setAttribute ("value", i);
    // Makes sure the tree really is beyond the limit. If the limit were raised above these 2000
    // items, the test would otherwise check nothing.
    ASSERT_FALSE (krm::isXmlWithinSize (*ui, krm::UIState::maxRestoredSize));

    juce::MemoryBlock large;
    krm::Preset::encodeXml (*xml, large);
    FuzzMarlinProcessor other;
    other.setStateInformation (large.getData(), (int) large.getSize());

    EXPECT_NEAR (other.parameters.getParameter ("dry_wet")->getValue(), 0.3f, 0.001f);
    EXPECT_EQ (other.getChain().getNodes().size(), 10);
    // The items were added to the outer "ui_state", while the accessor hands out the inner tree,
    // hence the step up to the parent.
    const auto restored = other.getUIStateTree().getParent();
    // An invalid tree finds no child of any name, so without this the last check would pass even
    // if nothing had been restored.
    ASSERT_TRUE (restored.isValid());
    EXPECT_FALSE (restored.getChildWithName ("item").isValid());
}

namespace
{
/** Notes the rate of each preparation; the first one at `hookRate` runs a hook in the middle, as the audio thread
    could. */
class RateNode : public chaintest::GainNode
{
public:
    RateNode()
        : GainNode ("rate_probe", nullptr)
    {
    }

    void prepare (double sampleRate, int) override
    {
        // Noted before the hook runs, so preparations made from inside the hook follow this one
        // and the last entry is the latest rate.
        rates.push_back (sampleRate);
        // The hook is taken out of its member before it is called, so a nested preparation at the
        // same rate cannot run it again.
        if (sampleRate == hookRate)
            if (auto hook = std::exchange (duringPrepare, nullptr))
                hook();
    }

    std::vector<double> rates;
    // Zero matches no real sample rate, so the hook stays idle until a test sets this.
    double hookRate = 0.0;
    std::function<void()> duringPrepare;
};
} // namespace

// If the edit joined the node with the rate it read at the start, the node would run at 48000 Hz
// in a graph already at 192000 Hz. The block processed inside the hook puts the switch exactly in
// that gap.
TEST_F (ProcessorFixture, AnEffectAddedWhileTheAudioThreadSwitchesTheFactorJoinsAtTheNewRate)
{
    loadEmptyChain();
    // Off, so that the node's first preparation comes at the base rate, the one that triggers the
    // hook.
    setParam ("os_factor", 0.0f); // off
    processor->prepareToPlay (rate, blockSize);

    auto node = std::make_unique<RateNode>();
    // Kept for the checks at the end, since ownership of the node passes on below.
    auto* probe = node.get();
    probe->hookRate = rate;
    // Captures by reference, which holds because the hook runs inside addEffect, while these
    // locals are still alive.
    probe->duringPrepare = [&]
    {
        // The audio thread takes the new factor between the edit's preparation and its joining the graph.
        setParam ("os_factor", 0.5f); // 4x
        juce::AudioBuffer<float> buffer (2, blockSize);
        buffer.clear();
        processor->processBlock (buffer, midi);
        ASSERT_EQ (processor->getChain().getIOStage().getOversamplingFactor(), 4);
    };

    std::unique_ptr<pdb::EffectBase> added (node.release());
    processor->getChain().addEffect (added);

    ASSERT_FALSE (probe->rates.empty());
    // Only the last preparation counts, 4 * 48000 = 192000 Hz; how many came before it is left
    // open.
    EXPECT_DOUBLE_EQ (probe->rates.back(), 4.0 * rate);
}
