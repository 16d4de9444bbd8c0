/*
 * Implements the rows a properties panel shows: a combo box, the same with a test sound button, a
 * two-state switch, a channel switch, a notice and a clickable action. A choice or click leaves
 * the row either through a stored std::function or through a juce::Value whose listeners are then
 * told. Clones carry the same function or refer to the same value, so a copy among the search
 * results acts like the row it came from. A handed-in function may rebuild the page, so the combo
 * and action rows run it from a local copy as their last step.
 */
#include "dialogs/PropertyRows.h"

#include "look/Fonts.h"
#include "look/IconGlyphs.h"
#include "look/KrLook.h"
#include "look/SecondPress.h"
#include "theme/ThemeColours.h"

namespace cmn
{
namespace
{
// Corners have a radius of 8, and top and bottom are switched separately, so that only the outer
// rows of a block look rounded. Both flags false gives a plain rectangle.
juce::Path roundedArea (juce::Rectangle<float> area, bool roundTop, bool roundBottom)
{
    juce::Path path;
    path.addRoundedRectangle (area.getX(), area.getY(), area.getWidth(), area.getHeight(), 8.0f, 8.0f, roundTop,
                              roundTop, roundBottom, roundBottom);
    return path;
}
} // namespace

//==============================================================================
CallbackComboProperty::CallbackComboProperty (const juce::String& name, const juce::StringArray& newItems,
                                              const juce::String& text,
                                              const std::function<void (juce::String)>& callback)
    : PropertiesPanelProperty (name)
    , onChange (callback)
    , items (newItems)
    , currentText (text)
{
    // Item ids start at 1 because JUCE keeps 0 for "nothing selected".
    comboBox.addItemList (items, 1);
    comboBox.getProperties().set ("Style", "Inspector");
    // The asynchronous notification reaches onChange after the constructor has ended. It then
    // finds the box showing currentText, so the comparison there stops it and nothing is handed
    // on.
    comboBox.setText (currentText, juce::sendNotificationAsync);

    comboBox.onChange = [this]
    {
        // The callback may rebuild the page and delete this row: nothing of the row is touched after it.
        const auto chosen = comboBox.getText();
        if (chosen != currentText && onChange)
        {
            // Deleting the row destroys its onChange member too. The local copy keeps the function
            // and whatever it captured alive until the call returns.
            const auto handOn = onChange;
            handOn (chosen);
        }
    };

    comboBox.onPopup = [this]
    {
        if (!refreshItems)
            return;

        // Refilling is not a choice, so both clear and setText stay silent. Clearing also drops
        // the shown text, which is why it is put back. A currentText missing from the new list,
        // such as an unplugged device, still shows but selects no item. With an empty currentText
        // the box stays unselected and can show its dimmed text.
        items = refreshItems();
        comboBox.clear (juce::dontSendNotification);
        comboBox.addItemList (items, 1);
        if (currentText.isNotEmpty())
            comboBox.setText (currentText, juce::dontSendNotification);
    };

    addAndMakeVisible (comboBox);
}

CallbackComboProperty::~CallbackComboProperty() = default;

void CallbackComboProperty::ComboBox::showPopup()
{
    // The items must be replaced before the base class builds the menu from them, or the list
    // would open with the old ones.
    if (onPopup)
        onPopup();
    juce::ComboBox::showPopup();
}

PropertiesPanelProperty* CallbackComboProperty::clone() const
{
    // The copy compares choices with the same starting text as this row. The refresh function and
    // the dimmed text are no constructor arguments, so they are carried over separately.
    auto* copy = new CallbackComboProperty (getName(), items, currentText, onChange);
    copy->refreshItems = refreshItems;
    copy->comboBox.setTextWhenNothingSelected (comboBox.getTextWhenNothingSelected());
    return copy;
}

void CallbackComboProperty::resized()
{
    comboBox.setBounds (getValueArea());
}

//==============================================================================
CallbackComboPropertyWithTestButton::TestButton::TestButton()
    : juce::TextButton ("Test")
{
    // Had a click taken the keys, Return would play the sound again with no mark to show why.
    setMouseClickGrabsKeyboardFocus (false);
}

CallbackComboPropertyWithTestButton::TestButton::~TestButton() = default;

void CallbackComboPropertyWithTestButton::TestButton::paintButton (juce::Graphics& g,
                                                                   bool shouldDrawButtonAsHighlighted,
                                                                   bool shouldDrawButtonAsDown)
{
    juce::TextButton::paintButton (g, shouldDrawButtonAsHighlighted, shouldDrawButtonAsDown);
    // The framework's own sign of the focus, a more saturated fill, does not show on this grey button.
    drawKeyboardFocusMark (g, *this, getLocalBounds().toFloat());
}

//==============================================================================
CallbackComboPropertyWithTestButton::CallbackComboPropertyWithTestButton (
    const juce::String& name, const juce::StringArray& newItems, const juce::String& text,
    const std::function<void (juce::String)>& callback, juce::AudioDeviceManager& deviceManager)
    : CallbackComboProperty (name, newItems, text, callback)
{
    // JUCE's stock look draws a text button's border in the combo box outline colour, so this id
    // is the one that hides it.
    testButton.setColour (juce::ComboBox::outlineColourId, juce::Colours::transparentBlack);
    // The device manager is captured by reference and must outlive the row.
    testButton.onClick = [&deviceManager] { deviceManager.playTestSound(); };
    addAndMakeVisible (testButton);
}

CallbackComboPropertyWithTestButton::~CallbackComboPropertyWithTestButton() = default;

// Replaces the base layout and reserves up to 70 pixels at the right for the button. In a row 400
// wide and 30 high whose value area starts at 200 and is 200 wide, the button gets x 338, y 5, 54
// x 20, and the box runs from 200 to 330. A value area narrower than 70 leaves the box no width,
// and the button shrinks down to zero rather than going negative.
void CallbackComboPropertyWithTestButton::resized()
{
    const auto value = getValueArea();
    const auto buttonPart = juce::jmin (value.getWidth(), 70);
    testButton.setBounds (getWidth() - buttonPart + 8, 5, juce::jmax (0, buttonPart - 16),
                          juce::jmax (0, getHeight() - 10));
    comboBox.setBounds (value.getX(), 0, value.getWidth() - buttonPart, getHeight());
}

//==============================================================================
PropertiesPanel::BoolComponent::BoolComponent (const juce::String& name, bool initialState,
                                               const juce::StringArray& newLabels)
    : PropertiesPanelProperty (name)
    , labels (newLabels)
    , value (initialState)
{
    value.addListener (this);
    setLookAndFeel (&juce::LookAndFeel::getDefaultLookAndFeel());
    lookAndFeelChanged();
}

PropertiesPanel::BoolComponent::BoolComponent (const juce::String& name, const juce::Value& valueToShare,
                                               const juce::StringArray& newLabels)
    : PropertiesPanelProperty (name)
    , labels (newLabels)
{
    // Bound before listening: referTo tells existing listeners at once when the source changes,
    // and a row still being constructed should not get that call.
    value.referTo (valueToShare);
    value.addListener (this);
    setLookAndFeel (&juce::LookAndFeel::getDefaultLookAndFeel());
    lookAndFeelChanged();
}

PropertiesPanel::BoolComponent::~BoolComponent()
{
    value.removeListener (this);
    setLookAndFeel (nullptr);
}

PropertiesPanelProperty* PropertiesPanel::BoolComponent::clone() const
{
    // Passing the value picks the sharing constructor. ChannelToggleProperty does not override
    // this, so its copy is a plain BoolComponent without onToggle: a click on the copy changes the
    // shared value, and the original row, which listens to it, makes the one call.
    return new BoolComponent (getName(), value, labels);
}

// A disabled row refuses every point, so it can be neither hovered nor flipped.
bool PropertiesPanel::BoolComponent::hitTest (int x, int y)
{
    // Clicks on the label part fall through to the section.
    if (!isEnabled())
        return false;
    return getValueArea().contains (x, y);
}

void PropertiesPanel::BoolComponent::mouseEnter (const juce::MouseEvent&)
{
    repaint();
}

void PropertiesPanel::BoolComponent::mouseExit (const juce::MouseEvent&)
{
    repaint();
}

void PropertiesPanel::BoolComponent::mouseUp (const juce::MouseEvent&)
{
    // The new state can be read at once, but a plain juce::Value tells its listeners later, from
    // the message loop. The row is therefore still there for the calls below.
    value = !getState();
    repaint();
    // What the value drives may rebuild the rows (a channel's device opens anew, a notice comes above): the second
    // press of a double click lands on nothing, neither turning the value back nor reaching a row that moved here.
    catchSecondPress (*this);
}

void PropertiesPanel::BoolComponent::lookAndFeelChanged()
{
    repaint();
}

void PropertiesPanel::BoolComponent::valueChanged (juce::Value& v)
{
    // Listeners are given a temporary Value, so the test compares the underlying source and not
    // the object's address.
    if (v.refersToSameSourceAs (value))
        repaint();
}

void PropertiesPanel::BoolComponent::paintValueAndLabel (juce::Graphics& g, juce::Colour textColour)
{
    const auto state = getState();
    const auto area = getValueArea().toFloat();

    // An off row has no fill until the pointer is over it. On is about 90% opaque (0xe6 of 255),
    // hovered while off about 70% (0xb2).
    if (state || isMouseOver())
    {
        g.setColour (findColour (juce::TextButton::buttonColourId).withAlpha ((juce::uint8) (state ? 0xe6 : 0xb2)));
        juce::Path fill;
        // The flags run top left, top right, bottom left, bottom right. Only right corners can be
        // rounded, since the label lies to the left of the value part.
        fill.addRoundedRectangle (area.getX(), area.getY(), area.getWidth(), area.getHeight(), 8.0f, 8.0f, false,
                                  isFirstInSection, false, isLastInSection);
        g.fillPath (fill);
    }

    drawCentredText (g, labels[state ? 1 : 0], textColour, area, 14.0f);

    // The label gets 85% of the height, so 24 pixels in a row of 28.
    if (!valueFillsRow)
        getLookAndFeel().drawPropertyComponentLabel (g, getWidth(), juce::roundToInt ((float) getHeight() * 0.85f),
                                                     *this);
}

void PropertiesPanel::BoolComponent::paint (juce::Graphics& g)
{
    auto colour = findColour (panelText);
    if (!isEnabled())
        colour = colour.withAlpha ((juce::uint8) 0x80);
    paintValueAndLabel (g, colour);
}

//==============================================================================
ChannelToggleProperty::ChannelToggleProperty (const juce::String& name, bool initialState,
                                              std::function<void (bool)> toggled)
    : BoolComponent (name, initialState, {"Disabled", "Enabled"})
    , onToggle (std::move (toggled))
{
    preferredHeight = rowHeight;
}

ChannelToggleProperty::~ChannelToggleProperty() = default;

// Draws its own slightly darkened background first, since the shared painting only covers the
// value part. Unlike the base version, it does not dim the text of a disabled row.
void ChannelToggleProperty::paint (juce::Graphics& g)
{
    g.setColour (findColour (panelForeground).darker (0.015f));
    g.fillPath (roundedArea (getLocalBounds().toFloat(), isFirstInSection, isLastInSection));

    paintValueAndLabel (g, findColour (panelText));
}

// Runs for a change made here or through a copy. Constructing the row with its initial state sends
// no notification, so onToggle hears only of later changes.
void ChannelToggleProperty::valueChanged (juce::Value& v)
{
    repaint();
    if (onToggle)
        onToggle ((bool) v.getValue());
}

//==============================================================================
NoticeProperty::NoticeProperty (const juce::String& text)
    : PropertiesPanelProperty (text, height)
{
    // The notice text doubles as the row's name, so the settings search finds it and clone needs
    // nothing else. Mouse events pass through to whatever lies behind.
    valueFillsRow = true;
    setInterceptsMouseClicks (false, false);
}

NoticeProperty::~NoticeProperty() = default;

PropertiesPanelProperty* NoticeProperty::clone() const
{
    return new NoticeProperty (getName());
}

void NoticeProperty::paint (juce::Graphics& g)
{
    // The glyph takes a column of up to 32 pixels and the text the rest, less 8 at the right. A
    // row 400 wide and 48 high gives the text 360 x 40; one narrower than 40 gives it no width.
    const auto side = juce::jmin (getWidth(), 32);
    drawIconGlyph (g, IconGlyphs::warning, {0, 0, side, getHeight()}, findColour (panelText), 14);
    drawFittedTextInDefaultFont (g, getName(), {side, 4, juce::jmax (0, getWidth() - side - 8), getHeight() - 8},
                                 findColour (panelText), 2, 1.0f, 15.0f, juce::Justification::centredLeft);
}

//==============================================================================
PropertiesPanel::ActionComponent::ActionComponent (std::function<void()> callback, juce::String newGlyph,
                                                   juce::String name, bool roundTop, bool roundBottom)
    : PropertiesPanelProperty (name)
    , roundTopCorners (roundTop)
    , roundBottomCorners (roundBottom)
    , onClick (std::move (callback))
    , glyph (std::move (newGlyph))
{
    valueFillsRow = true;
    repaint();
    resized();
}

PropertiesPanel::ActionComponent::~ActionComponent() = default;

PropertiesPanelProperty* PropertiesPanel::ActionComponent::clone() const
{
    // The hover flag is not copied, so the copy starts unlit, but it keeps the rounding of its
    // source row.
    return new ActionComponent (onClick, glyph, getName(), roundTopCorners, roundBottomCorners);
}

void PropertiesPanel::ActionComponent::mouseEnter (const juce::MouseEvent&)
{
    isHovered = true;
    repaint();
}

void PropertiesPanel::ActionComponent::mouseExit (const juce::MouseEvent&)
{
    isHovered = false;
    repaint();
}

void PropertiesPanel::ActionComponent::mouseUp (const juce::MouseEvent&)
{
    // The rows change under the pointer ("Show more" puts a channel here): the second press of a double click lands
    // on nothing. Caught first: the callback may rebuild the page and delete this row, which is not touched after.
    catchSecondPress (*this);
    if (onClick)
    {
        // A local copy for the same reason as in the combo row: onClick is destroyed together with
        // the row.
        const auto callback = onClick;
        callback();
    }
}

void PropertiesPanel::ActionComponent::paint (juce::Graphics& g)
{
    // The highlight's corners come from the constructor's flags, not from the row's place in its
    // section as in the switch rows.
    if (isHovered)
    {
        g.setColour (findColour (panelBackgroundActive));
        g.fillPath (roundedArea (getLocalBounds().toFloat(), roundTopCorners, roundBottomCorners));
    }

    // The glyph sits in a square as wide as the row is high: at 300 x 28 it takes 28 and the name
    // 272. The minimum keeps the name's width from going negative in a very narrow row.
    const auto side = juce::jmin (getWidth(), getHeight());
    drawIconGlyph (g, glyph, {0, 0, side, getHeight()}, findColour (panelText), 12);
    drawTextInDefaultFont (g, getName(), {side, 0, getWidth() - side, getHeight()}, findColour (panelText),
                           juce::Justification::centredLeft);
}
} // namespace cmn
