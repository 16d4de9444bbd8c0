#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace fmtest
{
/** A mouse event at a point of the component, as if the press had started at downPos. */
inline juce::MouseEvent
mouseEventAt (juce::Component& c, juce::Point<float> pos, juce::Point<float> downPos, int clicks = 1,
              bool dragged = false,
              juce::ModifierKeys mods = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier))
{
    const auto now = juce::Time::getCurrentTime();
    return {juce::Desktop::getInstance().getMainMouseSource(),
            pos,
            mods,
            juce::MouseInputSource::defaultPressure,
            juce::MouseInputSource::defaultOrientation,
            juce::MouseInputSource::defaultRotation,
            juce::MouseInputSource::defaultTiltX,
            juce::MouseInputSource::defaultTiltY,
            &c,
            &c,
            now,
            downPos,
            now,
            clicks,
            dragged};
}

/** Press at `from`, drag to `to` in a few steps, release. */
inline void dragMouse (juce::Component& c, juce::Point<float> from, juce::Point<float> to)
{
    c.mouseDown (mouseEventAt (c, from, from));
    for (int i = 1; i <= 4; ++i)
        c.mouseDrag (mouseEventAt (c, from + (to - from) * ((float) i / 4.0f), from, 1, true));
    c.mouseUp (mouseEventAt (c, to, from, 1, true));
}

/** A press and release at one point. */
inline void clickMouse (juce::Component& c, juce::Point<float> at)
{
    c.mouseDown (mouseEventAt (c, at, at));
    c.mouseUp (mouseEventAt (c, at, at));
}
} // namespace fmtest
