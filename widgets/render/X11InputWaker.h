#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>

namespace cmn
{
/** Keeps input from waiting unseen in the framework's X queue.

    Whenever a call on an X connection waits for a reply, Xlib reads every event that has arrived before it and
    queues it. The framework reads that queue only when its connection's socket turns readable, so events taken off
    the socket by a reply read anywhere else wait there until the server happens to send something more. The OpenGL
    render thread shares the framework's connection and waits for replies in every buffer swap, and a popup menu
    asks the server for the pointer many times a second: a click that came in meanwhile did nothing until the
    pointer next moved, and a key nothing until the next key.

    After each frame, and for as long as a popup menu is shown, the waker looks at the queue on the message thread
    every lookIntervalMs, for lookForMs. When events wait there it sends the window a message of its own: its
    arrival turns the socket readable, and the framework reads the whole queue in order. A look costs no round
    trip, and with nothing drawn and no menu shown the waker stops. Where there is no X display it does nothing.

    Replies are read in many more places than these: the framework asks for the pointer ten times a second while a
    tooltip window exists (and so while the editor does), and a component asks whether its window is showing. So
    every Xlib call on the connection that leaves events in the queue starts the looks as a frame does (Xlib calls a
    function of ours after each one): a key pressed, or another program asking for the clipboard, while nothing was
    drawn no longer waits for the next pointer move.
*/
class X11InputWaker : private juce::Timer
{
public:
    X11InputWaker() = default;
    ~X11InputWaker() override;

    /** Message thread: the component whose window is sent the wake-up message (null: none, and the looks stop).
        While it has one, the waker hears of every Xlib call that leaves events in the queue. */
    void setWindowOwner (juce::Component* owner);

    /** Any thread: something may just have read events off the connection (a frame is being drawn). The queue is
        looked at from now on, for lookForMs after the last such call. */
    void lookForAWhile() noexcept;

    /** Message thread: when events wait in the framework's queue, wakes its reader; returns whether they did. */
    bool wakeIfEventsWait();

    bool isLooking() const noexcept { return looking.load(); }

    static constexpr int lookIntervalMs = 20;
    static constexpr double lookForMs = 1000.0;

private:
    class AfterXCalls;

    void timerCallback() override;

    juce::Component::SafePointer<juce::Component> windowOwner;
    juce::CriticalSection startLock; // start and stop of the looks: the render thread starts them, the message
                                     // thread stops them
    std::atomic<bool> looking{false};
    std::atomic<double> lastCallMs{0.0};
    unsigned long wakeAtom = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (X11InputWaker)
};
} // namespace cmn
