/*
 * High-passes up to two channels with one mono double-precision filter each. Audio arrives either
 * through process or sample by sample from an owner, which then has to refresh the cut-off itself.
 * A second set of filters holds a settled snapshot that can be put back later.
 */
#include "effects/DcBlocker.h"

namespace pdb
{
namespace
{
juce::AudioProcessorValueTreeState::ParameterLayout createLayout()
{
    krm::ParamUtils::ParameterList list;
    list.push_back (makeOnOffParameter (true, 0));
    krm::ParamUtils::addFreqHzParameter (list, {"freq", 0}, "Frequency", 5.0f, 50.0f, 27.5f, 30.0f);
    return {list.begin(), list.end()};
}
} // namespace

DCBlocker::DCBlocker (juce::UndoManager* undoManager)
    : EffectBase ({}, createLayout(), undoManager)
{
    freqParam = dynamic_cast<krm::FloatParameter*> (parameters.getParameter ("freq"));
    jassert (freqParam != nullptr);

    for (auto& filter : filters)
    {
        filter.setType (juce::dsp::StateVariableTPTFilterType::highpass);
        filter.setResonance (1.0 / juce::MathConstants<double>::sqrt2);
    }
}

DCBlocker::~DCBlocker() = default;

void DCBlocker::prepare (double sampleRate, int maximumBlockLength)
{
    // Coefficients set here still use the previous sample rate; each filter's prepare below
    // recomputes them for the new one.
    updateCutoff();

    for (auto& filter : filters)
        filter.prepare ({sampleRate, (juce::uint32) std::max (maximumBlockLength, 0), 1});
}

void DCBlocker::keepSettledState()
{
    // Whole filters are copied, so the snapshot holds the cut-off and coefficients along with the
    // state.
    settledFilters = filters;
}

void DCBlocker::restoreSettledState()
{
    filters = settledFilters;
}

void DCBlocker::updateCutoff() noexcept
{
    for (auto& filter : filters)
        filter.setCutoffFrequency ((double) freqParam->getModulatedValue());
}

std::unique_ptr<EffectBase::SettledState> DCBlocker::createSettledState() const
{
    return Settled::create();
}

void DCBlocker::saveSettledState (SettledState& state) const
{
    // Saves the kept snapshot, not the running filters; loading goes straight into the running
    // ones and leaves the snapshot alone.
    Settled::save (state, settledFilters);
}

void DCBlocker::loadSettledState (const SettledState& state) noexcept
{
    // Both hold one channel per filter once prepared: the copy reuses the filters' storage.
    Settled::load (state, filters);
}

void DCBlocker::process (juce::AudioBuffer<float>& buffer)
{
    updateCutoff();

    // Channels beyond the second pass through unfiltered.
    for (int c = 0; c < std::min (buffer.getNumChannels(), 2); ++c)
    {
        auto* samples = buffer.getWritePointer (c);

        for (int i = 0; i < buffer.getNumSamples(); ++i)
            samples[i] = (float) processSample (c, (double) samples[i]);
    }
}
} // namespace pdb
