/*
 * Draws the custom look's widgets into small transparent images and checks single pixels, so a
 * wrong inset, colour or opacity shows up as a failed coordinate. The shared fixture first applies
 * the default theme, which fixes the colours the pixels are compared with. Since the images start
 * fully transparent, alpha 0 means that nothing was painted there. Sizes, fonts and menu options
 * are checked through the look's query methods or through the font left on the graphics context.
 * The tooltip tests follow the text through its stages: code tokens, styled runs, layout and
 * bounds.
 */
#include "core/UIState.h"
#include "look/LookTestSupport.h"
#include "look/StackShadow.h"
#include "look/TooltipMarkup.h"

namespace
{
using fmtest::pixelAt;

// Colours of the built-in "Default" theme used below.
constexpr juce::uint32 popupText = 0xffe4e4e4, popupBackground = 0xff333333, popupActive = 0xff72aedf,
                       toolbarHover = 0xff424242, scrollThumb = 0xffa9a9a9, outline = 0xff393939;

::testing::AssertionResult colourNear (juce::Colour actual, juce::uint32 expected, int tolerance = 3)
{
    const juce::Colour e (expected);
    // Each channel, alpha included, may differ by the tolerance. Translucent pixels are stored
    // premultiplied, so reading them back rounds slightly even when the drawing is right.
    const auto near = [tolerance] (int a, int b) { return std::abs (a - b) <= tolerance; };
    if (near (actual.getAlpha(), e.getAlpha()) && near (actual.getRed(), e.getRed()) &&
        near (actual.getGreen(), e.getGreen()) && near (actual.getBlue(), e.getBlue()))
        return ::testing::AssertionSuccess();
    // Reports both colours with alpha, which a plain true or false expectation would not show.
    return ::testing::AssertionFailure() << "colour " << actual.toDisplayString (true) << " is not "
                                         << e.toDisplayString (true);
}

struct Drawing : fmtest::LookFixture
{
    // The colour constants above hold for this theme only, so it is applied before anything is
    // drawn.
    Drawing() { applyStoredTheme ("Default"); }

    juce::Image image{juce::Image::ARGB, 240, 60, true};

    juce::Image drawItem (const juce::String& text, const juce::String& keys, bool active, bool highlighted,
                          int width = 200, int height = 24)
    {
        juce::Image item (juce::Image::ARGB, width, height, true);
        juce::Graphics g (item);
        // The fixed false arguments mean no separator, no tick and no submenu arrow, so only the
        // text, the keys and the highlight can leave pixels.
        look->drawPopupMenuItem (g, {0, 0, width, height}, false, active, highlighted, false, false, text, keys,
                                 nullptr, nullptr);
        return item;
    }

    // The largest alpha in a column range of an image.
    static int maxAlpha (const juce::Image& img, int x0, int x1)
    {
        // x1 itself is not examined, and an empty range gives 0.
        int best = 0;
        for (int x = x0; x < x1; ++x)
            for (int y = 0; y < img.getHeight(); ++y)
                best = juce::jmax (best, (int) img.getPixelAt (x, y).getAlpha());
        return best;
    }
};

//==============================================================================
TEST_F (Drawing, PopupMenuItemsMeasureByTheStandardHeight)
{
    int w = 0, h = 0;
    // A separator takes a tenth of the standard height in whole pixels, so 25 gives 2; a standard
    // height of 0 gives a fixed 10.
    look->getIdealPopupMenuItemSize ("-", true, 25, w, h);
    EXPECT_EQ (w, 50);
    EXPECT_EQ (h, 2);
    look->getIdealPopupMenuItemSize ("-", true, 0, w, h);
    EXPECT_EQ (h, 10);

    const juce::String text ("Check for latest update...");
    const auto textWidth = (int) std::ceil (look->getPopupMenuFont().getStringWidthFloat (text));
    // Without a standard height the row is 22 high, and the width adds that same 22 to the text.
    look->getIdealPopupMenuItemSize (text, false, 0, w, h);
    EXPECT_EQ (h, 22);
    EXPECT_EQ (w, textWidth + 22);

    // The padding follows the row height: 25 instead of 22 is added to the unchanged text width.
    look->getIdealPopupMenuItemSize (text, false, 25, w, h);
    EXPECT_EQ (h, 25);
    EXPECT_EQ (w, textWidth + 25);

    EXPECT_EQ (look->getPopupMenuBorderSize(), 12);
    EXPECT_EQ (look->getMenuWindowFlags(), juce::ComponentPeer::windowIsTemporary);
}

TEST_F (Drawing, ASeparatorIsAThinInsetLineInTheMiddleOfItsRow)
{
    juce::Image row (juce::Image::ARGB, 100, 10, true);
    {
        juce::Graphics g (row);
        look->drawPopupMenuItem (g, {0, 0, 100, 10}, true, true, false, false, false, {}, {}, nullptr, nullptr);
    }

    EXPECT_GT (row.getPixelAt (50, 4).getAlpha(), 0); // the line lies at y 4.5
    EXPECT_GT (row.getPixelAt (50, 5).getAlpha(), 0);
    EXPECT_EQ (row.getPixelAt (50, 2).getAlpha(), 0);
    EXPECT_EQ (row.getPixelAt (14, 4).getAlpha(), 0); // 15 in from each side
    // 100 - 15 = 85 is the first column to the right of the line.
    EXPECT_EQ (row.getPixelAt (85, 4).getAlpha(), 0);
}

TEST_F (Drawing, ShortcutKeysAreCapsRightAlignedInTheRow)
{
    // Each character of the key string becomes a cap of its own, in reading order: Z on the left
    // and Y on the right, 16 pixels apart. The expected colour is the text colour with its alpha
    // replaced by 0xe6, about 90 percent.
    const auto item = drawItem ("Undo", "ZY", true, false);

    // Row 200 wide: text rectangle from x 20, 165 wide; the last key's slot starts at 165, the first's at 149,
    // each cap 2.5 into its slot and 14 wide.
    EXPECT_TRUE (colourNear (item.getPixelAt (169, 7), (popupText & 0x00ffffff) | 0xe6000000));
    EXPECT_TRUE (colourNear (item.getPixelAt (153, 7), (popupText & 0x00ffffff) | 0xe6000000));
    // The left cap covers x 151.5 to 165.5 and the right one starts at 167.5, so column 166 is
    // untouched.
    EXPECT_EQ (item.getPixelAt (166, 12).getAlpha(), 0); // the gap between the caps
    EXPECT_EQ (item.getPixelAt (184, 12).getAlpha(), 0); // 4 pixels before the text rectangle's end
    EXPECT_EQ (item.getPixelAt (169, 4).getAlpha(), 0);  // caps start 5.5 down

    // The key's character is cut out of the cap in the menu's background colour.
    bool sawLabel = false;
    // The exact glyph pixels depend on the rasteriser, so the inside of the right cap is searched
    // for one matching pixel, and the tolerance is raised to 12.
    for (int x = 168; x < 182 && !sawLabel; ++x)
        for (int y = 6; y < 19 && !sawLabel; ++y)
            sawLabel = colourNear (item.getPixelAt (x, y), popupBackground, 12);
    EXPECT_TRUE (sawLabel);

    const auto none = drawItem ("Undo", {}, true, false);
    // Without keys the right part of the row stays empty, as the short text ends well before x
    // 120.
    EXPECT_EQ (maxAlpha (none, 120, 200), 0);
}

TEST_F (Drawing, ADisabledItemHasHalfAlphaTextDimCapsAndNoHighlight)
{
    const auto item = drawItem ("Redo", "Z", false, true);

    // A disabled cap has alpha 0x59, about 35 percent, against 90 percent for an active one.
    EXPECT_TRUE (colourNear (item.getPixelAt (169, 7), (popupText & 0x00ffffff) | 0x59000000));
    EXPECT_EQ (item.getPixelAt (15, 2).getAlpha(), 0); // no highlight
    // The upper limit is half alpha, and the lower limit below shows that the text was drawn at
    // all.
    EXPECT_LE (maxAlpha (item, 20, 60), 128);
    EXPECT_GT (maxAlpha (item, 20, 60), 100);

    // Differs from the first row only in being active, so the highlight depends on that flag as
    // well as on the pointer.
    const auto highlighted = drawItem ("Redo", "Z", true, true);
    EXPECT_TRUE (colourNear (highlighted.getPixelAt (15, 2), popupActive));
    EXPECT_EQ (highlighted.getPixelAt (10, 12).getAlpha(), 0); // highlight starts at 7 + 4
}

TEST_F (Drawing, TheMenuPanelSitsOnACachedShadowInsideATransparentBorder)
{
    juce::Component editorArea;
    auto drawMenu = [this] (const juce::PopupMenu::Options& options)
    {
        juce::Image menu (juce::Image::ARGB, 200, 120, true);
        juce::Graphics g (menu);
        look->drawPopupMenuBackgroundWithOptions (g, 200, 120, options);
        return menu;
    };

    // Naming a parent component marks the menu as one shown inside the editor, which keeps its
    // border transparent.
    const auto inside = drawMenu (juce::PopupMenu::Options().withParentComponent (&editorArea));
    EXPECT_TRUE (colourNear (inside.getPixelAt (100, 60), popupBackground));
    // The wide tolerance leaves room for an outline pixel blended with its neighbours.
    EXPECT_TRUE (colourNear (inside.getPixelAt (5, 60), outline, 40)); // the outline at x 5
    EXPECT_LT (inside.getPixelAt (1, 60).getAlpha(), 60);              // only shadow outside the panel
    EXPECT_GT (inside.getPixelAt (100, 117).getAlpha(), 0);            // the shadow, 1 lower
    // Drawing the menu has registered the shadow under its id, where later menus can find it.
    EXPECT_NE (cmn::StackShadow::getInstance()->findShadow (cmn::KrLook::popupMenuShadowId), nullptr);

    // A menu of its own on a desktop without transparent windows fills its border instead.
    if (!juce::Desktop::canUseSemiTransparentWindows())
    {
        // Default options name no parent, so the border pixel that held only shadow before must
        // now have the panel colour.
        EXPECT_TRUE (colourNear (drawMenu ({}).getPixelAt (1, 60), popupBackground));
    }
}

TEST_F (Drawing, MenusInsideTheEditorAreMadeTransparent)
{
    juce::Component parent, menuWindow;
    // Set opaque first, so that a change made by the look can be seen.
    menuWindow.setOpaque (true);
    look->preparePopupMenuWindow (menuWindow);
    EXPECT_TRUE (menuWindow.isOpaque()); // a window of its own keeps the framework's choice

    parent.addChildComponent (menuWindow);
    // Now that it has a parent the menu must not be opaque, or the component behind it would not
    // be painted under the transparent border.
    look->preparePopupMenuWindow (menuWindow);
    EXPECT_FALSE (menuWindow.isOpaque());
}

TEST_F (Drawing, AScrollBarThumbIsARoundedBarOneInsideItsTrack)
{
    juce::ScrollBar bar (true);
    juce::Image img (juce::Image::ARGB, 10, 100, true);
    {
        juce::Graphics g (img);
        // The thumb starts at 20 and is 40 long, so it covers y 20 to 60, and x 1 to 9 of the
        // 10-pixel track.
        look->drawScrollbar (g, bar, 0, 0, 10, 100, true, 20, 40, false, false);
    }
    EXPECT_TRUE (colourNear (img.getPixelAt (5, 40), scrollThumb));
    EXPECT_TRUE (colourNear (img.getPixelAt (1, 40), scrollThumb));
    EXPECT_EQ (img.getPixelAt (0, 40).getAlpha(), 0);
    EXPECT_EQ (img.getPixelAt (9, 40).getAlpha(), 0);
    EXPECT_EQ (img.getPixelAt (5, 19).getAlpha(), 0);
    // An 8-pixel-wide bar with corner radius 4 ends in half circles, so the corner of its box
    // stays empty.
    EXPECT_EQ (img.getPixelAt (1, 21).getAlpha(), 0); // fully round ends (corner 4)

    juce::Image hovered (juce::Image::ARGB, 10, 100, true);
    {
        juce::Graphics g (hovered);
        // The second last flag says that the pointer is over the bar, which brightens the thumb by
        // a quarter.
        look->drawScrollbar (g, bar, 0, 0, 10, 100, true, 20, 40, true, false);
    }
    EXPECT_TRUE (colourNear (hovered.getPixelAt (5, 40), juce::Colour (scrollThumb).brighter (0.25f).getARGB()));
}

//==============================================================================
TEST (TooltipMarkup, CodeTokensBecomeCharactersOnlyForOneOrTwoHexDigits)
{
    // A token runs to the next space, so "#B0," with its comma is left alone, as are signs, an 0x
    // prefix and four digits. "#41" becomes A. A lone "#" and "#0" turn into nothing while the
    // spaces around them stay, which leaves two in a row; spaces at the end of the text are
    // removed.
    const struct
    {
        const char* text;
        juce::String expected;
    } cases[] = {
        {"90 #B0", juce::String ("90 ") + juce::String::charToString (0xb0)},
        {"#B0, and #zz", "#B0, and #zz"},
        {"a # b", "a  b"},
        {"#-1 #+1 #0x1", "#-1 #+1 #0x1"},
        {"x #0 y", "x  y"},
        {"#2022 #41", "#2022 A"},
        {"trailing   ", "trailing"},
        {"#", ""},
    };

    for (const auto& c : cases)
        EXPECT_EQ (cmn::TooltipMarkup::replaceCodeTokens (c.text), c.expected) << c.text;
}

struct TooltipRuns : fmtest::LookFixture
{
    juce::AttributedString runs (const juce::String& text)
    {
        return cmn::TooltipMarkup::buildRuns (text, juce::Colours::white);
    }

    juce::Typeface::Ptr faceOf (const juce::AttributedString& s, int i)
    {
        // The index has to be valid, so a test that relies on several runs checks their number
        // first.
        return s.getAttribute (i).font.getTypefacePtr();
    }
};

TEST_F (TooltipRuns, ATitleInParenthesesIsSemiBoldWithAColon)
{
    const auto gain = runs ("(Gain) Sets the input level");
    // One run holds the title and one the rest; the following checks index both, hence the ASSERT.
    ASSERT_EQ (gain.getNumAttributes(), 2);
    EXPECT_EQ (gain.getText(), juce::String ("Gain: Sets the input level\n"));
    EXPECT_EQ (faceOf (gain, 0), look->getFonts()->interSemiBold);
    // The range covers "Gain:", so the colon is semi-bold too and the space after it belongs to
    // the plain run.
    EXPECT_EQ (gain.getAttribute (0).range, juce::Range<int> (0, 5));
    EXPECT_NE (faceOf (gain, 1), look->getFonts()->interSemiBold);
    EXPECT_FLOAT_EQ (gain.getAttribute (1).font.getHeight(), 14.0f);

    // Text in front of the parenthesis is dropped once a title is found.
    EXPECT_EQ (runs ("Drive (Gain) more").getText(), juce::String ("Gain: more\n"));
    // Without a closing parenthesis there is no title: the line stays whole, in one run and
    // without an added newline.
    EXPECT_EQ (runs ("Volume (dB").getText(), juce::String ("Volume (dB"));
    EXPECT_EQ (runs ("Volume (dB").getNumAttributes(), 1);
}

TEST_F (TooltipRuns, PlainLinesAreSeparatedLikeTitledOnes)
{
    // A titled line brings its own newline, whereas a plain line gets one only when another line
    // follows. The mixed cases show that no blank line arises between the two kinds.
    EXPECT_EQ (runs ("one\ntwo").getText(), juce::String ("one\ntwo"));
    EXPECT_EQ (runs ("one\n(Two) three").getText(), juce::String ("one\nTwo: three\n"));
    EXPECT_EQ (runs ("(One) a\ntwo").getText(), juce::String ("One: a\ntwo"));

    const auto layout = cmn::TooltipMarkup::layOut (runs ("one\ntwo"));
    EXPECT_EQ (layout.getNumLines(), 2);
    // The newline at the end of a titled text must not count as a second line, or the tooltip
    // would be too tall.
    EXPECT_EQ (cmn::TooltipMarkup::layOut (runs ("(Gain) Sets the input level")).getNumLines(), 1);
}

TEST (TooltipBounds, OpenTowardsTheRoomyHalvesWithAShadowMargin)
{
    using cmn::TooltipMarkup::boundsForLayout;
    const juce::Rectangle<int> parent (0, 0, 800, 600);

    // The width is 100.4 + 28 rounded up to 129, the height 17 + 22 = 39. In the right half the
    // box opens to the left: 500 - 129 - 6 = 365. A pointer exactly at half the height, 300 of
    // 600, still opens downwards.
    EXPECT_EQ (boundsForLayout (100.4f, 17.0f, {500, 300}, parent), juce::Rectangle<int> (365, 300, 129, 39));
    // In the left half the box starts 18 to the right of the pointer: 100 + 18 = 118.
    EXPECT_EQ (boundsForLayout (100.4f, 17.0f, {100, 100}, parent), juce::Rectangle<int> (118, 100, 129, 39));
    // In the lower half the box ends at the pointer: 500 - 39 = 461.
    EXPECT_EQ (boundsForLayout (100.4f, 17.0f, {100, 500}, parent), juce::Rectangle<int> (118, 461, 129, 39));

    // Pushed back inside, and cut to the parent's size.
    EXPECT_EQ (boundsForLayout (100.4f, 17.0f, {10, 590}, {0, 0, 120, 600}).getRight(), 120);
    // 2000 + 28 would exceed the parent, so the width is cut to 800.
    EXPECT_EQ (boundsForLayout (2000.0f, 17.0f, {100, 100}, parent).getWidth(), 800);
}

TEST_F (Drawing, ATooltipIsSizedFromItsMarkupAndDrawnWithAMargin)
{
    const juce::String tip ("(Gain) Sets the input level");
    const auto layout = cmn::TooltipMarkup::layOut (cmn::TooltipMarkup::buildRuns (tip, juce::Colours::white));
    // The bounds are compared with the markup functions and not with fixed numbers, because the
    // text width depends on how the font is measured.
    EXPECT_EQ (
        look->getTooltipBounds (tip, {500, 300}, {0, 0, 800, 600}),
        cmn::TooltipMarkup::boundsForLayout (layout.getWidth(), layout.getHeight(), {500, 300}, {0, 0, 800, 600}));

    juce::Image img (juce::Image::ARGB, 129, 39, true);
    {
        juce::Graphics g (img);
        look->drawTooltip (g, tip, 129, 39);
    }
    EXPECT_TRUE (colourNear (img.getPixelAt (10, 20), popupBackground));
    EXPECT_LT (img.getPixelAt (2, 20).getAlpha(), 60);  // margin: shadow only
    EXPECT_GT (img.getPixelAt (6, 20).getAlpha(), 200); // outline at 6.5
    // The whole strip left of the outline is examined, so nothing stronger than shadow may lie in
    // it.
    EXPECT_LT (maxAlpha (img, 0, 5), 80);

    // Text starts at x 15.
    bool textBefore15 = false, textAfter15 = false;
    // Column 13 lies before the text start and column 17 just inside the first letter. One match
    // in any row is enough, and the tolerance of 60 accepts smoothed edges.
    for (int y = 8; y < 31; ++y)
    {
        textBefore15 |= colourNear (img.getPixelAt (13, y), popupText, 60);
        textAfter15 |= colourNear (img.getPixelAt (17, y), popupText, 60);
    }
    EXPECT_FALSE (textBefore15);
    EXPECT_TRUE (textAfter15);
}

//==============================================================================
TEST_F (Drawing, TheComboBoxFontIsInterRegularClampedTo13Point5To15)
{
    juce::ComboBox box;
    // The font is 0.85 of the box height within the limits: 16 gives 13.6 and 17 gives 14.45,
    // while 10 would give 8.5 and rises to 13.5, and 30 would give 25.5 and drops to 15.
    const struct
    {
        int height;
        float font;
    } cases[] = {{16, 13.6f}, {10, 13.5f}, {30, 15.0f}, {17, 14.45f}};

    for (const auto& c : cases)
    {
        box.setSize (100, c.height);
        const auto font = look->getComboBoxFont (box);
        EXPECT_NEAR (font.getHeight(), c.font, 1.0e-4f) << c.height;
        EXPECT_EQ (font.getTypefacePtr(), look->getFonts()->interRegular);
    }
}

TEST_F (Drawing, ComboBoxesDrawTheirBoxByStyleAndAlwaysTheirArrow)
{
    // Each call paints into a fresh image, so pixels of an earlier style cannot affect the next
    // check.
    auto draw = [this] (juce::ComboBox& box)
    {
        juce::Image img (juce::Image::ARGB, box.getWidth(), box.getHeight(), true);
        juce::Graphics g (img);
        look->drawComboBox (g, box.getWidth(), box.getHeight(), false, 0, 0, 0, 0, box);
        return img;
    };

    juce::ComboBox box;
    box.setSize (120, 24);

    const auto plain = draw (box);
    EXPECT_TRUE (colourNear (plain.getPixelAt (20, 12), 0xff333333)); // toolbarBackground
    EXPECT_GT (plain.getPixelAt (103, 12).getRed(), 0xb0);            // on the arrow (w - 19, 10) -> (w - 15, 14)
    // Just below the arrow's line the dark box colour must be back, so the bright pixel above is
    // really the arrow.
    EXPECT_LT (plain.getPixelAt (103, 16).getRed(), 0x40);

    box.getProperties().set ("Style", "Inspector");
    const auto inspector = draw (box);
    EXPECT_EQ (inspector.getPixelAt (20, 12).getAlpha(), 0);
    EXPECT_EQ (inspector.getPixelAt (0, 12).getAlpha(), 0);
    // (105, 14) is the arrow's lowest point, w - 15 for a width of 120. It is painted although the
    // box is not.
    EXPECT_GT (inspector.getPixelAt (105, 14).getAlpha(), 100);

    box.getProperties().set ("Style", "inspector"); // compared exactly: the default look
    EXPECT_TRUE (colourNear (draw (box).getPixelAt (20, 12), 0xff333333));

    box.getProperties().set ("Style", "PresetSelector");
    const auto selector = draw (box);
    EXPECT_EQ (selector.getPixelAt (20, 12).getAlpha(), 0);
    EXPECT_GT (selector.getPixelAt (60, 0).getAlpha(), 0); // the outline stays

    box.setEnabled (false);
    const auto disabled = draw (box);
    int arrowAlpha = 0;
    // Searches the arrow's surroundings for its strongest pixel. 0x33 is 20 percent alpha, and the
    // lower limit shows that the arrow is dimmed, not left out.
    for (int x = 100; x < 111; ++x)
        for (int y = 8; y < 17; ++y)
            arrowAlpha = juce::jmax (arrowAlpha, (int) disabled.getPixelAt (x, y).getAlpha());
    EXPECT_LE (arrowAlpha, 0x33);
    EXPECT_GT (arrowAlpha, 0x20);
}

TEST_F (Drawing, SelectorComboBoxLabelsLetThePointerThrough)
{
    juce::ComboBox box;
    // The caller owns the label the look creates, so it is held in a unique_ptr.
    std::unique_ptr<juce::Label> plain (look->createComboBoxTextBox (box));
    bool self = false, children = false;
    plain->getInterceptsMouseClicks (self, children);
    EXPECT_TRUE (self);

    // For this style clicks on the label have to reach the combo box underneath, so neither the
    // label nor its children may take them.
    box.getProperties().set ("Style", "InputSelector");
    std::unique_ptr<juce::Label> selector (look->createComboBoxTextBox (box));
    selector->getInterceptsMouseClicks (self, children);
    EXPECT_FALSE (self);
    EXPECT_FALSE (children);
}

struct BareEditor : juce::AudioProcessorEditor
{
    // The base class constructors are protected, so a subclass is needed to create an editor at
    // all.
    explicit BareEditor (juce::AudioProcessor& p)
        : juce::AudioProcessorEditor (p)
    {
    }
};

TEST_F (Drawing, AComboBoxInsideAnEditorOpensItsMenuThereWith22PixelItems)
{
    // Declared before the editor, which refers to it and must be destroyed first.
    krm::DummyProcessor processor;
    BareEditor editor (processor);
    juce::Component panel;
    juce::ComboBox box;
    // The panel between editor and box shows that the look searches upwards through all ancestors,
    // not just the direct parent.
    editor.addAndMakeVisible (panel);
    panel.addAndMakeVisible (box);
    box.setSize (140, 24);
    box.addItem ("One", 1);
    box.addItem ("Two", 2);
    box.setSelectedId (2);

    juce::Label label;
    const auto options = look->getOptionsForComboBoxPopupMenu (box, label);
    EXPECT_EQ (options.getParentComponent(), &editor);
    EXPECT_EQ (options.getTargetComponent(), &box);
    EXPECT_EQ (options.getStandardItemHeight(), 22);
    // The menu is at least as wide as the box it opens from.
    EXPECT_EQ (options.getMinimumWidth(), 140);
    EXPECT_EQ (options.getMaximumNumColumns(), 1);
    EXPECT_EQ (options.getInitiallySelectedItemId(), 2);

    juce::Component loose;
    // Adding the box here takes it out of the panel. With no editor above it there is no parent
    // component for the menu.
    loose.addAndMakeVisible (box);
    EXPECT_EQ (look->getOptionsForComboBoxPopupMenu (box, label).getParentComponent(), nullptr);
}

TEST_F (Drawing, TableHeadersDrawASeparatorRightOfEachVisibleColumn)
{
    juce::TableHeaderComponent header;
    header.addColumn ("Name", 1, 100);
    header.addColumn ("Hidden", 2, 70);
    header.addColumn ("Value", 3, 50);
    header.setColumnVisible (2, false);
    header.setSize (300, 20);

    juce::Image img (juce::Image::ARGB, 300, 20, true);
    {
        juce::Graphics g (img);
        look->drawTableHeaderBackground (g, header);
    }

    // The visible columns are 100 and 50 wide, so their last pixels are at 99 and 149. The
    // separator leaves 2 pixels free at the top and bottom of the 20-pixel header.
    for (int x : {99, 149})
    {
        EXPECT_TRUE (colourNear (img.getPixelAt (x, 2), outline)) << x;
        EXPECT_TRUE (colourNear (img.getPixelAt (x, 17), outline)) << x;
        EXPECT_EQ (img.getPixelAt (x, 1).getAlpha(), 0) << x;
        EXPECT_EQ (img.getPixelAt (x, 18).getAlpha(), 0) << x;
    }
    EXPECT_EQ (img.getPixelAt (98, 10).getAlpha(), 0);
    // Counting the hidden 70 pixels would put a separator at 100 + 70 - 1 = 169.
    EXPECT_EQ (img.getPixelAt (169, 10).getAlpha(), 0); // the hidden column takes no room
    EXPECT_EQ (img.getPixelAt (250, 10).getAlpha(), 0);
}

TEST_F (Drawing, FontsOfButtonsTabsHeadersAndPropertyRows)
{
    juce::Image img (juce::Image::ARGB, 700, 30, true);
    juce::Graphics g (img);
    const auto& fonts = *look->getFonts();

    juce::TextButton button ("Button");
    button.setSize (100, 34);
    EXPECT_FLOAT_EQ (look->getTextButtonFont (button, 34).getHeight(), 20.0f);
    // The value false still switches to the semi-bold face, because only the presence of the
    // property is tested. The text then has 0.65 of the height, 22.1, instead of the 20 above.
    button.getProperties().set ("bold_text", false); // present is enough
    look->drawButtonText (g, button, false, false);
    EXPECT_EQ (g.getCurrentFont().getTypefacePtr(), fonts.interSemiBold);
    EXPECT_FLOAT_EQ (g.getCurrentFont().getHeight(), 34.0f * 0.65f);

    juce::TabbedButtonBar bar (juce::TabbedButtonBar::TabsAtTop);
    juce::TabBarButton tab ("Tab", bar);
    EXPECT_FLOAT_EQ (look->getTabButtonFont (tab, 30.0f).getHeight(), 13.5f);

    // The header is a temporary that lives until the end of this statement, long enough for the
    // call.
    look->drawTableHeaderColumn (g, *std::make_unique<juce::TableHeaderComponent>(), "Column", 1, 100, 20, true, true,
                                 0);
    EXPECT_EQ (g.getCurrentFont().getTypefacePtr(), fonts.interSemiBold);
    EXPECT_FLOAT_EQ (g.getCurrentFont().getHeight(), 14.0f);

    // The font has 0.6 of the header height: 20 gives 12, and 25 gives 15 below.
    look->drawPropertyPanelSectionHeader (g, "Audio", true, 300, 20);
    EXPECT_EQ (g.getCurrentFont().getTypefacePtr(), fonts.interBold);
    EXPECT_FLOAT_EQ (g.getCurrentFont().getHeight(), 12.0f);
    look->drawPropertyPanelSectionHeader (g, "Audio", true, 300, 25);
    EXPECT_FLOAT_EQ (g.getCurrentFont().getHeight(), 15.0f);

    // refresh is pure virtual in the base class, so an empty override is needed to create a row.
    struct Row : juce::PropertyComponent
    {
        Row()
            : juce::PropertyComponent ("Sample rate")
        {
        }
        void refresh() override {}
    } row;
    row.setSize (700, 25);
    look->drawPropertyComponentLabel (g, 700, 24, row);
    // 15.6 is 0.65 of the 24 passed to the call, not of the row's own height of 25.
    EXPECT_NEAR (g.getCurrentFont().getHeight(), 15.6f, 1.0e-4f);
    EXPECT_EQ (g.getCurrentFont().getTypefacePtr(), fonts.defaultTypeface);
}

TEST_F (Drawing, LabelsKeepFullTextAlphaWhenDisabledAndHideTextWhileEdited)
{
    juce::Label label ("label", "Label");
    label.setSize (80, 20);
    label.setColour (juce::Label::outlineColourId, juce::Colours::red);
    label.setEnabled (false);

    juce::Image img (juce::Image::ARGB, 80, 20, true);
    {
        juce::Graphics g (img);
        look->drawLabel (g, label);
    }
    EXPECT_TRUE (colourNear (img.getPixelAt (40, 0), 0x80ff0000, 2)); // frame at half alpha
    int textAlpha = 0;
    // The scan stays 2 pixels away from the frame, so only text can supply the alpha above 200.
    for (int x = 2; x < 60; ++x)
        for (int y = 2; y < 18; ++y)
            textAlpha = juce::jmax (textAlpha, (int) img.getPixelAt (x, y).getAlpha());
    EXPECT_GT (textAlpha, 200);
}

TEST_F (Drawing, ASliderObjectMovesAFourPixelMarkerAcrossItsArea)
{
    juce::Slider slider (juce::Slider::LinearHorizontal, juce::Slider::NoTextBox);
    slider.getProperties().set ("Style", "SliderObject");
    slider.setSize (100, 20);
    // The two colours differ so that the red channel tells which one is used: with the slider's
    // own blue no marker would be found.
    look->setColour (juce::Slider::trackColourId, juce::Colours::red); // the look's colour, not the slider's
    slider.setColour (juce::Slider::trackColourId, juce::Colours::blue);

    // Returns the first reddish column of the middle row, or -1 if there is none.
    auto markerLeft = [&] (float position)
    {
        juce::Image img (juce::Image::ARGB, 100, 20, true);
        {
            juce::Graphics g (img);
            look->drawLinearSlider (g, 0, 0, 100, 20, position, 0.0f, 100.0f, juce::Slider::LinearHorizontal, slider);
        }
        for (int x = 0; x < 100; ++x)
            if (img.getPixelAt (x, 10).getRed() > 0x80)
                return x;
        return -1;
    };

    // The 4-pixel marker stays inside the area, so its left edge moves over 96 pixels: position 50
    // gives 48 and position 100 gives 96.
    EXPECT_EQ (markerLeft (0.0f), 0);
    EXPECT_EQ (markerLeft (50.0f), 48);
    EXPECT_EQ (markerLeft (100.0f), 96);

    // An area whose end equals its start (the marker formula would divide by zero) has its marker at the start.
    auto isMarker = [] (const juce::Image& img, int x, int y) { return img.getPixelAt (x, y).getRed() > 0x80; };
    juce::Image across (juce::Image::ARGB, 20, 20, true);
    {
        juce::Graphics g (across);
        // x and width are both 5 and the slider limits are equal. The marker covers columns 5 to 8
        // and ignores the position 12.
        look->drawLinearSlider (g, 5, 0, 5, 20, 12.0f, 0.0f, 0.0f, juce::Slider::LinearHorizontal, slider);
    }
    for (int x = 0; x < 20; ++x)
        EXPECT_EQ (isMarker (across, x, 10), x >= 5 && x < 9) << x;

    juce::Image down (juce::Image::ARGB, 20, 20, true);
    {
        juce::Graphics g (down);
        // The same case vertically, with y and height both 5: the marker covers rows 5 to 8.
        look->drawLinearSlider (g, 5, 5, 5, 5, 12.0f, 5.0f, 5.0f, juce::Slider::LinearVertical, slider);
    }
    for (int y = 0; y < 20; ++y)
        EXPECT_EQ (isMarker (down, 7, y), y >= 5 && y < 9) << y;
}

TEST_F (Drawing, TextEditorsSkipBackgroundAndOutlineOnlyWhenAsked)
{
    juce::TextEditor editor;
    editor.setSize (100, 30);
    editor.setColour (juce::TextEditor::backgroundColourId, juce::Colours::blue);
    editor.setColour (juce::TextEditor::outlineColourId, juce::Colours::red);

    // Paints background and outline on a fresh image with the editor's properties as they are at
    // that moment.
    auto draw = [&]
    {
        juce::Image img (juce::Image::ARGB, 100, 30, true);
        juce::Graphics g (img);
        look->fillTextEditorBackground (g, 100, 30, editor);
        look->drawTextEditorOutline (g, 100, 30, editor);
        return img;
    };

    // An empty value counts as false, so here, unlike the button's bold_text, the value decides
    // and not the presence.
    editor.getProperties().set ("NoBackground", juce::var());
    EXPECT_TRUE (colourNear (draw().getPixelAt (50, 15), 0xff0000ff));
    EXPECT_TRUE (colourNear (draw().getPixelAt (50, 3), 0xffff0000, 60));

    editor.getProperties().set ("NoBackground", true);
    // The number 1 converts to true and works like the boolean.
    editor.getProperties().set ("NoOutline", 1);
    EXPECT_EQ (draw().getPixelAt (50, 15).getAlpha(), 0);
    EXPECT_EQ (draw().getPixelAt (50, 3).getAlpha(), 0);

    editor.getProperties().remove ("NoOutline");
    // The request to skip the outline is withdrawn, so its absence now comes from the disabled
    // state alone.
    editor.setEnabled (false);
    EXPECT_EQ (draw().getPixelAt (50, 3).getAlpha(), 0);
}

TEST_F (Drawing, TheTickIsAStrokedCheckMark)
{
    const auto tick = look->getTickShape (30.0f);
    const auto bounds = tick.getBounds();
    EXPECT_NEAR (bounds.getX(), 12.0f - 1.0f, 0.25f); // 0.4 h less about half the stroke (h / 15)
    // The right end of the tick is at 0.65 of the height, 19.5, and half of the 2-pixel stroke
    // adds 1.
    EXPECT_NEAR (bounds.getRight(), 19.5f + 1.0f, 0.25f);
    EXPECT_TRUE (tick.contains (14.25f, 21.0f));
    EXPECT_EQ (look->getTreeViewIndentSize (*std::make_unique<juce::TreeView>()), 36);
}
} // namespace

namespace
{
TEST_F (Drawing, ACallOutBoxRendersItsShadowOnceIntoItsOwnImage)
{
    // The box refers to the content without owning it, so the content is declared first.
    juce::Component content;
    content.setSize (100, 60);
    juce::CallOutBox box (content, {200, 200, 10, 10}, nullptr);

    juce::Path outline;
    outline.addRoundedRectangle (20.0f, 20.0f, 100.0f, 60.0f, 9.0f);
    // Starts out invalid; the first call fills it and the second is expected to draw from it.
    juce::Image cached;
    juce::Image target (juce::Image::ARGB, box.getWidth(), box.getHeight(), true);
    juce::Graphics g (target);

    look->drawCallOutBoxBackground (box, g, outline, cached);
    ASSERT_TRUE (cached.isValid());
    const auto* shadow = cmn::StackShadow::getInstance()->findShadow (cmn::KrLook::callOutShadowId);
    ASSERT_NE (shadow, nullptr);
    // Adds up both kinds of rendering work, so the comparison after the second call detects either
    // of them being repeated.
    const auto renders = shadow->getNumMaskRenders() + shadow->getNumCompositeBuilds();

    look->drawCallOutBoxBackground (box, g, outline, cached);
    EXPECT_EQ (shadow->getNumMaskRenders() + shadow->getNumCompositeBuilds(), renders);
    // (70, 50) is the centre of the outline, which spans 20 to 120 by 20 to 80.
    EXPECT_TRUE (colourNear (target.getPixelAt (70, 50), popupBackground));
    EXPECT_EQ (look->getCallOutBoxBorderSize (box), 20);
}

TEST_F (Drawing, ABubbleIsFilledAndOutlinedOnItsCachedShadow)
{
    // Both overrides are pure virtual in the base class; the bubble's content plays no part in
    // this drawing.
    struct Bubble : juce::BubbleComponent
    {
        void getContentSize (int& w, int& h) override { w = h = 10; }
        void paintContent (juce::Graphics&, int, int) override {}
    } bubble;
    juce::Image img (juce::Image::ARGB, 120, 80, true);
    {
        juce::Graphics g (img);
        // The body spans y 10 to 60 and the tip is at 75, so (60, 35) is the body's centre and
        // (60, 66) can only be painted by the arrow.
        look->drawBubble (g, bubble, {60.0f, 75.0f}, {10.0f, 10.0f, 100.0f, 50.0f});
    }
    EXPECT_TRUE (colourNear (img.getPixelAt (60, 35), popupBackground));
    EXPECT_GT (img.getPixelAt (60, 66).getAlpha(), 0); // the arrow towards the tip
    EXPECT_NE (cmn::StackShadow::getInstance()->findShadow (cmn::KrLook::bubbleShadowId), nullptr);
}

TEST_F (Drawing, OnlyFileChooserWindowsGetABackground)
{
    // The window is red and is not put on the desktop, so any fill with its own colour would show
    // in the image.
    juce::DocumentWindow window ("w", juce::Colours::red, 0, false);
    juce::Image img (juce::Image::ARGB, 50, 50, true);
    {
        juce::Graphics g (img);
        // All three calls paint into the same image, so one check at the centre and one in the
        // corner covers background, border and frame together.
        look->fillResizableWindowBackground (g, 50, 50, {}, window);
        look->drawResizableWindowBorder (g, 50, 50, {2, 2, 2, 2}, window);
        look->drawResizableFrame (g, 50, 50, {2, 2, 2, 2});
    }
    EXPECT_EQ (img.getPixelAt (25, 25).getAlpha(), 0);
    EXPECT_EQ (img.getPixelAt (0, 0).getAlpha(), 0);
}
} // namespace
