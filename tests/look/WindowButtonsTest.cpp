/*
 * Tests the title bar buttons that a look creates and places, and the toolbar buttons that hold
 * their window still under the pointer. The fixtures build on one another: the first applies the
 * Default theme so that exact colours can be expected, the next adds a pixel helper, and the last
 * puts a window on the desktop. Painting is judged from snapshots, and hovering is played by
 * calling the mouse callbacks directly, so no real pointer is needed.
 */
#include "look/AppDocumentWindowButton.h"
#include "look/IconGlyphs.h"
#include "look/LookTestSupport.h"
#include "look/MainToolbarButton.h"
#include "look/WindowMovability.h"
#include "support/JuceTestEnvironment.h"
#include "support/SyntheticMouse.h"

namespace
{
struct WindowButtons : fmtest::LookFixture
{
    WindowButtons() { applyStoredTheme ("Default"); }

    // The caller owns what the look returns, hence the unique_ptr; it is null for a type the look
    // makes no button for.
    std::unique_ptr<juce::Button> create (int type)
    {
        return std::unique_ptr<juce::Button> (look->createDocumentWindowButton (type));
    }
};

TEST_F (WindowButtons, TheOwnTitleBarGetsCloseMinimiseAndMaximiseButtons)
{
    // In juce::DocumentWindow 1 stands for minimise, 2 for maximise and 4 for close. The look also
    // answers -1 with a close button, and does so even when native_window is set.
    const struct
    {
        int type;
        const char* name;
    } cases[] = {{-1, "close"}, {4, "close"}, {1, "minimise"}, {2, "maximise"}};

    for (const auto& c : cases)
    {
        auto button = create (c.type);
        ASSERT_NE (button, nullptr) << c.type;
        EXPECT_NE (dynamic_cast<cmn::AppDocumentWindowButton*> (button.get()), nullptr);
        EXPECT_EQ (button->getName(), juce::String (c.name));
        EXPECT_EQ (button->getButtonText(), juce::String (c.name));
    }
    EXPECT_EQ (create (8), nullptr);

    settings->setValue ("native_window", true);
    EXPECT_EQ (create (1), nullptr);
    EXPECT_EQ (create (2), nullptr);
    EXPECT_EQ (create (4), nullptr);
    EXPECT_NE (create (-1), nullptr);
}

TEST_F (WindowButtons, ButtonsArePlacedFromTheLeftCloseFirst)
{
    juce::DocumentWindow window ("w", juce::Colours::black, 0, false);
    auto close = create (4), minimise = create (1), maximise = create (2);
    ASSERT_TRUE (close != nullptr && minimise != nullptr && maximise != nullptr);

    look->positionDocumentWindowButtons (window, 0, 7, 800, 23, minimise.get(), maximise.get(), close.get(), false);
    // Each button is 22 wide but the next starts 21 further on, at 10, 31 and 52, so neighbours
    // overlap by one pixel.
    EXPECT_EQ (close->getBounds(), juce::Rectangle<int> (10, 10, 22, 19));
    EXPECT_EQ (minimise->getBounds(), juce::Rectangle<int> (31, 10, 22, 19));
    EXPECT_EQ (maximise->getBounds(), juce::Rectangle<int> (52, 10, 22, 19));

    // A missing close button takes no room.
    minimise->setBounds ({});
    // Minimise takes the place at x 10 that close had. The last argument, which asks for buttons
    // on the left, is true here and false above, yet placing starts from the left both times.
    look->positionDocumentWindowButtons (window, 0, 7, 800, 23, minimise.get(), nullptr, nullptr, true);
    EXPECT_EQ (minimise->getBounds(), juce::Rectangle<int> (10, 10, 22, 19));

    settings->setValue ("native_window", true);
    // The title bar passed is another one than before, so unchanged bounds show that nothing was
    // placed.
    look->positionDocumentWindowButtons (window, 100, 100, 800, 40, minimise.get(), nullptr, nullptr, false);
    EXPECT_EQ (minimise->getBounds(), juce::Rectangle<int> (10, 10, 22, 19));
}

TEST_F (WindowButtons, AWindowButtonIsACircleWithItsShapeInTheMiddle)
{
    cmn::AppDocumentWindowButton button;
    button.setSize (30, 20);

    const auto img = fmtest::snapshotOf (button);
    // Circle at (4, -1), diameter 22, in toolbarHover; the cross fits about (12, 7, 6, 6) in panelText.
    EXPECT_EQ (img.getPixelAt (6, 10).getARGB(), 0xff424242u);
    // The circle spans x 4 to 26, so 2 lies outside it and 6 inside. The cross begins near y 7,
    // which leaves y 5 in the plain circle colour.
    EXPECT_EQ (img.getPixelAt (2, 10).getAlpha(), 0);
    EXPECT_GT (img.getPixelAt (15, 10).getRed(), 0x90);
    EXPECT_EQ (img.getPixelAt (15, 5).getARGB(), 0xff424242u);

    button.setEnabled (false);
    EXPECT_EQ (fmtest::snapshotOf (button).getPixelAt (6, 10).getAlpha(), 0x40);
}

//==============================================================================
struct ToolbarButton : WindowButtons
{
    // Finds the strongest alpha in the image, so antialiased edges don't matter as long as one
    // pixel is fully covered; 0 means nothing was drawn.
    static int maxAlpha (const juce::Image& img)
    {
        int best = 0;
        for (int y = 0; y < img.getHeight(); ++y)
            for (int x = 0; x < img.getWidth(); ++x)
                best = juce::jmax (best, (int) img.getPixelAt (x, y).getAlpha());
        return best;
    }
};

TEST_F (ToolbarButton, ADisabledButtonDrawsItsGlyphAtHalfAlpha)
{
    cmn::MainToolbarButton button (cmn::IconGlyphs::mainMenu);
    button.glyphScale = 1.5f;
    button.setSize (40, 40);
    EXPECT_EQ (maxAlpha (fmtest::snapshotOf (button)), 255);

    button.setEnabled (false);
    // Half of 255, rounded up. The 255 measured before shows that the glyph fully covers some
    // pixel, so this peak is the opacity itself.
    EXPECT_EQ (maxAlpha (fmtest::snapshotOf (button)), 128);
}

TEST_F (ToolbarButton, AToggledButtonShowsTheHoverBackgroundAndTheActiveTextColour)
{
    cmn::MainToolbarButton button (cmn::IconGlyphs::stateA);
    button.setSize (40, 40);
    EXPECT_EQ (fmtest::snapshotOf (button).getPixelAt (5, 20).getAlpha(), 0);

    button.setToggleState (true, juce::dontSendNotification);
    const auto img = fmtest::snapshotOf (button);
    EXPECT_EQ (img.getPixelAt (5, 20).getARGB(), 0xff424242u);
    EXPECT_EQ (img.getPixelAt (20, 2).getAlpha(), 0); // the background starts 4 down

    bool sawActiveText = false;
    // One exact match is enough, as blended pixels on the glyph's edges have other values.
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 40; ++x)
            sawActiveText |= img.getPixelAt (x, y).getARGB() == 0xff72aedfu;
    EXPECT_TRUE (sawActiveText);

    // Still toggled on, so at this size even the hover background is left out.
    button.setSize (6, 8);
    EXPECT_EQ (maxAlpha (fmtest::snapshotOf (button)), 0);
}

TEST_F (ToolbarButton, UndoAndRedoButtonsFallBackToTheirOwnTooltips)
{
    cmn::MainToolbarButton undo, redo, plain;
    undo.isUndoButton = true;
    redo.isRedoButton = true;

    EXPECT_EQ (undo.getTooltip(), juce::String ("Undo"));
    EXPECT_EQ (redo.getTooltip(), juce::String ("Redo"));
    EXPECT_EQ (plain.getTooltip(), juce::String());

    undo.setTooltip ("Undo the knob change");
    EXPECT_EQ (undo.getTooltip(), juce::String ("Undo the knob change"));
}

struct HeldWindow : ToolbarButton
{
    juce::Component window;

    HeldWindow()
    {
        window.setBounds (100, 100, 300, 200);
        window.addToDesktop (0);
    }

    ~HeldWindow() override { window.removeFromDesktop(); }

    static void hover (cmn::MainToolbarButton& button, bool enter)
    {
        const auto e = fmtest::mouseEventAt (button, {2.0f, 2.0f}, {2.0f, 2.0f}, 0);
        if (enter)
            button.mouseEnter (e);
        else
            button.mouseExit (e);
    }
};

TEST_F (HeldWindow, TheWindowIsHeldStillOnlyWhileThePointerIsOverAButton)
{
    cmn::MainToolbarButton button (cmn::IconGlyphs::undo);
    window.addAndMakeVisible (button);

    hover (button, true);
    EXPECT_FALSE (cmn::isNativeWindowMovable (window));
    EXPECT_TRUE (button.isHoldingWindow());
    EXPECT_EQ (button.getState(), juce::Button::buttonOver);

    hover (button, false);
    EXPECT_TRUE (cmn::isNativeWindowMovable (window));
    EXPECT_EQ (button.getState(), juce::Button::buttonNormal);

    // Off screen there is nothing to hold; the hover state still changes.
    cmn::MainToolbarButton loose;
    // A component starts hidden, and a juce::Button takes the over state only while visible, so
    // without this the state would stay normal.
    loose.setVisible (true);
    hover (loose, true);
    EXPECT_FALSE (loose.isHoldingWindow());
    EXPECT_EQ (loose.getState(), juce::Button::buttonOver);
}

TEST_F (HeldWindow, AButtonHiddenRemovedOrDeletedUnderThePointerLetsTheWindowGo)
{
    cmn::MainToolbarButton button (cmn::IconGlyphs::redo);
    window.addAndMakeVisible (button);

    hover (button, true);
    // No mouseExit is sent in the three cases here, so hiding, removing and deleting must each
    // release the window themselves.
    button.setVisible (false);
    EXPECT_TRUE (cmn::isNativeWindowMovable (window));

    button.setVisible (true);
    hover (button, true);
    window.removeChildComponent (&button);
    EXPECT_TRUE (cmn::isNativeWindowMovable (window));

    // On the heap, so it can be deleted while it is hovered and the window still exists.
    auto doomed = std::make_unique<cmn::MainToolbarButton> (cmn::IconGlyphs::save);
    window.addAndMakeVisible (*doomed);
    hover (*doomed, true);
    EXPECT_FALSE (cmn::isNativeWindowMovable (window));
    doomed.reset();
    EXPECT_TRUE (cmn::isNativeWindowMovable (window));
}
} // namespace
