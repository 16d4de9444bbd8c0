#include "widgets/StatusBarButton.h"

#include "look/Fonts.h"
#include "theme/ThemeColours.h"

namespace cmn
{
/** The box and its content, as JUCE's own asynchronous call-out holds them (the box closes when the application
    loses the focus), but owned by the button. The box goes first; its modal state ends with it. */
class StatusBarButton::OpenCallOut : private juce::Timer
{
public:
    OpenCallOut (std::unique_ptr<juce::Component> c, juce::Rectangle<int> area, juce::Component& parent)
        : content (std::move (c))
        , box (*content, area, &parent)
    {
        box.setVisible (true);
        startTimer (200);
    }

    juce::CallOutBox& getBox() noexcept { return box; }

private:
    void timerCallback() override
    {
        if (!juce::Process::isForegroundProcess())
            box.dismiss();
    }

    std::unique_ptr<juce::Component> content;
    juce::CallOutBox box;
};

StatusBarButton::StatusBarButton (juce::Component& editorToUse, const juce::String& tooltip)
    : editor (editorToUse)
{
    if (tooltip.isNotEmpty())
        setTooltip (tooltip);
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
}

StatusBarButton::~StatusBarButton()
{
    // The box and its content go now, not on a later message: what they listen to may go right after.
    openCallOut.reset();
}

juce::CallOutBox* StatusBarButton::getCallOut() const noexcept
{
    return openCallOut != nullptr ? &openCallOut->getBox() : nullptr;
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
    return isMouseOver() || openCallOut != nullptr;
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

    // The box points at the button's bounds in the editor's coordinates. Once closed by the user it goes when the
    // modal manager reports it closed (unless another one has taken its place by then).
    const auto area = editor.getLocalArea (this, getLocalBounds());
    openCallOut.reset();
    openCallOut = std::make_unique<OpenCallOut> (std::move (content), area, editor);
    const auto opened = ++callOutsOpened;
    openCallOut->getBox().enterModalState (
        true,
        juce::ModalCallbackFunction::create (
            [safe = juce::Component::SafePointer<StatusBarButton> (this), opened] (int)
            {
                auto* button = safe.getComponent();
                if (button == nullptr || button->callOutsOpened != opened)
                    return;
                button->openCallOut.reset();
                button->repaint();
            }),
        false);
    justOpened = true;
}
} // namespace cmn
