#include <gtest/gtest.h>

#include "SineResponse.h"
#include "StageTestHelpers.h"
#include "effects/FuzzToneStack.h"

#include <cmath>
#include <complex>
#include <limits>

namespace
{
const pdb::ToneStackVariant& defaultVariant()
{
    return pdb::getToneStackVariants()[2];
}

// Magnitude of the digital filter at DC (z = 1) and at Nyquist (z = -1).
double dcGain (const pdb::BiquadCoefficients& c)
{
    return (c.b0 + c.b1 + c.b2) / (1.0 + c.a1 + c.a2);
}

double nyquistGain (const pdb::BiquadCoefficients& c)
{
    return (c.b0 - c.b1 + c.b2) / (1.0 - c.a1 + c.a2);
}

bool isStable (const pdb::BiquadCoefficients& c)
{
    // Jury conditions for z^2 + a1 z + a2.
    return std::abs (c.a2) < 1.0 && std::abs (c.a1) < 1.0 + c.a2;
}
} // namespace

TEST (ToneStackDesign, DefaultCornersAndMidResistance)
{
    const auto corners = pdb::getToneStackCorners (defaultVariant(), 0.5f);
    EXPECT_NEAR (corners.lowPassHz, 408.1f, 0.1f);
    EXPECT_NEAR (corners.highPassHz, 1808.6f, 0.1f);
    EXPECT_NEAR (corners.prewarpHz, 859.1f, 0.1f);

    EXPECT_FLOAT_EQ (pdb::getToneStackMidResistance (defaultVariant(), 0.0f), 7700.0f);
    EXPECT_FLOAT_EQ (pdb::getToneStackMidResistance (defaultVariant(), 1.0f), 36300.0f);
}

TEST (ToneStackDesign, DcAndHighFrequencyGainsFollowTheAnalogNetwork)
{
    const auto c = pdb::designToneStack (defaultVariant(), 0.5f, 0.5f, 48000.0f);
    EXPECT_NEAR (dcGain (c), 72000.0f / 161000.0f, 1.0e-4f);
    EXPECT_NEAR (dcGain (c) * pdb::toneStackMakeupGain, 0.892f, 1.0e-3f);

    // The bilinear transform maps s = infinity to Nyquist, where H = tone.
    EXPECT_NEAR (nyquistGain (pdb::designToneStack (defaultVariant(), 1.0f, 0.5f, 48000.0f)), 1.0f, 1.0e-4f);
    EXPECT_NEAR (nyquistGain (pdb::designToneStack (defaultVariant(), 0.0f, 0.5f, 48000.0f)), 0.0f, 1.0e-4f);
}

namespace
{
/** |H| at f of the tone stack's bilinear design (prewarped at the geometric mean of the two corners), every step
    transcribed here in double: the reference for the coefficients and for the node. */
double exactDesignResponse (const pdb::ToneStackVariant& row, float tone, float mids, double f, double fs)
{
    const double r1 = row.r1, c1 = row.c1, c2 = row.c2, rpot = row.rpot, t = tone;
    const auto rm = (double) row.rm0 + (double) row.rm1 * (double) mids;
    const double B2 = t * rpot * r1 * rm * c1 * c2, B1 = rm * c2 * (r1 + rpot), B0 = rm + (1.0 - t) * rpot;
    const double A2 = rpot * r1 * rm * c1 * c2, A1 = c1 * r1 * (rm + rpot) + c2 * rm * (r1 + rpot), A0 = rm + r1 + rpot;
    const auto w0 = 2.0 * M_PI * std::sqrt (1.0 / (2.0 * M_PI * r1 * c1) / (2.0 * M_PI * rm * c2));
    const auto K = w0 / std::tan (w0 / (2.0 * fs));

    const auto z = std::polar (1.0, -2.0 * M_PI * f / fs); // z^-1
    const auto s = K * (1.0 - z) / (1.0 + z);
    return std::abs ((B2 * s * s + B1 * s + B0) / (A2 * s * s + A1 * s + A0));
}

double biquadResponse (const pdb::BiquadCoefficients& c, double f, double fs)
{
    const auto z = std::polar (1.0, -2.0 * M_PI * f / fs); // z^-1
    return std::abs ((c.b0 + c.b1 * z + c.b2 * z * z) / (1.0 + c.a1 * z + c.a2 * z * z));
}
} // namespace

// The coefficients are designed and kept in double, so they give the bilinear design's response at high rates
// too, where they are sums of nearly cancelling terms: a design in float was up to 0.09 dB off in the bass at
// 384 kHz.
TEST (ToneStackDesign, ResponseMatchesTheDesignInDoubleAtHighRates)
{
    for (const auto fs : {48000.0, 384000.0})
        for (const auto& row : pdb::getToneStackVariants())
            for (const auto tone : {0.0f, 0.3f, 0.7f, 1.0f})
                for (const auto mids : {0.0f, 0.6f, 1.0f})
                {
                    const auto c = pdb::designToneStack (row, tone, mids, (float) fs);

                    for (double f = 50.0; f < 20000.0; f *= 1.05)
                        ASSERT_NEAR (20.0 * std::log10 (biquadResponse (c, f, fs) /
                                                        exactDesignResponse (row, tone, mids, f, fs)),
                                     0.0, 1.0e-6)
                            << f << " Hz at " << fs << " Hz, tone " << tone << ", mids " << mids;
                }
}

// The node itself, float in and out, keeps the design's response (with its +6 dB) for every circuit, also in the
// bass at 384 and 768 kHz (a 48 kHz host at 8x and 16x), where poles close to 1 made a float biquad up to 0.08 dB
// low.
TEST (FuzzToneStack, NodeResponseMatchesTheDesignForEveryCircuit)
{
    const auto& rows = pdb::getToneStackVariants();

    for (const auto fs : {48000.0, 384000.0, 768000.0})
        for (int type = 0; type < (int) rows.size(); ++type)
            for (const auto tone : {0.0f, 0.5f, 1.0f})
                for (const auto mids : {0.0f, 1.0f})
                {
                    pdb::FuzzToneStack stack;
                    fmtest::setPlainParameter (stack, "type", (float) type);
                    fmtest::setPlainParameter (stack, "tone", tone);
                    fmtest::setPlainParameter (stack, "mids", mids);
                    stack.prepareNode (512, fs);
                    juce::AudioBuffer<float> scratch;

                    for (const auto f : {30.0, 100.0, 1000.0, 8000.0})
                    {
                        const auto measured = fmtest::blockSineResponseDb (fmtest::nodeBlockProcess (stack, scratch, 1),
                                                                           f, fs, 512, 0.05, 0.1);
                        const auto expected = fmtest::toDb (
                            exactDesignResponse (rows[(size_t) type], tone, mids, f, fs) * pdb::toneStackMakeupGain);
                        ASSERT_NEAR (measured, expected, 0.05) << "circuit " << type << ", tone " << tone << ", mids "
                                                               << mids << ", " << f << " Hz at " << fs;
                    }
                }
}

TEST (ToneStackDesign, SectionSettlesToTheDcGain)
{
    pdb::BiquadSection section;
    section.c = pdb::designToneStack (defaultVariant(), 0.5f, 0.5f, 48000.0f);
    float y = 0.0f;
    for (int i = 0; i < 48000; ++i)
        y = section.processSample (1.0f);
    EXPECT_NEAR (y * pdb::toneStackMakeupGain, 0.892f, 1.0e-3f);
}

TEST (ToneStackDesign, EveryVariantIsStableAcrossControlsAndRates)
{
    for (const auto& v : pdb::getToneStackVariants())
        for (float fs : {22050.0f, 44100.0f, 48000.0f, 192000.0f, 768000.0f})
            for (float tone : {0.0f, 0.5f, 1.0f})
                for (float mids : {0.0f, 0.5f, 1.0f})
                {
                    const auto c = pdb::designToneStack (v, tone, mids, fs);
                    EXPECT_TRUE (isStable (c)) << "R1 " << v.r1 << " fs " << fs << " tone " << tone << " mids " << mids;
                }
}

TEST (ToneStackDesign, RawTypeValuesAreClampedToTheTable)
{
    EXPECT_EQ (pdb::toneStackVariantIndex (2.0f), 2);
    EXPECT_EQ (pdb::toneStackVariantIndex (2.9f), 2);
    EXPECT_EQ (pdb::toneStackVariantIndex (10.0f), 10);
    EXPECT_EQ (pdb::toneStackVariantIndex (11.0f), 10);
    EXPECT_EQ (pdb::toneStackVariantIndex (1.0e9f), 10);
    EXPECT_EQ (pdb::toneStackVariantIndex (-3.0f), 0);
    EXPECT_EQ (pdb::toneStackVariantIndex (std::numeric_limits<float>::quiet_NaN()), 0);
    EXPECT_EQ (pdb::toneStackVariantIndex (std::numeric_limits<float>::infinity()), 10);
}

namespace
{
// Runs a constant through the node in stereo blocks and returns the last output sample of channel 0.
float settledDcOutput (pdb::FuzzToneStack& stack, int blocks = 200)
{
    juce::AudioBuffer<float> buffer (2, 256);
    for (int b = 0; b < blocks; ++b)
    {
        for (int ch = 0; ch < 2; ++ch)
            juce::FloatVectorOperations::fill (buffer.getWritePointer (ch), 1.0f, buffer.getNumSamples());
        stack.processNode (buffer);
    }
    EXPECT_FLOAT_EQ (buffer.getSample (0, 255), buffer.getSample (1, 255));
    return buffer.getSample (0, 255);
}
} // namespace

TEST (FuzzToneStack, NodeFacts)
{
    pdb::FuzzToneStack stack;
    EXPECT_EQ (stack.getTypeUid(), "FAD8DF73-921A-405F-94F7-495C48440AA5");
    EXPECT_EQ (stack.getCategory(), 2);
    EXPECT_TRUE (stack.getName().isEmpty());
    EXPECT_EQ (stack.getVariantIndex(), 2);

    auto* type = dynamic_cast<juce::AudioParameterChoice*> (stack.getParameters().getParameter ("type"));
    ASSERT_NE (type, nullptr);
    EXPECT_EQ (type->choices.size(), 11);
    for (auto* id : {"tone", "mids"})
        EXPECT_NE (dynamic_cast<krm::PercentParameter*> (stack.getParameters().getParameter (id)), nullptr) << id;
}

TEST (FuzzToneStack, DefaultsSettleToTheDcGainWithMakeup)
{
    pdb::FuzzToneStack stack;
    stack.prepareNode (256, 48000.0);
    EXPECT_NEAR (settledDcOutput (stack), 0.892f, 1.0e-3f);
}

TEST (FuzzToneStack, ToneChangeGlidesToTheNewNetwork)
{
    pdb::FuzzToneStack stack;
    stack.prepareNode (256, 48000.0);
    settledDcOutput (stack, 10);

    fmtest::setPlainParameter (stack, "tone", 1.0f);
    // Tone 1 leaves only Rm in the upper leg: 22 k / 161 k, then +6 dB.
    EXPECT_NEAR (settledDcOutput (stack), 22000.0f / 161000.0f * pdb::toneStackMakeupGain, 1.0e-3f);
}

TEST (FuzzToneStack, DamagedTypeValueFallsBackToAValidCircuit)
{
    pdb::FuzzToneStack stack;
    stack.prepareNode (256, 48000.0);

    stack.getParameters().getRawParameterValue ("type")->store (std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ (stack.getVariantIndex(), 0);
    const auto out = settledDcOutput (stack);
    EXPECT_TRUE (std::isfinite (out));
    // Row 0: (22 k + 50 k) / (22 k + 22 k + 100 k)
    EXPECT_NEAR (out, 72000.0f / 144000.0f * pdb::toneStackMakeupGain, 1.0e-3f);

    stack.getParameters().getRawParameterValue ("type")->store (42.0f);
    EXPECT_EQ (stack.getVariantIndex(), 10);
}
