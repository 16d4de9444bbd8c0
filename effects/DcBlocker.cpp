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

    filter.setType (juce::dsp::StateVariableTPTFilterType::highpass);
    filter.setResonance (1.0f / juce::MathConstants<float>::sqrt2);
}

DCBlocker::~DCBlocker() = default;

void DCBlocker::prepare (double sampleRate, int maximumBlockLength)
{
    filter.setCutoffFrequency (freqParam->getModulatedValue());
    filter.prepare ({sampleRate, (juce::uint32) std::max (maximumBlockLength, 0), 2});
}

void DCBlocker::keepSettledState()
{
    settledFilter = filter;
}

void DCBlocker::restoreSettledState()
{
    filter = settledFilter;
}

std::unique_ptr<EffectBase::SettledState> DCBlocker::createSettledState() const
{
    return Settled::create();
}

void DCBlocker::saveSettledState (SettledState& state) const
{
    Settled::save (state, settledFilter);
}

void DCBlocker::loadSettledState (const SettledState& state) noexcept
{
    // Both hold two channels once prepared: the copy reuses the filter's storage.
    Settled::load (state, filter);
}

void DCBlocker::process (juce::AudioBuffer<float>& buffer)
{
    filter.setCutoffFrequency (freqParam->getModulatedValue());

    for (int c = 0; c < std::min (buffer.getNumChannels(), 2); ++c)
    {
        auto* samples = buffer.getWritePointer (c);

        for (int i = 0; i < buffer.getNumSamples(); ++i)
            samples[i] = filter.processSample (c, samples[i]);
    }
}
} // namespace pdb
