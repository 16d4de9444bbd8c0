#include <juce_audio_processors/juce_audio_processors.h>

#include "plugin/FuzzMarlinProcessor.h"

// The one factory JUCE's plug-in wrappers call to make an instance of the product.
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new FuzzMarlinProcessor();
}
