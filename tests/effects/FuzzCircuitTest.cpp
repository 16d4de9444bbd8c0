/*
 * Checks the fuzz model from the bottom up: control ranges and design formulas against known
 * values, filters through their frequency response, and the diode stage against its circuit
 * equation. The whole drive and clipper circuits then run on blocks of audio. Both circuits have
 * to be prepared first, process a buffer in place and carry state from block to block, so circuits
 * being compared get copies of the same input in the same order. Their controls hold pointers to
 * capacitor and diode values that the test must keep alive while processing. The parameterised
 * tests compare the vector path with the scalar one, and early stopping with the full step count.
 */
#include "effects/FuzzCircuit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstring>
#include <vector>

using namespace pdb;

namespace
{
// Evaluates (b0 + b1 z^-1) / (1 + a1 z^-1) on the unit circle, in double for float and double
// sections alike. At 0 Hz z is 1, which leaves (b0 + b1) / (1 + a1); at half the rate z is -1. The
// feedback coefficient is taken with a plus sign in the denominator.
template <typename T>
float magnitudeAt (const FirstOrderSectionT<T>& s, float frequency, float sampleRate)
{
    const auto z = std::polar (1.0, -2.0 * juce::MathConstants<double>::pi * frequency / sampleRate); // z^-1
    const auto h = ((double) s.b0 + (double) s.b1 * z) / (1.0 + (double) s.a1 * z);
    return (float) std::abs (h);
}
} // namespace

TEST (FuzzRangesTest, MapTheControlsAsTheCircuitExpects)
{
    struct Case
    {
        const juce::NormalisableRange<float>& range;
        float position, expected, tolerance;
    };

    // A tolerance of 0 marks the ends of a range, which must be hit exactly. 3059 Hz, harmonics at
    // 0.65, returns as the cut-off in later tests.
    const Case cases[] = {
        {FuzzRanges::harmonics(), 0.5f, 1200.0f, 0.5f},  {FuzzRanges::harmonics(), 0.65f, 3059.0f, 1.0f},
        {FuzzRanges::harmonics(), 1.0f, 22000.0f, 0.0f}, {FuzzRanges::sustain(), 0.5f, 1.0f, 1.0e-4f},
        {FuzzRanges::sustain(), 0.0f, 0.4f, 0.0f},       {FuzzRanges::level(), 0.65f, -5.76f, 0.01f},
        {FuzzRanges::level(), 0.5f, -9.0f, 1.0e-3f},     {FuzzRanges::level(), 0.0f, -60.0f, 0.0f},
    };

    for (const auto& c : cases)
        EXPECT_NEAR (c.range.convertFrom0to1 (c.position), c.expected, c.tolerance) << c.position;
}

TEST (FuzzDesignTest, OutputGainHasMakeUpPolarityCorrectionAndAHardFloor)
{
    const auto levelDb = FuzzRanges::level().convertFrom0to1 (0.65f);
    // The gain at 0 dB is 4.4668365, or 13 dB of make-up. At position 0.65 the level is -5.76 dB,
    // a factor of about 0.515, and 0.515 * 4.467 gives 2.30. The second argument flips the sign.
    EXPECT_NEAR (FuzzDesign::outputGain (levelDb, false), 2.30f, 0.01f);
    EXPECT_NEAR (FuzzDesign::outputGain (levelDb, true), -2.30f, 0.01f);
    EXPECT_NEAR (FuzzDesign::outputGain (0.0f, false), 4.4668365f, 1.0e-6f);
    // The bottom of the range is true silence. Plain conversion of -60 dB plus make-up would leave
    // about 0.0045, and just above the floor, at -59.99 dB, the gain must still be positive.
    EXPECT_EQ (FuzzDesign::outputGain (-60.0f, true), 0.0f);
    EXPECT_EQ (FuzzDesign::outputGain (-59.99f, false) > 0.0f, true);
}

TEST (FuzzDesignTest, CapacitorAndDiodeMappings)
{
    const auto fs = 48000.0f;
    const float smoothing[] = {-1.0f, 0.0f, 1.0f};
    const float drivePf[] = {270.0f, 470.0f, 670.0f};
    const float clipperPf[] = {0.0f, 470.0f, 940.0f};

    for (int i = 0; i < 3; ++i)
    {
        // The conductance is 2 * fs * C, so dividing by 2 * fs and scaling by 1e12 gives
        // picofarads back. The drive capacitor runs 200 pF either side of 470, the clipper's from
        // nothing to twice 470. 470 pF at 48 kHz is about 4.5e-5 siemens.
        EXPECT_NEAR (FuzzDesign::driveCapacitorConductance (smoothing[i], fs) / (2.0f * fs) * 1.0e12f, drivePf[i],
                     1.0e-3f);
        EXPECT_NEAR (FuzzDesign::clipperCapacitorConductance (smoothing[i], fs) / (2.0f * fs) * 1.0e12f, clipperPf[i],
                     1.0e-3f);
    }

    // Exactly zero, so the capacitor drops out of the clipper at this end.
    EXPECT_EQ (FuzzDesign::clipperCapacitorConductance (-1.0f, fs), 0.0f);
    EXPECT_FLOAT_EQ (FuzzDesign::clipperDiodeExponent (0.0f), 1.0f / 0.02585f);
    // An exponent of 0 makes the diode's exponential constant, which takes that diode out of the
    // circuit.
    EXPECT_EQ (FuzzDesign::clipperDiodeExponent (-1.0f), 0.0f);
}

TEST (FuzzDesignTest, FilterResponses)
{
    for (auto fs : {44100.0f, 48000.0f, 96000.0f})
    {
        FirstOrderSection lowPass, coupling;
        FirstOrderSectionT<double> output;
        FuzzDesign::inputLowPass (lowPass, 3059.0f, fs);
        FuzzDesign::couplingHighPass (coupling, fs);
        FuzzDesign::outputHighPass (output, fs);

        EXPECT_NEAR (magnitudeAt (lowPass, 0.0f, fs), 1.0f, 1.0e-5f);
        // 0.7071 is 1 / sqrt (2), the 3 dB point, expected at the asked frequency for every rate.
        EXPECT_NEAR (magnitudeAt (lowPass, 3059.0f, fs), 0.70710678f, 1.0e-4f); // prewarped corner
        // Above its corner the coupling stage still loses level, as a divider of 0.01 / 0.011 =
        // 0.909. At its 14.47 Hz corner the expected gain is that factor times 0.7071, about
        // 0.643.
        EXPECT_NEAR (magnitudeAt (coupling, fs / 2, fs), 0.01f / 0.011f, 1.0e-4f);
        EXPECT_NEAR (magnitudeAt (coupling, 14.47f, fs), 0.909f * 0.70710678f, 0.01f);
        EXPECT_NEAR (magnitudeAt (coupling, 0.0f, fs), 0.0f, 1.0e-6f);
        EXPECT_NEAR (magnitudeAt (output, 16.0f, fs), 0.70710678f, 1.0e-4f);
        EXPECT_NEAR (magnitudeAt (output, fs / 2, fs), 1.0f, 1.0e-4f);
    }

    // A cut-off above half the rate (22 kHz at 32 kHz) is limited below it and stays stable.
    FirstOrderSection limited;
    FuzzDesign::inputLowPass (limited, 22000.0f, 32000.0f);
    // A first-order section is stable only while a1 stays inside plus or minus 1. Prewarping uses
    // tan (pi * f / fs), which is about -1.5 for 22 kHz at 32 kHz and would put the pole outside
    // the unit circle, hence the limit.
    EXPECT_LT (std::abs (limited.a1), 1.0f);
    EXPECT_TRUE (std::isfinite (limited.b0) && std::isfinite (limited.b1));
    EXPECT_NEAR (magnitudeAt (limited, 0.0f, 32000.0f), 1.0f, 1.0e-4f);
}

//==============================================================================
namespace
{
// v + 66.666664·(y1 + 100 kΩ·i(v)) for the symmetric stage: zero at the solution.
double residual (double y1, double v, double s, double Gc)
{
    // Voltage across the feedback parts, measured from the 0.7 V point.
    const auto w = v - 0.7;
    // Sum of the feedback currents: the capacitor less its stored history s, the 470 kOhm
    // resistor, and two equal diodes facing opposite ways. Their exponentials combine into a sinh,
    // because exp (x) - exp (-x) is 2 sinh (x).
    const auto i = Gc * w - s + w / 470000.0 + 5.04e-9 * std::sinh (w / 0.02585);
    return v + 66.666664 * (y1 + 100000.0 * i);
}
} // namespace

TEST (ClipStageTest, NewtonStepsConvergeAndHighQOnlyRefines)
{
    const auto Gc = FuzzDesign::driveCapacitorConductance (0.0f, 48000.0f);

    for (auto y1 : {-0.5f, -0.05f, 0.0f, 0.01f, 0.2f, 1.0f})
    {
        // From the bias point, as after warm-up.
        const auto v4 = ClipStage::solveSymmetric (y1, 0.659f, 0.0f, Gc, 4);
        // Starts from the same guess as v4 with twice the steps, so the two differ only in how far
        // the solve has come.
        const auto v8 = ClipStage::solveSymmetric (y1, 0.659f, 0.0f, Gc, 8);
        // The residual rises by more than 300 per volt, mostly through the capacitor term, so
        // staying under 1e-3 puts v8 within a few microvolts of the true solution.
        EXPECT_LT (std::abs (residual (y1, v8, 0.0, Gc)), 1.0e-3) << y1;
        EXPECT_NEAR (v4, v8, 0.02f) << y1;
    }
}

TEST (ClipStageTest, SymmetricExponentsReproduceTheDriveStage)
{
    const auto Gc = FuzzDesign::driveCapacitorConductance (0.3f, 48000.0f);
    const auto e = FuzzDesign::clipperDiodeExponent (0.0f);

    for (auto y1 : {-1.0f, -0.1f, 0.0f, 0.05f, 0.7f})
    {
        const auto symmetric = ClipStage::solveSymmetric (y1, 0.66f, 1.0e-6f, Gc, 4);
        // With the same exponent in both directions the two exponentials reduce to the sinh of the
        // symmetric solver. The start value and the nonzero stored state are shared, so any
        // difference comes from the solvers.
        const auto asymmetric = ClipStage::solveAsymmetric (y1, 0.66f, 1.0e-6f, Gc, e, e, 4);
        EXPECT_NEAR (symmetric, asymmetric, 1.0e-4f) << y1;
    }
}

TEST (ClipStageTest, AForwardExponentOfZeroLeavesPositiveSwingsUnclipped)
{
    const auto Gc = FuzzDesign::clipperCapacitorConductance (0.0f, 48000.0f);
    const auto e = FuzzDesign::clipperDiodeExponent (0.0f);

    // Both stages receive the same sine, conductance and reverse exponent. Only the forward
    // exponent differs, which ties the difference in peaks to that diode.
    ClipStage symmetric, forwardOff;
    symmetric.prepare (48000.0f);
    forwardOff.prepare (48000.0f);
    float maxSymmetric = -100.0f, maxForwardOff = -100.0f;

    // One second of a 200 Hz sine at 48 kHz, with the peaks taken over the whole run, start-up
    // included.
    for (int i = 0; i < 48000; ++i)
    {
        const auto x = 0.5f * std::sin (2.0f * juce::MathConstants<float>::pi * 200.0f * (float) i / 48000.0f);
        maxSymmetric = std::max (maxSymmetric, symmetric.processAsymmetric (0, x, Gc, e, e, 4));
        maxForwardOff = std::max (maxForwardOff, forwardOff.processAsymmetric (0, x, Gc, 0.0f, e, 4));
    }

    EXPECT_LT (maxSymmetric, 1.2f);  // the diodes clip a few hundred mV around 0.7 V
    EXPECT_GT (maxForwardOff, 2.0f); // only 470 kOhm and the capacitor limit it
}

//==============================================================================
namespace
{
struct DriveSettings
{
    float sustain, harmonics, smoothing;
    int stages;
    bool highQ;
};

juce::AudioBuffer<float> makeSquare (float amplitude, int numSamples, float period)
{
    juce::AudioBuffer<float> buffer (2, numSamples);

    for (int i = 0; i < numSamples; ++i)
    {
        // With a period of 100, samples 0 to 49 are positive, 50 to 99 negative, and sample 100
        // starts over. The second channel gets the opposite sign, so both polarities are tried at
        // every moment.
        const auto s = std::fmod ((float) i, period) < period / 2 ? amplitude : -amplitude;
        buffer.setSample (0, i, s);
        buffer.setSample (1, i, -s);
    }

    return buffer;
}

bool allFinite (const juce::AudioBuffer<float>& buffer)
{
    // Returns at the first NaN or infinity in any channel; an empty buffer counts as finite.
    for (int c = 0; c < buffer.getNumChannels(); ++c)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            if (!std::isfinite (buffer.getSample (c, i)))
                return false;

    return true;
}
} // namespace

TEST (FuzzCircuitTest, OutputStaysFiniteForHugeInputsAtEverySetting)
{
    for (auto fs : {22050.0f, 44100.0f, 192000.0f})
    {
        for (auto sustain : {0.0f, 1.0f})
            for (auto harmonics : {0.0f, 1.0f})
                for (auto smoothing : {-1.0f, 1.0f})
                    for (auto stages : {1, 4})
                        for (auto highQ : {false, true})
                        {
                            // At the top of the range this is 22 kHz, which lies above half of the
                            // 22.05 kHz rate, so the sweep also runs the filter with its limited
                            // cut-off.
                            const auto cutoff = FuzzRanges::harmonics().convertFrom0to1 (harmonics);
                            FuzzDriveCircuit drive;
                            drive.prepare (fs, cutoff);
                            // One value is enough for a block of 2048 samples because ramping is
                            // false in the controls. With ramping on, the pointer must lead to one
                            // value per sample.
                            const auto Gc = FuzzDesign::driveCapacitorConductance (smoothing, fs);
                            FuzzDriveCircuit::Controls controls{
                                cutoff,    FuzzRanges::sustain().convertFrom0to1 (sustain), &Gc, false, stages, highQ,
                                4.4668365f};

                            FuzzClipperCircuit clipper;
                            clipper.prepare (fs, cutoff);
                            const auto Gcc = FuzzDesign::clipperCapacitorConductance (smoothing, fs);
                            // With smoothing at -1 or 1 the two exponents sit at opposite ends, so
                            // one diode is always switched off, first the forward and then the
                            // reverse one.
                            const auto ef = FuzzDesign::clipperDiodeExponent (smoothing); // reuse the sweep
                            const auto er = FuzzDesign::clipperDiodeExponent (-smoothing);
                            FuzzClipperCircuit::Controls clipperControls{
                                cutoff, controls.inputGain, &Gcc, &ef, &er, false, highQ, 4.4668365f};

                            // The circuits are not prepared again between amplitudes, so the block
                            // at 10 meets the filter and stage states left by the block at 1.
                            for (auto amplitude : {1.0f, 10.0f})
                            {
                                auto a = makeSquare (amplitude, 2048, 100.0f);
                                // Copied before processing, since process overwrites its buffer
                                // and both circuits need the same input.
                                auto b = a;
                                drive.process (a, controls);
                                clipper.process (b, clipperControls);
                                ASSERT_TRUE (allFinite (a))
                                    << fs << " " << sustain << " " << harmonics << " " << smoothing << " " << stages;
                                ASSERT_TRUE (allFinite (b))
                                    << fs << " " << sustain << " " << harmonics << " " << smoothing;
                            }
                        }
    }
}

TEST (FuzzCircuitTest, SilenceSettlesEveryStageAtItsBiasPointAndTheOutputAtZero)
{
    FuzzDriveCircuit drive;
    drive.prepare (48000.0f, 3059.0f);
    const auto Gc = FuzzDesign::driveCapacitorConductance (0.0f, 48000.0f);
    FuzzDriveCircuit::Controls controls{3059.0f, 1.0f, &Gc, false, 4, false, 2.3f};

    juce::AudioBuffer<float> buffer (2, 512);

    // Twenty blocks, about 0.21 s at 48 kHz. That is many time constants of the 14.47 Hz and 16 Hz
    // high-passes, so the start-up transient has died away.
    for (int n = 0; n < 10000; n += 512)
    {
        // Cleared on each round because process has written its output into the buffer.
        buffer.clear();
        drive.process (buffer, controls);
    }

    // 0.659 V solves the stage equation without input. There the feedback sits 0.041 V below 0.7
    // V, so the resistor carries about -8.7e-8 A and the diodes about -1.2e-8 A. Times 6.67e6 that
    // is -0.66, which cancels v.
    for (int st = 0; st < 4; ++st)
        for (int c = 0; c < 2; ++c)
            EXPECT_NEAR (drive.getStage (st).lastOutput[(size_t) c], 0.659f, 0.01f);

    buffer.clear();
    drive.process (buffer, controls);
    // The stages rest near 0.66 V, not at 0, so near silence here means that the high-pass behind
    // them has removed the offset.
    EXPECT_LT (buffer.getMagnitude (0, 512), 1.0e-4f);
}

TEST (FuzzCircuitTest, ChannelsAreIndependentAndOnlyTheFirstTwoAreProcessed)
{
    FuzzDriveCircuit drive;
    drive.prepare (48000.0f, 3059.0f);
    const auto Gc = FuzzDesign::driveCapacitorConductance (0.0f, 48000.0f);
    FuzzDriveCircuit::Controls controls{3059.0f, 1.0f, &Gc, false, 2, false, 2.3f};

    FuzzDriveCircuit mono;
    mono.prepare (48000.0f, 3059.0f);

    juce::AudioBuffer<float> three (3, 256), one (1, 256);
    for (int i = 0; i < 256; ++i)
    {
        const auto x = 0.3f * std::sin (0.05f * (float) i);
        // Channel 1 is silent beside a channel 0 that matches the mono input. Anything leaking
        // between channels would make the two results differ.
        three.setSample (0, i, x);
        three.setSample (1, i, 0.0f);
        three.setSample (2, i, x);
        one.setSample (0, i, x);
    }

    drive.process (three, controls);
    mono.process (one, controls);

    for (int i = 0; i < 256; ++i)
    {
        // Compared exactly: a channel must give the same floats whether it is processed alone or
        // next to another.
        ASSERT_EQ (three.getSample (0, i), one.getSample (0, i));
        // The third channel must still hold its input. The expression repeats the one that filled
        // it, so exact comparison holds.
        ASSERT_EQ (three.getSample (2, i), 0.3f * std::sin (0.05f * (float) i));
    }
}

//==============================================================================
namespace
{
struct PathCase
{
    int stages;
    bool highQ, ramping, mono;
};

// GoogleTest finds this by name through the namespace of PathCase and uses it to describe a
// failing case. Without it the parameter would be printed as raw bytes.
void PrintTo (const PathCase& c, std::ostream* os)
{
    *os << c.stages << " stage(s)" << (c.highQ ? ", high Q" : "") << (c.ramping ? ", ramping" : "")
        << (c.mono ? ", mono" : "");
}

class VectorPathTest : public ::testing::TestWithParam<PathCase>
{
protected:
    static void fillSignal (juce::AudioBuffer<float>& buffer, int block)
    {
        for (int c = 0; c < buffer.getNumChannels(); ++c)
            for (int i = 0; i < buffer.getNumSamples(); ++i)
            {
                // Time runs on across blocks, so the signal has no jump at a block border: sample
                // 0 of block 1 with 300 samples is t = 300.
                const auto t = (float) (block * buffer.getNumSamples() + i);
                // Loud square-ish edges and a quiet sine, different per channel.
                buffer.setSample (
                    c, i, c == 0 ? (std::fmod (t, 160.0f) < 80.0f ? 0.8f : -0.8f) : 0.05f * std::sin (0.03f * t));
            }
    }
};
} // namespace

TEST_P (VectorPathTest, AgreesWithTheScalarModelToFloatRounding)
{
    const auto param = GetParam();
    const auto fs = 48000.0f;
    const int numSamples = 300;
    const int numChannels = param.mono ? 1 : 2;

    // One entry per sample, as ramping needs. The controls below point straight into these
    // vectors, so they must not be resized or destroyed while the circuits run.
    std::vector<float> capacitance ((size_t) numSamples), forward ((size_t) numSamples), reverse ((size_t) numSamples);

    for (int i = 0; i < numSamples; ++i)
    {
        // Ramping goes from -1 to just under 1 (0.993 at sample 299), so the forward diode starts
        // fully off and the capacitors cross nearly their whole range. Otherwise all entries are
        // equal.
        const auto p = param.ramping ? -1.0f + 2.0f * (float) i / (float) numSamples : 0.2f;
        capacitance[(size_t) i] = FuzzDesign::driveCapacitorConductance (p, fs);
        forward[(size_t) i] = FuzzDesign::clipperDiodeExponent (p);
        reverse[(size_t) i] = FuzzDesign::clipperDiodeExponent (-0.5f * p);
    }

    FuzzDriveCircuit vectorDrive, scalarDrive;
    FuzzClipperCircuit vectorClipper, scalarClipper;
    // Only the reference pair is switched to the scalar path; preparation, controls and input are
    // the same for both.
    scalarDrive.setVectorised (false);
    scalarClipper.setVectorised (false);

    for (auto* d : {&vectorDrive, &scalarDrive})
        d->prepare (fs, 5000.0f);
    for (auto* c : {&vectorClipper, &scalarClipper})
        c->prepare (fs, 5000.0f);

    const FuzzDriveCircuit::Controls driveControls{5000.0f,     2.0f, capacitance.data(), param.ramping, param.stages,
                                                   param.highQ, 1.0f};
    const FuzzClipperCircuit::Controls clipperControls{
        5000.0f, 2.0f, capacitance.data(), forward.data(), reverse.data(), param.ramping, param.highQ, -1.0f};

    // State is carried through all 20 blocks, so a small difference that built up over time would
    // also break the limits.
    for (int block = 0; block < 20; ++block)
    {
        // The input is made once and copied for all four circuits before the first of them
        // overwrites its buffer.
        juce::AudioBuffer<float> a (numChannels, numSamples);
        fillSignal (a, block);
        juce::AudioBuffer<float> b (a), c (a), d (a);

        vectorDrive.process (a, driveControls);
        scalarDrive.process (b, driveControls);
        vectorClipper.process (c, clipperControls);
        scalarClipper.process (d, clipperControls);

        for (int ch = 0; ch < numChannels; ++ch)
            for (int i = 0; i < numSamples; ++i)
            {
                // The limit is absolute up to a magnitude of 1 and relative above it: a sample of
                // 3 may differ by 6e-4, one of 0.05 by 2e-4.
                ASSERT_NEAR (a.getSample (ch, i), b.getSample (ch, i),
                             2.0e-4f * std::max (1.0f, std::abs (b.getSample (ch, i))))
                    << "drive block " << block << " channel " << ch << " sample " << i;
                ASSERT_NEAR (c.getSample (ch, i), d.getSample (ch, i),
                             2.0e-4f * std::max (1.0f, std::abs (d.getSample (ch, i))))
                    << "clipper block " << block << " channel " << ch << " sample " << i;
            }
    }

    // Compares the stored stage outputs too, which feed the following blocks. The loop covers
    // every stage and both channels, including those the case does not use.
    for (int st = 0; st < FuzzDriveCircuit::maxStages; ++st)
        for (size_t ch = 0; ch < 2; ++ch)
            EXPECT_NEAR (vectorDrive.getStage (st).lastOutput[ch], scalarDrive.getStage (st).lastOutput[ch], 1.0e-4f);
}

// Stopping a settled solve early must not change a single bit, on either path, while ramping too.
TEST_P (VectorPathTest, StoppingSettledSolvesGivesTheFullCountsSamplesBitForBit)
{
    const auto param = GetParam();
    const auto fs = 96000.0f;
    const int numSamples = 256;
    const int numChannels = param.mono ? 1 : 2;

    std::vector<float> capacitance ((size_t) numSamples), forward ((size_t) numSamples), reverse ((size_t) numSamples);
    for (int i = 0; i < numSamples; ++i)
    {
        // The ramp runs downwards here, and the reverse diode is the one that starts off, since
        // its control is -p. That differs from the test above, as does the 96 kHz rate.
        const auto p = param.ramping ? 1.0f - 2.0f * (float) i / (float) numSamples : -0.4f;
        capacitance[(size_t) i] = FuzzDesign::driveCapacitorConductance (p, fs);
        forward[(size_t) i] = FuzzDesign::clipperDiodeExponent (0.5f * p);
        reverse[(size_t) i] = FuzzDesign::clipperDiodeExponent (-p);
    }

    const FuzzDriveCircuit::Controls driveControls{5000.0f,     2.0f, capacitance.data(), param.ramping, param.stages,
                                                   param.highQ, 1.0f};
    const FuzzClipperCircuit::Controls clipperControls{
        5000.0f, 2.0f, capacitance.data(), forward.data(), reverse.data(), param.ramping, param.highQ, -1.0f};

    for (const auto vectorised : {true, false})
    {
        SCOPED_TRACE (vectorised ? "vector path" : "scalar path");
        FuzzDriveCircuit drive, fullDrive;
        FuzzClipperCircuit clipper, fullClipper;
        // Only the full pair has early stopping turned off. It always takes every step and gives
        // the reference samples.
        fullDrive.setStopWhenSettled (false);
        fullClipper.setStopWhenSettled (false);

        // Both circuits of a pair use the same path, because the vector and scalar results agree
        // only within a tolerance and could not be compared bit by bit.
        for (auto* d : {&drive, &fullDrive})
        {
            d->setVectorised (vectorised);
            d->prepare (fs, 5000.0f);
        }
        for (auto* c : {&clipper, &fullClipper})
        {
            c->setVectorised (vectorised);
            c->prepare (fs, 5000.0f);
        }

        for (int block = 0; block < 12; ++block)
        {
            juce::AudioBuffer<float> a (numChannels, numSamples);
            fillSignal (a, block);
            juce::AudioBuffer<float> b (a), c (a), d (a);

            drive.process (a, driveControls);
            fullDrive.process (b, driveControls);
            clipper.process (c, clipperControls);
            fullClipper.process (d, clipperControls);

            for (int ch = 0; ch < numChannels; ++ch)
            {
                // memcmp compares the stored bits, so even 0.0 against -0.0 would fail, which ==
                // would let through. Each channel is compared through its own pointer.
                const auto bytes = sizeof (float) * (size_t) numSamples;
                ASSERT_EQ (std::memcmp (a.getReadPointer (ch), b.getReadPointer (ch), bytes), 0)
                    << "drive block " << block << " channel " << ch;
                ASSERT_EQ (std::memcmp (c.getReadPointer (ch), d.getReadPointer (ch), bytes), 0)
                    << "clipper block " << block << " channel " << ch;
            }
        }
    }
}

// Covers each stage count from 1 to 4. Ramping is combined with high Q in both of its cases, once
// in stereo and once in mono. The clipper takes no stage count, so for it only the other three
// flags matter.
INSTANTIATE_TEST_SUITE_P (Settings, VectorPathTest,
                          ::testing::Values (PathCase{1, false, false, false}, PathCase{2, false, false, false},
                                             PathCase{3, true, false, false}, PathCase{4, true, true, false},
                                             PathCase{4, false, false, true}, PathCase{2, true, true, true}));
