#pragma once

#include "widgets/ParamControlBase.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

namespace cmn
{
/** A film-strip rotary knob bound to one processor parameter. A child slider does the dragging and holds the
    value (kept in step with the parameter by the processor's slider attachment); the knob draws the strip frame
    that matches the value, fades a little under the pointer, and toggles on a single click when the parameter
    has exactly one step.
*/
class ParamRotaryKnob : public ParamControlBase, public juce::Slider::Listener
{
public:
    class KnobSlider : public juce::Slider
    {
    public:
        explicit KnobSlider (ParamRotaryKnob& owner, juce::Slider::TextEntryBoxPosition textBox);

        void mouseExit (const juce::MouseEvent& e) override { juce::Slider::mouseExit (e); }
        void mouseDown (const juce::MouseEvent& e) override;
        void mouseUp (const juce::MouseEvent& e) override;
        void paint (juce::Graphics& g) override;

        /** The strip frame for the current value: the ceiling puts any value above the start on frame 1 or later. */
        int getFrameForValue();

        ParamRotaryKnob& owner;

    private:
        bool isOneStep() const;
        void toggleAsOneGesture();

        JUCE_DECLARE_WEAK_REFERENCEABLE (KnobSlider)
    };

    /** Takes ownership of the strip (may be null: the knob then paints as a plain slider). */
    ParamRotaryKnob (IParamAttachmentFactory& processor, juce::RangedAudioParameter& parameter,
                     ControlImageStrip* strip);
    ~ParamRotaryKnob() override;

    void paint (juce::Graphics&) override {}
    void resized() override;

    void sliderValueChanged (juce::Slider*) override {}
    void sliderDragStarted (juce::Slider*) override {}
    void sliderDragEnded (juce::Slider*) override {}

    std::unique_ptr<KnobSlider> slider;
    juce::String paramID;
    juce::NormalisableRange<double> range;
    std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment> attachment;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ParamRotaryKnob)
};
} // namespace cmn
