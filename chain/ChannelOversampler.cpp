/*
 * Raises one or two channels to a multiple of their sample rate and brings them back, by chaining
 * 2x filter stages. On the way up each stage filters into its own buffer, which feeds the next;
 * the caller gets the last buffer to work on, and the way down runs the stages in reverse. Filter
 * memory is kept per channel, so the signal can go from one channel to two between blocks. With
 * stages present, initProcessing must come first, and processSamplesDown relies on the channel
 * count noted by the latest processSamplesUp.
 */
#include "chain/ChannelOversampler.h"

#include <algorithm>
#include <cmath>

namespace pdb
{
// One doubling of the rate. The buffer holds the high-rate samples in both directions:
// processSamplesUp fills it, and processSamplesDown reads what the caller or the following stage
// has since put there.
class ChannelOversampler::Stage
{
public:
    virtual ~Stage() = default;

    void initProcessing (size_t maximumSamplesIn)
    {
        // Twice the input length, because the buffer is at the doubled rate. Old contents may
        // survive this call, so a reset has to follow.
        buffer.setSize (maxChannels, (int) (maximumSamplesIn * 2), false, false, true);
    }

    virtual void reset() noexcept { buffer.clear(); }

    /** numSamples of one channel at the lower rate into that channel of the buffer, at twice the rate. */
    virtual void processSamplesUp (const float* samples, size_t numSamples, int channel) noexcept = 0;

    /** 2·numSamples of one channel of the buffer into numSamples at the lower rate. */
    virtual void processSamplesDown (float* samples, size_t numSamples, int channel) noexcept = 0;

    virtual void copyChannelState (int from, int to) noexcept = 0;

    float* getProcessedSamples (int channel) noexcept { return buffer.getWritePointer (channel); }

protected:
    static void copyChannel (juce::AudioBuffer<float>& states, int from, int to) noexcept
    {
        std::copy_n (states.getReadPointer (from), states.getNumSamples(), states.getWritePointer (to));
    }

    juce::AudioBuffer<float> buffer;
};

namespace
{
using Stage = ChannelOversampler::Stage;
constexpr int maxChannels = ChannelOversampler::maxChannels;

/** JUCE's 2x stage with half-band equiripple FIR filters: linear phase, every second coefficient but the middle
    one zero. */
class EquirippleFirStage final : public Stage
{
public:
    EquirippleFirStage (float transitionUp, float stopbandUp, float transitionDown, float stopbandDown)
    {
        using Design = juce::dsp::FilterDesign<float>;
        coefficientsUp = *Design::designFIRLowpassHalfBandEquirippleMethod (transitionUp, stopbandUp);
        coefficientsDown = *Design::designFIRLowpassHalfBandEquirippleMethod (transitionDown, stopbandDown);

        // The up and down histories each span a full filter length N. stateDown2 holds only the
        // odd samples waiting for the middle coefficient: N = 11 gives 11 / 2 / 2 + 1 = 3 slots.
        stateUp.setSize (maxChannels, (int) coefficientsUp.getFilterOrder() + 1);
        const auto N = coefficientsDown.getFilterOrder() + 1;
        stateDown.setSize (maxChannels, (int) N);
        stateDown2.setSize (maxChannels, (int) (N / 2 / 2 + 1));
    }

    void reset() noexcept override
    {
        Stage::reset();
        stateUp.clear();
        stateDown.clear();
        stateDown2.clear();
        position.fill (0);
    }

    void processSamplesUp (const float* samples, size_t numSamples, int channel) noexcept override
    {
        auto fir = coefficientsUp.getRawCoefficients();
        auto N = coefficientsUp.getFilterOrder() + 1;
        auto Ndiv2 = N / 2;
        auto bufferSamples = buffer.getWritePointer (channel);
        auto buf = stateUp.getWritePointer (channel);

        for (size_t i = 0; i < numSamples; ++i)
        {
            // The factor 2 makes up for the zeros that up-sampling puts between input samples,
            // which would otherwise halve the level.
            buf[N - 1] = 2 * samples[i];

            auto out = 0.0f;

            // The filter is symmetric, so one coefficient serves two history samples. With N = 11,
            // k pairs slots 0 and 10, 2 and 8, 4 and 6.
            for (size_t k = 0; k < Ndiv2; k += 2)
                out += (buf[k] + buf[N - k - 1]) * fir[k];

            bufferSamples[i << 1] = out;
            // The odd output needs only the middle coefficient, as the others at that phase are
            // zero. With N = 11 it is slot 6, the input from two samples back, times fir[5].
            bufferSamples[(i << 1) + 1] = buf[Ndiv2 + 1] * fir[Ndiv2];

            for (size_t k = 0; k < N - 2; k += 2)
                buf[k] = buf[k + 2];
        }
    }

    void processSamplesDown (float* samples, size_t numSamples, int channel) noexcept override
    {
        auto fir = coefficientsDown.getRawCoefficients();
        auto N = coefficientsDown.getFilterOrder() + 1;
        auto Ndiv2 = N / 2;
        auto Ndiv4 = Ndiv2 / 2;
        auto bufferSamples = buffer.getWritePointer (channel);
        auto buf = stateDown.getWritePointer (channel);
        auto buf2 = stateDown2.getWritePointer (channel);
        auto pos = position[(size_t) channel];

        for (size_t i = 0; i < numSamples; ++i)
        {
            buf[N - 1] = bufferSamples[i << 1];

            auto out = 0.0f;

            for (size_t k = 0; k < Ndiv2; k += 2)
                out += (buf[k] + buf[N - k - 1]) * fir[k];

            // Read before write: the slot holds the odd sample stored one full turn of the ring
            // earlier. With N = 11 and 3 slots, that is buffer sample 2(i - 3) + 1 = 2i - 5, the 5
            // samples back that fir[5] needs.
            out += buf2[pos] * fir[Ndiv2];
            buf2[pos] = bufferSamples[(i << 1) + 1];

            samples[i] = out;

            for (size_t k = 0; k < N - 2; ++k)
                buf[k] = buf[k + 2];

            pos = (pos == 0 ? Ndiv4 : pos - 1);
        }

        position[(size_t) channel] = pos;
    }

    void copyChannelState (int from, int to) noexcept override
    {
        for (auto* states : {&stateUp, &stateDown, &stateDown2})
            copyChannel (*states, from, to);
        // The ring's contents make sense only together with its position.
        position[(size_t) to] = position[(size_t) from];
    }

private:
    juce::dsp::FIR::Coefficients<float> coefficientsUp, coefficientsDown;
    juce::AudioBuffer<float> stateUp, stateDown, stateDown2;
    std::array<size_t, maxChannels> position{};
};

/** JUCE's 2x stage with half-band polyphase IIR filters: two cascades of first-order allpass sections, one on a
    one-sample delayed path; minimum phase. */
class PolyphaseIirStage final : public Stage
{
public:
    PolyphaseIirStage (float transitionUp, float stopbandUp, float transitionDown, float stopbandDown)
        : up (Design::designIIRLowpassHalfBandPolyphaseAllpassMethod (transitionUp, stopbandUp))
        , down (Design::designIIRLowpassHalfBandPolyphaseAllpassMethod (transitionDown, stopbandDown))
    {
    }

    void reset() noexcept override
    {
        Stage::reset();
        up.states.clear();
        down.states.clear();
        delayDown.fill (0.0f);
    }

    void processSamplesUp (const float* samples, size_t numSamples, int channel) noexcept override
    {
        auto bufferSamples = buffer.getWritePointer (channel);
        auto lv1 = up.states.getWritePointer (channel);

        for (size_t i = 0; i < numSamples; ++i)
        {
            // Both paths filter the same input; the direct one gives the even output samples and
            // the delayed one the odd ones, each using its own part of the states.
            bufferSamples[i << 1] = up.direct (lv1, samples[i]);
            bufferSamples[(i << 1) + 1] = up.delayed (lv1, samples[i]);
        }

        // Feedback states can decay into denormal numbers, which many processors handle slowly.
        up.snapToZero (channel);
    }

    void processSamplesDown (float* samples, size_t numSamples, int channel) noexcept override
    {
        auto bufferSamples = buffer.getWritePointer (channel);
        auto lv1 = down.states.getWritePointer (channel);
        auto delay = delayDown[(size_t) channel];

        for (size_t i = 0; i < numSamples; ++i)
        {
            const auto directOut = down.direct (lv1, bufferSamples[i << 1]);
            const auto delayedOut = down.delayed (lv1, bufferSamples[(i << 1) + 1]);
            // Using the delayed path's result one output later supplies its one-sample delay. Both
            // allpass paths pass the signal at full level, so the sum is halved.
            samples[i] = (delay + directOut) * 0.5f;
            delay = delayedOut;
        }

        // Carried over so that the first output of the next block gets its delayed half.
        delayDown[(size_t) channel] = delay;
        down.snapToZero (channel);
    }

    void copyChannelState (int from, int to) noexcept override
    {
        copyChannel (up.states, from, to);
        copyChannel (down.states, from, to);
        delayDown[(size_t) to] = delayDown[(size_t) from];
    }

private:
    using Design = juce::dsp::FilterDesign<float>;

    /** One half-band filter: the first coefficient of each allpass section, the direct path's sections first,
        then the delayed path's after its first (the plain delay); the sections' states per channel. */
    struct Paths
    {
        explicit Paths (const Design::IIRPolyphaseAllpassStructure& structure)
        {
            for (int i = 0; i < structure.directPath.size(); ++i)
                coefficients.push_back (structure.directPath.getObjectPointer (i)->coefficients[0]);

            for (int i = 1; i < structure.delayedPath.size(); ++i)
                coefficients.push_back (structure.delayedPath.getObjectPointer (i)->coefficients[0]);

            const auto numStages = (int) coefficients.size();
            // An odd count puts the extra section on the direct path: 5 sections give 5 - 2 = 3
            // direct and 2 delayed. The split must match the order in which the coefficients were
            // added above.
            directStages = numStages - numStages / 2;
            states.setSize (maxChannels, numStages);
        }

        float direct (float* v, float input) const noexcept { return run (v, 0, directStages, input); }
        float delayed (float* v, float input) const noexcept
        {
            return run (v, directStages, (int) coefficients.size(), input);
        }

        float run (float* v, int first, int last, float input) const noexcept
        {
            for (auto n = first; n < last; ++n)
            {
                // One allpass section with v[n] as its memory. With alpha 0.5, empty memory and
                // input 1, the output is 0.5 and the memory becomes 1 - 0.25 = 0.75.
                auto alpha = coefficients[(size_t) n];
                auto output = alpha * input + v[n];
                v[n] = input - alpha * output;
                input = output;
            }

            return input;
        }

        void snapToZero (int channel) noexcept
        {
            auto* v = states.getWritePointer (channel);
            for (int n = 0; n < states.getNumSamples(); ++n)
                juce::dsp::util::snapToZero (v[n]);
        }

        std::vector<float> coefficients;
        int directStages = 0;
        juce::AudioBuffer<float> states;
    };

    Paths up, down;
    std::array<float, maxChannels> delayDown{};
};
} // namespace

//==============================================================================
ChannelOversampler::ChannelOversampler (int order, FilterType type, bool shouldUseIntegerLatency)
    : integerLatency (shouldUseIntegerLatency)
{
    // JUCE's stage parameters for maximum quality: each stage's transition width and stop-band attenuation.
    for (int n = 0; n < order; ++n)
    {
        // The first stage gets the narrower transition, 0.05 up and 0.06 down, because its filter
        // edge lies closest to the original audio band. Attenuation relaxes by 10 dB with each
        // further stage.
        const auto transitionUp = 0.10f * (n == 0 ? 0.5f : 1.0f);
        const auto transitionDown = 0.12f * (n == 0 ? 0.5f : 1.0f);
        const auto stopbandUp = -90.0f + 10.0f * (float) n;
        const auto stopbandDown = -75.0f + 10.0f * (float) n;

        if (type == FilterType::filterHalfBandPolyphaseIIR)
            stages.push_back (
                std::make_unique<PolyphaseIirStage> (transitionUp, stopbandUp, transitionDown, stopbandDown));
        else
            stages.push_back (
                std::make_unique<EquirippleFirStage> (transitionUp, stopbandUp, transitionDown, stopbandDown));

        factor *= 2;
    }

    // The latency is what JUCE's engine of this kind reports without compensation (it sums its stages' phase
    // delays); the compensation then makes it whole, as JUCE's does.
    latency = juce::dsp::Oversampling<float> (1, (size_t) order, type, true, false).getLatencyInSamples();

    if (integerLatency)
    {
        // Fills the latency up to a whole number: 55.25 needs 0.75 and gives 56. An already whole
        // latency yields 1, which becomes 0. A fill below 0.618 takes one sample more: 55.5 needs
        // 0.5, which becomes 1.5 and gives 57.
        fractionalDelay = 1.0f - (latency - std::floor (latency));

        if (fractionalDelay == 1.0f)
            fractionalDelay = 0.0f;
        else if (fractionalDelay < 0.618f)
            fractionalDelay += 1.0f;

        latency += fractionalDelay;
    }
}

ChannelOversampler::~ChannelOversampler() = default;

void ChannelOversampler::initProcessing (size_t maximumSamplesBeforeOversampling)
{
    auto samples = maximumSamplesBeforeOversampling;

    for (auto& stage : stages)
    {
        stage->initProcessing (samples);
        samples *= 2;
    }

    for (auto& delay : delays)
    {
        // Each delay serves one channel and runs after down-sampling, at the original rate, so the
        // block size isn't multiplied.
        delay.prepare ({0.0, (juce::uint32) maximumSamplesBeforeOversampling, 1});
        delay.setDelay (fractionalDelay);
    }

    // Must be set before the reset, which skips the stages while ready is false.
    ready = true;
    reset();
}

void ChannelOversampler::reset() noexcept
{
    if (ready)
        for (auto& stage : stages)
            stage->reset();

    for (auto& delay : delays)
        delay.reset();

    channelsLastUp = 0;
}

void ChannelOversampler::copyFirstChannelToSecond() noexcept
{
    for (auto& stage : stages)
        stage->copyChannelState (0, 1);

    delays[1] = delays[0]; // the same sizes: a copy, nothing allocated
}

juce::dsp::AudioBlock<float> ChannelOversampler::processSamplesUp (const juce::dsp::AudioBlock<float>& block) noexcept
{
    upsampledChannelCount = (int) juce::jmin (block.getNumChannels(), (size_t) maxChannels);

    // After a one-channel block the second channel's filters hold older audio or none. Taking over
    // the first channel's state lets it continue without a jump when both channels carried the
    // same signal.
    if (upsampledChannelCount == 2 && channelsLastUp == 1)
        copyFirstChannelToSecond();

    channelsLastUp = upsampledChannelCount;

    // Without stages the result is a view of the caller's own samples, so processSamplesDown has
    // nothing to bring back.
    if (stages.empty())
        return block.getSubsetChannelBlock (0, (size_t) upsampledChannelCount);

    if (!ready)
        return {};

    size_t length = 0;

    for (int ch = 0; ch < upsampledChannelCount; ++ch)
    {
        const float* samples = block.getChannelPointer ((size_t) ch);
        length = block.getNumSamples();

        for (auto& stage : stages)
        {
            stage->processSamplesUp (samples, length, ch);
            samples = stage->getProcessedSamples (ch);
            length *= 2;
        }

        upsampledChannels[(size_t) ch] = stages.back()->getProcessedSamples (ch);
    }

    // The block points into this object's pointer array and the last stage's buffer, so the next
    // processSamplesUp overwrites its contents.
    return {upsampledChannels.data(), (size_t) upsampledChannelCount, length};
}

void ChannelOversampler::processSamplesDown (juce::dsp::AudioBlock<float>& block) noexcept
{
    if (stages.empty() || !ready)
        return;

    const auto numChannels = juce::jmin ((int) block.getNumChannels(), upsampledChannelCount);
    const auto numSamples = block.getNumSamples();

    // For 512 samples and three stages, the last stage writes 512 << 2 = 2048 samples, the middle
    // one 1024 and the first 512.
    for (int ch = 0; ch < numChannels; ++ch)
    {
        // Each stage from the last down writes into the buffer of the stage before it, the first into the block.
        for (auto n = stages.size() - 1; n > 0; --n)
            stages[n]->processSamplesDown (stages[n - 1]->getProcessedSamples (ch), numSamples << n, ch);

        auto channel = block.getSingleChannelBlock ((size_t) ch);
        stages.front()->processSamplesDown (channel.getChannelPointer (0), numSamples, ch);

        // The latency computed in the constructor already includes this delay; without it the
        // output would come earlier than reported.
        if (integerLatency && fractionalDelay > 0.0f)
            delays[(size_t) ch].process (juce::dsp::ProcessContextReplacing<float> (channel));
    }
}
} // namespace pdb
