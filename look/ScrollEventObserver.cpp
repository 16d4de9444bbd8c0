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
    scrolling = false;
    clearSingletonInstance();
}

void ScrollEventObserver::ensureObserving()
{
    getInstance();
}

void ScrollEventObserver::wheelEventOccurred()
{
    scrolling = true;
    startTimer (quietPeriodMs);
}

void ScrollEventObserver::mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&)
{
    wheelEventOccurred();
}

void ScrollEventObserver::timerCallback()
{
    stopTimer();
    scrolling = false;
}
} // namespace cmn
