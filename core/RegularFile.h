#pragma once

#include <juce_core/juce_core.h>

namespace krm
{
/** Reads a file of at most `maxBytes` through a stream, only when it is a regular file (after links): a named
    pipe neither blocks nor is read, a device is refused whatever size it claims. False, and `bytes` empty, for
    anything else. Every file that comes from outside (preset files, the settings file) is read this way. */
bool readRegularFile (const juce::File& file, size_t maxBytes, juce::MemoryBlock& bytes);
} // namespace krm
