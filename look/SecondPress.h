#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace cmn
{
/** The second press of a double click, kept to what the first one pressed.

    The framework counts two quick presses near one spot as a double click wherever each of them landed. When the
    first one chose a menu row or opened a window, the second lands on whatever the menu or the opening uncovered:
    a knob panel that collapses on a double click, a switch that toggles, a panel that takes the keyboard focus
    from the window just opened. Two rules keep it away:
    - a component takes a double click only when both presses were its own (isOwnDoubleClick);
    - after a press closed a menu, opened or closed a window or a page, a second press at that spot within the
      double-click time lands on nothing at all (catchSecondPress), inside a modal dialog too: no focus, no click,
      no double click.

    Message thread only.
*/

/** Starts following which component takes each press, once per process; the editor calls it when it is made,
    before any press can reach it. Until then isOwnDoubleClick goes by the framework's count alone. */
void followMousePresses();

/** True when the event belongs to the second (or a later) press of a double click whose press before went to the
    same component. An event that no press of the mouse made (a test calling a handler itself) keeps the framework's
    count of clicks. */
bool isOwnDoubleClick (const juce::MouseEvent& e);

/** For a press that has just opened a window or a page, closed a menu or changed what lies under the pointer in the
    editor holding `inWindow` (any component of it): a second press at the same spot within the double-click time,
    which would make a double click of the two, lands on nothing. Nothing when the last press is older than that
    (unless the loop has been busy since with what it started, its catcher still there) or no press has been
    followed. Inside a modal component that covers the spot (a dialog over the editor) the second
    press lands on nothing there too; one that does not cover it hears the second press as it hears any press from
    outside, and decides what it does (it may close). A later call for the same press (a window opened after the
    menu closed) takes the catcher to where the press then lands, in the display's pixels: a view that changed its
    scale since leaves it under the pointer. */
void catchSecondPress (juce::Component& inWindow);

/** For an overlay or a window that has just closed and left the modal state: when the last press was on it (one of
    its buttons, its background), catchSecondPress in `inWindow`, whose components it uncovered. A close that a key
    or a press elsewhere made catches nothing. */
void catchSecondPressAfterClose (const juce::Component& closed, juce::Component& inWindow);

/** For a window of its own on the desktop that a press on it is closing: the second press lands on nothing in the
    application's window that lies beneath the spot, if any. */
void catchSecondPressBeneath (const juce::Component& closingWindow);

/** For a popup menu's window: when the menu closes after a press on it (a row chosen, a button of a row that opens
    something), catchSecondPress in the component that holds the menu. A press outside the menu that closed it
    has gone on to what lies there, and so does its second press. */
void catchSecondPressWhenMenuCloses (juce::Component& menuWindow);

/** The press catchers waiting in a component (for tests): the spots, in the component's coordinates. */
juce::Array<juce::Rectangle<int>> getSecondPressCatchers (const juce::Component& parent);
} // namespace cmn
