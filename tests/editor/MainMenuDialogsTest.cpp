#include "dialogs/MainMenuDialogs.h"
#include "chain/EffectsChain.h"
#include "chain/EffectsChainStateHelper.h"
#include "core/AppAdapter.h"
#include "dialogs/AboutPanel.h"
#include "dialogs/AudioSettingsPages.h"
#include "dialogs/DialogsTestSupport.h"
#include "dialogs/FakeAudioDevice.h"
#include "dialogs/JackDummyServer.h"
#include "dialogs/LoopbackServers.h"
#include "dialogs/PropertyRows.h"
#include "dialogs/SettingsDialog.h"
#include "dialogs/UrlLauncher.h"
#include "editor/PluginControlPanel.h"
#include "editor/PluginEditor.h"
#include "editor/PluginSidePanel.h"
#include "editor/PluginToolbar.h"
#include "look/KrLook.h"
#include "plugin/FuzzMarlinProcessor.h"
#include "support/DefaultChainState.h"
#include "support/DisplayInput.h"
#include "support/PeerMouse.h"
#include "support/ScopedTempHome.h"
#include "support/StandInOpener.h"
#include "widgets/FullClientDialog.h"
#include "widgets/WidgetTestSupport.h"

#include <csignal>

namespace
{
/** Whether a link of the about panel shows the keyboard focus as the panel draws it: the focus colour along the
    link's left edge, halfway down. */
bool showsFocus (cmn::AboutPanel& panel, juce::Component& link)
{
    const auto image = fmtest::snapshotOf (panel);
    const auto focusColour = panel.findColour (cmn::toolbarActiveText);
    const auto y = link.getBounds().getCentreY();
    for (int x = link.getX(); x < link.getX() + 4; ++x)
        if (image.getPixelAt (x, y) == focusColour)
            return true;
    return false;
}

/** The update check an editor makes on its first use, made beforehand so that a test can point it elsewhere. */
struct EditorUpdateCheckAccess : cmn::PluginEditor
{
    static std::unique_ptr<cmn::EditorUpdateCheck>& of (cmn::PluginEditor& e)
    {
        return e.*(&EditorUpdateCheckAccess::updateCheck);
    }
};

/** The product's editor on the desktop, as the main menu's jobs find it. */
struct MainMenuDialogsTest : ::testing::Test
{
    fmtest::ScopedTempHome home;
    std::shared_ptr<cmn::IAppAdapter> adapter = cmn::IAppAdapter::getInstance();
    std::unique_ptr<FuzzMarlinProcessor> processor = std::make_unique<FuzzMarlinProcessor>();
    std::unique_ptr<juce::AudioProcessorEditor> editor;

    void SetUp() override
    {
        std::signal (SIGPIPE, SIG_IGN); // the loopback servers write to clients that may have gone
        auto xml = fmtest::makeDefaultChainState();
        processor->getChain().getStateHelper().loadChainState (nullptr, *xml, {1, 0, 0}, false);
        editor.reset (processor->createEditorIfNeeded());
        editor->setTopLeftPosition (20, 20);
        editor->addToDesktop (0);
        editor->setVisible (true);
        fmtest::pumpMessages (50);
    }

    void TearDown() override
    {
        editor.reset();
        fmtest::pumpMessages (50);
        processor.reset();
    }

    cmn::FullClientDialog* overlay()
    {
        for (auto* child : editor->getChildren())
            if (auto* dialog = dynamic_cast<cmn::FullClientDialog*> (child))
                return dialog;
        return nullptr;
    }

    template <typename Content>
    Content* overlayContent()
    {
        auto* dialog = overlay();
        return dialog != nullptr ? dynamic_cast<Content*> (dialog->getContent()) : nullptr;
    }

    void closeOverlays()
    {
        cmn::FullClientDialog::closeAll (*editor);
        fmtest::pumpMessages (20);
    }

    // Two fake output devices, the first one open.
    static void openFakeDevices (juce::AudioDeviceManager& manager)
    {
        manager.addAudioDeviceType (std::make_unique<fmtest::FakeAudioDeviceType> (
            "Fake", juce::StringArray{"Fake Device", "Second Device"}, fmtest::FakeDeviceSpec{}));
        manager.setCurrentAudioDeviceType ("Fake", true);
    }

    // Presses Tab on the display's keyboard and waits until the keys have moved on.
    static bool pressTab()
    {
        auto* before = juce::Component::getCurrentlyFocusedComponent();
        return fmtest::pressKeyOnKeyboard ("Tab") &&
               fmtest::pumpUntil ([before] { return juce::Component::getCurrentlyFocusedComponent() != before; });
    }

    // Keeps the editor as the display shows it in FM_DIALOG_SNAPSHOT_DIR/<name>.png, when that is set.
    void keepPicture (const juce::String& name)
    {
        const auto dir = juce::SystemStats::getEnvironmentVariable ("FM_DIALOG_SNAPSHOT_DIR", {});
        if (dir.isEmpty())
            return;
        fmtest::pumpMessages (500); // a few OpenGL frames under the overlay
        const auto area = editor->getScreenBounds();
        juce::ChildProcess import;
        import.start (juce::StringArray{"import", "-window", "root", "-crop",
                                        juce::String (area.getWidth()) + "x" + juce::String (area.getHeight()) + "+" +
                                            juce::String (area.getX()) + "+" + juce::String (area.getY()),
                                        juce::File (dir).getChildFile (name + ".png").getFullPathName()});
        import.waitForProcessToFinish (10000);
    }
};
} // namespace

TEST_F (MainMenuDialogsTest, SettingsOpenOverTheEditorOnTheDeviceManagersPageOfAJackServer)
{
    fmtest::JackDummyServer server;
    if (!server.isRunning())
        GTEST_SKIP() << server.getSkipReason();

    juce::AudioDeviceManager manager;
    manager.addAudioDeviceType (
        std::unique_ptr<juce::AudioIODeviceType> (juce::AudioIODeviceType::createAudioIODeviceType_JACK()));
    ASSERT_EQ (manager.initialise (2, 2, nullptr, true), juce::String());
    adapter->deviceManager = &manager;

    auto* dialog = cmn::showSettingsDialog (*editor);
    fmtest::drainMessages();
    ASSERT_EQ (overlayContent<cmn::SettingsDialog>(), dialog);
    EXPECT_EQ (dialog->getWidth(), 690);
    EXPECT_EQ (dialog->getHeight(), 500);
    EXPECT_EQ (overlay()->getName(), adapter->getProductTitle());
    EXPECT_EQ (overlay()->getBackgroundAlpha(), 0.5f);
    EXPECT_NE (overlay()->getDismissButton(), nullptr);
    EXPECT_TRUE (editor->getLocalBounds().contains (dialog->getBoundsInParent() + overlay()->getPosition()));
    keepPicture ("settings");

    dialog->getSearchToggle().triggerClick();
    fmtest::drainMessages();
    dialog->getSearchPanel()->getSearchBox().setText ("out", true);
    fmtest::drainMessages();
    EXPECT_EQ (fmtest::sectionTitles (dialog->getSearchPanel()->getResults()), juce::StringArray ("Audio Output"));
    keepPicture ("settings_search");

    closeOverlays();
    adapter->deviceManager = nullptr;
}

TEST_F (MainMenuDialogsTest, ReturnAndEscapeCloseTheSettingsAfterAnotherOutputDeviceWasChosen)
{
    juce::AudioDeviceManager manager;
    openFakeDevices (manager);
    ASSERT_NE (manager.getCurrentAudioDevice(), nullptr);
    adapter->deviceManager = &manager;

    // In a window, as the stand-alone application shows the editor.
    fmtest::DesktopWindow window (*editor);

    for (const auto key : {juce::KeyPress::escapeKey, juce::KeyPress::returnKey})
    {
        SCOPED_TRACE (key == juce::KeyPress::escapeKey ? "Escape" : "Return");
        auto* dialog = cmn::showSettingsDialog (*editor);
        fmtest::drainMessages();
        auto* shown = overlay();
        ASSERT_NE (shown, nullptr);
        // Armed, as after a while in it: outside clicks too would close it now.
        ASSERT_TRUE (fmtest::pumpUntil ([&] { return shown->isArmed(); }));

        cmn::CallbackComboProperty* row = nullptr;
        auto& page = *dialog->getPages()[0]->getPropertiesPanel();
        for (int s = 0; s < page.getNumSections(); ++s)
            for (auto* r : page.getSection (s)->getRows())
                if (r->getName() == "Output Device")
                    row = dynamic_cast<cmn::CallbackComboProperty*> (r);
        ASSERT_NE (row, nullptr);

        // Picked with the mouse from the list's menu, which opens inside the editor: the press on the menu hands
        // the keys to the editor behind the dialog (the framework's menu acts on the pointer's own state, which a
        // test cannot press, so the choice itself is made on the list), and the rows go when the page rebuilds.
        const juce::Component::SafePointer<cmn::CallbackComboProperty> chosenFrom (row);
        const juce::String other =
            manager.getCurrentAudioDevice()->getName() == "Fake Device" ? "Second Device" : "Fake Device";
        fmtest::PeerPointer mouse (window);
        mouse.click (window.getLocalPoint (&row->comboBox, row->comboBox.getLocalBounds().getCentre()).toFloat());
        ASSERT_TRUE (fmtest::pumpUntil ([&] { return row->comboBox.isPopupActive(); }));
        juce::Component* item = nullptr;
        ASSERT_TRUE (fmtest::pumpUntil (
            [&]
            {
                for (auto* c : fmtest::findChildrenOfType<juce::Component> (*editor))
                    if (c->isShowing() && juce::String (typeid (*c).name()).contains ("ItemComponent"))
                        item = c;
                return item != nullptr;
            }));
        mouse.press (window.getLocalPoint (item, item->getLocalBounds().getCentre()).toFloat());
        EXPECT_FALSE (dialog->hasKeyboardFocus (true)) << "the editor took the keys";
        juce::PopupMenu::dismissAllActiveMenus();
        fmtest::drainMessages();
        if (auto* stillThere = chosenFrom.getComponent())
            stillThere->comboBox.setSelectedItemIndex (stillThere->items.indexOf (other), juce::sendNotificationAsync);
        ASSERT_TRUE (fmtest::pumpUntil ([&] { return chosenFrom == nullptr; }));
        EXPECT_EQ (manager.getCurrentAudioDevice()->getName(), other);
        mouse.release (window.getLocalPoint (editor.get(), juce::Point<int> (5, 5)).toFloat());
        fmtest::drainMessages();

        auto* peer = window.getPeer();
        peer->handleKeyPress (juce::KeyPress (key));
        peer->handleKeyUpOrDown (false);
        EXPECT_TRUE (fmtest::pumpUntil ([&] { return overlay() == nullptr; }));
        closeOverlays();
    }

    window.removeChildComponent (editor.get());
    adapter->deviceManager = nullptr;
}

// Escape in the settings closes only what is innermost (an open search, a list's menu, a number being typed),
// keys sent through the display server as a person's keyboard sends them; only the next Escape closes the dialog.
TEST_F (MainMenuDialogsTest, EscapeClosesTheInnermostThingOfTheSettingsFirst)
{
    juce::AudioDeviceManager manager;
    openFakeDevices (manager);
    ASSERT_NE (manager.getCurrentAudioDevice(), nullptr);

    fmtest::DesktopWindow window (*editor);
    window.toFront (true);
    ASSERT_TRUE (fmtest::pumpUntil ([&] { return window.getPeer()->isFocused(); }));
    fmtest::PeerPointer mouse (window);

    auto rowNamed = [] (cmn::PropertiesPanel& panel, const juce::String& name) -> cmn::PropertiesPanelProperty*
    {
        for (int s = 0; s < panel.getNumSections(); ++s)
            for (auto* r : panel.getSection (s)->getRows())
                if (r->getName() == name)
                    return r;
        return nullptr;
    };

    auto menuOpen = [this]
    {
        for (auto* c : editor->getChildren())
            if (cmn::KrLook::isPopupMenuWindow (*c) && c->isVisible())
                return true;
        return false;
    };
    auto tailLength = [] (cmn::SettingsDialog& d) -> cmn::DraggableNumber*
    {
        auto* page = dynamic_cast<cmn::DAWAudioSettingsPanel*> (d.getPages()[0]);
        return page != nullptr ? &page->getTailLengthRow().numberLabel : nullptr;
    };
    double tailLengthBefore = 0.0;

    struct Case
    {
        const char* inner;
        const char* picture; // kept with the inner thing open, and with "_left" after the first Escape
        bool hostPage;       // the page with number rows, shown without a device manager
        /** Opens the inner thing; true once it is open. */
        std::function<bool (cmn::SettingsDialog&)> open;
        std::function<bool (cmn::SettingsDialog&)> isOpen;
    };
    auto searchIsOpen = [] (cmn::SettingsDialog& d)
    { return d.getSearchToggle().getToggleState() || d.getSearchPanel()->isVisible(); };
    const Case cases[] = {
        {"the search with a query typed", "settings_search_typed", false,
         [&] (cmn::SettingsDialog& d)
         {
             d.getSearchToggle().triggerClick();
             auto& box = d.getSearchPanel()->getSearchBox();
             return fmtest::pumpUntil ([&] { return box.hasKeyboardFocus (false); }) &&
                    fmtest::typeOnKeyboard ("out") &&
                    fmtest::pumpUntil ([&] { return d.getSearchPanel()->getResults().getNumSections() > 0; });
         },
         searchIsOpen},
        {"the search, empty", "settings_search_empty", false,
         [&] (cmn::SettingsDialog& d)
         {
             d.getSearchToggle().triggerClick();
             auto& box = d.getSearchPanel()->getSearchBox();
             return fmtest::pumpUntil ([&] { return box.hasKeyboardFocus (false); });
         },
         searchIsOpen},
        {"the menu of a list", "settings_list_menu", false,
         [&] (cmn::SettingsDialog& d)
         {
             auto* row = dynamic_cast<cmn::CallbackComboProperty*> (
                 rowNamed (*d.getPages()[0]->getPropertiesPanel(), "Output Device"));
             if (row == nullptr)
                 return false;
             mouse.click (window.getLocalPoint (&row->comboBox, row->comboBox.getLocalBounds().getCentre()).toFloat());
             return fmtest::pumpUntil (menuOpen);
         },
         [&] (cmn::SettingsDialog&) { return menuOpen(); }},
        {"a number being typed", "settings_number_typed", true,
         [&] (cmn::SettingsDialog& d)
         {
             auto* number = tailLength (d);
             if (number == nullptr)
                 return false;
             tailLengthBefore = number->getText().getDoubleValue();
             number->showEditor();
             auto* typing = number->getCurrentTextEditor();
             return typing != nullptr && fmtest::pumpUntil ([typing] { return typing->hasKeyboardFocus (false); }) &&
                    fmtest::typeOnKeyboard ("9") &&
                    fmtest::pumpUntil ([typing] { return typing->getText().contains ("9"); });
         },
         [&] (cmn::SettingsDialog& d) { return tailLength (d) != nullptr && tailLength (d)->isBeingEdited(); }},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.inner);
        adapter->deviceManager = c.hostPage ? nullptr : &manager;
        juce::Component::SafePointer<cmn::SettingsDialog> dialog (cmn::showSettingsDialog (*editor));
        fmtest::drainMessages();
        juce::Component::SafePointer<cmn::FullClientDialog> shown (overlay());
        ASSERT_NE (shown, nullptr);
        // Armed, as after a while in it: outside clicks too would close it now.
        ASSERT_TRUE (fmtest::pumpUntil ([&] { return shown->isArmed(); }));

        ASSERT_TRUE (c.open (*dialog));
        ASSERT_TRUE (c.isOpen (*dialog));
        keepPicture (c.picture);

        ASSERT_TRUE (fmtest::pressKeyOnKeyboard ("Escape"));
        ASSERT_TRUE (fmtest::pumpUntil ([&] { return dialog == nullptr || !c.isOpen (*dialog); }));
        fmtest::drainMessages();
        ASSERT_NE (dialog, nullptr) << "the dialog closed with the inner thing";
        keepPicture (juce::String (c.picture) + "_left");
        EXPECT_FALSE (dialog->getSearchPanel()->isVisible());
        EXPECT_TRUE (dialog->getSearchPanel()->getSearchBox().isEmpty());
        EXPECT_TRUE (dialog->getPages()[dialog->getCurrentPage()]->isVisible());
        if (c.hostPage)
        {
            EXPECT_EQ (tailLength (*dialog)->getText().getDoubleValue(), tailLengthBefore)
                << "Escape keeps the value it had";
        }

        ASSERT_TRUE (fmtest::pressKeyOnKeyboard ("Escape"));
        EXPECT_TRUE (fmtest::pumpUntil ([&] { return shown == nullptr; }));
        closeOverlays();
    }

    window.removeChildComponent (editor.get());
    adapter->deviceManager = nullptr;
}

// Tab goes round the settings' controls, and each that Return would press (a list opens, "Test" plays its sound)
// shows that it holds the keys, in the focus colour, and stops showing it when Tab moves on. A click on "Test"
// plays the sound without giving it the keys.
TEST_F (MainMenuDialogsTest, EveryControlOfTheSettingsThatHoldsTheKeysShowsIt)
{
    juce::AudioDeviceManager manager;
    openFakeDevices (manager);
    ASSERT_NE (manager.getCurrentAudioDevice(), nullptr);
    adapter->deviceManager = &manager;
    editor->toFront (true);
    ASSERT_TRUE (fmtest::pumpUntil ([&] { return editor->getPeer()->isFocused(); }));

    juce::Component::SafePointer<cmn::SettingsDialog> dialog (cmn::showSettingsDialog (*editor));
    fmtest::drainMessages();
    ASSERT_NE (dialog, nullptr);

    const auto focusColour = dialog->findColour (cmn::toolbarActiveText);
    auto showsFocus = [&] (juce::Component& c)
    {
        const auto image = fmtest::snapshotOf (c);
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                if (image.getPixelAt (x, y) == focusColour)
                    return true;
        return false;
    };
    auto pressable = [] (juce::Component* c) -> juce::String
    {
        if (auto* button = dynamic_cast<juce::Button*> (c))
            return button->getButtonText();
        if (auto* box = dynamic_cast<juce::ComboBox*> (c))
            return box->getParentComponent()->getName() + " list";
        return {};
    };

    juce::StringArray reached;
    juce::Component::SafePointer<juce::Component> previous;
    for (int t = 0; t < 20 && (t == 0 || !dialog->hasKeyboardFocus (false)); ++t)
    {
        ASSERT_TRUE (pressTab());
        if (auto* left = previous.getComponent())
        {
            EXPECT_FALSE (showsFocus (*left)) << pressable (left) << " still shows the keys";
        }

        auto* focused = juce::Component::getCurrentlyFocusedComponent();
        const auto name = pressable (focused);
        previous = name.isNotEmpty() ? focused : nullptr;
        if (name.isEmpty())
            continue;
        reached.add (name);
        EXPECT_TRUE (showsFocus (*focused)) << name << " holds the keys unseen";
        if (name == "Test")
            keepPicture ("settings_tab_test");
    }
    EXPECT_TRUE (dialog->hasKeyboardFocus (false)) << "Tab went once round, back to the dialog";
    EXPECT_EQ (reached.joinIntoString (", "),
               "Sample rate list, Buffer size list, Output Device list, Test, Input Device list");

    cmn::CallbackComboPropertyWithTestButton* row = nullptr;
    for (auto* c : fmtest::findChildrenOfType<cmn::CallbackComboPropertyWithTestButton> (*dialog))
        row = c;
    ASSERT_NE (row, nullptr);
    auto clicks = 0;
    row->testButton.onClick = [&clicks, playTestSound = row->testButton.onClick]
    {
        ++clicks;
        playTestSound();
    };
    ASSERT_TRUE (fmtest::clickOnDisplay (row->testButton, row->testButton.getLocalBounds().getCentre()));
    ASSERT_TRUE (fmtest::pumpUntil ([&] { return clicks == 1; }));
    EXPECT_FALSE (row->testButton.hasKeyboardFocus (false));
    EXPECT_FALSE (showsFocus (row->testButton));

    closeOverlays();
    adapter->deviceManager = nullptr;
}

// The main menu used as a person uses it: its button and a row clicked through the display server, and Escape pressed
// on the display's keyboard as soon as what the row opens is there, once. The overlays ignore outside clicks for a
// while after they open (the click that opened one must not close it too), and Escape used to wait with them.
TEST_F (MainMenuDialogsTest, TheFirstEscapeClosesWhatAMainMenuRowOpened)
{
    // The stand-alone application's editor, whose menu has "Settings...".
    const auto savedType = adapter->wrapperType.load();
    const juce::ScopeGuard restoreType{[&] { adapter->wrapperType = savedType; }};
    editor.reset();
    adapter->wrapperType = juce::AudioProcessor::wrapperType_Standalone;
    editor.reset (processor->createEditorIfNeeded());
    auto& shell = dynamic_cast<cmn::PluginEditor&> (*editor);
    fmtest::DesktopWindow window (*editor);
    window.toFront (true);
    ASSERT_TRUE (fmtest::pumpUntil ([&] { return window.getPeer()->isFocused(); }));

    // The update check finds a newer version: its question is a window of its own.
    fmtest::LoopbackHttpServer probe, host;
    probe.setReply (200, "{}");
    host.setReply (200, "{\"Linux\": {\"version\": \"2.0.0\", \"url\": \"https://example.invalid/get\"}}");
    auto& updateCheck = EditorUpdateCheckAccess::of (shell);
    updateCheck = std::make_unique<cmn::EditorUpdateCheck> (shell);
    updateCheck->probeUrls = {probe.url ("/")};
    updateCheck->queryUrl = host.url ("/Kestrum-FuzzMarlin.json");

    auto newVersionWindow = []
    { return dynamic_cast<juce::DialogWindow*> (juce::Component::getCurrentlyModalComponent()); };

    struct Case
    {
        const char* item;
        /** What the row opened, once it is on screen. */
        std::function<juce::Component*()> opened;
    };
    const Case cases[] = {
        {"Settings...", [this]() -> juce::Component* { return overlayContent<cmn::SettingsDialog>(); }},
        {"About...", [this]() -> juce::Component* { return overlayContent<cmn::AboutPanel>(); }},
        {"Check for latest update...",
         [&]() -> juce::Component*
         {
             auto* w = newVersionWindow();
             return w != nullptr && w->isShowing() ? w : nullptr;
         }},
    };

    auto& panel = *shell.getSidePanel();
    auto& menuButton = shell.getToolbar()->getMainMenuButton();
    auto* content = dynamic_cast<cmn::PluginEditor::MainMenuContent*> (panel.getContent());
    ASSERT_NE (content, nullptr);
    auto& list = content->getList();
    auto slidIn = [&]
    {
        return panel.isOpen() && panel.getBounds() == panel.getTargetBounds (true) &&
               !juce::Desktop::getInstance().getAnimator().isAnimating (&panel);
    };
    auto slidOut = [&] { return !panel.isOpen() && !panel.isVisible(); };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.item);
        int row = 0;
        while (row < (int) shell.getMainMenuItems().size() && shell.getMainMenuItems()[(size_t) row].text != c.item)
            ++row;
        ASSERT_LT (row, (int) shell.getMainMenuItems().size());

        ASSERT_TRUE (fmtest::clickOnDisplay (menuButton, menuButton.getLocalBounds().getCentre()));
        ASSERT_TRUE (fmtest::pumpUntil (slidIn));
        ASSERT_TRUE (fmtest::clickOnDisplay (list, list.getRowPosition (row, true).getCentre()));
        ASSERT_TRUE (fmtest::pumpUntil ([&] { return c.opened() != nullptr; }, 60000));
        juce::Component::SafePointer<juce::Component> opened (c.opened());

        ASSERT_TRUE (fmtest::pressKeyOnKeyboard ("Escape"));
        EXPECT_TRUE (fmtest::pumpUntil ([&] { return opened == nullptr || !opened->isShowing(); }))
            << "the first Escape left it open";

        if (auto* w = newVersionWindow())
            w->exitModalState (0);
        closeOverlays();
        ASSERT_TRUE (fmtest::pumpUntil (slidOut));
    }

    updateCheck.reset();
    window.removeChildComponent (editor.get());
}

TEST_F (MainMenuDialogsTest, AboutOpensOverTheEditor)
{
    auto* panel = cmn::showAboutPanel (*editor);
    fmtest::drainMessages();
    ASSERT_EQ (overlayContent<cmn::AboutPanel>(), panel);
    EXPECT_EQ (overlay()->getName(), "About");
    EXPECT_EQ (overlay()->getBackgroundAlpha(), 0.5f);
    keepPicture ("about");

    panel->licenseButton.triggerClick();
    fmtest::pumpMessages (20);
    keepPicture ("about_license");
    closeOverlays();
}

// The licence lies over the about page: Escape, on the display's keyboard, goes back from it first, and only the
// next Escape closes the dialog.
TEST_F (MainMenuDialogsTest, EscapeInTheLicenseGoesBackToTheAboutPageFirst)
{
    editor->toFront (true);
    ASSERT_TRUE (fmtest::pumpUntil ([&] { return editor->getPeer()->isFocused(); }));

    auto* panel = cmn::showAboutPanel (*editor);
    fmtest::drainMessages();
    juce::Component::SafePointer<cmn::FullClientDialog> shown (overlay());
    ASSERT_NE (shown, nullptr);
    // Armed, as after a while in it: outside clicks too would close it now.
    ASSERT_TRUE (fmtest::pumpUntil ([&] { return shown->isArmed(); }));

    panel->licenseButton.triggerClick();
    ASSERT_TRUE (fmtest::pumpUntil ([&] { return panel->licensePanel.isVisible(); }));
    keepPicture ("about_license_open");

    ASSERT_TRUE (fmtest::pressKeyOnKeyboard ("Escape"));
    ASSERT_TRUE (fmtest::pumpUntil ([&] { return shown == nullptr || !panel->licensePanel.isVisible(); }));
    ASSERT_NE (shown, nullptr) << "the dialog closed with the licence";
    EXPECT_FALSE (panel->backButton.isVisible());
    keepPicture ("about_license_left");

    ASSERT_TRUE (fmtest::pressKeyOnKeyboard ("Escape"));
    EXPECT_TRUE (fmtest::pumpUntil ([&] { return shown == nullptr; }));
}

// About opens with the keys on the panel itself, so that no link takes Return or Space unseen, at once or later, and
// Escape closes it. Tab brings the keys to the links in turn, each showing it has them, and then Return opens that
// one. Keys on the display's keyboard, a stand-in for the browser.
TEST_F (MainMenuDialogsTest, AboutOpensWithNoLinkThatAKeyPressesUnseen)
{
    editor->toFront (true);
    ASSERT_TRUE (fmtest::pumpUntil ([&] { return editor->getPeer()->isFocused(); }));
    fmtest::StandInOpener opener;

    struct Case
    {
        const char* what;
        bool armed; // the keys come once outside clicks too would close the dialog
        int tabs;
        std::vector<const char*> keys; // after the tabs
        int opens;                     // the link that opens, -1 for none
        const char* picture;
    };
    const Case cases[] = {
        {"Return at once", false, 0, {"Return"}, -1, "about_opened"},
        {"Space at once", false, 0, {"space"}, -1, nullptr},
        {"Return and Space later", true, 0, {"Return", "space"}, -1, nullptr},
        {"Tab, then Return", false, 1, {"Return"}, 0, "about_tab_website"},
        {"Tab three times, then Return", false, 3, {"Return"}, 2, "about_tab_contact"},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        auto* panel = cmn::showAboutPanel (*editor);
        fmtest::drainMessages();
        juce::Component::SafePointer<cmn::FullClientDialog> shown (overlay());
        ASSERT_NE (shown, nullptr);
        if (c.armed)
        {
            ASSERT_TRUE (fmtest::pumpUntil ([&] { return shown->isArmed(); }));
        }

        const std::pair<juce::Button*, juce::String> links[] = {
            {&panel->websiteButton, adapter->getWebSiteUrl().toString (true)},
            {&panel->communityButton, cmn::AboutPanel::communityUrl},
            {&panel->contactButton, adapter->getContactUrl()},
            {&panel->licenseButton, {}},
        };

        for (int t = 0; t < c.tabs; ++t)
            ASSERT_TRUE (pressTab());

        // Only the link that Tab reached holds the keys, and it alone shows that it does.
        for (int i = 0; i < 4; ++i)
        {
            SCOPED_TRACE (links[i].first->getButtonText());
            const auto focused = i == c.tabs - 1;
            EXPECT_EQ (links[i].first->hasKeyboardFocus (false), focused);
            EXPECT_EQ (showsFocus (*panel, *links[i].first), focused);
        }
        if (c.picture != nullptr)
            keepPicture (c.picture);

        for (const auto* key : c.keys)
            ASSERT_TRUE (fmtest::pressKeyOnKeyboard (key));
        if (c.opens >= 0)
        {
            ASSERT_TRUE (fmtest::pumpUntil ([&] { return opener.opened().isNotEmpty() && opener.allEnded(); }));
            EXPECT_EQ (opener.opened(), links[c.opens].second + "\n");
        }

        // Escape comes after the keys: once the dialog has gone, they were all taken, and what they started has run.
        ASSERT_TRUE (fmtest::pressKeyOnKeyboard ("Escape"));
        EXPECT_TRUE (fmtest::pumpUntil ([&] { return shown == nullptr; })) << "Escape left the dialog open";
        ASSERT_TRUE (fmtest::pumpUntil ([&] { return opener.allEnded(); }));
        if (c.opens < 0)
        {
            EXPECT_EQ (opener.opened(), juce::String());
        }

        closeOverlays();
        opener.record.deleteFile();
    }
}

// The licence covers the links, from the keys too: while it is open Tab reaches none of them, so Return opens
// nothing there, and Escape goes back to the about page with no link holding the keys.
TEST_F (MainMenuDialogsTest, TheLicenseCoversTheLinksFromTheKeysToo)
{
    editor->toFront (true);
    ASSERT_TRUE (fmtest::pumpUntil ([&] { return editor->getPeer()->isFocused(); }));
    fmtest::StandInOpener opener;

    auto* panel = cmn::showAboutPanel (*editor);
    fmtest::drainMessages();
    juce::Component::SafePointer<cmn::FullClientDialog> shown (overlay());
    ASSERT_NE (shown, nullptr);
    juce::Button* const links[] = {&panel->websiteButton, &panel->communityButton, &panel->contactButton,
                                   &panel->licenseButton};
    auto linkHoldingTheKeys = [&]() -> juce::String
    {
        for (auto* link : links)
            if (link->hasKeyboardFocus (false))
                return link->getButtonText();
        return {};
    };

    // "License" is the fourth stop of Tab; Return opens the licence over the links.
    for (int t = 0; t < 4; ++t)
        ASSERT_TRUE (pressTab());
    ASSERT_TRUE (panel->licenseButton.hasKeyboardFocus (false));
    EXPECT_TRUE (showsFocus (*panel, panel->licenseButton));
    keepPicture ("about_tab_license");
    ASSERT_TRUE (fmtest::pressKeyOnKeyboard ("Return"));
    ASSERT_TRUE (fmtest::pumpUntil ([&] { return panel->licensePanel.isVisible(); }));
    EXPECT_EQ (linkHoldingTheKeys(), juce::String());

    // Round and round the licence: the keys go between the panel and the licence text, never to a hidden link.
    for (int t = 0; t < 6; ++t)
    {
        SCOPED_TRACE (t);
        ASSERT_TRUE (pressTab());
        EXPECT_EQ (linkHoldingTheKeys(), juce::String());
    }
    keepPicture ("about_license_tabbed");
    ASSERT_TRUE (fmtest::pressKeyOnKeyboard ("Return"));

    ASSERT_TRUE (fmtest::pressKeyOnKeyboard ("Escape"));
    ASSERT_TRUE (fmtest::pumpUntil ([&] { return shown == nullptr || !panel->licensePanel.isVisible(); }));
    ASSERT_NE (shown, nullptr) << "the dialog closed with the licence";
    EXPECT_EQ (linkHoldingTheKeys(), juce::String());
    for (auto* link : links)
    {
        EXPECT_FALSE (showsFocus (*panel, *link)) << link->getButtonText();
    }

    ASSERT_TRUE (fmtest::pressKeyOnKeyboard ("Return"));
    ASSERT_TRUE (fmtest::pressKeyOnKeyboard ("Escape"));
    EXPECT_TRUE (fmtest::pumpUntil ([&] { return shown == nullptr; }));
    ASSERT_TRUE (fmtest::pumpUntil ([&] { return opener.allEnded(); }));
    EXPECT_EQ (opener.opened(), juce::String());
}

// A click opens its link without giving it the keys: no ring after a click, and Return then opens nothing more.
TEST_F (MainMenuDialogsTest, AClickOnALinkDoesNotGiveItTheKeys)
{
    editor->toFront (true);
    ASSERT_TRUE (fmtest::pumpUntil ([&] { return editor->getPeer()->isFocused(); }));
    fmtest::StandInOpener opener;
    const auto expected = juce::String (cmn::AboutPanel::communityUrl) + "\n";

    auto* panel = cmn::showAboutPanel (*editor);
    fmtest::drainMessages();
    juce::Component::SafePointer<cmn::FullClientDialog> shown (overlay());
    ASSERT_NE (shown, nullptr);

    auto& link = panel->communityButton;
    ASSERT_TRUE (fmtest::clickOnDisplay (link, link.getLocalBounds().getCentre()));
    ASSERT_TRUE (fmtest::pumpUntil ([&] { return opener.opened().isNotEmpty() && opener.allEnded(); }));
    EXPECT_EQ (opener.opened(), expected);
    EXPECT_FALSE (link.hasKeyboardFocus (false));
    EXPECT_FALSE (showsFocus (*panel, link));
    keepPicture ("about_clicked");

    ASSERT_TRUE (fmtest::pressKeyOnKeyboard ("Return"));
    ASSERT_TRUE (fmtest::pressKeyOnKeyboard ("Escape"));
    EXPECT_TRUE (fmtest::pumpUntil ([&] { return shown == nullptr; }));
    ASSERT_TRUE (fmtest::pumpUntil ([&] { return opener.allEnded(); }));
    EXPECT_EQ (opener.opened(), expected);
}

// One click, one thing done, however quick the second: a double click on a link of the about panel opens it once,
// and one on "License" opens the licence and selects nothing where the second press lands on its text. Presses
// through the editor's window, the second 120 and then 250 ms after the first, each pair at a spot of its own;
// a stand-in for the browser.
TEST_F (MainMenuDialogsTest, ADoubleClickInTheAboutPanelDoesWhatOneClickDoes)
{
    const fmtest::ScopedDoubleClickTime generous (3000);
    fmtest::StandInOpener opener;
    auto* panel = cmn::showAboutPanel (*editor);
    fmtest::drainMessages();
    ASSERT_NE (overlay(), nullptr);

    auto now = juce::Time::currentTimeMillis();
    const auto doubleClick = [&] (juce::Component& c, int x, int gap)
    {
        const auto at = editor->getLocalPoint (&c, juce::Point<int> (x, c.getHeight() / 2));
        ASSERT_TRUE (fmtest::clickThroughPeer (*editor, at, now += 10000));
        ASSERT_TRUE (fmtest::clickThroughPeer (*editor, at + juce::Point<int> (2, 1), now += gap));
    };

    doubleClick (panel->communityButton, 60, 120);
    doubleClick (panel->communityButton, 260, 250);
    ASSERT_TRUE (fmtest::pumpUntil ([&] { return opener.allEnded(); }));
    const auto once = juce::String (cmn::AboutPanel::communityUrl) + "\n";
    EXPECT_EQ (opener.opened(), once + once) << "each double click opened the link once";

    auto& text = panel->licensePanel.textView;
    for (const auto& [x, gap] : {std::pair{40, 120}, std::pair{90, 250}})
    {
        SCOPED_TRACE (gap);
        panel->showLicense (false);
        doubleClick (panel->licenseButton, x, gap);
        EXPECT_TRUE (panel->licensePanel.isVisible());
        EXPECT_TRUE (text.getHighlightedRegion().isEmpty())
            << "the second press selected \"" << text.getHighlightedText() << "\" in the licence";
    }
    closeOverlays();
}

// Ctrl+Up and Ctrl+Down collapse and expand the knob panel only where the player sees it: behind a dialog the keys,
// which its controls leave, change nothing.
TEST_F (MainMenuDialogsTest, CtrlUpAndDownChangeTheKnobPanelOnlyWhenNoDialogCoversIt)
{
    auto* frame =
        dynamic_cast<cmn::PluginControlPanelFrame*> (dynamic_cast<cmn::PluginEditor&> (*editor).getControlPanelFrame());
    ASSERT_NE (frame, nullptr);
    const juce::KeyPress up (juce::KeyPress::upKey, juce::ModifierKeys::ctrlModifier, 0);
    const juce::KeyPress down (juce::KeyPress::downKey, juce::ModifierKeys::ctrlModifier, 0);
    const auto press = [&] (const juce::KeyPress& key) { editor->getPeer()->handleKeyPress (key); };

    for (const auto& [what, show] :
         {std::pair<const char*, std::function<void()>>{"settings", [&] { cmn::showSettingsDialog (*editor); }},
          std::pair<const char*, std::function<void()>>{"about", [&] { cmn::showAboutPanel (*editor); }}})
    {
        SCOPED_TRACE (what);
        show();
        fmtest::drainMessages();
        ASSERT_NE (overlay(), nullptr);
        press (up);
        EXPECT_FALSE (frame->isCollapsed());
        closeOverlays();

        // Seen, it answers; behind the dialog the collapsed panel stays collapsed.
        press (up);
        ASSERT_TRUE (frame->isCollapsed());
        show();
        fmtest::drainMessages();
        press (down);
        EXPECT_TRUE (frame->isCollapsed());
        closeOverlays();
        press (down);
        EXPECT_FALSE (frame->isCollapsed());
    }
}

TEST_F (MainMenuDialogsTest, TheUpdateCheckTellsWhatItFoundOverTheEditor)
{
    // An ordinary build probes closed loopback ports: the notice over the editor, and no query.
    {
        cmn::EditorUpdateCheck check (*editor);
        EXPECT_EQ (check.checkForLatestUpdate(), cmn::UpdateCheckStart::noInternet);
        ASSERT_NE (check.getChecker(), nullptr);
        EXPECT_FALSE (check.getChecker()->isChecking());
        auto* box = overlayContent<cmn::FullClientDialog::MessageBox>();
        ASSERT_NE (box, nullptr);
        EXPECT_EQ (box->getButtons()[0]->getButtonText(), "Okay");
        keepPicture ("update_no_internet");
        closeOverlays();
    }

    fmtest::LoopbackHttpServer probe, host;
    probe.setReply (200, "{}");

    // What a finished check found is shown over the editor, with "Okay"; a failed one never says "up to date".
    struct Case
    {
        int status;
        cmn::PluginLatestVersionChecker::Outcome outcome;
        const char* picture;
    };
    for (const auto& c : {Case{200, cmn::PluginLatestVersionChecker::Outcome::upToDate, "update_up_to_date"},
                          Case{404, cmn::PluginLatestVersionChecker::Outcome::couldNotCheck, "update_could_not_check"}})
    {
        host.setReply (c.status, "{\"Linux\": {\"version\": \"1.0.0\", \"url\": \"https://example.invalid/get\"}}");
        cmn::EditorUpdateCheck check (*editor);
        check.probeUrls = {probe.url ("/")};
        check.queryUrl = host.url ("/Kestrum-FuzzMarlin.json");
        EXPECT_EQ (check.checkForLatestUpdate(), cmn::UpdateCheckStart::started);
        ASSERT_TRUE (fmtest::pumpUntil ([&] { return overlay() != nullptr; }, 20000)) << c.status;
        EXPECT_EQ (check.getChecker()->getOutcome(), c.outcome);
        auto* box = overlayContent<cmn::FullClientDialog::MessageBox>();
        ASSERT_NE (box, nullptr);
        EXPECT_EQ (box->getButtons()[0]->getButtonText(), "Okay");
        keepPicture (c.picture);
        closeOverlays();
    }

    // An editor closed while its check runs: the check goes with it and tells nobody.
    auto closing = std::make_unique<cmn::EditorUpdateCheck> (*editor);
    closing->probeUrls = {probe.url ("/")};
    closing->queryUrl = host.url ("/Kestrum-FuzzMarlin.json");
    EXPECT_EQ (closing->checkForLatestUpdate(), cmn::UpdateCheckStart::started);
    closing.reset();
    fmtest::pumpMessages (1500); // past the evaluation's second
    EXPECT_EQ (overlay(), nullptr);
}
