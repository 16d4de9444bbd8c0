#pragma once

#include <functional>

struct _XDisplay;
union _XEvent;

namespace cmn
{
/** A display connection of our own, heard on the message thread.

    The framework keeps its X connection to itself and passes on few of the events a window's owner may need
    (being minimised, the window manager's hints being rewritten). A second connection asks for those on the windows
    concerned and hears them as they arrive, through the message loop's file-descriptor callbacks: nothing polls.

    Each event goes to onEvent; after each batch onBatchEnd runs, and whatever its requests took off the connection
    with their replies (Xlib queues such events, where no poll sees them) is handed on in turn. Where there is no
    X display, isOpen() is false and neither is ever called. Message thread only.
*/
class X11EventConnection
{
public:
    explicit X11EventConnection (std::function<void (const _XEvent&)> onEvent,
                                 std::function<void()> onBatchEnd = nullptr);
    ~X11EventConnection();

    bool isOpen() const noexcept { return display != nullptr; }
    _XDisplay* getDisplay() const noexcept { return display; }

    /** Hands on the events already read, as a callback would: for requests made outside the callbacks, whose
        replies may have brought events along. */
    void readEvents();

private:
    std::function<void (const _XEvent&)> onEvent;
    std::function<void()> onBatchEnd;
    _XDisplay* display = nullptr;

    X11EventConnection (const X11EventConnection&) = delete;
    X11EventConnection& operator= (const X11EventConnection&) = delete;
};
} // namespace cmn
