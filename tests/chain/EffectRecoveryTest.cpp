#include <gtest/gtest.h>

#include "chain/EffectRegistry.h"
#include "effects/EffectBase.h"
#include "support/JuceTestEnvironment.h"

#include <cmath>
#include <limits>

// After a runaway block every effect goes back to the state its preparation and warm-up left it in (by copying
// what it kept then, without running the warm-up again): nothing of the block that ran away is left, and the
// effect sounds exactly as one that never saw it.
namespace
{
constexpr double rate = 48000.0;
constexpr int blockSize = 256;

void fillSine (juce::AudioBuffer<float>& b, int offset)
{
    for (int ch = 0; ch < b.getNumChannels(); ++ch)
        for (int i = 0; i < b.getNumSamples(); ++i)
            b.setSample (ch, i, 0.3f * std::sin (0.037f * (float) (offset + i) + (float) ch));
}

class EffectRecovery : public ::testing::TestWithParam<const char*>
{
};
} // namespace

TEST_P (EffectRecovery, LeavesNoTraceOfARunawayBlock)
{
    const juce::String uid (GetParam());
    auto reference = pdb::EffectRegistry::getInstance().create (uid, nullptr);
    auto recovered = pdb::EffectRegistry::getInstance().create (uid, nullptr);
    ASSERT_NE (reference, nullptr);
    ASSERT_NE (recovered, nullptr);

    // The same history for both, except that one block runs away for one of them: its state now holds NaN.
    juce::AudioBuffer<float> buffer (2, blockSize), clean (2, blockSize);
    for (auto* node : {reference.get(), recovered.get()})
    {
        node->prepareNode (blockSize, rate);
        juce::Random random (3);
        for (int b = 0; b < 4; ++b)
        {
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < blockSize; ++i)
                    buffer.setSample (ch, i, random.nextFloat() - 0.5f);
            node->processNode (buffer);
        }
    }
    fillSine (clean, 0);
    reference->processNode (clean);
    fillSine (buffer, 0);
    buffer.setSample (0, 17, std::numeric_limits<float>::quiet_NaN());
    buffer.setSample (1, 40, std::numeric_limits<float>::infinity());
    recovered->processNode (buffer);

    reference->recoverNode();
    recovered->recoverNode();

    for (int b = 1; b <= 3; ++b)
    {
        fillSine (clean, b * blockSize);
        fillSine (buffer, b * blockSize);
        reference->processNode (clean);
        recovered->processNode (buffer);

        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < blockSize; ++i)
                ASSERT_EQ (buffer.getSample (ch, i), clean.getSample (ch, i))
                    << "block " << b << ", channel " << ch << ", sample " << i;
    }
}

INSTANTIATE_TEST_SUITE_P (EveryEffect, EffectRecovery,
                          ::testing::Values (pdb::EffectUids::cleanGain, pdb::EffectUids::gate,
                                             pdb::EffectUids::fuzzDrive, pdb::EffectUids::fuzzClipper,
                                             pdb::EffectUids::diodeDrive, pdb::EffectUids::fuzzToneStack,
                                             pdb::EffectUids::trebleBooster, pdb::EffectUids::stateVariableFilter,
                                             pdb::EffectUids::baxandallEQ));
