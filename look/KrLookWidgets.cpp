// KrLook: combo boxes, labels, linear sliders, tooltips, corner resizers, tabs, table headers, property
// panels and call-out boxes.

#include "look/KrLook.h"
#include "look/StackShadow.h"
#include "look/TooltipMarkup.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace cmn
{
namespace
{
// The property by which a component picks its variant. It is read when drawing and also when a
// combo box's label is created, so it must be set before that label is made.
const juce::Identifier styleProperty ("Style");

// A component without the property gives an empty string, which matches none of the styles tested
// for here and so gets the default look.
juce::String styleOf (const juce::Component& c)
{
    return c.getProperties()[styleProperty].toString();
}

// Boxes of these two styles have no fill of their own until hovered or open, and their labels let
// the pointer through.
bool isToolbarSelector (const juce::String& style)
{
    return style == "InputSelector" || style == "PresetSelector";
}

// Replaces the alpha outright. The limit keeps an int outside 0 to 255 from wrapping in the cast.
juce::Colour withAlphaByte (juce::Colour colour, int alpha)
{
    return colour.withAlpha ((juce::uint8) juce::jlimit (0, 255, alpha));
}

// Keeps the colour's own transparency in play: an alpha of 128 with a factor of 0.5 becomes 64,
// where withAlphaByte would discard the 128.
juce::Colour withAlphaTimes (juce::Colour colour, float factor)
{
    return withAlphaByte (colour, juce::jmin (255, juce::roundToInt ((float) colour.getAlpha() * factor)));
}

// Any style not listed counts as vertical in drawLinearSlider, LinearBarVertical included.
bool isHorizontal (juce::Slider::SliderStyle style)
{
    return style == juce::Slider::LinearHorizontal || style == juce::Slider::LinearBar ||
           style == juce::Slider::TwoValueHorizontal || style == juce::Slider::ThreeValueHorizontal;
}

// Maps p from from .. to onto from .. to - 4; an empty range (to == from) leaves the marker at its start.
float markerPosition (float p, float from, float to)
{
    // The 4 is the marker's thickness in drawLinearSlider, and the two must change together. From
    // 0 to 100, a p of 50 gives 48 and a p of 100 gives 96, so the marker ends exactly at 100.
    const auto span = to - from;
    if (span == 0.0f)
        return from;
    return from + (p - from) * (span - 4.0f) / span;
}
} // namespace

//==============================================================================
void drawKeyboardFocusMark (juce::Graphics& g, const juce::Component& control, juce::Rectangle<float> area,
                            float cornerSize, FocusMarkCorners corners)
{
    // Asks about the control itself: focus held by one of its children draws no mark.
    if (!control.hasKeyboardFocus (false))
        return;

    // The line is 2 thick and centred on the path, so moving in by 1 keeps it wholly inside the
    // area, where the component's clip cannot cut it.
    const auto ring = area.reduced (1.0f);
    juce::Path path;
    // The four flags choose which corners are rounded, so the ring can follow a control that has
    // square corners on some sides.
    path.addRoundedRectangle (ring.getX(), ring.getY(), ring.getWidth(), ring.getHeight(), cornerSize, cornerSize,
                              corners.topLeft, corners.topRight, corners.bottomLeft, corners.bottomRight);
    g.setColour (control.findColour (toolbarActiveText));
    g.strokePath (path, juce::PathStrokeType (2.0f));
}

//==============================================================================
void KrLook::drawComboBox (juce::Graphics& g, int width, int height, bool, int, int, int, int, juce::ComboBox& box)
{
    const auto style = styleOf (box);

    // Inspector boxes get neither fill nor outline here, only the arrow and the focus mark.
    if (style != "Inspector")
    {
        juce::Colour fill;
        // An open menu counts as hovering, so the box stays lit while the pointer is away in its
        // list. The hover test looks at the box alone and relies on createComboBoxTextBox making
        // the label ignore the mouse.
        if (isToolbarSelector (style))
            fill = (box.isMouseOver (false) || box.isPopupActive()) ? findColour (toolbarHover)
                                                                    : juce::Colours::transparentBlack;
        else
            fill = box.findColour (juce::ComboBox::backgroundColourId);

        g.setColour (fill);
        g.fillRoundedRectangle (0.0f, 0.0f, (float) width, (float) height, 5.0f);

        g.setColour (box.findColour (juce::ComboBox::outlineColourId));
        // The half-pixel offset centres the one-pixel line on whole pixels, which keeps it sharp
        // and inside the box.
        g.drawRoundedRectangle (0.5f, 0.5f, (float) juce::jmax (0, width - 1), (float) juce::jmax (0, height - 1), 5.0f,
                                1.0f);
    }

    // The arrow's middle line: a height of 30 gives 6 + 9 = 15, so the arrow runs from 13 down to
    // 17. Sideways it is tied to the right edge, between 19 and 11 pixels from it.
    const auto c = (height - 18) / 2 + 9;
    juce::Path arrow;
    arrow.startNewSubPath ((float) (width - 19), (float) (c - 2));
    arrow.lineTo ((float) (width - 15), (float) (c + 2));
    arrow.lineTo ((float) (width - 11), (float) (c - 2));

    g.setColour (withAlphaByte (box.findColour (panelText), box.isEnabled() ? 0xe6 : 0x33));
    g.strokePath (arrow, juce::PathStrokeType (2.0f));

    // A focused box takes the arrow keys (the next choice, the next preset): it says so.
    drawKeyboardFocusMark (g, box, {(float) width, (float) height});
}

// Text follows the box's height only within narrow limits: a box 15 high would give 12.75 and gets
// 13.5, one of 16 gets 13.6, and from 18 upwards it stays at 15.
juce::Font KrLook::getComboBoxFont (juce::ComboBox& box)
{
    const auto height = juce::jlimit (13.5f, 15.0f, 0.85f * (float) box.getHeight());
    return Fonts::fontFor (&Fonts::interRegular).withHeight (height);
}

// The combo box takes ownership of the returned label, so it is created with new and not kept
// here. The style is read only now; setting it on the box later does not change how this label
// treats the mouse.
juce::Label* KrLook::createComboBoxTextBox (juce::ComboBox& box)
{
    auto* label = new juce::Label();

    // The pointer goes straight to the box, so the box counts as hovered over its text too.
    if (isToolbarSelector (styleOf (box)))
        label->setInterceptsMouseClicks (false, false);

    return label;
}

// Builds the options first and then walks up the parents. The nearest plugin editor becomes the
// menu's parent; without one the options go back unchanged and the menu opens as a window. The
// single column makes a long list scroll instead of spreading sideways, and the current choice is
// scrolled into view.
juce::PopupMenu::Options KrLook::getOptionsForComboBoxPopupMenu (juce::ComboBox& box, juce::Label&)
{
    auto options = juce::PopupMenu::Options()
                       .withTargetComponent (&box)
                       .withItemThatMustBeVisible (box.getSelectedId())
                       .withInitiallySelectedItem (box.getSelectedId())
                       .withMinimumWidth (box.getWidth())
                       .withMaximumNumColumns (1)
                       .withStandardItemHeight (comboBoxItemHeight);

    // Inside an editor the menu opens within it, not as a window of its own.
    for (auto* parent = box.getParentComponent(); parent != nullptr; parent = parent->getParentComponent())
        if (dynamic_cast<juce::AudioProcessorEditor*> (parent) != nullptr)
            return options.withParentComponent (parent);

    return options;
}

// The text is drawn only while the label is not being edited, since the label's text editor shows
// it otherwise. The branches below also choose the colour of the closing outline.
void KrLook::drawLabel (juce::Graphics& g, juce::Label& label)
{
    g.fillAll (label.findColour (juce::Label::backgroundColourId));

    if (!label.isBeingEdited())
    {
        const auto font = label.getFont();
        g.setFont (font);
        g.setColour (label.findColour (juce::Label::textColourId));

        const auto textArea = getLabelBorderSize (label).subtractedFrom (label.getLocalBounds());
        // As many lines as fit whole, but at least one: an area 40 high with a font of 15 allows
        // 2, and one lower than the font still shows its text.
        const auto lines = juce::jmax (1, (int) ((float) textArea.getHeight() / font.getHeight()));
        g.drawFittedText (label.getText(), textArea, label.getJustificationType(), lines,
                          label.getMinimumHorizontalScale());

        g.setColour (withAlphaTimes (label.findColour (juce::Label::outlineColourId), label.isEnabled() ? 1.0f : 0.5f));
    }
    else if (label.isEnabled())
    {
        g.setColour (label.findColour (juce::Label::outlineColourId));
    }

    g.drawRect (label.getLocalBounds());
}

void KrLook::drawLinearSlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                               float minSliderPos, float maxSliderPos, const juce::Slider::SliderStyle style,
                               juce::Slider& slider)
{
    // Only sliders marked with this style get the flat marker; the rest keep JUCE's standard
    // drawing.
    if (styleOf (slider) != "SliderObject")
    {
        juce::LookAndFeel_V4::drawLinearSlider (g, x, y, width, height, sliderPos, minSliderPos, maxSliderPos, style,
                                                slider);
        return;
    }

    // Colours come from this look, not from the slider, so a colour set on a single slider has no
    // effect in this style.
    g.setColour (findColour (juce::Slider::backgroundColourId));
    // Fills the slider's whole surface less one pixel all round, not the x, y, width and height
    // passed in, which only place the marker.
    g.fillRect (1, 1, juce::jmax (0, slider.getWidth() - 2), juce::jmax (0, slider.getHeight() - 2));

    // The marker runs from the area's start to its end less its own 4 pixels.
    juce::Rectangle<float> marker;
    if (isHorizontal (style))
        marker = {markerPosition (sliderPos, (float) x, (float) width), (float) y, 4.0f, (float) height};
    else
        marker = {(float) x, markerPosition (sliderPos, (float) y, (float) height), (float) width, 4.0f};

    g.setColour (findColour (juce::Slider::trackColourId));
    g.fillRoundedRectangle (marker, 1.375f);
}

// Must build and lay out its text the same way as drawTooltip, because the size found here is the
// size that method has to draw into.
juce::Rectangle<int> KrLook::getTooltipBounds (const juce::String& tipText, juce::Point<int> screenPos,
                                               juce::Rectangle<int> parentArea)
{
    // Measured without converting code tokens, so the box leaves room for the token's own characters.
    const auto layout = TooltipMarkup::layOut (TooltipMarkup::buildRuns (tipText, findColour (popupMenuText)));
    return TooltipMarkup::boundsForLayout (layout.getWidth(), layout.getHeight(), screenPos, parentArea);
}

void KrLook::drawTooltip (juce::Graphics& g, const juce::String& text, int width, int height)
{
    // The 6 pixels left free on every side are where the shadow shows; the limits keep a tiny
    // tooltip from getting negative sizes.
    const auto body =
        juce::Rectangle<float> (6.0f, 6.0f, (float) juce::jmax (0, width - 12), (float) juce::jmax (0, height - 12));

    juce::Path shadowShape;
    shadowShape.addRoundedRectangle (8.0f, 8.0f, juce::jmax (0.0f, body.getWidth() - 4.0f),
                                     juce::jmax (0.0f, body.getHeight() - 4.0f), 5.0f);
    // Its shape lies 2 pixels inside the body on each side, so the body drawn next hides it and
    // only the spread stays visible.
    StackShadow::drawShadow (tooltipShadowId, g, shadowShape, juce::Colour (0x70000000), 8, {0, 0});

    g.setColour (findColour (popupMenuBackground));
    g.fillRoundedRectangle (body, 5.0f);
    g.setColour (findColour (popupMenuOutline));
    g.drawRoundedRectangle (6.5f, 6.5f, juce::jmax (0.0f, body.getWidth() - 1.0f),
                            juce::jmax (0.0f, body.getHeight() - 1.0f), 5.0f, 1.0f);

    const auto runs = TooltipMarkup::buildRuns (TooltipMarkup::replaceCodeTokens (text), findColour (popupMenuText));
    const auto layout = TooltipMarkup::layOut (runs);
    // The text area is centred on the body and narrower than it: a tooltip 200 wide has a body of
    // 188 and a text area of 170, which leaves 9 on each side.
    layout.draw (g,
                 juce::Rectangle<float> ((float) width - 30.0f, (float) height - 12.0f).withCentre (body.getCentre()));
}

void KrLook::drawCornerResizer (juce::Graphics& g, int w, int h, bool isMouseOver, bool)
{
    juce::Path triangle;
    // Joins the bottom left, bottom right and top right corners, so the filled half is the one at
    // the window's corner.
    triangle.addTriangle (0.0f, (float) h, (float) w, (float) h, (float) w, 0.0f);

    const juce::Graphics::ScopedSaveState saved (g);
    // Opaque under the pointer and at an alpha of 153 otherwise. The saved state above restores
    // the previous colour on return.
    g.setColour (withAlphaByte (findColour (toolbarBackground).contrasting (0.1f), isMouseOver ? 0xff : 0x99));
    g.fillPath (triangle);
}

// The height passed in is ignored, so tab text is 13.5 high on tabs of any size.
juce::Font KrLook::getTabButtonFont (juce::TabBarButton&, float)
{
    return Fonts::getFont (Fonts::regular).withHeight (13.5f);
}

void KrLook::drawTableHeaderBackground (juce::Graphics& g, juce::TableHeaderComponent& header)
{
    g.setColour (findColour (popupMenuOutline));

    const auto h = header.getHeight();
    // Counts and indexes visible columns only, so hidden ones leave no stray divider.
    for (int i = header.getNumColumns (true); --i >= 0;)
    {
        const auto column = header.getColumnPosition (i);
        // The divider takes the last pixel inside its column: one that starts at 0 and is 100 wide
        // gets it at x = 99. It stops 2 pixels short of the header's top and bottom.
        if (column.getWidth() > 0)
            g.fillRect (column.getRight() - 1, 2, 1, juce::jmax (0, h - 4));
    }
}

// Draws the name only, since the mouse and column flag arguments are ignored: neither hovering nor
// sorting changes how a column header looks.
void KrLook::drawTableHeaderColumn (juce::Graphics& g, juce::TableHeaderComponent&, const juce::String& columnName, int,
                                    int width, int height, bool, bool, int)
{
    g.setColour (findColour (panelText));
    g.setFont (Fonts::fontFor (&Fonts::interSemiBold).withHeight (14.0f));
    g.drawFittedText (columnName, 4, 0, juce::jmax (0, width - 8), juce::jmax (0, height), juce::Justification::centred,
                      1);
}

void KrLook::drawPropertyPanelSectionHeader (juce::Graphics& g, const juce::String& name, bool isOpen, int width,
                                             int height)
{
    // At a height of 24 the chevron's box is 18 with an inset of 3, the text starts at 6 + 18 + 2
    // = 26 and its size is 14.
    const auto side = 0.75f * (float) height;
    const auto inset = ((float) height - side) / 2.0f;
    // The colour argument is required by the signature but ignored there. Passing false for the
    // pointer keeps the chevron at full strength at all times.
    drawTreeviewPlusMinusBox (g, {inset, inset, side, side}, findColour (juce::ResizableWindow::backgroundColourId),
                              isOpen, false);

    const auto textX = (int) (2.0f * inset + side + 2.0f);
    drawTextWithFontStyle (
        g, name, textX, 0, juce::jmax (0, width - textX - 4), height, (float) juce::roundToInt (0.6f * (float) height),
        findColour (juce::PropertyComponent::labelTextColourId), Fonts::bold, juce::Justification::centredLeft);
}

void KrLook::drawPropertyComponentLabel (juce::Graphics& g, int, int height, juce::PropertyComponent& row)
{
    const auto colour =
        withAlphaTimes (row.findColour (juce::PropertyComponent::labelTextColourId), row.isEnabled() ? 1.0f : 0.6f);
    const auto rowWidth = row.getWidth();
    // The label gets the left half of the row, up to 300 wide, and starts at a tenth of the row,
    // up to 10: a row 50 wide gives 5 and 25, one 800 wide gives 10 and 300. The text grows with
    // the height until 24, where it reaches 15.6.
    drawFittedTextInDefaultFont (
        g, row.getName(), {juce::jmin (10, rowWidth / 10), 0, juce::jmin (rowWidth / 2, 300), row.getHeight() - 1},
        colour, 1, 1.0f, (float) juce::jmin (height, 24) * 0.65f, juce::Justification::centredLeft);
}

void KrLook::drawCallOutBoxBackground (juce::CallOutBox& box, juce::Graphics& g, const juce::Path& path,
                                       juce::Image& cachedImage)
{
    // cachedImage is a reference to the caller's image, so the shadow is rendered once and reused
    // by later paints. It is rendered again only when the caller hands in a null image, which must
    // happen whenever the path or the box's size changes.
    if (cachedImage.isNull())
    {
        // Created cleared and with an alpha channel, so that everything but the shadow stays
        // transparent.
        cachedImage = juce::Image (juce::Image::ARGB, box.getWidth(), box.getHeight(), true);
        juce::Graphics shadowGraphics (cachedImage);
        StackShadow::drawShadow (callOutShadowId, shadowGraphics, path, juce::Colour (0x4c000000), 8, {0, 1});
    }

    // Drawing an image uses only the opacity of the current colour. An opaque one is set so that a
    // colour left over from earlier drawing cannot fade the shadow.
    g.setColour (juce::Colours::black);
    g.drawImageAt (cachedImage, 0, 0);

    // The fill and outline are painted afresh each time and are not part of the cached image, so a
    // colour changed on the box shows at the next paint.
    g.setColour (box.findColour (popupMenuBackground));
    g.fillPath (path);
    g.setColour (box.findColour (popupMenuOutline));
    g.strokePath (path, juce::PathStrokeType (1.0f));
}

// The space between the box's edge and its content; the shadow and the arrow have to fit in it.
int KrLook::getCallOutBoxBorderSize (const juce::CallOutBox&)
{
    return 20;
}
} // namespace cmn
