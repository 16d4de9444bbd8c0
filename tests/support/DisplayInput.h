#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

struct _XDisplay; // Xlib's Display, whose macros stay out of the tests that include this

namespace fmtest
{
/** Opens an X connection of the test's own, runs `use` with it and the X window of the component's desktop
    window, then waits until the server has taken everything and closes it. False when there is no X display or
    the component has no desktop window. */
bool withOwnDisplayConnection (juce::Component& onDesktop,
                               const std::function<void (_XDisplay* display, unsigned long window)>& use);

/** Input sent through the X display server from a connection of the test's own, as a person's keyboard and mouse
    would send it: the application reads it from its display connection in its own time, behind whatever it has
    not read yet. Each is false when there is no X display or the component has no desktop window.
*/

/** Moves the pointer to a point of the component (in its own coordinates). */
bool movePointerOnDisplay (juce::Component& c, juce::Point<int> localPoint);

/** Moves the pointer to a point of the component and clicks the left button there. */
bool clickOnDisplay (juce::Component& c, juce::Point<int> localPoint);

/** Moves the pointer to a point of the component and presses the left button there; no release follows (as for a
    window that goes before the application has read its release). */
bool pressOnDisplay (juce::Component& c, juce::Point<int> localPoint);

/** Presses and releases Escape in the component's desktop window. */
bool pressEscapeOnDisplay (juce::Component& c);

/** Keys pressed on the display's keyboard itself (the server's test extension), so the server sends them where it
    sends a person's keys: to the window that holds its keyboard focus, whichever of the application's windows
    that is (an alert window it opened of its own, too). Each is false when there is no X display or no such key.
*/

/** Presses and releases a key, named as X names its key symbols ("Return", "Escape", "a"). */
bool pressKeyOnKeyboard (const char* keyName);

/** Types text of small letters, digits and spaces, one key after another. */
bool typeOnKeyboard (const juce::String& text);

/** The pointer and the screen themselves, in screen coordinates, for windows the test reaches only through the
    display (a plug-in's window inside a host's, drawn by the plug-in's own copy of the framework). */

/** Moves the pointer to a point of the screen and clicks the left button there `clicks` times, each press `gapMs`
    after the release before it as the server times them (the server's test extension): the server sends the
    presses to the window under the pointer, as it sends a person's. */
bool clickOnScreen (juce::Point<int> onScreen, int clicks = 1, int gapMs = 0);

/** What the screen shows in an area, whichever windows drew it; an empty image when there is no X display. */
juce::Image grabScreenArea (juce::Rectangle<int> area);

/** The window that owns the display's clipboard, as the server says, in hexadecimal ("0" for none), or
    "no display". */
juce::String getClipboardOwnerOnDisplay();
} // namespace fmtest
