/*
 * Drives the FuzzDrive and FuzzClipper effect nodes with sines, square waves and silence, and
 * judges them by what comes out of processNode. A test sets plain parameter values on a node,
 * calls prepareNode, then feeds it blocks that the node overwrites in place. Signal state stays in
 * the node between blocks, so tests prepare again when they need a fresh start. The last suite
 * runs one rest test over both node types at four sample rates, building each node through a
 * factory.
 */
#include "effects/FuzzDrive.h"
#include "effects/FuzzClipper.h"

#include "StageTestHelpers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>

using pdb::FuzzClipper;
using pdb::FuzzDrive;

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;

// The phase counts from startSample, so successive blocks join without a jump. Frequency is
// relative to the 48 kHz constant: a node prepared at 22050 Hz receives the "100 Hz" sine as about
// 46 Hz.
void fillSine (juce::AudioBuffer<float>& buffer, float amplitude, float frequency, int startSample)
{
    for (int c = 0; c < buffer.getNumChannels(); ++c)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            buffer.setSample (c, i,
                              amplitude * std::sin (juce::MathConstants<float>::twoPi * frequency *
                                                    (float) (startSample + i) / (float) sampleRate));
}

// Runs a 100 Hz sine through the node for half a second; returns the correlation of output with input
// over the last block, and the output's peak.
struct SineRun
{
    // A plain sum of products, not normalised: its sign shows the polarity, and its size grows
    // with the level, so compare it only between runs of equal amplitude.
    double correlation = 0.0;
    float peak = 0.0f;
    // Latches to false at the first NaN or infinity in either channel of any block, whereas the
    // other two fields look only at channel 0 of the last block.
    bool finite = true;
};

// The node must already be prepared. Nothing is reset here, so a second run continues from the
// state the first one left.
SineRun runSine (pdb::EffectBase& node, float amplitude = 0.05f)
{
    SineRun run;
    juce::AudioBuffer<float> buffer (2, blockSize), input (2, blockSize);

    // Whole blocks only: 24000 / 512 is 46.9, so 47 blocks run, and the earlier ones let the node
    // settle before the last is measured.
    for (int start = 0; start < 24000; start += blockSize)
    {
        fillSine (input, amplitude, 100.0f, start);
        // Processing overwrites the buffer, so the clean sine stays in its own buffer for the
        // correlation below.
        buffer.makeCopyOf (input);
        node.processNode (buffer);

        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < blockSize; ++i)
                run.finite = run.finite && std::isfinite (buffer.getSample (c, i));
    }

    for (int i = 0; i < blockSize; ++i)
        run.correlation += (double) input.getSample (0, i) * buffer.getSample (0, i);

    run.peak = buffer.getMagnitude (0, 0, blockSize);
    return run;
}

// Prepares the node itself and measures its very first block over both channels, so a start-up
// transient counts towards the peak.
float silentPeakAfterPrepare (pdb::EffectBase& node)
{
    node.prepareNode (blockSize, sampleRate);
    juce::AudioBuffer<float> buffer (2, blockSize);
    buffer.clear();
    node.processNode (buffer);
    return buffer.getMagnitude (0, blockSize);
}
} // namespace

TEST (FuzzDriveTest, IdentityAndParameterLayout)
{
    FuzzDrive drive;
    EXPECT_EQ (drive.getTypeUid(), "B3611F91-7CE6-484D-A065-B1A6A030CDF4");
    EXPECT_EQ (drive.getCategory(), 1);
    EXPECT_TRUE (drive.getName().isEmpty());

    // Order matters here: the loop matches each ID to the parameter at the same index. Defaults
    // are plain values, so 1 for "n_stages" is the second choice, meaning two stages.
    const char* ids[] = {"on_off", "sustain", "harmonics", "smoothing", "level", "n_stages", "high_q"};
    const float defaults[] = {1.0f, 0.5f, 0.65f, 0.0f, 0.65f, 1.0f, 0.0f};
    const auto& processorParameters = drive.getParameters().processor.getParameters();
    // Asserted rather than expected, since the loop below indexes seven entries.
    ASSERT_EQ (processorParameters.size(), 7);

    for (int i = 0; i < 7; ++i)
    {
        auto* p = dynamic_cast<juce::RangedAudioParameter*> (processorParameters[i]);
        ASSERT_NE (p, nullptr);
        EXPECT_EQ (p->getParameterID(), ids[i]);
        EXPECT_NEAR (*drive.getParameters().getRawParameterValue (ids[i]), defaults[i], 1.0e-6f) << ids[i];
    }

    EXPECT_NE (dynamic_cast<krm::PercentParameter*> (drive.getParameters().getParameter ("smoothing")), nullptr);
    EXPECT_EQ (
        dynamic_cast<juce::AudioParameterChoice*> (drive.getParameters().getParameter ("n_stages"))->choices.size(), 4);
}

TEST (FuzzDriveTest, StageChoiceIsClampedToItsValidRange)
{
    // The raw value is truncated to a zero-based index, limited to 0..3, then raised by one: 2.9
    // gives index 2 and three stages, 7 gives index 3 and four. NaN must land on one stage.
    const std::pair<float, int> cases[] = {{0.0f, 1}, {1.0f, 2},  {2.9f, 3},          {3.0f, 4},
                                           {7.0f, 4}, {-2.0f, 1}, {std::nanf (""), 1}};

    for (auto [raw, stages] : cases)
        EXPECT_EQ (FuzzDrive::stageCountFor (raw), stages) << raw;
}

TEST (FuzzDriveTest, EveryStageCountKeepsThePolarityOfTheInput)
{
    for (int index = 0; index < 4; ++index)
    {
        FuzzDrive drive;
        fmtest::setPlainParameter (drive, "n_stages", (float) index);
        drive.prepareNode (blockSize, sampleRate);
        // Read before any block is processed, so prepareNode alone has to apply the choice.
        EXPECT_EQ (drive.getActiveStages(), index + 1);

        // With odd and even stage counts alike the sum must be positive; an inverted output would
        // make it negative.
        const auto run = runSine (drive, 0.002f);
        EXPECT_TRUE (run.finite);
        EXPECT_GT (run.correlation, 0.0) << "stages " << index + 1;
    }
}

TEST (FuzzDriveTest, SilenceStaysSilentAfterPrepareAndLevelZeroGivesExactZeros)
{
    FuzzDrive drive;
    EXPECT_LT (silentPeakAfterPrepare (drive), 1.0e-3f);

    // The default choice runs stages 0 and 1. They rest near 0.659 while the node's output stays
    // below 0.001, so the bias must not reach the output.
    for (int st = 0; st < 2; ++st)
        EXPECT_NEAR (drive.getCircuit().getStage (st).lastOutput[0], 0.659f, 0.01f); // bias point

    fmtest::setPlainParameter (drive, "level", 0.0f);
    // Preparing again after the change is what allows exact zeros to be demanded from the first
    // sample.
    drive.prepareNode (blockSize, sampleRate);
    juce::AudioBuffer<float> buffer (2, blockSize);
    fillSine (buffer, 0.5f, 440.0f, 0);
    drive.processNode (buffer);

    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < blockSize; ++i)
            ASSERT_EQ (buffer.getSample (c, i), 0.0f);
}

TEST (FuzzDriveTest, ChangingTheStageCountWarmsTheNewStageUpBeforeItIsHeard)
{
    FuzzDrive drive;
    drive.prepareNode (blockSize, sampleRate);
    // A stage not in use rests at its bias point too, as if it had run through the silence.
    EXPECT_NEAR (drive.getCircuit().getStage (2).lastOutput[0], 0.659f, 0.01f);

    // Set after prepareNode, so the step from two stages to four has to be picked up inside
    // processNode, within a single block.
    fmtest::setPlainParameter (drive, "n_stages", 3.0f);
    juce::AudioBuffer<float> buffer (2, blockSize);
    buffer.clear();
    drive.processNode (buffer);

    EXPECT_EQ (drive.getActiveStages(), 4);
    EXPECT_NEAR (drive.getCircuit().getStage (3).lastOutput[0], 0.659f, 0.01f);
    EXPECT_LT (buffer.getMagnitude (0, blockSize), 1.0e-3f); // no thump from an unsettled stage
}

TEST (FuzzDriveTest, HighQOnlyRefinesTheResult)
{
    FuzzDrive normal, refined;
    fmtest::setPlainParameter (refined, "high_q", 1.0f);
    normal.prepareNode (blockSize, sampleRate);
    refined.prepareNode (blockSize, sampleRate);

    // Square-wave edges are where four Newton steps from the previous sample have not yet converged.
    float maxDifference = 0.0f, peak = 0.0f;

    for (int block = 0; block < 20; ++block)
    {
        juce::AudioBuffer<float> a (2, blockSize);

        // The level flips every 24 samples, a 1 kHz square wave at 48 kHz. Counting from the first
        // block keeps the pattern whole, as 512 is not a multiple of 24.
        for (int i = 0; i < blockSize; ++i)
            for (int c = 0; c < 2; ++c)
                a.setSample (c, i, ((block * blockSize + i) / 24) % 2 == 0 ? 0.5f : -0.5f);

        juce::AudioBuffer<float> b (a);
        normal.processNode (a);
        refined.processNode (b);

        for (int i = 0; i < blockSize; ++i)
        {
            maxDifference = std::max (maxDifference, std::abs (a.getSample (0, i) - b.getSample (0, i)));
            peak = std::max (peak, std::abs (b.getSample (0, i)));
        }
    }

    // A difference of zero would mean "high_q" changes nothing; the upper bound of a tenth of the
    // peak keeps it a refinement and not another sound.
    EXPECT_GT (maxDifference, 0.0f);
    EXPECT_LT (maxDifference, 0.1f * peak);
}

TEST (FuzzDriveTest, HugeInputsStayFiniteAtTheHeaviestSettings)
{
    FuzzDrive drive;
    fmtest::setPlainParameter (drive, "n_stages", 3.0f);
    fmtest::setPlainParameter (drive, "high_q", 1.0f);
    fmtest::setPlainParameter (drive, "sustain", 1.0f);
    fmtest::setPlainParameter (drive, "harmonics", 1.0f);
    fmtest::setPlainParameter (drive, "smoothing", -1.0f);
    fmtest::setPlainParameter (drive, "level", 1.0f);
    drive.prepareNode (blockSize, 22050.0);
    EXPECT_TRUE (runSine (drive, 10.0f).finite);
}

//==============================================================================
TEST (FuzzClipperTest, IdentityAndParameterLayout)
{
    FuzzClipper clipper;
    EXPECT_EQ (clipper.getTypeUid(), "B7EDE606-ED59-4076-AC78-7E1CFE0A36B8");
    EXPECT_EQ (clipper.getCategory(), 1);
    EXPECT_TRUE (clipper.getName().isEmpty());

    const char* ids[] = {"on_off", "sustain", "harmonics", "smoothing", "clip1", "clip2", "level", "high_q"};
    const float defaults[] = {1.0f, 0.5f, 0.65f, 0.0f, 0.0f, 0.0f, 0.65f, 0.0f};
    const auto& processorParameters = clipper.getParameters().processor.getParameters();
    ASSERT_EQ (processorParameters.size(), 8);

    for (int i = 0; i < 8; ++i)
    {
        EXPECT_EQ (dynamic_cast<juce::RangedAudioParameter*> (processorParameters[i])->getParameterID(), ids[i]);
        EXPECT_NEAR (*clipper.getParameters().getRawParameterValue (ids[i]), defaults[i], 1.0e-6f) << ids[i];
    }
}

TEST (FuzzClipperTest, SymmetricSettingsReproduceAOneStageDriveWithTheSamePolarity)
{
    FuzzClipper clipper;
    FuzzDrive drive;
    // Choice 0 is one stage. The clipper's "clip1" and "clip2" stay at their default 0, and the
    // other shared controls have equal defaults, so the two outputs should agree within 0.1 %.
    fmtest::setPlainParameter (drive, "n_stages", 0.0f); // both at 470 pF with "smoothing" 0
    clipper.prepareNode (blockSize, sampleRate);
    drive.prepareNode (blockSize, sampleRate);

    const auto a = runSine (clipper, 0.3f);
    const auto b = runSine (drive, 0.3f);
    EXPECT_NEAR (a.peak, b.peak, 1.0e-3f * b.peak);
    EXPECT_NEAR (a.correlation, b.correlation, 1.0e-3 * std::abs (b.correlation));
    // Continues from the louder run without preparing; the blocks before the measured one give the
    // clipper time to settle at the low level.
    EXPECT_GT (runSine (clipper, 0.002f).correlation, 0.0);
}

TEST (FuzzClipperTest, SilenceLevelZeroAndAsymmetricExtremes)
{
    FuzzClipper clipper;
    EXPECT_LT (silentPeakAfterPrepare (clipper), 1.0e-3f);

    fmtest::setPlainParameter (clipper, "clip1", -1.0f);
    fmtest::setPlainParameter (clipper, "clip2", 1.0f);
    fmtest::setPlainParameter (clipper, "smoothing", -1.0f);
    fmtest::setPlainParameter (clipper, "sustain", 1.0f);
    clipper.prepareNode (blockSize, 44100.0);
    EXPECT_TRUE (runSine (clipper, 10.0f).finite);

    fmtest::setPlainParameter (clipper, "level", 0.0f);
    clipper.prepareNode (blockSize, sampleRate);
    juce::AudioBuffer<float> buffer (2, blockSize);
    fillSine (buffer, 0.5f, 440.0f, 0);
    clipper.processNode (buffer);
    EXPECT_EQ (buffer.getMagnitude (0, blockSize), 0.0f);
}

namespace
{
struct RestCase
{
    const char* name;
    // A factory and not a node, because the test needs a fresh, unprepared node for each sample
    // rate.
    std::function<std::unique_ptr<pdb::EffectBase>()> make;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// RestCase; failures then show the case name instead of raw bytes.
void PrintTo (const RestCase& c, std::ostream* os)
{
    *os << c.name;
}

std::unique_ptr<pdb::EffectBase> drive (float stagesIndex, bool highQ)
{
    auto node = std::make_unique<FuzzDrive>();
    fmtest::setPlainParameter (*node, "n_stages", stagesIndex);
    fmtest::setPlainParameter (*node, "high_q", highQ ? 1.0f : 0.0f);
    return node;
}

std::unique_ptr<pdb::EffectBase> clipper (float clip1, float clip2, float smoothing)
{
    auto node = std::make_unique<FuzzClipper>();
    fmtest::setPlainParameter (*node, "clip1", clip1);
    fmtest::setPlainParameter (*node, "clip2", clip2);
    fmtest::setPlainParameter (*node, "smoothing", smoothing);
    return node;
}

class FuzzRestTest : public ::testing::TestWithParam<RestCase>
{
};
} // namespace

// After preparing, at any rate, the node is where a long silence leaves it: silence comes out as exact zeros
// from the first sample, where a warm-up of a fixed count of samples left the stages' 11 ms coupling unsettled
// at high rates. After a loud note the output returns to zero without an offset: the 16 Hz output high-pass
// in float kept one of -88 dBFS at 48 kHz and -76 dBFS at 192 kHz.
TEST_P (FuzzRestTest, SilenceIsExactAfterPrepareAndLeavesNoOffsetAfterANote)
{
    for (const auto rate : {48000.0, 96000.0, 192000.0, 768000.0})
    {
        SCOPED_TRACE (rate);
        auto node = GetParam().make();
        node->prepareNode (blockSize, rate);
        juce::AudioBuffer<float> buffer (2, blockSize);

        // Rounds up to whole blocks: 0.05 s is 5 blocks at 48 kHz and 75 at 768 kHz.
        const auto blocks = [&] (double seconds) { return (int) std::ceil (seconds * rate / blockSize); };

        for (int b = 0; b < blocks (0.05); ++b)
        {
            buffer.clear();
            node->processNode (buffer);
            for (int c = 0; c < 2; ++c)
                ASSERT_EQ (buffer.getMagnitude (c, 0, blockSize), 0.0f) << "block " << b;
        }

        for (int b = 0; b < blocks (0.3); ++b)
        {
            // Unlike fillSine, this uses the rate under test and computes the phase in double, so
            // the note is 110 Hz at every rate.
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < blockSize; ++i)
                    buffer.setSample (c, i, 0.5f * (float) std::sin (2.0 * M_PI * 110.0 * (b * blockSize + i) / rate));
            node->processNode (buffer);
        }

        // The 16 Hz high-pass forgets the note within a second; what is left then is the offset.
        double sum = 0.0;
        long count = 0;
        for (int b = 0; b < blocks (1.5); ++b)
        {
            buffer.clear();
            node->processNode (buffer);
            // Averages roughly the last half second, blocks 94 to 140 at 48 kHz. A signed mean
            // lets alternating residue cancel while a constant offset remains.
            if (b >= blocks (1.0))
                for (int i = 0; i < blockSize; ++i, ++count)
                    sum += (double) buffer.getSample (0, i);
        }

        EXPECT_LT (std::abs (sum / (double) count), 1.0e-8); // -160 dBFS
    }
}

// The lambdas delay building the nodes until the test body calls make. The first argument of drive
// is the choice index, so 3 means four stages.
INSTANTIATE_TEST_SUITE_P (Nodes, FuzzRestTest,
                          ::testing::Values (RestCase{"drive, two stages", [] { return drive (1.0f, false); }},
                                             RestCase{"drive, four stages, high q", [] { return drive (3.0f, true); }},
                                             RestCase{"drive, one stage", [] { return drive (0.0f, false); }},
                                             RestCase{"clipper", [] { return clipper (0.0f, 0.0f, 0.0f); }},
                                             RestCase{"clipper, asymmetric",
                                                      [] { return clipper (0.7f, -0.6f, 0.8f); }},
                                             RestCase{"clipper, no capacitor, no forward diode",
                                                      [] { return clipper (-1.0f, 0.3f, -1.0f); }}));
