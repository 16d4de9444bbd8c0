#include <gtest/gtest.h>

#include "chain/FftAnalyser.h"
#include "support/JuceTestEnvironment.h"

#include <atomic>
#include <cmath>
#include <ostream>

namespace
{
using Analyser = cmn::FftAnalyser<float>;

// A block size far larger than the blocks pushed keeps the silence feed (which starts after one block's
// duration without a frame, at least 100 ms) out of the way while a test feeds samples by hand.
constexpr int quietBlockSize = 1 << 18;

juce::AudioBuffer<float> makeSine (int numChannels, int numSamples, double cyclesPerSample, float amplitude,
                                   int startSample)
{
    juce::AudioBuffer<float> b (numChannels, numSamples);
    for (int ch = 0; ch < numChannels; ++ch)
        for (int i = 0; i < numSamples; ++i)
            b.setSample (ch, i,
                         amplitude * (float) std::sin (juce::MathConstants<double>::twoPi * cyclesPerSample *
                                                       (double) (startSample + i)));
    return b;
}

float averageAt (Analyser& a, int bin)
{
    const juce::ScopedLock sl (a.getSpectrumLock());
    return a.getAverage()[bin];
}

struct SineCase
{
    double rate;
    int expectedN;
    int channels;
    float amplitude; // per channel; channels are summed, not averaged
};

void PrintTo (const SineCase& c, std::ostream* os)
{
    *os << c.rate << " Hz, " << c.channels << " ch x " << c.amplitude;
}

class FftAnalyserSine : public ::testing::TestWithParam<SineCase>
{
protected:
    // Pushes `count` samples of a sine exactly on `bin`, in 512-sample blocks.
    void push (int count)
    {
        const auto& p = GetParam();
        while (count > 0)
        {
            const auto len = juce::jmin (512, count);
            auto block = makeSine (p.channels, len, (double) bin / p.expectedN, p.amplitude, pushed);
            ASSERT_TRUE (analyser->pushSamples (block, p.channels));
            pushed += len;
            count -= len;
        }
    }

    bool settlesAt (float expected)
    {
        return fmtest::pumpUntil ([&] { return std::abs (averageAt (*analyser, bin) - expected) < 0.01f; });
    }

    Analyser::Ptr analyser{new Analyser()};
    Analyser::Client client{analyser.get()};
    int bin = 100;
    int pushed = 0;
};
} // namespace

TEST_P (FftAnalyserSine, FirstSpectrumAfterOneAndAHalfFramesThenAFiveFrameMean)
{
    const auto& p = GetParam();
    analyser->prepare (quietBlockSize, p.rate);
    ASSERT_EQ (analyser->getFftSize(), p.expectedN);
    ASSERT_EQ (analyser->getNumSpectrumValues(), p.expectedN / 2 + 1);
    const auto n = p.expectedN;

    // The first complete frame is thrown away; one sample short of the second one gives nothing.
    push (n + n / 2 - 1);
    fmtest::pumpMessages (200);
    EXPECT_FALSE (client.newData.load());

    push (1);
    ASSERT_TRUE (fmtest::pumpUntil ([&] { return client.newData.load(); }));
    EXPECT_TRUE (settlesAt (0.1f)) << averageAt (*analyser, bin);

    // Each further half frame adds one frame to the mean of five.
    push (3 * (n / 2));
    EXPECT_TRUE (settlesAt (0.4f)) << averageAt (*analyser, bin);
    push (n / 2);
    EXPECT_TRUE (settlesAt (0.5f)) << averageAt (*analyser, bin);
    push (4 * (n / 2));
    fmtest::pumpMessages (50);
    EXPECT_NEAR (averageAt (*analyser, bin), 0.5f, 0.01f);

    {
        const juce::ScopedLock sl (analyser->getSpectrumLock());
        EXPECT_NEAR (analyser->getPeakHold()[bin], 0.5f, 0.01f);
        EXPECT_LT (analyser->getAverage()[bin + 10], 0.001f) << "a Hann window leaks into neighbours only";
        EXPECT_FLOAT_EQ (analyser->getSampleRate(), (float) p.rate);
    }
}

INSTANTIATE_TEST_SUITE_P (Rates, FftAnalyserSine,
                          ::testing::Values (SineCase{48000.0, 4096, 1, 1.0f}, SineCase{88200.0, 12000, 1, 1.0f},
                                             SineCase{44100.0, 4096, 2, 0.5f}));

TEST (FftAnalyser, FftSizeRule)
{
    EXPECT_EQ (Analyser::fftSizeForRate (44100.0), 4096);
    EXPECT_EQ (Analyser::fftSizeForRate (48000.0), 4096);
    EXPECT_EQ (Analyser::fftSizeForRate (48000.5), 12000);
    EXPECT_EQ (Analyser::fftSizeForRate (96000.0), 12000);
    EXPECT_EQ (Analyser::fftSizeForRate (192000.0), 12000);
}

TEST (FftAnalyser, SilenceIntervalFollowsTheBlockDuration)
{
    struct Case
    {
        int block;
        double rate;
        int intervalMs;
    };
    const Case cases[] = {{512, 44100.0, 100}, {8192, 44100.0, 186}, {64, 192000.0, 100}, {512, 0.0, 100}};

    Analyser::Ptr analyser (new Analyser());
    for (const auto& c : cases)
    {
        analyser->prepare (c.block, c.rate);
        EXPECT_EQ (analyser->getUpdateIntervalMs(), c.intervalMs) << c.block << " @ " << c.rate;
    }
}

TEST (FftAnalyser, ThreadIsNamedAndStopsPromptly)
{
    Analyser::Ptr analyser (new Analyser());
    EXPECT_FALSE (analyser->isThreadRunning());
    analyser->prepare (512, 48000.0);
    EXPECT_TRUE (analyser->isThreadRunning());
    EXPECT_EQ (analyser->getThreadName(), "analyzer");

    fmtest::pumpMessages (20);
    EXPECT_TRUE (analyser->stopThread (10000)) << "the thread had to be killed";

    // Preparing again restarts it; destruction stops it.
    analyser->prepare (512, 96000.0);
    EXPECT_TRUE (analyser->isThreadRunning());
}

// Nobody listening: the thread neither feeds silence nor analyses until a client arrives, and a stop still
// ends its sleep at once.
TEST (FftAnalyser, WithoutClientsTheThreadSleepsUntilOneArrives)
{
    Analyser::Ptr analyser (new Analyser());
    analyser->prepare (512, 48000.0);
    juce::Thread::sleep (3 * analyser->getUpdateIntervalMs());
    EXPECT_EQ (analyser->getFifoFill(), 0) << "silence was fed with nobody listening";

    Analyser::Client client (analyser.get());
    EXPECT_TRUE (fmtest::pumpUntil ([&] { return client.newData.load(); }))
        << "the silence feed did not resume for the new client";

    // Without a client the thread sleeps until it is woken, so a stop that left it asleep would time out.
    analyser->removeClient (client);
    juce::Thread::sleep (20);
    EXPECT_TRUE (analyser->stopThread (10000)) << "the stop waited for the sleep to end";
}

TEST (FftAnalyser, SpectrumFallsToZeroOnceTheInputStops)
{
    Analyser::Ptr analyser (new Analyser());
    Analyser::Client client (analyser.get());
    analyser->prepare (512, 48000.0);

    const int bin = 64;
    for (int pushed = 0; pushed < 4096 * 4; pushed += 512)
    {
        auto block = makeSine (1, 512, bin / 4096.0, 1.0f, pushed);
        analyser->pushSamples (block, 1);
    }
    ASSERT_TRUE (fmtest::pumpUntil ([&] { return averageAt (*analyser, bin) > 0.3f; }));

    // Nothing more arrives: silence is fed about once per interval, and five silent frames clear the mean.
    EXPECT_TRUE (fmtest::pumpUntil ([&] { return averageAt (*analyser, bin) < 1.0e-4f; }, 10000))
        << averageAt (*analyser, bin);
}

// A display draws a spectrum when it is told of one: an analysis that leaves the mean exactly as it was is not
// reported, so steady silence asks for no frames.
TEST (FftAnalyser, ReportsOnlyAnalysesThatChangeTheSpectrum)
{
    Analyser::Ptr analyser (new Analyser());
    analyser->prepare (quietBlockSize, 48000.0);
    analyser->stopThread (1000); // the test analyses each frame itself
    std::atomic<int> reports{0};
    Analyser::Client client (analyser.get(), [&reports] { ++reports; });
    int position = 0;

    struct Case
    {
        float amplitude;
        int frames;
        bool reported;
        const char* what;
    };
    const Case cases[] = {
        {0.5f, 4, true, "a sine"},
        {0.0f, 8, true, "silence after it: the mean falls to nothing within five frames"},
        {0.0f, 8, false, "more silence"},
        {0.5f, 2, true, "the sine again"},
    };
    for (const auto& c : cases)
    {
        client.newData = false;
        reports = 0;
        for (int pushed = 0; pushed < c.frames * analyser->getFftSize(); pushed += 512, position += 512)
        {
            analyser->pushSamples (makeSine (1, 512, 1000.0 / 48000.0, c.amplitude, position), 1);
            while (analyser->processNextFrame())
            {
            }
        }
        EXPECT_EQ (client.newData.load(), c.reported) << c.what;
        EXPECT_EQ (reports.load() > 0, c.reported) << c.what;
    }
    analyser->removeClient (client);
}

// Blocks close to one second long used to leave the ring without room for the next block after every
// frame: every block was dropped and the thread spun retrying its silence feed.
TEST (FftAnalyser, HugeBlocksAreNeverDropped)
{
    struct Case
    {
        int block;
        double rate;
    };
    for (const auto& c : {Case{6000, 8000.0}, Case{42000, 44100.0}})
    {
        Analyser::Ptr analyser (new Analyser());
        Analyser::Client client (analyser.get());
        analyser->prepare (c.block, c.rate);
        const auto n = analyser->getFftSize();
        EXPECT_GE (analyser->getFifoCapacity(), n + 2 * c.block);

        juce::AudioBuffer<float> block (1, c.block);
        block.clear();
        for (int i = 0; i < 8; ++i)
        {
            ASSERT_TRUE (fmtest::pumpUntil ([&] { return analyser->getFifoFill() < n; }));
            EXPECT_TRUE (analyser->pushSamples (block, 1)) << "block " << i << " of " << c.block;
        }
        EXPECT_TRUE (fmtest::pumpUntil ([&] { return client.newData.load(); }));
    }
}

TEST (FftAnalyser, ABlockThatDoesNotFitIsDroppedWhole)
{
    Analyser::Ptr analyser (new Analyser());
    Analyser::Client client (analyser.get());

    juce::AudioBuffer<float> small (2, 256);
    small.clear();
    EXPECT_FALSE (analyser->pushSamples (small, 2)) << "nothing is taken before preparation";

    analyser->prepare (quietBlockSize, 48000.0);
    juce::AudioBuffer<float> tooBig (1, analyser->getFifoCapacity());
    tooBig.clear();
    EXPECT_FALSE (analyser->pushSamples (tooBig, 1));
    EXPECT_EQ (analyser->getFifoFill(), 0);

    EXPECT_TRUE (analyser->pushSamples (small, 2));
    EXPECT_EQ (analyser->getFifoFill(), 256);

    juce::AudioBuffer<float> noChannels (0, 256);
    EXPECT_FALSE (analyser->pushSamples (noChannels, 2));
}

TEST (FftAnalyser, ClientsRegisterAndTheLastOneLeavingEmptiesTheRing)
{
    Analyser::Ptr analyser (new Analyser());
    analyser->prepare (quietBlockSize, 48000.0);
    juce::AudioBuffer<float> block (1, 1000);
    block.clear();

    auto first = std::make_unique<Analyser::Client> (analyser.get());
    Analyser::Client second (analyser.get());
    EXPECT_EQ (analyser->getNumClients(), 2);
    EXPECT_EQ (analyser->getReferenceCount(), 3);
    ASSERT_TRUE (analyser->pushSamples (block, 1));

    analyser->removeClient (*first);
    EXPECT_EQ (first->analyser, nullptr);
    EXPECT_EQ (analyser->getNumClients(), 1);
    EXPECT_EQ (analyser->getFifoFill(), 1000) << "one client is still listening";

    // A client that is not registered: the list stays, its pointer is cleared anyway.
    analyser->removeClient (*first);
    EXPECT_EQ (analyser->getNumClients(), 1);
    first.reset();
    EXPECT_EQ (analyser->getReferenceCount(), 2);

    analyser->removeClient (second);
    EXPECT_EQ (analyser->getNumClients(), 0);
    EXPECT_EQ (analyser->getFifoFill(), 0);

    Analyser::Client none (nullptr);
    EXPECT_EQ (none.analyser, nullptr);
}

TEST (FftAnalyser, ClientThatDiesRegisteredUnregistersItself)
{
    Analyser::Ptr analyser (new Analyser());
    {
        Analyser::Client client (analyser.get());
        EXPECT_EQ (analyser->getNumClients(), 1);
    }
    EXPECT_EQ (analyser->getNumClients(), 0);
    EXPECT_EQ (analyser->getReferenceCount(), 1);
}
