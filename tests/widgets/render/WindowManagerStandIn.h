#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace fmtest
{
/** Maps or unmaps the desktop window of a component from an X connection of its own, as a window manager does
    when it minimises or restores a window: JUCE is told nothing. False when there is no X display or window. */
bool setMappedBehindJuce (juce::Component& onDesktop, bool mapped);
} // namespace fmtest
