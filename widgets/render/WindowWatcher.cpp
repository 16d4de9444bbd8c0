#include "widgets/render/WindowWatcher.h"

#include "widgets/render/X11EventConnection.h"

#include <algorithm>
#include <vector>

#if JUCE_LINUX || JUCE_BSD
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#endif

namespace cmn
{
#if JUCE_LINUX || JUCE_BSD
struct WindowWatcher::Connection
{
    explicit Connection (WindowWatcher& owner)
        : x11 ([&owner] (const XEvent& event) { owner.eventArrived (event); }, [&owner] { owner.eventsRead(); })
    {
    }

    /** Asks for the events of the window and of every window above it (below the root), dropping the windows
        it no longer lies in. */
    void selectWindows()
    {
        auto* display = x11.getDisplay();
        std::vector<::Window> chain;
        for (auto w = window; w != 0;)
        {
            ::Window root = 0, parent = 0, *children = nullptr;
            unsigned int numChildren = 0;
            if (XQueryTree (display, w, &root, &parent, &children, &numChildren) == 0)
                break;
            if (children != nullptr)
                XFree (children);

            chain.push_back (w);
            w = parent != root ? parent : 0;
        }

        for (auto w : watched)
            if (std::find (chain.begin(), chain.end(), w) == chain.end())
                XSelectInput (display, w, NoEventMask);
        for (auto w : chain)
            XSelectInput (display, w, StructureNotifyMask | PropertyChangeMask);

        watched = std::move (chain);
        XFlush (display);
    }

    bool isIconic (::Window w) const
    {
        Atom type = 0;
        int format = 0;
        unsigned long numItems = 0, bytesLeft = 0;
        unsigned char* data = nullptr;
        const auto ok = XGetWindowProperty (x11.getDisplay(), w, wmState, 0, 2, False, wmState, &type, &format,
                                            &numItems, &bytesLeft, &data) == Success;
        const auto iconic = ok && data != nullptr && type == wmState && format == 32 && numItems > 0 &&
                            *reinterpret_cast<const long*> (data) == IconicState;
        if (data != nullptr)
            XFree (data);
        return iconic;
    }

    bool readViewable() const
    {
        XWindowAttributes attributes{};
        if (XGetWindowAttributes (x11.getDisplay(), window, &attributes) == 0 || attributes.map_state != IsViewable)
            return false;

        // A window manager may keep a minimised window mapped (for its previews); the client window, ours or a
        // host's, then says so in its state.
        for (auto w : watched)
            if (isIconic (w))
                return false;
        return true;
    }

    X11EventConnection x11;
    ::Window window = 0;
    Atom wmState = 0;
    std::vector<::Window> watched;             // the window and those above it, nearest first
    bool relevant = false, reparented = false; // what the events read since the last update said
};

WindowWatcher::WindowWatcher (juce::ComponentPeer& peer, std::function<void (bool)> callback)
    : handle (peer.getNativeHandle())
    , onChange (std::move (callback))
{
    if (handle == nullptr)
        return;

    auto newConnection = std::make_unique<Connection> (*this);
    if (!newConnection->x11.isOpen())
        return;

    connection = std::move (newConnection);
    connection->window = (::Window) (juce::pointer_sized_uint) handle;
    connection->wmState = XInternAtom (connection->x11.getDisplay(), "WM_STATE", False);
    connection->selectWindows();
    viewable = connection->readViewable();
    connection->x11.readEvents(); // whatever the replies above brought along
}

WindowWatcher::~WindowWatcher() = default;

void WindowWatcher::eventArrived (const XEvent& event)
{
    switch (event.type)
    {
    case MapNotify:
    case UnmapNotify:
    case DestroyNotify:
        connection->relevant = true;
        break;
    case ReparentNotify:
        connection->relevant = connection->reparented = true;
        break;
    case PropertyNotify:
        connection->relevant = connection->relevant || event.xproperty.atom == connection->wmState;
        break;
    default:
        break; // moves and sizes: nothing to do with being seen
    }
}

void WindowWatcher::eventsRead()
{
    if (connection == nullptr || !connection->relevant)
        return;

    if (connection->reparented)
        connection->selectWindows();
    connection->relevant = connection->reparented = false;
    update();
}

void WindowWatcher::update()
{
    const auto nowViewable = connection->readViewable();
    if (nowViewable == viewable)
        return;

    viewable = nowViewable;
    if (onChange)
        onChange (viewable);
}
#else
struct WindowWatcher::Connection
{
};

// Elsewhere JUCE reports minimising through the peer itself.
WindowWatcher::WindowWatcher (juce::ComponentPeer& peer, std::function<void (bool)> callback)
    : handle (peer.getNativeHandle())
    , onChange (std::move (callback))
{
}

WindowWatcher::~WindowWatcher() = default;
void WindowWatcher::eventArrived (const _XEvent&) {}
void WindowWatcher::eventsRead() {}
void WindowWatcher::update() {}
#endif
} // namespace cmn
