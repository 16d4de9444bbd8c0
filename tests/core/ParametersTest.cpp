/*
 * Checks how parameters turn values into text, read typed text back and build their ranges,
 * defaults and modulation. Two tables drive the plain conversion functions: each row carries a
 * function pointer, an input and the expected result, and one parameterised test per direction
 * calls it. The remaining tests create real parameters through the add functions, which append to
 * a ParameterList, and then go through the calls a host makes with normalised values from 0 to 1.
 * The tests share no state, since each builds its own list.
 */
#include <gtest/gtest.h>

#include "core/Parameters.h"

#include <cmath>
#include <ostream>

namespace
{
using krm::ParamUtils::ParameterList;
namespace pu = krm::ParamUtils;

// Fixes the fader limits at -96 and +6 dB, so that the three-argument conversion fits the
// one-argument function pointer in TextCase. faderParse does the same for ParseCase, and both must
// use the same limits for the two tables to be inverses.
juce::String faderText (float position)
{
    return pu::volumeFaderValueToText (position, -96.0f, 6.0f);
}
float faderParse (const juce::String& text)
{
    return pu::volumeFaderTextToValue (text, -96.0f, 6.0f);
}

//==============================================================================
struct TextCase
{
    const char* kind;
    juce::String (*toText) (float);
    float value;
    const char* expected;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// TextCase. Without it a failing row is reported as raw bytes.
void PrintTo (const TextCase& c, std::ostream* os)
{
    *os << c.kind << " text of " << c.value;
}

class ValueToText : public ::testing::TestWithParam<TextCase>
{
};

TEST_P (ValueToText, GivesTheKindsText)
{
    const auto& c = GetParam();
    EXPECT_EQ (c.toText (c.value), juce::String (c.expected));
}

// The rows sit on the edges of each rule. Hertz turn into kHz only above 1000, while milliseconds
// turn into seconds at 1000 itself. Percent cuts towards zero, so 0.999 gives 99% and -0.255 gives
// -25%; 0.29 must still give 29%, although 0.29f is slightly below 0.29. The fader rows follow dB
// = 6 + 20 ln(position): 0.5 gives 6 - 13.86 = -7.9 dB, and 0.00609 gives about -96.02, which is
// under the lower limit and so reads -inf. Values that would round to zero drop sign and decimal:
// 0.74 is -0.02 dB, shown as 0 dB.
INSTANTIATE_TEST_SUITE_P (
    Parameters, ValueToText,
    ::testing::Values (TextCase{"freq", pu::freqHzValueToText, 1000.0f, "1000.00 Hz"},
                       TextCase{"freq", pu::freqHzValueToText, 1000.5f, "1.00 kHz"},
                       TextCase{"freq", pu::freqHzValueToText, 1500.0f, "1.50 kHz"},
                       TextCase{"freq", pu::freqHzValueToText, 20.0f, "20.00 Hz"},
                       TextCase{"percent", pu::percentValueToText, 0.5f, "50%"},
                       TextCase{"percent", pu::percentValueToText, 0.999f, "99%"},
                       TextCase{"percent", pu::percentValueToText, -0.255f, "-25%"},
                       TextCase{"percent", pu::percentValueToText, 0.005f, "0%"},
                       TextCase{"percent", pu::percentValueToText, 0.29f, "29%"},
                       TextCase{"time", pu::timeMsValueToText, 999.99f, "999.99 ms"},
                       TextCase{"time", pu::timeMsValueToText, 1000.0f, "1.00 s"},
                       TextCase{"time", pu::timeMsValueToText, 2500.0f, "2.50 s"},
                       TextCase{"gain", pu::gainDBValueToText, -6.0f, "-6.00 dB"},
                       TextCase{"gain", pu::gainDBValueToText, 0.0f, "0.00 dB"},
                       TextCase{"plain", pu::plainValueToText, 440.0f, "440.00"},
                       TextCase{"plain", pu::plainValueToText, 0.5f, "0.50"},
                       TextCase{"fader", faderText, 1.0f, "+6.0 dB"}, TextCase{"fader", faderText, 0.7408182f, "0 dB"},
                       TextCase{"fader", faderText, 0.74f, "0 dB"}, TextCase{"fader", faderText, 0.745f, "+0.1 dB"},
                       TextCase{"fader", faderText, 0.5f, "-7.9 dB"}, TextCase{"fader", faderText, 0.25f, "-21.7 dB"},
                       TextCase{"fader", faderText, 0.0061f, "-96.0 dB"},
                       TextCase{"fader", faderText, 0.00609f, "-inf"}, TextCase{"fader", faderText, 0.0f, "-inf"}));

//==============================================================================
struct ParseCase
{
    const char* kind;
    float (*parse) (const juce::String&);
    const char* text;
    float expected;
};

// Serves failure messages in the same way as the overload for TextCase.
void PrintTo (const ParseCase& c, std::ostream* os)
{
    *os << c.kind << " parse of \"" << c.text << '"';
}

class TextToValue : public ::testing::TestWithParam<ParseCase>
{
};

TEST_P (TextToValue, ReadsTheKindsText)
{
    const auto& c = GetParam();
    EXPECT_FLOAT_EQ (c.parse (c.text), c.expected);
}

// Typed units are matched narrowly. Only a small k multiplies a frequency by 1000, so "2.5K" stays
// 2.5, and seconds need the space before the s, so "1.5s" is 1.5 ms. Percent input is divided by
// 100 even when it looks like a fraction: "0.5" gives 0.005. Fader text uses position = exp((dB -
// 6) / 20), so -6 gives exp(-0.6) = 0.5488. Input outside the limits lands on the ends: -120 gives
// 0 and +20 gives 1.
INSTANTIATE_TEST_SUITE_P (Parameters, TextToValue,
                          ::testing::Values (ParseCase{"freq", pu::freqHzTextToValue, "2.5k", 2500.0f},
                                             ParseCase{"freq", pu::freqHzTextToValue, "2.5 kHz", 2500.0f},
                                             ParseCase{"freq", pu::freqHzTextToValue, "2.5khz", 2500.0f},
                                             ParseCase{"freq", pu::freqHzTextToValue, "2.5K", 2.5f},
                                             ParseCase{"freq", pu::freqHzTextToValue, "2.5 KHZ", 2.5f},
                                             ParseCase{"freq", pu::freqHzTextToValue, "1.00 kHz", 1000.0f},
                                             ParseCase{"freq", pu::freqHzTextToValue, "440.00 Hz", 440.0f},
                                             ParseCase{"freq", pu::freqHzTextToValue, "no number", 0.0f},
                                             ParseCase{"percent", pu::percentTextToValue, "50%", 0.5f},
                                             ParseCase{"percent", pu::percentTextToValue, "50", 0.5f},
                                             ParseCase{"percent", pu::percentTextToValue, "0.5", 0.005f},
                                             ParseCase{"time", pu::timeMsTextToValue, "1.5 s", 1500.0f},
                                             ParseCase{"time", pu::timeMsTextToValue, "1.5s", 1.5f},
                                             ParseCase{"time", pu::timeMsTextToValue, "2 Seconds", 2000.0f},
                                             ParseCase{"time", pu::timeMsTextToValue, "250 ms", 250.0f},
                                             ParseCase{"gain", pu::gainDBTextToValue, " -6.00 dB", -6.0f},
                                             ParseCase{"plain", pu::plainTextToValue, "1e2", 100.0f},
                                             // Typed decibels go through the inverse of the fader's display.
                                             ParseCase{"fader", faderParse, "-6", 0.54881164f},
                                             ParseCase{"fader", faderParse, "0 dB", 0.7408182f},
                                             ParseCase{"fader", faderParse, "+6.0 dB", 1.0f},
                                             ParseCase{"fader", faderParse, "+3.5", 0.88249690f},
                                             ParseCase{"fader", faderParse, "-7.9 dB", 0.49907446f},
                                             ParseCase{"fader", faderParse, "-inf", 0.0f},
                                             ParseCase{"fader", faderParse, " -INF ", 0.0f},
                                             ParseCase{"fader", faderParse, "-120", 0.0f},
                                             ParseCase{"fader", faderParse, "+20 dB", 1.0f}));

//==============================================================================
TEST (Parameters, VolumeFaderTypedTextRoundTripsThroughTheHostInterface)
{
    ParameterList list;
    pu::addVolumeFaderParameter (list, "out_level", "Output");
    auto& fader = *list[0];

    EXPECT_EQ (fader.getText (fader.getDefaultValue(), 0), "0 dB");

    // The values cover signs, a missing unit and a point near the lower limit.
    for (const auto* typed : {"-6", "-6 dB", "+3.5", "-21.7 dB", "-90"})
    {
        // The fader's own range is 0 to 1, so the normalised value is also its position. The text
        // has one decimal, which can move a value by 0.05 dB; the tolerance adds a little for
        // float error.
        const auto position = fader.getValueForText (typed);
        EXPECT_NEAR (fader.getText (position, 0).getFloatValue(), juce::String (typed).getFloatValue(), 0.051f)
            << typed;
    }

    EXPECT_EQ (fader.getText (fader.getValueForText ("-inf"), 0), "-inf");
}

TEST (Parameters, HostsMaximumTextLengthNeverShortensATextAndTypedTextMapsThroughTheRange)
{
    ParameterList list;
    pu::addFreqHzParameter (list, "freq", "", 20.0f, 20000.0f, 2000.0f, 440.0f);
    auto& freq = *list[0];

    // The second argument is the maximum length a host asks for. The text has nine characters and
    // must come back whole even for 3 or 1.
    EXPECT_EQ (freq.getText (freq.convertTo0to1 (440.0f), 3), "440.00 Hz");
    EXPECT_EQ (freq.getText (freq.convertTo0to1 (440.0f), 1), "440.00 Hz");
    // getValueForText returns a normalised value, so it has to go back through the range before it
    // can be compared in Hz.
    EXPECT_NEAR (freq.convertFrom0to1 (freq.getValueForText ("2.5k")), 2500.0f, 0.01f);
}

TEST (Parameters, FrequencySkewCentresTheControlAndDefaultQueryIsNormalised)
{
    ParameterList list;
    pu::addFreqHzParameter (list, "freq", "", 20.0f, 20000.0f, 2000.0f, 2000.0f);
    auto* freq = dynamic_cast<krm::FreqHzParameter*> (list[0].get());
    ASSERT_NE (freq, nullptr);

    // The skew that puts the centre at 0.5 is ln(0.5) / ln((2000 - 20) / (20000 - 20)) = -0.6931 /
    // -2.3116 = 0.2998.
    EXPECT_NEAR (freq->getNormalisableRange().skew, 0.2998f, 0.001f);
    EXPECT_NEAR (freq->convertTo0to1 (2000.0f), 0.5f, 1.0e-5f);
    // The default was given as 2000 Hz but is reported normalised, so it equals the centre
    // position here.
    EXPECT_NEAR (freq->getDefaultValue(), 0.5f, 1.0e-5f);
    EXPECT_NEAR (freq->get(), 2000.0f, 0.01f);
    EXPECT_EQ (freq->getModulationRange().skew, freq->getNormalisableRange().skew);
}

TEST (Parameters, CreatorsBuildTheirRangesAndDefaults)
{
    ParameterList list;
    pu::addPercentParameter (list, "pct", "", 0.25f);
    pu::addBipolarPercentParameter (list, "bi", "");
    pu::addGainDBParameter (list, "gain", "", -60.0f, 12.0f, -6.0f);
    pu::addTimeMsParameter (list, "time", "", juce::NormalisableRange<float> (1.0f, 3000.0f, 0.0f, 0.5f), 1500.0f);
    pu::addVolumeFaderParameter (list, "fader", "");
    // The loop below indexes both the list and the expected table, so a wrong count has to end the
    // test here.
    ASSERT_EQ (list.size(), 5u);

    struct Expected
    {
        float start, end, defaultPlain;
        const char* defaultText;
    };
    // The rows stand in the order of the add calls above. The defaults are plain values, not
    // normalised ones.
    const Expected expected[] = {
        {0.0f, 1.0f, 0.25f, "25%"},         {-1.0f, 1.0f, 0.0f, "0%"},        {-60.0f, 12.0f, -6.0f, "-6.00 dB"},
        {1.0f, 3000.0f, 1500.0f, "1.50 s"}, {0.0f, 1.0f, 0.7408182f, "0 dB"},
    };

    for (size_t i = 0; i < list.size(); ++i)
    {
        const auto& p = *list[i];
        const auto& range = p.getNormalisableRange();
        SCOPED_TRACE (p.paramID);
        EXPECT_EQ (range.start, expected[i].start);
        EXPECT_EQ (range.end, expected[i].end);
        EXPECT_NEAR (p.convertFrom0to1 (p.getDefaultValue()), expected[i].defaultPlain, 1.0e-3f);
        EXPECT_EQ (p.getCurrentValueAsText(), expected[i].defaultText);
        EXPECT_TRUE (p.getName (100).isEmpty());
    }

    auto* fader = dynamic_cast<krm::VolumeFaderParameter*> (list[4].get());
    ASSERT_NE (fader, nullptr);
    EXPECT_EQ (fader->minDb, -96.0f);
    EXPECT_EQ (fader->maxDb, 6.0f);
}

TEST (Parameters, FloatParametersAreModulatableBoolParametersAreNot)
{
    ParameterList list;
    pu::addPercentParameter (list, "pct", "", 0.8f);
    pu::addGainDBParameter (list, "gain", "", -60.0f, 12.0f, 0.0f);
    krm::BoolParameter boolParam ("bypass", "Bypass", false);

    for (auto& p : list)
    {
        // The list holds the parameters by a base type, so the mixin is reached by a cross cast,
        // which gives null for a parameter that lacks it.
        auto* mixin = dynamic_cast<krm::ParamUtils::ModParameterMixin*> (p.get());
        ASSERT_NE (mixin, nullptr);
        EXPECT_TRUE (mixin->isModulatable());
        EXPECT_EQ (mixin->reservedQuery(), 0);
    }

    auto& pct = dynamic_cast<krm::FloatParameter&> (*list[0]);
    EXPECT_FLOAT_EQ (pct.getModulatedValue(), 0.8f);
    pct.setModulationAmount (2.5); // stored unclamped; the modulated value clamps
    EXPECT_FLOAT_EQ (pct.getModulationAmount(), 2.5f);
    EXPECT_FLOAT_EQ (pct.getModulatedValue(), 1.0f);
    // Modulation must leave the parameter's own value alone; only getModulatedValue shows it.
    EXPECT_FLOAT_EQ (pct.get(), 0.8f);

    EXPECT_FALSE (boolParam.isModulatable());
    // A parameter that is not modulatable takes the call, but its value must not change.
    boolParam.setModulationAmount (1.0);
    EXPECT_FALSE (boolParam.get());
    const juce::AudioProcessorParameter& asHostSeesIt = boolParam;
    EXPECT_EQ (asHostSeesIt.getText (1.0f, 10), "On");
}
} // namespace
