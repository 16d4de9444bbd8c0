#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace fmtest
{
/** Sets a processor's parameter by id to a normalised value, as a host would; an unknown id changes nothing. */
inline void setParameter (juce::AudioProcessor& processor, const juce::String& id, float normalised)
{
    for (auto* parameter : processor.getParameters())
        if (auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*> (parameter))
            if (withId->getParameterID() == id)
                parameter->setValueNotifyingHost (normalised);
}
} // namespace fmtest
