#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>

namespace cmn
{
/** Tells the bounce-scrolling viewport whether a scroll gesture is still under way.

    X11 wheel events carry no gesture phases, so every wheel event anywhere in the process sets the
    scrolling flag and the flag drops once no wheel event has come for quietPeriodMs, measured on the clock
    (a timer looks again when the period may be over). The observer is a global mouse listener; it starts
    with the first look-and-feel and lives until shutdown.
*/
class ScrollEventObserver : public juce::DeletedAtShutdown, private juce::MouseListener, private juce::Timer
{
public:
    static constexpr int quietPeriodMs = 150;

    ScrollEventObserver();
    ~ScrollEventObserver() override;

    /** Starts observing the process's wheel events; later calls do nothing. Message thread only. */
    static void ensureObserving();

    /** True between a wheel event and the end of the quiet period after the last one. Any thread. */
    static bool isScrolling() noexcept { return scrolling.load(); }

    /** What the observer does with each wheel event. */
    void wheelEventOccurred();

    /** Drops the flag when the quiet period has passed since the last wheel event; else looks again when it
        may have. What the timer does. */
    void checkQuietPeriod();

    /** Where the observer reads the time in milliseconds; tests replace it to step the time. */
    static inline juce::uint32 (*clock)() = &juce::Time::getMillisecondCounter;

    JUCE_DECLARE_SINGLETON (ScrollEventObserver, false)

private:
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override;
    void timerCallback() override { checkQuietPeriod(); }

    static std::atomic<bool> scrolling;
    juce::uint32 lastWheelTime = 0;

    JUCE_DECLARE_NON_COPYABLE (ScrollEventObserver)
};
} // namespace cmn
