#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

union _XEvent;

namespace cmn
{
/** Tells when the desktop window of a component stops or starts being viewable: minimised (by the window's own
    button or the window manager), or one of the windows it is embedded in unmapped (a host hiding its window).

    JUCE reports none of this on X11 (minimising sends no event it passes on), and asking it whether a window
    is minimised costs a round trip to the X server each time. The watcher listens instead: on an X connection of
    its own (X11EventConnection) it asks for the structure and property events of the peer's window and of every
    window above it, and re-reads the window's state only when one of those events arrives, on the message
    thread. Where there is no X display the window counts as viewable for ever.
*/
class WindowWatcher
{
public:
    /** Watches the window of the peer (its native handle); onChange is called on the message thread with the
        new state whenever it changes. */
    WindowWatcher (juce::ComponentPeer& peer, std::function<void (bool viewable)> onChange);
    ~WindowWatcher();

    bool isViewable() const noexcept { return viewable; }
    /** The native handle of the window watched. */
    void* getWindowHandle() const noexcept { return handle; }

private:
    struct Connection;

    void eventArrived (const _XEvent&);
    void eventsRead();
    void update();

    void* const handle;
    std::function<void (bool)> onChange;
    std::unique_ptr<Connection> connection;
    bool viewable = true;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (WindowWatcher)
};
} // namespace cmn
