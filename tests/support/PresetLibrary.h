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
} // namespace fmtest
