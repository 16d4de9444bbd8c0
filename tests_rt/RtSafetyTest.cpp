#include <gtest/gtest.h>

#include "AllocationCounter.h"

#include "chain/EffectsChain.h"
#include "core/Parameters.h"
#include "effects/ChannelRenderer.h"
#include "plugin/FuzzMarlinProcessor.h"
#include "support/JuceTestEnvironment.h"

#include <chrono>
#include <cmath>
#include <limits>
#include <thread>

namespace
{
constexpr double rate = 48000.0;
constexpr int blockSize = 512;
constexpr int warmUpBlocks = 8;
constexpr int countedBlocks = 48;

using krm::ParamUtils::findParameter;

void setParam (juce::AudioProcessor& p, const juce::String& id, float normalised)
{
    auto* param = findParameter (p, id);
    ASSERT_NE (param, nullptr) << "no parameter " << id;
    param->setValueNotifyingHost (normalised);
}

void fillSignal (juce::AudioBuffer<float>& b, int offset)
{
    for (int ch = 0; ch < b.getNumChannels(); ++ch)
        for (int i = 0; i < b.getNumSamples(); ++i)
            b.setSample (ch, i, 0.5f * std::sin (0.0287f * (float) (offset + i)) + 0.05f * (float) ch);
}

// Holds on until released, or for two seconds at most, so a block that waits shows as slow instead of hanging.
void holdUntil (const std::atomic<bool>& release)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds (2);
    while (!release && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
}

struct OsSetting
{
    int factorIndex, mode;
};

/** Runs blocks on a thread of its own, as a host's audio thread does. */
template <typename Fn>
void onAudioThread (Fn&& fn)
{
    std::thread t (
        [&]
        {
            rtcount::markAudioThread (true);
            fn();
            rtcount::markAudioThread (false);
        });
    t.join();
}

struct RtFixture : ::testing::Test
{
    fmtest::ScopedTempHome home;
    std::unique_ptr<FuzzMarlinProcessor> processor = std::make_unique<FuzzMarlinProcessor>();
    juce::AudioBuffer<float> buffer{2, blockSize};
    juce::MidiBuffer midi;

    void prepareWith (OsSetting os)
    {
        setParam (*processor, "os_factor", (float) os.factorIndex / 4.0f);
        setParam (*processor, "os_mode", (float) os.mode);
        fmtest::pumpMessages (5);
        processor->prepareToPlay (rate, blockSize);
        fmtest::pumpMessages (5);
    }

    /** Warms up, then counts the heap traffic of many blocks; also returns whether the output stayed finite. */
    rtcount::Counts runCounted (bool& finite)
    {
        rtcount::Counts counts;
        finite = true;
        onAudioThread (
            [&]
            {
                for (int b = 0; b < warmUpBlocks; ++b)
                {
                    fillSignal (buffer, b * blockSize);
                    processor->processBlock (buffer, midi);
                }
                rtcount::start();
                for (int b = 0; b < countedBlocks; ++b)
                {
                    fillSignal (buffer, (warmUpBlocks + b) * blockSize);
                    processor->processBlock (buffer, midi);
                    for (int ch = 0; ch < 2; ++ch)
                        for (int i = 0; i < blockSize; ++i)
                            finite = finite && std::isfinite (buffer.getSample (ch, i));
                }
                counts = rtcount::stop();
            });
        return counts;
    }
};

volatile int escaped = 0;

// The counter itself: it sees new, the malloc behind an audio buffer, and frees, on a marked thread only.
TEST (AllocationCounter, CountsHeapTrafficOnTheAudioThreadOnly)
{
    rtcount::start();
    auto unmarked = std::make_unique<int> (1);
    unmarked.reset();
    EXPECT_EQ (rtcount::stop().allocations, 0u);

    rtcount::Counts counts;
    onAudioThread (
        [&]
        {
            rtcount::start();
            {
                std::vector<int> v (100); // a new the optimiser cannot drop: its data escapes below
                juce::AudioBuffer<float> b (2, 100);
                v[1] = (int) b.getNumSamples();
                escaped = v.data()[1];
            }
            counts = rtcount::stop();
        });
    EXPECT_GE (counts.allocations, 2u);
    EXPECT_GE (counts.frees, 1u);
}

struct PresetCase
{
    const char* name;
};

void PrintTo (const PresetCase& c, std::ostream* os)
{
    *os << c.name;
}

struct PresetRtTest : RtFixture, ::testing::WithParamInterface<PresetCase>
{
};

// Every factory preset (among them "Default" and the heaviest graph settings), at every oversampling factor and
// mode: once prepared and warmed up, a block neither allocates nor frees.
TEST_P (PresetRtTest, BlocksMakeNoHeapAllocationAtAnyOversampling)
{
    auto* presets = processor->getPresetManager();
    ASSERT_NE (presets, nullptr);

    const krm::Preset* preset = nullptr;
    for (const auto& [key, p] : presets->getLibrary())
        if (p.name == GetParam().name && p.hasState())
            preset = &p;
    ASSERT_NE (preset, nullptr) << "no factory preset " << GetParam().name;

    presets->loadPreset (*preset);
    fmtest::pumpMessages (10);
    ASSERT_GT (processor->getChain().getNodes().size(), 0);

    for (int mode = 0; mode < 2; ++mode)
        for (int factor = 0; factor < 5; ++factor)
        {
            prepareWith ({factor, mode});
            bool finite = false;
            const auto counts = runCounted (finite);
            EXPECT_EQ (counts.allocations, 0u) << "factor index " << factor << ", mode " << mode;
            EXPECT_EQ (counts.frees, 0u) << "factor index " << factor << ", mode " << mode;
            EXPECT_TRUE (finite) << "factor index " << factor << ", mode " << mode;
        }
}

const PresetCase presetCases[] = {
    {"Default"},         {"Blastodon"},      {"Blaze Cannon"},      {"Bronto Blast"}, {"Crusher Destroyer"},
    {"Gravity Pulse"},   {"Heavy Horns"},    {"Jurassic Crunch"},   {"Lava Age"},     {"Metalosaurus"},
    {"Meteor Mayhem"},   {"Old Enough"},     {"Prehistoric Punch"}, {"Riffmarlin"},   {"Southern Breeze"},
    {"Tectonic Rhythm"}, {"Thunder Lizard"}, {"Veloci-Drive"},      {"Velvet Vibe"},  {"Wild Beast"},
    {"Wrathborn"},
};

INSTANTIATE_TEST_SUITE_P (FactoryPresets, PresetRtTest, ::testing::ValuesIn (presetCases),
                          [] (const auto& info)
                          {
                              auto name = juce::String (info.param.name)
                                              .retainCharacters (
                                                  "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789");
                              return name.toStdString();
                          });

// The meters, the analysers with a client and the oscilloscope feed with a client belong to the block too.
// Hosts send odd blocks: longer than prepared (worked through in slices), shorter, empty, or without channels.
TEST_F (RtFixture, OddBlockShapesMakeNoHeapAllocation)
{
    prepareWith ({2, 0});
    bool finite = false;
    runCounted (finite); // warm up at the prepared size

    struct Shape
    {
        int channels, samples;
    };
    const Shape shapes[] = {{2, 3 * blockSize + 77}, {2, 100}, {2, 1}, {2, 0}, {0, blockSize}, {1, blockSize}};
    std::vector<juce::AudioBuffer<float>> buffers;
    for (const auto& shape : shapes)
        buffers.emplace_back (shape.channels, shape.samples);

    rtcount::Counts counts;
    onAudioThread (
        [&]
        {
            rtcount::start();
            for (int round = 0; round < 4; ++round)
                for (auto& b : buffers)
                {
                    fillSignal (b, round * 1000);
                    processor->processBlock (b, midi);
                }
            counts = rtcount::stop();
        });
    EXPECT_EQ (counts.allocations, 0u);
    EXPECT_EQ (counts.frees, 0u);
}

TEST_F (RtFixture, BlocksWithEveryFeedListeningMakeNoHeapAllocation)
{
    FuzzMarlinProcessor::OscilloscopeClient scope;
    processor->addOscilloscopeClient (scope);
    cmn::FftAnalyser<float>::Client inputSpectrum (processor->inputAnalyser.get());
    cmn::FftAnalyser<float>::Client outputSpectrum (processor->outputAnalyser.get());
    prepareWith ({2, 1});
    ASSERT_GT (processor->outputAnalyser->getNumClients(), 0);

    // A display reads the scope once before the counted run; its buffer is sized then.
    bool finite = false;
    runCounted (finite);
    const auto counts = runCounted (finite);
    EXPECT_EQ (counts.allocations, 0u);
    EXPECT_EQ (counts.frees, 0u);
    EXPECT_TRUE (finite);

    processor->removeOscilloscopeClient (scope);
}

// The audio thread never waits for a lock another thread holds: with the chain lock or a scope client's lock held
// elsewhere for the whole run, every block still returns at once.
TEST_F (RtFixture, BlocksReturnPromptlyWhileOtherThreadsHoldTheLocks)
{
    FuzzMarlinProcessor::OscilloscopeClient scope;
    processor->addOscilloscopeClient (scope);
    prepareWith ({1, 0});

    struct Holder
    {
        const char* what;
        std::function<void (std::atomic<bool>& held, std::atomic<bool>& release)> hold;
    };

    auto& chain = processor->getChain();
    const Holder holders[] = {
        {"chain lock",
         [&chain] (std::atomic<bool>& held, std::atomic<bool>& release)
         {
             const juce::SpinLock::ScopedLockType sl (chain.getChainLock());
             held = true;
             holdUntil (release);
         }},
        {"scope client lock",
         [&scope] (std::atomic<bool>& held, std::atomic<bool>& release)
         {
             const juce::ScopedLock sl (scope.lock);
             held = true;
             holdUntil (release);
         }},
    };

    for (const auto& holder : holders)
    {
        std::atomic<bool> held{false}, release{false};
        std::thread other ([&] { holder.hold (held, release); });
        while (!held)
            std::this_thread::yield();

        double slowestMs = 0.0;
        onAudioThread (
            [&]
            {
                for (int b = 0; b < 64; ++b)
                {
                    fillSignal (buffer, b * blockSize);
                    const auto start = std::chrono::steady_clock::now();
                    processor->processBlock (buffer, midi);
                    const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - start;
                    slowestMs = juce::jmax (slowestMs, took.count());
                }
            });

        release = true;
        other.join();

        // A block of 512 samples lasts 10.7 ms; one that waited for the holder would take the whole run.
        EXPECT_LT (slowestMs, 100.0) << holder.what;
    }

    processor->removeOscilloscopeClient (scope);
}

// Switching the input mode between a mono one and "Stereo" while audio runs: the second channel's oversampling
// filters and effect states take over the first's by copying, which allocates nothing.
TEST_F (RtFixture, SwitchingTheInputModeMakesNoHeapAllocation)
{
    for (const auto os : {OsSetting{0, 0}, OsSetting{3, 0}, OsSetting{2, 1}})
    {
        prepareWith (os);
        bool finite = false;
        runCounted (finite);

        rtcount::Counts total;
        for (int round = 0; round < 6; ++round)
        {
            setParam (*processor, "in_mode", round % 2 == 0 ? 1.0f : 0.0f); // "Mono", then "Stereo"
            onAudioThread (
                [&]
                {
                    rtcount::start();
                    for (int b = 0; b < 2; ++b)
                    {
                        fillSignal (buffer, (2 * round + b) * blockSize);
                        processor->processBlock (buffer, midi);
                    }
                    const auto counts = rtcount::stop();
                    total.allocations += counts.allocations;
                    total.frees += counts.frees;
                });
        }

        EXPECT_EQ (total.allocations, 0u) << "factor index " << os.factorIndex << ", mode " << os.mode;
        EXPECT_EQ (total.frees, 0u) << "factor index " << os.factorIndex << ", mode " << os.mode;
    }
}

// After a non-finite block the next block prepares the nodes again on the audio thread (their states may hold
// the NaN): that recovery allocates nothing either, and the product sounds again.
TEST_F (RtFixture, RecoveryAfterANonFiniteBlockMakesNoHeapAllocation)
{
    for (const auto factor : {0, 2, 4})
    {
        prepareWith ({factor, 0});
        bool finite = false;
        runCounted (finite);

        rtcount::Counts counts;
        float peak = 0.0f;
        onAudioThread (
            [&]
            {
                fillSignal (buffer, 0);
                buffer.setSample (0, 3, std::numeric_limits<float>::quiet_NaN());
                processor->processBlock (buffer, midi);

                rtcount::start();
                for (int b = 0; b < 16; ++b)
                {
                    fillSignal (buffer, b * blockSize);
                    processor->processBlock (buffer, midi);
                }
                counts = rtcount::stop();
                peak = buffer.getMagnitude (0, blockSize);
            });
        EXPECT_EQ (counts.allocations, 0u) << "factor index " << factor;
        EXPECT_EQ (counts.frees, 0u) << "factor index " << factor;
        EXPECT_TRUE (std::isfinite (peak) && peak > 1.0e-3f) << "factor index " << factor << ": " << peak;
    }
}
} // namespace

namespace
{
/** Plays blocks on a thread of its own, counted from its very first block, until told to stop. */
struct PlayingThread
{
    PlayingThread (juce::AudioProcessor& p, juce::AudioBuffer<float>& b, juce::MidiBuffer& m)
        : thread (
              [this, &p, &b, &m]
              {
                  rtcount::markAudioThread (true);
                  rtcount::start (true);
                  for (int block = 0; !finish; ++block)
                  {
                      fillSignal (b, block * b.getNumSamples());
                      p.processBlock (b, m);
                      finite = finite && std::isfinite (b.getSample (0, 0)) && std::isfinite (b.getSample (1, 7));
                      blocks.fetch_add (1);
                  }
                  counts = rtcount::stop();
                  rtcount::markAudioThread (false);
              })
    {
    }

    /** Lets the message thread run until the audio thread has played `n` more blocks. */
    bool playFor (int n)
    {
        const auto target = blocks.load() + n;
        return fmtest::pumpUntil ([&] { return blocks.load() >= target; }, 30000);
    }

    rtcount::Counts stop()
    {
        finish = true;
        thread.join();
        return counts;
    }

    std::atomic<bool> finish{false}, finite{true};
    std::atomic<int> blocks{0};
    rtcount::Counts counts;
    std::thread thread;
};

/** Sets the process-wide hand-off policy for the lifetime of the object. */
struct ScopedHandOff
{
    using Renderer = cmn::ChannelRenderer<float>;

    explicit ScopedHandOff (Renderer::HandOff policy) { Renderer::setHandOff (policy); }
    ~ScopedHandOff() { Renderer::setHandOff (previous); }

    Renderer::HandOff previous = Renderer::getHandOff();
};

// A host plays while its message thread works the processor: it moves knobs, flips the fuzz's mode, switches the
// oversampling factor through every choice, saves, and changes programs. Counted from the audio thread's very first
// block (its first latency notice included): no block allocates, frees or locks a mutex, which a message-thread call
// could hold while it is descheduled. (A block that hands channels to the render pool waits for its workers by
// design; the pool is kept out here, as its chooser keeps it out wherever its tail loses.)
TEST_F (RtFixture, BlocksWhileTheMessageThreadWorksTheProcessorAllocateNothingAndLockNoMutex)
{
    const ScopedHandOff callerOnly (cmn::ChannelRenderer<float>::HandOff::never);
    prepareWith ({0, 0});
    setParam (*processor, "in_mode", 0.0f); // stereo: the diode drive renders two channels

    auto* const gain = findParameter (*processor, "gain");
    auto* const mode = findParameter (*processor, "mode");
    auto* const factor = findParameter (*processor, "os_factor");
    auto* const osMode = findParameter (*processor, "os_mode");
    ASSERT_TRUE (gain != nullptr && mode != nullptr && factor != nullptr && osMode != nullptr);
    const auto program = processor->getCurrentProgram();
    const auto otherProgram = (program + 1) % processor->getNumPrograms();
    const auto latencyAt1x = processor->getLatencySamples();

    PlayingThread audio (*processor, buffer, midi);
    ASSERT_TRUE (audio.playFor (4));

    juce::MemoryBlock saved;
    const int factors[] = {1, 4, 2, 0, 3, 4};
    for (size_t step = 0; step < std::size (factors); ++step)
    {
        // A new factor waits for the states of the nodes' warm-ups at its rate, which are computed in the
        // background: the blocks run on meanwhile, and then one of them prepares the nodes at the new factor.
        factor->setValueNotifyingHost ((float) factors[step] / 4.0f);
        ASSERT_TRUE (fmtest::pumpUntil (
            [&] { return processor->getChain().getIOStage().getOversamplingFactor() == 1 << factors[step]; }))
            << "step " << step;
        ASSERT_TRUE (audio.playFor (3)) << "step " << step;

        gain->setValueNotifyingHost (0.1f + 0.1f * (float) step);
        mode->setValueNotifyingHost (step % 2 == 0 ? 1.0f : 1.0f / 3.0f);
        if (step == 3)
            osMode->setValueNotifyingHost (1.0f);
        ASSERT_TRUE (audio.playFor (3)) << "step " << step;

        processor->getStateInformation (saved);
        processor->setCurrentProgram (step % 2 == 0 ? otherProgram : program);
        ASSERT_TRUE (audio.playFor (3)) << "step " << step;
    }

    const auto counts = audio.stop();
    EXPECT_EQ (counts.allocations, 0u);
    EXPECT_EQ (counts.frees, 0u);
    EXPECT_EQ (counts.mutexes, 0u);
    EXPECT_TRUE (audio.finite);

    // The changes did reach the blocks: at 16x linear phase the latency the host is told has grown.
    fmtest::pumpMessages (20);
    EXPECT_GT (processor->getLatencySamples(), latencyAt1x);
}

// A host that automates delivers its values on the audio thread, as JUCE's VST3 wrapper does (setValueNotifyingHost
// in the block): the knob, the mode and the oversampling factor. Counted from the thread's very first block, with no
// thread registered anywhere beforehand: the processor's listeners allocate nothing, and the factor changes that
// follow prepare the nodes (copying the states their warm-ups reach) and queue the latency notice without
// allocating either.
TEST_F (RtFixture, ChangesDeliveredOnTheAudioThreadAllocateNothing)
{
    prepareWith ({0, 0});

    // Looked up here: building the id texts would allocate on the counted thread.
    auto* const factorParam = findParameter (*processor, "os_factor");
    auto* const modeParam = findParameter (*processor, "os_mode");
    auto* const gain = findParameter (*processor, "gain");
    auto* const stages = findParameter (*processor, "mode");
    ASSERT_TRUE (factorParam != nullptr && modeParam != nullptr && gain != nullptr && stages != nullptr);

    rtcount::Counts counts;
    onAudioThread (
        [&]
        {
            rtcount::start(); // not the mutexes: JUCE's own notification locks its listener lists around each change
            int block = 0;
            const auto runBlocks = [&]
            {
                for (int b = 0; b < 4; ++b, ++block)
                {
                    fillSignal (buffer, block * blockSize);
                    processor->processBlock (buffer, midi);
                }
            };

            for (const auto factor : {4, 1, 3, 0, 2})
                for (const auto mode : {1, 0})
                {
                    factorParam->setValueNotifyingHost ((float) factor / 4.0f);
                    modeParam->setValueNotifyingHost ((float) mode);
                    gain->setValueNotifyingHost (0.2f + 0.1f * (float) factor);
                    stages->setValueNotifyingHost ((float) mode / 3.0f);
                    runBlocks();
                }
            counts = rtcount::stop();
        });

    EXPECT_EQ (counts.allocations, 0u);
    EXPECT_EQ (counts.frees, 0u);
    fmtest::pumpMessages (20);
}
} // namespace

namespace
{
// Some hosts save and switch programs from their audio thread, and their interface thread may be waiting for
// it meanwhile. Neither call waits for the message thread: the save reads the chain under a lock only edits
// hold, the program change is posted (and allocates nothing once the thread has posted before). The loop below
// would hang, and the test time out, if either waited.
TEST_F (RtFixture, SavingAndProgramChangesOnTheAudioThreadNeverWaitForTheMessageThread)
{
    prepareWith ({0, 0});
    ASSERT_GT (processor->getNumPrograms(), 2);

    juce::MemoryBlock saved;
    rtcount::Counts programChange;
    std::atomic<bool> finished{false};

    // This thread plays the message thread that waits for the audio thread.
    std::thread audio (
        [&]
        {
            rtcount::markAudioThread (true);
            fillSignal (buffer, 0);
            processor->processBlock (buffer, midi);
            processor->getStateInformation (saved);
            processor->setCurrentProgram (1); // the thread's first post registers it with the queue

            rtcount::start();
            processor->setCurrentProgram (2);
            programChange = rtcount::stop();

            processor->processBlock (buffer, midi);
            rtcount::markAudioThread (false);
            finished = true;
        });

    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (10);
    while (!finished && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for (std::chrono::milliseconds (1));

    ASSERT_TRUE (finished.load()) << "a call on the audio thread waited for the message thread";
    audio.join();

    EXPECT_GT (saved.getSize(), 10u);
    EXPECT_EQ (programChange.allocations, 0u);
    EXPECT_EQ (programChange.frees, 0u);
    EXPECT_EQ (processor->getCurrentProgram(), 2);

    // The load lands once the message thread runs again.
    const auto wanted = processor->getProgramName (2);
    EXPECT_TRUE (fmtest::pumpUntil ([&] { return processor->getPresetManager()->getCurrentPreset()->name == wanted; }));
}
} // namespace
