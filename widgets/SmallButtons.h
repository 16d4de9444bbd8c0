#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace cmn
{
/** A text button that draws nothing but one icon-font glyph (its text): grey while disabled, the theme's
    active text colour while toggled on, a brighter toolbar text colour under the pointer, else the toolbar
    text colour. Hovering only repaints it; pressing and clicking work as for any button.
*/
class SmallIconButton : public juce::TextButton
{
public:
    SmallIconButton (const juce::String& glyph, int glyphHeight);

    void mouseEnter (const juce::MouseEvent&) override { repaint(); }
    void mouseExit (const juce::MouseEvent&) override { repaint(); }
    void paint (juce::Graphics& g) override;

    /** The glyph's colour in the button's present state. */
    juce::Colour getGlyphColour() const;

    int glyphHeight;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SmallIconButton)
};

/** A round button with a vector shape in it, chosen by kind: minimise (a minus), maximise (a plus that turns
    into two window frames while toggled on) and close (a cross). Any other kind has no shape, name or tooltip.
*/
class AppShapeButton : public juce::Button
{
public:
    enum Kind
    {
        minimise = 1,
        maximise = 2,
        close = 4
    };

    explicit AppShapeButton (int kind);

    void paintButton (juce::Graphics& g, bool highlighted, bool pressed) override;

    /** The circle's rectangle and the square the shape is fitted into, for a button of the given size. */
    static juce::Rectangle<int> getCircleArea (int width, int height);
    static juce::Rectangle<float> getShapeArea (int width, int height);

    juce::Path normalShape;
    juce::Path toggledShape;

protected:
    void clicked() override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AppShapeButton)
};

/** The close cross that dismisses a panel or an overlay dialog. */
class DismissButton : public AppShapeButton
{
public:
    DismissButton()
        : AppShapeButton (close)
    {
    }
};
} // namespace cmn
