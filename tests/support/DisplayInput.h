#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace fmtest
{
/** Input sent through the X display server from a connection of the test's own, as a person's keyboard and mouse
    would send it: the application reads it from its display connection in its own time, behind whatever it has
    not read yet. Each is false when there is no X display or the component has no desktop window.
*/

/** Moves the pointer to a point of the component (in its own coordinates). */
bool movePointerOnDisplay (juce::Component& c, juce::Point<int> localPoint);

/** Moves the pointer to a point of the component and clicks the left button there. */
bool clickOnDisplay (juce::Component& c, juce::Point<int> localPoint);

/** Presses and releases Escape in the component's desktop window. */
bool pressEscapeOnDisplay (juce::Component& c);
} // namespace fmtest
