#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace cmn
{
/** Sets a slider's value from a click or a typed text as one gesture of its own, keeping the asynchronous change
    message such a change sends.

    A parameter attachment begins and ends the parameter's gesture only around a drag; a value set without one
    reaches the parameter with no gesture, so the host records no automation gesture and no undo step begins: the
    change joins the step before it (a knob's drag just before). Here the slider's drag notifications wrap the
    change: the gesture begins at once, the value follows with the slider's change message, and the gesture ends
    with a message posted after that one (the message loop delivers in order). A second change before the first
    has arrived joins the open gesture, which then ends after the last.

    The owner keeps this beside the slider and the attachment, and lets it go (or calls end) before the attachment.
    Message thread only. */
class SliderGesture
{
public:
    explicit SliderGesture (juce::Slider& slider);
    ~SliderGesture();

    /** Sets the slider's value with an asynchronous change message. A value the slider already holds (once its
        range has snapped it) changes nothing and begins no gesture. */
    void setValue (double newValue);

    /** Ends an open gesture now. */
    void end();

    bool isOpen() const noexcept { return open != nullptr; }

private:
    juce::Slider& slider;
    std::unique_ptr<juce::Slider::ScopedDragNotification> open;
    int lastChange = 0;

    JUCE_DECLARE_WEAK_REFERENCEABLE (SliderGesture)
    JUCE_DECLARE_NON_COPYABLE (SliderGesture)
};
} // namespace cmn
