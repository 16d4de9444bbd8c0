/*
 * Draws a parameter's value as a strip frame and lets the mouse change it, with a bubble for
 * reading and typing the value. A press closes the open bubble, starts a drag or posts a toggle,
 * then opens a bubble; releasing starts the bubble's hide timer. Value changes come back through
 * sliderValueChanged(), which refreshes the bubble if it belongs to that knob. Typed text goes
 * from the bubble's label through commitTypedText() to the slider. The knobs share one static
 * bubble pointer without a lock, and a bubble refers to its knob, so the knob's destructor closes
 * the bubble before it frees anything.
 */
#include "widgets/ParamRotaryKnob.h"

#include "look/Fonts.h"
#include "look/SecondPress.h"
#include "plugin/EditorServices.h"

#include <cmath>
#include <utility>

namespace cmn
{
namespace
{
// In the default rounding mode ties go to the even neighbour: 10.5 gives 10 and 11.5 gives 12.
int roundHalfEven (double v)
{
    return (int) std::nearbyint (v);
}

// Owns the open bubble, or is null. Only setCurrentPopup() writes it, so replacing a bubble also
// deletes the old one.
ParamRotaryKnob::PopupDisplayComponent* currentPopup = nullptr;

void setCurrentPopup (ParamRotaryKnob::PopupDisplayComponent* popup)
{
    // The pointer is swapped before the delete, so code that runs during the old bubble's
    // destruction cannot reach it through currentPopup.
    auto* old = std::exchange (currentPopup, popup);
    delete old;
}
} // namespace

//==============================================================================
juce::Font ParamRotaryKnob::KnobSlider::KnobSliderLookAndFeel::getLabelFont (juce::Label& label)
{
    // Keeps the font that createSliderTextBox() put on the label, which the theme could otherwise
    // replace when the label is drawn.
    return label.getFont();
}

juce::Label* ParamRotaryKnob::KnobSlider::KnobSliderLookAndFeel::createSliderTextBox (juce::Slider& slider)
{
    auto* label = juce::LookAndFeel_V2::createSliderTextBox (slider);
    auto font = Fonts::getFont (Fonts::regular).withHeight (14.0f);

    label->setBorderSize ({});
    label->setColour (juce::Label::outlineColourId, juce::Colours::transparentBlack);
    label->setColour (juce::Label::outlineWhenEditingColourId, juce::Colour (0xff484848));

    if (auto* knobSlider = dynamic_cast<KnobSlider*> (&slider))
    {
        const auto& knob = knobSlider->owner;
        // Transparent white is the mark for "not set". Colour and height are read while the label
        // is being made, so a later change to them shows only once the slider creates its text box
        // again.
        if (knob.textColour != juce::Colour (0x00ffffffu))
            label->setColour (juce::Label::textColourId, knob.textColour);
        if (knob.textHeight > 0.0f)
            font = font.withHeight (knob.textHeight);
    }

    label->setFont (font);
    label->setMouseCursor (juce::MouseCursor::PointingHandCursor);
    return label;
}

juce::Slider::SliderLayout ParamRotaryKnob::KnobSlider::KnobSliderLookAndFeel::getSliderLayout (juce::Slider& slider)
{
    const auto W = slider.getWidth(), H = slider.getHeight();
    const auto tbw = slider.getTextBoxWidth(), tbh = slider.getTextBoxHeight();
    auto clampZero = [] (int v) { return juce::jmax (v, 0); };
    auto nearest = [] (float v) { return juce::roundToInt (v); };

    juce::Slider::SliderLayout layout;
    layout.sliderBounds = {0, 0, W, H};

    switch (slider.getTextBoxPosition())
    {
    case juce::Slider::NoTextBox:
        // Returns before the hook below, so layoutHook runs only for sliders that have a text box.
        return layout;

    case juce::Slider::TextBoxAbove:
    case juce::Slider::TextBoxBelow:
    {
        // Below, with W 60, H 80 and a text box of 80 x 20: e is 0.75 * 60 = 45 and f is 20, so
        // the slider gets the top 60 px and the box sits at x 7, y 60. H - 15 keeps at least 15 px
        // free of the box when there is that much height.
        const auto e = nearest (0.75f * (float) clampZero (juce::jmin (W, tbw)));
        const auto f = clampZero (juce::jmin (H - 15, tbh));
        if (slider.getTextBoxPosition() == juce::Slider::TextBoxAbove)
        {
            // The slider keeps its full bounds here, so the box lies over its top left corner.
            layout.textBoxBounds = {0, 0, e, f};
        }
        else
        {
            layout.sliderBounds = {0, 0, W, H - juce::jmin (H, f)};
            layout.textBoxBounds = {(W - e) / 2, H - f, e, f};
        }
        break;
    }

    case juce::Slider::TextBoxLeft:
    case juce::Slider::TextBoxRight:
    {
        // The width is reduced to three quarters twice, with rounding each time. For W 120, H 50
        // and a text box of 80 x 20 it goes 80, 60, 45; on the right the box then starts at x 120
        // - 45 - 12 = 63, y 15.
        const auto e = nearest (0.75f * (float) nearest (0.75f * (float) clampZero (juce::jmin (W - 30, tbw))));
        const auto f = clampZero (juce::jmin (H, tbh));
        if (slider.getTextBoxPosition() == juce::Slider::TextBoxLeft)
        {
            layout.sliderBounds = {juce::jmin (W, e), 0, W - juce::jmin (W, e), H};
            layout.textBoxBounds = {0, 0, e, f};
        }
        else
        {
            // Centred, to within a pixel, in the area right of an H x H square.
            layout.textBoxBounds = {W - e - (W - H - e) / 2, (H - f) / 2, e, f};
        }
        break;
    }
    }

    // Runs last, so the owner receives the finished default layout and its changes are final.
    if (auto* knobSlider = dynamic_cast<KnobSlider*> (&slider); knobSlider != nullptr && knobSlider->owner.layoutHook)
        knobSlider->owner.layoutHook (slider, layout);

    return layout;
}

//==============================================================================
ParamRotaryKnob::KnobSlider::KnobSlider (ParamRotaryKnob& o, juce::Slider::TextEntryBoxPosition textBox)
    : juce::Slider (juce::Slider::RotaryHorizontalVerticalDrag, textBox)
    , owner (o)
    , lookAndFeel (std::make_unique<KnobSliderLookAndFeel>())
{
    // The look is built in the initialiser list, so it exists before the slider asks it for a text
    // box and a layout.
    setLookAndFeel (lookAndFeel.get());
}

ParamRotaryKnob::KnobSlider::~KnobSlider()
{
    // The look is a member and is destroyed before the juce::Slider base, which must not be left
    // pointing at it.
    setLookAndFeel (nullptr);
}

bool ParamRotaryKnob::KnobSlider::isOneStep() const
{
    const auto interval = getInterval();
    // An interval of 0 means a continuous range and must not reach the division. A range of 0 to 1
    // with interval 1 gives 1 step; with interval 0.5 it gives 2, which is no toggle.
    return interval > 0.0 && roundHalfEven (getRange().getLength() / interval) == 1;
}

void ParamRotaryKnob::KnobSlider::toggleAsOneGesture()
{
    // The drag notifications make the attachment wrap the change in one parameter gesture.
    const juce::Slider::ScopedDragNotification gesture (*this);
    // A value that is not exactly the minimum goes to the minimum. The notification is synchronous
    // so that the change arrives while the gesture is still open; an asynchronous one could come
    // after its end.
    setValue (getValue() == getMinimum() ? getMaximum() : getMinimum(), juce::sendNotificationSync);
}

void ParamRotaryKnob::KnobSlider::mouseDown (const juce::MouseEvent& e)
{
    // Without this, show() would find the old bubble and keep it, even when it belongs to another
    // knob.
    PopupDisplayComponent::closeCurrent();

    // A press that only the framework counts as a second one (its first chose something above the knob) is a
    // single click for the knob.
    if (isEnabled() && !isOwnDoubleClick (e) && isOneStep())
    {
        // Posted, so the toggle runs after the press is done and never fights a drag that JUCE would start.
        juce::WeakReference<KnobSlider> weak (this);
        // The knob may be deleted before the message is delivered; the weak reference is then null
        // and nothing happens.
        juce::MessageManager::callAsync (
            [weak]
            {
                if (auto* s = weak.get())
                    s->toggleAsOneGesture();
            });
    }
    else
    {
        juce::Slider::mouseDown (e);
    }

    // For a toggle the bubble opens with the old value; the posted change updates it later through
    // sliderValueChanged().
    PopupDisplayComponent::show (owner);
}

void ParamRotaryKnob::KnobSlider::mouseDoubleClick (const juce::MouseEvent& e)
{
    if (isOwnDoubleClick (e))
        juce::Slider::mouseDoubleClick (e);
}

void ParamRotaryKnob::KnobSlider::mouseUp (const juce::MouseEvent& e)
{
    juce::Slider::mouseUp (e);
    // Does nothing when no bubble is open, as for a knob with a text box.
    PopupDisplayComponent::startHideTimer();
}

int ParamRotaryKnob::KnobSlider::getFrameForValue()
{
    const auto p = (float) valueToProportionOfLength (getValue());
    const auto n = owner.getNumStripFrames();
    // With 64 frames a proportion of 0.5 gives 31.5 and so frame 32, while 1.0 gives 63, the last
    // frame. Without frames n - 1 is -1, but paint() has returned before asking.
    return (int) std::ceil ((double) p * (double) (n - 1));
}

juce::uint8 ParamRotaryKnob::KnobSlider::getFrameAlpha() const
{
    // 0.9 * 255 is 229.5, which rounds to 230 (0xE6). A disabled knob stays at full opacity under
    // the pointer.
    const auto opacity = isMouseOverOrDragging() && isEnabled() ? 0.9f : 1.0f;
    return (juce::uint8) juce::roundToInt (opacity * 255.0f);
}

void ParamRotaryKnob::KnobSlider::paint (juce::Graphics& g)
{
    if (!owner.hasStripImage())
    {
        juce::Slider::paint (g);
        return;
    }

    // Only the alpha of the colour matters: it is the opacity of the frame.
    g.setColour (juce::Colours::silver.withAlpha (getFrameAlpha()));
    // The frame is given the whole component, not the layout's sliderBounds, so a text box is
    // drawn on top of it.
    owner.imageStrip->drawFrame (g, getFrameForValue(), getLocalBounds().toFloat());
}

//==============================================================================
ParamRotaryKnob::ParamRotaryKnob (IParamAttachmentFactory& p, juce::RangedAudioParameter& param,
                                  ControlImageStrip* strip)
    : ParamControlBase (p, strip)
    , paramID (param.getParameterID())
{
    // The slider draws everything, so nothing here fills the bounds, strip or not.
    setOpaque (false);

    // Without a strip there is no text box. With one, the larger offset of imageBounds decides the
    // side; equal offsets, 0 and 0 included, put the box below. The choice also matters to show(),
    // which opens a bubble only for a slider without a text box.
    auto textBox = juce::Slider::NoTextBox;
    if (strip != nullptr)
        textBox = std::abs (strip->imageBounds.getX()) <= std::abs (strip->imageBounds.getY())
                      ? juce::Slider::TextBoxBelow
                      : juce::Slider::TextBoxRight;

    slider = std::make_unique<KnobSlider> (*this, textBox);
    slider->setOpaque (false);
    slider->setMouseCursor (juce::MouseCursor::PointingHandCursor);

    const auto& r = param.getNormalisableRange();
    range = juce::NormalisableRange<double> (r.start, r.end, r.interval, r.skew, r.symmetricSkew);
    slider->setNormalisableRange (range);

    // The rounding applies to the limit too: an end of 10.5 counts as 10 and leaves the decimals
    // alone.
    if (roundHalfEven (range.end) >= 11)
        slider->setNumDecimalPlacesToDisplay (0);

    // The parameter reports its default and current value as proportions from 0 to 1, while the
    // slider works in the range's own units, so both are converted.
    slider->setDoubleClickReturnValue (false, range.convertFrom0to1 (param.getDefaultValue()),
                                       juce::ModifierKeys::altModifier);
    slider->setValue (range.convertFrom0to1 (param.getValue()), juce::dontSendNotification);

    // The knob shows its own bubble instead of the slider's popup.
    slider->setPopupDisplayEnabled (false, false, nullptr, 2000);

    // Made once the slider has its range and value, because from here on slider and parameter
    // follow each other.
    attachment.reset (processor.createSliderAttachment (paramID, *slider));
    typedValue = std::make_unique<SliderGesture> (*slider);

    addAndMakeVisible (*slider);
    slider->toBack();
    // Added last, so the set-up above does not call sliderValueChanged().
    slider->addListener (this);
}

ParamRotaryKnob::~ParamRotaryKnob()
{
    // Closes the bubble of whichever knob has it; if it is this one's, it holds a reference to
    // this object and must go first.
    PopupDisplayComponent::closeCurrent();
    slider->setLookAndFeel (nullptr);
    layoutHook = nullptr;
    typedValue.reset(); // while the attachment is there to end the parameter's gesture
    // The attachment listens to the slider, so it has to be gone before the slider is deleted.
    attachment.reset();
    slider.reset();
}

void ParamRotaryKnob::resized()
{
    slider->setBounds (getLocalBounds());
}

void ParamRotaryKnob::sliderValueChanged (juce::Slider* s)
{
    if (s == nullptr || s != slider.get())
        return;

    // A value can change without a press, for instance by automation, while the open bubble
    // belongs to another knob; that bubble must keep its own text.
    if (auto* popup = PopupDisplayComponent::getCurrent(); popup != nullptr && &popup->owner == this)
        popup->updateText (slider->getTextFromValue (slider->getValue()));
}

//==============================================================================
void ParamRotaryKnob::PopupDisplayComponent::PopupLookAndFeel::drawBubble (juce::Graphics& g, juce::BubbleComponent&,
                                                                           const juce::Point<float>& tip,
                                                                           const juce::Rectangle<float>& body)
{
    // Inset by half a pixel, because the 1 px outline is centred on the path and would otherwise
    // spill over the body's edge.
    const juce::Rectangle<float> inner (body.getX() + 0.5f, body.getY() + 0.5f,
                                        juce::jmax (0.0f, body.getWidth() - 1.0f),
                                        juce::jmax (0.0f, body.getHeight() - 1.0f));
    const juce::Rectangle<float> tipArea (tip.x, tip.y, 1.0f, 1.0f);
    // The arrow may reach outside the body, so the area allowed for the shape is stretched to
    // include the tip.
    const auto maximumArea = body.isEmpty() ? tipArea : body.getUnion (tipArea);
    // A body of 80 x 28 gives the smallest of 15, 16 and 5.6, so a low bubble gets a narrow arrow.
    const auto arrowBase = juce::jmin (15.0f, 0.2f * body.getWidth(), 0.2f * body.getHeight());

    juce::Path bubble;
    bubble.addBubble (inner, maximumArea, tip, 5.0f, arrowBase);

    g.setColour (fillColour);
    g.fillPath (bubble);
    g.setColour (outlineColour);
    g.strokePath (bubble, juce::PathStrokeType (1.0f));
}

ParamRotaryKnob::PopupDisplayComponent::PopupDisplayComponent (ParamRotaryKnob& o, bool placeAbove, bool onDesktop)
    : owner (o)
    , font (Fonts::getFont (Fonts::bold).withHeight (14.0f))
{
    // The bubble lets clicks through to what lies beneath it, but its label still receives them.
    setInterceptsMouseClicks (false, true);

    // On the desktop there is no parent from which to inherit the editor's scale, so the bubble
    // takes it from the knob.
    if (onDesktop)
        setTransform (juce::AffineTransform::scale (juce::Component::getApproximateScaleFactorForComponent (&owner)));

    setAlwaysOnTop (true);
    setAllowedPlacement (placeAbove ? juce::BubbleComponent::above : juce::BubbleComponent::below);
    setLookAndFeel (&lookAndFeel);

    label.setBorderSize ({});
    label.setFont (font);
    label.setEditable (true, false, false); // losing the focus keeps what was typed
    label.setJustificationType (juce::Justification::centred);

    label.onEditorShow = [this]
    {
        // The bubble must not time out while a value is being typed; onEditorHide starts the count
        // again.
        stopTimer();
        if (auto* editor = label.getCurrentTextEditor())
        {
            editor->setJustification (juce::Justification::centred);
            editor->applyFontToAllText (font);
            editor->setBorder ({});
            editor->setIndents (2, 0);
        }
    };
    label.onEditorHide = [] { startHideTimer(); };
    label.onTextChange = [this] { commitTypedText(); };
    addAndMakeVisible (label);
}

ParamRotaryKnob::PopupDisplayComponent::~PopupDisplayComponent()
{
    stopTimer();
    // Cleared before the editor is closed, since the callback would start the timer of whatever
    // bubble is current by then. Passing true discards unfinished text, so nothing is committed
    // during destruction.
    label.onEditorHide = nullptr;
    label.hideEditor (true);
    setLookAndFeel (nullptr);
}

void ParamRotaryKnob::PopupDisplayComponent::commitTypedText()
{
    if (owner.slider == nullptr)
        return;

    const auto typed = label.getText();
    const auto value = owner.slider->getValueFromText (typed);

    // "nan", "inf" or a number too large for the parameter never reach it: the label shows the value again.
    if (!std::isfinite (typed.trim().getDoubleValue()) || !std::isfinite (value))
    {
        // The member text still holds what updateText() last showed, because typing changes only
        // the label.
        label.setText (text, juce::dontSendNotification);
        return;
    }

    owner.typedValue->setValue (value);
}

void ParamRotaryKnob::PopupDisplayComponent::show (ParamRotaryKnob& knob)
{
    // An open bubble is kept whichever knob it belongs to, so a caller that wants a new one calls
    // closeCurrent() first, as mouseDown() does.
    if (currentPopup != nullptr)
    {
        currentPopup->stopTimer();
        return;
    }

    if (knob.slider == nullptr || knob.slider->getTextBoxPosition() != juce::Slider::NoTextBox)
        return;

    juce::Component* parent = knob.findParentComponentOfClass<juce::AudioProcessorEditor>();
    if (parent == nullptr)
        parent = knob.getParentComponent();

    auto* popup = new PopupDisplayComponent (knob, knob.popupAbove, parent == nullptr);
    setCurrentPopup (popup);

    // A colour that is even slightly transparent counts as not set and leaves the look's own
    // outline.
    if (knob.popupOutlineColour.getAlpha() == 0xff)
        popup->lookAndFeel.outlineColour = knob.popupOutlineColour;

    if (parent == nullptr)
        popup->addToDesktop (juce::ComponentPeer::windowIsTemporary | juce::ComponentPeer::windowIgnoresMouseClicks |
                             juce::ComponentPeer::windowIgnoresKeyPresses);
    else
        parent->addChildComponent (popup);

    // Needs the parent or desktop window to be in place, as the position is worked out in its
    // coordinates. Showing the bubble comes last, so it first appears where it belongs.
    popup->updateText (knob.slider->getTextFromValue (knob.slider->getValue()));
    popup->setVisible (true);
}

void ParamRotaryKnob::PopupDisplayComponent::startHideTimer()
{
    if (currentPopup != nullptr)
        currentPopup->startTimer (juce::jmax (1, currentPopup->owner.popupHideDelayMs));
}

void ParamRotaryKnob::PopupDisplayComponent::closeCurrent()
{
    setCurrentPopup (nullptr);
}

ParamRotaryKnob::PopupDisplayComponent* ParamRotaryKnob::PopupDisplayComponent::getCurrent() noexcept
{
    return currentPopup;
}

void ParamRotaryKnob::PopupDisplayComponent::updateText (const juce::String& newText)
{
    if (owner.slider == nullptr)
        return;

    // Sent without notification; otherwise onTextChange would treat the displayed text as typed
    // and set the parameter from it.
    label.setText (newText, juce::dontSendNotification);
    text = newText;

    // Pointing at the knob, as far off it as the knob asks for.
    auto target = getParentComponent() != nullptr ? getParentComponent()->getLocalArea (&owner, owner.getLocalBounds())
                                                  : owner.getScreenBounds().transformedBy (getTransform().inverted());
    // A negative gap counts as 0. The target grows only towards the bubble: with a gap of 6, a
    // knob whose top is at 100 is treated as starting at 94 when the bubble goes above.
    const auto gap = juce::jmax (0, owner.popupGap);
    setPosition (owner.popupAbove ? target.withTop (target.getY() - gap)
                                  : target.withBottom (target.getBottom() + gap));
    repaint();
}

void ParamRotaryKnob::PopupDisplayComponent::getContentSize (int& width, int& height)
{
    const auto suffix = owner.slider != nullptr ? owner.slider->getTextValueSuffix() : juce::String();

    // Wide enough for a five-digit value, so the bubble keeps its size while the value changes.
    width = (int) std::ceil (font.getStringWidthFloat ("20000" + suffix)) + 40;
    if (suffix.isNotEmpty())
        width += (int) std::ceil (font.getStringWidthFloat (suffix));
    // The 14 px font gives 28, and resized() takes 8 off that, which leaves the label 20 px high.
    height = (int) (2.0f * font.getHeight());
}

void ParamRotaryKnob::PopupDisplayComponent::resized()
{
    int cw = 0, ch = 0;
    getContentSize (cw, ch);
    // Centres the content size in the bubble and insets it by 4 px on each side; a size below 8
    // gives an empty label, not a negative one.
    label.setBounds ((getWidth() - cw) / 2 + 4, (getHeight() - ch) / 2 + 4, juce::jmax (0, cw - 8),
                     juce::jmax (0, ch - 8));
    label.toFront (false);
}

void ParamRotaryKnob::PopupDisplayComponent::mouseUp (const juce::MouseEvent&)
{
    stopTimer();
    label.showEditor();
}

bool ParamRotaryKnob::PopupDisplayComponent::canModalEventBeSentToComponent (const juce::Component* target)
{
    // Only the type is checked, so a label outside the bubble passes too, and null gives false.
    return dynamic_cast<const juce::Label*> (target) != nullptr;
}

void ParamRotaryKnob::PopupDisplayComponent::timerCallback()
{
    // No member may be used after the next call, because the running timer belongs to the current
    // bubble.
    stopTimer();
    closeCurrent(); // deletes this bubble
}
} // namespace cmn
