/*
 * Converts parameter values to display text and typed text back, and builds the parameters that
 * carry these conversions. The add functions construct a typed parameter and append it to the
 * caller's list, which then owns it. The typed classes choose a pair of text functions and pass it
 * to FloatParameter, which hands the pair to JUCE and keeps its own copy of the range. Modulation
 * is a separate atomic offset, applied through that copy on each read, so the host's value stays
 * as it was set.
 */
#include "core/Parameters.h"

#include <cmath>

namespace krm
{
namespace ParamUtils
{
namespace
{
juce::String twoDecimals (float value)
{
    return juce::String ((double) value, 2);
}

// Reads the number at the start of the text and ignores what follows, so "2.5 kHz" gives 2.5; text
// that starts with no number gives 0.
float leadingNumber (const juce::String& text)
{
    return (float) text.getDoubleValue();
}
} // namespace

juce::String freqHzValueToText (float hz)
{
    // Exactly 1000 stays in hertz ("1000.00 Hz"), while 1500 becomes "1.50 kHz".
    if (hz <= 1000.0f)
        return twoDecimals (hz) + " Hz";

    return twoDecimals (hz / 1000.0f) + " kHz";
}

float freqHzTextToValue (const juce::String& text)
{
    const auto value = leadingNumber (text);

    // Only these exact endings mean kilohertz: "2.5K" or "2.5 KHZ" stay 2.5 Hz.
    if (text.getLastCharacter() == 'k' || text.endsWith ("kHz") || text.endsWith ("khz"))
        return value * 1000.0f;

    return value;
}

juce::String percentValueToText (float proportion)
{
    // The cast drops the fraction instead of rounding: 0.299 shows as "29%" and -0.299 as "-29%".
    const float scaled = proportion * 100.0f;
    return juce::String ((int) scaled) + "%";
}

float percentTextToValue (const juce::String& text)
{
    // Typed numbers are percent with or without the sign: "50" and "50%" both give 0.5.
    return leadingNumber (text) / 100.0f;
}

juce::String gainDBValueToText (float dB)
{
    return twoDecimals (dB) + " dB";
}

float gainDBTextToValue (const juce::String& text)
{
    return leadingNumber (text);
}

juce::String timeMsValueToText (float ms)
{
    // Unlike the frequency text, the limit itself already switches units: 1000 shows as "1.00 s".
    if (ms < 1000.0f)
        return twoDecimals (ms) + " ms";

    return twoDecimals (ms / 1000.0f) + " s";
}

float timeMsTextToValue (const juce::String& text)
{
    const auto value = leadingNumber (text);

    // The space before the "s" matters: it keeps "250.00 ms" out of this branch, while "1.50 s"
    // gives 1500.
    if (text.endsWith (" s") || text.endsWith (" S") || text.endsWith (" seconds") || text.endsWith (" Seconds"))
        return value * 1000.0f;

    return value;
}

juce::String plainValueToText (float value)
{
    return twoDecimals (value);
}

float plainTextToValue (const juce::String& text)
{
    return leadingNumber (text);
}

juce::String volumeFaderValueToText (float position, float minDb, float maxDb)
{
    const float dB = volumeFaderToDecibels (position, minDb, maxDb);

    // Tested before the sign is chosen, so values next to zero never show as "+0.0 dB" or "-0.0
    // dB".
    if (std::abs (dB) < 0.1f)
        return "0 dB";

    // Position 0 maps to exactly minDb, so the comparison has to include equality.
    if (dB <= minDb)
        return "-inf";

    // Only the plus needs adding, as negative numbers bring their own sign: position 0.5 gives 20
    // ln(0.5) + 6, shown as "-7.9 dB" with a 6 dB top.
    return (dB >= 0.0f ? "+" : "") + juce::String ((double) dB, 1) + " dB";
}

float volumeFaderTextToValue (const juce::String& text, float minDb, float maxDb)
{
    // The fader shows decibels, so typed text is read as decibels too: a plain number taken as a position
    // would turn "-6" into silence.
    const auto trimmed = text.trim();

    if (trimmed.startsWithIgnoreCase ("-inf"))
        return 0.0f;

    const auto dB = leadingNumber (trimmed);

    // A NaN fails every ordinary comparison, so it needs its own test to end at 0 too.
    if (std::isnan (dB) || dB <= minDb)
        return 0.0f;

    // Solves dB = 20 ln(x) + maxDb for x: "-6" with a 6 dB top gives e^(-12/20), about 0.549. The
    // limit holds levels above maxDb at 1.
    return juce::jlimit (0.0f, 1.0f, std::exp ((dB - maxDb) / 20.0f));
}
} // namespace ParamUtils

//==============================================================================
FloatParameter::FloatParameter (const juce::ParameterID& parameterID, const juce::String& parameterName,
                                const juce::NormalisableRange<float>& normalisableRange, float defaultValue,
                                ParamUtils::ValueToText valueToText, ParamUtils::TextToValue textToValue)
    : juce::AudioParameterFloat (
          parameterID, parameterName, normalisableRange, defaultValue,
          juce::AudioParameterFloatAttributes()
              // Hosts may ask for a maximum length; our texts are short and never cut.
              .withStringFromValueFunction ([toText = std::move (valueToText)] (float v, int) { return toText (v); })
              .withValueFromStringFunction (std::move (textToValue)))
    , normalisedDefault (juce::jlimit (0.0f, 1.0f, normalisableRange.convertTo0to1 (defaultValue)))
    , modRange (normalisableRange)
{
}

void FloatParameter::setModulationAmount (double amount)
{
    // Relaxed order is enough because the amount stands alone: no other data is published with it.
    modulationAmount.store ((float) amount, std::memory_order_relaxed);
}

// The offset is a share of the control's travel, not of the plain units. In a linear range of -1
// to 1, a value of 0 sits at 0.5; an amount of 0.25 moves it to 0.75, which maps back to 0.5. An
// offset that leads past either end stops there.
float FloatParameter::getModulatedValue() const noexcept
{
    const auto normalised = juce::jlimit (0.0f, 1.0f, modRange.convertTo0to1 (get()));
    const auto modulated = juce::jlimit (0.0f, 1.0f, normalised + getModulationAmount());
    return modRange.convertFrom0to1 (modulated);
}

FreqHzParameter::FreqHzParameter (const juce::ParameterID& parameterID, const juce::String& parameterName,
                                  const juce::NormalisableRange<float>& normalisableRange, float defaultValue)
    : FloatParameter (parameterID, parameterName, normalisableRange, defaultValue, ParamUtils::freqHzValueToText,
                      ParamUtils::freqHzTextToValue)
{
}

PercentParameter::PercentParameter (const juce::ParameterID& parameterID, const juce::String& parameterName,
                                    const juce::NormalisableRange<float>& normalisableRange, float defaultValue)
    : FloatParameter (parameterID, parameterName, normalisableRange, defaultValue, ParamUtils::percentValueToText,
                      ParamUtils::percentTextToValue)
{
}

GainDBParameter::GainDBParameter (const juce::ParameterID& parameterID, const juce::String& parameterName,
                                  const juce::NormalisableRange<float>& normalisableRange, float defaultValue)
    : FloatParameter (parameterID, parameterName, normalisableRange, defaultValue, ParamUtils::gainDBValueToText,
                      ParamUtils::gainDBTextToValue)
{
}

TimeMsParameter::TimeMsParameter (const juce::ParameterID& parameterID, const juce::String& parameterName,
                                  const juce::NormalisableRange<float>& normalisableRange, float defaultValue)
    : FloatParameter (parameterID, parameterName, normalisableRange, defaultValue, ParamUtils::timeMsValueToText,
                      ParamUtils::timeMsTextToValue)
{
}

// The lambdas capture the constructor arguments by value because the base class is initialised
// before minDb and maxDb. The parameter's value is the position; decibels exist only in its texts.
VolumeFaderParameter::VolumeFaderParameter (const juce::ParameterID& parameterID, const juce::String& parameterName,
                                            float defaultPosition, float minDecibels, float maxDecibels)
    : FloatParameter (
          parameterID, parameterName, juce::NormalisableRange<float> (0.0f, 1.0f), defaultPosition,
          [minDecibels, maxDecibels] (float position)
          { return ParamUtils::volumeFaderValueToText (position, minDecibels, maxDecibels); },
          [minDecibels, maxDecibels] (const juce::String& text)
          { return ParamUtils::volumeFaderTextToValue (text, minDecibels, maxDecibels); })
    , minDb (minDecibels)
    , maxDb (maxDecibels)
{
}

BoolParameter::BoolParameter (const juce::ParameterID& parameterID, const juce::String& parameterName,
                              bool defaultValue)
    : juce::AudioParameterBool (parameterID, parameterName, defaultValue)
{
}

//==============================================================================
namespace ParamUtils
{
// Needs minimum < centre < maximum, or the logarithms break down. For 20 to 20020 with centre
// 1020, the centre lies at 0.05 of the range; the skew is about 0.231, and 0.05 raised to it gives
// 0.5.
void addFreqHzParameter (ParameterList& list, const juce::ParameterID& parameterID, const juce::String& parameterName,
                         float minimum, float maximum, float centre, float defaultValue)
{
    // The skew that maps the centre frequency to the middle of the control.
    const float skew = std::log (0.5f) / std::log ((centre - minimum) / (maximum - minimum));
    // Interval 0 leaves the values unstepped; false applies the skew from the minimum up rather
    // than symmetrically about the middle.
    const juce::NormalisableRange<float> range (minimum, maximum, 0.0f, skew, false);
    list.push_back (std::make_unique<FreqHzParameter> (parameterID, parameterName, range, defaultValue));
}

// The default is a proportion, so 0.29 stands for 29%.
void addPercentParameter (ParameterList& list, const juce::ParameterID& parameterID, const juce::String& parameterName,
                          float defaultValue)
{
    const juce::NormalisableRange<float> range (0.0f, 1.0f);
    list.push_back (std::make_unique<PercentParameter> (parameterID, parameterName, range, defaultValue));
}

void addBipolarPercentParameter (ParameterList& list, const juce::ParameterID& parameterID,
                                 const juce::String& parameterName)
{
    // Reuses the percent texts, so the ends read "-100%" and "100%".
    const juce::NormalisableRange<float> range (-1.0f, 1.0f);
    list.push_back (std::make_unique<PercentParameter> (parameterID, parameterName, range, 0.0f));
}

void addGainDBParameter (ParameterList& list, const juce::ParameterID& parameterID, const juce::String& parameterName,
                         float minimum, float maximum, float defaultValue)
{
    const juce::NormalisableRange<float> range (minimum, maximum);
    list.push_back (std::make_unique<GainDBParameter> (parameterID, parameterName, range, defaultValue));
}

// The range and default must be in milliseconds, since the text functions take the value as such.
void addTimeMsParameter (ParameterList& list, const juce::ParameterID& parameterID, const juce::String& parameterName,
                         const juce::NormalisableRange<float>& range, float defaultValue)
{
    list.push_back (std::make_unique<TimeMsParameter> (parameterID, parameterName, range, defaultValue));
}

void addVolumeFaderParameter (ParameterList& list, const juce::ParameterID& parameterID,
                              const juce::String& parameterName)
{
    // The default position gives 0 dB only with the constructor's default 6 dB top; a different
    // top needs a different position.
    list.push_back (std::make_unique<VolumeFaderParameter> (parameterID, parameterName, volumeFaderUnityPosition));
}
juce::AudioProcessorParameter* findParameter (juce::AudioProcessor& processor, const juce::String& id)
{
    // Parameters without an id are skipped, and the first match wins. The processor keeps
    // ownership of the returned pointer.
    for (auto* parameter : processor.getParameters())
        if (auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*> (parameter))
            if (withId->getParameterID() == id)
                return parameter;
    return nullptr;
}
} // namespace ParamUtils
} // namespace krm
