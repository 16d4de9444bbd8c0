/*
 * Filters each channel with a two-state filter whose output blends low-pass, band-pass and
 * high-pass by a position from 0 to 1. Parameters are read once per chunk; cutoff and mode
 * position then glide, while Q changes at once. During a glide, processChunk() recomputes
 * coefficients and weights for every sample and filters the channels side by side. Once both have
 * settled, it computes them once and hands the channels to the render methods. Filter memory in s1
 * and s2 is shared by both paths, so switching between them continues the same signal.
 */
#include "effects/StateVariableFilter.h"

#include "core/FloatCompare.h"

#include <algorithm>
#include <cmath>

namespace pdb
{
namespace
{
constexpr float pi = 3.14159274f;
constexpr float halfPi = 1.57079637f;
constexpr float sqrt2 = 1.41421354f;
// tan (pi * 0.49) is about 31.8: the filter stays a well-behaved (nearly open) low-pass or (nearly closed)
// high-pass there instead of crossing the pole of tan() at Nyquist.
constexpr float maxCutoffRatio = 0.49f;

// ln 0.5 / ln ((0.7071 - 0.2) / 4.8): Q 0.7071 sits in the middle of the control.
constexpr float qSkew = 0.30838573f;

juce::AudioProcessorValueTreeState::ParameterLayout createLayout()
{
    krm::ParamUtils::ParameterList list;
    list.push_back (makeOnOffParameter (true, 0));
    krm::ParamUtils::addFreqHzParameter (list, {"freq", 0}, {}, 20.0f, 20000.0f, 2000.0f, 8000.0f);
    list.push_back (std::make_unique<krm::FloatParameter> (
        juce::ParameterID{"q_value", 0}, juce::String(), juce::NormalisableRange<float>{0.2f, 5.0f, 0.0f, qSkew},
        0.7071f, krm::ParamUtils::plainValueToText, krm::ParamUtils::plainTextToValue));
    list.push_back (std::make_unique<juce::AudioParameterChoice> (juce::ParameterID{"mode", 0}, juce::String(),
                                                                  juce::StringArray{" ", " ", " "}, 0));
    // Being on by default, this makes currentModeTarget() use the continuous position instead of
    // the three-way choice.
    list.push_back (
        std::make_unique<juce::AudioParameterBool> (juce::ParameterID{"multi_mode", 0}, juce::String(), true));
    krm::ParamUtils::addPercentParameter (list, {"multi_mode_type", 0}, {}, 0.0f);
    return {list.begin(), list.end()};
}
} // namespace

// At 48 kHz the limit is 23520 Hz, above the control's 20 kHz maximum; at 32 kHz it is 15680 Hz
// and cuts in.
float SvfCoefficients::limitCutoff (float cutoffHz, float sampleRate) noexcept
{
    return std::min (cutoffHz, maxCutoffRatio * sampleRate);
}

// Changes only g, so update() must follow before the next sample is filtered. A cutoff of 12 kHz
// at 48 kHz gives tan(pi / 4) = 1.
void SvfCoefficients::setCutoff (float cutoffHz, float sampleRate) noexcept
{
    g = std::tan (pi * limitCutoff (cutoffHz, sampleRate) / sampleRate);
}

// q must not be 0; the parameter's range starts at 0.2. This too takes effect only after update().
void SvfCoefficients::setQ (float q) noexcept
{
    k = 1.0f / q;
}

// Derives the per-sample factors from g and k, so it has to run after a change of either. For g =
// 1 and k = 1.414, a1, a2 and a3 are all about 0.293 and hpFactor is about 0.707.
void SvfCoefficients::update() noexcept
{
    a1 = 1.0f / (1.0f + g * (g + k));
    a2 = g * a1;
    a3 = g * a2;
    hpFactor = (g + k) * a1;
}

// Position 0 is pure low-pass, 0.5 band-pass with weight 1.414, and 1 pure high-pass. At 0.25 the
// weights are 0.707, 1 and 0, so at most two neighbouring responses sound together.
SvfWeights SvfWeights::fromPosition (float p) noexcept
{
    SvfWeights w;
    w.lowPass = std::sin (halfPi * (1.0f - 2.0f * std::min (p, 0.5f)));
    w.bandPass = sqrt2 * std::sin (halfPi * (1.0f - std::abs (2.0f * (p - 0.5f))));
    w.highPass = std::sin (halfPi * (2.0f * std::max (p, 0.5f) - 1.0f));
    return w;
}

float svfModePosition (float rawModeValue) noexcept
{
    // Compare before converting: a NaN or out-of-range value restored from a damaged state must not be cast.
    if (!(rawModeValue >= 0.0f && rawModeValue < 3.0f))
        return 0.0f;

    // The choice order differs from the order along the position: index 1 is high-pass and index 2
    // is band-pass.
    switch ((int) rawModeValue)
    {
    case 1:
        return 1.0f;
    case 2:
        return 0.5f;
    default:
        return 0.0f;
    }
}

//==============================================================================
StateVariableFilter::StateVariableFilter (juce::UndoManager* undoManager)
    : EffectBase ({}, createLayout(), undoManager)
{
    channelRenderer = std::make_unique<cmn::ChannelRenderer<float>> (*this);

    freq = dynamic_cast<krm::FloatParameter*> (parameters.getParameter ("freq"));
    q = dynamic_cast<krm::FloatParameter*> (parameters.getParameter ("q_value"));
    modeValue = parameters.getRawParameterValue ("mode");
    multiModeValue = parameters.getRawParameterValue ("multi_mode");
    modePosition = dynamic_cast<krm::FloatParameter*> (parameters.getParameter ("multi_mode_type"));

    // Gives the filter usable coefficients even before prepare() runs.
    coeffs.setCutoff (cutoff, (float) sampleRate);
    coeffs.setQ (qValue);
    coeffs.update();

    modeSmoother.rampSeconds = 0.025;
    modeSmoother.bindValue (&modeTarget);
}

StateVariableFilter::~StateVariableFilter() = default;

void StateVariableFilter::setStateFromXml (const juce::XmlElement* xml, const krm::VersionNumber& stateVersion,
                                           bool restorePositionToo)
{
    EffectBase::setStateFromXml (xml, stateVersion, restorePositionToo);

    // Only a state that was actually loaded is upgraded: an element the base refused leaves every parameter alone.
    const auto loaded = xml != nullptr && xml->hasTagName (parameters.state.getType());

    // States up to and including 1.0.1 get multi_mode switched off, so their three-way mode choice
    // decides the response. This must follow the base call, which could otherwise overwrite it.
    if (loaded && stateVersion <= krm::VersionNumber{1, 0, 1})
    {
        if (auto* multiMode = parameters.getParameter ("multi_mode"))
        {
            multiMode->setValue (0.0f);
            // setValue() alone does not notify. The parameter tree refreshes the raw value behind
            // multiModeValue from this message, and currentModeTarget() reads that raw value.
            multiMode->sendValueChangedMessageToListeners (0.0f);
        }
    }
}

// Raw values are unnormalised: the switch reads exactly 0 or 1 and the choice reads its index, as
// svfModePosition() expects.
float StateVariableFilter::currentModeTarget() const noexcept
{
    if (multiModeValue->load (std::memory_order_relaxed) == 1.0f)
        return modePosition->getModulatedValue();
    return svfModePosition (modeValue->load (std::memory_order_relaxed));
}

void StateVariableFilter::prepare (double newSampleRate, int maximumBlockLength)
{
    sampleRate = newSampleRate;
    // Clearing the filter memory keeps the tail of earlier audio out of the new session.
    s1.fill (0.0f);
    s2.fill (0.0f);

    coeffs.setCutoff (cutoff, (float) sampleRate);
    coeffs.update();

    // Cutoff glides take 10 ms, 480 samples at 48 kHz. Setting current and target together on the
    // next line starts without a glide.
    cutoffSmoother.reset ((int) std::floor (0.01 * sampleRate));
    cutoffSmoother.setCurrentAndTargetValue (freq->getModulatedValue());

    // The mode glide starts from where the controls stand now, not from the position of an earlier session.
    modeTarget = currentModeTarget();
    modeSmoother.prepare (sampleRate, maximumBlockLength);
    weights = SvfWeights::fromPosition (modeSmoother.smoother.getCurrentValue());
}

void StateVariableFilter::process (juce::AudioBuffer<float>& buffer)
{
    const auto numSamples = buffer.getNumSamples();
    const auto capacity = (int) modeSmoother.buffer.size();
    if (numSamples <= capacity)
    {
        processChunk (buffer);
        return;
    }

    // Longer than prepared for: the per-sample mode values fit one prepared block at a time.
    if (capacity <= 0)
        return;
    // Each chunk refers to the caller's samples without copying, so filtering it changes the
    // original buffer. The check above also prevents a step of 0, leaving the audio unfiltered
    // when nothing has been prepared.
    for (int start = 0; start < numSamples; start += capacity)
    {
        juce::AudioBuffer<float> chunk (buffer.getArrayOfWritePointers(), buffer.getNumChannels(), start,
                                        juce::jmin (capacity, numSamples - start));
        processChunk (chunk);
    }
}

void StateVariableFilter::processChunk (juce::AudioBuffer<float>& buffer)
{
    const auto numChannels = buffer.getNumChannels();
    const auto numSamples = buffer.getNumSamples();
    const auto fs = (float) sampleRate;

    const auto newCutoff = freq->getModulatedValue();
    // A new target is set only for a real change, so an unchanged control does not restart the
    // glide.
    if (!krm::approximatelyEqual (newCutoff, cutoffSmoother.getTargetValue()))
        cutoffSmoother.setTargetValue (newCutoff);

    qValue = q->getModulatedValue();
    coeffs.setQ (qValue);
    coeffs.update();

    modeTarget = currentModeTarget();
    modeSmoother.process (numSamples, modeTarget);

    if (cutoffSmoother.isSmoothing() || modeSmoother.isRamping)
    {
        // Channels beyond the available filter memory pass through this path unchanged.
        const auto filtered = juce::jmin (numChannels, (int) s1.size());
        auto* const* channels = buffer.getArrayOfWritePointers();
        for (int i = 0; i < numSamples; ++i)
        {
            // The smoother advances once per sample, not per channel, so all channels must be
            // filtered inside this one loop to share the same cutoff.
            cutoff = cutoffSmoother.getNextValue();
            coeffs.setCutoff (cutoff, fs);
            coeffs.update();
            weights = SvfWeights::fromPosition (modeSmoother.values[i]);
            for (int ch = 0; ch < filtered; ++ch)
                channels[ch][i] = svfProcessSample (channels[ch][i], s1[(size_t) ch], s2[(size_t) ch], coeffs, weights);
        }
        return;
    }

    // Coefficients and weights must be final before rendering starts, because the render methods
    // copy them and may run on two threads.
    cutoff = cutoffSmoother.getTargetValue();
    coeffs.setCutoff (cutoff, fs);
    coeffs.update();
    weights = SvfWeights::fromPosition (modeSmoother.smoother.getCurrentValue());

    if (numChannels >= 2)
    {
        channelRenderer->render (buffer);
    }
    else
    {
        for (int ch = 0; ch < numChannels; ++ch)
        {
            auto* samples = buffer.getWritePointer (ch);
            renderChannel (ch, samples, samples, numSamples);
        }
    }
}

// input and output may be the same buffer, as in the single-channel call, since each sample is
// read before it is written.
void StateVariableFilter::renderChannel (int channel, const float* input, float* output, int numSamples)
{
    // Local copies: the two channels' states share a cache line and run on different threads.
    auto state1 = s1[(size_t) channel];
    auto state2 = s2[(size_t) channel];
    const auto c = coeffs;
    const auto w = weights;
    for (int i = 0; i < numSamples; ++i)
        output[i] = svfProcessSample (input[i], state1, state2, c, w);
    s1[(size_t) channel] = state1;
    s2[(size_t) channel] = state2;
}

void StateVariableFilter::renderChannelsTogether (float* const* channels, int numChannels, int numSamples)
{
    if (numChannels != 2)
    {
        cmn::IChannelRenderer<float>::renderChannelsTogether (channels, numChannels, numSamples);
        return;
    }

    // Runs both channels in one loop with the same arithmetic as renderChannel(), so either route
    // gives the same output and leaves the same filter memory.
    auto left1 = s1[0], left2 = s2[0], right1 = s1[1], right2 = s2[1];
    const auto c = coeffs;
    const auto w = weights;
    auto* left = channels[0];
    auto* right = channels[1];
    for (int i = 0; i < numSamples; ++i)
    {
        left[i] = svfProcessSample (left[i], left1, left2, c, w);
        right[i] = svfProcessSample (right[i], right1, right2, c, w);
    }
    s1 = {left1, right1};
    s2 = {left2, right2};
}
} // namespace pdb
