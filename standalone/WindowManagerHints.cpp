#include "standalone/WindowManagerHints.h"

#include "widgets/render/X11EventConnection.h"

#if JUCE_LINUX || JUCE_BSD
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#endif

namespace cmn
{
namespace
{
// X keeps window sides in 16 bits; "no limit" (the framework's default maximum) lies far beyond.
constexpr int largestSide = 32767;

// The words of the WM_NORMAL_HINTS property (ICCCM 4.1.2.3): flags, x, y, width, height, minimum width and
// height, maximum width and height, and the rest.
constexpr long sizeHintsWords = 18;
enum SizeHintsWord
{
    flagsWord = 0,
    minWidthWord = 5,
    minHeightWord,
    maxWidthWord,
    maxHeightWord
};
} // namespace

#if JUCE_LINUX || JUCE_BSD
/** A display connection of our own that hears when the window's size hints change. */
class WindowManagerSizeLimits::Watch
{
public:
    explicit Watch (std::function<void()> hintsChanged)
        : onHintsChanged (std::move (hintsChanged))
        , x11 ([this] (const XEvent& event) { eventArrived (event); }, [this] { eventsRead(); })
    {
    }

    bool isConnected() const noexcept { return x11.isOpen(); }

    /** Hears the hints of this window from now on (the framework's window, which may have been made anew). */
    void follow (::Window window)
    {
        if (!x11.isOpen() || window == watched)
            return;

        watched = window;
        // Our own event mask on the window: the framework's connection keeps its own.
        XSelectInput (x11.getDisplay(), window, PropertyChangeMask);
        XFlush (x11.getDisplay());
    }

    /** The window's hints as they are now: all words, or nothing when it has none. */
    std::vector<long> readHints() const
    {
        std::vector<long> words;
        if (!x11.isOpen() || watched == 0)
            return words;

        Atom type = None;
        int format = 0;
        unsigned long count = 0, left = 0;
        unsigned char* data = nullptr;

        if (XGetWindowProperty (x11.getDisplay(), watched, XA_WM_NORMAL_HINTS, 0, sizeHintsWords, False,
                                XA_WM_SIZE_HINTS, &type, &format, &count, &left, &data) == Success &&
            data != nullptr)
        {
            if (format == 32)
                words.assign ((const long*) data, (const long*) data + count);
            XFree (data);
        }

        words.resize ((size_t) sizeHintsWords, 0);
        return words;
    }

    void writeHints (const std::vector<long>& words)
    {
        XChangeProperty (x11.getDisplay(), watched, XA_WM_NORMAL_HINTS, XA_WM_SIZE_HINTS, 32, PropModeReplace,
                         (const unsigned char*) words.data(), (int) words.size());
        XFlush (x11.getDisplay());
    }

private:
    void eventArrived (const XEvent& event)
    {
        if (event.type == PropertyNotify && event.xproperty.window == watched &&
            event.xproperty.atom == XA_WM_NORMAL_HINTS && event.xproperty.state == PropertyNewValue)
            changed = true;
    }

    void eventsRead()
    {
        if (std::exchange (changed, false))
            onHintsChanged();
    }

    std::function<void()> onHintsChanged;
    cmn::X11EventConnection x11;
    ::Window watched = 0;
    bool changed = false;
};
#else
class WindowManagerSizeLimits::Watch
{
};
#endif

WindowManagerSizeLimits::WindowManagerSizeLimits (juce::Component& windowToWatch)
    : window (windowToWatch)
{
}

WindowManagerSizeLimits::~WindowManagerSizeLimits() = default;

void WindowManagerSizeLimits::setLimits (juce::Point<int> minimumSize, juce::Point<int> maximumSize)
{
#if JUCE_LINUX || JUCE_BSD
    auto* peer = window.getPeer();
    if (peer == nullptr || !window.isOnDesktop())
        return;

    // Sizes as the window manager counts them: the window's logical size through the scale of its display (which
    // holds the global scale factor too).
    const auto* display = juce::Desktop::getInstance().getDisplays().getDisplayForRect (window.getScreenBounds());
    const auto scale = display != nullptr ? display->scale : 1.0;
    const auto physicalSize = [scale] (juce::Point<int> size)
    {
        const auto side = [scale] (int logical)
        { return juce::jlimit (1, largestSide, juce::roundToInt (juce::jlimit (1, largestSide, logical) * scale)); };
        return juce::Point<int> (side (size.x), side (size.y));
    };
    physicalMinimum = physicalSize (minimumSize);
    physicalMaximum =
        physicalSize ({juce::jmax (minimumSize.x, maximumSize.x), juce::jmax (minimumSize.y, maximumSize.y)});

    if (watch == nullptr)
        watch = std::make_unique<Watch> ([this] { restoreLimits(); });

    if (!watch->isConnected())
        return;

    watch->follow ((::Window) peer->getNativeHandle());
    restoreLimits();
#else
    juce::ignoreUnused (minimumSize, maximumSize);
#endif
}

void WindowManagerSizeLimits::restoreLimits()
{
#if JUCE_LINUX || JUCE_BSD
    if (watch == nullptr || physicalMinimum.x <= 0)
        return;

    // The place and size in the hints stay as the framework gave them; the limits are put back where they are
    // missing or differ. (Writing them is heard here too, and then finds nothing to do.)
    auto words = watch->readHints();
    const auto complete = (words[flagsWord] & (PMinSize | PMaxSize)) == (PMinSize | PMaxSize);

    if (complete && words[minWidthWord] == physicalMinimum.x && words[minHeightWord] == physicalMinimum.y &&
        words[maxWidthWord] == physicalMaximum.x && words[maxHeightWord] == physicalMaximum.y)
        return;

    words[flagsWord] |= PMinSize | PMaxSize;
    words[minWidthWord] = physicalMinimum.x;
    words[minHeightWord] = physicalMinimum.y;
    words[maxWidthWord] = physicalMaximum.x;
    words[maxHeightWord] = physicalMaximum.y;
    watch->writeHints (words);
#endif
}
} // namespace cmn
