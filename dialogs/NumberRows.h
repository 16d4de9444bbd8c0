#pragma once

#include "dialogs/PropertiesPanel.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <type_traits>
#include <unordered_map>
#include <vector>

namespace cmn
{
/** A number the user changes by dragging one decimal place up or down, or by clicking it and typing.

    The place under the pointer is found by laying the label's own glyphs out (the Inter Tabular face gives all
    digits one width); pressing on a digit after the point drags that place (0.7 units of it per pixel, Shift
    for a tenth of that in fractional numbers), pressing on the whole part drags whole units. A typed or dragged
    value is cut to the dragged place, kept within the limits that apply, and formatted with that many decimals.

    Every text the label takes becomes the value of its text value (a row binds it to a setting).
    Message thread only.
*/
class DraggableNumber : public juce::Label, private juce::Label::Listener
{
public:
    explicit DraggableNumber (bool wholeNumbers);
    ~DraggableNumber() override;

    /** Applies the limits that are set, shows the value formatted for the dragged place and, when notifying and
        the value changed, tells onValueChange. */
    void setValue (double value, bool notify);

    /** The value as text: digitIndex decimals (the stream's default form for 0), with a trailing point in
        fractional numbers that would otherwise show none. Whole numbers are always written in full. */
    juce::String formatValue (double value) const;

    /** The decimal place under x (0 the whole part, 1 tenths, ...; -1 none), and the area to highlight. */
    int digitAt (float x, juce::Rectangle<float>* bounds = nullptr) const;

    /** The area the text is drawn in: the label less its border. */
    juce::Rectangle<int> getTextArea() const;

    void paint (juce::Graphics& g) override;
    void mouseMove (const juce::MouseEvent& e) override;
    void mouseEnter (const juce::MouseEvent& e) override;
    void mouseExit (const juce::MouseEvent& e) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void focusGained (FocusChangeType cause) override;
    void focusLost (FocusChangeType cause) override;
    void lookAndFeelChanged() override;
    void colourChanged() override;

    juce::int16 digitIndex = 0;
    juce::int16 hoveredDigit = -1;
    double dragStartValue = 0.0;
    juce::Rectangle<float> hoverBounds;
    double lastValue = 0.0;
    double minimum = 0.0, maximum = 0.0;
    const bool integerMode;
    bool hasMinimum = false, hasMaximum = false;
    juce::Colour highlightColour, textColour;

    std::function<void (float)> onValueChange = [] (float) {};
    std::function<void()> dragStart = [] {};
    std::function<void()> dragEnd = [] {};
    /** true when the user starts working with the number, false when it loses the keyboard focus. */
    std::function<void (bool)> onInteraction = [] (bool) {};

protected:
    void editorShown (juce::TextEditor* editor) override;
    /** Return and a loss of focus have given the label the typed text, Escape has put the old text back into
        the editor: either way the editor's text is read, limited and formatted like a dragged value. */
    void editorAboutToBeHidden (juce::TextEditor* editor) override;

private:
    void labelTextChanged (juce::Label*) override {}
    void takeColours();
    void setHover (int digit, juce::Rectangle<float> bounds);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DraggableNumber)
};

/** Widths of texts measured once per font: painting a number asks for the width of its text on every frame. */
class CachedFontStringWidth : public juce::DeletedAtShutdown
{
public:
    CachedFontStringWidth() = default;
    ~CachedFontStringWidth() override;

    /** The width of the text in the font, measured on first use. */
    float getStringWidth (const juce::Font& font, const juce::String& text);

    /** 32-bit FNV-1a of the text's UTF-8 bytes: the key a width is stored under. */
    static juce::uint32 hashText (const juce::String& text) noexcept;

    JUCE_DECLARE_SINGLETON_SINGLETHREADED_MINIMAL (CachedFontStringWidth)

private:
    struct Entry
    {
        juce::Font font;
        std::unordered_map<juce::uint32, float> widths;
    };

    std::vector<Entry> entries;

    JUCE_DECLARE_NON_COPYABLE (CachedFontStringWidth)
};

/** A number row: the setting's name on the left, a cmn::DraggableNumber on the right bound to a juce::Value.
    `int` rows take whole numbers, `float` rows fractional ones.

    A minimum or maximum of exactly 0 given here means no limit on that side; a limit of 0 (or any limit set
    later) goes onto the number itself, with its has-flag. A copy (for the settings search) writes the same value
    but carries neither the limits nor the interaction callback.
*/
template <typename ValueType>
class PropertiesPanel::EditableComponent : public PropertiesPanelProperty
{
    static_assert (std::is_same_v<ValueType, int> || std::is_same_v<ValueType, float>);

public:
    EditableComponent (const juce::String& name, const juce::Value& valueToEdit, double minimum = 0.0,
                       double maximum = 0.0, std::function<void (bool)> onInteraction = {})
        : PropertiesPanelProperty (name)
    {
        value.referTo (valueToEdit);

        numberLabel.setText (value.toString(), juce::dontSendNotification);
        numberLabel.getTextValue().referTo (value);

        if (minimum != 0.0)
        {
            numberLabel.minimum = minimum;
            numberLabel.hasMinimum = true;
        }
        if (maximum != 0.0)
        {
            numberLabel.maximum = maximum;
            numberLabel.hasMaximum = true;
        }
        if (onInteraction)
            numberLabel.onInteraction = std::move (onInteraction);

        addAndMakeVisible (numberLabel);
    }

    ~EditableComponent() override = default;

    void resized() override
    {
        const auto w = getWidth();
        const auto numberWidth = valueFillsRow ? w : w / 2;
        numberLabel.setBounds (w - numberWidth, 0, numberWidth, getHeight());
    }

    PropertiesPanelProperty* clone() const override { return new EditableComponent (getName(), value); }

    DraggableNumber numberLabel{std::is_same_v<ValueType, int>};
    juce::Value value;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EditableComponent)
};
} // namespace cmn
