/*
 * Each wheel event stamps the time, raises the flag and restarts the timer; the timer's callback
 * lowers the flag or waits out the rest.
 */
#include "look/ScrollEventObserver.h"

namespace cmn
{
std::atomic<bool> ScrollEventObserver::scrolling{false};

JUCE_IMPLEMENT_SINGLETON (ScrollEventObserver)

ScrollEventObserver::ScrollEventObserver()
{
    juce::Desktop::getInstance().addGlobalMouseListener (this);
}

ScrollEventObserver::~ScrollEventObserver()
{
    stopTimer();
    juce::Desktop::getInstance().removeGlobalMouseListener (this);
    // The flag is static and outlives the observer, and no timer is left to drop it.
    scrolling = false;
    clearSingletonInstance();
}

void ScrollEventObserver::ensureObserving()
{
    getInstance();
}

void ScrollEventObserver::wheelEventOccurred()
{
    lastWheelTime = clock();
    scrolling = true;
    startTimer (quietPeriodMs);
}

void ScrollEventObserver::checkQuietPeriod()
{
    // Unsigned subtraction stays right when the counter wraps. After 100 ms, the timer restarts
    // for 50.
    const auto quietFor = (int) (clock() - lastWheelTime);
    if (quietFor < quietPeriodMs)
    {
        startTimer (quietPeriodMs - quietFor);
        return;
    }

    stopTimer();
    scrolling = false;
}

void ScrollEventObserver::mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&)
{
    wheelEventOccurred();
}

} // namespace cmn
