/*
 * Tests the state variable filter from its bare arithmetic up to the complete node. The core tests
 * drive the per-sample function with coefficients and mode weights and measure its gain with
 * sines. The node tests set parameters, prepare the filter and then process blocks, checking
 * responses, cutoff glides and stability near Nyquist. The last tests load saved states and check
 * how the version number decides whether multi mode stays on.
 */
#include <gtest/gtest.h>

#include "SineResponse.h"
#include "StageTestHelpers.h"
#include "effects/StateVariableFilter.h"

#include <cmath>
#include <limits>

namespace
{
// One filter channel with its own coefficients, weights and two state values. The state carries
// over from sample to sample, and a new probe starts from zero.
struct SvfProbe
{
    pdb::SvfCoefficients c;
    pdb::SvfWeights w;
    float s1 = 0.0f, s2 = 0.0f;

    SvfProbe (float cutoff, float q, float position, float fs)
    {
        c.setCutoff (cutoff, fs);
        c.setQ (q);
        c.update();
        w = pdb::SvfWeights::fromPosition (position);
    }

    double responseDb (double frequency, double fs)
    {
        return fmtest::sineResponseDb ([this] (float x) { return pdb::svfProcessSample (x, s1, s2, c, w); }, frequency,
                                       fs);
    }
};
} // namespace

TEST (SvfCore, ModeWeights)
{
    struct Case
    {
        float position, lp, bp, hp;
    };
    // This is sin (pi / 4), about 0.7071. At position 0.25, halfway between low-pass and
    // band-pass, the low-pass weight is 0.7071 and the band-pass weight is 1.41421 * 0.7071 = 1.
    const float s = std::sin (0.78539816f);
    for (const auto& k : {Case{0.0f, 1.0f, 0.0f, 0.0f}, Case{0.5f, 0.0f, 1.41421354f, 0.0f},
                          Case{1.0f, 0.0f, 0.0f, 1.0f}, Case{0.25f, s, 1.0f, 0.0f}, Case{0.75f, 0.0f, 1.0f, s}})
    {
        const auto w = pdb::SvfWeights::fromPosition (k.position);
        EXPECT_NEAR (w.lowPass, k.lp, 1.0e-6f) << k.position;
        EXPECT_NEAR (w.bandPass, k.bp, 1.0e-6f) << k.position;
        EXPECT_NEAR (w.highPass, k.hp, 1.0e-6f) << k.position;
    }
}

// The mode numbers do not follow the order of the positions: 0 is low-pass at 0, 1 is high-pass at
// 1 and 2 is band-pass at 0.5. A fraction is dropped, so 2.5 counts as 2, and numbers out of range
// or not a number fall back to low-pass.
TEST (SvfCore, ModeChoicePositionsIncludingDamagedValues)
{
    EXPECT_EQ (pdb::svfModePosition (0.0f), 0.0f);
    EXPECT_EQ (pdb::svfModePosition (1.0f), 1.0f);
    EXPECT_EQ (pdb::svfModePosition (2.0f), 0.5f);
    EXPECT_EQ (pdb::svfModePosition (2.5f), 0.5f);
    EXPECT_EQ (pdb::svfModePosition (3.0f), 0.0f);
    EXPECT_EQ (pdb::svfModePosition (-1.0f), 0.0f);
    EXPECT_EQ (pdb::svfModePosition (std::numeric_limits<float>::quiet_NaN()), 0.0f);
    EXPECT_EQ (pdb::svfModePosition (1.0e30f), 0.0f);
}

TEST (SvfCore, ResponsesOfTheProductSettings)
{
    constexpr float fs = 48000.0f;
    EXPECT_NEAR (SvfProbe (1000.0f, 0.7071f, 0.5f, fs).responseDb (1000.0, fs), 0.0, 0.05); // band-pass peak
    EXPECT_NEAR (SvfProbe (40.0f, 0.7071f, 1.0f, fs).responseDb (1000.0, fs), 0.0, 0.05);   // high-pass
    // 10 Hz lies two octaves below the cutoff. A second-order high-pass falls to about (10 / 40)^2
    // = 1/16 there, or -24 dB, so the limit of -20 leaves some room.
    EXPECT_LT (SvfProbe (40.0f, 0.7071f, 1.0f, fs).responseDb (10.0, fs), -20.0);
    EXPECT_NEAR (SvfProbe (16000.0f, 0.7071f, 0.0f, fs).responseDb (1000.0, fs), 0.0, 0.05); // low-pass
    // At its cutoff a second-order low-pass has a gain equal to Q, and 0.7071 is -3.01 dB.
    EXPECT_NEAR (SvfProbe (1000.0f, 0.7071f, 0.0f, fs).responseDb (1000.0, fs), -3.01, 0.05);
}

TEST (SvfCore, CutoffsAtOrAboveNyquistStayStable)
{
    for (float fs : {22050.0f, 32000.0f})
        for (float cutoff : {14000.0f, 0.5f * fs, 20000.0f})
            for (float position : {0.0f, 0.5f, 1.0f})
            {
                SvfProbe probe (cutoff, 5.0f, position, fs);
                // Above Nyquist the plain tangent would turn negative: 14000 Hz at 22050 Hz gives
                // an angle of about 1.99, past pi / 2. A positive g shows that the cutoff was
                // limited first.
                EXPECT_GT (probe.c.g, 0.0f);
                EXPECT_TRUE (std::isfinite (probe.c.g));
                float peak = 0.0f;
                for (int i = 0; i < 20000; ++i)
                    peak = std::max (peak, std::abs (pdb::svfProcessSample ((i & 1) ? 1.0f : -1.0f, probe.s1, probe.s2,
                                                                            probe.c, probe.w)));
                EXPECT_TRUE (std::isfinite (peak));
                EXPECT_LT (peak, 10.0f) << fs << " " << cutoff << " " << position;
            }

    // A cutoff well below Nyquist must come back unchanged; only the one beyond 11025 Hz is pulled
    // under it.
    EXPECT_EQ (pdb::SvfCoefficients::limitCutoff (8000.0f, 22050.0f), 8000.0f);
    EXPECT_LT (pdb::SvfCoefficients::limitCutoff (14000.0f, 22050.0f), 11025.0f);
}

//==============================================================================

TEST (StateVariableFilter, NodeFactsAndParameterRanges)
{
    pdb::StateVariableFilter filter;
    EXPECT_EQ (filter.getTypeUid(), "77AF8C36-B449-4CB9-9557-7A14C2C2E0DE");
    EXPECT_EQ (filter.getCategory(), 2);
    EXPECT_TRUE (filter.getName().isEmpty());
    EXPECT_EQ (filter.getNumChannels(), 2);

    auto* q = dynamic_cast<krm::FloatParameter*> (filter.getParameters().getParameter ("q_value"));
    ASSERT_NE (q, nullptr);
    EXPECT_NEAR (q->convertFrom0to1 (0.5f), 0.7071f, 1.0e-3f);
    EXPECT_EQ (static_cast<juce::AudioProcessorParameter*> (q)->getText (q->convertTo0to1 (0.7071f), 100), "0.71");
    auto* freq = dynamic_cast<krm::FreqHzParameter*> (filter.getParameters().getParameter ("freq"));
    ASSERT_NE (freq, nullptr);
    EXPECT_NEAR (freq->convertFrom0to1 (0.5f), 2000.0f, 1.0f);
    EXPECT_NEAR (freq->getModulatedValue(), 8000.0f, 0.01f);
    EXPECT_NE (filter.getParameters().getRawParameterValue ("multi_mode"), nullptr);
    // Multi mode is on by default, so tests of the plain mode choice have to switch it off first.
    EXPECT_EQ (filter.getParameters().getRawParameterValue ("multi_mode")->load(), 1.0f);
}

TEST (StateVariableFilter, ModeResponsesThroughTheNode)
{
    struct Case
    {
        int mode;
        float cutoff;
        double frequency, expectedDb, toleranceDb;
    };
    for (const auto& c : {Case{2, 1000.0f, 1000.0, 0.0, 0.05}, Case{1, 40.0f, 1000.0, 0.0, 0.05},
                          Case{1, 40.0f, 10.0, -24.0, 1.0}, Case{0, 16000.0f, 1000.0, 0.0, 0.05}})
    {
        for (int channels : {1, 2})
        {
            // A fresh filter for each channel count, so no filter state is left from the run
            // before. The parameters are set before prepareNode(), which makes the filter start at
            // the wanted cutoff instead of gliding to it.
            pdb::StateVariableFilter filter;
            fmtest::setPlainParameter (filter, "multi_mode", 0.0f);
            fmtest::setPlainParameter (filter, "mode", (float) c.mode);
            fmtest::setPlainParameter (filter, "freq", c.cutoff);
            filter.prepareNode (512, 48000.0);

            juce::AudioBuffer<float> scratch;
            const auto db = fmtest::blockSineResponseDb (fmtest::nodeBlockProcess (filter, scratch, channels),
                                                         c.frequency, 48000.0, 512, 1.0);
            EXPECT_NEAR (db, c.expectedDb, c.toleranceDb) << "mode " << c.mode << " at " << c.frequency << " Hz";
        }
    }
}

TEST (StateVariableFilter, MultiModePositionSetsTheWeights)
{
    pdb::StateVariableFilter filter;
    fmtest::setPlainParameter (filter, "multi_mode_type", 0.25f);
    filter.prepareNode (256, 48000.0);
    juce::AudioBuffer<float> buffer (2, 256);
    buffer.clear();
    // The weights are read after a block has been processed, even a silent one, and must match
    // those of the core test for position 0.25.
    filter.processNode (buffer);

    EXPECT_NEAR (filter.getWeights().lowPass, std::sin (0.78539816f), 1.0e-6f);
    EXPECT_NEAR (filter.getWeights().bandPass, 1.0f, 1.0e-6f);
    EXPECT_NEAR (filter.getWeights().highPass, 0.0f, 1.0e-6f);
}

TEST (StateVariableFilter, CutoffJumpGlidesGeometricallyOverTenMilliseconds)
{
    pdb::StateVariableFilter filter;
    fmtest::setPlainParameter (filter, "freq", 100.0f);
    // At 48 kHz the 10 ms glide takes 480 samples, so with blocks of 240 the first block after the
    // jump ends exactly at its midpoint.
    filter.prepareNode (240, 48000.0);
    juce::AudioBuffer<float> buffer (2, 240);
    buffer.clear();
    filter.processNode (buffer);
    EXPECT_FALSE (filter.isGliding());

    fmtest::setPlainParameter (filter, "freq", 10000.0f);
    filter.processNode (buffer); // half of the 480-sample glide
    EXPECT_TRUE (filter.isGliding());
    EXPECT_NEAR (filter.getCutoff(), 1000.0f, 1.0f); // the geometric midpoint of 100 Hz and 10 kHz
    // The coefficients must follow the gliding cutoff and not the target: near 1000 Hz g is about
    // 0.0655.
    EXPECT_NEAR (filter.getCoefficients().g, std::tan (3.14159274f * filter.getCutoff() / 48000.0f), 1.0e-6f);

    filter.processNode (buffer);
    EXPECT_NEAR (filter.getCutoff(), 10000.0f, 0.5f);
    // The cutoff has arrived by the end of the second block; the glide is required to report its
    // end only after one more.
    filter.processNode (buffer);
    EXPECT_FALSE (filter.isGliding());
}

TEST (StateVariableFilter, SilenceAfterPrepareStaysSilent)
{
    pdb::StateVariableFilter filter;
    filter.prepareNode (128, 44100.0);
    juce::AudioBuffer<float> buffer (2, 128);
    buffer.clear();
    for (int b = 0; b < 10; ++b)
    {
        filter.processNode (buffer);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 128; ++i)
                ASSERT_EQ (buffer.getSample (ch, i), 0.0f);
    }
}

TEST (StateVariableFilter, LowPassNearNyquistOnSlowDevicesStaysStable)
{
    // The product's low-pass default (about 16 kHz) on a 22.05 kHz device without oversampling.
    pdb::StateVariableFilter filter;
    fmtest::setPlainParameter (filter, "multi_mode", 0.0f);
    fmtest::setPlainParameter (filter, "freq", 16000.0f);
    fmtest::setPlainParameter (filter, "q_value", 5.0f);
    filter.prepareNode (256, 22050.0);

    // A fixed seed gives the same noise in every run, so a failure can be repeated.
    juce::Random random (7);
    juce::AudioBuffer<float> buffer (2, 256);
    float peak = 0.0f;
    for (int b = 0; b < 200; ++b)
    {
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 256; ++i)
                buffer.setSample (ch, i, random.nextFloat() * 2.0f - 1.0f);
        filter.processNode (buffer);
        peak = std::max (peak, buffer.getMagnitude (0, 256));
    }
    EXPECT_TRUE (std::isfinite (peak));
    EXPECT_LT (peak, 10.0f);
    // Limiting the cutoff for the coefficients must not write back to the parameter, or the user's
    // 16 kHz would be lost. getValue() is normalised, so the expected value is converted too.
    EXPECT_NEAR (filter.getParameters().getParameter ("freq")->getValue(),
                 filter.getParameters().getParameter ("freq")->convertTo0to1 (16000.0f),
                 1.0e-6f); // the parameter keeps its value
}

TEST (StateVariableFilter, UnreadableOldStateChangesNothing)
{
    pdb::StateVariableFilter filter;
    const juce::XmlElement other ("SomethingElse");
    for (const auto* xml : {&other, static_cast<const juce::XmlElement*> (nullptr)})
    {
        // Version 1.0.0 is one for which a readable state would switch multi mode off. Its staying
        // on shows that neither a foreign tag nor a null pointer gets as far as that upgrade step.
        filter.setStateFromXml (xml, krm::parseVersion ("1.0.0"), true);
        EXPECT_EQ (filter.getParameters().getRawParameterValue ("multi_mode")->load(), 1.0f);
    }
}

namespace
{
struct VersionCase
{
    const char* version;
    bool multiModeAfterLoad;
};

// GoogleTest finds this function through the namespace of its argument, so it has to stay beside
// VersionCase. It makes failure messages show the version.
void PrintTo (const VersionCase& c, std::ostream* os)
{
    *os << c.version;
}

class StateVariableFilterUpgrade : public ::testing::TestWithParam<VersionCase>
{
};
} // namespace

TEST_P (StateVariableFilterUpgrade, OldStatesSwitchMultiModeOff)
{
    // The source keeps multi mode at its default, on, so the saved state says on as well. If it is
    // off after loading, the version given to the load call caused that.
    pdb::StateVariableFilter source;
    fmtest::setPlainParameter (source, "multi_mode_type", 0.75f);
    const auto xml = source.createStateXml();

    pdb::StateVariableFilter target;
    int notifications = 0;
    struct Listener : juce::AudioProcessorParameter::Listener
    {
        int& count;
        explicit Listener (int& c)
            : count (c)
        {
        }
        void parameterValueChanged (int, float) override { ++count; }
        void parameterGestureChanged (int, bool) override {}
    } listener (notifications);
    target.getParameters().getParameter ("multi_mode")->addListener (&listener);

    target.setStateFromXml (xml.get(), krm::parseVersion (GetParam().version), false);
    // The listener is destroyed before the target, so it is taken off here; otherwise the target
    // would keep a pointer to a dead object.
    target.getParameters().getParameter ("multi_mode")->removeListener (&listener);

    EXPECT_EQ (target.getParameters().getRawParameterValue ("multi_mode")->load() == 1.0f,
               GetParam().multiModeAfterLoad);
    EXPECT_NEAR (target.getParameters().getRawParameterValue ("multi_mode_type")->load(), 0.75f, 1.0e-6f);
    // The target also starts with multi mode on, so switching it off is a real change and must
    // reach the listeners. For newer versions the value stays as it was and no count is required.
    if (!GetParam().multiModeAfterLoad)
    {
        EXPECT_GE (notifications, 1);
    }
}

INSTANTIATE_TEST_SUITE_P (Versions, StateVariableFilterUpgrade,
                          ::testing::Values (VersionCase{"1.0.0", false}, VersionCase{"1.0.1", false},
                                             VersionCase{"0.9.9", false}, VersionCase{"1.0.2", true},
                                             VersionCase{"1.1.0", true}, VersionCase{"2.0.0", true}));
