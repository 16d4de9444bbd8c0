/*
 * Exercises the collapsible frame around the editor's knob panel, and the panel itself, by calling
 * their mouse and key handlers directly and comparing bounds, pixels and stored properties. Most
 * tests reach the frame through the product editor; two build a small counting panel inside that
 * editor to see when the context action runs. Position and collapsed state live in the processor's
 * UI tree under ctrl.x, ctrl.y and ctrl.min, so the tests check that tree beside the component.
 * Clicks and long presses finish on the message loop, which has to be pumped before their results
 * are read. The last two tests need no editor and check static helpers.
 */
#include <gtest/gtest.h>

#include "core/EmbeddedResources.h"
#include "editor/EditorTestFixture.h"
#include "editor/PluginControlPanel.h"
#include "support/SyntheticMouse.h"

namespace
{
using Frame = cmn::PluginControlPanelFrame;

// A panel whose context action can be counted.
struct CountingPanel : cmn::PluginControlPanel
{
    // The 0.5 makes a 400 x 200 picture a panel 200 wide, which the drag test asserts before it
    // presses at (100, 50).
    CountingPanel (cmn::PluginEditor& editor, const juce::Image& image)
        : cmn::PluginControlPanel (editor, image, 0.5f)
    {
    }
    void createControls() override {}
    void showContextMenu() override { ++contextActions; }
    int contextActions = 0;
};

const juce::ModifierKeys leftButton (juce::ModifierKeys::leftButtonModifier);
const juce::ModifierKeys rightButton (juce::ModifierKeys::rightButtonModifier);
const juce::ModifierKeys ctrlLeft (juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::ctrlModifier);

// Press at a point of the component, drag by an offset on the screen in steps, release. Each event is given
// relative to where the component is by then, as JUCE does while the component moves under the pointer.
void dragOnScreen (juce::Component& c, juce::Point<int> from, juce::Point<int> offset, juce::ModifierKeys mods)
{
    // The start is fixed on the screen before the press, because the component may move during the
    // drag and its local coordinates would move with it.
    const auto startScreen = c.localPointToGlobal (from);
    // Converts at the moment of the call: if the component has followed the pointer by (7, 10),
    // the same screen point comes back (7, 10) smaller.
    auto at = [&] (juce::Point<int> screen) { return c.getLocalPoint (nullptr, screen).toFloat(); };
    const auto down = from.toFloat();
    c.mouseDown (fmtest::mouseEventAt (c, down, down, 1, false, mods));
    for (int i = 1; i <= 4; ++i)
    {
        // Multiplies before dividing, in whole pixels: an offset of (30, 40) gives (7, 10), (15,
        // 20), (22, 30) and (30, 40), so the last step lands exactly on the offset.
        const auto screen = startScreen + offset * i / 4;
        c.mouseDrag (fmtest::mouseEventAt (c, at (screen), down, 1, true, mods));
    }
    c.mouseUp (fmtest::mouseEventAt (c, at (startScreen + offset), down, 1, true, mods));
}

struct FrameFixture : fmtest::EditorFixture
{
    // Asks the editor each time instead of keeping a pointer, so it still works after a test has
    // destroyed the editor and opened another.
    Frame& frame() { return *productEditor().getControlPanelFrame(); }
    // Returns a copy, so a value taken before a drag can be compared with the one after it. A
    // missing property comes back void and reads as false.
    juce::var ui (const char* key) { return processor->getUIStateTree().getProperty (key); }
};
} // namespace

TEST_F (FrameFixture, TheFrameWrapsThePanelAndCollapsesToTheLogoKeepingItsRightEdgeAndTop)
{
    auto& f = frame();
    // The panel is 1024 x 256: the frame adds 4 to the width and 24 to the height, 20 of which lie
    // above the panel as the header.
    EXPECT_EQ (f.getWidth(), 1028);
    EXPECT_EQ (f.getHeight(), 280);
    EXPECT_EQ (panel().getBoundsInParent(), juce::Rectangle<int> (0, 20, 1024, 256));

    const auto widest = Frame::getWidestButtonText();
    ASSERT_GT (widest, 20);
    // The expected place is built from the measured text, as its width depends on the font. With a
    // text 60 wide the button is 100 wide and starts at 908, so that it ends at 1008, 20 short of
    // the frame's right edge.
    EXPECT_EQ (f.getCollapseButton()->getBounds(), juce::Rectangle<int> (1008 - (widest + 40), 0, widest + 40, 20));
    EXPECT_EQ (f.getCollapseButton()->getCurrentText(), "Collapse");

    f.setTopLeftPosition (60, 40);
    f.setCollapsed (true);
    // The right edge stays at 60 + 1028 = 1088. A text 60 wide gives a width of 140 and x = 948; a
    // text of 30 gives only 110, so the minimum of 124 applies and x = 964.
    EXPECT_EQ (f.getBounds(),
               juce::Rectangle<int> (1088 - std::max (124, widest + 80), 40, std::max (124, widest + 80), 124));
    EXPECT_FALSE (panel().isVisible());
    EXPECT_TRUE ((bool) ui ("ctrl.min"));
    EXPECT_EQ (f.getCollapseButton()->getCurrentText(), "Expand");

    // Collapsed: the dark header, the body, and the logo centred in the body.
    const auto image = f.createComponentSnapshot (f.getLocalBounds());
    const auto inner = f.getWidth() - 4;
    EXPECT_EQ (image.getPixelAt (17, 2), juce::Colour (Frame::headerArgb));
    EXPECT_EQ (image.getPixelAt (3, 60), juce::Colour (Frame::bodyArgb));
    EXPECT_EQ (f.getLogo().getWidth(), 80) << "resampled to the body's square";
    // Samples the middle of the body: 20 for the header plus half of the 100 that remain of the
    // height of 124 once the frame's 24 are taken off.
    EXPECT_NE (image.getPixelAt (inner / 2, 20 + 50), juce::Colour (Frame::bodyArgb)) << "the logo";

    f.setCollapsed (false);
    // The right edge is held on the way back too: 1088 - 1028 = 60, so collapsing and expanding
    // leaves no drift.
    EXPECT_EQ (f.getBounds(), juce::Rectangle<int> (60, 40, 1028, 280));
    EXPECT_TRUE (panel().isVisible());
    EXPECT_FALSE ((bool) ui ("ctrl.min"));
}

TEST_F (FrameFixture, CtrlUpCollapsesTheFrameAndCtrlDownExpandsIt)
{
    auto& e = productEditor();
    const juce::KeyPress up (juce::KeyPress::upKey, juce::ModifierKeys::ctrlModifier, 0);
    const juce::KeyPress down (juce::KeyPress::downKey, juce::ModifierKeys::ctrlModifier, 0);

    EXPECT_FALSE (e.keyPressed (down)) << "already expanded: the key travels on";
    EXPECT_FALSE (e.keyPressed (juce::KeyPress (juce::KeyPress::upKey))) << "without Ctrl";
    EXPECT_FALSE (frame().isCollapsed());

    EXPECT_TRUE (e.keyPressed (up));
    EXPECT_TRUE (frame().isCollapsed());
    EXPECT_FALSE (e.keyPressed (up));

    EXPECT_TRUE (e.keyPressed (down));
    EXPECT_FALSE (frame().isCollapsed());
}

TEST_F (FrameFixture, TheCollapsedStateOutlivesTheEditor)
{
    frame().getCollapseButton()->triggerClick();
    ASSERT_TRUE (fmtest::pumpUntil ([&] { return frame().isCollapsed(); }));

    // The old editor goes before the new one is made, so the collapsed state can only reach the
    // new one through what the processor and the settings keep.
    editor.reset();
    editor.reset (processor->createEditor());
    EXPECT_TRUE (frame().isCollapsed());
    EXPECT_FALSE (panel().isVisible());
    EXPECT_EQ (frame().getHeight(), 124);

    // The same through the saved plug-in state.
    juce::MemoryBlock state;
    processor->getStateInformation (state);
    editor.reset();
    auto other = std::make_unique<FuzzMarlinProcessor>();
    other->setStateInformation (state.getData(), (int) state.getSize());
    EXPECT_TRUE ((bool) other->getUIStateTree().getProperty ("ctrl.min"));
}

TEST_F (FrameFixture, DoubleClickingThePanelOrTheHeaderTogglesTheFrame)
{
    auto& p = panel();
    // Collapsing hides the panel, which is why the double click that expands the frame again is
    // given to the header.
    p.mouseDoubleClick (fmtest::mouseEventAt (p, {500, 10}, {500, 10}, 2));
    EXPECT_TRUE (frame().isCollapsed());

    frame().mouseDoubleClick (fmtest::mouseEventAt (frame(), {50, 8}, {50, 8}, 2));
    EXPECT_FALSE (frame().isCollapsed());
}

TEST_F (FrameFixture, DraggingThePanelOrTheHeaderMovesTheFrameButACtrlOrRightClickRunsTheContextAction)
{
    // A panel of our own in a frame of its own, to count its context actions.
    juce::Image picture (juce::Image::RGB, 400, 200, true);
    CountingPanel counting (productEditor(), picture);
    ASSERT_EQ (counting.getBounds().getWidth(), 200);
    // The frame borrows the panel and does not own it. Being declared later, it is also destroyed
    // earlier than the panel it refers to.
    auto own = std::make_unique<Frame> (productEditor(), counting);
    productEditor().addAndMakeVisible (*own);
    own->setTopLeftPosition (300, 300);

    const auto startX = ui ("ctrl.x"), startY = ui ("ctrl.y");
    for (const auto& mods : {rightButton, ctrlLeft})
    {
        dragOnScreen (counting, {100, 50}, {40, 30}, mods);
        EXPECT_EQ (ui ("ctrl.x"), startX);
        EXPECT_EQ (ui ("ctrl.y"), startY);
        EXPECT_EQ (own->getPosition(), juce::Point<int> (300, 300));
        dragOnScreen (*own, {100, 8}, {40, 30}, mods);
        EXPECT_EQ (own->getPosition(), juce::Point<int> (300, 300));
    }
    EXPECT_EQ (counting.contextActions, 2) << "one for each press on the panel, none for the header";

    // The product's frame follows a plain drag of its header and of its panel; the editor keeps the place.
    auto& f = frame();
    const auto before = f.getPosition();
    dragOnScreen (f, {100, 8}, {30, 40}, leftButton);
    EXPECT_NEAR (f.getX(), before.x + 30, 1);
    EXPECT_NEAR (f.getY(), before.y + 40, 1);
    EXPECT_NE (ui ("ctrl.y"), startY);

    // This drag adds to the header drag before it: 30 - 20 = 10 across and 40 - 10 = 30 down. The
    // tolerance doubles as the rounding of two drags can add up.
    dragOnScreen (panel(), {500, 100}, {-20, -10}, leftButton);
    EXPECT_NEAR (f.getX(), before.x + 10, 2);
    EXPECT_NEAR (f.getY(), before.y + 30, 2);

    own.reset();
    EXPECT_EQ (counting.getParentComponent(), nullptr) << "the frame lets go of the panel it does not own";
}

TEST_F (FrameFixture, OnATouchScreenHoldingStillIsTheContextClickAndMovingCancelsIt)
{
    // The setting is static and thus shared by all panels of the process, so the old value is kept
    // to be put back at the end.
    const auto saved = cmn::PluginControlPanel::touchInput;
    cmn::PluginControlPanel::touchInput = 1;

    juce::Image picture (juce::Image::ARGB, 400, 200, true);
    CountingPanel counting (productEditor(), picture);
    productEditor().addAndMakeVisible (counting);

    auto press = [&] (juce::Point<float> at) { counting.mouseDown (fmtest::mouseEventAt (counting, at, at)); };
    // The press starts the long-press count; the action comes when it runs out, however long that takes here.
    press ({50, 50});
    EXPECT_EQ (counting.contextActions, 0) << "not yet";
    EXPECT_TRUE (counting.isTimerRunning());
    EXPECT_EQ (counting.getTimerInterval(), cmn::PluginControlPanel::longPressMs);
    ASSERT_TRUE (fmtest::pumpUntil ([&] { return counting.contextActions == 1; }));
    counting.mouseUp (fmtest::mouseEventAt (counting, {50, 50}, {50, 50}));

    // Five pixels of wobble keep the press; six cancel it.
    press ({50, 50});
    // The offset (4, 3) is exactly 5 pixels long, the square root of 16 + 9; the next case moves 6
    // along one axis.
    counting.mouseDrag (fmtest::mouseEventAt (counting, {54, 53}, {50, 50}, 1, true));
    ASSERT_TRUE (fmtest::pumpUntil ([&] { return counting.contextActions == 2; }));
    counting.mouseUp (fmtest::mouseEventAt (counting, {54, 53}, {50, 50}));

    press ({50, 50});
    counting.mouseDrag (fmtest::mouseEventAt (counting, {56, 50}, {50, 50}, 1, true));
    EXPECT_FALSE (counting.isTimerRunning());
    fmtest::drainMessages();
    EXPECT_EQ (counting.contextActions, 2);
    counting.mouseUp (fmtest::mouseEventAt (counting, {56, 50}, {50, 50}));

    // A lift before the time is a plain press.
    press ({50, 50});
    counting.mouseUp (fmtest::mouseEventAt (counting, {50, 50}, {50, 50}));
    EXPECT_FALSE (counting.isTimerRunning());
    fmtest::drainMessages();
    EXPECT_EQ (counting.contextActions, 2);

    cmn::PluginControlPanel::touchInput = saved;
}

TEST_F (FrameFixture, ANarrowFrameGivesTheCollapseButtonNoWidth)
{
    // The header has no room at this width: the button would end at 15 - 20 = -5, so its width has
    // to be limited to 0 instead of turning negative.
    frame().setSize (15, 124);
    EXPECT_EQ (frame().getCollapseButton()->getWidth(), 0);
    frame().setSize (0, 0);
    EXPECT_EQ (frame().getCollapseButton()->getBounds(), juce::Rectangle<int> (0, 0, 0, 0));
    EXPECT_NO_THROW (frame().createComponentSnapshot ({0, 0, 1, 1}));
}

TEST_F (FrameFixture, ThePanelPaintsItsPictureResampledOncePerSize)
{
    auto& p = panel();
    auto image = p.createComponentSnapshot (p.getLocalBounds());
    const auto& cached = p.getResampledImage();
    ASSERT_TRUE (cached.isValid());
    EXPECT_EQ (cached.getBounds(), p.getLocalBounds());
    EXPECT_EQ (cached.getFormat(), juce::Image::ARGB) << "the JPEG background comes in as RGB";
    // The address of the pixel data identifies the copy: a second resampling would allocate new
    // data even if the picture looked the same.
    const auto* pixels = cached.getPixelData();

    image = p.createComponentSnapshot (p.getLocalBounds());
    EXPECT_EQ (p.getResampledImage().getPixelData(), pixels) << "the same size keeps the copy";
}

TEST (ControlPanel, SeasonalPicturesFromThe21stOfOctoberAndDecember)
{
    struct Day
    {
        // Months count from 0 as in juce::Time, so 9 is October and 11 is December; -1 stands for
        // no seasonal picture.
        int month, day, expected;
    };
    const Day days[] = {
        {9, 20, -1},
        {9, 21, cmn::ResourceIds::pumpkinSeasonIcon},
        {9, 31, cmn::ResourceIds::pumpkinSeasonIcon},
        {10, 1, -1},
        {11, 20, -1},
        {11, 21, cmn::ResourceIds::winterSeasonIcon},
        {11, 31, cmn::ResourceIds::winterSeasonIcon},
        {0, 1, -1},
        {0, 21, -1},
    };
    for (const auto& d : days)
        EXPECT_EQ (cmn::PluginControlPanel::getSeasonalImageId (juce::Time (2024, d.month, d.day, 12, 0)), d.expected)
            << d.month + 1 << "/" << d.day;
}

TEST (ControlPanel, FractionalRectanglesBecomeTheSmallestPixelRectangleAroundThem)
{
    // Left and top round down, right and bottom round up. Here x is just over 99 and the right
    // edge just over 369, so it becomes 370 and the width 271; the bottom, just over 170, becomes
    // 171 and the height 103.
    EXPECT_EQ (cmn::PluginControlPanel::layoutRect (0.0966797, 0.265625, 0.263672, 0.398438, 1024, 256),
               juce::Rectangle<int> (99, 68, 271, 103));
    // The edges are rounded, not the size: 640.29 + 30.72 = 671.01 gives a right edge of 672 and a
    // width of 32, where rounding the width alone would give 31.
    EXPECT_EQ (cmn::PluginControlPanel::layoutRect (0.651367, 0.515625, 0.03125, 0.15625, 983, 246),
               juce::Rectangle<int> (640, 126, 32, 40));
    // An empty rectangle stays empty when its corner falls on a whole pixel; it does not grow to
    // one pixel.
    EXPECT_EQ (cmn::PluginControlPanel::layoutRect (0.5, 0.5, 0.0, 0.0, 10, 10), juce::Rectangle<int> (5, 5, 0, 0));
}
