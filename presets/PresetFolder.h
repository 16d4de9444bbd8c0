#pragma once

#include "core/RegularFile.h"
#include "presets/Preset.h"

#include <juce_core/juce_core.h>

#include <functional>
#include <vector>

namespace krm
{
/** Every regular file below `folder` (recursively) whose name ends in `extension` (all files when empty), each
    file once. The walk follows no symbolic link, neither to a file nor into a folder, so it stays inside the
    folder and cannot loop; named pipes, devices and sockets are no files here, and a file reached by two hard
    links counts once. Unreadable sub-folders are left out. */
std::vector<juce::File> listPresetFiles (const juce::File& folder, const juce::String& extension);

/** Runs `read` for every file and returns the presets it gives, in the files' order. A large folder is read
    on a few threads at once (parsing the files is most of the work), so `read` must be safe to run on several
    threads; a small one is read on this thread. */
std::vector<Preset> readPresetFiles (const std::vector<juce::File>& files,
                                     const std::function<Preset (const juce::File&)>& read);
} // namespace krm
