/*
 * Checks how the stand-alone window shows an editor, follows its size and limits, switches title
 * bar styles, closes, leaves full screen and filters a key press. The fixture builds a holder
 * around a small test processor, and each fixture test then makes a window on that holder with a
 * quit hook that counts instead of ending a loop. Tests of full screen also swap the window's
 * delay hook for one that collects the jobs, so they choose when a job runs, even after the window
 * is deleted. The closing test uses the processor and editor that the holder makes by default.
 * Windows go before their holder.
 */
#include "standalone/StndlPluginFrameWnd.h"
#include "editor/PluginEditor.h"
#include "standalone/StndlPluginHolder.h"
#include "standalone/StndlTestProcessor.h"

#include <algorithm>

namespace
{
using fmtest::StndlTestProcessor;

class StndlPluginFrameWndTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // With no settings to read from or write to, no stored state leaks from one test into
        // another.
        holder =
            std::make_unique<cmn::StndlPluginHolder> (nullptr, [] { return std::make_unique<StndlTestProcessor>(); });
        // Closes whatever device the holder may have opened, so no audio callback runs beside the
        // window checks.
        holder->deviceManager.closeAudioDevice();
    }

    // The hook captures the fixture, so the window must not outlive it. The tests keep the window
    // in a local variable, which goes before the fixture does.
    std::unique_ptr<cmn::StndlPluginFrameWnd> makeWindow()
    {
        auto w = std::make_unique<cmn::StndlPluginFrameWnd> (*holder);
        w->endMessageLoop = [this] { ++quits; };
        return w;
    }

    // Asks the client component afresh at each call, so it gives null once the editor is deleted.
    // Keep the raw pointer only while the editor lives.
    juce::AudioProcessorEditor* editorOf (cmn::StndlPluginFrameWnd& w) { return w.getClientWnd()->getEditor(); }

    // Declared before the holder for two reasons: it notes the stand-alone flag before the holder
    // changes it, and it puts the globals back after the holder is destroyed.
    fmtest::StndlGlobalsGuard guard;
    std::unique_ptr<cmn::StndlPluginHolder> holder;
    int quits = 0;
};

TEST_F (StndlPluginFrameWndTest, ShowsTheProcessorsEditorWithItsSizeAndLimitsInTheOwnTitleBarStyle)
{
    auto window = makeWindow();
    auto* editor = editorOf (*window);

    ASSERT_NE (editor, nullptr);
    EXPECT_EQ (holder->processor->getActiveEditor(), editor);
    EXPECT_EQ (window->getName(), juce::String ("Kestrum-FuzzMarlin"));
    EXPECT_EQ (window->getContentComponent(), window->getClientWnd());
    EXPECT_TRUE (window->isOnDesktop());
    EXPECT_FALSE (window->isUsingNativeTitleBar());
    EXPECT_EQ (window->getDesktopWindowStyleFlags(), 497);
    EXPECT_EQ (window->getTitleBarHeight(), 0);
    // The window shares the editor's own constrainer object rather than a copy of its numbers, so
    // one set of limits rules both.
    EXPECT_EQ (window->getConstrainer(), editor->getConstrainer());
    // 900 x 650 is the size the test editor gives itself in its constructor. With a title bar
    // height of 0 the window adds nothing to it.
    EXPECT_EQ (window->getBounds().getWidth(), 900);
    EXPECT_EQ (window->getBounds().getHeight(), 650);
    EXPECT_EQ (editor->getBounds(), juce::Rectangle<int> (0, 0, 900, 650));
    EXPECT_TRUE (editor->isAlwaysOnTop());
}

TEST_F (StndlPluginFrameWndTest, NativeWindowSettingRecreatesTheDesktopWindowBothWays)
{
    auto window = makeWindow();
    window->setVisible (true);
    auto settings = cmn::SettingsFile::getInstance();

    // The checks follow at once, with no messages pumped in between, so the window has to react
    // within this call.
    settings->setValue ("native_window", true);
    EXPECT_TRUE (window->isOnDesktop());
    EXPECT_TRUE (window->isUsingNativeTitleBar());
    // 505 is 497 plus 8, the windowHasTitleBar bit, which is also looked up in the peer below.
    EXPECT_EQ (window->getDesktopWindowStyleFlags(), 505);
    ASSERT_NE (window->getPeer(), nullptr);
    EXPECT_NE (window->getPeer()->getStyleFlags() & juce::ComponentPeer::windowHasTitleBar, 0);
    // The editor's limits must still be in force after the desktop window was made anew.
    EXPECT_EQ (window->getConstrainer(), editorOf (*window)->getConstrainer());

    settings->setValue ("native_window", false);
    EXPECT_FALSE (window->isUsingNativeTitleBar());
    EXPECT_EQ (window->getDesktopWindowStyleFlags(), 497);
    ASSERT_NE (window->getPeer(), nullptr);
    EXPECT_EQ (window->getPeer()->getStyleFlags() & juce::ComponentPeer::windowHasTitleBar, 0);
    // Two changes of style leave the editor at its starting width.
    EXPECT_EQ (editorOf (*window)->getWidth(), 900);
}

TEST_F (StndlPluginFrameWndTest, EditorAndWindowFollowEachOtherWithinTheEditorsLimits)
{
    auto window = makeWindow();
    auto* editor = editorOf (*window);

    // First the editor leads and the window follows; further down the window is resized and the
    // editor follows.
    editor->setSize (1200, 800);
    EXPECT_EQ (window->getWidth(), 1200);
    EXPECT_EQ (window->getHeight(), 800);

    // Goes through the constrainer, as a drag of the border does. A plain setBounds would skip the
    // limits.
    window->setBoundsConstrained (window->getBounds().withSize (1000, 700));
    EXPECT_EQ (editor->getBounds(), juce::Rectangle<int> (0, 0, 1000, 700));

    // Dragged smaller than the editor allows: stopped at its minimum.
    window->setBoundsConstrained (window->getBounds().withSize (300, 200));
    EXPECT_EQ (window->getWidth(), 800);
    EXPECT_EQ (window->getHeight(), 600);
    EXPECT_EQ (editor->getBounds(), juce::Rectangle<int> (0, 0, 800, 600));

    // A scaled editor: the window takes the size it shows at.
    editor->setTransform (juce::AffineTransform::scale (0.5f));
    // The editor counts in its own units: 1000 x 800 at a scale of 0.5 covers 500 x 400 in the
    // client component.
    editor->setSize (1000, 800);
    EXPECT_EQ (window->getClientWnd()->getWidth(), 500);
    EXPECT_EQ (window->getClientWnd()->getHeight(), 400);
}

TEST_F (StndlPluginFrameWndTest, ClosingMakesTheProcessorForgetItsEditorAndEndsTheLoop)
{
    auto window = makeWindow();
    auto* editor = editorOf (*window);

    window->closeButtonPressed();
    EXPECT_EQ (quits, 1);
    EXPECT_EQ (holder->processor->getActiveEditor(), nullptr);
    EXPECT_EQ (editorOf (*window), editor); // the window and editor stay until the application deletes them

    // The processor's active editor is no longer this one: nothing happens.
    window->closeButtonPressed();
    // Still 1: the first close has already taken the editor from the processor, so a second press
    // must not ask to quit again.
    EXPECT_EQ (quits, 1);

    // Becomes null when the editor is deleted, which a raw pointer could not show. It has to be
    // taken while the window still owns the editor.
    juce::Component::SafePointer<juce::Component> safeEditor (editor);
    window.reset();
    EXPECT_EQ (safeEditor.getComponent(), nullptr);
}

TEST_F (StndlPluginFrameWndTest, ClosingWithTheEditorGoneStillQuits)
{
    auto window = makeWindow();
    // Makes sure there are limits to lose, so the null check after the deletion shows a change.
    ASSERT_NE (window->getConstrainer(), nullptr);
    delete editorOf (*window);
    EXPECT_EQ (editorOf (*window), nullptr);
    EXPECT_EQ (holder->processor->getActiveEditor(), nullptr);
    EXPECT_EQ (window->getConstrainer(), nullptr); // the editor's limits went with it

    // The processor has no active editor here either, just as at the second close in the test
    // above. There the window still held an editor and the press did nothing; here it holds none,
    // so the press has to quit.
    window->closeButtonPressed();
    EXPECT_EQ (quits, 1);

    // Resizes only repaint now, and the window goes without touching the editor again.
    window->setBoundsConstrained (window->getBounds().withSize (1000, 700));
    window.reset();
}

/** The window with its delayed jobs held back: each runs when the test says. */
struct DelayedJob
{
    // The delay the window asked for. Nothing waits for it; the tests use it to tell one kind of
    // job from another.
    int delayMs;
    std::function<void()> job;
};

// Takes the window and hands it back with its delay hook replaced. The hook keeps a reference to
// the vector, so the vector must outlive the window; the tests declare it first.
std::unique_ptr<cmn::StndlPluginFrameWnd> holdDelayedJobs (std::unique_ptr<cmn::StndlPluginFrameWnd> window,
                                                           std::vector<DelayedJob>& jobs)
{
    window->callAfterDelay = [&jobs] (int delayMs, std::function<void()> job) { jobs.push_back ({delayMs, job}); };
    return window;
}

TEST_F (StndlPluginFrameWndTest, LeavingFullScreenPutsTheOwnStyleBackAfterItsDelayOnly)
{
    std::vector<DelayedJob> jobs;
    auto window = holdDelayedJobs (makeWindow(), jobs);
    window->setVisible (true);

    window->maximiseButtonPressed();
    ASSERT_TRUE (window->isFullScreen());
    // Counts by delay rather than by the vector's size, so jobs queued with another delay do not
    // disturb the result.
    const auto restyles = [&]
    { return std::count_if (jobs.begin(), jobs.end(), [] (const auto& j) { return j.delayMs == 800; }); };
    EXPECT_EQ (restyles(), 0); // entering full screen only notes it

    // The same button toggles: the first press entered full screen, this one leaves it and must
    // queue exactly one re-style.
    window->maximiseButtonPressed();
    ASSERT_FALSE (window->isFullScreen());
    ASSERT_EQ (restyles(), 1);

    // The re-style is what the window does for a change of its parent hierarchy. The title-bar buttons already
    // stand for the own title bar, so they stay: a press on one of them is never lost to it.
    juce::Component::SafePointer<juce::Component> closeButton (window->getCloseButton());
    ASSERT_NE (closeButton.getComponent(), nullptr);
    // Messages already posted are handled now, while the re-style is still held back, so the
    // checks after the jobs speak for the re-style.
    fmtest::pumpMessages (50);

    for (auto& j : jobs)
        if (j.delayMs == 800)
            j.job();
    // The safe pointer would be null if the button had been deleted, so a new button that happens
    // to get the old address cannot pass as the old one.
    EXPECT_EQ (window->getCloseButton(), closeButton.getComponent());
    EXPECT_TRUE (closeButton != nullptr && closeButton->isVisible());
    EXPECT_EQ (window->getDesktopWindowStyleFlags(), 497);
    EXPECT_FALSE (window->isUsingNativeTitleBar());
}

TEST_F (StndlPluginFrameWndTest, APressHeldOnATitleBarButtonActsAcrossARestyleAndANewLook)
{
    // The press goes through the window's peer, as the display's would: a button replaced under the pointer
    // between press and release loses it.
    const auto send = [] (cmn::StndlPluginFrameWnd& w, juce::Point<float> at, bool down)
    {
        // A press is an event with the left button among its modifiers; an event with none is a
        // move, or the release if the button was down before.
        const juce::ModifierKeys mods (down ? juce::ModifierKeys::leftButtonModifier : 0);
        w.getPeer()->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, at, mods,
                                       juce::MouseInputSource::defaultPressure,
                                       juce::MouseInputSource::defaultOrientation, juce::Time::currentTimeMillis());
    };

    // Lives outside the loop, so it outlasts the windows that use it.
    juce::LookAndFeel_V4 otherLook;

    struct Case
    {
        const char* what;
        bool newLook; // buttons that must be built anew, after the release
    };
    for (const auto& c : {Case{"the re-style after leaving full screen", false}, Case{"a new look", true}})
    {
        SCOPED_TRACE (c.what);
        std::vector<DelayedJob> jobs;
        auto window = holdDelayedJobs (makeWindow(), jobs);
        window->setVisible (true);
        // Two presses enter and leave full screen, which queues the re-style that runs later while
        // the button is held.
        window->maximiseButtonPressed();
        window->maximiseButtonPressed();
        // The fixture's counter runs on through both cases, so each starts it from zero.
        quits = 0;

        juce::Component::SafePointer<juce::Button> close (window->getCloseButton());
        ASSERT_NE (close.getComponent(), nullptr);
        // The button's bounds are relative to the window, and the window is the peer's own
        // component, so the centre can be sent to the peer unchanged.
        const auto at = close->getBounds().getCentre().toFloat();
        // A move without a button brings the pointer over the close button before the press.
        send (*window, at, false);
        send (*window, at, true);
        ASSERT_TRUE (close->isMouseButtonDown());

        // Both the new look and the re-style fall between press and release, the moment at which a
        // replaced button would lose the click.
        if (c.newLook)
            window->setLookAndFeel (&otherLook);
        for (auto& j : jobs)
            if (j.delayMs == cmn::StndlPluginFrameWnd::restyleDelayMs)
                j.job();
        // Still the button that was pressed, for either case.
        EXPECT_EQ (close.getComponent(), window->getCloseButton());

        send (*window, at, false);
        EXPECT_EQ (quits, 1);

        if (c.newLook)
        {
            // The rebuild put off during the press comes later through the message loop: the old
            // button is gone and another stands in its place.
            EXPECT_TRUE (fmtest::pumpUntil ([&] { return close == nullptr && window->getCloseButton() != nullptr; }));
            window->setLookAndFeel (nullptr);
        }
        else
        {
            // For a mere re-style no rebuild may be waiting, so the button is the same even after
            // the queue has been emptied.
            EXPECT_TRUE (fmtest::drainMessages());
            EXPECT_EQ (close.getComponent(), window->getCloseButton());
        }
    }
}

TEST_F (StndlPluginFrameWndTest, LeavingFullScreenDoesNotReachADeletedWindow)
{
    std::vector<DelayedJob> jobs;
    auto window = holdDelayedJobs (makeWindow(), jobs);
    window->setVisible (true);
    window->maximiseButtonPressed();
    window->maximiseButtonPressed();
    // Without a held job the rest of the test would prove nothing.
    ASSERT_FALSE (jobs.empty());

    // Freed memory is written over at once (the allocator keeps its lists there), so a job that still reached
    // the window would call through a broken object.
    window.reset();
    // Zero-filled blocks of the window's size are kept alive together, which makes it likely that
    // one of them covers the memory the window had.
    std::vector<std::unique_ptr<char[]>> reuse;
    for (int i = 0; i < 64; ++i)
        reuse.push_back (std::make_unique<char[]> (sizeof (cmn::StndlPluginFrameWnd)));

    for (auto& j : jobs)
        j.job();
    fmtest::pumpMessages (50); // and the posted focus requests find nothing
    EXPECT_EQ (quits, 0);
}

TEST_F (StndlPluginFrameWndTest, CommandWAloneStopsTheKeyAtTheWindow)
{
    auto window = makeWindow();
    // This is a static shared by the whole process, so it is put back at the end for the tests
    // that follow.
    const auto saved = juce::ModifierKeys::currentModifiers;

    struct Case
    {
        bool wDown;
        int modifiers;
        bool stopped;
    };
    const Case cases[] = {
        {true, juce::ModifierKeys::commandModifier, true},
        {true, juce::ModifierKeys::commandModifier | juce::ModifierKeys::shiftModifier, false},
        {true, juce::ModifierKeys::commandModifier | juce::ModifierKeys::altModifier, false},
        {true, 0, false},
        {false, juce::ModifierKeys::commandModifier, false},
        // Mouse buttons are no keyboard modifiers: Ctrl+W with a button held still closes nothing else.
        {true, juce::ModifierKeys::commandModifier | juce::ModifierKeys::leftButtonModifier, true},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.wDown ? "W" : "no W") + " with modifiers " + juce::String (c.modifiers));
        // Stands in for the real keyboard. It refers to the loop's current case and is replaced on
        // each pass.
        window->isKeyCurrentlyDown = [&c] (int key) { return c.wDown && key == 'W'; };
        juce::ModifierKeys::currentModifiers = juce::ModifierKeys (c.modifiers);
        // The argument says whether a key went down or up. The answer has to depend on the keys
        // held, so both calls must agree.
        EXPECT_EQ (window->keyStateChanged (true), c.stopped);
        EXPECT_EQ (window->keyStateChanged (false), c.stopped);
    }

    juce::ModifierKeys::currentModifiers = saved;
}
} // namespace

namespace
{
TEST (StndlProductWindow, ShowsTheProductEditorBoundedByItsLimits)
{
    fmtest::StndlGlobalsGuard guard;
    // Given no factory, the holder makes the product's own processor, hence the cast to the
    // product's editor below.
    cmn::StndlPluginHolder holder (nullptr);
    holder.deviceManager.closeAudioDevice();
    EXPECT_EQ (holder.processor->wrapperType, juce::AudioProcessor::wrapperType_Standalone);

    cmn::StndlPluginFrameWnd window (holder);
    window.endMessageLoop = [] {};
    auto* editor = dynamic_cast<cmn::PluginEditor*> (window.getClientWnd()->getEditor());
    ASSERT_NE (editor, nullptr);
    EXPECT_EQ (holder.processor->getActiveEditor(), editor);
    ASSERT_NE (window.getConstrainer(), nullptr);
    EXPECT_EQ (window.getConstrainer(), editor->getConstrainer());

    // The knob panel's width + 120; without an application object the height limit is a host's (the
    // panel's height + 200).
    window.setBoundsConstrained (window.getBounds().withSize (100, 100));
    // A request for 100 x 100 grows to the minimum: a panel 1024 wide plus 120 gives 1144, and one
    // 256 high plus 200 gives 456.
    EXPECT_EQ (window.getWidth(), 1144);
    EXPECT_EQ (window.getHeight(), 456);
    EXPECT_EQ (editor->getWidth(), 1144);
}
} // namespace
