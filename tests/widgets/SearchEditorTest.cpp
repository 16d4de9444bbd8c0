/*
 * Checks a search box, its clear button and small icon and shape buttons on live components,
 * reading back text, focus, bounds and painted pixels. The box tests share a fixture that puts the
 * box in a focusable desktop window, sets the theme look on that window and counts the box's
 * change callbacks. Focus moves between box and window, and messages are drained where a posted
 * click or change notice has to arrive. The button tests need no window: they set the look on the
 * button itself and take it off again at the end.
 */
#include <gtest/gtest.h>

#include "look/IconGlyphs.h"
#include "look/KrLook.h"
#include "support/JuceTestEnvironment.h"
#include "theme/ThemeColours.h"
#include "widgets/SearchEditor.h"
#include "widgets/WidgetTestSupport.h"

namespace
{
// Can hold the focus itself and consumes a key that reaches it, so its list shows what the box
// passed on.
struct FocusableParent : fmtest::DesktopWindow
{
    FocusableParent()
        : fmtest::DesktopWindow (400, 100)
    {
        setWantsKeyboardFocus (true);
    }

    bool keyPressed (const juce::KeyPress& key) override
    {
        keys.add (key);
        return true;
    }

    juce::Array<juce::KeyPress> keys;
};

// Returning false lets the key travel on after it is recorded; true would stop it before the box
// and its parent saw it.
struct KeyRecorder : juce::KeyListener
{
    bool keyPressed (const juce::KeyPress& key, juce::Component*) override
    {
        keys.add (key);
        return false;
    }
    juce::Array<juce::KeyPress> keys;
};

struct SearchBox : ::testing::Test
{
    // Members are destroyed in reverse order: the box goes before its parent window, and the look
    // outlives both.
    cmn::LookWithCurrentTheme look;
    FocusableParent window;
    cmn::SearchEditor box;
    int changes = 0;

    void SetUp() override
    {
        // Test processes share one display, and focus events from it arrive only while the message loop runs:
        // each test gives the focus and checks it without running the loop in between.
        window.toFront (true);
        fmtest::pumpMessages (50);
        window.setLookAndFeel (&look);
        box.setBounds (10, 10, 200, 28);
        box.setTextToShowWhenEmpty ("Type to search in presets", juce::Colours::red);
        box.onTextChange = [this] { ++changes; };
        window.addAndMakeVisible (box);
        fmtest::pumpMessages (20);
    }

    // The box has no look of its own and inherits the window's, so clearing it here releases both
    // while the look still exists.
    void TearDown() override { window.setLookAndFeel (nullptr); }

    // How many pixels of the placeholder's area differ from an empty box's background.
    int placeholderInk()
    {
        // Clear of the focus ring along the box's edges.
        const auto area = box.getPlaceholderArea().withWidth (120).reduced (0, 4);
        const auto image = box.createComponentSnapshot (box.getLocalBounds(), true);
        // getRight() is one column past the area, so the reference pixel is not itself counted. It
        // has to show bare background, or the count would be inverted.
        const auto background = image.getPixelAt (area.getRight(), area.getCentreY());
        int ink = 0;
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                ink += image.getPixelAt (x, y) != background ? 1 : 0;
        return ink;
    }
};
} // namespace

TEST_F (SearchBox, PlaceholderShowsWhileEmptyFocusedOrNot)
{
    // The unfocused count is the yardstick for the letter below: with 300 pixels here, the typed
    // text must stay under 100.
    const auto placeholder = placeholderInk();
    EXPECT_GT (placeholder, 100);

    box.grabKeyboardFocus();
    ASSERT_TRUE (box.hasKeyboardFocus (false));
    EXPECT_GT (placeholderInk(), 100);

    box.insertTextAtCaret ("f");
    fmtest::drainMessages();
    EXPECT_EQ (changes, 1);
    const auto withText = placeholderInk(); // only the one typed letter (and perhaps the caret)
    EXPECT_LT (withText, placeholder / 3);

    box.clearButton.triggerClick();
    fmtest::drainMessages();
    EXPECT_EQ (box.getText(), "");
    EXPECT_GT (placeholderInk(), withText);
}

TEST_F (SearchBox, ClearButtonEmptiesAndFocusesTheBoxNotifyingOnlyARealChange)
{
    // What the button's click does, run directly: the click itself is posted (see the placeholder test).
    box.setText ("fuzz", false);
    window.grabKeyboardFocus();
    box.clearButton.onClick();
    EXPECT_TRUE (box.hasKeyboardFocus (false));
    EXPECT_EQ (box.getText(), "");
    fmtest::drainMessages();
    EXPECT_EQ (changes, 1);

    // The second click finds the box empty: it must still move the focus, but the count stays at
    // 1.
    window.grabKeyboardFocus();
    box.clearButton.onClick();
    EXPECT_TRUE (box.hasKeyboardFocus (false));
    fmtest::drainMessages();
    EXPECT_EQ (changes, 1);
}

TEST_F (SearchBox, EscapeHandsTheFocusToTheParentAndTheKeyGoesOn)
{
    KeyRecorder listener;
    box.addKeyListener (&listener);
    box.grabKeyboardFocus();
    ASSERT_TRUE (box.hasKeyboardFocus (false));

    // Sent through the peer, the key takes the normal route: listeners of the focused component,
    // the component, then its parents. Calling the box directly would not show that the window
    // gets it.
    window.getPeer()->handleKeyPress (juce::KeyPress (juce::KeyPress::escapeKey));
    EXPECT_TRUE (window.hasKeyboardFocus (false));
    EXPECT_EQ (listener.keys.size(), 1);
    ASSERT_EQ (window.keys.size(), 1);
    EXPECT_EQ (window.keys[0].getKeyCode(), juce::KeyPress::escapeKey);
    // The listener lives on this test's stack while the box belongs to the fixture, so it has to
    // be unhooked before the test returns.
    box.removeKeyListener (&listener);
}

TEST_F (SearchBox, ClearButtonCoversTheRightEnd)
{
    // The button is 30 px wide and as high as the box: 200 - 30 = 170.
    EXPECT_EQ (box.clearButton.getBounds(), juce::Rectangle<int> (170, 0, 30, 28));
    EXPECT_TRUE (box.clearButton.isVisible());
    EXPECT_EQ (box.clearButton.getButtonText(), cmn::IconGlyphs::clearText);
    // A box narrower than 30 px limits the button to its own width, instead of starting it at x =
    // -10.
    box.setSize (20, 28);
    EXPECT_EQ (box.clearButton.getBounds(), juce::Rectangle<int> (0, 0, 20, 28));
}

TEST_F (SearchBox, FocusRingInTheActiveTextColour)
{
    // One pixel in from the left edge at half the height of 28, which is on the focus ring when
    // there is one. A new snapshot paints the box afresh, so no repaint has to be awaited.
    auto edgePixel = [this] { return box.createComponentSnapshot (box.getLocalBounds(), true).getPixelAt (1, 14); };
    EXPECT_EQ (edgePixel(), look.findColour (cmn::toolbarHover));
    box.grabKeyboardFocus();
    EXPECT_EQ (edgePixel(), look.findColour (cmn::toolbarActiveText));

    box.bgColourId = cmn::sidebarBackgroundActive;
    window.grabKeyboardFocus();
    EXPECT_EQ (edgePixel(), look.findColour (cmn::sidebarBackgroundActive));
}

//==============================================================================
TEST (SmallIconButton, GlyphColourFollowsState)
{
    cmn::LookWithCurrentTheme look;
    cmn::SmallIconButton button (cmn::IconGlyphs::clearText, 12);
    button.setLookAndFeel (&look);
    EXPECT_EQ (button.getButtonText(), cmn::IconGlyphs::clearText);
    EXPECT_EQ (button.getName(), cmn::IconGlyphs::clearText);

    EXPECT_EQ (button.getGlyphColour(), look.findColour (cmn::toolbarText));
    button.setToggleState (true, juce::dontSendNotification);
    EXPECT_EQ (button.getGlyphColour(), look.findColour (cmn::toolbarActiveText));
    button.setEnabled (false);
    EXPECT_EQ (button.getGlyphColour(), juce::Colour (juce::Colours::grey)); // even while toggled
    button.setLookAndFeel (nullptr);
}

TEST (AppShapeButton, KindsAndGeometry)
{
    // A 40 px square leaves 4 px around the circle, and the 12 px shape is centred: (40 - 12) / 2
    // = 14.
    EXPECT_EQ (cmn::AppShapeButton::getCircleArea (40, 40), juce::Rectangle<int> (4, 4, 32, 32));
    EXPECT_EQ (cmn::AppShapeButton::getShapeArea (40, 40), juce::Rectangle<float> (14.0f, 14.0f, 12.0f, 12.0f));

    struct Case
    {
        int kind;
        const char* name;
        bool toggleChangesShape;
    };
    for (const auto& c : {Case{1, "minimise", false}, Case{2, "maximise", true}, Case{4, "close", false}})
    {
        cmn::AppShapeButton b (c.kind);
        EXPECT_EQ (b.getName(), c.name);
        EXPECT_EQ (b.getTooltip(), c.name);
        EXPECT_FALSE (b.normalShape.isEmpty()) << c.name;
        // Paths are compared through their text form; of these kinds, just "maximise" has a
        // different shape when toggled.
        EXPECT_EQ (b.normalShape.toString() != b.toggledShape.toString(), c.toggleChangesShape) << c.name;
    }

    cmn::AppShapeButton none (3);
    EXPECT_TRUE (none.getName().isEmpty());
    EXPECT_TRUE (none.getTooltip().isEmpty());
    EXPECT_TRUE (none.normalShape.isEmpty() && none.toggledShape.isEmpty());

    // The dismiss cross: a circle with the cross in its middle third.
    cmn::LookWithCurrentTheme look;
    cmn::DismissButton dismiss;
    dismiss.setLookAndFeel (&look);
    dismiss.setBounds (0, 0, 40, 40);
    const auto image = dismiss.createComponentSnapshot (dismiss.getLocalBounds(), true);
    // The centre lies on the cross. (20, 8) is 12 px above it, inside the circle but clear of the
    // cross, and (1, 1) is in the corner outside the circle, which stays transparent.
    EXPECT_EQ (image.getPixelAt (20, 20), look.findColour (juce::TextButton::textColourOffId));
    EXPECT_EQ (image.getPixelAt (20, 8), look.findColour (cmn::toolbarHover));
    EXPECT_EQ (image.getPixelAt (1, 1).getAlpha(), 0);
    dismiss.setLookAndFeel (nullptr);
}
