/*
 * Follows a parameter's value on its way to a buffer with one value per sample. The parameter adds
 * its modulation in the 0 to 1 scale, the smoothed value reads it or a plain float, passes a
 * parameter's value through the transform, and ramps linearly towards each new target. The tests
 * prepare with a rate and block size, call process block by block, and compare the buffer with the
 * ramp worked out by hand. The last test covers looking up an oversampling choice by prefix and
 * suffix.
 */
#include <gtest/gtest.h>

#include "core/DummyProcessor.h"

#include "core/OversamplingChoice.h"
#include "core/Parameters.h"
#include "core/SmoothedBufferValue.h"

#include <cmath>
#include <limits>
#include <memory>

namespace
{
// The parameter belongs to no processor. The caller owns it and has to keep it alive for as long
// as a smoothed value is bound to it.
std::unique_ptr<krm::FloatParameter> makeParameter (juce::NormalisableRange<float> range, float value)
{
    auto p =
        std::make_unique<krm::FloatParameter> (juce::ParameterID{"p", 1}, "", range, value,
                                               krm::ParamUtils::plainValueToText, krm::ParamUtils::plainTextToValue);
    return p;
}

juce::NormalisableRange<float> frequencyRange()
{
    juce::NormalisableRange<float> range (20.0f, 20000.0f);
    // Puts 2000 at the normalised position 0.5, although the linear middle of the range is 10010.
    range.setSkewForCentre (2000.0f);
    return range;
}
} // namespace

TEST (ModulatedValue, AddsTheAmountInTheNormalisedScaleAndClamps)
{
    auto unit = makeParameter ({0.0f, 1.0f}, 0.8f);
    EXPECT_FLOAT_EQ (unit->getModulatedValue(), 0.8f);
    unit->setModulationAmount (0.5);
    EXPECT_FLOAT_EQ (unit->getModulatedValue(), 1.0f);
    // The amount replaces the earlier one: 0.8 - 1.0 clamps to 0, whereas adding to the 0.5 before
    // it would leave 0.3.
    unit->setModulationAmount (-1.0);
    EXPECT_FLOAT_EQ (unit->getModulatedValue(), 0.0f);

    auto freq = makeParameter (frequencyRange(), 2000.0f);
    EXPECT_NEAR (freq->getModulatedValue(), 2000.0f, 0.01f);
    freq->setModulationAmount (0.25);
    // 2000 sits at 0.5 in this range, so an amount of 0.25 lands at 0.75, which the skew maps to
    // about 7670.
    const auto expected = frequencyRange().convertFrom0to1 (0.75f);
    EXPECT_NEAR (freq->getModulatedValue(), expected, expected * 1.0e-5f);
    EXPECT_GT (expected, 5000.0f); // not 2000 plus a linear offset of the range
}

TEST (SmoothedBufferValue, RampsLinearlyOverFiftyMillisecondsAndEndsExactlyOnTarget)
{
    float source = 0.0f;
    krm::SmoothedBufferValue<float> value;
    value.bindValue (&source);
    value.prepare (48000.0, 512);
    // The default ramp time of 0.05 s gives 0.05 * 48000 = 2400 samples.
    ASSERT_EQ (value.getRampLengthInSamples(), 2400);

    source = 1.0f;
    value.process (512, source);
    EXPECT_TRUE (value.isRamping);
    // The first sample already takes one step, so sample i holds (i + 1) / 2400 and not i / 2400.
    for (int i = 0; i < 512; ++i)
        ASSERT_NEAR (value.values[i], (float) (i + 1) / 2400.0f, 1.0e-5f) << "sample " << i;

    for (int block = 1; block < 4; ++block)
        value.process (512, source);

    // Block five holds samples 2049..2560: the ramp reaches 1 exactly at sample 2400.
    value.process (512, source);
    // The flag describes the block just processed. It stays true for the block in which the ramp
    // ends and turns false with the next one.
    EXPECT_TRUE (value.isRamping);
    // 2400 - 2048 - 1 = 351 is the index of the sample that lands on the target; index 350 must
    // still be below it.
    const int last = 2400 - 4 * 512 - 1;
    EXPECT_LT (value.values[last - 1], 1.0f);
    for (int i = last; i < 512; ++i)
        ASSERT_EQ (value.values[i], 1.0f) << "sample " << i;

    value.process (512, source);
    EXPECT_FALSE (value.isRamping);
    // The first 351 entries held ramp values after the block before, so ones throughout show that
    // the buffer is written even when nothing ramps.
    for (int i = 0; i < 512; ++i)
        ASSERT_EQ (value.values[i], 1.0f);
}

TEST (SmoothedBufferValue, RampLengthFollowsRateAndTime)
{
    struct Case
    {
        double rate, seconds;
        int length;
    };
    // The length is cut off, not rounded: 19 * 0.05 = 0.95 gives 0 samples, and with no ramp the
    // new value holds from the first sample.
    for (const auto& c :
         {Case{44100.0, 0.05, 2205}, Case{48000.0, 0.01, 480}, Case{48000.0, 0.0, 0}, Case{19.0, 0.05, 0}})
    {
        krm::SmoothedBufferValue<float> value;
        value.rampSeconds = c.seconds;
        value.prepare (c.rate, 64);
        EXPECT_EQ (value.getRampLengthInSamples(), c.length) << c.rate << " Hz, " << c.seconds << " s";

        value.process (64, 0.5f);
        EXPECT_EQ (value.isRamping, c.length > 0);
        if (c.length == 0)
        {
            EXPECT_EQ (value.values[0], 0.5f); // immediate
        }
    }
}

TEST (SmoothedBufferValue, ChangesBelowTheFloatToleranceStartNoRamp)
{
    krm::SmoothedBufferValue<float> value;
    value.prepare (48000.0, 16);
    value.process (16, 1.0f);
    // Lets the first ramp from 0 to 1 run out, so that the value rests exactly on 1 before the
    // small changes are tried.
    while (value.isRamping)
        value.process (16, 1.0f);

    // The next float above 1 is one eps away, which the comparison counts as equal; 1.001 is
    // thousands of steps away.
    value.process (16, std::nextafter (1.0f, 2.0f));
    EXPECT_FALSE (value.isRamping);
    value.process (16, 1.001f);
    EXPECT_TRUE (value.isRamping);
}

TEST (SmoothedBufferValue, ANewTargetMidRampRestartsFromWhereTheValueStands)
{
    krm::SmoothedBufferValue<float> value;
    value.rampSeconds = 0.001; // 48 samples
    value.prepare (48000.0, 24);

    value.process (24, 48.0f); // halfway: 24
    EXPECT_NEAR (value.values[23], 24.0f, 1.0e-4f);

    value.process (24, 0.0f); // from 24 to 0 over a full 48 samples
    // The new ramp steps by 24 / 48 = 0.5 a sample, so the first sample is 23.5 and the 24th is 24
    // - 12 = 12.
    EXPECT_NEAR (value.values[0], 23.5f, 1.0e-4f);
    EXPECT_NEAR (value.values[23], 12.0f, 1.0e-4f);
}

TEST (SmoothedBufferValue, BindingAndPreparingJumpToTheParameterThroughTheTransform)
{
    auto gain = makeParameter ({-60.0f, 30.0f}, -6.0f);
    krm::SmoothedBufferValue<float> value;
    // Set before binding, because binding already reads the parameter through it.
    value.transform = [] (float dB) { return juce::Decibels::decibelsToGain (dB); };
    value.bindParameter (gain.get());
    // 10^(-6/20) is 0.501187. The value is there at once, without a ramp and before prepare has
    // been called.
    EXPECT_NEAR (value.smoother.getCurrentValue(), 0.501187f, 1.0e-5f);

    gain->setValueNotifyingHost (gain->convertTo0to1 (0.0f));
    // Preparing takes over the changed parameter without a ramp, so the block after it finds
    // nothing left to do and holds 0 dB, a gain of 1.
    value.prepare (48000.0, 32);
    value.process (32);
    EXPECT_FALSE (value.isRamping);
    EXPECT_FLOAT_EQ (value.values[31], 1.0f);

    gain->setModulationAmount (1.0); // clamped to the top of the range
    value.process (32);
    EXPECT_TRUE (value.isRamping);
    EXPECT_FLOAT_EQ (value.smoother.getTargetValue(), juce::Decibels::decibelsToGain (30.0f));
}

TEST (SmoothedBufferValue, APlainValueTakesPrecedenceOverTheParameter)
{
    auto p = makeParameter ({0.0f, 1.0f}, 0.25f);
    float plain = 0.75f;
    krm::SmoothedBufferValue<float> value;
    value.bindParameter (p.get());
    // Both sources are bound now. The plain value wins, and binding it also moves the current
    // value from 0.25 to 0.75.
    value.bindValue (&plain);
    EXPECT_EQ (value.readSource(), 0.75f);
    EXPECT_EQ (value.smoother.getCurrentValue(), 0.75f);
}

TEST (OversamplingChoiceParameter, FindsChoiceParametersOnly)
{
    krm::DummyProcessor processor;

    juce::AudioProcessorValueTreeState::ParameterLayout layout;
    layout.add (std::make_unique<juce::AudioParameterChoice> (juce::ParameterID{"os_factor", 1}, "Oversampling",
                                                              juce::StringArray{"Off", "2x"}, 0));
    layout.add (
        std::make_unique<juce::AudioParameterFloat> (juce::ParameterID{"os_mode", 1}, "Mode", 0.0f, 1.0f, 0.0f));
    juce::AudioProcessorValueTreeState state (processor, nullptr, "Parameters", std::move (layout));

    juce::AudioParameterChoice* found = nullptr;
    cmn::getOversamplingChoiceParameter (state, "os", found, "_factor");
    ASSERT_NE (found, nullptr);
    EXPECT_EQ (found->paramID, "os_factor");

    // The ID exists but belongs to a float parameter. The result becomes null, although the
    // variable still held the choice found before.
    cmn::getOversamplingChoiceParameter (state, "os", found, "_mode");
    EXPECT_EQ (found, nullptr);
    // Starts from a pointer that is not null, so the null afterwards can only have been written by
    // the call.
    found = reinterpret_cast<juce::AudioParameterChoice*> (&state);
    cmn::getOversamplingChoiceParameter (state, "os", found, "_missing");
    EXPECT_EQ (found, nullptr);
}
