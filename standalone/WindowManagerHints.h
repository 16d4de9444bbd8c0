#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace cmn
{
/** Keeps the window manager told the smallest and the largest size of a top-level window (its normal size
    hints): a resize by the window manager (a drag on its frame, a keyboard shortcut, `xdotool windowsize`) then
    stays within them. Equal sizes keep the window at one size.

    The framework gives these hints only to a window with a system title bar, and replaces them with hints that
    carry only the window's place and size whenever it moves or resizes the window, or paints it for the first
    time after a pause. So this watches the window's hints over a display connection of its own and puts the
    limits back each time something else has written them: driven by those writes, no polling. Without X (or
    without a second connection) the window manager gets no limits. Message thread only.
*/
class WindowManagerSizeLimits
{
public:
    explicit WindowManagerSizeLimits (juce::Component& window);
    ~WindowManagerSizeLimits();

    /** The limits in the window's logical pixels; the window manager gets them at once (when the window is on the
        desktop) and again after every change of the hints by anyone else. A window whose desktop window was made
        anew is followed the next time this is called. */
    void setLimits (juce::Point<int> minimumSize, juce::Point<int> maximumSize);

    /** The limits the window manager is given now, in the display's physical pixels (nothing given yet: 0). */
    juce::Point<int> getPhysicalMinimum() const noexcept { return physicalMinimum; }
    juce::Point<int> getPhysicalMaximum() const noexcept { return physicalMaximum; }

private:
    class Watch;

    void restoreLimits();

    juce::Component& window;
    std::unique_ptr<Watch> watch;
    juce::Point<int> physicalMinimum, physicalMaximum;

    JUCE_DECLARE_NON_COPYABLE (WindowManagerSizeLimits)
};
} // namespace cmn
