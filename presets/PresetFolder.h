#pragma once

#include "core/RegularFile.h"
#include "presets/Preset.h"

#include <juce_core/juce_core.h>

#include <functional>
#include <vector>

namespace krm
{
/** How deep below the folder the walk goes, in folders (real or linked). */
inline constexpr int maxFolderDepth = 64;

/** Every regular file below `folder` (recursively) whose name ends in `extension` (all files when empty), each
    file once. Symbolic links to files and folders are followed (a preset pack is often linked into the folder),
    with guards: a folder is walked once however many ways lead to it, a link to a folder that holds `folder`
    itself is not followed, and the walk stops maxFolderDepth folders down, so it cannot loop; named pipes,
    devices and sockets are no files here, whatever leads to them; a file reached by two links or hard links
    counts once, under a path without a link when it has one. Unreadable sub-folders are left out. */
std::vector<juce::File> listPresetFiles (const juce::File& folder, const juce::String& extension);

/** Takes out of `presets` (a folder's presets as read) the leftovers of saves that did not finish: a file named
    like Preset::saveToFile's temporary file beside its target ("<target name>_temp<hex>" with the target's
    extension) that holds a preset with the same uid as the target, which is listed too. A leftover whose last
    change is older than `staleAfter` is deleted (a younger one may be another instance's save in progress). A
    file so named whose target is missing or another preset is kept: it may be the only copy of a save. */
void dropSaveLeftovers (std::vector<Preset>& presets, juce::RelativeTime staleAfter = juce::RelativeTime::minutes (10));

/** Runs `read` for every file and returns the presets it gives, in the files' order. A large folder is read
    on a few threads at once (parsing the files is most of the work), so `read` must be safe to run on several
    threads; a small one is read on this thread. */
std::vector<Preset> readPresetFiles (const std::vector<juce::File>& files,
                                     const std::function<Preset (const juce::File&)>& read);
} // namespace krm
