/*
 * Builds the contents of the call-outs that open from two status bar buttons, one with rows of
 * choice buttons and one with a single slider, and keeps both in step with the processor's
 * parameters. A control creates its popup on request. The popup owns its items, stacks them and
 * draws a title above each item that has a name. Choice buttons write to the parameter outside the
 * undo history, while the slider goes through an attachment that uses the undo manager. In the
 * other direction, parameter listeners may run on any thread, so they only post work, and the
 * widgets change later on the message thread.
 */
#include "editor/StatusBarCallOuts.h"

#include "core/Identifiers.h"
#include "core/Parameters.h"
#include "editor/PluginEditor.h"
#include "look/Fonts.h"
#include "look/IconGlyphs.h"
#include "look/SecondPress.h"
#include "plugin/PluginProcessor.h"
#include "theme/ThemeColours.h"

namespace cmn
{
namespace
{
juce::RangedAudioParameter* findParameter (PluginEditor& editor, const juce::String& id)
{
    // An unknown id gives null. Callers pass the result through dynamic_cast, which turns both
    // null and a parameter of another type into null, so one check covers both cases.
    return editor.getPluginProcessor().parameters.getParameter (id);
}

int currentChoiceIndex (const juce::RangedAudioParameter& parameter)
{
    // getValue() is normalised to 0..1. With five choices, 0.5 converts to 2.0 and so to index 2;
    // rounding keeps a result such as 1.9999 from falling to the choice below.
    return juce::roundToInt (parameter.convertFrom0to1 (parameter.getValue()));
}

/** Sets a parameter as one gesture that joins no undo step. The parameter state copies every new value into its
    tree through the undo manager a moment later, inside whatever transaction is open then (a knob's drag just
    before); a value the tree already holds is not copied again, so it is written there first, without the undo
    manager, and the state sets the parameter from the tree. */
void setOutsideUndo (juce::AudioProcessorValueTreeState& state, juce::RangedAudioParameter& parameter, float value)
{
    static const juce::Identifier idProperty ("id"), valueProperty ("value");

    parameter.beginChangeGesture();
    auto tree = state.state.getChildWithProperty (idProperty, parameter.paramID);
    if (tree.isValid())
        tree.setProperty (valueProperty, parameter.convertFrom0to1 (value), nullptr);
    // Usually the tree write above has already moved the parameter. This covers a parameter
    // without a tree entry and a value that did not arrive exactly.
    if (parameter.getValue() != value)
        parameter.setValueNotifyingHost (value);
    parameter.endChangeGesture();
}
} // namespace

//==============================================================================
juce::Font StatusBarButton::ParameterChoiceSelector::ButtonsLnF::getTextButtonFont (juce::TextButton&, int buttonHeight)
{
    // A button 20 pixels high gets 12 pixel text; from about 24 pixels on, the 14 pixel limit
    // applies.
    return Fonts::getFont (Fonts::semiBold).withHeight (juce::jmin ((float) buttonHeight * 0.6f, 14.0f));
}

// The look is created in the initialiser list because addTextButton() hands it to each button. A
// missing parameter, or one that is neither a choice nor a bool, leaves the selector without
// buttons and without a listener.
StatusBarButton::ParameterChoiceSelector::ParameterChoiceSelector (PluginEditor& owner, const juce::String& id)
    : buttonsLook (std::make_unique<ButtonsLnF>())
    , editor (owner)
{
    auto* found = findParameter (editor, id);

    if (auto* choice = dynamic_cast<juce::AudioParameterChoice*> (found))
    {
        parameter = choice;
        const auto n = choice->choices.size();
        const auto current = currentChoiceIndex (*choice);

        for (int i = 0; i < n; ++i)
        {
            auto* button = new juce::TextButton (choice->choices[i]);
            // The first button is joined on its right, the last on its left and those between on
            // both sides. A lone button must skip this, as i == 0 would give it a joined right
            // edge with no neighbour.
            if (n > 1)
                button->setConnectedEdges (i == 0 ? juce::Button::ConnectedOnRight
                                           : i == n - 1
                                               ? juce::Button::ConnectedOnLeft
                                               : juce::Button::ConnectedOnLeft | juce::Button::ConnectedOnRight);
            // The state is set before addTextButton() installs onClick and without notification,
            // so opening the call-out never writes to the parameter.
            button->setToggleState (i == current, juce::dontSendNotification);
            addTextButton (button, i);
        }

        // CallOutPopup draws a component's name as the title above it. The bool case below clears
        // the name because its button already carries the parameter's name.
        setName (choice->getName (256));
    }
    else if (auto* toggle = dynamic_cast<juce::AudioParameterBool*> (found))
    {
        parameter = toggle;
        auto* button = new juce::TextButton (toggle->getName (256));
        button->setToggleState (toggle->get(), juce::dontSendNotification);
        addTextButton (button, 0);
        setName ({});
    }

    if (parameter != nullptr)
        parameter->addListener (this);

    setSize (100, 28);
}

// The listener goes first so that no further parameter change reaches a selector being torn down.
// The buttons then let go of buttonsLook before it is destroyed, since a component must not keep a
// pointer to a deleted look.
StatusBarButton::ParameterChoiceSelector::~ParameterChoiceSelector()
{
    if (parameter != nullptr)
        parameter->removeListener (this);

    for (auto* button : buttons)
        button->setLookAndFeel (nullptr);

    buttons.clear();
    buttonsLook.reset();
}

bool StatusBarButton::ParameterChoiceSelector::isBoolean() const
{
    // Also false when there is no parameter, because dynamic_cast of null yields null.
    return dynamic_cast<juce::AudioParameterBool*> (parameter) != nullptr;
}

void StatusBarButton::ParameterChoiceSelector::addTextButton (juce::TextButton* button, int index)
{
    // In a radio group a click can switch a button on but not off again. For the single bool
    // button, switching off therefore comes from the parameter: onClick flips the value and
    // showParameterValue() then clears the button.
    button->setRadioGroupId (radioGroupId);
    button->setClickingTogglesState (true);
    // The call-out is worked with the mouse; a clicked button keeps no focus for Return to press it again unseen.
    button->setWantsKeyboardFocus (false);

    button->onClick = [this, index]
    {
        if (parameter == nullptr)
            return;

        // A setting of the moment, not an edit: no undo step, and no part of another one.
        const auto value =
            isBoolean() ? (parameter->getValue() >= 0.5f ? 0.0f : 1.0f) : parameter->convertTo0to1 ((float) index);
        // A bool is flipped from the value the parameter holds, not from the button's state. A
        // choice sends its index normalised: index 3 of five choices becomes 0.75.
        setOutsideUndo (editor.getPluginProcessor().parameters, *parameter, value);
    };

    const auto menuBackground = findColour (popupMenuBackground);
    button->setColour (juce::TextButton::textColourOffId, findColour (popupMenuText));
    button->setColour (juce::TextButton::textColourOnId, findColour (toolbarActiveText));
    button->setColour (juce::TextButton::buttonColourId, menuBackground.contrasting (0.04f));
    button->setColour (juce::TextButton::buttonOnColourId, menuBackground.contrasting (0.075f));
    button->setColour (juce::ComboBox::outlineColourId, juce::Colours::transparentBlack);

    button->setLookAndFeel (buttonsLook.get());
    addAndMakeVisible (button);
    // Buttons are added in choice order, so a position in this array equals the choice index.
    // showParameterValue() and resized() depend on that.
    buttons.add (button);
}

void StatusBarButton::ParameterChoiceSelector::resized()
{
    const auto n = buttons.size();
    if (n == 0)
        return;

    // Whole-pixel division leaves any remainder at the right: a width of 154 with five buttons
    // gives 29 each and one spare pixel. The check above also prevents a division by zero.
    const auto width = (getWidth() - 8) / n;
    for (int i = 0; i < n; ++i)
        buttons[i]->setBounds (4 + i * width, 4, width, getHeight() - 8);
}

void StatusBarButton::ParameterChoiceSelector::parameterValueChanged (int, float)
{
    // Any thread (host automation, undo): the buttons follow on the message thread.
    juce::MessageManager::callAsync (
        [safe = juce::Component::SafePointer<ParameterChoiceSelector> (this)]
        {
            // The call-out may have closed between the parameter change and this message, in which
            // case there is nothing left to update.
            if (auto* selector = safe.getComponent())
            {
                // The buttons are brought up to date before onChange runs, as that callback may
                // resize the popup around them.
                selector->showParameterValue();
                if (selector->onChange)
                    selector->onChange();
            }
        });
}

// Reads the parameter afresh, so several queued messages all end on the latest value. Every state
// is set without notification; otherwise onClick would write back to the parameter that has just
// changed.
void StatusBarButton::ParameterChoiceSelector::showParameterValue()
{
    if (parameter == nullptr)
        return;

    if (isBoolean())
    {
        if (!buttons.isEmpty())
            buttons[0]->setToggleState (parameter->getValue() > 0.5f, juce::dontSendNotification);
        return;
    }

    const auto current = currentChoiceIndex (*parameter);
    for (int i = 0; i < buttons.size(); ++i)
        buttons[i]->setToggleState (i == current, juce::dontSendNotification);
}

//==============================================================================
int StatusBarButton::ParameterFloatSelector::BubbleBesideLook::getSliderPopupPlacement (juce::Slider&)
{
    return juce::BubbleComponent::left | juce::BubbleComponent::right;
}

StatusBarButton::ParameterFloatSelector::ParameterFloatSelector (PluginEditor& owner, const juce::String& id,
                                                                 int marginToUse)
    : juce::Slider (juce::Slider::LinearHorizontal, juce::Slider::NoTextBox)
    , margin (marginToUse)
    , editor (owner)
{
    setLookAndFeel (&bubbleLook);
    // A press on the track does not make the value jump to the pointer. Dragging is relative to
    // the starting value, which is why resized() has to set the drag distance.
    setSliderSnapsToMousePosition (false);
    // The value bubble becomes a child of the editor instead of a desktop window of its own. It
    // shows while dragging and on hover, where it goes after 2000 ms.
    setPopupDisplayEnabled (true, true, &editor, 2000);

    if (auto* parameter = dynamic_cast<krm::FloatParameter*> (findParameter (editor, id)))
    {
        setName (parameter->getName (256));
        setValue (parameter->get(), juce::sendNotificationAsync);
        // The default is converted from its normalised form to the slider's units. A single click
        // with Alt held resets the value just as a double click does.
        setDoubleClickReturnValue (true, parameter->convertFrom0to1 (parameter->getDefaultValue()),
                                   juce::ModifierKeys::altModifier);
        // Every drag and double click is an undo step of its own.
        attachment = std::make_unique<juce::SliderParameterAttachment> (*parameter, *this,
                                                                        &editor.getPluginProcessor().undoManager);
    }

    setSize (100, 28);
}

StatusBarButton::ParameterFloatSelector::~ParameterFloatSelector()
{
    // The attachment listens to this slider and must go while the slider is still whole. The look
    // is a member, destroyed before the Slider base, so it is detached here too.
    attachment.reset();
    setLookAndFeel (nullptr);
}

void StatusBarButton::ParameterFloatSelector::resized()
{
    // The track is all there is: no framework layout, a drag over the track's length covers the range.
    if (getWidth() > 0)
        setMouseDragSensitivity (juce::jmax (1, getWidth() - 2 * margin));
}

void StatusBarButton::ParameterFloatSelector::mouseMove (const juce::MouseEvent& e)
{
    // paint() darkens the thumb only while the pointer is over it, so every move needs a repaint,
    // even without a change of value.
    repaint();
    juce::Slider::mouseMove (e);
}

void StatusBarButton::ParameterFloatSelector::mouseDown (const juce::MouseEvent& e)
{
    if (!e.mods.isLeftButtonDown())
        return;

    repaint();
    juce::Slider::mouseDown (e);
}

void StatusBarButton::ParameterFloatSelector::mouseUp (const juce::MouseEvent& e)
{
    repaint();
    juce::Slider::mouseUp (e);
}

void StatusBarButton::ParameterFloatSelector::mouseDoubleClick (const juce::MouseEvent& e)
{
    if (isOwnDoubleClick (e))
        juce::Slider::mouseDoubleClick (e);
}

// The thumb's centre travels the same distance that resized() sets for a full drag, so thumb and
// pointer move together. At 196 by 28 with a margin of 18, a proportion of 0.5 puts the centre at
// x = 98 with a thumb 7.6 wide and 19.6 high. The height must stay above about 17 pixels, or the
// width is no longer positive.
juce::Rectangle<float> StatusBarButton::ParameterFloatSelector::getThumbArea()
{
    const auto w = (float) getWidth(), h = (float) getHeight();
    const auto p = (float) juce::jlimit (0.0, 1.0, valueToProportionOfLength (getValue()));
    const auto centreX = (float) margin + (w - 2.0f * (float) margin) * p;
    const auto thumbHeight = 0.7f * h;
    return juce::Rectangle<float> (thumbHeight - 12.0f, thumbHeight).withCentre ({centreX, (float) (getHeight() / 2)});
}

void StatusBarButton::ParameterFloatSelector::paint (juce::Graphics& g)
{
    const auto w = getWidth(), cy = getHeight() / 2;
    const auto line = findColour (outline);

    // Three one-pixel lines in different shades form the groove. Its ends are fixed at 16 pixels
    // from the sides, independent of margin; with a margin of 18 the thumb's centre stops 2 pixels
    // inside them.
    g.setColour (line);
    g.fillRect (16, cy - 1, w - 32, 1);
    g.setColour (line.darker (0.4f));
    g.fillRect (16, cy, w - 32, 1);
    g.setColour (line.brighter (0.4f));
    g.fillRect (16, cy + 1, w - 32, 1);

    const auto thumb = getThumbArea();
    auto colour = findColour (levelMeterThumb).withAlpha ((juce::uint8) 0xcc);
    if (isMouseOver() && thumb.contains (getMouseXYRelative().toFloat()))
        colour = juce::Colour::fromFloatRGBA (colour.getFloatRed() / 1.3f, colour.getFloatGreen() / 1.3f,
                                              colour.getFloatBlue() / 1.3f, colour.getFloatAlpha());

    g.setColour (colour);
    g.fillRoundedRectangle (thumb, 2.5f);
}

//==============================================================================
CallOutPopup::CallOutPopup (PluginEditor& owner, int width)
    : editor (owner)
{
    setSize (width, 2 * spacing);
}

CallOutPopup::~CallOutPopup()
{
    // Runs while the items still exist, but after the derived popup's own part has been destroyed,
    // so a callback must not use the derived class.
    onClose();
    items.clear();
}

// Takes ownership. The order of the calls is both the order from top to bottom and the index into
// items. The popup does not grow by itself; the derived constructor sets the size once all items
// are added.
void CallOutPopup::addItem (std::unique_ptr<juce::Component> item)
{
    addAndMakeVisible (*item);
    items.push_back (std::move (item));
}

// Must add up the same steps as resized(): for each item an optional title, its height and one
// spacing. Two titled items of 28 pixels give 2 * spacing + 2 * (titleHeight + spacing + 28).
int CallOutPopup::getFullHeight() const
{
    auto height = 2 * spacing;
    for (const auto& item : items)
        height += (item->getName().isNotEmpty() ? titleHeight : 0) + spacing + item->getHeight();
    return height;
}

void CallOutPopup::resized()
{
    // The base constructor's setSize() arrives here before any item has been added.
    if (items.empty())
        return;

    const auto itemWidth = juce::jmax (getWidth() - 2 * spacing, 0);
    auto y = spacing;
    auto available = 2048; // the popup's own height does not limit the layout
    itemEnds.clear();

    for (const auto& item : items)
    {
        if (item->getName().isNotEmpty())
        {
            const auto title = juce::jmin (available, titleHeight);
            y += title;
            available -= title;
        }

        const auto h = juce::jmin (available, item->getHeight());
        // Only the width is imposed. The item keeps its own height, which getFullHeight() reads
        // again later. Items beyond a reduced popup height are still laid out and are merely
        // clipped.
        item->setBounds (spacing, y, itemWidth, h);
        available -= h;
        const auto gap = juce::jmin (available, spacing);
        available -= gap;
        y += h + gap;
        // Records where the item ends including the gap below it, measured from the popup's top.
        itemEnds.push_back (y);
    }
}

void CallOutPopup::paint (juce::Graphics& g)
{
    const auto w = getWidth();
    // Starts at 0 where resized() starts at spacing, and then advances by the same amounts. Each
    // separator line therefore lies exactly one spacing above its item, with the title directly
    // over the line. A change to the steps in one method has to be made in the other.
    auto y = 0;

    for (const auto& item : items)
    {
        if (item->getName().isNotEmpty())
        {
            g.setColour (findColour (popupMenuText));
            g.setFont (Fonts::getFont (Fonts::bold).withHeight (15.0f));
            g.drawText (item->getName(), 0, y, w, titleHeight, juce::Justification::centred, true);
            y += titleHeight;
        }

        g.setColour (findColour (outline));
        g.drawHorizontalLine (y, 4.0f, (float) (w - 8));
        y += item->getHeight() + spacing;
    }
}

//==============================================================================
OsControl::ButtonPopup::ButtonPopup (PluginEditor& owner)
    : CallOutPopup (owner, 170)
{
    // The order matters: getSelector (2) below and in isCollapsed() relies on osRenderSame being
    // the third item.
    for (const auto* id : {&ParamIds::osFactor, &ParamIds::osMode, &ParamIds::osRenderSame, &ParamIds::osRenderFactor,
                           &ParamIds::osRenderMode})
        addItem (std::make_unique<ParameterChoiceSelector> (owner, *id));

    getSelector (2).onChange = [safe = juce::Component::SafePointer<ButtonPopup> (this)]
    {
        if (auto* popup = safe.getComponent())
            popup->updateHeight();
    };

    // The full size comes first so that resized() places every item and fills itemEnds before
    // updateHeight() may ask for the collapsed height.
    setSize (getWidth(), getFullHeight());
    updateHeight();
}

StatusBarButton::ParameterChoiceSelector& OsControl::ButtonPopup::getSelector (size_t index) const
{
    // The reference cast throws if the item is of another type. This popup adds only
    // ParameterChoiceSelectors; the index itself is not checked, so it must be below 5.
    return dynamic_cast<ParameterChoiceSelector&> (*items[index]);
}

// Handles osRenderSame as either kind of parameter: a bool collapses the popup when on, a choice
// at any index except 0. Without the parameter the popup stays collapsed.
bool OsControl::ButtonPopup::isCollapsed() const
{
    auto* same = getSelector (2).getParameter();
    if (same == nullptr)
        return true;

    if (dynamic_cast<juce::AudioParameterBool*> (same) != nullptr)
        return same->getValue() >= 0.5f;

    return currentChoiceIndex (*same) != 0;
}

void OsControl::ButtonPopup::updateHeight()
{
    setSize (getWidth(), isCollapsed() ? getCollapsedHeight() : getFullHeight());
}

OsControl::OsControl (PluginEditor& owner)
    : StatusBarButton (owner, {})
    , pluginEditor (owner)
{
    setGlyph (IconGlyphs::oversampling);
    setTooltip ("Oversampling");

    factor = dynamic_cast<juce::AudioParameterChoice*> (findParameter (pluginEditor, ParamIds::osFactor));
    if (factor != nullptr)
    {
        factor->addListener (this);
        // Called by hand once, because a listener hears only later changes and the button would
        // otherwise start without its text.
        parameterValueChanged (factor->getParameterIndex(), (float) factor->getIndex());
    }
}

OsControl::~OsControl()
{
    // The parameter belongs to the processor, not to this button, and would go on calling a
    // listener that is gone.
    if (factor != nullptr)
        factor->removeListener (this);
}

void OsControl::parameterValueChanged (int parameterIndex, float)
{
    if (factor == nullptr || parameterIndex != factor->getParameterIndex())
        return;

    const auto texts = factor->getAllValueStrings();
    const auto index = currentChoiceIndex (*factor);
    // The text comes from the parameter's present value, not from the argument. An index outside
    // the list gives an empty text, and the async setter is used because the call can come from
    // any thread.
    setButtonTextAsync (juce::isPositiveAndBelow (index, texts.size()) ? texts[index] : juce::String());
}

std::unique_ptr<juce::Component> OsControl::createButtonCallOut()
{
    auto popup = std::make_unique<ButtonPopup> (pluginEditor);
    // The popup can outlive this button, so the callback holds a SafePointer and does nothing once
    // the button is gone.
    popup->onClose = [safe = juce::Component::SafePointer<OsControl> (this)]
    {
        if (auto* button = safe.getComponent())
            button->repaint();
    };
    return popup;
}

//==============================================================================
DryWetControl::ButtonPopup::ButtonPopup (PluginEditor& owner)
    : CallOutPopup (owner, 212)
{
    addItem (std::make_unique<ParameterFloatSelector> (owner, ParamIds::dryWet, 18));
    setSize (getWidth(), getFullHeight());
}

StatusBarButton::ParameterFloatSelector& DryWetControl::ButtonPopup::getSlider() const
{
    // Relies on the constructor having added the slider as the first and only item; front() on an
    // empty list would be undefined.
    return dynamic_cast<ParameterFloatSelector&> (*items.front());
}

DryWetControl::DryWetControl (PluginEditor& owner)
    : StatusBarButton (owner, {})
    , pluginEditor (owner)
{
    setGlyph (IconGlyphs::dryWet);
    setTooltip ("Dry/Wet");

    dryWet = dynamic_cast<krm::FloatParameter*> (findParameter (pluginEditor, ParamIds::dryWet));
    if (dryWet != nullptr)
    {
        dryWet->addListener (this);
        parameterValueChanged (dryWet->getParameterIndex(), dryWet->getValue());
    }
}

DryWetControl::~DryWetControl()
{
    if (dryWet != nullptr)
        dryWet->removeListener (this);
}

void DryWetControl::parameterValueChanged (int parameterIndex, float)
{
    // The parameter formats its own text, so the button shows the value in the same form as the
    // parameter reports it elsewhere.
    if (dryWet != nullptr && parameterIndex == dryWet->getParameterIndex())
        setButtonTextAsync (dryWet->getCurrentValueAsText());
}

std::unique_ptr<juce::Component> DryWetControl::createButtonCallOut()
{
    auto popup = std::make_unique<ButtonPopup> (pluginEditor);
    popup->onClose = [safe = juce::Component::SafePointer<DryWetControl> (this)]
    {
        if (auto* button = safe.getComponent())
            button->repaint();
    };
    return popup;
}
} // namespace cmn
