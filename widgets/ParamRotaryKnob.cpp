#include "widgets/ParamRotaryKnob.h"

#include "plugin/EditorServices.h"

#include <cmath>

namespace cmn
{
namespace
{
int roundHalfEven (double v)
{
    return (int) std::nearbyint (v);
}
} // namespace

ParamRotaryKnob::KnobSlider::KnobSlider (ParamRotaryKnob& o, juce::Slider::TextEntryBoxPosition textBox)
    : juce::Slider (juce::Slider::RotaryHorizontalVerticalDrag, textBox)
    , owner (o)
{
}

bool ParamRotaryKnob::KnobSlider::isOneStep() const
{
    const auto interval = getInterval();
    return interval > 0.0 && roundHalfEven (getRange().getLength() / interval) == 1;
}

void ParamRotaryKnob::KnobSlider::toggleAsOneGesture()
{
    // The drag notifications make the attachment wrap the change in one parameter gesture.
    const juce::Slider::ScopedDragNotification gesture (*this);
    setValue (getValue() == getMinimum() ? getMaximum() : getMinimum(), juce::sendNotificationSync);
}

void ParamRotaryKnob::KnobSlider::mouseDown (const juce::MouseEvent& e)
{
    if (isEnabled() && e.getNumberOfClicks() <= 1 && isOneStep())
    {
        // Posted, so the toggle runs after the press is done and never fights a drag that JUCE would start.
        juce::WeakReference<KnobSlider> weak (this);
        juce::MessageManager::callAsync (
            [weak]
            {
                if (auto* s = weak.get())
                    s->toggleAsOneGesture();
            });
        return;
    }

    juce::Slider::mouseDown (e);
}

void ParamRotaryKnob::KnobSlider::mouseUp (const juce::MouseEvent& e)
{
    juce::Slider::mouseUp (e);
}

int ParamRotaryKnob::KnobSlider::getFrameForValue()
{
    const auto p = (float) valueToProportionOfLength (getValue());
    const auto n = owner.getNumStripFrames();
    return (int) std::ceil ((double) p * (double) (n - 1));
}

void ParamRotaryKnob::KnobSlider::paint (juce::Graphics& g)
{
    if (!owner.hasStripImage())
    {
        juce::Slider::paint (g);
        return;
    }

    const bool highlighted = isMouseOverOrDragging() && isEnabled();
    g.setColour (juce::Colours::silver.withAlpha ((juce::uint8) (highlighted ? 0xe6 : 0xff)));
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

    if (roundHalfEven (range.end) >= 11)
        slider->setNumDecimalPlacesToDisplay (0);

    slider->setDoubleClickReturnValue (false, range.convertFrom0to1 (param.getDefaultValue()),
                                       juce::ModifierKeys::altModifier);
    slider->setValue (range.convertFrom0to1 (param.getValue()), juce::dontSendNotification);
    slider->setPopupDisplayEnabled (false, false, nullptr, 2000);

    attachment.reset (processor.createSliderAttachment (paramID, *slider));

    addAndMakeVisible (*slider);
    slider->toBack();
    slider->addListener (this);
}

ParamRotaryKnob::~ParamRotaryKnob()
{
    attachment.reset();
    slider.reset();
}

void ParamRotaryKnob::resized()
{
    slider->setBounds (getLocalBounds());
}
} // namespace cmn
