/*
 * Tests the editor shell around the product's panels, first as a plug-in editor made straight from
 * a processor and then inside the real stand-alone window. Three things carry state between the
 * parts: the processor's UI tree, the global settings file and the desktop's global scale factor,
 * and the fixtures set or reset them around each test. A new processor reads its view from the
 * settings and an editor reads the tree, so settings are written before the processor is built and
 * stored sizes before the editor is opened. Clicks, menu choices and window changes often take
 * effect through posted messages, so the tests pump the message loop between an action and its
 * check. Animation is switched off where only the end position matters.
 */
#include <gtest/gtest.h>

#include "chain/EffectsChain.h"
#include "chain/EffectsChainStateHelper.h"
#include "core/AppAdapter.h"
#include "core/SettingsFile.h"
#include "dialogs/AboutPanel.h"
#include "editor/FuzzMarlinCtrlPanel.h"
#include "editor/FuzzMarlinEditor.h"
#include "editor/PluginSidePanel.h"
#include "editor/PluginStatusBar.h"
#include "editor/PluginToolbar.h"
#include "look/MainToolbarButton.h"
#include "plugin/FuzzMarlinProcessor.h"
#include "presets/PresetManager.h"
#include "standalone/StndlPluginFrameWnd.h"
#include "standalone/StndlPluginHolder.h"
#include "standalone/StndlTestProcessor.h"
#include "support/DefaultChainState.h"
#include "support/DisplayInput.h"
#include "support/JuceTestEnvironment.h"
#include "support/ScopedTempHome.h"
#include "support/SyntheticMouse.h"
#include "widgets/FullClientDialog.h"
#include "widgets/ProductPresetsComp.h"

#include <array>
#include <cmath>
#include <functional>
#include <limits>
#include <vector>

// The editor shell around the product's panels: sizes and layout of the two views, the main menu in its side
// panel, the toolbar and the status bar.
namespace
{
/** Makes the process count as a stand-alone application of JUCE's: an application object exists. */
struct ScopedApplication : juce::JUCEApplication
{
    const juce::String getApplicationName() override { return "test"; }
    const juce::String getApplicationVersion() override { return "1"; }
    void initialise (const juce::String&) override {}
    void shutdown() override {}
};

struct ShellFixture : ::testing::Test
{
    // Declared first, so that it is in place before the next member asks for the settings
    // instance, and is destroyed after everything that might still use it.
    fmtest::ScopedTempHome home;
    std::shared_ptr<cmn::SettingsFile> settings = cmn::SettingsFile::getInstance();
    std::unique_ptr<FuzzMarlinProcessor> processor;
    std::unique_ptr<FuzzMarlinEditor> editor;

    ShellFixture()
    {
        // A new processor takes the view from the global settings.
        settings->setValue ("theme_name", "Default");
        settings->setValue ("view_mode", 0);
        settings->setValue ("view_scale", 1.0);
        // Built in the body and not as an initialised member, because the three settings above
        // have to be written before its constructor runs.
        processor = std::make_unique<FuzzMarlinProcessor>();
        auto xml = fmtest::makeDefaultChainState();
        processor->getChain().getStateHelper().loadChainState (nullptr, *xml, {1, 0, 0}, false);
    }

    ~ShellFixture() override
    {
        // The editor refers to the processor and has to go first. The scale factor belongs to the
        // whole process and the settings object can be shared, so a scale or view left behind
        // would reach the next test.
        editor.reset();
        processor.reset();
        juce::Desktop::getInstance().setGlobalScaleFactor (1.0f);
        settings->setValue ("view_mode", juce::var());
        settings->setValue ("view_scale", juce::var());
    }

    FuzzMarlinEditor& openEditor()
    {
        // The new editor is created before reset() destroys the old one. Tests that open a second
        // editor therefore empty the pointer first, so that two editors never share the processor.
        editor.reset (dynamic_cast<FuzzMarlinEditor*> (processor->createEditor()));
        return *editor;
    }

    // A ValueTree is a handle to shared data, so setting a property on the returned copy changes
    // the processor's own tree.
    juce::ValueTree ui() { return processor->getUIStateTree(); }

    cmn::PluginToolbar& toolbar() { return *editor->getToolbar(); }
    cmn::PluginStatusBar& statusBar() { return *editor->getStatusBar(); }
    cmn::PluginSidePanel& sidePanel() { return *editor->getSidePanel(); }

    // The frame around the knob panel: the box the editor places.
    juce::Rectangle<int> knobPanelBounds()
    {
        auto* frame = editor->getControlPanelFrame();
        // Converts through all the parents in between, so the result is in the editor's
        // coordinates however deep the frame is nested.
        return editor->getLocalArea (frame, frame->getLocalBounds());
    }

    std::vector<juce::String> menuTexts()
    {
        std::vector<juce::String> texts;
        for (const auto& item : editor->getMainMenuItems())
            texts.push_back (item.text);
        return texts;
    }
};

//==============================================================================
TEST_F (ShellFixture, AFirstEditorInAHostTakesTheSmallestSizeWithBarsAroundTheKnobPanel)
{
    auto& e = openEditor();

    // The knob panel's width + 120 by its height + 200.
    EXPECT_EQ (e.getWidth(), 1144);
    EXPECT_EQ (e.getHeight(), 456);
    EXPECT_EQ (e.getSizeConstrainer().getMinimumWidth(), 1144);
    EXPECT_EQ (e.getSizeConstrainer().getMinimumHeight(), 456);
    EXPECT_EQ (e.getSizeConstrainer().getMaximumWidth(), 10000);

    // The toolbar's width is the editor's less 110: 1144 - 110 = 1034. Other tests use the same
    // 110 to check the layout at other sizes.
    EXPECT_EQ (toolbar().getBounds(), juce::Rectangle<int> (15, 0, 1034, 32));
    EXPECT_EQ (statusBar().getBounds(), juce::Rectangle<int> (0, 424, 1144, 32));
    // What the two 32 pixel bars leave of the height: 456 - 32 - 32 = 392.
    EXPECT_EQ (e.getMainPanel()->getBounds(), juce::Rectangle<int> (0, 32, 1144, 392));
    // The frame (the panel + 4 by the panel + 24) centred at the top of the main panel: x = 0 - 514 + 572.
    EXPECT_EQ (knobPanelBounds(), juce::Rectangle<int> (58, 32, 1028, 280));

    ASSERT_NE (e.getCornerResizer(), nullptr);
    // Placed 17 in from the right and bottom edges but 18 in size, so it reaches one pixel past
    // the editor: 1144 - 17 = 1127 and 456 - 17 = 439.
    EXPECT_EQ (e.getCornerResizer()->getBounds(), juce::Rectangle<int> (1127, 439, 18, 18));
    EXPECT_TRUE (e.getCornerResizer()->isVisible());
    EXPECT_EQ (e.getBorderResizer(), nullptr);
    // The right panel starts hidden but is laid out all the same, 250 wide against the right edge:
    // 1144 - 250 = 894.
    EXPECT_FALSE (e.getRightPanel()->isVisible());
    EXPECT_EQ (e.getRightPanel()->getBounds(), juce::Rectangle<int> (894, 32, 250, 392));
}

TEST_F (ShellFixture, TheSizeIsStoredAsItChangesAndTheNextEditorOpensAtItWithinTheLimits)
{
    auto& e = openEditor();
    e.setSize (1500, 900);
    EXPECT_EQ ((int) ui()["wnd_width"], 1500);
    EXPECT_EQ ((int) ui()["wnd_height"], 900);
    EXPECT_EQ ((int) ui()["width"], 1500);
    // Still centred after the resize: (1500 - 1028) / 2 = 236.
    EXPECT_EQ (knobPanelBounds().getX(), 236);

    editor.reset();
    EXPECT_EQ (openEditor().getBounds(), juce::Rectangle<int> (0, 0, 1500, 900));

    // Too small a stored size is raised to the limits.
    editor.reset();
    cmn::setUIStateProperty (*processor, "wnd_width", 300);
    cmn::setUIStateProperty (*processor, "wnd_height", 200);
    EXPECT_EQ (openEditor().getBounds(), juce::Rectangle<int> (0, 0, 1144, 456));
}

TEST_F (ShellFixture, TheFrameSitsAtItsStoredFractionsAndDraggingStoresFractionsLimitedToThePanel)
{
    auto& e = openEditor();
    e.setSize (1600, 900);
    const auto main = e.getMainPanel()->getBounds(); // (0, 32, 1600, 836)

    // The stored fractions place the frame's centre across and down the main panel. Here x = 1600
    // * fraction - 514, held within 0 to 572, and y = 32 + 836 * fraction - 140, held within 32 to
    // 588. A fraction of 1 asks for (1086, 728) and gets (572, 588).
    struct Case
    {
        juce::var x, y;
        juce::Point<int> expected;
    };
    const auto nan = std::numeric_limits<double>::quiet_NaN();
    const Case cases[] = {
        // The 1028 x 280 frame.
        {0.5, 0.0, {286, 32}},  // the fresh state's place
        {1.0, 1.0, {572, 588}}, // right and bottom limit
        {0.0, 0.5, {0, 310}},   // left limit; y = 32 - 140 + 418
        {0.25, 0.25, {0, 101}}, // 400 - 514 lies left of the panel; 32 - 140 + 209
        {nan, nan, {286, 32}},  // undefined values read as the defaults
        {juce::var(), juce::var(), {286, 32}},
    };
    for (const auto& c : cases)
    {
        auto tree = ui();
        // A void case takes the properties out of the tree instead of storing a void value, so the
        // defaults for a state that never had them are tested.
        if (c.x.isVoid())
        {
            tree.removeProperty ("ctrl.x", nullptr);
            tree.removeProperty ("ctrl.y", nullptr);
        }
        else
        {
            tree.setProperty ("ctrl.x", c.x, nullptr);
            tree.setProperty ("ctrl.y", c.y, nullptr);
        }
        e.positionControlPanelFrame();
        EXPECT_EQ (knobPanelBounds().getPosition(), c.expected) << c.x.toString() << ", " << c.y.toString();
    }

    // A drag far outside the panel stores the nearest edge; a drag inside stores its place.
    e.controlPanelFrameMoved (e.localPointToGlobal (juce::Point<int> (-500, 5000)));
    // The drag stores the limited fraction and not the point asked for: -500 would be below 0 and
    // 5000 far above 1.
    EXPECT_DOUBLE_EQ ((double) ui()["ctrl.x"], 0.0);
    EXPECT_DOUBLE_EQ ((double) ui()["ctrl.y"], 1.0);
    EXPECT_EQ (knobPanelBounds().getPosition(), juce::Point<int> (0, 588));

    // The point given is the frame's new centre on the screen. In the main panel it is 800 of 1600
    // across and 209 of 836 down, hence 0.5 and 0.25.
    e.controlPanelFrameMoved (e.localPointToGlobal (juce::Point<int> (800, 32 + 209)));
    EXPECT_DOUBLE_EQ ((double) ui()["ctrl.x"], 0.5);
    EXPECT_DOUBLE_EQ ((double) ui()["ctrl.y"], 0.25);
    EXPECT_TRUE (main.contains (knobPanelBounds()));
}

TEST (ViewScale, OnlyTheFourOfferedScalesAreTakenFromAStoredState)
{
    struct Case
    {
        juce::var stored;
        float expected;
    };
    const Case cases[] = {
        {0.75, 0.75f},
        {1.0, 1.0f},
        {1.25, 1.25f},
        {1.5, 1.5f},
        {"1.25", 1.25f}, // a state read back from XML
        {0.0, 1.0f},
        {-1.5, 1.0f},
        {2.0, 1.0f},
        {0.8, 1.0f},
        {std::numeric_limits<double>::quiet_NaN(), 1.0f},
        {std::numeric_limits<double>::infinity(), 1.0f},
        {"abc", 1.0f},
        {"1.5abc", 1.0f},
        {"", 1.0f},
    };
    // Comparing floats for equality is exact here, since 0.75, 1, 1.25 and 1.5 have exact binary
    // forms and no rounding comes in.
    for (const auto& c : cases)
    {
        juce::ValueTree tree ("ui_state");
        tree.setProperty ("view_scale", c.stored, nullptr);
        EXPECT_EQ (cmn::getStoredViewScale (tree), c.expected) << c.stored.toString();
    }
    // A tree without the property and an invalid tree both have to read as 1, so callers need no
    // check of their own.
    EXPECT_EQ (cmn::getStoredViewScale (juce::ValueTree ("ui_state")), 1.0f);
    EXPECT_EQ (cmn::getStoredViewScale ({}), 1.0f);
}

//==============================================================================
TEST_F (ShellFixture, TheMainMenuHasTheRowsOfItsProcessInARowHeightOf38)
{
    auto& e = openEditor();
    // Inside a host the menu leaves out Settings and Quit, which the stand-alone part of this test
    // expects to come back.
    EXPECT_EQ (menuTexts(), (std::vector<juce::String>{"Check for latest update...", "About..."}));

    auto* content = dynamic_cast<cmn::PluginEditor::MainMenuContent*> (sidePanel().getContent());
    ASSERT_NE (content, nullptr);
    EXPECT_EQ (content->getList().getRowHeight(), 38);
    EXPECT_FLOAT_EQ (e.getMenuFont().getHeight(), 15.4f);
    EXPECT_EQ (sidePanel().getHeader()->getBounds(), juce::Rectangle<int> (0, 0, 250, 64));

    // The rows depend on the kind of process, so the editor is closed before that changes and a
    // new one is opened afterwards.
    editor.reset();
    const ScopedApplication application;
    // The adapter is shared by the whole process, so the wrapper type is saved here and put back
    // once the second editor is gone.
    const auto savedType = cmn::IAppAdapter::getInstance()->wrapperType.load();
    cmn::IAppAdapter::getInstance()->wrapperType = juce::AudioProcessor::wrapperType_Standalone;
    openEditor();
    EXPECT_EQ (menuTexts(),
               (std::vector<juce::String>{"Settings...", "Check for latest update...", "About...", "Quit"}));
    editor.reset();
    cmn::IAppAdapter::getInstance()->wrapperType = savedType;
}

/** A product editor whose menu counts what it runs (in counters that outlive it). */
struct CountingMenuEditor : FuzzMarlinEditor
{
    CountingMenuEditor (FuzzMarlinProcessor& p, std::shared_ptr<std::array<int, 2>> counters)
        : FuzzMarlinEditor (p)
        , runs (std::move (counters))
    {
        // The lambdas copy the shared pointer, so the counters can be read after the editor's
        // death. They take it from runs, because counters has already been moved from when this
        // body starts.
        items = {{"First", [r = runs] { ++(*r)[0]; }}, {"Second", [r = runs] { ++(*r)[1]; }}};
    }

    // While the base constructor runs this override is not yet in force, which is why the test
    // calls updateContent() before it counts the rows.
    const std::vector<MainMenuItem>& getMainMenuItems() const override { return items; }

    std::shared_ptr<std::array<int, 2>> runs;
    std::vector<MainMenuItem> items;
};

TEST_F (ShellFixture, ChoosingARowShutsThePanelAndRunsTheItemLaterOnlyWhileTheEditorLives)
{
    auto runs = std::make_shared<std::array<int, 2>>();
    auto e = std::make_unique<CountingMenuEditor> (*processor, runs);
    auto& panel = *e->getSidePanel();
    auto& list = dynamic_cast<cmn::PluginEditor::MainMenuContent&> (*panel.getContent()).getList();
    list.updateContent();
    EXPECT_EQ (list.getModel()->getNumRows(), 2);

    panel.setOpen (true);
    EXPECT_TRUE (panel.isOpen());
    // Selecting a row is what chooses it, so no click has to be simulated. Row 1 is the second
    // item and raises the second counter.
    list.selectRow (1);
    EXPECT_FALSE (panel.isOpen());
    EXPECT_EQ (list.getSelectedRow(), -1) << "shown unselected when opened again";
    EXPECT_EQ ((*runs)[1], 0) << "runs on a later turn of the message loop";
    fmtest::drainMessages();
    EXPECT_EQ (*runs, (std::array<int, 2>{0, 1}));

    // Chosen while the editor goes: nothing runs.
    list.selectRow (0);
    // The choice has posted its job but the loop has not run yet. The job then finds the editor
    // gone and has to do nothing, so the counters stay at 0 and 1.
    e.reset();
    fmtest::drainMessages();
    EXPECT_EQ (*runs, (std::array<int, 2>{0, 1}));
}

TEST_F (ShellFixture, TheAboutRowOpensTheAboutPanelOverTheEditor)
{
    auto& e = openEditor();
    auto& list = dynamic_cast<cmn::PluginEditor::MainMenuContent&> (*sidePanel().getContent()).getList();
    list.updateContent();
    const auto& items = e.getMainMenuItems();
    // Looks the row up by its text, so the test does not depend on how many rows come before it.
    const auto about = std::find_if (items.begin(), items.end(), [] (auto& item) { return item.text == "About..."; });
    ASSERT_NE (about, items.end());

    sidePanel().setOpen (true);
    list.selectRow ((int) std::distance (items.begin(), about));
    cmn::FullClientDialog* overlay = nullptr;
    // The item runs on a later message, so the children are searched again on each turn. If the
    // dialog does not come in time, overlay is left null and the assertion below ends the test.
    fmtest::pumpUntil (
        [&]
        {
            for (auto* child : e.getChildren())
                if ((overlay = dynamic_cast<cmn::FullClientDialog*> (child)) != nullptr)
                    return true;
            return false;
        });
    ASSERT_NE (overlay, nullptr);
    EXPECT_NE (dynamic_cast<cmn::AboutPanel*> (overlay->getContent()), nullptr);
    EXPECT_EQ (overlay->getName(), juce::String ("About"));
}

TEST_F (ShellFixture, TheMenuHeaderNamesTheProductAndItsVersionInAColourThatReadsOnItsBackground)
{
    openEditor();
    auto* header = dynamic_cast<cmn::PluginEditor::MainMenuHeader*> (sidePanel().getHeader());
    ASSERT_NE (header, nullptr);
    EXPECT_EQ (cmn::PluginEditor::MainMenuHeader::makeTitle(), juce::String ("Kestrum FuzzMarlin"));
    EXPECT_EQ (header->makeVersionLine(), juce::String ("Version 1.0.0, Undefined")) << "a processor outside a host";

    using Header = cmn::PluginEditor::MainMenuHeader;
    // Light and middling backgrounds take black text and the dark blue one takes white; the last
    // case shows that a fairly strong blue still counts as light.
    EXPECT_EQ (Header::textColourFor (juce::Colour (0xff72aedf)), juce::Colour (juce::Colours::black));
    EXPECT_EQ (Header::textColourFor (juce::Colour (0xffebebeb)), juce::Colour (juce::Colours::black));
    EXPECT_EQ (Header::textColourFor (juce::Colour (0xff1a3a5a)), juce::Colour (juce::Colours::white));
    EXPECT_EQ (Header::textColourFor (juce::Colour (0xff42a2c8)), juce::Colour (juce::Colours::black));

    // Drawn on the Default theme's active text colour with the logo in its 64 px cell.
    header->setBounds (0, 0, 250, 64);
    const auto image = header->createComponentSnapshot (header->getLocalBounds());
    // The first point lies near the bottom right corner, where the bare background shows; the
    // second is the centre of the logo's 64 pixel cell.
    EXPECT_EQ (image.getPixelAt (245, 60), juce::Colour (0xff72aedf));
    EXPECT_NE (image.getPixelAt (32, 32), juce::Colour (0xff72aedf)) << "the logo";
}

//==============================================================================
TEST_F (ShellFixture, TheSidePanelSlidesInAndOutAndEscapeOverlayAndDismissShutIt)
{
    auto& e = openEditor();
    e.setSize (1200, 800);
    auto& panel = sidePanel();
    // Without animation setOpen() moves the panel at once, so the bounds can be checked on the
    // next line.
    panel.setAnimated (false);

    EXPECT_EQ (panel.getBounds(), juce::Rectangle<int> (-250, 0, 250, 800)) << "shut beside the editor";
    // The button keeps 6 pixels from the top and from the right edge: 218 + 26 = 244 of 250.
    EXPECT_EQ (panel.getDismissButton().getBounds(), juce::Rectangle<int> (218, 6, 26, 26));

    panel.setOpen (true);
    EXPECT_EQ (panel.getBounds(), juce::Rectangle<int> (0, 0, 250, 800));
    EXPECT_TRUE (panel.isVisible());
    ASSERT_NE (panel.getOverlay(), nullptr);
    EXPECT_EQ (panel.getOverlay()->getBounds(), e.getLocalBounds());

    // The press at x = 600 is well to the right of the 250 pixel panel and so on the bare overlay.
    panel.getOverlay()->mouseDown (fmtest::mouseEventAt (*panel.getOverlay(), {600.0f, 400.0f}, {600.0f, 400.0f}));
    EXPECT_EQ (panel.getBounds(), juce::Rectangle<int> (-250, 0, 250, 800));
    EXPECT_FALSE (panel.isVisible()) << "hidden once shut";
    EXPECT_TRUE (panel.getOverlay()->getBounds().isEmpty());

    panel.setOpen (true);
    // The key shuts the panel although the return value says it was not used. The shutting itself
    // is posted, hence the drain before the state is read.
    EXPECT_FALSE (panel.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey))) << "the parents see the key too";
    fmtest::drainMessages();
    EXPECT_FALSE (panel.isOpen());

    panel.setOpen (true);
    panel.getDismissButton().triggerClick();
    fmtest::drainMessages();
    EXPECT_FALSE (panel.isOpen());

    // Shut, it follows the editor's height just outside its left edge; open, it is never wider than the editor.
    e.setSize (1300, 900);
    EXPECT_EQ (panel.getBounds(), juce::Rectangle<int> (-250, 0, 250, 900));

    juce::Component narrowHost;
    narrowHost.setSize (200, 300);
    cmn::PluginSidePanel narrow ("Title", 250, true);
    narrow.setAnimated (false);
    narrowHost.addAndMakeVisible (narrow);
    narrow.setOpen (true);
    EXPECT_EQ (narrow.getBounds(), juce::Rectangle<int> (0, 0, 200, 300));
    // Lays the children out again at the limited width: the button's x is 200 - 15 - 28 = 157,
    // counted from the real 200 and not from the 250 asked for.
    narrow.resized();
    EXPECT_EQ (narrow.getDismissButton().getBounds(), juce::Rectangle<int> (200 - 15 - 28, 2, 26, 26));
}

// Inputs that come faster than the slide: whatever arrives while the panel slides, it ends open under its overlay
// or shut with none, and a shut panel leaves every click to the editor. The animator slides a picture of the panel
// and moves the panel only at the end, so a close during the opening slide moves nothing.
TEST_F (ShellFixture, InputsDuringASlideEndWithThePanelOpenUnderItsOverlayOrShutWithNone)
{
    auto& e = openEditor();
    e.setSize (1200, 800);
    e.setVisible (true); // so that it says what a click would reach
    auto& panel = sidePanel();
    auto& animator = juce::Desktop::getInstance().getAnimator();
    auto* overlay = panel.getOverlay();
    ASSERT_NE (overlay, nullptr);

    auto close = [&] { panel.setOpen (false); };
    auto open = [&] { panel.setOpen (true); };
    auto escape = [&]
    {
        panel.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey));
        fmtest::drainMessages (1); // the panel shuts on a posted call
    };
    auto clickOverlay = [&] {
        overlay->mouseDown (fmtest::mouseEventAt (*overlay, {600.0f, 400.0f}, {600.0f, 400.0f}));
    };
    // triggerClick() only posts the click, so this close arrives while the loop is pumped in the
    // wait for the slide's end.
    auto dismiss = [&] { panel.getDismissButton().triggerClick(); };

    struct Case
    {
        const char* what;
        bool startOpen;
        // The steps run back to back with nothing waiting for a slide to end between them, which
        // is what puts them in the middle of one.
        std::vector<std::function<void()>> steps; // each one while the slide the one before started still runs
        bool endsOpen;
    };
    const Case cases[] = {
        {"a close during the opening slide (a double click on the menu button)", false, {open, close}, false},
        {"Escape during the opening slide", false, {open, escape}, false},
        {"a click on the overlay during the opening slide", false, {open, clickOverlay}, false},
        {"the dismiss button during the opening slide", false, {open, dismiss}, false},
        {"open, close and open again", false, {open, close, open}, true},
        {"an open during the closing slide", true, {close, open}, true},
        {"a close, an open and a close while shutting", true, {close, open, close}, false},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);

        // The steps must come while the slide runs; a machine too busy to do them within its quarter second
        // tries again.
        bool duringTheSlide = false;
        for (int attempt = 0; attempt < 10 && !duringTheSlide; ++attempt)
        {
            // Each attempt is put into its start state without animation, so nothing left over
            // from the one before can slide into this one.
            panel.setAnimated (false);
            panel.setOpen (c.startOpen);
            panel.setAnimated (true);
            fmtest::drainMessages();

            for (const auto& step : c.steps)
                step();
            // Read straight after the last step. If the slide is already over, the inputs came too
            // late to prove anything and the attempt is repeated, up to ten times.
            duringTheSlide = animator.isAnimating (&panel);
            ASSERT_TRUE (fmtest::pumpUntil ([&] { return !animator.isAnimating (&panel); }));
            // The slide's end may post further work of its own, so the loop is drained before the
            // final state is checked.
            fmtest::drainMessages();
        }
        ASSERT_TRUE (duringTheSlide) << "the steps never came during the slide";

        EXPECT_EQ (panel.isOpen(), c.endsOpen);
        EXPECT_EQ (panel.getBounds(), panel.getTargetBounds (c.endsOpen));
        EXPECT_EQ (panel.isVisible(), c.endsOpen);
        EXPECT_EQ (overlay->getBounds(), c.endsOpen ? e.getLocalBounds() : juce::Rectangle<int>());
        // The point lies outside the panel's 250 pixels, so it shows whether the overlay would
        // take the click. A leftover invisible overlay would fail here even if the panel looked
        // shut.
        EXPECT_EQ (e.getComponentAt (600, 400) == overlay, c.endsOpen) << "the editor takes the clicks when shut";
    }
}

TEST (SidePanel, ASwipeFromOutsideIntoThePanelPushesItShutPastHalfItsWidth)
{
    juce::Component host;
    host.setSize (1000, 600);
    cmn::PluginSidePanel panel ("Menu", 250, true);
    panel.setAnimated (false);
    panel.setDismissOnClickOutside (false); // a press outside would otherwise shut it at once
    host.addAndMakeVisible (panel);

    auto swipe = [&] (float releaseX)
    {
        // Opens the panel for each swipe, as the one before may have left it shut.
        panel.setOpen (true);
        const juce::Point<float> press (400.0f, 300.0f);
        // Positions are given relative to the host, which stands still; the panel's own
        // coordinates would shift as the swipe pushes it.
        for (auto x : {300.0f, 200.0f, releaseX})
            panel.mouseDrag (fmtest::mouseEventAt (host, {x, 300.0f}, press, 1, true));
        // The panel moves only by the part of the swipe inside it: a release at 120 is 250 - 120 =
        // 130 in and gives x = -130. Half the width is 125, so 130 shuts it and 100 lets it spring
        // back.
        EXPECT_EQ (panel.getX(), -juce::roundToInt (250.0f - releaseX)) << releaseX;
        panel.mouseUp (fmtest::mouseEventAt (host, {releaseX, 300.0f}, press, 1, true));
        return panel.isOpen();
    };

    EXPECT_FALSE (swipe (120.0f)) << "130 px in: shut";
    EXPECT_EQ (panel.getX(), -250);
    EXPECT_TRUE (swipe (150.0f)) << "100 px in: back open";
    EXPECT_EQ (panel.getX(), 0);
}

TEST_F (ShellFixture, TheRightPanelsCrossHidesIt)
{
    auto& e = openEditor();
    auto& right = *e.getRightPanel();
    right.setVisible (true);
    // Lays the editor out again, so that the panel's bounds are checked with it visible.
    e.resized();
    EXPECT_EQ (right.getBounds(), juce::Rectangle<int> (894, 32, 250, 392));
    EXPECT_EQ (right.getCloseButton().getBounds(), juce::Rectangle<int> (222, 2, 26, 26));
    right.getCloseButton().triggerClick();
    fmtest::drainMessages();
    EXPECT_FALSE (right.isVisible());
}

TEST_F (ShellFixture, TheOpenSidePanelSlidesInWithinAQuarterSecond)
{
    auto& e = openEditor();
    auto& panel = sidePanel();
    bool reportedOpen = false;
    // The editor's own callback is kept and called from the new one, so the shell still reacts to
    // the panel while the test listens in.
    auto previous = panel.onOpenChanged;
    panel.onOpenChanged = [&] (bool isOpen)
    {
        reportedOpen = isOpen;
        previous (isOpen);
    };

    panel.setOpen (true);
    // The panel's own report marks the end of the slide, so the test needs no fixed delay that a
    // slow machine could miss.
    ASSERT_TRUE (fmtest::pumpUntil ([&] { return reportedOpen; }));
    EXPECT_EQ (panel.getBounds(), juce::Rectangle<int> (0, 0, 250, e.getHeight()));
}

//==============================================================================
TEST_F (ShellFixture, TheToolbarLaysItsButtonsOutAroundTheCentredPresetBar)
{
    openEditor();
    auto& bar = toolbar();
    bar.setSize (1105, 32); // a 1200 px editor with the own title bar

    EXPECT_EQ (bar.getMainMenuButton().getBounds(), juce::Rectangle<int> (0, 0, 37, 32));
    // The buttons stand 46 apart: 69, 115, 161, 207, 253. The two copy buttons share the last
    // place because one of them is shown at a time, depending on the active state.
    const std::pair<cmn::MainToolbarButton*, int> left[] = {
        {&bar.getUndoButton(), 69},    {&bar.getRedoButton(), 115},  {&bar.getStateAButton(), 161},
        {&bar.getStateBButton(), 207}, {&bar.getCopyAButton(), 253}, {&bar.getCopyBButton(), 253}};
    for (auto [button, x] : left)
        EXPECT_EQ (button->getBounds(), juce::Rectangle<int> (x, 0, 37, 32)) << button->getTooltip();

    // Centred in whole pixels: (1105 - 460) / 2 = 322.5 becomes 322, and (32 - 28) / 2 = 2.
    EXPECT_EQ (bar.getPresetBar().getBounds(), juce::Rectangle<int> (322, 2, 460, 28));
    EXPECT_EQ (bar.getCompactViewButton().getBounds(), juce::Rectangle<int> (952, 0, 37, 32));
    EXPECT_TRUE (bar.getCompactViewButton().isVisible());
    EXPECT_FALSE (bar.getNormalViewButton().isVisible());
    EXPECT_FALSE (bar.getScaleButton().isVisible());
    EXPECT_TRUE (bar.getCopyAButton().isVisible());
    EXPECT_FALSE (bar.getCopyBButton().isVisible());

    // In the compact view the scale button is the rightmost and the normal-view button sits left of it.
    cmn::setUIStateProperty (*processor, "view_mode", 1);
    // Called directly so that the new view mode is laid out and checked at once. The normal-view
    // button is one 46 pixel step left of the scale button: 952 - 46 = 906.
    bar.resized();
    EXPECT_EQ (bar.getScaleButton().getBounds(), juce::Rectangle<int> (952, 0, 37, 32));
    EXPECT_TRUE (bar.getScaleButton().isVisible());
    EXPECT_EQ (bar.getNormalViewButton().getBounds(), juce::Rectangle<int> (906, 0, 37, 32));
    EXPECT_TRUE (bar.getNormalViewButton().isVisible());
    EXPECT_FALSE (bar.getCompactViewButton().isVisible());
    cmn::setUIStateProperty (*processor, "view_mode", 0);

    // Too narrow for a preset bar between the blocks.
    bar.setSize (500, 32);
    // The left block alone ends at 253 + 37 = 290 of the 500 pixels, so with the right block the
    // 460 pixel bar has no room and collapses to no width instead of covering buttons.
    EXPECT_EQ (bar.getPresetBar().getWidth(), 0);
}

TEST_F (ShellFixture, TheToolbarHoldsTheProductPresetBarWhoseWindowsAChangeOfViewHides)
{
    openEditor();
    auto* bar = dynamic_cast<pdb::PresetsComp*> (&toolbar().getPresetBar());
    ASSERT_NE (bar, nullptr);

    // The search window opens inside the editor, from the toolbar's bar.
    bar->getActionToolbar().getButton (pdb::PresetsComp::PresetActionToolbar::searchButton).triggerClick();
    auto& search = bar->getSearchWindow();
    ASSERT_TRUE (fmtest::pumpUntil ([&] { return search.isVisible(); }));
    // The window's parent is the editor and not the toolbar, whose 32 pixel strip would clip it.
    EXPECT_EQ (search.getParentComponent(), editor.get());
    EXPECT_EQ (search.getBounds().getCentre(), editor->getLocalBounds().getCentre());

    editor->setCompactView (true);
    EXPECT_FALSE (search.isVisible());
}

TEST_F (ShellFixture, UndoRedoAndTheStateButtonsFollowTheUndoManager)
{
    openEditor();
    auto& bar = toolbar();
    auto& undoManager = processor->undoManager;
    // Loading the chain in the fixture may have left undo steps behind. They are cleared so that
    // the buttons start disabled and the switch below is the one step to undo.
    undoManager.clearUndoHistory();
    fmtest::drainMessages();
    EXPECT_FALSE (bar.getUndoButton().isEnabled());
    EXPECT_FALSE (bar.getRedoButton().isEnabled());
    EXPECT_TRUE (bar.getStateAButton().getToggleState());
    EXPECT_FALSE (bar.getStateBButton().getToggleState());
    EXPECT_EQ (bar.getUndoButton().getTooltip(), juce::String ("Undo"));

    // Clicking the active state does nothing; clicking the other switches, as one undo step.
    bar.getStateAButton().triggerClick();
    fmtest::drainMessages();
    // The active slot is a bool: false is state A and true is state B.
    EXPECT_FALSE (processor->getPresetManager()->getActiveSlot());

    bar.getStateBButton().triggerClick();
    ASSERT_TRUE (fmtest::pumpUntil ([&] { return bar.getStateBButton().getToggleState(); }));
    EXPECT_TRUE (processor->getPresetManager()->getActiveSlot());
    EXPECT_FALSE (bar.getStateAButton().getToggleState());
    EXPECT_TRUE (bar.getCopyBButton().isVisible());
    EXPECT_FALSE (bar.getCopyAButton().isVisible());
    EXPECT_TRUE (bar.getUndoButton().isEnabled());

    bar.getUndoButton().triggerClick();
    // The undo and the button's new state arrive through the message loop, so the test waits for
    // the toggle before it reads the slot.
    ASSERT_TRUE (fmtest::pumpUntil ([&] { return bar.getStateAButton().getToggleState(); }));
    EXPECT_FALSE (processor->getPresetManager()->getActiveSlot());
    EXPECT_TRUE (bar.getRedoButton().isEnabled());

    bar.getRedoButton().triggerClick();
    ASSERT_TRUE (fmtest::pumpUntil ([&] { return bar.getStateBButton().getToggleState(); }));
}

TEST_F (ShellFixture, TheScaleMenuChangesNothingInTheNormalView)
{
    openEditor();
    toolbar().applyScaleMenuResult (1, 1.0f);
    toolbar().applyScaleMenuResult (7, 1.0f);
    fmtest::drainMessages();
    EXPECT_FLOAT_EQ (juce::Desktop::getInstance().getGlobalScaleFactor(), 1.0f);
    // Passes when the property is missing and when it still holds 1; what must not appear is
    // another scale.
    EXPECT_FALSE (ui().hasProperty ("view_scale") && (float) ui()["view_scale"] != 1.0f);
}

//==============================================================================
/** Runs the message loop until everything posted before this call has run. */
void runPostedJobs()
{
    // The flag is shared and not a local: if the wait times out, the callback can still run after
    // this function has returned.
    auto done = std::make_shared<bool> (false);
    juce::MessageManager::callAsync ([done] { *done = true; });
    // A failed assertion here only leaves this helper, so the calling test carries on. Work that
    // the posted jobs post in their turn may still be waiting afterwards.
    ASSERT_TRUE (fmtest::pumpUntil ([done] { return *done; }, 30000));
}

/** The sizes a component takes, in order. */
struct SizeLog : juce::ComponentListener
{
    explicit SizeLog (juce::Component& c)
        : component (c)
    {
        // Registers for the object's lifetime and deregisters in the destructor, so the log has to
        // be destroyed before the component it watches.
        component.addComponentListener (this);
    }
    ~SizeLog() override { component.removeComponentListener (this); }

    void componentMovedOrResized (juce::Component& c, bool, bool wasResized) override
    {
        // Pure moves are left out, so the log holds nothing but changes of size.
        if (wasResized)
            sizes.push_back ({c.getWidth(), c.getHeight()});
    }

    juce::Component& component;
    std::vector<juce::Point<int>> sizes;
};

/** Counts the property changes of a value tree. */
struct ChangeCount : juce::ValueTree::Listener
{
    explicit ChangeCount (juce::ValueTree t)
        : tree (t)
    {
        tree.addListener (this);
    }
    ~ChangeCount() override { tree.removeListener (this); }
    void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier&) override { ++changes; }

    // A listener belongs to the ValueTree object it was added to and not to the shared data, so
    // this copy has to be kept for as long as changes are counted.
    juce::ValueTree tree;
    int changes = 0;
};

/** Whether the compact view at this scale fits the main display's work area, worked out here. */
bool fitsTheMainDisplay (juce::Point<int> contentSize, float scale)
{
    const auto* display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay();
    // JUCE gives the work area in units already divided by the global scale factor. Multiplying it
    // back gives the area at scale 1, whatever scale the editor has just set.
    const auto area = display->userArea.toFloat() * juce::Desktop::getInstance().getGlobalScaleFactor();
    // The half pixel allows for rounding. On a 1920 pixel wide area a content width of 1330 passes
    // at 1.25 with 1662.5 and fails at 1.5 with 1995.
    return (float) contentSize.x * scale <= area.getWidth() + 0.5f &&
           (float) contentSize.y * scale <= area.getHeight() + 0.5f;
}

TEST_F (ShellFixture, ANewCompactScaleIsStoredAndNudgesTheEditorOnceLaterWhileTheSameOneDoesNothing)
{
    openEditor();
    editor->setCompactView (true);
    const auto content = editor->getCompactViewContentSize();
    ASSERT_EQ (juce::Point<int> (editor->getWidth(), editor->getHeight()), content);

    // Attached after the switch to the compact view, so the resize made by the switch itself is
    // not in the log.
    SizeLog log (*editor);
    editor->setCompactViewScale (0.75f);
    EXPECT_FLOAT_EQ (juce::Desktop::getInstance().getGlobalScaleFactor(), 0.75f);
    EXPECT_FLOAT_EQ ((float) ui()["view_scale"], 0.75f);
    EXPECT_FLOAT_EQ ((float) settings->getValue ("view_scale"), 0.75f);
    EXPECT_TRUE (log.sizes.empty()); // the window takes the scale later, from the message loop

    // The window takes a new scale only when its size changes: one pixel more with the layout held, then the
    // content's size again.
    runPostedJobs();
    // The second entry matters as much as the first: the editor has to end at exactly the size it
    // had, or each change of scale would make it a pixel larger.
    EXPECT_EQ (log.sizes, (std::vector<juce::Point<int>>{content + juce::Point<int> (1, 1), content}));
    EXPECT_EQ (toolbar().getWidth(), content.x - 110); // laid out for the content's size, not the nudge

    // The same scale again: nothing stored, nothing posted.
    log.sizes.clear();
    ChangeCount changes (ui());
    editor->setCompactViewScale (0.75f);
    runPostedJobs();
    EXPECT_TRUE (log.sizes.empty());
    EXPECT_EQ (changes.changes, 0);
}

TEST_F (ShellFixture, AResizeInTheCompactViewStoresNothingAndTheNormalViewComesBackAtItsStoredSize)
{
    openEditor();
    editor->setSize (1300, 700);
    ASSERT_EQ ((int) ui()["wnd_width"], 1300);

    editor->setCompactView (true);
    // A resize that the normal view would store, to show that the compact view leaves the stored
    // 1300 x 700 alone.
    editor->setSize (editor->getWidth() + 40, editor->getHeight() + 30);
    EXPECT_EQ ((int) ui()["wnd_width"], 1300);
    EXPECT_EQ ((int) ui()["wnd_height"], 700);

    editor->setCompactView (false);
    EXPECT_EQ (editor->getWidth(), 1300);
    EXPECT_EQ (editor->getHeight(), 700);
}

TEST_F (ShellFixture, ACompactScaleWhoseWindowWouldLeaveTheScreenIsLimitedToOneThatFits)
{
    openEditor();
    editor->setCompactView (true);
    const auto content = editor->getCompactViewContentSize();

    // Starts at the first scale and takes each later one that fits, so the result is the largest
    // as long as the list runs upwards.
    auto largestFitting = cmn::compactViewScales[0];
    for (auto scale : cmn::compactViewScales)
    {
        EXPECT_EQ (editor->doesCompactViewFit (scale), fitsTheMainDisplay (content, scale)) << scale;
        if (fitsTheMainDisplay (content, scale))
            largestFitting = scale;
    }

    // On the test displays (1920 pixels wide) the 1330-pixel strip fits at 125 % but not at 150 %.
    editor->setCompactViewScale (1.5f);
    EXPECT_FLOAT_EQ (juce::Desktop::getInstance().getGlobalScaleFactor(), largestFitting);
    // A scale chosen by the user is limited before it is stored, unlike the one read from an older
    // state at the end of this test.
    EXPECT_FLOAT_EQ ((float) ui()["view_scale"], largestFitting);
    runPostedJobs();

    // A scale stored on a larger screen: the next editor shows the largest that fits and keeps the stored one.
    editor.reset();
    // Set back to 1 so that the scale found after opening must have been applied by the new editor
    // and is not left over from the old one.
    juce::Desktop::getInstance().setGlobalScaleFactor (1.0f);
    processor->setViewScale (1.5f);
    openEditor();
    EXPECT_TRUE (editor->isCompactView());
    EXPECT_FLOAT_EQ (juce::Desktop::getInstance().getGlobalScaleFactor(), largestFitting);
    EXPECT_FLOAT_EQ ((float) ui()["view_scale"], 1.5f);
}

//==============================================================================
TEST_F (ShellFixture, ChoosingAnInputModeIsOneUndoStep)
{
    openEditor();
    auto* combo = statusBar().getInputSelector().getComboBox();
    ASSERT_NE (combo, nullptr);
    EXPECT_EQ (combo->getProperties()["Style"].toString(), juce::String ("InputSelector"));
    EXPECT_EQ (combo->getTooltip(), juce::String ("Input channels"));

    auto& undoManager = processor->undoManager;
    undoManager.clearUndoHistory();
    const auto before = combo->getSelectedId();
    // Picks an id that differs from the selected one, since choosing the same mode again would
    // make no undo step to test.
    const auto other = before == 1 ? 2 : 1;
    combo->setSelectedId (other);
    ASSERT_TRUE (fmtest::pumpUntil ([&] { return undoManager.canUndo(); }));

    undoManager.undo();
    EXPECT_TRUE (fmtest::pumpUntil ([&] { return combo->getSelectedId() == before; }));
    // One undo has emptied the history, so the choice was recorded as a single transaction.
    EXPECT_FALSE (undoManager.canUndo()) << "one step";
}

TEST_F (ShellFixture, TheBypassButtonFollowsTheParameterAndGlowsOnlyWhileProcessing)
{
    openEditor();
    auto& bypass = statusBar().getBypassButton();
    EXPECT_EQ (bypass.getTooltip(), juce::String ("Enable/disable processing"));
    EXPECT_FALSE (bypass.getToggleState());
    EXPECT_EQ (bypass.getGlyphColour(), juce::Colour (0xff72aedf)) << "processing: the active text colour";

    auto* parameter = processor->parameters.getParameter ("bypass");
    // Sets the parameter as a host would, in the normalised range from 0 to 1. The button follows
    // through the message loop, hence the wait.
    parameter->setValueNotifyingHost (1.0f);
    ASSERT_TRUE (fmtest::pumpUntil ([&] { return bypass.getToggleState(); }));
    EXPECT_EQ (bypass.getGlyphColour(), juce::Colour (0xffe4e4e4)) << "bypassed: the toolbar text colour";

    bypass.triggerClick();
    fmtest::drainMessages();
    // Below 0.5 counts as off, so the click on the button has gone the other way, from the
    // interface back to the parameter.
    EXPECT_LT (parameter->getValue(), 0.5f);
}

//==============================================================================
/** The product's stand-alone window, as the application builds it. */
struct StandaloneShell : ::testing::Test
{
    fmtest::ScopedTempHome home;
    fmtest::StndlGlobalsGuard guard;
    // The members are destroyed in reverse order, so the application object outlives the holder
    // and the window, and the guard and the temporary home outlive all three.
    ScopedApplication application;
    std::unique_ptr<cmn::StndlPluginHolder> holder;
    std::unique_ptr<cmn::StndlPluginFrameWnd> window;

    StandaloneShell()
    {
        cmn::SettingsFile::getInstance()->setValue ("view_mode", 0);
        holder =
            std::make_unique<cmn::StndlPluginHolder> (nullptr, [] { return std::make_unique<FuzzMarlinProcessor>(); });
        // Closes the audio device, so that no audio callback runs beside the test.
        holder->deviceManager.closeAudioDevice();
        window = std::make_unique<cmn::StndlPluginFrameWnd> (*holder);
        // Closing the window calls this. An empty function keeps it from ending the message loop
        // that the tests themselves pump.
        window->endMessageLoop = [] {};
        window->setTopLeftPosition (20, 20);
        window->setVisible (true);
        fmtest::pumpMessages (100);
    }

    ~StandaloneShell() override
    {
        // The window was built on a reference to the holder, so it has to go first.
        window.reset();
        holder.reset();
        juce::Desktop::getInstance().setGlobalScaleFactor (1.0f);
        cmn::SettingsFile::getInstance()->setValue ("view_mode", juce::var());
    }

    cmn::PluginEditor& editor() { return *dynamic_cast<cmn::PluginEditor*> (window->getClientWnd()->getEditor()); }
};

TEST_F (StandaloneShell, OpensAt1144By600WithTheToolbarBesideTheOwnWindowButtons)
{
    auto& e = editor();
    EXPECT_EQ (window->getBounds().getWidth(), 1144);
    EXPECT_EQ (window->getBounds().getHeight(), 600);
    // The window buttons take 80 pixels on the left and 15 stay free on the right: 1144 - 80 - 15
    // = 1049.
    EXPECT_EQ (e.getToolbar()->getBounds(), juce::Rectangle<int> (80, 0, 1049, 32));
    EXPECT_EQ (e.getStatusBar()->getBounds(), juce::Rectangle<int> (0, 568, 1144, 32));

    // The border resizer lies over the whole editor and moves the window's edges.
    ASSERT_NE (e.getBorderResizer(), nullptr);
    EXPECT_EQ (e.getBorderResizer()->getBounds(), e.getLocalBounds());
    EXPECT_EQ (e.getCornerResizer(), nullptr);
    EXPECT_NE (window->getPeer()->getStyleFlags() & juce::ComponentPeer::windowIsResizable, 0);
    // The window manager gets the same minimum as the opening size, so the window cannot be
    // dragged smaller than it starts.
    EXPECT_EQ (window->getWindowManagerSizeLimits().getPhysicalMinimum(), juce::Point<int> (1144, 600));
    EXPECT_FLOAT_EQ (e.getMenuFont().getHeight(), 15.4f);
    EXPECT_EQ (e.getMainMenuItems().size(), 4u);

    // The system's title bar leaves the strip to the toolbar.
    cmn::SettingsFile::getInstance()->setValue ("native_window", true);
    fmtest::drainMessages();
    // Without its own buttons the strip returns to the layout used in a host: x = 15 and the
    // editor's width less 110.
    EXPECT_EQ (e.getToolbar()->getX(), 15);
    EXPECT_EQ (e.getToolbar()->getWidth(), e.getWidth() - 110);
}

TEST_F (StandaloneShell, ADoubleClickOnTheToolbarZoomsTheWindowToTheWorkAreaAndASecondOneRestoresIt)
{
    auto& bar = *editor().getToolbar();
    const auto before = window->getBounds();
    const auto area = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay()->userArea;
    // An empty spot on the 1049 pixel toolbar: the centred preset bar ends near 754 and the view
    // button starts near 896, so x = 830 hits neither.
    const juce::Point<float> empty (830.0f, 16.0f);

    // A single press starts a drag, not a zoom.
    bar.mouseDown (fmtest::mouseEventAt (bar, empty, empty, 1));
    bar.mouseUp (fmtest::mouseEventAt (bar, empty, empty, 1));
    EXPECT_FALSE (bar.isZoomed());

    bar.mouseDown (fmtest::mouseEventAt (bar, empty, empty, 2));
    // The toolbar's flag changes with the press, while the window's bounds follow later through
    // the window manager; that is why the next line waits, with a generous limit.
    EXPECT_TRUE (bar.isZoomed());
    ASSERT_TRUE (fmtest::pumpUntil ([&] { return window->getBounds() == area; }, 30000))
        << window->getBounds().toString();
    EXPECT_EQ (editor().getBounds(), area.withZeroOrigin());

    bar.mouseDown (fmtest::mouseEventAt (bar, empty, empty, 2));
    EXPECT_FALSE (bar.isZoomed());
    ASSERT_TRUE (fmtest::pumpUntil ([&] { return window->getBounds() == before; }, 30000))
        << window->getBounds().toString();

    // The compact view keeps its one size.
    editor().setCompactView (true);
    // Lets the posted size changes of the view switch finish, so that the bounds taken next are
    // the final compact ones.
    runPostedJobs();
    const auto compact = window->getBounds();
    bar.mouseDown (fmtest::mouseEventAt (bar, empty, empty, 2));
    runPostedJobs();
    EXPECT_FALSE (bar.isZoomed());
    EXPECT_EQ (window->getBounds(), compact);
}

TEST_F (StandaloneShell, TheWindowButtonsAreDimmedAndHeldWhileAnOverlayIsOpenAndTheOverlayKeepsBelowThem)
{
    auto& e = editor();
    auto* close = window->getCloseButton();
    ASSERT_NE (close, nullptr);
    const std::vector<juce::Button*> buttons{close, window->getMinimiseButton(), window->getMaximiseButton()};
    for (auto* b : buttons)
        ASSERT_TRUE (b != nullptr && b->isEnabled());

    e.showMessageBox ("Something to read", nullptr, "Okay");
    cmn::FullClientDialog* dialog = nullptr;
    // The message box returns no handle, so the dialog is looked up among the editor's children,
    // where it was added.
    for (auto* child : e.getChildren())
        if (auto* d = dynamic_cast<cmn::FullClientDialog*> (child))
            dialog = d;
    ASSERT_NE (dialog, nullptr);
    EXPECT_TRUE (e.hasOpenOverlay());

    for (auto* b : buttons)
        EXPECT_FALSE (b->isEnabled()) << b->getName();

    // A click on a dimmed button is the button's own, which ignores it: it is no click outside the dialog (which
    // would close it) and no click on the button (which would close the window). The toolbar behind the dialog
    // stays held.
    EXPECT_TRUE (dialog->canModalEventBeSentToComponent (close));
    // The other side of the same rule: the close button is exempt from the dialog's modal block,
    // while the toolbar checked next is not.
    EXPECT_TRUE (close->isCurrentlyBlockedByAnotherModalComponent() == false);
    EXPECT_TRUE (e.getToolbar()->isCurrentlyBlockedByAnotherModalComponent());
    fmtest::clickMouse (*close, close->getLocalBounds().getCentre().toFloat());
    runPostedJobs();
    EXPECT_TRUE (dialog->isShowing());

    // Dragged towards the top-left corner, the panel stops below the buttons.
    const auto buttonsBottom = close->getBottom();
    EXPECT_EQ (dialog->getReservedTop(), buttonsBottom);
    // The grip lies 10 pixels up and left of the content, on the panel's edge around it. The drag
    // then aims at (1, 1), well inside the strip that the panel has to keep out of.
    const auto grip = dialog->getContent()->getBounds().getTopLeft().toFloat() - juce::Point<float> (10.0f, 10.0f);
    fmtest::dragMouse (*dialog, grip, {1.0f, 1.0f});
    // The content sits one margin inside the panel, so an x equal to the margin means that the
    // panel itself has reached 0. Vertically the reserved strip is added on top.
    EXPECT_EQ (dialog->getContent()->getX(), cmn::FullClientDialog::panelMargin);
    EXPECT_EQ (dialog->getContent()->getY(), buttonsBottom + cmn::FullClientDialog::panelMargin);
    EXPECT_GE (dialog->getPanelArea().getY(), buttonsBottom);

    dialog->getDismissButton()->triggerClick();
    // The dialog goes away through the message loop, and the buttons may only wake once no overlay
    // is left.
    ASSERT_TRUE (fmtest::pumpUntil ([&] { return !e.hasOpenOverlay(); }, 30000));
    for (auto* b : buttons)
        EXPECT_TRUE (b->isEnabled()) << b->getName();

    // The preset save window dims the editor too: the buttons with it, and it is dragged no higher than them.
    auto* bar = dynamic_cast<pdb::PresetsComp*> (&e.getToolbar()->getPresetBar());
    ASSERT_NE (bar, nullptr);
    bar->getActionToolbar().getButton (pdb::PresetsComp::PresetActionToolbar::saveAsButton).triggerClick();
    auto& save = bar->getSaveWindow();
    ASSERT_TRUE (fmtest::pumpUntil ([&] { return save.isVisible(); }));
    EXPECT_TRUE (e.hasOpenOverlay());
    for (auto* b : buttons)
        EXPECT_FALSE (b->isEnabled()) << b->getName();

    // One drag step to the left edge and a pixel into the buttons' strip: the window goes left, not up.
    const juce::Point<float> title (60.0f, 12.0f);
    // The step leads to x = 0 and one pixel above the strip's lower edge. A window at (300, 150)
    // with the strip ending at 32 gets (-300, -119), which would put it at y = 31.
    const auto step = juce::Point<float> ((float) -save.getX(), (float) (buttonsBottom - 1 - save.getY()));
    save.mouseDown (fmtest::mouseEventAt (save, title, title));
    // One single step, so the window has not moved yet and the pointer's place relative to it
    // needs no correction.
    save.mouseDrag (fmtest::mouseEventAt (save, title + step, title, 1, true));
    save.mouseUp (fmtest::mouseEventAt (save, title + step, title, 1, true));
    EXPECT_EQ (save.getX(), 0);
    EXPECT_GE (save.getY(), buttonsBottom);

    save.getDismissButton()->triggerClick();
    ASSERT_TRUE (fmtest::pumpUntil ([&] { return !e.hasOpenOverlay(); }, 30000));
    for (auto* b : buttons)
        EXPECT_TRUE (b->isEnabled()) << b->getName();
}

TEST_F (StandaloneShell, TheWindowButtonsAreHeldUnderThePresetMenuAndAClickOnCloseOnlyClosesTheMenu)
{
    auto& e = editor();
    int quits = 0;
    // Counts the attempts to close the window instead of ending the message loop.
    window->endMessageLoop = [&quits] { ++quits; };
    auto* close = window->getCloseButton();
    ASSERT_NE (close, nullptr);
    const std::vector<juce::Button*> buttons{close, window->getMinimiseButton(), window->getMaximiseButton()};

    auto* bar = dynamic_cast<pdb::PresetsComp*> (&e.getToolbar()->getPresetBar());
    ASSERT_NE (bar, nullptr);
    auto& combo = bar->getComboBox();
    // A popup menu closes itself while no component of the process has the keyboard focus.
    combo.grabKeyboardFocus();
    ASSERT_TRUE (fmtest::pumpUntil ([&] { return combo.hasKeyboardFocus (false); }));
    combo.showPopup();
    ASSERT_TRUE (fmtest::pumpUntil ([&] { return e.hasPopupMenu() && combo.isPopupActive(); }));
    for (auto* b : buttons)
        EXPECT_FALSE (b->isEnabled()) << b->getName();

    // A press on the dimmed close button as the display hands it on: the pointer is there, the menu is closed
    // first and the press reaches the button after it; the button wakes once the menu has gone, still held.
    auto* peer = window->getPeer();
    ASSERT_NE (peer, nullptr);
    // The peer expects positions relative to its window, so the button's centre is converted from
    // the button to the window.
    const auto at = window->getLocalPoint (close, close->getLocalBounds().getCentre());
    ASSERT_TRUE (fmtest::movePointerOnDisplay (*close, close->getLocalBounds().getCentre()));
    auto sendButton = [&] (bool down)
    {
        // JUCE keeps the pressed buttons in this global. It is updated along with the event, so
        // that code asking for the current state sees the same as the handler.
        auto& mods = juce::ModifierKeys::currentModifiers;
        mods = down ? mods.withFlags (juce::ModifierKeys::leftButtonModifier)
                    : mods.withoutFlags (juce::ModifierKeys::leftButtonModifier);
        peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, at.toFloat(), mods,
                                juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                                juce::Time::currentTimeMillis());
    };

    sendButton (true);
    ASSERT_TRUE (fmtest::pumpUntil ([&] { return !e.hasPopupMenu(); }));
    // Checked between press and release: the buttons are enabled again while the mouse button is
    // still down, so the release that follows could complete a click by mistake.
    for (auto* b : buttons)
        EXPECT_TRUE (b->isEnabled()) << b->getName();
    sendButton (false);
    ASSERT_TRUE (fmtest::drainMessages());
    EXPECT_FALSE (combo.isPopupActive());
    // The press that closed the menu was used up by it, so the release over the enabled close
    // button must not count as a click.
    EXPECT_EQ (quits, 0);

    // With the menu gone, the button closes the window again.
    sendButton (true);
    sendButton (false);
    EXPECT_EQ (quits, 1);
    // The counter is a local captured by reference and the window outlives the test body, so the
    // callback is replaced before the counter goes out of scope.
    window->endMessageLoop = [] {};
}

TEST_F (StandaloneShell, ViewSwitchesKeepTheStyleFlagsAndTheDesktopWindow)
{
    for (const auto native : {false, true})
    {
        SCOPED_TRACE (native ? "system title bar" : "own title bar");
        cmn::SettingsFile::getInstance()->setValue ("native_window", native);
        // The two values differ by 8, and the title bar setting is the one thing that changes
        // between the two passes.
        const auto flags = native ? 505 : 497;

        // Taken anew in each pass, after the title bar setting, because the comparison covers the
        // view switches and not the change of title bar.
        auto* peer = window->getPeer();
        ASSERT_NE (peer, nullptr);
        const auto* nativeWindow = peer->getNativeHandle();
        EXPECT_EQ (peer->getStyleFlags(), flags);

        // Whether the window can be resized is the size limits' matter: the window manager is given the compact
        // size as the only one, the normal view's limits otherwise.
        const auto expectTheSameWindowWithLimits = [&] (juce::Point<int> minimum, juce::Point<int> maximum)
        {
            EXPECT_EQ (window->getDesktopWindowStyleFlags(), flags);
            EXPECT_EQ (window->getPeer(), peer);
            // The same native handle shows that the window was not closed and made again, which
            // the user would see as a flicker and a loss of place.
            EXPECT_EQ (window->getPeer()->getNativeHandle(), nativeWindow);
            EXPECT_EQ (window->getWindowManagerSizeLimits().getPhysicalMinimum(), minimum);
            EXPECT_EQ (window->getWindowManagerSizeLimits().getPhysicalMaximum(), maximum);
        };

        editor().setCompactView (true);
        runPostedJobs();
        ASSERT_TRUE (editor().isCompactView());
        const juce::Point<int> compactSize (window->getWidth(), window->getHeight());
        // Minimum and maximum are equal, which is how the compact view forbids resizing without
        // touching the style flags.
        expectTheSameWindowWithLimits (compactSize, compactSize);

        editor().setCompactView (false);
        runPostedJobs();
        ASSERT_FALSE (editor().isCompactView());
        expectTheSameWindowWithLimits ({1144, 600}, {10000, 10000});
    }
}
} // namespace
