#include "effects/DiodeDrive.h"

#include "SineResponse.h"
#include "StageTestHelpers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

using pdb::DiodeDrive;

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 480;

void fillNoise (juce::AudioBuffer<float>& buffer, int seed, float amplitude)
{
    juce::Random random (seed);

    for (int c = 0; c < buffer.getNumChannels(); ++c)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            buffer.setSample (c, i, amplitude * (random.nextFloat() * 2.0f - 1.0f));
}
} // namespace

TEST (DiodeDriveTest, IdentityParameterLayoutAndGainTaper)
{
    DiodeDrive drive;
    EXPECT_EQ (drive.getTypeUid(), "DE2EDDF3-09E2-4116-8F81-60263E4A0451");
    EXPECT_EQ (drive.getCategory(), 1);
    EXPECT_TRUE (drive.getName().isEmpty());
    EXPECT_EQ (drive.getNumChannels(), 2);

    const auto& processorParameters = drive.getParameters().processor.getParameters();
    ASSERT_EQ (processorParameters.size(), 3);
    EXPECT_EQ (dynamic_cast<juce::RangedAudioParameter*> (processorParameters[1])->getParameterID(), "voice");
    EXPECT_EQ (dynamic_cast<juce::RangedAudioParameter*> (processorParameters[2])->getParameterID(), "gain");
    EXPECT_FLOAT_EQ (*drive.getParameters().getRawParameterValue ("gain"), 0.5f);

    EXPECT_EQ (DiodeDrive::gainTaper (0.0f), 0.001f);
    EXPECT_NEAR (DiodeDrive::gainTaper (0.5f), (std::sqrt (10.0f) - 1.0f) / 9.0f, 1.0e-6f);
    EXPECT_NEAR (DiodeDrive::gainTaper (1.0f), 1.0f, 1.0e-6f);

    pdb::DCBlocker blocker;
    EXPECT_EQ (blocker.getTypeUid(), "7443B15A-B104-477B-A5FE-FE3939512E8F");
    EXPECT_EQ (blocker.getCategory(), 6);
    EXPECT_FLOAT_EQ (*blocker.getParameters().getRawParameterValue ("freq"), 30.0f);
    EXPECT_FLOAT_EQ (blocker.getParameters().getParameter ("freq")->getValue(), 0.5555556f); // linear 5..50 Hz
}

// The warm-up leaves the circuit at its bias and the DC blocker settled on it, at every rate: what comes out of
// silence is far below anything the high-gain stages after it could lift into hearing.
TEST (DiodeDriveTest, SilenceInGivesSilenceOutAfterPrepareAtEveryRate)
{
    for (const auto rate : {44100.0, 48000.0, 96000.0, 192000.0, 768000.0})
    {
        SCOPED_TRACE (rate);
        DiodeDrive drive;
        fmtest::setPlainParameter (drive, "gain", 1.0f);
        drive.prepareNode (blockSize, rate);

        juce::AudioBuffer<float> buffer (2, blockSize);
        float peak = 0.0f;
        for (int n = 0; n < (int) (0.5 * rate); n += blockSize)
        {
            buffer.clear();
            drive.processNode (buffer);
            peak = std::max (peak, buffer.getMagnitude (0, blockSize));
        }

        EXPECT_LT (peak, 1.0e-9f); // -180 dBFS
    }

    DiodeDrive drive;
    drive.prepareNode (blockSize, sampleRate);
    EXPECT_NEAR (drive.getCircuit (0).getDiodes().getLogTerm(), -15.7297f, 1.0e-3f);
}

TEST (DiodeDriveTest, ControlsSetTheCircuitAndRampOver20ms)
{
    DiodeDrive drive;
    fmtest::setPlainParameter (drive, "voice", 1.0f);
    fmtest::setPlainParameter (drive, "gain", 0.0f);
    drive.prepareNode (blockSize, sampleRate);

    for (int c = 0; c < 2; ++c)
    {
        EXPECT_FLOAT_EQ (drive.getCircuit (c).getGroundBranch().getResistance(), 1000.0f);
        EXPECT_FLOAT_EQ (drive.getCircuit (c).getGainBranch().getResistance(), 500.0f);
    }

    fmtest::setPlainParameter (drive, "voice", 0.0f);
    juce::AudioBuffer<float> buffer (2, blockSize); // 10 ms
    buffer.clear();
    drive.processNode (buffer);
    EXPECT_NEAR (drive.getCircuit (1).getGroundBranch().getResistance(), 6000.0f, 30.0f);
    buffer.clear();
    drive.processNode (buffer);
    EXPECT_FLOAT_EQ (drive.getCircuit (1).getGroundBranch().getResistance(), 11000.0f);
}

TEST (DiodeDriveTest, PooledStereoMatchesTwoMonoRunsAndExtraChannelsAreLeftAlone)
{
    DiodeDrive stereo, left, right;

    for (auto* node : {&stereo, &left, &right})
    {
        fmtest::setPlainParameter (*node, "gain", 0.8f);
        node->prepareNode (blockSize, sampleRate);
    }

    for (int block = 0; block < 20; ++block)
    {
        juce::AudioBuffer<float> both (3, blockSize), l (1, blockSize), r (1, blockSize);
        fillNoise (both, block, 0.5f);
        l.copyFrom (0, 0, both, 0, 0, blockSize);
        r.copyFrom (0, 0, both, 1, 0, blockSize);
        const auto untouched = both.getSample (2, 7);

        stereo.processNode (both);
        left.processNode (l);
        right.processNode (r);

        for (int i = 0; i < blockSize; ++i)
        {
            ASSERT_EQ (both.getSample (0, i), l.getSample (0, i));
            ASSERT_EQ (both.getSample (1, i), r.getSample (0, i));
        }

        ASSERT_EQ (both.getSample (2, 7), untouched);
    }
}

TEST (DiodeDriveTest, DCBlockerRemovesOffsetsAndPassesTheAudioBand)
{
    pdb::DCBlocker blocker;
    blocker.prepareNode (blockSize, sampleRate);
    EXPECT_FLOAT_EQ (blocker.getCutoffFrequency(), 30.0f);

    juce::AudioBuffer<float> buffer (2, blockSize);
    float peak = 0.0f;

    for (int block = 0; block < 100; ++block)
    {
        for (int i = 0; i < blockSize; ++i)
        {
            const auto t = (float) (block * blockSize + i) / (float) sampleRate;
            buffer.setSample (0, i, 4.0f);
            buffer.setSample (1, i, std::sin (juce::MathConstants<float>::twoPi * 1000.0f * t));
        }

        blocker.processNode (buffer);

        if (block > 50)
            peak = std::max (peak, buffer.getMagnitude (1, 0, blockSize));
    }

    EXPECT_LT (std::abs (buffer.getSample (0, blockSize - 1)), 1.0e-4f);
    EXPECT_NEAR (peak, 1.0f, 0.01f);
}

namespace
{
/** The node as its algorithm states it, every step in double: half the input into the circuit (with the exact
    omega function), the 30 Hz state-variable high-pass, then the -10 dB trim. */
struct ReferenceDiodeDrive
{
    ReferenceDiodeDrive (double rate, float voice, float gain)
    {
        circuit.setTargets ((double) (1.0f - voice), (double) DiodeDrive::gainTaper (gain));
        circuit.prepare (rate);
        const auto g = std::tan (M_PI * 30.0 / rate);
        blockerG = g;
        blockerH = 1.0 / (1.0 + std::sqrt (2.0) * g + g * g);
    }

    double process (float x)
    {
        auto v = 0.5 * (double) x;
        circuit.process (&v, 1);
        const auto hp = blockerH * (v - (std::sqrt (2.0) + blockerG) * s1 - s2);
        const auto bp = blockerG * hp + s1;
        s1 = 2.0 * bp - s1;
        const auto lp = blockerG * bp + s2;
        s2 = 2.0 * lp - s2;
        return hp * 0.31622776;
    }

    pdb::DiodeDriveCircuit<double, pdb::ExactOmega> circuit;
    double blockerG = 0.0, blockerH = 1.0, s1 = 0.0, s2 = 0.0;
};

/** Gain in dB for a 1 mV sine at 100 Hz, after the bias and the coupling have settled. `process` takes a block
    of float input in place; the output's component at 100 Hz is measured over whole periods. */
double quietGainDb (double rate, const std::function<void (float*, int)>& process)
{
    constexpr double frequency = 100.0, amplitude = 1.0e-3;
    constexpr int block = 512;
    std::vector<float> samples (block);

    const auto silence = (long) (1.5 * rate); // the 470 nF coupling charges with a 0.22 s time constant
    for (long n = 0; n < silence; n += block)
    {
        std::fill (samples.begin(), samples.end(), 0.0f);
        process (samples.data(), block);
    }

    const double w = 2.0 * M_PI * frequency / rate;
    const auto settle = (long) (0.3 * rate);
    const auto measure = (long) std::llround (10.0 * rate / frequency);
    double sinSum = 0.0, cosSum = 0.0;

    for (long start = 0; start < settle + measure; start += block)
    {
        const auto n = (int) std::min<long> (block, settle + measure - start);
        for (int i = 0; i < n; ++i)
            samples[(size_t) i] = (float) (amplitude * std::sin (w * (double) (start + i)));
        process (samples.data(), n);

        for (int i = 0; i < n; ++i)
            if (start + i >= settle)
            {
                sinSum += (double) samples[(size_t) i] * std::sin (w * (double) (start + i));
                cosSum += (double) samples[(size_t) i] * std::cos (w * (double) (start + i));
            }
    }

    return fmtest::toDb (2.0 * std::sqrt (sinSum * sinSum + cosSum * cosSum) / (double) measure / amplitude);
}
} // namespace

// The node, DC blocker and trims included, keeps the quiet gain of its algorithm computed in double at the base
// rate and at 384 kHz (a 48 kHz host at 8x), for every voice and both ends of the gain. In float the circuit's
// capacitors lost their small changes per sample and the DC blocker's tiny coefficient its precision: the
// node was 0.68 dB low at 384 kHz.
TEST (DiodeDriveTest, QuietGainMatchesTheAlgorithmInDouble)
{
    for (const auto rate : {48000.0, 384000.0})
        for (const auto voice : {0.0f, 0.5f, 1.0f})
            for (const auto gain : {0.0f, 1.0f})
            {
                SCOPED_TRACE (juce::String (rate) + " Hz, voice " + juce::String (voice) + ", gain " +
                              juce::String (gain));
                DiodeDrive node;
                fmtest::setPlainParameter (node, "voice", voice);
                fmtest::setPlainParameter (node, "gain", gain);
                node.prepareNode (512, rate);
                juce::AudioBuffer<float> scratch;
                const auto product = quietGainDb (rate, fmtest::nodeBlockProcess (node, scratch, 1));

                ReferenceDiodeDrive reference (rate, voice, gain);
                // The node's warm-up: silence for as long as 20000 samples last at 48 kHz.
                for (int n = 0; n < DiodeDrive::warmUpLength (rate); ++n)
                    reference.process (0.0f);
                const auto expected = quietGainDb (rate,
                                                   [&] (float* samples, int n)
                                                   {
                                                       for (int i = 0; i < n; ++i)
                                                           samples[i] = (float) reference.process (samples[i]);
                                                   });

                // Half the input, -10 dB, and between them the closed-loop gain: at most about 1 with the least
                // feedback resistance, well above it with the most.
                EXPECT_GT (expected, gain == 0.0f ? -20.0 : 10.0);
                EXPECT_LT (expected, gain == 0.0f ? -15.0 : 14.0);
                EXPECT_NEAR (product, expected, 0.05);
            }
}
