/*
 * Feeds hand-made blocks to LevelMeasurer and reads back what its clients recorded, then checks
 * the history and the drawn line of cmn::LevelMeterTimeline. measureBlock() raises the channel
 * levels in the registered records and updates one overall level; readLevel() returns the loudest
 * channel and empties the record. Two low values must be kept apart: -96 dB means that silence was
 * measured, -100 dB that nothing has been measured since the last read or reset. Without a
 * registered client measureBlock() changes nothing, so the fixture registers a holder first.
 */
#include <gtest/gtest.h>

#include "chain/LevelMeasurer.h"

#include <cmath>

namespace
{
// getWritePointer() drops the buffer's cleared flag, so a buffer filled with 0 here reaches the
// measurer as ordinary samples.
juce::AudioBuffer<float> constantBuffer (int channels, int samples, float value)
{
    juce::AudioBuffer<float> b (channels, samples);
    for (int c = 0; c < channels; ++c)
        juce::FloatVectorOperations::fill (b.getWritePointer (c), value, samples);
    return b;
}

class LevelMeasurerTest : public ::testing::Test
{
protected:
    LevelMeasurer::Ptr measurer{new LevelMeasurer()};
    // Registers on construction and unregisters on destruction. Declared after the measurer, it is
    // destroyed first.
    LevelMeasurer::ClientHolder holder{measurer.get()};
};
} // namespace

TEST_F (LevelMeasurerTest, SilenceReadsAsSilenceDbNotNoLevel)
{
    auto zeros = constantBuffer (2, 64, 0.0f);
    measurer->measureBlock (zeros, 64);
    EXPECT_EQ (holder.channelCount, 2);
    EXPECT_FLOAT_EQ (holder.channels[0].levelDb, -96.0f);
    EXPECT_FLOAT_EQ (holder.channels[1].levelDb, -96.0f);
    EXPECT_FLOAT_EQ (holder.readLevel(), -96.0f);

    // A buffer that says it has been cleared counts as silence whatever its memory holds.
    juce::AudioBuffer<float> cleared (1, 64);
    cleared.clear();
    measurer->measureBlock (cleared, 64);
    EXPECT_FLOAT_EQ (holder.readLevel(), -96.0f);
}

TEST_F (LevelMeasurerTest, PeakSetsLevelAndClipAboveThreshold)
{
    struct Case
    {
        float sample;
        bool clips;
    };
    // The clip limit is exclusive: exactly 0.999 does not clip, 0.9991 does. Negative samples
    // count by magnitude.
    for (const auto& c :
         {Case{0.5f, false}, Case{-0.999f, false}, Case{0.999f, false}, Case{0.9991f, true}, Case{-2.0f, true}})
    {
        // Levels only rise until they are read, and this loop never calls readLevel(), so a louder
        // case would otherwise hide a quieter one after it.
        holder.resetLevels();
        auto b = constantBuffer (1, 32, 0.0f);
        b.setSample (0, 17, c.sample);
        measurer->measureBlock (b, 32);

        // The fields are read directly instead of through readLevel(), so the test takes the
        // record's lock itself.
        const juce::SpinLock::ScopedLockType sl (holder.spin);
        // The level is not capped at full scale: the sample -2.0 reads about +6.02 dB.
        EXPECT_NEAR (holder.channels[0].levelDb, 20.0f * std::log10 (std::abs (c.sample)), 1e-4f) << c.sample;
        EXPECT_FLOAT_EQ (holder.channels[0].linear, std::abs (c.sample));
        EXPECT_EQ (holder.clipped[0] != 0, c.clips) << c.sample;
    }
}

TEST_F (LevelMeasurerTest, LevelsOnlyRiseUntilRead)
{
    auto loud = constantBuffer (1, 16, 0.5f);
    auto quiet = constantBuffer (1, 16, 0.05f);
    measurer->measureBlock (loud, 16);
    measurer->measureBlock (quiet, 16);
    // The peak 0.5 is kept although the later block only reaches 0.05, which is -26.02 dB.
    EXPECT_NEAR (holder.readLevel(), -6.0206f, 1e-3f);
    EXPECT_FLOAT_EQ (holder.readLevel(), -100.0f) << "a second poll without a block reads nothing";

    measurer->measureBlock (quiet, 16);
    EXPECT_NEAR (holder.readLevel(), -26.0206f, 1e-3f);
}

TEST_F (LevelMeasurerTest, OnlySixChannelsAndOnlyTheGivenSamples)
{
    auto b = constantBuffer (8, 32, 0.0f);
    b.setSample (7, 0, 1.0f);  // beyond the sixth channel
    b.setSample (2, 20, 1.0f); // beyond the sample count given
    // Only samples 0 to 15 are measured, so the peak at 20 is missed; channel 7 is outside the six
    // that are kept. What remains is measured silence, hence -96 dB.
    measurer->measureBlock (b, 16);
    EXPECT_EQ (holder.channelCount, 6);
    EXPECT_FLOAT_EQ (holder.readLevel(), -96.0f);

    // A sample count larger than the buffer is clamped to it.
    measurer->measureBlock (b, 1000);
    // Clamping to 32 samples brings the peak at 20 into range, and 1.0 is 0 dB.
    EXPECT_FLOAT_EQ (holder.readLevel(), 0.0f);
}

TEST_F (LevelMeasurerTest, OverallLevelJumpsUpAndFallsTwoPercentOfItsScalePerBlock)
{
    EXPECT_FLOAT_EQ (measurer->getOverallLevelDb(), -100.0f);
    // Turns +6 dB into a linear value, about 1.995.
    auto loud = constantBuffer (2, 16, std::pow (10.0f, 6.0f / 20.0f));
    auto silent = constantBuffer (2, 16, 0.0f);

    measurer->measureBlock (loud, 16);
    EXPECT_NEAR (measurer->getOverallLevelDb(), 6.0f, 1e-4f);
    measurer->measureBlock (silent, 16);
    // The fall is taken from the distance above -120 dB: 6 dB is 126 above it, 98 % of that is
    // 123.48, which leaves 3.48 dB.
    EXPECT_NEAR (measurer->getOverallLevelDb(), 0.98f * 126.0f - 120.0f, 1e-3f); // about +3.48 dB

    auto veryLoud = constantBuffer (1, 16, 1000.0f); // +60 dB
    measurer->measureBlock (veryLoud, 16);
    // The overall level is capped at +24 dB.
    EXPECT_FLOAT_EQ (measurer->getOverallLevelDb(), 24.0f);

    // A reset reaches the registered records as well as the overall level, and sets their
    // resetFlag.
    measurer->reset();
    EXPECT_FLOAT_EQ (measurer->getOverallLevelDb(), -100.0f);
    EXPECT_FLOAT_EQ (holder.channels[0].levelDb, -100.0f);
    EXPECT_EQ (holder.resetFlag, 1);
}

TEST (LevelMeasurer, WithoutClientsNothingChanges)
{
    LevelMeasurer::Ptr measurer (new LevelMeasurer());
    auto loud = constantBuffer (2, 16, 1.0f);
    measurer->measureBlock (loud, 16);
    EXPECT_FLOAT_EQ (measurer->getOverallLevelDb(), -100.0f);

    {
        LevelMeasurer::ClientHolder holder (measurer.get());
        EXPECT_EQ (measurer->getNumClients(), 1);
        // The holder owns a reference of its own besides the one in measurer, and gives it back
        // when it goes out of scope.
        EXPECT_EQ (measurer->getReferenceCount(), 2);
    }
    EXPECT_EQ (measurer->getNumClients(), 0);
    EXPECT_EQ (measurer->getReferenceCount(), 1);
    measurer->measureBlock (loud, 16);
    EXPECT_FLOAT_EQ (measurer->getOverallLevelDb(), -100.0f);
}

TEST (LevelMeasurer, HolderWithoutMeasurerReadsNothing)
{
    // A null measurer is allowed: the reader is registered nowhere and keeps its starting values.
    LevelMeasurer::LevelReader reader (nullptr);
    EXPECT_FLOAT_EQ (reader.readLevel(), -100.0f);
    EXPECT_EQ (reader.channelCount, 0);
}

// What a meter that inherits the record does: add, switch to peak mode, remove.
TEST (LevelMeasurer, MetersAddRemoveAndSwitchModes)
{
    LevelMeasurer::Ptr measurer (new LevelMeasurer());
    // Plain records are registered by address through addClient(), unlike ClientHolder, which does
    // it in its constructor. The test therefore removes each one before it goes out of scope.
    LevelMeasurer::Client meter;
    LevelMeasurer::Client other;

    measurer->removeClient (&meter); // absent: nothing happens
    measurer->addClient (&meter);
    measurer->addClient (&other);
    EXPECT_EQ (measurer->getNumClients(), 2);

    auto half = constantBuffer (1, 16, 0.5f);
    measurer->measureBlock (half, 16);
    EXPECT_NEAR (meter.channels[0].levelDb, -6.0206f, 1e-3f);

    measurer->setMode (LevelMeasurer::rmsMode);
    EXPECT_EQ (measurer->getMode(), LevelMeasurer::rmsMode);
    EXPECT_FLOAT_EQ (meter.channels[0].levelDb, -100.0f) << "a mode change resets every record";
    EXPECT_EQ (meter.channelCount, 1) << "but keeps the channel count";
    EXPECT_FLOAT_EQ (measurer->getOverallLevelDb(), -100.0f);

    auto square = constantBuffer (1, 16, 0.5f);
    // One negative sample tells a root mean square from a plain average: squaring gives 0.5, or
    // -6.02 dB, while averaging would give 0.4375, about -7.18 dB.
    square.setSample (0, 0, -0.5f);
    measurer->measureBlock (square, 16);
    EXPECT_NEAR (meter.channels[0].levelDb, -6.0206f, 1e-3f);

    // The mode change has reset both records, so meter, removed before the next block, must stay
    // at -100 dB while other rises.
    measurer->setMode (LevelMeasurer::peakMode);
    measurer->removeClient (&meter);
    EXPECT_EQ (measurer->getNumClients(), 1);
    measurer->measureBlock (half, 16);
    EXPECT_FLOAT_EQ (meter.channels[0].levelDb, -100.0f);
    EXPECT_NEAR (other.channels[0].levelDb, -6.0206f, 1e-3f);
    measurer->removeClient (&other);
}

TEST (LevelMeterTimeline, HistoryGrowsWithTheAreaAndTheLineRunsNewestFirst)
{
    float level = -20.0f;
    // The callback captures level by reference, so changing the variable changes what the next
    // update reads.
    cmn::LevelMeterTimeline timeline ([&] { return level; });
    EXPECT_EQ (timeline.getHistory().size(), 1u);
    EXPECT_EQ (timeline.getRange(), juce::Range<float> (-100.0f, 12.0f));

    // No points are produced, yet the call still records -20 dB at 1.0 s; the entries copied below
    // come from it.
    EXPECT_EQ (timeline.buildPath (1.0), 0) << "no area yet";

    timeline.setArea ({10, 0, 300, 108}, {-96.0f, 12.0f});
    // One entry for each pixel of the width.
    EXPECT_EQ (timeline.getHistory().size(), 300u);
    EXPECT_DOUBLE_EQ (timeline.getHistory().back().timeSeconds, 1.0) << "grown with copies of the oldest entry";

    timeline.setArea ({10, 0, 100, 108}, {-96.0f, 12.0f});
    EXPECT_EQ (timeline.getHistory().size(), 300u) << "never shrinks";
    timeline.setArea ({10, 0, 300, 108}, {-96.0f, 12.0f});

    // Newest (1.2 s, -96 dB) at the left edge, the copies of 1.0 s 0.2 s x 250 px further right at x = 60,
    // then flat to the right edge: three points.
    level = -96.0f;
    // The new entry at 1.2 s takes the changed level, while the older ones keep -20 dB.
    EXPECT_EQ (timeline.buildPath (1.2), 3);
    const auto bounds = timeline.getPath().getBounds();
    EXPECT_FLOAT_EQ (bounds.getX(), 10.0f);
    EXPECT_FLOAT_EQ (bounds.getRight(), 310.0f);
    EXPECT_FLOAT_EQ (bounds.getBottom(), 108.0f) << "-96 dB sits on the bottom edge";
    // The area is 108 pixels high for a range of 108 dB, so one dB is one pixel: 12 - (-20) = 32
    // from the top.
    EXPECT_FLOAT_EQ (bounds.getY(), 32.0f) << "-20 dB";

    // A second update within the same pixel column adds no point of its own.
    EXPECT_EQ (timeline.buildPath (1.2001), 3);
}
