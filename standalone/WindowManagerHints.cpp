// The framework's X11 declarations (the X library it loads at run time and its display connection) are public
// only to files that ask for them before the first framework header; this file is built without the precompiled
// headers for that reason.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1

#include "standalone/WindowManagerHints.h"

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
        , x11 (juce::X11Symbols::getInstance())
    {
        connection = x11->xOpenDisplay (nullptr);
        if (connection == nullptr)
            return;

        juce::LinuxEventLoop::registerFdCallback (x11->xConnectionNumber (connection), [this] (int) { readEvents(); });
    }

    ~Watch()
    {
        if (connection == nullptr)
            return;

        juce::LinuxEventLoop::unregisterFdCallback (x11->xConnectionNumber (connection));
        x11->xCloseDisplay (connection);
    }

    bool isConnected() const noexcept { return connection != nullptr; }

    /** Hears the hints of this window from now on (the framework's window, which may have been made anew). */
    void follow (::Window window)
    {
        if (connection == nullptr || window == watched)
            return;

        watched = window;
        // Our own event mask on the window: the framework's connection keeps its own.
        x11->xSelectInput (connection, window, PropertyChangeMask);
        x11->xFlush (connection);
    }

    /** The window's hints as they are now: all words, or nothing when it has none. */
    std::vector<long> readHints() const
    {
        std::vector<long> words;
        if (connection == nullptr || watched == 0)
            return words;

        Atom type = None;
        int format = 0;
        unsigned long count = 0, left = 0;
        unsigned char* data = nullptr;

        if (x11->xGetWindowProperty (connection, watched, XA_WM_NORMAL_HINTS, 0, sizeHintsWords, False,
                                     XA_WM_SIZE_HINTS, &type, &format, &count, &left, &data) == Success &&
            data != nullptr)
        {
            if (format == 32)
                words.assign ((const long*) data, (const long*) data + count);
            x11->xFree (data);
        }

        words.resize ((size_t) sizeHintsWords, 0);
        return words;
    }

    void writeHints (const std::vector<long>& words)
    {
        x11->xChangeProperty (connection, watched, XA_WM_NORMAL_HINTS, XA_WM_SIZE_HINTS, 32, PropModeReplace,
                              (const unsigned char*) words.data(), (int) words.size());
        x11->xFlush (connection);
    }

private:
    void readEvents()
    {
        auto changed = false;

        while (x11->xPending (connection) > 0)
        {
            XEvent event;
            x11->xNextEvent (connection, &event);
            if (event.type == PropertyNotify && event.xproperty.window == watched &&
                event.xproperty.atom == XA_WM_NORMAL_HINTS && event.xproperty.state == PropertyNewValue)
                changed = true;
        }

        if (changed)
            onHintsChanged();
    }

    std::function<void()> onHintsChanged;
    juce::X11Symbols* x11;
    ::Display* connection = nullptr;
    ::Window watched = 0;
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
