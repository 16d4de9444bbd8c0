/*
 * Draws a flat icon button and stops its window from being dragged while the pointer is on it.
 * mouseEnter pins the top-level window and remembers it in heldWindow. Leaving, hiding, a change
 * of window and destruction go through releaseWindow, which makes that same window movable again.
 */
#include "look/MainToolbarButton.h"

#include "look/Fonts.h"
#include "look/WindowMovability.h"
#include "theme/ThemeColours.h"

namespace cmn
{
MainToolbarButton::MainToolbarButton()
    : MainToolbarButton (juce::String())
{
}

MainToolbarButton::MainToolbarButton (const juce::String& name)
    : juce::TextButton (name)
{
    // A click acts at once (undo, A/B, a window); the button keeps no focus that would make Return repeat it
    // unseen, and a click on it leaves the focus with the editor or dialog around it.
    setWantsKeyboardFocus (false);
}

MainToolbarButton::~MainToolbarButton()
{
    releaseWindow();
}

void MainToolbarButton::mouseEnter (const juce::MouseEvent& e)
{
    // Only a window that is on screen has anything to hold still.
    if (auto* top = getTopLevelComponent();
        top != nullptr && top->getPeer() != nullptr && top->getPeer()->getNativeHandle() != nullptr)
    {
        // Only one window is remembered, so a hold on another one has to be undone before
        // heldWindow is overwritten, or that window would stay pinned.
        if (heldWindow != top)
            releaseWindow();
        setNativeWindowMovable (*top, false);
        heldWindow = top;
    }

    juce::TextButton::mouseEnter (e);
}

void MainToolbarButton::mouseExit (const juce::MouseEvent& e)
{
    releaseWindow();
    juce::TextButton::mouseExit (e);
}

void MainToolbarButton::visibilityChanged()
{
    juce::TextButton::visibilityChanged();
    if (!isVisible())
        releaseWindow();
}

void MainToolbarButton::parentHierarchyChanged()
{
    juce::TextButton::parentHierarchyChanged();
    // A button taken off its parent is its own top-level component, so it differs from the held
    // window here and lets go.
    if (heldWindow != nullptr && getTopLevelComponent() != heldWindow.getComponent())
        releaseWindow();
}

void MainToolbarButton::releaseWindow()
{
    // The pointer is null when nothing is held or the window has been deleted, so callers need no
    // check of their own.
    if (auto* window = heldWindow.getComponent())
        setNativeWindowMovable (*window, true);
    heldWindow = nullptr;
}

void MainToolbarButton::paint (juce::Graphics& g)
{
    const auto w = getWidth(), h = getHeight();
    // A 30 x 28 button gets a 24 x 20 background; the limits keep a tiny button from a negative
    // size.
    const auto area = juce::Rectangle<int> (3, 4, juce::jmax (w - 6, 0), juce::jmax (h - 8, 0));

    const auto highlighted = getState() != buttonNormal || getToggleState();
    g.setColour (highlighted ? findColour (toolbarHover) : juce::Colours::transparentBlack);
    g.fillRoundedRectangle (area.toFloat(), 5.0f);

    auto glyphColour = findColour (getToggleState() ? toolbarActiveText : toolbarText);
    const auto opacity = isEnabled() ? 1.0f : 0.5f;
    // Disabling halves the colour's own alpha instead of replacing it: 200 becomes 100.
    glyphColour = glyphColour.withAlpha (
        (juce::uint8) juce::jmin (255, juce::roundToInt (opacity * (float) glyphColour.getAlpha())));

    g.setColour (glyphColour);
    g.setFont (Fonts::fontFor (&Fonts::iconFont).withHeight ((float) h * glyphScale / 2.7f));
    // The text box is 2 pixels shorter than the background, which lifts the centred glyph by 1
    // pixel.
    g.drawText (getButtonText(), area.withHeight (juce::jmax (area.getHeight() - 2, 0)), juce::Justification::centred,
                true);
}

juce::String MainToolbarButton::getTooltip()
{
    const auto own = juce::TextButton::getTooltip();
    if (own.isNotEmpty())
        return own;
    if (isUndoButton)
        return "Undo";
    if (isRedoButton)
        return "Redo";
    return {};
}
} // namespace cmn
