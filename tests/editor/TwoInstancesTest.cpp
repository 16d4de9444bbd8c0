#include "chain/EffectsChain.h"
#include "chain/EffectsChainStateHelper.h"
#include "dialogs/AboutPanel.h"
#include "dialogs/MainMenuDialogs.h"
#include "editor/PluginEditor.h"
#include "editor/PluginSidePanel.h"
#include "editor/PluginToolbar.h"
#include "look/SecondPress.h"
#include "plugin/FuzzMarlinProcessor.h"
#include "support/DefaultChainState.h"
#include "support/DisplayInput.h"
#include "support/JuceTestEnvironment.h"
#include "support/PeerMouse.h"
#include "support/ScopedTempHome.h"
#include "widgets/FullClientDialog.h"
#include "widgets/ProductPresetsComp.h"
#include "widgets/WidgetTestSupport.h"

#include <memory>

namespace
{
/** Two instances of the plug-in in one process, as a host runs them: each processor with its editor in a window of
    its own, side by side. They share the framework's one desktop, modal stack and animator. */
struct TwoInstancesTest : ::testing::Test
{
    struct Instance
    {
        std::unique_ptr<FuzzMarlinProcessor> processor = std::make_unique<FuzzMarlinProcessor>();
        std::unique_ptr<juce::AudioProcessorEditor> editor;
        std::unique_ptr<fmtest::DesktopWindow> window;

        cmn::PluginEditor& shell() { return dynamic_cast<cmn::PluginEditor&> (*editor); }
        cmn::PluginSidePanel& menu() { return *shell().getSidePanel(); }
        juce::Button& menuButton() { return shell().getToolbar()->getMainMenuButton(); }

        /** The overlay dialog in front in this editor, or null. */
        cmn::FullClientDialog* dialog()
        {
            cmn::FullClientDialog* found = nullptr;
            if (editor != nullptr)
                for (auto* child : editor->getChildren())
                    if (auto* d = dynamic_cast<cmn::FullClientDialog*> (child); d != nullptr && d->isVisible())
                        found = d;
            return found;
        }

        bool menuSlidIn()
        {
            auto& panel = menu();
            return panel.isOpen() && panel.getBounds() == panel.getTargetBounds (true) &&
                   !juce::Desktop::getInstance().getAnimator().isAnimating (&panel);
        }

        bool menuSlidOut() { return !menu().isOpen() && !menu().isVisible(); }
    };

    fmtest::ScopedTempHome home;
    Instance a, b;

    void SetUp() override
    {
        open (a, 0);
        open (b, 960);
        fmtest::drainMessages();
    }

    void TearDown() override
    {
        close (b);
        close (a);
        fmtest::drainMessages();
    }

    static void open (Instance& i, int x)
    {
        auto xml = fmtest::makeDefaultChainState();
        i.processor->getChain().getStateHelper().loadChainState (nullptr, *xml, {1, 0, 0}, false);
        i.editor.reset (i.processor->createEditorIfNeeded());
        i.editor->setSize (940, 700);
        i.window = std::make_unique<fmtest::DesktopWindow> (*i.editor);
        i.window->setTopLeftPosition (x, 0);
    }

    /** As a host closes an editor: the editor goes while it is still in its window, then the window. */
    static void close (Instance& i)
    {
        i.editor.reset();
        i.window.reset();
    }

    /** Clicks a component through the display and waits until its window has the keyboard focus. */
    static bool clickAndFocus (juce::Component& c, juce::Point<int> at)
    {
        return fmtest::clickOnDisplay (c, at) &&
               fmtest::pumpUntil ([&c] { return c.getPeer() != nullptr && c.getPeer()->isFocused(); });
    }

    static pdb::PresetsComp& presetBar (Instance& i)
    {
        return dynamic_cast<pdb::PresetsComp&> (i.shell().getToolbar()->getPresetBar());
    }

    static bool openMenu (Instance& i)
    {
        return clickAndFocus (i.menuButton(), i.menuButton().getLocalBounds().getCentre()) &&
               fmtest::pumpUntil ([&i] { return i.menuSlidIn(); });
    }

    /** About over the editor, armed: an outside click would now close it. */
    static juce::Component::SafePointer<cmn::FullClientDialog> openAbout (Instance& i)
    {
        cmn::showAboutPanel (*i.editor);
        juce::Component::SafePointer<cmn::FullClientDialog> shown (i.dialog());
        if (shown == nullptr || !fmtest::pumpUntil ([&] { return shown == nullptr || shown->isArmed(); }))
            return {};
        return shown;
    }
};
} // namespace

// Every side panel hears the one animator of the process. B's menu sliding open once made A's (open before it) say it
// had opened again, which took the keys back to A's window, so Escape closed A's menu instead of B's.
TEST_F (TwoInstancesTest, EscapeClosesTheMenuOpenedLastAndLeavesTheOtherOpen)
{
    ASSERT_TRUE (openMenu (a));
    ASSERT_TRUE (openMenu (b));
    fmtest::drainMessages();

    ASSERT_TRUE (fmtest::pressKeyOnKeyboard ("Escape"));
    ASSERT_TRUE (fmtest::pumpUntil ([&] { return !a.menu().isOpen() || !b.menu().isOpen(); }));
    EXPECT_TRUE (fmtest::pumpUntil ([&] { return b.menuSlidOut(); })) << "B's menu stayed open";
    EXPECT_TRUE (a.menuSlidIn()) << "A's menu closed";
}

// A host may close one editor while another instance's popup or dialog is up: that one stays, and takes clicks.
TEST_F (TwoInstancesTest, ClosingOneEditorLeavesTheOthersPresetPopupAndAboutOpen)
{
    // The preset popup: a menu inside A's editor.
    auto& box = presetBar (a).getComboBox();
    auto& modal = *juce::ModalComponentManager::getInstance();
    ASSERT_TRUE (clickAndFocus (box, {5, box.getHeight() / 2}));
    ASSERT_TRUE (fmtest::pumpUntil ([&] { return modal.getNumModalComponents() > 0; }));
    const auto popups = modal.getNumModalComponents();

    close (b);
    fmtest::drainMessages();
    EXPECT_TRUE (box.isPopupActive()) << "A's preset popup went with B's editor";
    EXPECT_EQ (modal.getNumModalComponents(), popups);
    box.hidePopup();
    ASSERT_TRUE (fmtest::pumpUntil ([&] { return modal.getNumModalComponents() == 0; }));

    open (b, 960);
    auto about = openAbout (a);
    ASSERT_NE (about, nullptr);
    auto* panel = dynamic_cast<cmn::AboutPanel*> (about->getContent());
    ASSERT_NE (panel, nullptr);

    close (b);
    fmtest::drainMessages();
    ASSERT_NE (about, nullptr) << "A's About went with B's editor";
    EXPECT_TRUE (about->isShowing());
    EXPECT_TRUE (about->isCurrentlyModal (true));

    ASSERT_TRUE (clickAndFocus (panel->licenseButton, panel->licenseButton.getLocalBounds().getCentre()));
    EXPECT_TRUE (fmtest::pumpUntil ([&] { return panel->licensePanel.isVisible(); })) << "A's About took no click";
}

// A button of the preset popup's strip closes the popup before it acts, and it closed every modal component of the
// process with it, another instance's About too.
TEST_F (TwoInstancesTest, APresetStripButtonInOneEditorLeavesTheOthersAboutOpen)
{
    auto about = openAbout (a);
    ASSERT_NE (about, nullptr);

    auto& bar = presetBar (b);
    auto& box = bar.getComboBox();
    ASSERT_TRUE (clickAndFocus (box, {5, box.getHeight() / 2}));
    ASSERT_TRUE (fmtest::pumpUntil ([&] { return bar.getActionToolbar().isShowing(); }));
    auto& saveAs = bar.getActionToolbar().getButton (pdb::PresetsComp::PresetActionToolbar::saveAsButton);
    ASSERT_TRUE (fmtest::clickOnDisplay (saveAs, saveAs.getLocalBounds().getCentre()));
    ASSERT_TRUE (fmtest::pumpUntil ([&] { return bar.getSaveWindow().isVisible(); }));
    fmtest::drainMessages();
    EXPECT_NE (about, nullptr) << "B's strip button closed A's About";
    bar.getSaveWindow().setVisible (false);
}

// A dialog is modal over its own editor only. A press in another instance's window went to the dialog as an outside
// press: it closed an armed one (or, for one that never closes on an outside press, brought its window forward) and
// was lost; a key there went to the dialog too.
TEST_F (TwoInstancesTest, APressAndAKeyInOneEditorReachItWhileTheOthersDialogIsUp)
{
    struct Case
    {
        const char* what;
        std::function<void (juce::Component& editor)> show;
    };
    const Case cases[] = {
        {"About, armed", [] (juce::Component& editor) { cmn::showAboutPanel (editor); }},
        {"a message box",
         [] (juce::Component& editor) { cmn::FullClientDialog::showMessage (&editor, "Note", nullptr, "Okay"); }},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        c.show (*a.editor);
        juce::Component::SafePointer<cmn::FullClientDialog> shown (a.dialog());
        ASSERT_NE (shown, nullptr);
        if (shown->getContent() != nullptr && dynamic_cast<cmn::AboutPanel*> (shown->getContent()) != nullptr)
        {
            ASSERT_TRUE (fmtest::pumpUntil ([&] { return shown == nullptr || shown->isArmed(); }));
        }

        EXPECT_TRUE (openMenu (b)) << "the press on B's menu button was lost";
        fmtest::drainMessages();
        EXPECT_NE (shown, nullptr) << "the press in B closed A's dialog";

        ASSERT_TRUE (fmtest::pressKeyOnKeyboard ("Escape"));
        EXPECT_TRUE (fmtest::pumpUntil ([&] { return b.menuSlidOut() || shown == nullptr; }));
        fmtest::drainMessages();
        EXPECT_TRUE (b.menuSlidOut()) << "Escape in B left B's menu open";
        EXPECT_NE (shown, nullptr) << "Escape in B closed A's dialog";

        b.menu().setOpen (false);
        ASSERT_TRUE (fmtest::pumpUntil ([&] { return b.menuSlidOut(); }));
        cmn::FullClientDialog::closeAll (*a.editor);
        // The next case's press on the menu button is a click of its own, not a double click's second press.
        fmtest::pumpMessages (juce::MouseEvent::getDoubleClickTimeout() + 100);
    }
}

// With a dialog up in each editor, the framework asks only the one in front about any press or key. Each window's
// press and key still go to its own dialog, whichever is in front: the one in front leaves another window's to that
// window's dialog.
TEST_F (TwoInstancesTest, EachWindowsPressAndKeyGoToItsOwnDialogWhicheverIsInFront)
{
    auto aboutA = openAbout (a);
    auto aboutB = openAbout (b);
    ASSERT_NE (aboutA, nullptr);
    ASSERT_NE (aboutB, nullptr);
    ASSERT_TRUE (aboutB->isCurrentlyModal (true));

    // A click in A, behind, opens its licence, and the keys stay in A: Escape goes back from the licence, and the
    // next Escape closes A's About.
    auto* panelA = dynamic_cast<cmn::AboutPanel*> (aboutA->getContent());
    ASSERT_NE (panelA, nullptr);
    ASSERT_TRUE (fmtest::clickOnDisplay (panelA->licenseButton, panelA->licenseButton.getLocalBounds().getCentre()));
    ASSERT_TRUE (fmtest::pumpUntil ([&] { return panelA->licensePanel.isVisible() || aboutB == nullptr; }));
    fmtest::drainMessages();
    ASSERT_TRUE (fmtest::pressKeyOnKeyboard ("Escape"));
    ASSERT_TRUE (fmtest::pumpUntil ([&] { return !panelA->licensePanel.isVisible() || aboutB == nullptr; }));
    fmtest::drainMessages();
    EXPECT_NE (aboutB, nullptr) << "the click or Escape in A closed B's About";
    ASSERT_NE (aboutA, nullptr) << "Escape in the licence closed A's About";
    EXPECT_FALSE (panelA->licensePanel.isVisible()) << "Escape in A did not reach A";

    ASSERT_TRUE (fmtest::pressKeyOnKeyboard ("Escape"));
    ASSERT_TRUE (fmtest::pumpUntil ([&] { return aboutA == nullptr || aboutB == nullptr; }));
    fmtest::drainMessages();
    EXPECT_EQ (aboutA, nullptr) << "Escape in A left A's About open";
    EXPECT_NE (aboutB, nullptr) << "Escape in A closed B's About";
    if (aboutB == nullptr)
        aboutB = openAbout (b);

    // A press in B, now behind A's About opened again, outside B's panel: it closes B's About, as armed ones close.
    aboutA = openAbout (a);
    ASSERT_NE (aboutA, nullptr);
    ASSERT_TRUE (aboutA->isCurrentlyModal (true));
    ASSERT_TRUE (fmtest::clickOnDisplay (*aboutB, {aboutB->getWidth() - 20, aboutB->getHeight() - 20}));
    ASSERT_TRUE (fmtest::pumpUntil ([&] { return aboutA == nullptr || aboutB == nullptr; }));
    fmtest::drainMessages();
    EXPECT_EQ (aboutB, nullptr) << "the press outside B's About left it open";
    EXPECT_NE (aboutA, nullptr) << "the press in B closed A's About";
}

// A host may close an editor between the press and the release of a click in it (a click on its About row whose
// release is still waiting to be read): that release never reaches the framework, which then took the next press, in
// another instance's window, for a drag of the press it still held, and that click did nothing.
TEST_F (TwoInstancesTest, AClickAfterAnotherEditorClosedBetweenPressAndReleaseIsNotLost)
{
    ASSERT_TRUE (openMenu (a));
    auto* content = dynamic_cast<cmn::PluginEditor::MainMenuContent*> (a.menu().getContent());
    ASSERT_NE (content, nullptr);
    auto& list = content->getList();
    int row = 0;
    while (row < (int) a.shell().getMainMenuItems().size() &&
           a.shell().getMainMenuItems()[(size_t) row].text != "About...")
        ++row;

    ASSERT_TRUE (fmtest::pressOnDisplay (list, list.getRowPosition (row, true).getCentre()));
    ASSERT_TRUE (fmtest::pumpUntil ([&] { return a.dialog() != nullptr; }));
    close (a);
    fmtest::drainMessages();

    EXPECT_TRUE (openMenu (b)) << "the click on B's menu button was lost";
}

// The second press of a double click that chose a list entry in B's dialog lands on nothing there while A's About
// stands in front of the modal stack: A's dialog is modal over its own window only, so the catcher goes into B's
// dialog, where B's dialog would otherwise have given the press to the row beneath the list.
TEST_F (TwoInstancesTest, TheSecondPressInOneEditorsDialogLandsOnNothingWhileAnothersDialogIsInFront)
{
    struct Row : juce::Component
    {
        int presses = 0;
        void mouseDown (const juce::MouseEvent&) override { ++presses; }
    };

    // A list over B's dialog, as a settings list pops up over its row, closed by a press on one of its entries.
    struct List : juce::Component
    {
        void mouseDown (const juce::MouseEvent&) override
        {
            setVisible (false);
            exitModalState (0);
        }
    };

    const fmtest::ScopedDoubleClickTime generous (3000);
    auto* row = new Row();
    row->setSize (300, 300);
    juce::Component::SafePointer<cmn::FullClientDialog> dialogB (
        cmn::FullClientDialog::show (b.editor.get(), "B", row, {0.5f, true, false}));
    ASSERT_NE (dialogB, nullptr);
    const auto aboutA = openAbout (a);
    ASSERT_NE (aboutA, nullptr);

    List list;
    list.setBounds (row->getScreenBounds().withSizeKeepingCentre (120, 120) - b.editor->getScreenPosition());
    list.setAlwaysOnTop (true);
    b.editor->addAndMakeVisible (list);
    cmn::catchSecondPressWhenMenuCloses (list);
    list.enterModalState (false);

    const auto spot = list.getBounds().getCentre();
    auto now = juce::Time::currentTimeMillis();
    ASSERT_TRUE (fmtest::clickThroughPeer (*b.editor, spot, now));
    ASSERT_FALSE (list.isVisible());
    ASSERT_TRUE (fmtest::clickThroughPeer (*b.editor, spot + juce::Point<int> (3, -2), now + 120));
    EXPECT_EQ (row->presses, 0) << "the second press reached the row the list uncovered";

    // Every other press in B's dialog goes where it lands, and A's About stays.
    ASSERT_TRUE (
        fmtest::clickThroughPeer (*b.editor, row->getBounds().getTopLeft() + juce::Point<int> (30, 30), now + 5000));
    EXPECT_EQ (row->presses, 1);
    EXPECT_NE (aboutA, nullptr);
    b.editor->removeChildComponent (&list);
}
