#include "standalone/StndlPluginFrameWnd.h"
#include "editor/PluginEditor.h"
#include "standalone/StndlPluginHolder.h"
#include "standalone/StndlTestProcessor.h"

namespace
{
using fmtest::StndlTestProcessor;

class StndlPluginFrameWndTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        holder =
            std::make_unique<cmn::StndlPluginHolder> (nullptr, [] { return std::make_unique<StndlTestProcessor>(); });
        holder->deviceManager.closeAudioDevice();
    }

    std::unique_ptr<cmn::StndlPluginFrameWnd> makeWindow()
    {
        auto w = std::make_unique<cmn::StndlPluginFrameWnd> (*holder);
        w->endMessageLoop = [this] { ++quits; };
        return w;
    }

    juce::AudioProcessorEditor* editorOf (cmn::StndlPluginFrameWnd& w) { return w.getClientWnd()->getEditor(); }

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
    EXPECT_EQ (window->getConstrainer(), editor->getConstrainer());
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

    settings->setValue ("native_window", true);
    EXPECT_TRUE (window->isOnDesktop());
    EXPECT_TRUE (window->isUsingNativeTitleBar());
    EXPECT_EQ (window->getDesktopWindowStyleFlags(), 505);
    ASSERT_NE (window->getPeer(), nullptr);
    EXPECT_NE (window->getPeer()->getStyleFlags() & juce::ComponentPeer::windowHasTitleBar, 0);
    EXPECT_EQ (window->getConstrainer(), editorOf (*window)->getConstrainer());

    settings->setValue ("native_window", false);
    EXPECT_FALSE (window->isUsingNativeTitleBar());
    EXPECT_EQ (window->getDesktopWindowStyleFlags(), 497);
    ASSERT_NE (window->getPeer(), nullptr);
    EXPECT_EQ (window->getPeer()->getStyleFlags() & juce::ComponentPeer::windowHasTitleBar, 0);
    EXPECT_EQ (editorOf (*window)->getWidth(), 900);
}

TEST_F (StndlPluginFrameWndTest, EditorAndWindowFollowEachOtherWithinTheEditorsLimits)
{
    auto window = makeWindow();
    auto* editor = editorOf (*window);

    editor->setSize (1200, 800);
    EXPECT_EQ (window->getWidth(), 1200);
    EXPECT_EQ (window->getHeight(), 800);

    window->setBoundsConstrained (window->getBounds().withSize (1000, 700));
    EXPECT_EQ (editor->getBounds(), juce::Rectangle<int> (0, 0, 1000, 700));

    // Dragged smaller than the editor allows: stopped at its minimum.
    window->setBoundsConstrained (window->getBounds().withSize (300, 200));
    EXPECT_EQ (window->getWidth(), 800);
    EXPECT_EQ (window->getHeight(), 600);
    EXPECT_EQ (editor->getBounds(), juce::Rectangle<int> (0, 0, 800, 600));

    // A scaled editor: the window takes the size it shows at.
    editor->setTransform (juce::AffineTransform::scale (0.5f));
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
    EXPECT_EQ (quits, 1);

    juce::Component::SafePointer<juce::Component> safeEditor (editor);
    window.reset();
    EXPECT_EQ (safeEditor.getComponent(), nullptr);
}

TEST_F (StndlPluginFrameWndTest, ClosingWithTheEditorGoneStillQuits)
{
    auto window = makeWindow();
    ASSERT_NE (window->getConstrainer(), nullptr);
    delete editorOf (*window);
    EXPECT_EQ (editorOf (*window), nullptr);
    EXPECT_EQ (holder->processor->getActiveEditor(), nullptr);
    EXPECT_EQ (window->getConstrainer(), nullptr); // the editor's limits went with it

    window->closeButtonPressed();
    EXPECT_EQ (quits, 1);

    // Resizes only repaint now, and the window goes without touching the editor again.
    window->setBoundsConstrained (window->getBounds().withSize (1000, 700));
    window.reset();
}

TEST_F (StndlPluginFrameWndTest, LeavingFullScreenDoesNotReachADeletedWindow)
{
    auto window = makeWindow();
    window->setVisible (true);
    window->maximiseButtonPressed();
    window->maximiseButtonPressed();
    window.reset();
    fmtest::pumpMessages (1000); // the delayed style call and focus requests find nothing
    SUCCEED();
}
} // namespace

namespace
{
TEST (StndlProductWindow, ShowsTheProductEditorBoundedByItsLimits)
{
    fmtest::StndlGlobalsGuard guard;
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
    EXPECT_EQ (window.getWidth(), 1144);
    EXPECT_EQ (window.getHeight(), 456);
    EXPECT_EQ (editor->getWidth(), 1144);
}
} // namespace
