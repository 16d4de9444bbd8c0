#include "effects/DiodeDriveWDF.h"
#include "effects/DiodeDrive.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

using pdb::DiodeDriveWDF;

TEST (DiodeDriveWDFTest, OpAmpNetworkMatchesTheReferenceNumbers)
{
    const auto result = DiodeDriveWDF::ImpedanceCalc::calculate (22.162076, 11104.167, 1.0e6);
    EXPECT_NEAR (result.R0, 1.1215e6, 100.0);

    const double firstColumn[] = {0.0, -2.194e-10, -0.0099009902, 0.99009901};
    const double firstRow[] = {0.0, 99.998886, -100.99889, -1.0000001e-7};

    for (int i = 0; i < 4; ++i)
    {
        EXPECT_NEAR (result.S[i][0], firstColumn[i], std::abs (firstColumn[i]) * 1.0e-3 + 1.0e-15) << i;
        EXPECT_NEAR (result.S[0][i], firstRow[i], std::abs (firstRow[i]) * 1.0e-6 + 1.0e-15) << i;
    }

    // The circuit as constructed (48 kHz, voice 0) has exactly these port resistances.
    DiodeDriveWDF circuit;
    EXPECT_NEAR (circuit.getInputParallel().getPortResistance(), 22.162076f, 1.0e-4f);
    EXPECT_NEAR (circuit.getGroundBranch().getPortResistance(), 11104.167f, 1.0e-2f);
    EXPECT_NEAR (circuit.getOpAmp().getPortResistance(), 1.1215e6f, 100.0f);
    EXPECT_EQ (circuit.getOpAmp().getS (0, 0), 0.0f);
    EXPECT_NEAR (circuit.getOpAmp().getS (3, 0), 0.99009901f, 1.0e-6f);
    EXPECT_NEAR (circuit.getOpAmp().getS (0, 1), 99.998886f, 1.0e-3f);
}

TEST (DiodeDriveWDFTest, LogTermFollowsTheInputNodeNotTheControls)
{
    DiodeDriveWDF circuit;
    circuit.prepare (48000.0f);
    EXPECT_NEAR (circuit.getDiodes().getLogTerm(), -15.7297f, 1.0e-3f);

    circuit.setTargets (1.0f, 0.001f);
    float buffer[1200]{};
    circuit.process (buffer, 1200);
    EXPECT_NEAR (circuit.getDiodes().getLogTerm(), -15.7297f, 1.0e-3f);
}

TEST (DiodeDriveWDFTest, ControlChangesRampTheResistancesOver20ms)
{
    DiodeDriveWDF circuit;
    circuit.setTargets (1.0f, 1.0f);
    circuit.prepare (48000.0f); // prepare ends ramps on their targets
    float block[960]{};
    circuit.process (block, 1);
    EXPECT_FLOAT_EQ (circuit.getGroundBranch().getResistance(), 11000.0f);
    EXPECT_FLOAT_EQ (circuit.getGainBranch().getResistance(), 500000.0f);

    circuit.setTargets (0.0f, 0.0f); // voice 1, gain 0: 1 kOhm and the 0.001 floor (500 Ohm)
    EXPECT_TRUE (circuit.isRamping());
    circuit.process (block, 480);
    EXPECT_NEAR (circuit.getGroundBranch().getResistance(), 6000.0f, 20.0f);
    circuit.process (block, 480);
    EXPECT_FALSE (circuit.isRamping());
    EXPECT_FLOAT_EQ (circuit.getGroundBranch().getResistance(), 1000.0f);
    EXPECT_FLOAT_EQ (circuit.getGainBranch().getResistance(), 500.0f);
}

namespace
{
struct Swing
{
    float bias, amplitude, maxStep;
};

// Settles the circuit with silence, then measures the output swing around the bias for a sine.
// The 470 nF / 470 kOhm input coupling charges with a 0.22 s time constant: settle for 3 s first.
Swing measure (float gainTaper, float inputAmplitude, float frequency)
{
    DiodeDriveWDF circuit;
    circuit.setTargets (1.0f, gainTaper);
    circuit.prepare (48000.0f);

    float block[480]{};
    Swing swing{0.0f, 0.0f, 0.0f};

    for (int n = 0; n < 3 * 48000; n += 480)
    {
        std::fill (std::begin (block), std::end (block), 0.0f);
        circuit.process (block, 480);
    }

    swing.bias = block[479];
    swing.maxStep = std::abs (block[479] - block[478]);

    float lo = 1.0e9f, hi = -1.0e9f;

    for (int n = 0; n < 24000; n += 480)
    {
        for (int i = 0; i < 480; ++i)
            block[i] = inputAmplitude *
                       std::sin (2.0f * juce::MathConstants<float>::pi * frequency * (float) (n + i) / 48000.0f);

        circuit.process (block, 480);

        if (n >= 12000)
            for (auto y : block)
            {
                lo = std::min (lo, y);
                hi = std::max (hi, y);
            }
    }

    swing.amplitude = (hi - lo) / 2;
    return swing;
}
} // namespace

TEST (DiodeDriveWDFTest, SilenceSettlesOnTheBiasAndGainRaisesTheSwingUntilTheDiodesClip)
{
    const auto quiet = measure (0.001f, 0.01f, 100.0f);
    EXPECT_NEAR (quiet.bias, 4.5f * 100.0f / 101.0f, 0.05f); // 4.5 V through an op-amp gain of 100
    EXPECT_LT (quiet.maxStep, 1.0e-5f);                      // settled, no self-oscillation

    const auto loud = measure (1.0f, 0.01f, 100.0f);
    EXPECT_GT (loud.amplitude, 10.0f * quiet.amplitude);

    for (auto gain : {0.001f, 1.0f})
        for (auto frequency : {100.0f, 1000.0f, 8000.0f})
        {
            const auto clipped = measure (gain, 1.0f, frequency);
            EXPECT_TRUE (std::isfinite (clipped.amplitude));

            // The op-amp network answers its parent one sample late, which lifts the loop's response
            // towards the top octaves; below that the diodes hold the swing to a few volts.
            if (frequency < 2000.0f)
            {
                EXPECT_LT (clipped.amplitude, 10.0f) << gain << " " << frequency;
            }
        }
}

namespace
{
/** Gain in dB of the circuit for a 0.1 mV sine at `frequency`: silence until the bias has settled, then the
    sine until the coupling has settled, then the output's component at the frequency over whole periods. */
template <typename Circuit>
double smallSignalGainDb (double sampleRate, double frequency, float gainTaper)
{
    using T = double;
    Circuit circuit;
    circuit.setTargets ((T) 0.5, (T) gainTaper); // voice 0.5
    circuit.prepare ((T) sampleRate);

    const auto silence = (long) (1.5 * sampleRate);
    for (long n = 0; n < silence; ++n)
    {
        T x = 0;
        circuit.process (&x, 1);
    }

    const double w = 2.0 * M_PI * frequency / sampleRate;
    const auto settle = (long) (0.5 * sampleRate);
    const auto measure = (long) std::llround (20.0 * sampleRate / frequency);
    double sinSum = 0.0, cosSum = 0.0;

    for (long n = 0; n < settle + measure; ++n)
    {
        auto y = (double) (float) (1.0e-4 * std::sin (w * (double) n)); // the same float input for either circuit
        circuit.process (&y, 1);

        if (n >= settle)
        {
            sinSum += y * std::sin (w * (double) n);
            cosSum += y * std::cos (w * (double) n);
        }
    }

    return 20.0 * std::log10 (2.0 * std::sqrt (sinSum * sinSum + cosSum * cosSum) / (double) measure / 1.0e-4);
}
} // namespace

// At high rates a capacitor's change per sample is tiny; in single precision it used to vanish against a state
// near 9 V, which made the quiet gain wrong by more than 2 dB at 384 kHz. The reference is the same circuit with
// the exact omega function instead of the product's approximation, which a quiet signal does not reach.
TEST (DiodeDriveWDFTest, SmallSignalGainMatchesTheReferenceCircuit)
{
    for (const auto rate : {48000.0, 384000.0})
        for (const auto gainTaper : {1.0f, pdb::DiodeDrive::gainTaper (0.5f)})
        {
            SCOPED_TRACE (juce::String (rate) + " Hz, gain taper " + juce::String (gainTaper));
            const auto reference =
                smallSignalGainDb<pdb::DiodeDriveCircuit<double, pdb::ExactOmega>> (rate, 100.0, gainTaper);
            const auto product = smallSignalGainDb<DiodeDriveWDF> (rate, 100.0, gainTaper);
            EXPECT_GT (reference, 15.0); // a quiet signal sees the full closed-loop gain
            EXPECT_NEAR (product, reference, 0.05);
        }
}

// A circuit that takes over another's state carries on exactly as that one would: every element's values,
// waves and capacitor states (the ground branch's in double), the scattering matrix and the ramps are copied.
TEST (DiodeDriveWDFTest, ACopiedStateCarriesOnSampleForSample)
{
    DiodeDriveWDF original, copy;
    original.prepare (96000.0f);
    copy.prepare (44100.0f);
    original.setTargets (0.3f, 0.7f);
    copy.setTargets (0.9f, 0.01f);

    juce::Random random (7);
    std::vector<float> block (100);
    for (int b = 0; b < 30; ++b)
    {
        for (auto& x : block)
            x = 0.5f * random.nextFloat() - 0.25f;
        original.process (block.data(), (int) block.size());
    }

    original.setTargets (0.6f, 0.2f); // mid-ramp when copied
    std::fill (block.begin(), block.end(), 0.1f);
    original.process (block.data(), (int) block.size());
    ASSERT_TRUE (original.isRamping());

    copy.copyStateFrom (original);
    std::vector<float> a (4000), b (4000);
    for (size_t i = 0; i < a.size(); ++i)
        a[i] = b[i] = 0.8f * std::sin (0.01f * (float) i);
    original.process (a.data(), (int) a.size());
    copy.process (b.data(), (int) b.size());
    for (size_t i = 0; i < a.size(); ++i)
        ASSERT_EQ (b[i], a[i]) << "sample " << i;
}
