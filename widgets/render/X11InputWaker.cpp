// The framework's own X connection is reached through its X11 layer, which it opens to modules that need it.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1

#include "widgets/render/X11InputWaker.h"

#include "look/KrLook.h"

namespace cmn
{
/** The function Xlib calls after every call that sends the server a request (XSetAfterFunction), on whichever
    thread made it: when that call left events in the queue, every waker with a window starts looking. Installed on
    the framework's connection once, before the first waker gets a window, and never taken off: it keeps whatever
    function was there before and calls it first. */
class X11InputWaker::AfterXCalls
{
public:
    static void add (X11InputWaker& waker)
    {
        install();
        const juce::SpinLock::ScopedLockType sl (lock());
        wakers().addIfNotAlreadyThere (&waker);
    }

    static void remove (X11InputWaker& waker)
    {
        const juce::SpinLock::ScopedLockType sl (lock());
        wakers().removeFirstMatchingValue (&waker);
    }

private:
#if JUCE_LINUX || JUCE_BSD
    using AfterFunction = int (*) (::Display*);
    using SetAfterFunction = AfterFunction (*) (::Display*, AfterFunction);

    static void install()
    {
        auto* windowSystem = juce::XWindowSystem::getInstanceWithoutCreating();
        auto* display = windowSystem != nullptr ? windowSystem->getDisplay() : nullptr;
        if (display == nullptr || installedOn == display)
            return;

        // The framework loads Xlib itself, by this name; opening it again finds the same library.
        static juce::DynamicLibrary xlib ("libX11.so.6");
        if (auto set = (SetAfterFunction) xlib.getFunction ("XSetAfterFunction"))
        {
            juce::XWindowSystemUtilities::ScopedXLock xLock;
            previous = set (display, &afterCall);
            installedOn = display;
        }
    }

    static int afterCall (::Display* display)
    {
        const auto result = previous != nullptr ? previous (display) : 0;

        // Looking at the queue is no request, but the looks may make some: those are not followed.
        static thread_local bool inside = false;
        if (inside)
            return result;

        inside = true;
        if (juce::X11Symbols::getInstance()->xEventsQueued (display, QueuedAlready) > 0)
        {
            const juce::SpinLock::ScopedLockType sl (lock());
            for (auto* waker : wakers())
                waker->lookForAWhile();
        }
        inside = false;
        return result;
    }

    static inline AfterFunction previous = nullptr;
    static inline ::Display* installedOn = nullptr;
#else
    static void install() {}
#endif

    static juce::SpinLock& lock()
    {
        static juce::SpinLock l;
        return l;
    }

    static juce::Array<X11InputWaker*>& wakers()
    {
        static juce::Array<X11InputWaker*> w;
        return w;
    }
};

namespace
{
// An open popup menu asks the server where the pointer is many times a second, on the message thread.
bool isPopupMenuShown()
{
    auto& modal = *juce::ModalComponentManager::getInstance();
    for (int i = modal.getNumModalComponents(); --i >= 0;)
        if (auto* c = modal.getModalComponent (i); c != nullptr && KrLook::isPopupMenuWindow (*c))
            return true;
    return false;
}
} // namespace

X11InputWaker::~X11InputWaker()
{
    AfterXCalls::remove (*this);
    const juce::ScopedLock sl (startLock);
    stopTimer();
}

void X11InputWaker::setWindowOwner (juce::Component* owner)
{
    windowOwner = owner;
    if (owner != nullptr)
    {
        AfterXCalls::add (*this);
    }
    else
    {
        AfterXCalls::remove (*this);
        const juce::ScopedLock sl (startLock);
        stopTimer();
        looking = false;
    }
}

void X11InputWaker::lookForAWhile() noexcept
{
    const juce::ScopedLock sl (startLock);
    lastCallMs = juce::Time::getMillisecondCounterHiRes();
    if (!looking.exchange (true))
        startTimer (lookIntervalMs);
}

bool X11InputWaker::wakeIfEventsWait()
{
#if JUCE_LINUX || JUCE_BSD
    auto* peer = windowOwner != nullptr ? windowOwner->getPeer() : nullptr;
    auto* windowSystem = juce::XWindowSystem::getInstanceWithoutCreating();
    auto* display = windowSystem != nullptr ? windowSystem->getDisplay() : nullptr;
    if (peer == nullptr || display == nullptr)
        return false;

    auto& x = *juce::X11Symbols::getInstance();
    juce::XWindowSystemUtilities::ScopedXLock xLock;
    if (x.xEventsQueued (display, QueuedAlready) <= 0)
        return false;

    // Interning asks the server once; whatever its reply brings along is woken for with the rest.
    if (wakeAtom == 0)
        wakeAtom = (unsigned long) x.xInternAtom (display, "FUZZMARLIN_INPUT_WAKE", False);

    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = (::Window) peer->getNativeHandle();
    event.xclient.message_type = (Atom) wakeAtom;
    event.xclient.format = 32;
    x.xSendEvent (display, event.xclient.window, False, NoEventMask, &event);
    x.xFlush (display);
    return true;
#else
    return false;
#endif
}

void X11InputWaker::timerCallback()
{
    wakeIfEventsWait();

    if (isPopupMenuShown())
        return;

    // Under the lock: a frame that begins now keeps the looks going.
    const juce::ScopedLock sl (startLock);
    if (juce::Time::getMillisecondCounterHiRes() - lastCallMs.load() < lookForMs)
        return;
    stopTimer();
    looking = false;
}
} // namespace cmn
