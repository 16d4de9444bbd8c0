#include "widgets/SliderGesture.h"

namespace cmn
{
SliderGesture::SliderGesture (juce::Slider& s)
    : slider (s)
{
}

SliderGesture::~SliderGesture()
{
    end();
}

void SliderGesture::setValue (double newValue)
{
    const auto before = slider.getValue();
    slider.setValue (newValue, juce::sendNotificationAsync);
    if (slider.getValue() == before)
        return; // no change message on its way

    // Listeners hear of the value only with the change message, after the gesture has begun.
    if (open == nullptr)
        open = std::make_unique<juce::Slider::ScopedDragNotification> (slider);

    juce::MessageManager::callAsync (
        [weak = juce::WeakReference<SliderGesture> (this), change = ++lastChange]
        {
            if (auto* self = weak.get(); self != nullptr && self->lastChange == change)
                self->end();
        });
}

void SliderGesture::end()
{
    open.reset();
}
} // namespace cmn
