#pragma once

#include <juce_core/juce_core.h>

#include <vector>

namespace krm
{
/** Every regular file below `folder` (recursively) whose name ends in `extension` (all files when empty), each
    file once. The walk follows no symbolic link, neither to a file nor into a folder, so it stays inside the
    folder and cannot loop; named pipes, devices and sockets are no files here, and a file reached by two hard
    links counts once. Unreadable sub-folders are left out. */
std::vector<juce::File> listPresetFiles (const juce::File& folder, const juce::String& extension);

/** Reads a file of at most `maxBytes` through a stream, only when it is a regular file (after links): a named
    pipe neither blocks nor is read, a device is refused whatever size it claims. False, and `bytes` empty, for
    anything else. */
bool readRegularFile (const juce::File& file, size_t maxBytes, juce::MemoryBlock& bytes);
} // namespace krm
