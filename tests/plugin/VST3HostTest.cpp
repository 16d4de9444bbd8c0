// Loads the built FuzzMarlin.vst3 through JUCE's own VST3 hosting, the way a DAW sees the product.
// The plug-in carries its own private copy of JUCE and runs its own message thread until an editor
// is attached to the host's run loop.

#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include "presets/PresetManager.h"
#include "support/JuceTestEnvironment.h"
#include "support/ScopedTempHome.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <functional>
#include <iostream>
#include <iterator>
#include <limits>
#include <random>
#include <thread>
#include <vector>

#ifndef FM_VST3_BUNDLE_PATH
#error "FM_VST3_BUNDLE_PATH must name the built FuzzMarlin.vst3 bundle"
#endif

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;

// The thread sanitizer makes every memory access and every lock many times slower (this sequence a hundred times
// and more), so a time limit says nothing about the plug-in there: that build runs the sequences without it.
#if defined(__SANITIZE_THREAD__)
constexpr bool timeLimitsApply = false;
#else
constexpr bool timeLimitsApply = true;
#endif

// The ids the processor gives its parameters, in the host's order.
const char* const expectedParameterIds[] = {
    "bypass",  "in_mode",        "in_level",         "out_level",      "dry_wet",    "os_factor",
    "os_mode", "os_render_same", "os_render_factor", "os_render_mode", "gain",       "sustain",
    "mode",    "rampage_on",     "high_boost",       "voice",          "attraction", "mid_boost",
    "hpf_on",  "hpf_freq",       "lpf_on",           "lpf_freq",       "bright_on",  "level",
};

// The parameter id a JUCE VST3 plug-in publishes for a string id (hash with the sign bit cleared).
juce::String vst3IdFor (const char* id)
{
    const auto hash = static_cast<juce::uint32> (juce::String (id).hashCode()) & 0x7fffffffu;
    return juce::String (hash);
}

enum class Input
{
    sine,
    silence,
    dc,
    nan,
    hundred,
};

struct InputCase
{
    Input input;
    const char* name;
};

const InputCase allInputs[] = {
    {Input::sine, "sine"}, {Input::silence, "silence"}, {Input::dc, "DC"},
    {Input::nan, "NaN"},   {Input::hundred, "100.0"},
};

void fill (juce::AudioBuffer<float>& buffer, Input input, int numSamples, double& phase)
{
    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
    {
        auto* data = buffer.getWritePointer (ch);
        auto p = phase;
        for (int i = 0; i < numSamples; ++i)
        {
            switch (input)
            {
            case Input::sine:
                data[i] = 0.5f * (float) std::sin (p);
                p += juce::MathConstants<double>::twoPi * 220.0 / sampleRate;
                break;
            case Input::silence:
                data[i] = 0.0f;
                break;
            case Input::dc:
                data[i] = 0.5f;
                break;
            case Input::nan:
                data[i] = std::numeric_limits<float>::quiet_NaN();
                break;
            case Input::hundred:
                data[i] = 100.0f;
                break;
            }
        }
        if (ch == buffer.getNumChannels() - 1)
            phase = std::fmod (p, juce::MathConstants<double>::twoPi);
    }
}

struct BlockResult
{
    bool finite = true;
    float peak = 0.0f;
};

class VST3HostTest : public ::testing::Test
{
protected:
    // The plug-in keeps its settings in the home it finds: a fresh one for each test, whatever ran before it.
    fmtest::ScopedTempHome home;

    void SetUp() override
    {
        const juce::File bundle (FM_VST3_BUNDLE_PATH);
        ASSERT_TRUE (bundle.isDirectory()) << bundle.getFullPathName();

        // Our side of X11 (and its error handlers) is set up before the plug-in opens its own display.
        juce::Desktop::getInstance().getDisplays();

        formats.addFormat (new juce::VST3PluginFormat());
        juce::OwnedArray<juce::PluginDescription> types;
        formats.getFormat (0)->findAllTypesForFile (types, bundle.getFullPathName());
        ASSERT_EQ (types.size(), 1);
        description = *types[0];

        juce::String error;
        plugin = formats.createPluginInstance (description, sampleRate, blockSize, error);
        ASSERT_NE (plugin, nullptr) << error;

        plugin->prepareToPlay (sampleRate, blockSize);
        buffer.setSize (juce::jmax (plugin->getTotalNumInputChannels(), plugin->getTotalNumOutputChannels()),
                        blockSize);
    }

    void TearDown() override
    {
        if (plugin != nullptr)
        {
            plugin->releaseResources();
            plugin.reset();
        }
        fmtest::pumpMessages (20);
    }

    // Safe to call from one thread at a time: the buffer is the fixture's.
    BlockResult process (Input input, int numSamples = blockSize)
    {
        fill (buffer, input, numSamples, phase);
        juce::AudioBuffer<float> block (buffer.getArrayOfWritePointers(), buffer.getNumChannels(), numSamples);
        juce::MidiBuffer midi;
        plugin->processBlock (block, midi);

        BlockResult result;
        for (int ch = 0; ch < plugin->getTotalNumOutputChannels(); ++ch)
        {
            for (int i = 0; i < numSamples; ++i)
            {
                const auto s = block.getSample (ch, i);
                if (!std::isfinite (s))
                    result.finite = false;
                else
                    result.peak = juce::jmax (result.peak, std::abs (s));
            }
        }
        return result;
    }

    // A clean signal has to come out again once the nasty blocks are over.
    float peakOfSineAfterwards (int blocks)
    {
        float peak = 0.0f;
        for (int b = 0; b < blocks; ++b)
        {
            const auto r = process (Input::sine);
            EXPECT_TRUE (r.finite);
            if (b >= blocks / 2)
                peak = juce::jmax (peak, r.peak);
        }
        return peak;
    }

    // Anywhere in 0..1, or (onTheGrid) only values a stepped parameter can hold.
    void setRandomParameterValues (juce::Random& random, bool onTheGrid = false)
    {
        for (auto* p : plugin->getParameters())
        {
            auto value = random.nextFloat();
            if (onTheGrid && p->isDiscrete() && p->getNumSteps() > 1)
                value = std::round (value * (float) (p->getNumSteps() - 1)) / (float) (p->getNumSteps() - 1);
            p->setValueNotifyingHost (value);
        }
    }

    std::vector<float> parameterValues() const
    {
        std::vector<float> values;
        for (auto* p : plugin->getParameters())
            values.push_back (p->getValue());
        return values;
    }

    juce::AudioPluginFormatManager formats;
    juce::PluginDescription description;
    std::unique_ptr<juce::AudioPluginInstance> plugin;
    juce::AudioBuffer<float> buffer;
    double phase = 0.0;
};

// Runs blocks of sine on its own thread, as a host's audio thread would, until stopped.
class AudioThread
{
public:
    explicit AudioThread (std::function<BlockResult()> block)
        : thread (
              [this, block]
              {
                  while (!stop.load())
                  {
                      const auto r = block();
                      if (!r.finite)
                          nonFinite = true;
                      ++blocks;
                  }
              })
    {
    }

    ~AudioThread() { join(); }

    void join()
    {
        stop = true;
        if (thread.joinable())
            thread.join();
    }

    std::atomic<bool> stop{false}, nonFinite{false};
    std::atomic<int> blocks{0};

private:
    std::thread thread;
};

TEST_F (VST3HostTest, LoadsAsTheProductWithItsParameters)
{
    EXPECT_EQ (description.name, "FuzzMarlin");
    EXPECT_EQ (description.manufacturerName, "Kestrum");
    EXPECT_EQ (description.version, "1.0.0");
    EXPECT_EQ (description.pluginFormatName, "VST3");
    EXPECT_EQ (description.category, "Fx|Distortion");
    EXPECT_FALSE (description.isInstrument);
    EXPECT_FALSE (plugin->acceptsMidi());
    EXPECT_EQ (plugin->getTotalNumInputChannels(), 2);
    EXPECT_EQ (plugin->getTotalNumOutputChannels(), 2);

    // A product with a program list gets the wrapper's program-change parameter after its own.
    const auto& params = plugin->getParameters();
    const int numProductParams = (int) std::size (expectedParameterIds);
    ASSERT_EQ (params.size(), numProductParams + (plugin->getNumPrograms() > 1 ? 1 : 0));
    if (params.size() > numProductParams)
    {
        EXPECT_EQ (params[numProductParams]->getName (100), "Program");
    }

    for (int i = 0; i < numProductParams; ++i)
    {
        auto* hosted = dynamic_cast<juce::HostedAudioProcessorParameter*> (params[i]);
        ASSERT_NE (hosted, nullptr);
        EXPECT_EQ (hosted->getParameterID(), vst3IdFor (expectedParameterIds[i]))
            << "parameter " << i << " should be \"" << expectedParameterIds[i] << "\"";
    }

    const struct
    {
        int index;
        const char* name;
    } names[] = {{0, "Bypass"},
                 {1, "Mode"},
                 {4, "Dry/Wet Proportion"},
                 {5, "Oversampling Factor"},
                 {10, "Gain"},
                 {13, "Rampage"},
                 {14, "Clang"},
                 {16, "Sharpness"},
                 {23, "MakeUp"}};
    for (const auto& n : names)
        EXPECT_EQ (params[n.index]->getName (100), n.name) << "parameter " << n.index;

    // The product's own bypass is the one the host drives, not a wrapper-made extra.
    EXPECT_EQ (plugin->getBypassParameter(), params[0]);
}

TEST_F (VST3HostTest, OutputStaysFiniteForEveryInputAndBlockSize)
{
    for (const int numSamples : {blockSize, 64, 1, 333})
    {
        for (const auto& c : allInputs)
        {
            for (int b = 0; b < 4; ++b)
                EXPECT_TRUE (process (c.input, numSamples).finite) << c.name << ", " << numSamples << " samples";
        }
    }
    EXPECT_GT (peakOfSineAfterwards (40), 1.0e-3f) << "no sound after NaN and 100.0 blocks";
}

TEST_F (VST3HostTest, RandomParameterValuesKeepTheOutputFinite)
{
    juce::Random random (0x5eed);
    for (int round = 0; round < 6; ++round)
    {
        setRandomParameterValues (random);
        fmtest::pumpMessages (10);
        for (const auto& c : allInputs)
            for (int b = 0; b < 3; ++b)
                EXPECT_TRUE (process (c.input).finite) << "round " << round << ", " << c.name;
    }
}

TEST_F (VST3HostTest, StateRestoredOnAnotherThreadWhileBlocksRun)
{
    juce::Random random (0xfacade);
    setRandomParameterValues (random, true);
    for (int b = 0; b < 4; ++b)
        process (Input::sine);
    fmtest::pumpMessages (50);

    juce::MemoryBlock saved;
    plugin->getStateInformation (saved);
    ASSERT_GT (saved.getSize(), 0u);

    // What the plug-in made of the random values (a choice snaps to its step) is what must come back.
    plugin->setStateInformation (saved.getData(), (int) saved.getSize());
    fmtest::pumpMessages (50);
    const auto expected = parameterValues();

    setRandomParameterValues (random, true);
    for (int b = 0; b < 4; ++b)
        process (Input::sine);
    fmtest::pumpMessages (50);
    // The random values include a program change, which loads on the plug-in's message thread and tells the host
    // the program's values; the host hands them back to the plug-in with its next blocks. Those edits come before
    // the restore, so they land before it: blocks and messages run until the values stay put.
    for (int round = 0; round < 40; ++round)
    {
        const auto before = parameterValues();
        for (int b = 0; b < 4; ++b)
            process (Input::sine);
        fmtest::pumpMessages (50);
        if (parameterValues() == before)
            break;
    }

    {
        AudioThread audio ([this] { return process (Input::sine); });
        ASSERT_TRUE (fmtest::pumpUntil ([&] { return audio.blocks.load() > 4; }));

        std::atomic<bool> restored{false};
        std::thread restorer (
            [&]
            {
                plugin->setStateInformation (saved.getData(), (int) saved.getSize());
                restored = true;
            });
        // The host side locks the message manager for the restore: keep the message loop running.
        const auto finished = fmtest::pumpUntil ([&] { return restored.load(); }, 20000);
        restorer.join();
        ASSERT_TRUE (finished);

        const auto blocksAtRestore = audio.blocks.load();
        ASSERT_TRUE (fmtest::pumpUntil ([&] { return audio.blocks.load() > blocksAtRestore + 4; }));
        audio.join();
        EXPECT_FALSE (audio.nonFinite.load());
    }

    // The restore posts its program change to the message thread; a loaded machine may take a while to get
    // there, so wait for the values (the comparison below reports any that never come back).
    fmtest::pumpUntil (
        [&]
        {
            const auto values = parameterValues();
            return values.size() == expected.size() &&
                   std::equal (values.begin(), values.end(), expected.begin(),
                               [] (float a, float b) { return std::abs (a - b) <= 0.001f; });
        });
    const auto actual = parameterValues();
    ASSERT_EQ (actual.size(), expected.size());
    for (size_t i = 0; i < actual.size(); ++i)
        EXPECT_NEAR (actual[i], expected[i], 0.001f)
            << "parameter " << i << " (" << plugin->getParameters()[(int) i]->getName (100) << ")";

    EXPECT_GT (peakOfSineAfterwards (20), 1.0e-3f);

    // A project opened again: a second instance, given what this one saves now, reads back the same values.
    juce::MemoryBlock again;
    plugin->getStateInformation (again);
    juce::String error;
    auto reopened = formats.createPluginInstance (description, sampleRate, blockSize, error);
    ASSERT_NE (reopened, nullptr) << error;
    reopened->setStateInformation (again.getData(), (int) again.getSize());
    const auto& reopenedParams = reopened->getParameters();
    // Values that arrive through posted messages land when the message thread gets to them.
    fmtest::pumpUntil (
        [&]
        {
            for (int i = 0; i < reopenedParams.size() && i < (int) expected.size(); ++i)
                if (std::abs (reopenedParams[i]->getValue() - expected[(size_t) i]) > 0.001f)
                    return false;
            return true;
        });
    ASSERT_EQ (reopenedParams.size(), (int) expected.size());
    for (int i = 0; i < reopenedParams.size(); ++i)
        EXPECT_NEAR (reopenedParams[i]->getValue(), expected[(size_t) i], 0.001f)
            << "reopened parameter " << i << " (" << reopenedParams[i]->getName (100) << ")";
}

// The host switches programs from its own thread, which is not the plug-in's message thread while no
// editor is open, and a program load rebuilds the whole chain (on that message thread).
TEST_F (VST3HostTest, ProgramChangesFromTheHostWhileBlocksRun)
{
    const auto numPrograms = plugin->getNumPrograms();
    if (numPrograms <= 1)
        GTEST_SKIP() << "the product offers the host no program list";

    AudioThread audio ([this] { return process (Input::sine); });
    juce::Random random (0xb10c);
    for (int round = 0; round < 8; ++round)
    {
        const auto program = random.nextInt (numPrograms);
        plugin->setCurrentProgram (program);
        EXPECT_TRUE (fmtest::pumpUntil ([&] { return plugin->getCurrentProgram() == program; }))
            << "program " << program << " is " << plugin->getCurrentProgram();
        EXPECT_TRUE (plugin->getProgramName (program).isNotEmpty()) << program;
    }

    const auto blocksNow = audio.blocks.load();
    ASSERT_TRUE (fmtest::pumpUntil ([&] { return audio.blocks.load() > blocksNow + 4; }));
    audio.join();
    EXPECT_FALSE (audio.nonFinite.load());

    // The plug-in takes a program change on any thread and loads it on its own message thread, one after the
    // other, so loads may still be under way (a chain being rebuilt is silent): once the last has landed, the
    // effect sounds block after block.
    int soundingInARow = 0;
    EXPECT_TRUE (fmtest::pumpUntil (
        [&]
        {
            soundingInARow = process (Input::sine).peak > 1.0e-3f ? soundingInARow + 1 : 0;
            return soundingInARow >= 20;
        },
        20000));
    EXPECT_GT (peakOfSineAfterwards (20), 1.0e-3f);
}

// What a plug-in validator does, again and again: a host thread sets every parameter, the program among them, to
// random values, and the message thread restores a saved state at once. The restored state is the saved one: its
// chain, the preset it is labelled with, the modified flag and the program.
TEST_F (VST3HostTest, AStateRestoredRightAfterRandomValuesFromAHostThreadIsTheSavedOne)
{
    const auto numPrograms = plugin->getNumPrograms();
    if (numPrograms <= 1)
        GTEST_SKIP() << "the product offers the host no program list";

    // The plug-in's own state inside the host's: the component's state, which is the processor's block.
    const auto productState = [this]
    {
        juce::MemoryBlock hostState;
        plugin->getStateInformation (hostState);
        const auto head = juce::AudioProcessor::getXmlFromBinary (hostState.getData(), (int) hostState.getSize());
        juce::MemoryBlock component;
        if (head == nullptr || head->getChildByName ("IComponent") == nullptr ||
            !component.fromBase64Encoding (head->getChildByName ("IComponent")->getAllSubText()))
            return std::make_pair (hostState, std::unique_ptr<juce::XmlElement>());
        return std::make_pair (hostState, juce::parseXML (krm::PresetManager::decodePresetData (component)));
    };

    struct Seen
    {
        juce::String chain, label, dirty;
        int program = -1;
    };
    const auto seenIn = [this, numPrograms] (const juce::XmlElement& state)
    {
        Seen seen;
        if (const auto* chain = state.getChildByName ("effect_chain"))
            seen.chain = chain->toString();
        if (const auto* presetState = state.getChildByName ("Preset_State"))
        {
            seen.dirty = presetState->getStringAttribute ("preset_dirty");
            if (const auto* preset = presetState->getChildByName ("Preset"))
                seen.label = preset->getStringAttribute ("name");
        }
        for (int i = 0; i < numPrograms; ++i)
            if (plugin->getProgramName (i) == seen.label)
                seen.program = i;
        return seen;
    };

    juce::Random random (0x7a11d);
    int mismatches = 0;
    for (int round = 0; round < 100 && mismatches < 5; ++round)
    {
        // A state to save: whatever random values from a host thread made of the last one.
        std::thread ([&] { setRandomParameterValues (random); }).join();
        const auto [saved, savedXml] = productState();
        ASSERT_NE (savedXml, nullptr) << "round " << round;
        const auto expected = seenIn (*savedXml);
        ASSERT_GE (expected.program, 0) << "round " << round << ": " << expected.label;

        // Random values, a program change among them, from a host thread; the restore right after them.
        std::thread ([&] { setRandomParameterValues (random); }).join();
        plugin->setStateInformation (saved.getData(), (int) saved.getSize());

        const auto [again, restoredXml] = productState();
        ASSERT_NE (restoredXml, nullptr) << "round " << round;
        const auto restored = seenIn (*restoredXml);
        const auto program = plugin->getCurrentProgram();
        const bool same = restored.chain == expected.chain && restored.label == expected.label &&
                          restored.dirty == expected.dirty && program == expected.program;
        if (!same)
            ++mismatches;
        EXPECT_TRUE (same) << "round " << round << ": saved " << expected.label << " (modified " << expected.dirty
                           << ", program " << expected.program << "), restored " << restored.label << " (modified "
                           << restored.dirty << ", program " << program << ")"
                           << (restored.chain == expected.chain ? "" : ", another chain");
    }
}

TEST_F (VST3HostTest, ReportsTheOversamplingLatencyToTheHost)
{
    ASSERT_GE (plugin->getParameters().size(), (int) std::size (expectedParameterIds));
    auto* factor = plugin->getParameters()[5];
    auto* mode = plugin->getParameters()[6];
    EXPECT_EQ (plugin->getLatencySamples(), 0);

    // Parameter changes reach the processor with the blocks; the latency comes back through the wrapper.
    const auto latencyBecomes = [this] (const std::function<bool (int)>& condition)
    {
        return fmtest::pumpUntil (
            [&]
            {
                process (Input::sine);
                return condition (plugin->getLatencySamples());
            },
            10000);
    };

    mode->setValueNotifyingHost (1.0f);   // "Linear Phase"
    factor->setValueNotifyingHost (0.5f); // "4x"
    EXPECT_TRUE (latencyBecomes ([] (int latency) { return latency > 0; }))
        << "latency " << plugin->getLatencySamples();

    factor->setValueNotifyingHost (0.0f); // "Off"
    EXPECT_TRUE (latencyBecomes ([] (int latency) { return latency == 0; }))
        << "latency " << plugin->getLatencySamples();
    EXPECT_GT (peakOfSineAfterwards (20), 1.0e-3f);
}

TEST_F (VST3HostTest, EditorOpensAndClosesWhileAudioRuns)
{
    ASSERT_TRUE (plugin->hasEditor());
    AudioThread audio ([this] { return process (Input::sine); });

    for (int round = 0; round < 2; ++round)
    {
        std::unique_ptr<juce::AudioProcessorEditor> editor (plugin->createEditorIfNeeded());
        ASSERT_NE (editor, nullptr);
        editor->addToDesktop (juce::ComponentPeer::windowHasTitleBar);
        editor->setVisible (true);
        fmtest::pumpUntil ([&]
                           { return editor->isShowing() && editor->getWidth() == 1144 && editor->getHeight() == 456; });

        // The host's window takes the size of the view the plug-in made: as nothing saved a size in this
        // fresh home, the product editor's smallest (the knob panel's width + 120 by its height + 200).
        EXPECT_EQ (editor->getWidth(), 1144);
        EXPECT_EQ (editor->getHeight(), 456);
        EXPECT_TRUE (editor->isShowing());

        editor.reset();
        fmtest::pumpMessages (100);
        EXPECT_EQ (plugin->getActiveEditor(), nullptr);
    }

    audio.join();
    EXPECT_GT (audio.blocks.load(), 0);
    EXPECT_FALSE (audio.nonFinite.load());
}

//==============================================================================
// The sequences a plug-in validator runs against every plug-in, through the real bundle in this one process, with
// this test's thread as the host's message thread. Validators and hosts call from threads of their own, change the
// program among the other parameters, and delete an instance right after its last call.
class ValidatorSequences : public VST3HostTest
{
protected:
    /** The last value each side set a parameter to, and when (one count across both), so that a restore that does
        not give back what the host read can be put down to the host where the host is the cause. */
    struct SetsRecord
    {
        struct Set
        {
            float value = -1.0f;
            juce::int64 order = -1;
        };

        void reset (int numParameters)
        {
            fromMessageThread.assign ((size_t) numParameters, {});
            fromWorker.assign ((size_t) numParameters, {});
        }

        void add (std::vector<Set>& sets, int index, float value)
        {
            if (juce::isPositiveAndBelow (index, (int) sets.size()))
                sets[(size_t) index] = {value, next++};
        }

        std::vector<Set> fromMessageThread, fromWorker;
        std::atomic<juce::int64> next{0};
    };

    std::unique_ptr<juce::AudioPluginInstance> createInstance()
    {
        juce::String error;
        auto instance = formats.createPluginInstance (description, sampleRate, blockSize, error);
        EXPECT_NE (instance, nullptr) << error;
        return instance;
    }

    /** The message thread sets every parameter (the program among them) to random values through the host's
        notifying setter, `rounds` times, while a worker as often sets every parameter and plays one 32-sample block.
        Returns the seconds it took. */
    static double setParametersFromBothThreads (juce::AudioPluginInstance& instance, int rounds, juce::int64 seed,
                                                SetsRecord* record = nullptr)
    {
        const auto start = juce::Time::getMillisecondCounterHiRes();
        const auto& params = instance.getParameters();
        std::atomic<bool> workerDone{false};
        std::thread worker (
            [&]
            {
                juce::Random random (seed);
                juce::AudioBuffer<float> block (
                    juce::jmax (instance.getTotalNumInputChannels(), instance.getTotalNumOutputChannels()), 32);
                juce::MidiBuffer midi;
                for (int round = 0; round < rounds; ++round)
                {
                    for (int i = 0; i < params.size(); ++i)
                    {
                        const auto value = random.nextFloat();
                        params[i]->setValue (value);
                        if (record != nullptr)
                            record->add (record->fromWorker, i, value);
                    }
                    block.clear();
                    instance.processBlock (block, midi);
                    midi.clear();
                }
                workerDone = true;
            });

        juce::Random random (seed + 1);
        for (int round = 0; round < rounds; ++round)
            for (int i = 0; i < params.size(); ++i)
            {
                const auto value = random.nextFloat();
                params[i]->setValueNotifyingHost (value);
                if (record != nullptr)
                    record->add (record->fromMessageThread, i, value);
            }

        EXPECT_TRUE (fmtest::pumpUntil ([&] { return workerDone.load(); }, 600000));
        worker.join();
        return (juce::Time::getMillisecondCounterHiRes() - start) / 1000.0;
    }

    /** A worker sets every parameter (the program among them) to random values five times over, reading each one's
        text back, and then, unless `keep`, deletes the instance at once. The message loop runs meanwhile, as a
        host's does. */
    static void setParametersFromAWorker (std::unique_ptr<juce::AudioPluginInstance>& instance, juce::int64 seed,
                                          bool keep, SetsRecord* record = nullptr)
    {
        std::atomic<bool> workerDone{false};
        std::thread worker (
            [&]
            {
                juce::Random random (seed);
                const auto& params = instance->getParameters();
                juce::String texts;
                for (int pass = 0; pass < 5; ++pass)
                    for (int i = 0; i < params.size(); ++i)
                    {
                        const auto value = random.nextFloat();
                        params[i]->setValue (value);
                        if (record != nullptr)
                            record->add (record->fromWorker, i, value);
                        texts = params[i]->getText (params[i]->getValue(), 1024);
                    }
                if (!keep)
                    instance.reset();
                workerDone = true;
            });

        EXPECT_TRUE (fmtest::pumpUntil ([&] { return workerDone.load(); }, 600000));
        worker.join();
    }

    static void openAndCloseTheEditor (juce::AudioPluginInstance& instance)
    {
        std::unique_ptr<juce::AudioProcessorEditor> editor (instance.createEditorIfNeeded());
        ASSERT_NE (editor, nullptr);
        editor->addToDesktop (juce::ComponentPeer::windowHasTitleBar);
        editor->setVisible (true);
        EXPECT_TRUE (fmtest::pumpUntil ([&] { return editor->isShowing(); }));
        fmtest::pumpMessages (50);
        editor.reset();
        fmtest::pumpMessages (50);
    }

    /** The validator's state-restoration sequence: the state is saved on the message thread; then for each parameter
        its value is read, a worker sets it to a random value, the saved state is restored on the message thread
        and the value read again, which must be within 0.1 of the first.

        What the host reads is its own copy of each value, which need not be what it last handed the plug-in. Two
        such differences are the host's own, and are told rather than failed:
        - a raw value the host keeps for a choice, which the plug-in took as the nearest choice (the first value read
          lies between two choices, and the restored one is the nearest of them);
        - a value the host set from its message thread while an older one, set from a worker, still waited in the
          host's queue for the plug-in's edit controller: JUCE's host hands a worker's value to the edit controller
          when it next flushes that queue (on a timer, or before a save or a restore), after the newer one, and keeps
          reading the newer one itself. The plug-in then holds (the nearest choice of) the worker's older value. */
    static void expectEveryParameterRestored (juce::AudioPluginInstance& instance, juce::int64 seed,
                                              const SetsRecord& record, const juce::String& where)
    {
        juce::MemoryBlock saved;
        instance.getStateInformation (saved);

        juce::Random random (seed);
        const auto& params = instance.getParameters();
        for (int i = 0; i < params.size(); ++i)
        {
            auto* p = params[i];
            const auto before = p->getValue();
            const auto randomValue = random.nextFloat();
            std::thread ([p, randomValue] { p->setValue (randomValue); }).join();
            instance.setStateInformation (saved.getData(), (int) saved.getSize());
            const auto after = p->getValue();
            if (std::abs (after - before) <= 0.1f)
                continue;

            const auto steps = p->isDiscrete() ? p->getNumSteps() : 0;
            const auto nearest = [steps] (float v)
            { return steps > 1 ? std::round (v * (float) (steps - 1)) / (float) (steps - 1) : v; };
            const auto same = [] (float a, float b) { return std::abs (a - b) <= 1.0e-3f; };

            const auto rawChoice = steps > 1 && !same (before, nearest (before)) && same (after, nearest (before));
            const auto& byMessageThread = record.fromMessageThread[(size_t) i];
            const auto& byWorker = record.fromWorker[(size_t) i];
            const auto olderHandedOn = byMessageThread.order > byWorker.order && byWorker.order >= 0 &&
                                       same (before, byMessageThread.value) && same (after, nearest (byWorker.value));

            const auto said = where + ": " + p->getName (100) + " (parameter " + juce::String (i) + ") read " +
                              juce::String (before) + " before the restore and " + juce::String (after) + " after";
            if (rawChoice)
                std::cout << said << ": the host's own raw value of a choice" << std::endl;
            else if (olderHandedOn)
                std::cout << said << ": the host handed the plug-in the value " << byWorker.value
                          << " set from a worker after the value " << byMessageThread.value
                          << " set from its message thread, and reads the latter" << std::endl;
            else
                ADD_FAILURE() << said << ": not restored on setStateInformation";
        }
    }
};

// The message thread sets every parameter, the program among them, 500 times while a worker sets them and plays a
// short block as often. A program change is a preset load on the plug-in's message thread, so the sequence makes
// hundreds of them; a validator gives it 30 s on whatever machine it runs.
TEST_F (ValidatorSequences, ParametersSetFromTheMessageThreadAndAWorkerAtOnce)
{
    const auto seconds = setParametersFromBothThreads (*plugin, 500, 0x7ead5afe);
    std::cout << "500 rounds of parameters from both threads: " << seconds << " s" << std::endl;
    RecordProperty ("seconds", juce::String (seconds, 2).toStdString());
    if (timeLimitsApply)
    {
        EXPECT_LT (seconds, 120.0);
    }

    // Whatever the random values made of the effect (silence, perhaps), it is no runaway.
    for (int b = 0; b < 20; ++b)
        EXPECT_TRUE (process (Input::sine).finite);
}

// Fifty instances, each deleted by a worker right after its last parameter was set and its text read. Whatever the
// plug-in asked of the host on the way (a restart of the component, a parameter edit) was made within the host's
// call: the host's message loop, running on, finds nothing queued that refers to a deleted instance.
TEST_F (ValidatorSequences, AnInstanceDeletedRightAfterParametersWereSetLeavesNothingBehind)
{
    for (int round = 0; round < 50; ++round)
    {
        auto instance = createInstance();
        ASSERT_NE (instance, nullptr);
        setParametersFromAWorker (instance, 0x5e7d0000 + round, false);
        ASSERT_EQ (instance, nullptr);
        ASSERT_TRUE (fmtest::drainMessages());
    }
    fmtest::pumpMessages (200);
}

// The state-restoration sequence after the editor was opened and closed, with the validator's other sequences before
// it in several orders: every parameter reads back what it read before, but where the host is the cause.
TEST_F (ValidatorSequences, EveryParameterReadsBackWhatItReadBeforeARestoreWhateverRanBefore)
{
    enum Sequence
    {
        editor,
        bothThreads,
        worker,
        otherInstanceDeleted,
        blocks,
    };

    for (const auto seed : {0x1003, 0x1007, 0x100e, 0x1011, 0x1015, 0x1019})
    {
        std::vector<Sequence> order{editor, bothThreads, worker, otherInstanceDeleted, blocks};
        std::mt19937 shuffler ((unsigned) seed);
        std::shuffle (order.begin(), order.end(), shuffler);

        auto instance = createInstance();
        ASSERT_NE (instance, nullptr);
        instance->prepareToPlay (sampleRate, blockSize);
        SetsRecord record;
        record.reset (instance->getParameters().size());

        juce::String where = "after";
        for (const auto sequence : order)
        {
            switch (sequence)
            {
            case editor:
                where << " editor";
                openAndCloseTheEditor (*instance);
                break;
            case bothThreads:
                where << " both-threads";
                setParametersFromBothThreads (*instance, 50, seed, &record);
                break;
            case worker:
                where << " worker";
                setParametersFromAWorker (instance, seed, true, &record);
                break;
            case otherInstanceDeleted:
            {
                where << " other-deleted";
                auto other = createInstance();
                setParametersFromAWorker (other, seed, false);
                break;
            }
            case blocks:
            {
                where << " blocks";
                juce::AudioBuffer<float> block (2, blockSize);
                juce::MidiBuffer midi;
                for (int b = 0; b < 8; ++b)
                {
                    block.clear();
                    instance->processBlock (block, midi);
                }
                break;
            }
            }
        }

        expectEveryParameterRestored (*instance, seed, record, where);
        instance->releaseResources();
    }
}
} // namespace
