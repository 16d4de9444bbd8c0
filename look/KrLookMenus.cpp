// KrLook: scroll bars, ticks, text buttons, alert boxes, tree views, text editors, bubbles, lassos and
// popup menus.

#include "look/KrLook.h"
#include "look/SecondPress.h"
#include "look/StackShadow.h"

#include <cmath>

namespace cmn
{
namespace
{
// The clamp comes before the cast because a uint8 would wrap: 256 would turn into 0 and an opaque
// colour would vanish. The given alpha replaces the colour's own instead of scaling it.
juce::Colour withAlphaByte (juce::Colour colour, int alpha)
{
    return colour.withAlpha ((juce::uint8) juce::jlimit (0, 255, alpha));
}

// Scales the alpha the colour already has, so 200 with a factor of 0.5 gives 100 and a fully
// transparent colour stays transparent. A factor above 1 stops at 255.
juce::Colour withAlphaTimes (juce::Colour colour, float factor)
{
    return withAlphaByte (colour, juce::jmin (255, juce::roundToInt ((float) colour.getAlpha() * factor)));
}

// Set by preparePopupMenuWindow on a window it has set up. Its presence is what isPopupMenuWindow
// tests, and it keeps a window from getting a second MenuRowCulling.
const juce::Identifier popupMenuWindowProperty ("kr_popup_menu_window");

/** Keeps the rows of a popup menu window that lie outside its view hidden.

    JUCE moves every row of a scrolling menu at each scroll step, and each move of a shown row asks the display
    server whether the window is minimised (a round trip per row). With thousands of rows one step takes longer
    than the menu's scroll interval; the fake mouse move that each step leaves behind is then handled before the
    display's events are read, still with the pointer on the arrow, and scrolls again. The scroll ran on to the
    end of the list while the pointer's leaving, Escape and clicks waited behind it. A hidden row moves without
    asking, so a step costs the rows in view, however long the menu.

    Belongs to its window: it goes when the window goes. Message thread only.
*/
class MenuRowCulling : private juce::ComponentListener
{
public:
    // The pointer is dropped on purpose: the new object is reachable only through the listener
    // lists it joins, and it deletes itself in componentBeingDeleted. Call this once per window,
    // as a second call would attach a second listener that does the same work.
    static void attachTo (juce::Component& window) { new MenuRowCulling (window); }

private:
    // Only the rows that are children of the window at this moment are followed. A child added
    // later gets no listener, though updateAllRows still reaches it when the window itself moves
    // or changes size.
    explicit MenuRowCulling (juce::Component& w)
        : window (w)
    {
        window.addComponentListener (this);
        for (auto* row : window.getChildren())
            row->addComponentListener (this);
        // Rows already placed outside the view send no move event of their own, so they are hidden
        // here, before the first scroll step.
        updateAllRows();
    }

    // A row's bounds are in the window's coordinates, so they compare directly with its local
    // bounds. Touching an edge does not count: a row 24 high at y = -24 ends at 0 and is hidden,
    // while at y = -23 one pixel shows and it stays visible.
    void updateRow (juce::Component& row) { row.setVisible (window.getLocalBounds().intersects (row.getBounds())); }

    void updateAllRows()
    {
        for (auto* row : window.getChildren())
            updateRow (*row);
    }

    // The same listener sits on the window and on its rows, so the sender decides the work. A
    // change to the window can alter what every row shows, while a moved row affects only itself.
    // The parent test skips a row that has been taken out of the window.
    void componentMovedOrResized (juce::Component& c, bool, bool) override
    {
        if (&c == &window)
            updateAllRows();
        else if (c.getParentComponent() == &window)
            updateRow (c);
    }

    void componentBeingDeleted (juce::Component& c) override
    {
        // A row that is being deleted takes its listener list with it, so nothing needs undoing.
        // Only the end of the window ends this object.
        if (&c != &window)
            return;

        // JUCE's menu deletes its rows first; any row still there is no longer followed.
        for (auto* row : window.getChildren())
            row->removeComponentListener (this);
        // Must come before the delete, or the window would keep a pointer to a freed listener.
        window.removeComponentListener (this);
        // Has to stay the last statement, as no member, the window reference included, may be
        // touched after it.
        delete this;
    }

    // A plain reference is enough because this object deletes itself while the window is being
    // destroyed and so does not outlive it.
    juce::Component& window;

    JUCE_DECLARE_NON_COPYABLE (MenuRowCulling)
};
} // namespace

// Draws the thumb alone, with no track behind it. thumbStart and thumbSize run along the bar,
// while the thickness across it comes from width or height, depending on the direction.
void KrLook::drawScrollbar (juce::Graphics& g, juce::ScrollBar& scrollBar, int x, int y, int width, int height,
                            bool isVertical, int thumbStart, int thumbSize, bool isMouseOver, bool)
{
    const auto thumb = (isVertical ? juce::Rectangle<int> (x, thumbStart, width, thumbSize)
                                   : juce::Rectangle<int> (thumbStart, y, thumbSize, height))
                           .reduced (1);

    auto colour = scrollBar.findColour (juce::ScrollBar::thumbColourId);
    if (isMouseOver)
        colour = colour.brighter (0.25f);

    // Fully round ends: the corner is half the thumb's thickness.
    const auto thickness = isVertical ? width : height;
    g.setColour (colour);
    // The 2 taken off matches the one pixel that reduced (1) removes on each side. A vertical bar
    // 10 wide has a thumb 8 wide and a corner of 4; leaving out the 2 would ask for 5, more than
    // half the thumb.
    g.fillRoundedRectangle (thumb.toFloat(), (float) (thickness - 2) / 2.0f);
}

// Returns a closed outline to be filled, not a line to be stroked, so it can be scaled together
// with its thickness. Every coordinate is a fraction of height: at 20 the tick runs from (8, 12)
// down to (9.5, 14) and up to (13, 9.5).
juce::Path KrLook::getTickShape (float height)
{
    juce::Path tick;
    tick.startNewSubPath (0.4f * height, 0.6f * height);
    tick.lineTo (0.475f * height, 0.7f * height);
    tick.lineTo (0.65f * height, 0.475f * height);

    juce::Path outline;
    // The last argument of createStrokedPath raises the accuracy of the curves fivefold.
    // drawPopupMenuItem asks for a tick of height 1 and enlarges it, which would otherwise show
    // coarse round ends.
    juce::PathStrokeType (height / 15.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded)
        .createStrokedPath (outline, tick, {}, 5.0f);
    return outline;
}

// The text height follows the button: a button 34 high gets text 20 high. drawButtonText starts
// from this font and derives its side indents from the height of the font it ends up with.
juce::Font KrLook::getTextButtonFont (juce::TextButton&, int buttonHeight)
{
    return Fonts::getFont (Fonts::regular).withHeight ((float) buttonHeight / 1.7f);
}

void KrLook::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool, bool)
{
    const auto w = button.getWidth(), h = button.getHeight();

    auto font = getTextButtonFont (button, h);
    // Only the presence of the property counts, so setting it to false still gives bold text. The
    // size changes too: a button 20 high gets 13 instead of about 11.8.
    if (button.getProperties().contains ("bold_text"))
        font = Fonts::fontFor (&Fonts::interSemiBold).withHeight ((float) h * 0.65f);
    g.setFont (font);

    auto colour = button.findColour (button.getToggleState() ? juce::TextButton::textColourOnId
                                                             : juce::TextButton::textColourOffId);
    if (!button.isEnabled())
        colour = withAlphaTimes (colour, 0.5f);

    // Buttons that switch state when clicked are left out, so under the pointer they go on showing
    // the colour of their state.
    if (!button.getClickingTogglesState() && button.isMouseOver (false))
        colour = button.findColour (juce::TextButton::textColourOnId);

    g.setColour (colour);

    // For a button of 100 by 24 with the regular font, yIndent is 4, cornerSize 12 and
    // fontSizeTerm 8. A free side is indented by min (8, 2 + 12 / 2) = 8 and a side joined to
    // another button by min (8, 2 + 12 / 4) = 5, so joined buttons give their text more room.
    const auto yIndent = juce::jmin (4, juce::roundToInt ((float) h * 0.3f));
    const auto cornerSize = juce::jmin (w, h) / 2;
    const auto fontSizeTerm = juce::roundToInt (font.getHeight() * 0.6f);
    const auto leftIndent = juce::jmin (fontSizeTerm, 2 + cornerSize / (button.isConnectedOnLeft() ? 4 : 2));
    const auto rightIndent = juce::jmin (fontSizeTerm, 2 + cornerSize / (button.isConnectedOnRight() ? 4 : 2));
    const auto textWidth = w - leftIndent - rightIndent;

    // On a very narrow button the indents can use up the whole width, and then no text is drawn.
    if (textWidth > 0)
        g.drawFittedText (button.getButtonText(), leftIndent, yIndent, textWidth, h - 2 * yIndent,
                          juce::Justification::centred, 1);
}

void KrLook::drawAlertBox (juce::Graphics& g, juce::AlertWindow& alert, const juce::Rectangle<int>& textArea,
                           juce::TextLayout& textLayout)
{
    constexpr auto cornerSize = 8.0f;

    g.setColour (alert.findColour (popupMenuOutline));
    // The outline has to be drawn before the clip region shrinks by a pixel on each side, which
    // would cut most of it away. Everything after that stays inside it.
    g.drawRoundedRectangle (alert.getLocalBounds().toFloat(), cornerSize, 1.0f);

    const auto bounds = alert.getLocalBounds().reduced (1);
    g.reduceClipRegion (bounds);
    g.setColour (alert.findColour (dialogBackground));
    g.fillRoundedRectangle (bounds.toFloat(), cornerSize);

    // Stays 0 when the alert has no icon, so the text then starts at the left edge of the inner
    // area.
    auto iconSpaceUsed = 0;
    // At most 130. A box 200 high has inner bounds of 198, so min (218, 130) gives 130. With extra
    // components or more than two buttons the text's height limits it too: a text area 40 high
    // brings the icon down to 90.
    auto iconSize = juce::jmin (bounds.getHeight() + 20, 130);
    if (alert.containsAnyExtraComponents() || alert.getNumButtons() > 2)
        iconSize = juce::jmin (iconSize, textArea.getHeight() + 50);

    // Dividing by -10 puts the corner outside the box: a size of 130 starts at (-13, -13). The
    // icon hangs over the top left and the clip region set above trims it.
    const juce::Rectangle<int> iconRect (iconSize / -10, iconSize / -10, iconSize, iconSize);

    if (alert.getAlertType() != juce::MessageBoxIconType::NoIcon)
    {
        juce::Path icon;
        char character;
        juce::uint32 colour;

        if (alert.getAlertType() == juce::MessageBoxIconType::WarningIcon)
        {
            character = '!';
            icon.addTriangle ((float) iconRect.getX() + (float) iconRect.getWidth() * 0.5f, (float) iconRect.getY(),
                              (float) iconRect.getRight(), (float) iconRect.getBottom(), (float) iconRect.getX(),
                              (float) iconRect.getBottom());
            icon = icon.createPathWithRoundedCorners (5.0f);
            colour = 0x66ff2a00;
        }
        else
        {
            // Every type that is neither a warning nor an information icon ends up here with a
            // question mark; NoIcon was ruled out before.
            character = alert.getAlertType() == juce::MessageBoxIconType::InfoIcon ? 'i' : '?';
            icon.addEllipse (iconRect.toFloat());
            colour = 0x6600b0b9;
        }

        // The character is cut out of the icon.
        juce::GlyphArrangement glyphs;
        glyphs.addFittedText ({(float) iconRect.getHeight() * 0.9f, juce::Font::bold},
                              juce::String::charToString ((juce::juce_wchar) (juce::uint8) character),
                              (float) iconRect.getX(), (float) iconRect.getY(), (float) iconRect.getWidth(),
                              (float) iconRect.getHeight(), juce::Justification::centred, false);
        glyphs.createPath (icon);

        // With even-odd filling, a point inside both the icon and the character is enclosed twice
        // and stays empty. Non-zero winding could fill the character in, depending on the
        // direction of its outline, and it would disappear in the icon.
        icon.setUsingNonZeroWinding (false);
        g.setColour (juce::Colour (colour));
        g.fillPath (icon);

        iconSpaceUsed = 80;
    }

    g.setColour (alert.findColour (juce::AlertWindow::textColourId));
    const juce::Rectangle<int> textBounds (bounds.getX() + iconSpaceUsed, 30, bounds.getWidth(),
                                           bounds.getHeight() - getAlertWindowButtonHeight() - 20);
    textLayout.draw (g, textBounds.toFloat());
}

// The background colour JUCE passes in is ignored and the look's panelText is used.
// drawPropertyPanelSectionHeader calls this as well, so a change here also shows in property
// panels.
void KrLook::drawTreeviewPlusMinusBox (juce::Graphics& g, const juce::Rectangle<float>& area, juce::Colour, bool isOpen,
                                       bool isMouseOver)
{
    juce::Path chevron;
    chevron.startNewSubPath (0.0f, 0.0f);
    chevron.lineTo (0.5f, 0.5f);
    // The first two points are shared and the last one turns the chevron. Closed, it runs (0, 0),
    // (0.5, 0.5), (0, 1) and points right; open, it ends at (1, 0) and points down.
    chevron.lineTo (isOpen ? 1.0f : 0.0f, isOpen ? 0.0f : 1.0f);

    // The chevron gets a centred square of half the shorter side: an area of 36 by 24 gives a
    // square of 12.
    const auto side = juce::jmin (area.getWidth(), area.getHeight()) * 0.5f;
    const auto target = juce::Rectangle<float> (side, side).withCentre (area.getCentre());

    // The alpha is lower under the pointer, so hovering fades the chevron from 255 to 178.
    g.setColour (withAlphaByte (findColour (panelText), isMouseOver ? 0xb2 : 0xff));
    // The transform moves the points before they are stroked, so the line stays 2 pixels thick
    // however far the unit-sized chevron is enlarged. Proportions are kept, as the open and closed
    // shapes are not square.
    g.strokePath (chevron, juce::PathStrokeType (2.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded),
                  chevron.getTransformToScaleToFit (target, true));
}

int KrLook::getTreeViewIndentSize (juce::TreeView&)
{
    return 36;
}

void KrLook::fillTextEditorBackground (juce::Graphics& g, int width, int height, juce::TextEditor& editor)
{
    // A property that was never set reads as void. Any value turns the background off, even false.
    if (!editor.getProperties()["NoBackground"].isVoid())
        return;

    g.setColour (editor.findColour (juce::TextEditor::backgroundColourId));
    // drawTextEditorOutline uses the same rectangle and corner; change both together, or the
    // outline will no longer follow the edge of the fill.
    g.fillRoundedRectangle (2.0f, 3.0f, (float) width - 4.0f, (float) height - 6.0f, 5.0f);
}

void KrLook::drawTextEditorOutline (juce::Graphics& g, int width, int height, juce::TextEditor& editor)
{
    // As with NoBackground, the mere presence of the property counts. A disabled editor has no
    // outline at all, not a dimmed one.
    if (!editor.getProperties()["NoOutline"].isVoid() || !editor.isEnabled())
        return;

    // Focus held by a child of the editor counts too. A read-only editor can take focus but keeps
    // the normal outline colour.
    const auto focused = editor.hasKeyboardFocus (true) && !editor.isReadOnly();
    g.setColour (
        editor.findColour (focused ? juce::TextEditor::focusedOutlineColourId : juce::TextEditor::outlineColourId));
    g.drawRoundedRectangle (2.0f, 3.0f, (float) width - 4.0f, (float) height - 6.0f, 5.0f, 2.0f);
}

void KrLook::drawBubble (juce::Graphics& g, juce::BubbleComponent&, const juce::Point<float>& tip,
                         const juce::Rectangle<float>& body)
{
    juce::Path bubble;
    // The arrow's base shrinks with the body so that it fits on the side it leaves: a body of 60
    // by 30 gives min (15, 12, 6) = 6.
    const auto arrowBase = juce::jmin (15.0f, body.getWidth() * 0.2f, body.getHeight() * 0.2f);
    // addBubble only draws an arrow to a tip that lies within the area it is given. The union with
    // a 1 by 1 rectangle at the tip stretches that area beyond the body to hold it.
    bubble.addBubble (body.reduced (0.5f), body.getUnion (juce::Rectangle<float> (tip.x, tip.y, 1.0f, 1.0f)), tip, 5.0f,
                      arrowBase);

    // Drawn first, so that the fill covers the part of the shadow beneath the bubble.
    StackShadow::drawShadow (bubbleShadowId, g, bubble, juce::Colour (0x70000000), 8, {0, 0});

    g.setColour (findColour (popupMenuBackground));
    g.fillPath (bubble);
    g.setColour (findColour (popupMenuOutline));
    g.strokePath (bubble, juce::PathStrokeType (1.0f));
}

void KrLook::drawLasso (juce::Graphics& g, juce::Component& lasso)
{
    auto thickness = 0.75f;
    if (auto* parent = lasso.getParentComponent())
    {
        // Keep the outline thin on screen whatever the parent's zoom.
        const auto scale = std::sqrt (std::abs (parent->getTransform().getDeterminant()));
        // The determinant is the factor by which areas grow, so its root is the zoom: at a zoom of
        // 2 it is 4, the scale is 2 and 0.375 shows as 0.75 on screen. std::abs allows for a
        // mirrored parent, whose determinant is negative, and the tiny lower limit prevents a
        // division by zero when the parent is scaled to nothing. Only the direct parent's
        // transform is considered.
        thickness /= juce::jmax (1.1920929e-7f, scale);
    }

    const auto area = juce::Rectangle<float> (1.0f, 1.0f, (float) juce::jmax (0, lasso.getWidth() - 2),
                                              (float) juce::jmax (0, lasso.getHeight() - 2));
    g.setColour (lasso.findColour (juce::LassoComponent<int>::lassoFillColourId));
    g.fillRect (area);
    g.setColour (lasso.findColour (juce::LassoComponent<int>::lassoOutlineColourId));
    g.drawRect (area, thickness);
}

// Paints from back to front: shadow, panel, outline. The panel stops short of the window's edges
// so the shadow has somewhere to show.
void KrLook::drawPopupMenuBackgroundWithOptions (juce::Graphics& g, int width, int height,
                                                 const juce::PopupMenu::Options& options)
{
    // A menu that is a window of its own stays opaque where the desktop cannot show transparent windows
    // (X11 as JUCE builds it here): its border is filled rather than left to whatever the window held.
    if (options.getParentComponent() == nullptr && !juce::Desktop::canUseSemiTransparentWindows())
        g.fillAll (findColour (popupMenuBackground));

    juce::Path shadowShape;
    // The shape casting the shadow is smaller than the panel. In a menu of 200 by 100 it covers
    // 180 by 80 from (10, 10), the panel 190 by 88 from (5, 6), so only the spread of the shadow
    // shows beyond the panel.
    shadowShape.addRoundedRectangle (10.0f, 10.0f, (float) juce::jmax (0, width - 20),
                                     (float) juce::jmax (0, height - 20), 5.0f);
    StackShadow::drawShadow (popupMenuShadowId, g, shadowShape, juce::Colour (0x99000000), 11, {0, 1});

    const auto panel = juce::Rectangle<float> (5.0f, 6.0f, (float) (width - 10), (float) (height - 12));
    g.setColour (findColour (popupMenuBackground));
    g.fillRoundedRectangle (panel, 8.0f);
    g.setColour (findColour (popupMenuOutline));
    g.drawRoundedRectangle (panel, 8.0f, 1.0f);
}

// left and width describe the space still free. Each part takes its share from them in turn: icon,
// tick or plain indent at the left, then the submenu arrow at the right, and the text gets the
// rest. Shares are limited with jmin (..., width), so width cannot fall below zero in a narrow
// row; a new part should do the same.
void KrLook::drawPopupMenuItem (juce::Graphics& g, const juce::Rectangle<int>& area, bool isSeparator, bool isActive,
                                bool isHighlighted, bool isTicked, bool hasSubMenu, const juce::String& text,
                                const juce::String& shortcutKeyText, const juce::Drawable* icon, const juce::Colour*)
{
    const auto x = area.getX(), y = area.getY(), w = area.getWidth();
    const auto H = juce::jmax (0, area.getHeight());

    if (isSeparator)
    {
        g.setColour (findColour (toolbarBackground).contrasting (0.1f));
        // A line one pixel high, centred in the row and 15 pixels short of each end.
        g.fillRect (juce::Rectangle<float> ((float) (x + 15), (float) y + (float) (H - 1) / 2.0f,
                                            (float) juce::jmax (0, w - 30), 1.0f));
        return;
    }

    auto left = x + 7;
    auto width = juce::jmax (0, w - 14);

    // An item's own colour is not used: menus keep the theme's text colour.
    auto textColour = findColour (juce::PopupMenu::textColourId);
    if (!isActive)
        textColour = withAlphaTimes (textColour, 0.5f);

    // An inactive row is never highlighted, even with the pointer on it.
    if (isHighlighted && isActive)
    {
        g.setColour (findColour (popupMenuBackgroundActive));
        g.fillRoundedRectangle (juce::Rectangle<int> (left + 4, y, juce::jmax (0, width - 8), H).toFloat(), 5.0f);
    }

    g.setColour (textColour);

    // 5 pixels on each side, less in rows under 100 wide: at 60 it is 3.
    const auto sideInset = juce::jmin (5, w / 20);
    left += sideInset;
    width = juce::jmax (0, width - 2 * sideInset);

    auto font = getPopupMenuFont();
    // getIdealPopupMenuItemSize limits the font with the same 1.3, so the text is drawn at the
    // size it was measured at. A row 24 high allows about 18.5.
    const auto maxFontHeight = (float) H / 1.3f;
    if (font.getHeight() > maxFontHeight)
        font.setHeight (maxFontHeight);
    g.setFont (font);

    // The width set aside for an icon or a tick: a row 24 high gives 18.
    const auto column = juce::jmin (width, juce::roundToInt ((float) H / 1.3f));

    // The icon comes first: a ticked item that has an icon shows no tick. A small icon is centred
    // at its own size, since onlyReduceInSize forbids enlarging it.
    if (icon != nullptr)
    {
        icon->drawWithin (g, juce::Rectangle<int> (left, y, column, H).toFloat(),
                          juce::RectanglePlacement::centred | juce::RectanglePlacement::onlyReduceInSize, 1.0f);
        left += column;
        width -= column;

        const auto gap = juce::jmin (width, juce::roundToInt ((float) H / 1.3f * 0.5f));
        left += gap;
        width -= gap;
    }
    else if (isTicked)
    {
        // The height passed here does not matter for the result, because the transform below fits
        // the tick to the column less a fifth on each side.
        const auto tick = getTickShape (1.0f);
        const auto inset = (float) column / 5.0f;
        const auto target = juce::Rectangle<float> ((float) left + inset, (float) y,
                                                    juce::jmax (0.0f, (float) column - 2.0f * inset), (float) H);
        g.fillPath (tick, tick.getTransformToScaleToFit (target, true));
        left += column;
        width -= column;
    }
    else
    {
        // Without an icon or tick the text is indented by 8, not by the whole column, so in a row
        // 24 high it starts 10 pixels left of a ticked row's text.
        const auto indent = juce::jmin (8, width);
        left += indent;
        width -= indent;
    }

    if (hasSubMenu)
    {
        // Taken from the unshrunk menu font, so a low row does not make the arrow smaller. An
        // ascent of 20 gives an arrow 12 high and 6 wide in a column of 15.
        const auto arrowHeight = 0.6f * getPopupMenuFont().getAscent();
        const auto arrowColumn = juce::jmin (width, (int) arrowHeight + 3);
        const auto x0 = (float) (left + width - arrowColumn);
        const auto centreY = (float) (y + H / 2);

        juce::Path arrow;
        arrow.startNewSubPath (x0, centreY - arrowHeight / 2.0f);
        arrow.lineTo (x0 + arrowHeight / 2.0f, centreY);
        arrow.lineTo (x0, centreY + arrowHeight / 2.0f);
        g.strokePath (arrow, juce::PathStrokeType (1.5f));

        width -= arrowColumn;
    }

    width -= juce::jmin (3, width);
    // A minimum scale of 1 on a single line means that text too long for the row is shortened, not
    // squeezed.
    g.drawFittedText (text, left, y, width, H, juce::Justification::centredLeft, 1, 1.0f);

    if (shortcutKeyText.isEmpty())
        return;

    // Each key of the shortcut is a small cap, right-aligned, the text showing through it.
    const auto capAlpha = isActive ? 0xe6 : 0x59;
    const auto capColour = withAlphaByte (findColour (popupMenuText), capAlpha);
    const auto labelColour = findColour (popupMenuBackground);
    const auto measureFont = Fonts::fontFor (&Fonts::interSemiBold).withHeight (10.5f);
    const auto labelFont = Fonts::fontFor (&Fonts::interSemiBold).withHeight (11.0f);

    auto remaining = width;
    // Splits the string by character, not by key name: "F5" becomes two caps. The array takes
    // copies, so it does not depend on the string's converted buffer.
    const auto keys =
        juce::Array<juce::juce_wchar> (shortcutKeyText.toUTF32().getAddress(), (int) shortcutKeyText.length());

    // Runs from the last character to the first because the caps are placed from the right edge
    // inwards, which keeps them in reading order.
    for (int i = keys.size(); --i >= 0;)
    {
        const auto key = juce::String::charToString (keys[i]);
        const auto measured = (int) std::ceil (measureFont.getStringWidthFloat (key));
        // Narrow characters share one cap width so that they line up: a measured 9 gives 16, while
        // 14 gives 18.
        auto keyWidth = measured <= 12 ? 16 : measured + 4;
        // Once the row is full the width becomes 0 and the remaining caps collapse, where a
        // negative width would push them back to the right.
        keyWidth = juce::jmin (keyWidth, remaining);

        // With left at 20, 100 remaining and a key 16 wide, the slot is 100 and the cap covers
        // 102.5 to 116.5. The next one has 84 remaining and covers 86.5 to 100.5, which leaves a
        // gap of 2.
        const auto slot = left - 4 + remaining - keyWidth;
        const auto cap = juce::Rectangle<float> ((float) slot + 2.5f, (float) y + 5.5f,
                                                 (float) juce::jmax (0, keyWidth - 2), (float) juce::jmax (0, H - 10));
        g.setColour (capColour);
        g.fillRoundedRectangle (cap, 3.0f);

        g.setColour (labelColour);
        g.setFont (labelFont);
        g.drawText (key, cap, juce::Justification::centred, true);

        remaining -= keyWidth;
    }
}

void KrLook::getIdealPopupMenuItemSize (const juce::String& text, bool isSeparator, int standardMenuItemHeight,
                                        int& idealWidth, int& idealHeight)
{
    if (isSeparator)
    {
        idealWidth = 50;
        // Integer division: a standard height of 24 makes separators 2 high. Without a standard
        // height they are 10.
        idealHeight = standardMenuItemHeight > 0 ? standardMenuItemHeight / 10 : 10;
        return;
    }

    auto font = getPopupMenuFont();
    if (standardMenuItemHeight > 0 && font.getHeight() > (float) standardMenuItemHeight / 1.3f)
        font.setHeight ((float) standardMenuItemHeight / 1.3f);

    idealHeight = standardMenuItemHeight > 0 ? standardMenuItemHeight : juce::roundToInt (font.getHeight() * 1.3f);
    // One row height is added to the text's width for the insets and the leading column: text 80.2
    // wide in a row 24 high asks for 81 + 24 = 105.
    idealWidth = (int) std::ceil (font.getStringWidthFloat (text)) + idealHeight;
}

int KrLook::getMenuWindowFlags()
{
    // No native shadow: the menu draws its own.
    return juce::ComponentPeer::windowIsTemporary;
}

// The band around the rows that holds the shadow and the edge of the panel.
// drawPopupMenuBackgroundWithOptions starts the panel 5 pixels in from the sides and 6 from the
// top, so a smaller border brings the rows closer to its outline.
int KrLook::getPopupMenuBorderSize()
{
    return 12;
}

void KrLook::preparePopupMenuWindow (juce::Component& menuWindow)
{
    // JUCE makes every menu opaque when the desktop has no semi-transparent windows, as on X11. A menu inside
    // the editor is drawn by its parent, so it can show the editor around its panel and shadow.
    if (menuWindow.getParentComponent() != nullptr)
        menuWindow.setOpaque (false);

    if (isPopupMenuWindow (menuWindow))
        return;

    // Marks the window before anything is attached; without it a repeated call would add another
    // culling listener and register for the second press again.
    menuWindow.getProperties().set (popupMenuWindowProperty, true);
    MenuRowCulling::attachTo (menuWindow);

    // A row chosen with a double click: its second press must not land on what the closed menu uncovers.
    catchSecondPressWhenMenuCloses (menuWindow);
}

bool KrLook::isPopupMenuWindow (const juce::Component& component)
{
    return component.getProperties().contains (popupMenuWindowProperty);
}
} // namespace cmn
