/*
 * Draws a round window button and decides which presses count as clicks. The glyph is a filled
 * path in unit-square coordinates that is scaled to the button's size at each paint. The mouse
 * handlers share one flag: mouseDown notes whether the press began while the button was disabled,
 * mouseDrag and enablementChanged read it, and mouseUp reads and clears it, so juce::Button sees
 * either a whole press or none of it.
 */
#include "look/AppDocumentWindowButton.h"

#include "theme/ThemeColours.h"

#include <utility>

namespace cmn
{
namespace
{
juce::Path strokeOf (std::initializer_list<juce::Line<float>> lines)
{
    juce::Path path;
    // Each line becomes a closed outline 0.2 thick, so the path is meant to be filled, not
    // stroked.
    for (const auto& line : lines)
        path.addLineSegment (line, 0.2f);
    return path;
}
} // namespace

AppDocumentWindowButton::AppDocumentWindowButton()
    : AppDocumentWindowButton ("close", makeCrossShape())
{
}

AppDocumentWindowButton::AppDocumentWindowButton (const juce::String& name, const juce::Path& shape)
    : juce::Button (name)
    , normalShape (shape)
    , toggledShape (shape)
{
    setButtonText (name);

    // A window button acts on the window; a click on it leaves the keyboard focus where it was (with a dialog's
    // text field, say).
    setWantsKeyboardFocus (false);
    setMouseClickGrabsKeyboardFocus (false);
}

AppDocumentWindowButton::~AppDocumentWindowButton() = default;

juce::Path AppDocumentWindowButton::makeCrossShape()
{
    return strokeOf ({{0.0f, 0.0f, 1.0f, 1.0f}, {1.0f, 0.0f, 0.0f, 1.0f}});
}

juce::Path AppDocumentWindowButton::makeBarShape()
{
    return strokeOf ({{0.0f, 0.5f, 1.0f, 0.5f}});
}

juce::Path AppDocumentWindowButton::makePlusShape()
{
    return strokeOf ({{0.0f, 0.5f, 1.0f, 0.5f}, {0.5f, 0.0f, 0.5f, 1.0f}});
}

void AppDocumentWindowButton::mouseDown (const juce::MouseEvent& e)
{
    pressBeganInactive = !isEnabled();
    if (!pressBeganInactive)
        juce::Button::mouseDown (e);
}

void AppDocumentWindowButton::mouseDrag (const juce::MouseEvent& e)
{
    if (!pressBeganInactive)
        juce::Button::mouseDrag (e);
}

void AppDocumentWindowButton::mouseUp (const juce::MouseEvent& e)
{
    // The exchange clears the flag on release, whichever branch follows.
    if (!std::exchange (pressBeganInactive, false))
    {
        juce::Button::mouseUp (e);
        return;
    }

    // The base class is not told of this release, so the hover look has to be set here.
    setState (isEnabled() && isMouseOver() ? buttonOver : buttonNormal);
}

void AppDocumentWindowButton::enablementChanged()
{
    // Woken while still held: the framework would take the held press for its own.
    juce::Button::enablementChanged();
    if (pressBeganInactive)
        setState (buttonNormal);
}

void AppDocumentWindowButton::paintButton (juce::Graphics& g, bool isHighlighted, bool isDown)
{
    const auto w = getWidth(), h = getHeight();
    const auto enabled = isEnabled(); // false under a disabled parent too

    auto background = findColour (toolbarHover);
    if (isHighlighted)
        background = background.contrasting (0.04f);
    if (!enabled)
        background = background.withAlpha ((juce::uint8) 0x40);

    // The diameter comes from the width alone: at 30 by 28 the circle is 22 across, at x = 4 and y
    // = 3.
    g.setColour (background);
    g.fillEllipse (4.0f, (float) ((h - (w - 8)) / 2), (float) (w - 8), (float) (w - 8));

    auto foreground = findColour (juce::TextButton::textColourOffId);
    if (!enabled || isDown)
        foreground = foreground.withAlpha ((juce::uint8) 0x99);

    const auto& shape = (getToggleState() && !toggledShape.isEmpty()) ? toggledShape : normalShape;
    // The glyph square has a side of 0.3 of the height: at height 28 the inset is 9.8 and the side
    // 8.4.
    const auto inset = 0.35f * (float) h;
    const auto side = juce::jmax (0.0f, (float) h - 2.0f * inset);
    const auto square = juce::Rectangle<float> ((float) ((w - h) / 2) + inset, inset, side, side);

    g.setColour (foreground);
    // Passing true keeps the proportions; otherwise the flat bar would be stretched to fill the
    // square.
    g.fillPath (shape, shape.getTransformToScaleToFit (square, true));
}
} // namespace cmn
