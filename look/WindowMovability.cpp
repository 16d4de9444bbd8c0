/*
 * Records on a top-level component whether its window is held still: the property's presence is
 * the answer, and a component without it counts as movable.
 */
#include "look/WindowMovability.h"

namespace cmn
{
namespace
{
const juce::Identifier heldStillProperty ("native_window_held_still");
}

void setNativeWindowMovable (juce::Component& topLevel, bool movable)
{
    if (movable)
        topLevel.getProperties().remove (heldStillProperty);
    else
        topLevel.getProperties().set (heldStillProperty, true);
}

bool isNativeWindowMovable (const juce::Component& topLevel)
{
    return !topLevel.getProperties().contains (heldStillProperty);
}
} // namespace cmn
