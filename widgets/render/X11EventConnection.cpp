/*
 * Opens an X connection and registers its socket with JUCE's message loop, so incoming data leads
 * to readEvents(), which drains the queue through the two callbacks until the destructor
 * unregisters and closes it.
 */
#include "widgets/render/X11EventConnection.h"

#include <juce_events/juce_events.h>

#include <cstdlib>

#if JUCE_LINUX || JUCE_BSD
#include <X11/Xlib.h>
#endif

namespace cmn
{
#if JUCE_LINUX || JUCE_BSD
X11EventConnection::X11EventConnection (std::function<void (const XEvent&)> eventCallback,
                                        std::function<void()> batchEndCallback)
    : onEvent (std::move (eventCallback))
    , onBatchEnd (std::move (batchEndCallback))
{
    // The display the framework opens: the one DISPLAY names, else :0.0.
    const auto* name = std::getenv ("DISPLAY");
    display = XOpenDisplay (name != nullptr ? name : ":0.0");
    if (display != nullptr)
        juce::LinuxEventLoop::registerFdCallback (ConnectionNumber (display), [this] (int) { readEvents(); });
}

X11EventConnection::~X11EventConnection()
{
    if (display == nullptr)
        return;

    // Must come before the close: the descriptor is read from the display, and the registered
    // lambda holds this.
    juce::LinuxEventLoop::unregisterFdCallback (ConnectionNumber (display));
    XCloseDisplay (display);
}

void X11EventConnection::readEvents()
{
    if (display == nullptr)
        return;

    // The outer loop tests again because onBatchEnd may itself queue events. With three waiting,
    // onEvent runs three times, then onBatchEnd once; if that queues one more, a second round
    // follows.
    while (XPending (display) > 0)
    {
        do
        {
            XEvent event;
            XNextEvent (display, &event);
            if (onEvent)
                onEvent (event);
        } while (XPending (display) > 0);

        if (onBatchEnd)
            onBatchEnd();
    }
}
#else
X11EventConnection::X11EventConnection (std::function<void (const _XEvent&)>, std::function<void()>) {}
X11EventConnection::~X11EventConnection() = default;
void X11EventConnection::readEvents() {}
#endif
} // namespace cmn
