#include "widgets/SearchEditor.h"

#include "look/IconGlyphs.h"
#include "theme/ThemeColours.h"

namespace cmn
{
SearchEditor::SearchEditor()
    : juce::TextEditor (juce::String())
    , bgColourId (toolbarHover)
    , clearButton (IconGlyphs::clearText, 12)
{
    // The text view is a child too: the button must stay above it.
    clearButton.setAlwaysOnTop (true);
    clearButton.setWantsKeyboardFocus (false);
    clearButton.onClick = [this]
    {
        setText ({}, true);
        grabKeyboardFocus();
    };
    addAndMakeVisible (clearButton);
}

SearchEditor::~SearchEditor() = default;

void SearchEditor::paint (juce::Graphics& g)
{
    const auto bounds = getLocalBounds().toFloat();
    g.setColour (findColour (bgColourId));
    g.fillRoundedRectangle (bounds, 5.0f);

    if (hasKeyboardFocus (false))
    {
        g.setColour (findColour (toolbarActiveText));
        g.drawRoundedRectangle (1.0f, 1.0f, juce::jmax (0.0f, bounds.getWidth() - 2.0f),
                                juce::jmax (0.0f, bounds.getHeight() - 2.0f), 5.0f, 2.0f);
    }
}

juce::Rectangle<int> SearchEditor::getPlaceholderArea() const
{
    const auto border = getBorder();
    return {border.getLeft() + 4, border.getTop() + 2, getWidth() - border.getLeftAndRight(),
            getHeight() - border.getTopAndBottom()};
}

void SearchEditor::paintOverChildren (juce::Graphics& g)
{
    // The focus ring of paint() stands in for the look's outline, so none is drawn here.
    const auto placeholder = getTextToShowWhenEmpty();
    if (placeholder.isEmpty() || getTotalNumChars() > 0)
        return;

    g.setColour (findColour (juce::TextEditor::textColourId).withAlpha ((juce::uint8) 0x80));
    g.setFont (getFont().withHeight (13.0f));
    g.drawText (placeholder, getPlaceholderArea(), juce::Justification::centredLeft, true);
}

bool SearchEditor::keyPressed (const juce::KeyPress& key)
{
    if (key.getKeyCode() == juce::KeyPress::escapeKey)
    {
        // Not consumed: the parent's key listeners and handling still see the Escape.
        if (auto* parent = getParentComponent())
            parent->grabKeyboardFocus();
        return false;
    }

    return juce::TextEditor::keyPressed (key);
}

void SearchEditor::resized()
{
    juce::TextEditor::resized();

    const auto w = juce::jmin (getWidth(), clearButtonWidth);
    clearButton.setBounds (getWidth() - w, 0, w, getHeight());
}
} // namespace cmn
