#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <cmath>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace krm
{
namespace ParamUtils
{
/** What every toolbox parameter offers on top of JUCE's: a modulation hook.
    A float parameter adds its normalised modulation amount whenever the processing reads its
    modulated value; bool parameters refuse modulation.
*/
class ModParameterMixin
{
public:
    virtual ~ModParameterMixin() = default;

    virtual bool isModulatable() const = 0;

    /** Reserved hook, passed on by forwarding parameters; nothing calls it. */
    virtual std::intptr_t reservedQuery() { return 0; }

    /** The normalised offset added to the parameter's normalised value (not clamped here). */
    virtual void setModulationAmount (double amount) = 0;

    /** Reserved hook, passed on by forwarding parameters; nothing calls it. */
    virtual void reservedNotify (std::intptr_t, std::int16_t, std::int16_t, std::int16_t) {}
};

/** The parameters of one effect or of the processor, in display order, before they become a layout. */
using ParameterList = std::vector<std::unique_ptr<juce::RangedAudioParameter>>;

using ValueToText = std::function<juce::String (float)>;
using TextToValue = std::function<float (const juce::String&)>;

// Text formats. Each pair is a pure function of its argument; texts are never shortened.
juce::String freqHzValueToText (float hz);
float freqHzTextToValue (const juce::String& text);
juce::String percentValueToText (float proportion);
float percentTextToValue (const juce::String& text);
juce::String gainDBValueToText (float dB);
float gainDBTextToValue (const juce::String& text);
juce::String timeMsValueToText (float ms);
float timeMsTextToValue (const juce::String& text);
/** Two decimals, no unit: for float parameters that have none. */
juce::String plainValueToText (float value);
float plainTextToValue (const juce::String& text);

/** Fader position 0..1 to decibels: "-inf", "0 dB" or e.g. "+6.0 dB" / "-7.9 dB". */
juce::String volumeFaderValueToText (float position, float minDb, float maxDb);
/** Typed decibels ("-6", "0 dB", "+3.5", "-inf") back to a fader position, through the inverse of the
    display rule; levels at or below minDb (and "-inf") give 0, levels above maxDb give 1. */
float volumeFaderTextToValue (const juce::String& text, float minDb, float maxDb);
} // namespace ParamUtils

/** A float host parameter with its own copy of the range, a normalised default and a modulation amount. */
class FloatParameter : public juce::AudioParameterFloat, public ParamUtils::ModParameterMixin
{
public:
    FloatParameter (const juce::ParameterID& parameterID, const juce::String& parameterName,
                    const juce::NormalisableRange<float>& normalisableRange, float defaultValue,
                    ParamUtils::ValueToText valueToText, ParamUtils::TextToValue textToValue);

    /** The normalised (0..1) position of the construction default. */
    float getDefaultValue() const override { return normalisedDefault; }

    bool isModulatable() const override { return true; }
    void setModulationAmount (double amount) override;
    float getModulationAmount() const noexcept { return modulationAmount.load (std::memory_order_relaxed); }

    /** The value the processing uses, in plain units: the current value moved by the modulation amount in
        the parameter's normalised scale and clamped into the range. Lock-free; any thread. */
    float getModulatedValue() const noexcept;

    /** The copy of the construction range that the modulated value maps through. */
    const juce::NormalisableRange<float>& getModulationRange() const noexcept { return modRange; }

private:
    float normalisedDefault;
    juce::NormalisableRange<float> modRange;
    std::atomic<float> modulationAmount{0.0f};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FloatParameter)
};

/** Frequency: "440.00 Hz" up to 1000 Hz, "1.50 kHz" above; typed "2.5k" / "2.5 kHz" / "2.5khz" read as kHz. */
class FreqHzParameter : public FloatParameter
{
public:
    FreqHzParameter (const juce::ParameterID& parameterID, const juce::String& parameterName,
                     const juce::NormalisableRange<float>& normalisableRange, float defaultValue);
};

/** Proportion shown as a whole percentage ("29%"); typed numbers are percent. */
class PercentParameter : public FloatParameter
{
public:
    PercentParameter (const juce::ParameterID& parameterID, const juce::String& parameterName,
                      const juce::NormalisableRange<float>& normalisableRange, float defaultValue);
};

/** Gain in decibels: "-6.00 dB". */
class GainDBParameter : public FloatParameter
{
public:
    GainDBParameter (const juce::ParameterID& parameterID, const juce::String& parameterName,
                     const juce::NormalisableRange<float>& normalisableRange, float defaultValue);
};

/** Time: "250.00 ms" below one second, "1.50 s" from one second; typed " s" / " seconds" read as seconds. */
class TimeMsParameter : public FloatParameter
{
public:
    TimeMsParameter (const juce::ParameterID& parameterID, const juce::String& parameterName,
                     const juce::NormalisableRange<float>& normalisableRange, float defaultValue);
};

/** A fader position 0..1 shown in decibels: d = 20 ln(x) + maxDb, "-inf" at or below minDb. */
class VolumeFaderParameter : public FloatParameter
{
public:
    VolumeFaderParameter (const juce::ParameterID& parameterID, const juce::String& parameterName,
                          float defaultPosition, float minDecibels = -96.0f, float maxDecibels = 6.0f);

    const float minDb;
    const float maxDb;
};

/** An on/off host parameter that is never modulated. */
class BoolParameter : public juce::AudioParameterBool, public ParamUtils::ModParameterMixin
{
public:
    BoolParameter (const juce::ParameterID& parameterID, const juce::String& parameterName, bool defaultValue);

    bool isModulatable() const override { return false; }
    void setModulationAmount (double) override {}
};

namespace ParamUtils
{
/** Range minimum..maximum with the skew that puts centre in the middle of the control. */
void addFreqHzParameter (ParameterList& list, const juce::ParameterID& parameterID, const juce::String& parameterName,
                         float minimum, float maximum, float centre, float defaultValue);
/** Range 0..1. */
void addPercentParameter (ParameterList& list, const juce::ParameterID& parameterID, const juce::String& parameterName,
                          float defaultValue);
/** Range -1..1, default 0. */
void addBipolarPercentParameter (ParameterList& list, const juce::ParameterID& parameterID,
                                 const juce::String& parameterName);
/** Linear range minimum..maximum in dB. */
void addGainDBParameter (ParameterList& list, const juce::ParameterID& parameterID, const juce::String& parameterName,
                         float minimum, float maximum, float defaultValue);
void addTimeMsParameter (ParameterList& list, const juce::ParameterID& parameterID, const juce::String& parameterName,
                         const juce::NormalisableRange<float>& range, float defaultValue);

/** The volume fader's law: position v in 0..1 to decibels, 20 ln(v) + maxDb (the natural logarithm, so
    e^-0.3 is 0 dB with the +6 dB top), minDb for v <= 0. The gains, texts and meters all use it. */
inline float volumeFaderToDecibels (float position, float minDb = -96.0f, float maxDb = 6.0f) noexcept
{
    return position > 0.0f ? 20.0f * std::log (position) + maxDb : minDb;
}

/** Linear gain of a fader position plus an offset in dB; silence at -100 dB or below, so the -96 dB end
    stop still passes a trace of the signal unless an offset takes it lower. */
inline float volumeFaderToGain (float position, float offsetDb = 0.0f) noexcept
{
    const auto dB = volumeFaderToDecibels (position) + offsetDb;
    return dB > -100.0f ? std::pow (10.0f, dB / 20.0f) : 0.0f;
}

/** The parameter of `processor` whose id is `id`, or null. A linear search (with a comparison of strings): not for
    the audio thread. */
juce::AudioProcessorParameter* findParameter (juce::AudioProcessor& processor, const juce::String& id);

/** The fader position whose text is "0 dB" (e^-0.3 with the +6 dB top). */
constexpr float volumeFaderUnityPosition = 0.7408182f;

/** Range 0..1, -96 dB .. +6 dB, default at 0 dB. */
void addVolumeFaderParameter (ParameterList& list, const juce::ParameterID& parameterID,
                              const juce::String& parameterName);
} // namespace ParamUtils
} // namespace krm
