/*
 * Draws small toolbar buttons: icon-font glyphs, and circles with a vector shape inside. The round
 * kind builds its two shapes once, in coordinates of their own; paintButton() picks one by the
 * toggle state and scales it into the square getShapeArea() derives from the button's size.
 * Colours are looked up at each paint, so a theme change shows with the next repaint.
 */
#include "widgets/SmallButtons.h"

#include "look/Fonts.h"
#include "theme/ThemeColours.h"

namespace cmn
{
SmallIconButton::SmallIconButton (const juce::String& glyph, int height)
    : juce::TextButton (glyph)
    , glyphHeight (height)
{
}

juce::Colour SmallIconButton::getGlyphColour() const
{
    // The order ranks the states: a disabled button is grey even while toggled on, and a toggled
    // one keeps its active colour under the pointer.
    if (!isEnabled())
        return juce::Colours::grey;
    if (getToggleState())
        return findColour (toolbarActiveText);
    if (isMouseOver (false))
        return findColour (toolbarText).brighter (0.8f);
    return findColour (toolbarText);
}

void SmallIconButton::paint (juce::Graphics& g)
{
    drawIconGlyph (g, getButtonText(), getLocalBounds(), getGlyphColour(), glyphHeight);
}

//==============================================================================
namespace
{
// The lines lie in a unit square and become closed strips 0.2 wide, so that paintButton() can fill
// them.
juce::Path lineShape (std::initializer_list<juce::Line<float>> lines)
{
    juce::Path p;
    for (const auto& line : lines)
        p.addLineSegment (line, 0.2f);
    return p;
}

juce::Path windowFramesShape()
{
    juce::Path frames;
    frames.startNewSubPath (45.0f, 100.0f);
    frames.lineTo (0.0f, 100.0f);
    frames.lineTo (0.0f, 0.0f);
    frames.lineTo (100.0f, 0.0f);
    frames.lineTo (100.0f, 45.0f);
    // The front frame spans 45 to 145 both ways. The back frame is left open and ends where it
    // meets the front one, so none of its lines run through it.
    frames.addRectangle (45.0f, 45.0f, 100.0f, 100.0f);

    juce::Path outline;
    juce::PathStrokeType (30.0f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt)
        .createStrokedPath (outline, frames);
    return outline;
}

juce::String kindName (int kind)
{
    switch (kind)
    {
    case AppShapeButton::minimise:
        return "minimise";
    case AppShapeButton::maximise:
        return "maximise";
    case AppShapeButton::close:
        return "close";
    default:
        return {};
    }
}
} // namespace

AppShapeButton::AppShapeButton (int kind)
    : juce::Button (kindName (kind))
{
    setTooltip (kindName (kind));

    switch (kind)
    {
    case minimise:
        normalShape = lineShape ({{0.0f, 0.5f, 1.0f, 0.5f}});
        toggledShape = normalShape;
        break;
    case maximise:
        normalShape = lineShape ({{0.5f, 0.0f, 0.5f, 1.0f}, {0.0f, 0.5f, 1.0f, 0.5f}});
        toggledShape = windowFramesShape();
        break;
    case close:
        normalShape = lineShape ({{0.0f, 0.0f, 1.0f, 1.0f}, {1.0f, 0.0f, 0.0f, 1.0f}});
        toggledShape = normalShape;
        break;
    default:
        break;
    }

    // The strips of a plus or a cross overlap in the middle; even-odd filling would leave a hole
    // there.
    normalShape.setUsingNonZeroWinding (true);
    toggledShape.setUsingNonZeroWinding (true);
}

juce::Rectangle<int> AppShapeButton::getCircleArea (int w, int h)
{
    // The width sets the diameter and the height just centres it: 30 by 40 gives a 22 pixel circle
    // at y = 9.
    return {4, (h - w + 8) / 2, w - 8, w - 8};
}

juce::Rectangle<float> AppShapeButton::getShapeArea (int w, int h)
{
    const auto inset = 0.35f * (float) h;
    // For 30 by 40 the inset is 14 and the side 12; x is -5 + 14 = 9, which puts the middle at 15,
    // the button's own.
    const auto side = juce::jmax (0.0f, (float) h - 2.0f * inset);
    return {(float) ((w - h) / 2) + inset, inset, side, side};
}

void AppShapeButton::paintButton (juce::Graphics& g, bool highlighted, bool pressed)
{
    const auto w = getWidth(), h = getHeight();
    const bool enabled = isEnabled();

    auto circle = findColour (toolbarHover);
    if (highlighted)
        circle = circle.contrasting (0.04f);
    if (!enabled)
        circle = circle.interpolatedWith (juce::Colours::black, 0.5f);

    g.setColour (circle);
    g.fillEllipse (getCircleArea (w, h).toFloat());

    auto shapeColour = findColour (juce::TextButton::textColourOffId);
    if (!enabled || pressed)
        shapeColour = shapeColour.withAlpha (0.6f);

    const auto& shape = getToggleState() ? toggledShape : normalShape;
    if (shape.isEmpty())
        return;

    const auto area = getShapeArea (w, h);
    g.setColour (shapeColour);
    g.fillPath (shape, shape.getTransformToScaleToFit (area, true, juce::Justification::centred));
}

void AppShapeButton::clicked()
{
    // Drops the hover and pressed look at once, though the pointer may still be over the button.
    setState (juce::Button::buttonNormal);
    repaint();
}
} // namespace cmn
