#pragma once

#include "look/KrLook.h"
#include "widgets/ParamControlBase.h"
#include "widgets/SliderGesture.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <memory>

namespace cmn
{
/** A film-strip rotary knob bound to one processor parameter. A child slider does the dragging and holds the
    value (kept in step with the parameter by the processor's slider attachment); the knob draws the strip frame
    that matches the value, fades a little under the pointer, toggles on a single click when the parameter has
    exactly one step, and shows the value in a bubble while it is used (one bubble in the whole process).
*/
class ParamRotaryKnob : public ParamControlBase, public juce::Slider::Listener
{
public:
    class KnobSlider : public juce::Slider
    {
    public:
        /** The knob's own text box: the product's fonts, no border, the owner's text colour and height, and a
            layout the owner may adjust through its layoutHook.
        */
        class KnobSliderLookAndFeel : public LookWithCurrentTheme
        {
        public:
            KnobSliderLookAndFeel() = default;

            juce::Font getLabelFont (juce::Label& label) override;
            juce::Label* createSliderTextBox (juce::Slider& slider) override;
            juce::Slider::SliderLayout getSliderLayout (juce::Slider& slider) override;
        };

        KnobSlider (ParamRotaryKnob& owner, juce::Slider::TextEntryBoxPosition textBox);
        ~KnobSlider() override;

        void mouseExit (const juce::MouseEvent& e) override { juce::Slider::mouseExit (e); }
        void mouseDown (const juce::MouseEvent& e) override;
        void mouseUp (const juce::MouseEvent& e) override;
        /** The return value only for a double click whose presses were both the knob's. */
        void mouseDoubleClick (const juce::MouseEvent& e) override;
        void paint (juce::Graphics& g) override;

        /** The strip frame for the current value: the ceiling puts any value above the start on frame 1 or later. */
        int getFrameForValue();

        /** The opacity the frame is drawn with: 0xE6 under the pointer or while dragged, else 0xFF. */
        juce::uint8 getFrameAlpha() const;

        /** True when the range has exactly one step: a single click then toggles between its ends. */
        bool isOneStep() const;

        ParamRotaryKnob& owner;
        std::unique_ptr<KnobSliderLookAndFeel> lookAndFeel;

    private:
        void toggleAsOneGesture();

        JUCE_DECLARE_WEAK_REFERENCEABLE (KnobSlider)
    };

    class PopupDisplayComponent;

    /** Takes ownership of the strip (may be null: the knob then paints as a plain slider). */
    ParamRotaryKnob (IParamAttachmentFactory& processor, juce::RangedAudioParameter& parameter,
                     ControlImageStrip* strip);
    ~ParamRotaryKnob() override;

    void paint (juce::Graphics&) override {}
    void resized() override;

    void sliderValueChanged (juce::Slider* s) override;
    void sliderDragStarted (juce::Slider*) override {}
    void sliderDragEnded (juce::Slider*) override {}

    std::unique_ptr<KnobSlider> slider;
    /** Text colour of the slider's text box; transparent white means none is set. */
    juce::Colour textColour{0x00ffffffu};
    /** Font height of the text box; 0 or less means none is set. */
    float textHeight = -1.0f;
    /** How long the value bubble stays after the mouse is released. */
    int popupHideDelayMs = 2000;
    /** Outline of the value bubble; used only when opaque. */
    juce::Colour popupOutlineColour{0x00000000u};
    juce::String paramID;
    juce::NormalisableRange<double> range;
    std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment> attachment;
    /** The bubble goes above the knob (true) or below it. */
    bool popupAbove = true;
    /** Room left between the knob and the tip of its bubble, on the bubble's side, so that what the panel prints
        there (the knob's caption) stays in view. */
    int popupGap = 0;
    /** Lets the owner adjust the text box's layout. */
    std::function<void (juce::Slider&, juce::Slider::SliderLayout&)> layoutHook;

private:
    /** A value typed into the bubble, set as one gesture of its own. */
    std::unique_ptr<SliderGesture> typedValue;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ParamRotaryKnob)
};

/** The speech bubble that shows a knob's value while it is pressed, dragged and for a moment after: a label in
    the product's dark colours that can be clicked to type a value. One exists at a time in the whole process;
    pressing any knob replaces it. Message thread only.
*/
class ParamRotaryKnob::PopupDisplayComponent : public juce::BubbleComponent, private juce::Timer
{
public:
    class PopupLookAndFeel : public LookWithCurrentTheme
    {
    public:
        void drawTextEditorOutline (juce::Graphics&, int, int, juce::TextEditor&) override {}
        void drawBubble (juce::Graphics& g, juce::BubbleComponent& bubble, const juce::Point<float>& tip,
                         const juce::Rectangle<float>& body) override;

        juce::Colour fillColour{0xff17212bu};
        juce::Colour outlineColour{0xffe28234u};
    };

    PopupDisplayComponent (ParamRotaryKnob& owner, bool placeAbove, bool onDesktop);
    ~PopupDisplayComponent() override;

    /** Opens the bubble for the knob, or only stops the open bubble's hide timer. No bubble for a knob whose
        slider has a text box. Its parent is the nearest editor above the knob, else the knob's parent, else
        the desktop.
    */
    static void show (ParamRotaryKnob& knob);

    /** (Re)starts the open bubble's hide timer with the owner's delay (at least 1 ms). */
    static void startHideTimer();

    /** Deletes the open bubble, whichever knob it belongs to. */
    static void closeCurrent();

    /** The open bubble, or null. */
    static PopupDisplayComponent* getCurrent() noexcept;

    /** Shows the text and points the bubble at its knob again. */
    void updateText (const juce::String& newText);

    void mouseUp (const juce::MouseEvent& e) override;
    void resized() override;
    bool canModalEventBeSentToComponent (const juce::Component* target) override;

    bool isHiding() const noexcept { return isTimerRunning(); }
    /** How long the count to hiding runs, in milliseconds, while it runs. */
    int getHideDelayMs() const noexcept { return getTimerInterval(); }

    ParamRotaryKnob& owner;
    PopupLookAndFeel lookAndFeel;
    juce::Label label;
    juce::Font font;
    juce::String text;

protected:
    void getContentSize (int& width, int& height) override;
    void paintContent (juce::Graphics&, int, int) override {}

private:
    void timerCallback() override;
    void commitTypedText();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PopupDisplayComponent)
};
} // namespace cmn
