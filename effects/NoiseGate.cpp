/*
 * Computes one gain per sample from the average of the channels, multiplies every channel by it
 * and then applies a ramped make-up gain. process() reads the parameters once per block, hands
 * them to the detector and passes the audio through gateChunk() in pieces that fit the prepared
 * buffers. Follower levels, gate state and hold timer live in the detector and carry over from
 * piece to piece, so splitting a block does not disturb the gate. prepare() must run first,
 * because it sizes the buffers and sets the time scale of the coefficients.
 */
#include "effects/NoiseGate.h"

#include "core/FloatCompare.h"

#include <cmath>

namespace pdb
{
namespace
{
// ln 0.5 / ln (1/11): the middle of the control sits at a tenth of the way through the range.
constexpr float timeSkew = 0.28906482f;
constexpr double makeupRampSeconds = 0.02;

// Treats -100 dB and below as exact silence; above that, -35 dB gives 10^-1.75, about 0.0178.
float dbToGainOrZero (float dB) noexcept
{
    return dB > -100.0f ? std::pow (10.0f, dB * 0.05f) : 0.0f;
}

juce::AudioProcessorValueTreeState::ParameterLayout createLayout()
{
    krm::ParamUtils::ParameterList list;
    list.push_back (makeOnOffParameter (true, 0));
    krm::ParamUtils::addGainDBParameter (list, {"thresh", 0}, {}, -60.0f, 0.0f, -35.0f);
    // With timeSkew, half travel gives 1 + 99 / 11 = 10 ms here and 10 + 990 / 11 = 100 ms for
    // hold and release.
    krm::ParamUtils::addTimeMsParameter (list, {"attack", 0}, {}, {1.0f, 100.0f, 0.0f, timeSkew}, 10.0f);
    krm::ParamUtils::addTimeMsParameter (list, {"hold", 0}, {}, {10.0f, 1000.0f, 0.0f, timeSkew}, 200.0f);
    krm::ParamUtils::addTimeMsParameter (list, {"release", 0}, {}, {10.0f, 1000.0f, 0.0f, timeSkew}, 400.0f);
    krm::ParamUtils::addGainDBParameter (list, {"makeup", 0}, {}, -12.0f, 12.0f, 0.0f);
    return {list.begin(), list.end()};
}

// Gives null for an unknown id or another parameter type. process() dereferences the results
// unchecked, so the ids used in the constructor must match createLayout().
krm::FloatParameter* findFloat (juce::AudioProcessorValueTreeState& state, const char* id)
{
    return dynamic_cast<krm::FloatParameter*> (state.getParameter (id));
}
} // namespace

//==============================================================================
Gate::Detector::Detector() = default;

void Gate::Detector::prepare (double sampleRate, int maximumBlockLength)
{
    const auto length = juce::jmax (0, maximumBlockLength);
    if (gainBuffer.getNumChannels() != 1 || gainBuffer.getNumSamples() != length)
        gainBuffer.setSize (1, length, false, false, true);

    for (auto* follower : {&keyFollower, &gainFollower})
        follower->prepare (sampleRate, length);

    previousEnvelope = 0.0f;
    state = State::closed;
    holdTimer = 0.0f;
    // At 48 kHz one sample adds about 0.0208 ms to the hold timer.
    msPerSample = (float) (1000.0 / sampleRate);
}

void Gate::Detector::setParameters (float thresholdDb, float attackMs, float holdMs, float releaseMs) noexcept
{
    // The key follower attacks almost at once (10 us) and releases four times slower than the gate attacks.
    keyFollower.setCoefficients (keyFollower.coefficientForTime (0.01f),
                                 4.0f * attackMs < 0.001f ? 0.0f : keyFollower.coefficientForTime (4.0f * attackMs));
    // At 48 kHz a 10 ms attack gives 1 - exp(-0.0208 / 10), about 0.0021 of the remaining distance
    // per sample.
    gainFollower.setCoefficients (attackMs < 0.001f ? 0.0f : gainFollower.coefficientForTime (attackMs),
                                  releaseMs < 0.001f ? 0.0f : gainFollower.coefficientForTime (releaseMs));
    threshold = dbToGainOrZero (thresholdDb);
    hold = holdMs;
}

// Works in place: gainBuffer holds the rectified input, then the key envelope, then the finished
// gains. The second loop must therefore read each envelope value before overwriting it.
void Gate::Detector::process (const float* mono, int numSamples) noexcept
{
    jassert (numSamples <= getCapacity());
    numSamples = juce::jmin (numSamples, getCapacity());
    if (numSamples <= 0)
        return;

    auto* gains = gainBuffer.getWritePointer (0);
    juce::FloatVectorOperations::abs (gains, mono, numSamples);

    for (int i = 0; i < numSamples; ++i)
        gains[i] = keyFollower.process (gains[i]);

    for (int i = 0; i < numSamples; ++i)
    {
        const auto envelope = gains[i];
        auto target = 0.0f;

        if (state == State::closed && envelope > threshold)
        {
            state = State::open;
            holdTimer = 0.0f;
        }

        // These tests are separate ifs, not an else chain, so a state entered on this sample is
        // acted on at once. A flat envelope keeps the gate open; only a strict fall starts the
        // hold.
        if (state == State::open)
        {
            if (previousEnvelope > envelope)
                state = State::holding; // the timer runs from the first fall, even above the threshold
            else
                target = 1.0f;
        }

        if (state == State::holding)
        {
            // Holding never goes back to open: the timer keeps counting through later rises.
            // Closing needs both a spent timer and an envelope below the threshold, so a 200 ms
            // hold at 48 kHz lasts at least about 9600 samples.
            holdTimer += msPerSample;
            if (envelope < threshold && holdTimer > hold)
                state = State::closed;
            else
                target = 1.0f;
        }

        previousEnvelope = envelope;
        gains[i] = gainFollower.process (target);
    }
}

//==============================================================================
Gate::Gate (juce::UndoManager* undoManager)
    : EffectBase ({}, createLayout(), undoManager)
{
    thresh = findFloat (parameters, "thresh");
    attack = findFloat (parameters, "attack");
    hold = findFloat (parameters, "hold");
    releaseTime = findFloat (parameters, "release");
    makeup = findFloat (parameters, "makeup");

    // Starting from 0 makes the first processed block fade in over the 20 ms ramp.
    makeupGain.setGainLinear (0.0f);
    makeupGain.setRampDurationSeconds (makeupRampSeconds);
}

Gate::~Gate() = default;

void Gate::prepare (double sampleRate, int maximumBlockLength)
{
    const auto length = juce::jmax (0, maximumBlockLength);
    if (monoBuffer.getNumChannels() != 1 || monoBuffer.getNumSamples() != length)
        monoBuffer.setSize (1, length, false, false, true);

    detector.prepare (sampleRate, length);

    makeupGain.setRampDurationSeconds (makeupRampSeconds);
    makeupGain.prepare ({sampleRate, (juce::uint32) length, 2});
}

void Gate::process (juce::AudioBuffer<float>& buffer)
{
    const auto numChannels = buffer.getNumChannels();
    const auto numSamples = buffer.getNumSamples();

    detector.setParameters (thresh->getModulatedValue(), attack->getModulatedValue(), hold->getModulatedValue(),
                            releaseTime->getModulatedValue());

    // A capacity of 0 must skip the loop, which would otherwise never advance. With a capacity of
    // 512, a block of 1200 samples is gated as 512, 512 and 176.
    const auto capacity = juce::jmin (monoBuffer.getNumSamples(), detector.getCapacity());
    if (numChannels > 0 && capacity > 0)
    {
        for (int start = 0; start < numSamples; start += capacity)
            gateChunk (buffer, start, juce::jmin (capacity, numSamples - start));
    }

    const auto makeupTarget = dbToGainOrZero (makeup->getModulatedValue());
    if (!krm::approximatelyEqual (makeupTarget, makeupGain.getGainLinear()))
        makeupGain.setGainLinear (makeupTarget);

    if (numChannels > 0 && numSamples > 0)
    {
        juce::dsp::AudioBlock<float> block (buffer);
        makeupGain.process (juce::dsp::ProcessContextReplacing<float> (block));
    }
}

void Gate::gateChunk (juce::AudioBuffer<float>& buffer, int start, int numSamples) noexcept
{
    const auto numChannels = buffer.getNumChannels();
    auto* mono = monoBuffer.getWritePointer (0);

    // Silence still goes through the detector, so the envelope and hold timer keep moving.
    if (buffer.hasBeenCleared())
    {
        juce::FloatVectorOperations::clear (mono, numSamples);
    }
    else
    {
        juce::FloatVectorOperations::copy (mono, buffer.getReadPointer (0, start), numSamples);
        for (int ch = 1; ch < numChannels; ++ch)
            juce::FloatVectorOperations::add (mono, buffer.getReadPointer (ch, start), numSamples);
        // Averaging keeps the threshold independent of the channel count for identical channels; a
        // peak of 0.5 on just one of two channels counts as 0.25.
        if (numChannels > 1)
            juce::FloatVectorOperations::multiply (mono, 1.0f / (float) numChannels, numSamples);
    }

    detector.process (mono, numSamples);

    // All channels share one gain curve, which preserves the balance between them.
    for (int ch = 0; ch < numChannels; ++ch)
        juce::FloatVectorOperations::multiply (buffer.getWritePointer (ch, start), detector.getGains(), numSamples);
}
} // namespace pdb
