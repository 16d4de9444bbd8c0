#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace cmn
{
/** Gives a top-level window's native title bar the look of the window's own title-bar style:
    transparent = a transparent, untitled title bar over a full-size content view (the system's window
    buttons float over the content); otherwise an ordinary titled bar above it.

    Only macOS has such a title bar. On Linux the window's style flags alone decide: without the
    title-bar flag the window manager draws no frame, with it the window is decorated; so this does
    nothing there.
*/
void setNativeTitleBarTransparent (juce::Component& window, bool transparent);
} // namespace cmn
