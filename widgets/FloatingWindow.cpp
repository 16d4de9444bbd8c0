/*
 * Holds what floating windows share whatever their content: hiding and restacking them among a
 * parent's children, limiting drags, and painting backdrop and frame. A modal window sits inside a
 * ModalOverlay, so a search of the parent has to look for both kinds of child.
 */
#include "widgets/FloatingWindow.h"

#include "look/Fonts.h"
#include "look/StackShadow.h"
#include "theme/ThemeColours.h"

namespace cmn
{
void hideFloatingWindows (juce::Component& parent)
{
    for (auto* child : parent.getChildren())
    {
        if (auto* window = dynamic_cast<IFloatingWindow*> (child))
            window->setVisible (false);
        else if (dynamic_cast<FloatingWindowDetail::ModalOverlay*> (child) != nullptr)
            for (auto* inner : child->getChildren())
                if (auto* modal = dynamic_cast<IFloatingWindow*> (inner))
                    modal->setVisible (false);
    }
}

void keepFloatingWindowsInFront (juce::Component& parent)
{
    // Collected first because toFront reorders the child list being walked. Raising them from back
    // to front keeps their relative order.
    juce::Array<juce::Component*> windows;
    for (auto* child : parent.getChildren())
        if (child->isVisible() && (dynamic_cast<IFloatingWindow*> (child) != nullptr ||
                                   dynamic_cast<FloatingWindowDetail::ModalOverlay*> (child) != nullptr))
            windows.add (child);

    for (auto* w : windows)
        w->toFront (false);
}
} // namespace cmn

namespace cmn::FloatingWindowDetail
{
void DragMoveConstrainer::checkBounds (juce::Rectangle<int>& bounds, const juce::Rectangle<int>& previousBounds,
                                       const juce::Rectangle<int>& limits, bool, bool, bool, bool)
{
    // The last position is kept, not the edge: a quick drag from x = 3 to -5 stays at 3.
    if (bounds.getX() < limits.getX())
        bounds.setX (previousBounds.getX());
    if (bounds.getY() < limits.getY() + reservedTop)
        bounds.setY (juce::jmax (previousBounds.getY(), limits.getY() + reservedTop));
    // In a parent 800 wide, a window 300 wide dragged to x = 600 lands at 500.
    if (bounds.getRight() > limits.getRight())
        bounds.setX (limits.getRight() - bounds.getWidth());
    if (bounds.getBottom() > limits.getBottom())
        bounds.setY (limits.getBottom() - bounds.getHeight());
}

void ModalOverlay::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (dimColour));
}

void ModalOverlay::parentSizeChanged()
{
    // Resizing the overlay also calls parentSizeChanged on the window inside it, which then fits
    // itself to the new size.
    if (auto* parent = getParentComponent())
        setBounds (0, 0, parent->getWidth(), parent->getHeight());
}

void paintFrame (juce::Component& window, juce::Graphics& g, const juce::String& title, int m, int titleHeight)
{
    const auto w = window.getWidth();
    const auto h = window.getHeight();
    auto& lf = window.getLookAndFeel();

    juce::Path shadow;
    // With a margin of 6 the inset is 10 on each side, which the fixed 20 below matches; a
    // different margin would leave the shadow shape off centre.
    const auto inset = (float) (2 * (m - 1));
    shadow.addRoundedRectangle (inset, inset, (float) juce::jmax (w - 20, 0), (float) juce::jmax (h - 20, 0), 12.0f);
    StackShadow::drawShadow (hashShadowName (title), g, shadow, juce::Colour (0x99000000), 2 * m, {0, 1});

    const juce::Rectangle<float> panel ((float) m, (float) m, (float) (w - 2 * m), (float) (h - 2 * m));
    g.setColour (lf.findColour (sidebarBackground));
    g.fillRoundedRectangle (panel, 12.0f);
    g.setColour (lf.findColour (popupMenuOutline));
    g.drawRoundedRectangle (panel, 12.0f, 1.0f);

    drawCentredText (g, title, lf.findColour (panelText),
                     juce::Rectangle<int> (m, m, w - 2 * m, juce::jmin (h - 2 * m, titleHeight)).toFloat(), 15.0f);
}
} // namespace cmn::FloatingWindowDetail
