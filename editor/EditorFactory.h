#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

class FuzzMarlinProcessor;

/** Builds the product's editor. The processor's createEditor calls this and needs nothing else of the editor
    layer, which sits above it. */
juce::AudioProcessorEditor* createFuzzMarlinEditor (FuzzMarlinProcessor& processor);
