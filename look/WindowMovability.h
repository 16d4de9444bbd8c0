#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace cmn
{
/** Lets or stops the user move a top-level window by dragging its content (the toolbar buttons hold the
    window still while the pointer is over them).

    macOS has a movable flag on the native window. X11 has nothing of the kind: the own window is moved by
    the editor's own drag code, so here the state is only recorded on the top-level component, where that
    code asks for it. Message thread only.
*/
void setNativeWindowMovable (juce::Component& topLevel, bool movable);

/** False while something holds the top-level component's window still. */
bool isNativeWindowMovable (const juce::Component& topLevel);
} // namespace cmn
