/*
 * Provides the base of the knob panels and the collapsible frame that carries one over the editor.
 * The panel draws its picture, places its controls by fractions of its size, and passes presses,
 * drags and double clicks on to the frame if it sits in one; otherwise it reports drags to the
 * editor itself. Frame and panel do not move themselves while dragged: both send the editor the
 * wanted screen centre. The frame keeps its collapsed state in the processor's UI state, so a new
 * editor opens as the last one was left.
 */
#include "editor/PluginControlPanel.h"

#include "core/EmbeddedResources.h"
#include "core/ImageResize.h"
#include "editor/PluginEditor.h"
#include "look/Fonts.h"
#include "look/SecondPress.h"
#include "plugin/PluginProcessor.h"
#include "widgets/EmbeddedImages.h"
#include "widgets/FloatingWindow.h"

#include <cmath>

namespace cmn
{
namespace
{
// The state is stored under this name, so a changed name would no longer find the value saved
// earlier.
const juce::Identifier collapsedKey ("ctrl.min");

bool isCompactView (PluginEditor& editor)
{
    // Without a UI state, or with no "view_mode" in it, the view counts as normal; values above 0
    // are compact.
    auto* ui = editor.getPluginProcessor().getUIState();
    return ui != nullptr && ui->getIntValue ("view_mode", 0) > 0;
}

// Ctrl or the right button: the context click on every platform (JUCE's popup-menu test counts Ctrl only
// on the Mac).
bool isContextClick (const juce::ModifierKeys& mods)
{
    return mods.testFlags (juce::ModifierKeys::rightButtonModifier | juce::ModifierKeys::ctrlModifier);
}

// Ties do not always go up: 122.5 gives 122, while 123.5 gives 124.
int roundHalfToEven (double value)
{
    return (int) std::nearbyint (value); // the default rounding mode goes to the even neighbour on a tie
}

// Only pure black is replaced, so other colours in the drawing stay. The result is null when the
// resource does not load, and the callers check for that.
std::unique_ptr<juce::Drawable> loadWhiteIcon (int id)
{
    auto icon = loadSvgResource (id);
    if (icon != nullptr)
        icon->replaceColour (juce::Colours::black, juce::Colours::white);
    return icon;
}
} // namespace

//==============================================================================
PluginControlPanel::PluginControlPanel (PluginEditor& e, const juce::Image& image, float panelScale)
    : editor (e)
    , scale (panelScale)
{
    // The date is looked at once, here, so a panel that stays open keeps the picture it started
    // with.
    const auto seasonalId = getSeasonalImageId (clock());
    if (seasonalId > 0)
        seasonalImage = loadSvgResource (seasonalId);

    setOpaque (false);

    // The panel itself holds the keys it is given (at start, on a click on it or on a knob): the framework would
    // hand them to the first switch on it, or leave them with the switch clicked last, and Return would flip it
    // unseen. It takes no key itself; they all go on to the editor.
    setWantsKeyboardFocus (true);

    // In the compact view the strip moves the window, not a frame.
    if (!isCompactView (editor))
        setMouseCursor (juce::MouseCursor::DraggingHandCursor);

    // Without a valid image the panel keeps its empty size, and paint falls back to a plain fill.
    if (image.isValid())
    {
        backgroundImage = image;
        imageWidth = image.getWidth();
        imageHeight = image.getHeight();
        setSize (roundHalfToEven ((double) imageWidth * (double) scale),
                 roundHalfToEven ((double) imageHeight * (double) scale));
    }
}

PluginControlPanel::~PluginControlPanel()
{
    stopTimer();
    controls.clear();
}

int PluginControlPanel::getSeasonalImageId (juce::Time localTime)
{
    // Days count from 1 but JUCE's months from 0, so 11 is December and 9 is October. 20 October
    // gives -1 and 21 October the pumpkin, which then stays to the end of the month.
    if (localTime.getDayOfMonth() < 21)
        return -1;
    switch (localTime.getMonth())
    {
    case 11:
        return ResourceIds::winterSeasonIcon;
    case 9:
        return ResourceIds::pumpkinSeasonIcon;
    default:
        return -1;
    }
}

void PluginControlPanel::drawSeasonalImage (juce::Graphics& g) const
{
    if (seasonalImage == nullptr)
        return;

    const auto area =
        juce::Rectangle<int> (getWidth() - seasonalSide - seasonalInset, seasonalInset, seasonalSide, seasonalSide);
    seasonalImage->drawWithin (g, area.toFloat(), juce::RectanglePlacement::stretchToFit, 1.0f);
}

bool PluginControlPanel::isTouchScreen()
{
    // A negative value means not asked yet. The first answer is kept, so a later change of input
    // device goes unnoticed.
    if (touchInput < 0)
        touchInput = juce::Desktop::getInstance().getMainMouseSource().isTouch() ? 1 : 0;
    return touchInput > 0;
}

void PluginControlPanel::invokeContextMenu()
{
    // A JUCE timer repeats until stopped, so without this a long press would open the menu again
    // and again.
    stopTimer();
    showContextMenu();
}

void PluginControlPanel::mouseDown (const juce::MouseEvent& e)
{
    toFront (true);
    if (auto* parent = getParentComponent())
        cmn::keepFloatingWindowsInFront (*parent); // a search window stays over the panel it was opened over

    if (auto* frame = dynamic_cast<PluginControlPanelFrame*> (getParentComponent()))
    {
        // The frame notes the press here, and its mouseDrag measures from that point, so a press
        // must reach it before a drag does.
        frame->mouseDown (e.getEventRelativeTo (frame));
    }
    else
    {
        // Both points are in screen coordinates, and drags add the total travel to the first. With
        // the centre at (500, 400) and the press at (520, 410), a pointer at (550, 400) asks for
        // the centre (530, 390). Since nothing is summed from event to event, rounding cannot
        // build up.
        pressCentre = localPointToGlobal (getLocalBounds().getCentre());
        pressScreenPosition = e.getScreenPosition();
    }

    // A finger has no second button, so holding it still for longPressMs stands in for the context
    // click.
    if (isTouchScreen())
        startTimer (longPressMs);
    else if (isContextClick (e.mods))
        showContextMenu();
}

void PluginControlPanel::mouseDrag (const juce::MouseEvent& e)
{
    // A finger that has moved this far is dragging, so the pending long press is called off.
    if (isTouchScreen() && e.getDistanceFromDragStart() > longPressSlop)
        stopTimer();

    if (isContextClick (e.mods))
        return;

    if (auto* frame = dynamic_cast<PluginControlPanelFrame*> (getParentComponent()))
        frame->mouseDrag (e.getEventRelativeTo (frame));
    else
        editor.controlPanelFrameMoved (pressCentre + (e.getScreenPosition() - pressScreenPosition));
}

void PluginControlPanel::mouseUp (const juce::MouseEvent&)
{
    if (!isTouchScreen())
        return;

    // A finger lifted before the time is up was a plain tap, so no menu may follow.
    stopTimer();
    // A long press may have opened a menu under the finger; the lift must not leave it hanging.
    juce::Timer::callAfterDelay (250, [] { juce::PopupMenu::dismissAllActiveMenus(); });
}

void PluginControlPanel::mouseDoubleClick (const juce::MouseEvent& e)
{
    // The frame checks that both presses were the panel's own: the event keeps the panel as its origin.
    if (auto* frame = dynamic_cast<PluginControlPanelFrame*> (getParentComponent()))
        frame->mouseDoubleClick (e.getEventRelativeTo (frame));
}

void PluginControlPanel::timerCallback()
{
    invokeContextMenu();
}

void PluginControlPanel::paint (juce::Graphics& g)
{
    if (!backgroundImage.isValid())
    {
        g.fillAll (juce::Colour (0xff17212b));
        return;
    }

    // The resized picture is kept and made anew only when the panel's size changes, so ordinary
    // repaints do not resample the large original.
    if (!resampledImage.isValid() || resampledImage.getWidth() != getWidth() ||
        resampledImage.getHeight() != getHeight())
        resampledImage = resizeImage (backgroundImage, getWidth(), getHeight());

    if (!resampledImage.isValid() || g.getClipBounds().isEmpty())
        return;

    // Normally both factors are 1, as the copy was just made to fit. They stretch it if its size
    // differs, and the test guards the division against an empty image.
    const auto sx = resampledImage.getWidth() < 1 || resampledImage.getHeight() < 1
                        ? 1.0f
                        : (float) getWidth() / (float) resampledImage.getWidth();
    const auto sy = resampledImage.getWidth() < 1 || resampledImage.getHeight() < 1
                        ? 1.0f
                        : (float) getHeight() / (float) resampledImage.getHeight();
    g.drawImageTransformed (resampledImage, juce::AffineTransform::scale (sx, sy));
}

juce::Rectangle<int> PluginControlPanel::layoutRect (double x, double y, double w, double h, int width, int height)
{
    const auto W = (double) width, H = (double) height;
    // Left and top round down and right and bottom round up, so the result covers each pixel the
    // exact area touches. On a 1024 x 256 panel the "gain" knob spans x from 405.0002 to 490.996,
    // giving left 405 and width 86.
    const auto left = (int) std::floor (x * W), top = (int) std::floor (y * H);
    const auto right = (int) std::ceil (x * W + w * W), bottom = (int) std::ceil (y * H + h * H);
    return {left, top, right - left, bottom - top};
}

void PluginControlPanel::resized()
{
    for (auto* control : controls)
    {
        if (auto* strip = control->getImageStrip())
        {
            const auto& r = strip->relativeBounds;
            control->setBounds (layoutRect (r.x, r.y, r.width, r.height, getWidth(), getHeight()));
        }
        else
        {
            // A control without a strip has no fractions to place it by, so it gets an empty area
            // and stays out of sight.
            control->setBounds ({});
        }
    }
}

//==============================================================================
PluginControlPanelFrame::CollapseButton::CollapseButton (PluginControlPanelFrame& owner)
    : frame (owner)
    , expandedIcon (loadWhiteIcon (ResourceIds::chevronUpIcon))
    , collapsedIcon (loadWhiteIcon (ResourceIds::chevronDownIcon))
{
    // A click must not leave the keys with the button, where Return would press it unseen.
    setWantsKeyboardFocus (false);
}

void PluginControlPanelFrame::CollapseButton::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    const auto font = Fonts::getFont (Fonts::regular);
    const auto& label = getCurrentText();
    auto* icon = collapsed ? collapsedIcon.get() : expandedIcon.get();

    const auto alpha = down ? 1.0f : highlighted ? 0.75f : 0.5f;
    const auto colour = juce::Colours::white.withAlpha (alpha);

    // Label and icon are centred as one group. In a 128 x 28 button with text 47 wide, c is 20, d
    // is 12 and l is 60, so f is 100 and x is 28. The group then runs from 28 to 100, centred on
    // 64. A missing icon makes d 0, and the label alone is centred.
    const auto c = juce::jmax (getHeight() - 8, 0);
    const auto d = icon != nullptr ? 3 * c / 5 : 0;
    const auto l = (int) std::ceil (font.getStringWidthFloat (label)) + 2 * c / 3;
    const auto f = juce::jmax (juce::jmax (getWidth() - 8, 0) - (c & ~1), 0);
    const auto x = (f - d - l) / 2 + c / 2 + 4;

    g.setFont (font);
    g.setColour (colour);
    g.drawText (label, x, 4, l, c, juce::Justification::centredLeft, false);

    if (icon != nullptr)
        icon->drawWithin (g, juce::Rectangle<int> (x + l, (c - d) / 2 + 4, d, d).toFloat(),
                          juce::RectanglePlacement::stretchToFit, alpha);
}

//==============================================================================
PluginControlPanelFrame::PluginControlPanelFrame (PluginEditor& e, PluginControlPanel& panel)
    : editor (e)
    , controlPanel (panel)
{
    logo = loadImageResource (editor.getLogoImageId());

    setOpaque (false);
    setMouseCursor (juce::MouseCursor::DraggingHandCursor);

    headerIcon = loadSvgResource (ResourceIds::panelHeaderIcon);

    addAndMakeVisible (controlPanel);

    collapseButton = std::make_unique<CollapseButton> (*this);
    collapseButton->onClick = [this] { setCollapsed (!collapsed); };
    addAndMakeVisible (*collapseButton);

    const auto ui = editor.getPluginProcessor().getUIStateTree();
    // This comes after both children are added, because setCollapsed shows or hides the panel and
    // sizes the frame from it. Without a saved value the frame starts expanded.
    setCollapsed (ui.isValid() && (bool) ui.getProperty (collapsedKey, false));

    // Once the window has settled, the panel takes the keys (the editor's Ctrl+Up / Ctrl+Down reach it), unless
    // the user has given them to something else by then (a window opened from the toolbar, a control).
    juce::Timer::callAfterDelay (1000,
                                 [safe = juce::Component::SafePointer<PluginControlPanelFrame> (this)]
                                 {
                                     // The frame may have been deleted during the second of
                                     // waiting, which the SafePointer shows as null. A collapsed
                                     // panel is hidden and takes no keys either.
                                     if (safe == nullptr || !safe->controlPanel.isVisible())
                                         return;
                                     auto* focused = juce::Component::getCurrentlyFocusedComponent();
                                     if (focused == nullptr || focused == &safe->editor ||
                                         focused->isParentOf (&safe->editor))
                                         safe->controlPanel.grabKeyboardFocus();
                                 });
}

PluginControlPanelFrame::~PluginControlPanelFrame()
{
    // The editor owns the panel; it only leaves the frame here.
    if (controlPanel.getParentComponent() == this)
        removeChildComponent (&controlPanel);
    collapseButton.reset();
}

// Measures both captions, so the button keeps its width when the text switches between them.
int PluginControlPanelFrame::getWidestButtonText()
{
    const auto font = Fonts::getFont (Fonts::bold);
    int widest = 0;
    for (const auto* text : {"Expand", "Collapse"})
        widest = juce::jmax (widest, (int) std::ceil (font.getStringWidthFloat (text)));
    return widest;
}

juce::Point<int> PluginControlPanelFrame::getScreenCentre() const
{
    return localPointToGlobal (getLocalBounds().getCentre());
}

void PluginControlPanelFrame::setCollapsed (bool shouldBeCollapsed)
{
    collapsed = shouldBeCollapsed;
    setUIStateProperty (editor.getPluginProcessor(), collapsedKey, collapsed);

    controlPanel.setVisible (!collapsed);
    pressCentre = getScreenCentre();

    int width = 0, height = 0;
    if (collapsed)
    {
        width = getCollapsedWidth() + 4;
        if (collapseButton != nullptr)
            width = juce::jmax (width, getWidestButtonText() + 4 * headerHeight);
        height = getCollapsedHeight() + 4 + headerHeight;
    }
    else
    {
        // The extra 4 pixels to the right and below are left free by paint for the shadow. A panel
        // of 1024 x 256 gives a frame 1028 wide and headerHeight + 260 high.
        width = controlPanel.getWidth() + 4;
        height = headerHeight + controlPanel.getHeight() + 4;
    }

    // The right edge stays put, so the button remains near the pointer. A frame at x 100 and 1028
    // wide that shrinks to 204 moves to x 924, and its right edge is still at 1128.
    setBounds (getX() + getWidth() - width, getY(), width, height);

    if (collapseButton != nullptr)
    {
        collapseButton->collapsed = collapsed;
        collapseButton->repaint();
    }

    // During construction the frame is not on the screen and has no meaningful screen position, so
    // the editor is told nothing then.
    if (isShowing())
        editor.controlPanelFrameMoved (localAreaToGlobal (getLocalBounds()).getCentre());
}

void PluginControlPanelFrame::mouseDown (const juce::MouseEvent& e)
{
    toFront (true);
    if (auto* parent = getParentComponent())
        cmn::keepFloatingWindowsInFront (*parent);
    pressCentre = getScreenCentre();
    pressScreenPosition = e.getScreenPosition();
}

void PluginControlPanelFrame::mouseDrag (const juce::MouseEvent& e)
{
    if (isCompactView (editor) || isContextClick (e.mods))
        return;

    // Measured on the screen: the frame moves under the pointer while it is dragged.
    editor.controlPanelFrameMoved (pressCentre + (e.getScreenPosition() - pressScreenPosition));
}

void PluginControlPanelFrame::mouseDoubleClick (const juce::MouseEvent& e)
{
    // Not for a second press whose first one chose something above the frame (a popup's button, say).
    if (isOwnDoubleClick (e))
        setCollapsed (!collapsed);
}

void PluginControlPanelFrame::paint (juce::Graphics& g)
{
    shadow.drawForRectangle (g, getLocalBounds());

    // The jmin keeps width and height from going below zero in a frame smaller than the 4 pixel
    // shadow margin.
    const auto width = getWidth() - juce::jmin (getWidth(), 4);
    const auto height = getHeight() - juce::jmin (getHeight(), 4);
    const auto header = juce::jmin (height, headerHeight);

    g.setColour (juce::Colour (headerArgb));
    g.fillRect (0, 0, width, header);

    if (headerIcon != nullptr)
    {
        const auto side = (float) juce::jmax (header - 8, 0);
        headerIcon->drawWithin (g, {4.0f, 4.0f, side, side}, juce::RectanglePlacement::stretchToFit, 0.5f);
    }

    if (!collapsed)
        return;

    g.setColour (juce::Colour (bodyArgb));
    g.fillRect (0, header, width, height - header);

    // The largest square that leaves 10 pixels on each side: a body of 200 x 150 gives a side of
    // 130. Too small a body gives 0, and no logo is drawn.
    const auto side = juce::jmin (juce::jmax (width - 20, 0), juce::jmax (height - header - 20, 0));
    // The resized copy replaces the loaded logo, so repaints at the same side need no further
    // resizing.
    if (logo.isValid() && side > 0 && (logo.getWidth() != side || logo.getHeight() != side))
        logo = resizeImage (logo, side, side);

    if (logo.isValid() && side > 0 && !g.getClipBounds().isEmpty())
        g.drawImageAt (logo, (width - side) / 2, header + (height - header - side) / 2);
}

void PluginControlPanelFrame::resized()
{
    const auto header = juce::jmin (getHeight(), headerHeight);

    if (collapseButton != nullptr)
    {
        // The button ends 20 pixels short of the right edge and never grows past the left one: a
        // frame 15 wide gives right 0 and a button of no width.
        const auto right = getWidth() - juce::jmin (getWidth(), 20);
        const auto buttonWidth = juce::jmin (right, getWidestButtonText() + 2 * headerHeight);
        collapseButton->setBounds (right - buttonWidth, 0, buttonWidth, header);
    }

    // Only the position is set, since the panel's size comes from its picture and scale and in
    // turn decides the frame's.
    controlPanel.setTopLeftPosition (0, header);
}
} // namespace cmn
