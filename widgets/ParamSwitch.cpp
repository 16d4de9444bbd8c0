#include "widgets/ParamSwitch.h"

#include "look/KrLook.h"
#include "plugin/EditorServices.h"

namespace cmn
{
ParamSwitch::SwitchButton::SwitchButton (const juce::String& name, ParamSwitch& o)
    : juce::Button (name)
    , owner (o)
{
}

void ParamSwitch::SwitchButton::paintButton (juce::Graphics& g, bool highlighted, bool)
{
    if (owner.hasStripImage())
    {
        g.setColour (juce::Colours::silver.withAlpha ((juce::uint8) (highlighted ? 0xe6 : 0xff)));
        owner.imageStrip->drawFrame (g, getToggleState() ? 1 : 0, getLocalBounds().toFloat());
    }

    // Return flips the switch while it has the focus: never without showing it.
    drawKeyboardFocusMark (g, *this, getLocalBounds().toFloat());
}

ParamSwitch::ParamSwitch (IParamAttachmentFactory& p, juce::RangedAudioParameter& param, ControlImageStrip* strip)
    : ParamControlBase (p, strip)
    , paramID (param.getParameterID())
{
    // Without a picture the switch is blank, so it must not claim to fill its bounds.
    setOpaque (false);

    button = std::make_unique<SwitchButton> (paramID, *this);
    button->setClickingTogglesState (true);
    button->setOpaque (false);
    button->setMouseCursor (juce::MouseCursor::PointingHandCursor);

    attachment.reset (processor.createButtonAttachment (paramID, *button));

    addAndMakeVisible (*button);
    button->toBack();
}

ParamSwitch::~ParamSwitch()
{
    attachment.reset();
    button.reset();
}

void ParamSwitch::resized()
{
    button->setBounds (getLocalBounds());
}

void ParamSwitch::setTooltip (const juce::String& newTooltip)
{
    ParamControlBase::setTooltip (newTooltip);
    button->setTooltip (newTooltip);
}
} // namespace cmn
