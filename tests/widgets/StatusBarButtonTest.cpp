/*
 * Clicks, draws and destroys a status bar button to check its call-out, its highlight and text set
 * from another thread. A test subclass supplies the call-out's content or refuses it and counts
 * the requests. Results that arrive through the message loop are awaited by pumping messages, so
 * the checks that depend on them come after the pump.
 */
#include <gtest/gtest.h>

#include "look/LookTestSupport.h"
#include "support/JuceTestEnvironment.h"
#include "support/SyntheticMouse.h"
#include "widgets/StatusBarButton.h"

#include <thread>

namespace
{
struct TestButton : cmn::StatusBarButton
{
    using cmn::StatusBarButton::StatusBarButton;

    // Counts before deciding, so a refused request is counted too. The content gets its size here,
    // before it is handed over.
    std::unique_ptr<juce::Component> createButtonCallOut() override
    {
        ++callOutsAsked;
        if (!giveContent)
            return nullptr;
        auto content = std::make_unique<juce::Component>();
        content->setSize (100, 60);
        return content;
    }

    int callOutsAsked = 0;
    bool giveContent = true;
};

struct StatusBarButtonFixture : fmtest::LookFixture
{
    // Declared before the button, which takes it in its constructor. Members are destroyed in
    // reverse order, so the button goes first.
    juce::Component editor;
    TestButton button{editor, "Tip"};

    StatusBarButtonFixture()
    {
        applyStoredTheme ("Default");
        editor.setSize (400, 200);
        editor.addAndMakeVisible (button);
        button.setBounds (100, 168, 56, 32);
    }
};
} // namespace

TEST_F (StatusBarButtonFixture, DrawsGlyphAndTextAndHighlightsWhileItsCallOutIsOpen)
{
    EXPECT_EQ (button.getTooltip(), "Tip");
    EXPECT_EQ (button.getMouseCursor(), juce::MouseCursor (juce::MouseCursor::PointingHandCursor));
    button.setGlyph ("Q");
    button.setButtonText ("12%");

    const auto idle = fmtest::snapshotOf (button);
    EXPECT_EQ (fmtest::pixelAt (idle, 5, 6), 0u); // no background

    // This test opens a real call-out, so the editor goes on the desktop before the click.
    editor.addToDesktop (0);
    editor.setVisible (true);
    fmtest::clickMouse (button, {20, 16});
    ASSERT_TRUE (button.isCallOutOpen());
    const auto open = fmtest::snapshotOf (button);
    // The same pixel was fully transparent while idle, so the colour comes from the open state.
    EXPECT_EQ (fmtest::pixelAt (open, 5, 6), colour (cmn::ThemeColourId::toolbarHover).getARGB());
    EXPECT_EQ (fmtest::pixelAt (open, 1, 1), 0u); // the rounded rectangle leaves a margin

    // Some text pixels, brightened, right of the glyph's 21 pixels.
    bool textDrawn = false;
    for (int x = 22; x < 56 && !textDrawn; ++x)
        for (int y = 8; y < 24 && !textDrawn; ++y)
            textDrawn = juce::Colour (fmtest::pixelAt (open, x, y)).getBrightness() >
                        colour (cmn::ThemeColourId::toolbarHover).getBrightness() + 0.2f;
    EXPECT_TRUE (textDrawn);

    button.getCallOut()->dismiss();
    // A JUCE call-out is dismissed through a posted message, so it is still open when dismiss
    // returns. The editor leaves the desktop only after it has closed.
    ASSERT_TRUE (fmtest::pumpUntil ([&] { return !button.isCallOutOpen(); }));
    editor.removeFromDesktop();
}

TEST_F (StatusBarButtonFixture, NoContentOpensNoCallOut)
{
    button.giveContent = false;
    fmtest::clickMouse (button, {20, 16});
    EXPECT_EQ (button.callOutsAsked, 1);
    EXPECT_FALSE (button.isCallOutOpen());
    fmtest::clickMouse (button, {20, 16}); // nothing was opened, so the next click asks again
    EXPECT_EQ (button.callOutsAsked, 2);
}

TEST_F (StatusBarButtonFixture, TextSetFromAnotherThreadArrivesOnlyWhileTheButtonLives)
{
    // The join ends the worker before the check, then pumping lets the posted text reach the
    // button.
    std::thread ([this] { button.setButtonTextAsync ("37%"); }).join();
    ASSERT_TRUE (fmtest::pumpUntil ([&] { return button.getButtonText() == "37%"; }));

    // Held by pointer so that it can be destroyed with its text still pending: no messages are
    // pumped between the post and the reset. The test passes if the pump afterwards runs without
    // touching the deleted button.
    auto doomed = std::make_unique<TestButton> (editor, juce::String());
    EXPECT_EQ (doomed->getTooltip(), "");
    doomed->setButtonTextAsync ("never");
    doomed.reset();
    fmtest::pumpMessages (50); // the posted text finds no button and does nothing
}
