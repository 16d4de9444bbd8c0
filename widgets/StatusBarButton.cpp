#include "widgets/StatusBarButton.h"

#include "look/Fonts.h"
#include "theme/ThemeColours.h"

namespace cmn
{
StatusBarButton::StatusBarButton (juce::Component& editorToUse, const juce::String& tooltip)
    : editor (editorToUse)
{
    if (tooltip.isNotEmpty())
        setTooltip (tooltip);
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
}

StatusBarButton::~StatusBarButton()
{
    // The box and its content live on in the modal manager until it has closed them; content that refers to
    // this control must hold it weakly (the CPU meter's graphs do). Hide it now: it points at nothing any more.
    if (auto* box = callOut.getComponent())
    {
        box->dismiss();
        box->setVisible (false);
    }
}

void StatusBarButton::setButtonTextAsync (const juce::String& newText)
{
    juce::MessageManager::callAsync (
        [safeThis = juce::Component::SafePointer<StatusBarButton> (this), newText]
        {
            if (safeThis != nullptr)
                safeThis->setButtonText (newText);
        });
}

void StatusBarButton::setGlyph (const juce::String& newGlyph)
{
    glyph = newGlyph;
    repaint();
}

void StatusBarButton::setButtonText (const juce::String& newText)
{
    // The CPU meter sets its text every second: the same text is no reason to draw a frame.
    if (text == newText)
        return;

    text = newText;
    repaint();
}

bool StatusBarButton::isActive() const
{
    return isMouseOver() || callOut != nullptr;
}

void StatusBarButton::paint (juce::Graphics& g)
{
    const auto w = getWidth(), h = getHeight();
    const auto active = isActive();

    if (active)
    {
        g.setColour (findColour (ThemeColourId::toolbarHover));
        g.fillRoundedRectangle (3.0f, 4.0f, (float) juce::jmax (w - 6, 0), (float) juce::jmax (h - 8, 0), 5.0f);
    }

    auto textColour = findColour (ThemeColourId::toolbarText);
    if (active)
        textColour = textColour.brighter (0.8f);

    auto textLeft = 0;
    if (glyph.isNotEmpty())
    {
        textLeft = juce::jmin (w, 21);
        drawIconGlyph (g, glyph, {0, 0, textLeft, h}, textColour, 16);
    }

    if (text.isNotEmpty())
        drawFittedTextInDefaultFont (g, text, {textLeft, 0, w - textLeft, h}, textColour, 1, 0.9f, 14.0f,
                                     juce::Justification::centredLeft);
}

void StatusBarButton::mouseEnter (const juce::MouseEvent&)
{
    repaint();
}

void StatusBarButton::mouseExit (const juce::MouseEvent&)
{
    repaint();
}

void StatusBarButton::mouseDown (const juce::MouseEvent& e)
{
    if (e.mods.isLeftButtonDown() && justOpened)
        justOpened = false;
    repaint();
}

void StatusBarButton::mouseUp (const juce::MouseEvent&)
{
    repaint();

    if (justOpened)
    {
        justOpened = false;
        return;
    }

    auto content = createButtonCallOut();
    if (content == nullptr)
        return;

    // The box points at the button's bounds in the editor's coordinates.
    const auto area = editor.getLocalArea (this, getLocalBounds());
    callOut = &juce::CallOutBox::launchAsynchronously (std::move (content), area, &editor);
    justOpened = true;
}
} // namespace cmn
