/*
 * Checks a bass and treble equaliser built as a wave digital circuit, from its innermost part
 * outwards. The six-port junction is tested alone for its scattering matrix and for energy
 * balance, then the curve that turns a knob value into a pot position. After that the whole effect
 * is run as a node: its gain at single frequencies, its glide after a treble change, and how its
 * two per-channel circuits share state. Parameters set before prepareNode are the starting point,
 * while one changed afterwards is approached gradually, so the order of those calls matters in
 * these tests.
 */
#include <gtest/gtest.h>

#include "SineResponse.h"
#include "StageTestHelpers.h"
#include "effects/Baxandall.h"

TEST (BaxandallBridge, ConstructionValuesGiveTheKnownJunction)
{
    pdb::BaxandallBridge bridge;
    bridge.compute (9960.9375f, 1141.84729f, 10000.0f, 1047.30371f, 10469.043f);

    // The sixth port has no resistance passed in: compute derives it from the other five, choosing
    // it so that the port reflects nothing of its own incoming wave.
    EXPECT_NEAR (bridge.upPortResistance, 5652.51f, 0.05f);
    const float lastRow[6] = {-0.5097f, -0.5041f, 0.0056f, -0.4959f, -0.4903f, 0.0f};
    for (int c = 0; c < 6; ++c)
        EXPECT_NEAR (bridge.s[5][(size_t) c], lastRow[c], 1.0e-4f) << c;
    // Exact, unlike the tolerance in the loop: a wave digital tree can be solved without iteration
    // only if the port facing the root does not depend on its own input.
    EXPECT_EQ (bridge.s[5][5], 0.0f);
}

TEST (BaxandallBridge, ScatteringConservesPowerForAnyPortResistances)
{
    // A junction of ideal wires is lossless: with port resistances R, sum a^2/R = sum b^2/R for every input.
    const float sets[][5] = {{9960.9375f, 1141.84729f, 10000.0f, 1047.30371f, 10469.043f},
                             {2000.0f, 500.0f, 10000.0f, 99000.0f, 11000.0f},
                             {99000.0f, 1100.0f, 10000.0f, 1010.0f, 100000.0f}};
    for (const auto& r : sets)
    {
        pdb::BaxandallBridge bridge;
        bridge.compute (r[0], r[1], r[2], r[3], r[4]);
        // Same order as the matrix's rows and columns, with the derived port last at index 5.
        const float ports[6] = {r[0], r[1], r[2], r[3], r[4], bridge.upPortResistance};
        const float a[6] = {0.3f, -1.0f, 0.7f, 0.2f, -0.4f, 0.9f};
        double inPower = 0.0, outPower = 0.0;
        for (int k = 0; k < 6; ++k)
        {
            // The wave leaving port k is row k of the matrix times all the incoming waves.
            double b = 0.0;
            for (int j = 0; j < 6; ++j)
                b += (double) bridge.s[(size_t) k][(size_t) j] * a[j];
            inPower += (double) a[k] * a[k] / ports[k];
            outPower += b * b / ports[k];
        }
        EXPECT_NEAR (outPower / inPower, 1.0, 1.0e-4);
        EXPECT_EQ (bridge.s[5][5], 0.0f);
    }
}

TEST (BaxandallBridge, PotPositionLaw)
{
    // The curve falls as the knob rises and is far from linear: the middle of the knob still sits
    // at about 0.90, and the ends stop 0.01 short of 0 and 1.
    EXPECT_NEAR (pdb::baxandallPotPosition (0.5f), 0.9008f, 1.0e-4f);
    EXPECT_FLOAT_EQ (pdb::baxandallPotPosition (1.0f), 0.01f);
    EXPECT_FLOAT_EQ (pdb::baxandallPotPosition (0.0f), 0.99f);
}

//==============================================================================

namespace
{
struct ResponseCase
{
    float bass, treble;
    double frequency, expectedDb;
};

// GoogleTest finds this by argument-dependent lookup when it prints a case, so it must stay in the
// namespace of ResponseCase.
void PrintTo (const ResponseCase& c, std::ostream* os)
{
    *os << "bass " << c.bass << " treble " << c.treble << " at " << c.frequency << " Hz";
}

class BaxandallResponse : public ::testing::TestWithParam<ResponseCase>
{
};
} // namespace

TEST_P (BaxandallResponse, MatchesTheNetworkWithMakeup)
{
    const auto c = GetParam();
    pdb::BaxandallEQ eq;
    // Set ahead of prepareNode so that the measurement starts at these settings and not in the
    // middle of a glide towards them.
    fmtest::setPlainParameter (eq, "bass", c.bass);
    fmtest::setPlainParameter (eq, "treble", c.treble);
    eq.prepareNode (512, 48000.0);

    for (int channels : {1, 2})
    {
        juce::AudioBuffer<float> scratch;
        const auto db =
            fmtest::blockSineResponseDb (fmtest::nodeBlockProcess (eq, scratch, channels), c.frequency, 48000.0);
        EXPECT_NEAR (db, c.expectedDb, 0.2) << channels << " channel(s)";
    }
}

// At most one knob leaves the middle per case. The range is lopsided: at 50 Hz full bass gives
// +15.7 dB, but no bass only -7.7 dB.
INSTANTIATE_TEST_SUITE_P (
    Settings, BaxandallResponse,
    ::testing::Values (ResponseCase{0.5f, 0.5f, 100.0, -0.1}, ResponseCase{0.5f, 0.5f, 1000.0, 0.3},
                       ResponseCase{0.5f, 0.5f, 5000.0, 1.1}, ResponseCase{0.5f, 0.5f, 8000.0, 0.9},
                       ResponseCase{1.0f, 0.5f, 50.0, 15.7}, ResponseCase{1.0f, 0.5f, 100.0, 11.6},
                       ResponseCase{1.0f, 0.5f, 200.0, 4.3}, ResponseCase{0.0f, 0.5f, 50.0, -7.7},
                       ResponseCase{0.5f, 1.0f, 2000.0, 2.0}, ResponseCase{0.5f, 1.0f, 5000.0, 8.2},
                       ResponseCase{0.5f, 1.0f, 8000.0, 13.7}, ResponseCase{0.5f, 1.0f, 10000.0, 15.4},
                       ResponseCase{0.5f, 0.0f, 5000.0, -1.8}, ResponseCase{0.5f, 0.0f, 8000.0, -2.9}));

TEST (BaxandallEQ, NodeFactsAndConstructionBridge)
{
    pdb::BaxandallEQ eq;
    EXPECT_EQ (eq.getTypeUid(), "AD641BBA-D7AE-46BC-A420-366E2BA4E5A4");
    EXPECT_EQ (eq.getCategory(), 2);
    EXPECT_TRUE (eq.getName().isEmpty());
    EXPECT_EQ (eq.getNumChannels(), 2);

    pdb::BaxandallWDF circuit;
    // The same resistance as in the first bridge test, so a new circuit is usable before pot
    // positions are set.
    EXPECT_NEAR (circuit.getBridgeResistance(), 5652.51f, 0.05f);
    EXPECT_EQ (circuit.getBridgeScattering (5, 5), 0.0f);
}

TEST (BaxandallEQ, TrebleChangeGlidesForFiftyMilliseconds)
{
    pdb::BaxandallEQ eq;
    fmtest::setPlainParameter (eq, "treble", 0.0f);
    eq.prepareNode (480, 48000.0);
    juce::AudioBuffer<float> buffer (2, 480);
    buffer.clear();
    eq.processNode (buffer);
    // The treble of 0 was adopted by prepareNode. A glide begun in this 480-sample block would
    // still be running here.
    EXPECT_FALSE (eq.isGliding (0));

    fmtest::setPlainParameter (eq, "treble", 1.0f);
    for (int block = 0; block < 5; ++block) // 2400 samples = 50 ms
    {
        eq.processNode (buffer);
        // Read after each block: blocks 0 to 3 end at 480 to 1920 samples, still gliding, and
        // block 4 ends exactly at 2400, where the glide must be over. Silent input does not hold
        // it up.
        EXPECT_EQ (eq.isGliding (0), block < 4) << block;
        EXPECT_EQ (eq.isGliding (1), block < 4) << block;
    }

    pdb::BaxandallWDF reference;
    // Bass was never set on the effect, so this relies on its default being 0.5.
    reference.setPotPositions (pdb::baxandallPotPosition (0.5f), pdb::baxandallPotPosition (1.0f));
    EXPECT_FLOAT_EQ (eq.getCircuit (0).getBridgeResistance(), reference.getBridgeResistance());
}

TEST (BaxandallEQ, OneChannelBlockUsesTheFirstCircuitAndASecondChannelCarriesOnFromIt)
{
    pdb::BaxandallEQ eq;
    eq.prepareNode (256, 48000.0);

    juce::AudioBuffer<float> mono (1, 256);
    // At 48 kHz, 0.1 radians per sample is a tone of about 764 Hz, enough to leave the first
    // circuit charged.
    for (int i = 0; i < 256; ++i)
        mono.setSample (0, i, std::sin (0.1f * (float) i));
    eq.processNode (mono);

    // Silence afterwards: circuit 0 rings out, and circuit 1, joining from a copy of it, rings out alike, as if
    // it had run beside it on the same signal (which is what a mono input mode feeds both).
    juce::AudioBuffer<float> stereo (2, 256);
    stereo.clear();
    eq.processNode (stereo);
    // Without this, two silent channels would pass the comparison below and prove nothing about
    // the copied state.
    EXPECT_GT (stereo.getMagnitude (0, 0, 256), 1.0e-4f);
    for (int i = 0; i < 256; ++i)
        ASSERT_EQ (stereo.getSample (1, i), stereo.getSample (0, i)) << i;
}
