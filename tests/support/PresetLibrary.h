#pragma once

#include "presets/PresetManager.h"
#include "support/JuceTestEnvironment.h"

namespace fmtest
{
// A processor reads a user folder with presets in the background: waits (the message loop running) until its
// library has taken them in.
inline bool waitForLibrary (const krm::PresetManager& manager)
{
    return pumpUntil ([&manager] { return !manager.isLibraryLoading(); });
}

/** What a save to `target` that was interrupted before its rename leaves beside it: the preset's whole file under the
    save's temporary name, last changed `age` ago. The temporary file, or an empty one when it could not be written. */
inline juce::File writeSaveLeftover (const krm::Preset& preset, const juce::File& target, juce::RelativeTime age)
{
    const auto temp = krm::makeSaveTempFile (target);
    return krm::Preset (preset).saveToFile (temp) && temp.setLastModificationTime (juce::Time::getCurrentTime() - age)
               ? temp
               : juce::File();
}
} // namespace fmtest
