#include "chain/EffectsChain.h"
#include "chain/EffectsChainStateHelper.h"
#include "dialogs/AboutPanel.h"
#include "dialogs/MainMenuDialogs.h"
#include "editor/PluginEditor.h"
#include "editor/PluginSidePanel.h"
#include "editor/PluginToolbar.h"
#include "plugin/FuzzMarlinProcessor.h"
#include "support/DefaultChainState.h"
#include "support/DisplayInput.h"
#include "support/JuceTestEnvironment.h"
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
