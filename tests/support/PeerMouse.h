#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace fmtest
{
/** A press and release of the left button at a point of a component on the desktop, sent through its window's peer
    as the framework takes a mouse's events (it counts the clicks, moves the focus and tells the global listeners),
    stamped with a time of the caller's choosing (milliseconds, as juce::Time::currentTimeMillis gives them); the
    release comes a millisecond later. False when the component is in no desktop window. */
inline bool clickThroughPeer (juce::Component& c, juce::Point<int> at, juce::int64 timeMs)
{
    auto* peer = c.getPeer();
    if (peer == nullptr)
        return false;

    const auto pos = peer->globalToLocal (c.localPointToGlobal (at).toFloat());
    const auto send = [&] (juce::ModifierKeys mods, juce::int64 time)
    {
        peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, pos, mods,
                                juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                                time);
    };
    send ({}, timeMs);
    send (juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier), timeMs);
    send ({}, timeMs + 1);
    return true;
}

/** Sets the framework's double-click time while it lives. A second press that is to count with the first one
    must come within it, in the test's own time too (a catcher of second presses lives that long): a generous one
    keeps a busy machine from parting the two. */
struct ScopedDoubleClickTime
{
    explicit ScopedDoubleClickTime (int ms) { juce::MouseEvent::setDoubleClickTimeout (ms); }
    ~ScopedDoubleClickTime() { juce::MouseEvent::setDoubleClickTimeout (before); }

    const int before = juce::MouseEvent::getDoubleClickTimeout();
};
} // namespace fmtest
