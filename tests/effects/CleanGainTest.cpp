#include <gtest/gtest.h>

#include "effects/CleanGain.h"

#include <cmath>
#include <ostream>

namespace
{
constexpr double rate = 48000.0;
constexpr int blockSize = 512;
constexpr int rampSamples = 480; // 10 ms at 48 kHz

float inputAt (int n, int ch)
{
    return 0.5f * std::sin (0.01f * (float) n + (float) ch);
}

struct CleanGainFixture
{
    CleanGainFixture() { node.prepareNode (blockSize, rate); }

    void set (const juce::String& id, float plainValue)
    {
        auto* p = node.getParameters().getParameter (id);
        p->setValueNotifyingHost (p->convertTo0to1 (plainValue));
    }

    /** Processes the next block through processNode (as the chain does) and returns it. */
    juce::AudioBuffer<float> runBlock()
    {
        juce::AudioBuffer<float> buffer (2, blockSize);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < blockSize; ++i)
                buffer.setSample (ch, i, inputAt (position + i, ch));
        position += blockSize;
        node.processNode (buffer);
        return buffer;
    }

    /** Runs past the ramp and checks that one whole block is the input times factor. */
    void expectSteadyFactor (float factor, float tolerance)
    {
        runBlock();
        const auto start = position;
        const auto out = runBlock();
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < blockSize; ++i)
                ASSERT_NEAR (out.getSample (ch, i), factor * inputAt (start + i, ch), tolerance)
                    << "channel " << ch << " sample " << i;
    }

    pdb::CleanGain node{nullptr};
    int position = 0;
};

struct GainCase
{
    float gainDb, extendedDb;
    bool extend, invert;
    float factor;
};

void PrintTo (const GainCase& c, std::ostream* os)
{
    *os << "gain " << c.gainDb << " dB, extended " << c.extendedDb << " dB, extend " << c.extend << ", invert "
        << c.invert;
}

class CleanGainLevels : public ::testing::TestWithParam<GainCase>, protected CleanGainFixture
{
};
} // namespace

TEST_P (CleanGainLevels, SettlesOnTheGainOfTheActiveParameter)
{
    const auto& c = GetParam();
    set ("gain", c.gainDb);
    set ("gain_extended", c.extendedDb);
    set ("extend", c.extend ? 1.0f : 0.0f);
    set ("invert", c.invert ? 1.0f : 0.0f);

    expectSteadyFactor (c.factor, 1.0e-5f * std::max (1.0f, std::abs (c.factor)));
}

INSTANTIATE_TEST_SUITE_P (Table, CleanGainLevels,
                          ::testing::Values (GainCase{0.0f, 0.0f, false, false, 1.0f},
                                             GainCase{0.0f, 0.0f, false, true, -1.0f},
                                             GainCase{-18.0f, 30.0f, false, false, 0.12589254f},
                                             GainCase{18.0f, -60.0f, false, false, 7.9432823f},
                                             GainCase{12.0f, 30.0f, true, false, 31.622776f},
                                             GainCase{12.0f, -60.0f, true, false, 0.0f},
                                             GainCase{0.0f, -6.0f, true, true, -0.50118723f}));

TEST (CleanGain, UnityPassesTheSignalBitExactlyAfterTheFadeInFromSilence)
{
    CleanGainFixture f;
    const auto first = f.runBlock();
    EXPECT_NEAR (first.getSample (0, 0), inputAt (0, 0) / rampSamples, 1.0e-6f);
    EXPECT_NEAR (first.getSample (1, 239), inputAt (239, 1) * 0.5f, 1.0e-5f);

    for (int i = rampSamples; i < blockSize; ++i)
        ASSERT_EQ (first.getSample (0, i), inputAt (i, 0)) << "sample " << i;

    const auto second = f.runBlock();
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < blockSize; ++i)
            ASSERT_EQ (second.getSample (ch, i), inputAt (blockSize + i, ch));
}

TEST (CleanGain, ExtendedSilenceIsExactAndSwitchingInvertRampsThroughZero)
{
    CleanGainFixture f;
    f.set ("extend", 1.0f);
    f.set ("gain_extended", -60.0f);
    f.runBlock();
    const auto silent = f.runBlock();
    for (int ch = 0; ch < 2; ++ch)
        EXPECT_EQ (silent.getMagnitude (ch, 0, blockSize), 0.0f);

    CleanGainFixture g;
    g.runBlock();
    g.runBlock();
    g.set ("invert", 1.0f);
    const auto start = g.position;
    const auto switching = g.runBlock();
    EXPECT_NEAR (switching.getSample (0, 239), 0.0f, 1.0e-3f); // halfway from +1 to -1
    EXPECT_NEAR (switching.getSample (0, 500), -inputAt (start + 500, 0), 1.0e-6f);
}

TEST (CleanGain, SwitchedOffLeavesTheBlockUntouched)
{
    CleanGainFixture f;
    f.set ("gain", 12.0f);
    f.set ("invert", 1.0f);
    f.set ("on_off", 0.0f);

    const auto out = f.runBlock();
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < blockSize; ++i)
            ASSERT_EQ (out.getSample (ch, i), inputAt (i, ch));
}

TEST (CleanGain, IdentityLayoutAndExtendedText)
{
    pdb::CleanGain node (nullptr);
    EXPECT_EQ (node.getTypeUid(), "2014CA72-561A-4B6C-8063-1AE49A46906F");
    EXPECT_EQ (node.getCategory(), 0);
    EXPECT_TRUE (node.getName().isEmpty());

    juce::StringArray ids;
    for (auto* p : node.juce::AudioProcessor::getParameters())
        ids.add (dynamic_cast<juce::RangedAudioParameter*> (p)->paramID);
    EXPECT_EQ (ids, (juce::StringArray{"on_off", "gain", "gain_extended", "invert", "extend"}));

    auto* extended = node.getParameters().getParameter ("gain_extended");
    EXPECT_NEAR (extended->convertTo0to1 (0.0f), 0.5f, 1.0e-6f);
    EXPECT_NEAR (extended->getDefaultValue(), 0.5f, 1.0e-6f);
    EXPECT_EQ (extended->getText (0.0f, 100), "-inf dB");
    EXPECT_EQ (extended->getText (0.5f, 100), "0.00 dB");
    EXPECT_EQ (extended->getText (1.0f, 100), "30.00 dB");
    EXPECT_EQ (node.getParameters().getParameter ("gain")->getText (0.5f, 100), "0.00 dB");
    EXPECT_NEAR (extended->convertFrom0to1 (extended->getValueForText ("-6.5 dB")), -6.5f, 1.0e-4f);
    EXPECT_NEAR (extended->convertFrom0to1 (extended->getValueForText ("-inf dB")), -60.0f, 1.0e-4f);
}
