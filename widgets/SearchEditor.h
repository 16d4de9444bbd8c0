#pragma once

#include "widgets/SmallButtons.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace cmn
{
/** A one-line search box: a rounded background in the colour of `bgColourId`, a focus ring in the theme's
    active text colour, a dimmed placeholder that stays while the box is empty (focused or not) and a clear
    button over its right end. Escape hands the keyboard focus to the parent and lets the key go on to it.

    The owner configures the rest through juce::TextEditor (placeholder text, border, justification, colours,
    onTextChange, key listeners); the placeholder colour given there is not used.
*/
class SearchEditor : public juce::TextEditor
{
public:
    SearchEditor();
    ~SearchEditor() override;

    void paint (juce::Graphics& g) override;
    void paintOverChildren (juce::Graphics& g) override;
    bool keyPressed (const juce::KeyPress& key) override;
    void resized() override;

    /** Where the placeholder is drawn, inside the editor's border. */
    juce::Rectangle<int> getPlaceholderArea() const;

    /** The colour id of the background; the preset search window uses the active sidebar colour. */
    int bgColourId;
    SmallIconButton clearButton;

    static constexpr int clearButtonWidth = 30;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SearchEditor)
};
} // namespace cmn
