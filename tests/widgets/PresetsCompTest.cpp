#include <gtest/gtest.h>

#include "core/AppAdapter.h"
#include "plugin/FuzzMarlinProcessor.h"
#include "presets/ProductPresetManager.h"
#include "support/DisplayClipboardLock.h"
#include "support/DisplayInput.h"
#include "support/JuceTestEnvironment.h"
#include "support/ScopedTempHome.h"
#include "widgets/FakeSystemDialogs.h"
#include "widgets/PresetsComp.h"
#include "widgets/WidgetTestSupport.h"

#include <iostream>

namespace
{
struct MenuEntry
{
    int id;
    juce::String text;
    bool isSubMenu;
};

/** Every item of the menu and its submenus, depth first, as the menu shows them. */
std::vector<MenuEntry> entriesOf (juce::PopupMenu& menu)
{
    std::vector<MenuEntry> entries;
    for (juce::PopupMenu::MenuItemIterator it (menu, true); it.next();)
    {
        const auto& item = it.getItem();
        if (!item.isSeparator)
            entries.push_back ({item.itemID, item.text, item.subMenu != nullptr});
    }
    return entries;
}

/** Runs a program to its end while this process answers the display's requests (the clipboard's owner must). */
// Runs another program while this one keeps answering the display (the clipboard is served from its messages).
// On a busy machine the other program may take long to be scheduled at all: the limit only bounds a failure.
bool runPumping (const juce::StringArray& args)
{
    juce::ChildProcess child;
    if (!child.start (args, 0))
        return false;
    const auto finished = fmtest::pumpUntil ([&] { return !child.isRunning(); }, 120000);
    if (!finished)
        child.kill();
    return finished && child.getExitCode() == 0;
}

juce::PopupMenu::Item* findItem (juce::PopupMenu& menu, const juce::String& text)
{
    for (juce::PopupMenu::MenuItemIterator it (menu, true); it.next();)
        if (it.getItem().text == text && it.getItem().subMenu == nullptr)
            return &it.getItem();
    return nullptr;
}

struct PresetBarFixture : ::testing::Test
{
    fmtest::ScopedTempHome home;
    std::unique_ptr<FuzzMarlinProcessor> processor = std::make_unique<FuzzMarlinProcessor>();
    std::unique_ptr<krm::PresetsComp> bar;
    fmtest::FakeSystemDialogs* dialogs = nullptr;

    void SetUp() override
    {
        bar = std::make_unique<krm::PresetsComp> (presets());
        auto fake = std::make_unique<fmtest::FakeSystemDialogs>();
        dialogs = fake.get();
        bar->setSystemDialogs (std::move (fake));
        bar->setSize (300, 30);
    }

    void TearDown() override
    {
        bar.reset();
        processor.reset();
    }

    pdb::PresetManager& presets() { return *static_cast<pdb::PresetManager*> (processor->getPresetManager()); }
    juce::PopupMenu& menu() { return *bar->getComboBox().getRootMenu(); }

    bool choose (const juce::String& text)
    {
        auto* item = findItem (menu(), text);
        if (item == nullptr || !item->action)
            return false;
        auto action = item->action; // the action may rebuild the menu it lives in
        action();
        return true;
    }

    const krm::Preset* byName (const juce::String& name)
    {
        for (const auto& [key, p] : presets().getLibrary())
            if (p.name == name)
                return &p;
        return nullptr;
    }

    juce::String comboText()
    {
        bar->handleUpdateNowIfNeeded();
        return bar->getComboBox().getText();
    }

    juce::File userFolder() { return presets().getUserPresetFolder(); }

    juce::File writeUserPreset (const juce::String& name, const juce::String& category = {})
    {
        auto state = presets().getCurrentStateXml();
        krm::Preset p (name, "User", state.get(), category);
        const auto file = presets().getPresetFile ("User", category, name);
        p.saveToFile (file);
        presets().rescanPresetFolder (userFolder());
        return file;
    }
};
} // namespace

TEST_F (PresetBarFixture, ShowsTheCurrentNameWithAMarkWhileModified)
{
    EXPECT_EQ (comboText(), "Default");
    EXPECT_EQ (bar->getComboBox().getTooltip(), "Use this menu to save and load plugin presets");
    EXPECT_EQ (bar->getComboBox().getTextWhenNothingSelected(), "No Preset selected...");

    presets().setPresetDirty (true);
    EXPECT_TRUE (fmtest::pumpUntil ([&] { return comboText() == "Default*"; })) << comboText();

    presets().loadPreset (*byName ("Blastodon"), nullptr);
    EXPECT_EQ (comboText(), "Blastodon");
}

TEST_F (PresetBarFixture, ArrowKeysStepThroughThePresetsOnlyWithoutModifiers)
{
    auto& combo = bar->getComboBox();
    EXPECT_TRUE (combo.keyPressed (juce::KeyPress (juce::KeyPress::downKey)));
    EXPECT_EQ (presets().getCurrentPreset()->name, "Blastodon");
    EXPECT_TRUE (combo.keyPressed (juce::KeyPress (juce::KeyPress::rightKey)));
    EXPECT_EQ (presets().getCurrentPreset()->name, "Blaze Cannon");
    EXPECT_TRUE (combo.keyPressed (juce::KeyPress (juce::KeyPress::upKey)));
    EXPECT_TRUE (combo.keyPressed (juce::KeyPress (juce::KeyPress::leftKey)));
    EXPECT_EQ (presets().getCurrentPreset()->name, "Default");

    EXPECT_FALSE (combo.keyPressed (juce::KeyPress (juce::KeyPress::downKey, juce::ModifierKeys::shiftModifier, 0)));
    EXPECT_FALSE (combo.keyPressed (juce::KeyPress ('a')));
    EXPECT_EQ (presets().getCurrentPreset()->name, "Default");

    // Each step is one undoable load.
    EXPECT_TRUE (processor->undoManager.undo());
    EXPECT_EQ (presets().getCurrentPreset()->name, "Blastodon");
}

TEST_F (PresetBarFixture, MenuListsVendorsCategoriesAndActionsWithTheirIds)
{
    writeUserPreset ("Lead");
    auto entries = entriesOf (menu());

    // Factory presets: ids = key + 1 in the "Kestrum" submenu, the "Factory" category first, then "Default".
    ASSERT_GE (entries.size(), 25u);
    EXPECT_EQ (entries[0].text, "Kestrum");
    EXPECT_TRUE (entries[0].isSubMenu);
    EXPECT_EQ (entries[1].text, "Factory");
    EXPECT_EQ (entries[2].text, "Blastodon");
    EXPECT_EQ (entries[2].id, 2);
    EXPECT_EQ (entries[21].text, "Wrathborn");
    EXPECT_EQ (entries[21].id, 21);
    EXPECT_EQ (entries[22].text, "Default");
    EXPECT_EQ (entries[22].id, 1);
    EXPECT_EQ (entries[23].text, "User");
    EXPECT_EQ (entries[24].text, "Lead");
    EXPECT_EQ (entries[24].id, 1000001);

    auto tail = [&]
    {
        juce::StringArray texts;
        for (auto& e : entriesOf (menu()))
            if (e.id > 1000001)
                texts.add (juce::String (e.id) + " " + e.text);
        return texts.joinIntoString ("|");
    };

    // A factory preset offers no save or delete of its own.
    EXPECT_EQ (tail(), "1000002 Reset|1000003 Save Preset As|1000004 Copy Current Preset|1000005 Paste Preset|"
                       "1000006 Load Preset From File|1000007 Go to Preset Folder...|1000008 Choose Preset Folder...");

    presets().loadPreset (presets().getLibrary().at (1000000), nullptr);
    EXPECT_EQ (tail(), "1000002 Reset|1000003 Save Preset As|1000004 Save Preset|1000005 Delete Preset|"
                       "1000006 Copy Current Preset|1000007 Paste Preset|1000008 Load Preset From File|"
                       "1000009 Go to Preset Folder...|1000010 Choose Preset Folder...");

    // Choosing a preset item loads it.
    ASSERT_TRUE (choose ("Wrathborn"));
    EXPECT_EQ (presets().getCurrentPreset()->name, "Wrathborn");
}

TEST_F (PresetBarFixture, CopyAndPasteRoundTripThroughTheSystemClipboard)
{
    const fmtest::DisplayClipboardLock clipboard;
    presets().loadPreset (*byName ("Thunder Lizard"), nullptr);
    ASSERT_TRUE (choose ("Copy Current Preset"));

    const auto copied = juce::SystemClipboard::getTextFromClipboard();
    EXPECT_TRUE (copied.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n<Preset"));
    EXPECT_TRUE (copied.contains ("name=\"Thunder Lizard\""));
    EXPECT_TRUE (copied.contains ("<effect_chain"));

    presets().loadPreset (*byName ("Default"), nullptr);
    const auto defaultState = presets().getCurrentStateXml();

    ASSERT_TRUE (choose ("Paste Preset"));
    EXPECT_EQ (presets().getCurrentPreset()->name, "Thunder Lizard");
    EXPECT_FALSE (presets().getCurrentStateXml()->isEquivalentTo (defaultState.get(), false));
    EXPECT_EQ (comboText(), "Thunder Lizard");
    EXPECT_TRUE (processor->undoManager.undo());
    EXPECT_EQ (presets().getCurrentPreset()->name, "Default");
    EXPECT_TRUE (dialogs->warnings.empty());

    // Through the display's clipboard, to and from another program.
    if (!juce::File ("/usr/bin/xclip").existsAsFile())
        GTEST_SKIP() << "xclip is not installed (scripts/install-deps.sh installs it)";

    const auto folder = juce::File::createTempFile ("clip");
    folder.createDirectory();
    const auto readBack = folder.getChildFile ("read.xml");

    // The other program asks for the clipboard, and this process answers from its messages. In two of seven runs
    // of the whole suite (never alone, never since) the first asking program waited for an answer until it was
    // stopped; a second one was not tried then. Each try is bounded, and what the display says of the clipboard's
    // owner is told with a failed one.
    const auto ownerAfterCopy = fmtest::getClipboardOwnerOnDisplay();
    bool read = false;
    for (int attempt = 1; attempt <= 3 && !read; ++attempt)
    {
        read = runPumping (
            {"sh", "-c", "timeout 40 xclip -selection clipboard -o > '" + readBack.getFullPathName() + "'"});
        if (!read)
            std::cerr << "reading the clipboard from another program failed (try " << attempt << "); its owner is "
                      << fmtest::getClipboardOwnerOnDisplay() << ", after the copy " << ownerAfterCopy << std::endl;
    }
    ASSERT_TRUE (read);
    EXPECT_EQ (readBack.loadFileAsString(), copied);

    const auto wrathborn = folder.getChildFile ("wrathborn.xml");
    wrathborn.replaceWithText (byName ("Wrathborn")->createXml()->toString());
    ASSERT_TRUE (runPumping ({"xclip", "-selection", "clipboard", "-i", wrathborn.getFullPathName()}));

    // xclip serves the clipboard from a process of its own, which may take long to own it and to answer on a busy
    // machine. The framework waits 200 ms for an answer and then reads the primary selection (still this process's
    // copy), so a paste can come too early: it is tried until the other program's preset arrives.
    ASSERT_TRUE (fmtest::pumpUntil (
        [&]
        {
            return juce::SystemClipboard::getTextFromClipboard().contains ("Wrathborn") && choose ("Paste Preset") &&
                   presets().getCurrentPreset()->name == "Wrathborn";
        },
        120000))
        << presets().getCurrentPreset()->name;

    juce::SystemClipboard::copyTextToClipboard ({}); // the other program lets go of the clipboard and ends
    folder.deleteRecursively();
}

TEST_F (PresetBarFixture, PastedTextIsOutsideInput)
{
    const fmtest::DisplayClipboardLock clipboard;
    const auto current = presets().getCurrentPreset();

    // Not XML, or XML with a DOCTYPE: nothing happens.
    for (const auto* text : {"hello", "", "<!DOCTYPE x [<!ENTITY a \"b\">]><Preset name=\"&a;\"/>"})
    {
        juce::SystemClipboard::copyTextToClipboard (text);
        ASSERT_TRUE (choose ("Paste Preset"));
    }
    // A good preset padded past the size cap of preset files: refused before it is parsed.
    juce::SystemClipboard::copyTextToClipboard (
        byName ("Blastodon")->createXml()->toString() +
        juce::String::repeatedString (" ", (int) krm::PresetFileHeader::maxTextLength));
    ASSERT_TRUE (choose ("Paste Preset"));
    fmtest::drainMessages();
    EXPECT_EQ (presets().getCurrentPreset(), current);
    EXPECT_TRUE (dialogs->warnings.empty());

    // Another product's preset: a warning, on the next turn of the message loop.
    juce::SystemClipboard::copyTextToClipboard (
        "<Preset name=\"X\" plugin=\"Other\" vendor=\"V\" version=\"1.0.0\"><effect_chain/></Preset>");
    ASSERT_TRUE (choose ("Paste Preset"));
    EXPECT_TRUE (dialogs->warnings.empty());
    ASSERT_TRUE (fmtest::pumpUntil ([&] { return !dialogs->warnings.empty(); }));
    fmtest::drainMessages();
    ASSERT_EQ (dialogs->warnings.size(), 1u);
    EXPECT_EQ (dialogs->warnings[0].title, "Preset Load Failure");
    EXPECT_EQ (dialogs->warnings[0].message, "Unable to load preset!");

    // A "preset_file" naming a real file never becomes the held preset's file.
    const auto victim = writeUserPreset ("Victim");
    auto xml = byName ("Blastodon")->createXml();
    xml->setAttribute ("preset_file", victim.getFullPathName());
    juce::SystemClipboard::copyTextToClipboard (xml->toString());
    ASSERT_TRUE (choose ("Paste Preset"));
    ASSERT_NE (presets().getHeldPreset(), nullptr);
    EXPECT_EQ (presets().getHeldPreset()->file, juce::File());
    EXPECT_EQ (presets().getCurrentPreset()->name, "Blastodon");
    EXPECT_TRUE (victim.existsAsFile());
}

TEST_F (PresetBarFixture, SavingUnderATypedNameMakesTheNewPresetCurrent)
{
    ASSERT_TRUE (choose ("Save Preset As"));
    auto& editor = bar->getNameEditor();
    EXPECT_TRUE (editor.isVisible());
    EXPECT_EQ (editor.getText(), "MyPreset");
    EXPECT_EQ (editor.getHighlightedText(), "MyPreset");

    editor.setText ("Lead");
    editor.onReturnKey();
    EXPECT_FALSE (editor.isVisible());

    const auto file = userFolder().getChildFile ("Lead.fuzzmarlin_preset");
    EXPECT_TRUE (file.existsAsFile());
    ASSERT_NE (presets().getCurrentPreset(), nullptr);
    EXPECT_EQ (presets().getCurrentPreset()->name, "Lead");
    EXPECT_EQ (presets().getCurrentPreset()->file, file);
    EXPECT_EQ (comboText(), "Lead");

    // Escape and an empty name save nothing.
    for (const auto* typed : {"Escaped", "  "})
    {
        bar->saveUserPreset();
        editor.setText (typed);
        if (juce::String (typed) == "Escaped")
            editor.onEscapeKey();
        else
            editor.onReturnKey();
        EXPECT_FALSE (editor.isVisible());
    }
    EXPECT_EQ (userFolder().findChildFiles (juce::File::findFiles, true, "*.fuzzmarlin_preset").size(), 1);
    EXPECT_EQ (comboText(), "Lead");
}

TEST_F (PresetBarFixture, ASaveThatCannotBeWrittenChangesNothing)
{
    presets().loadPreset (*byName ("Blastodon"), nullptr);
    presets().setPresetDirty (true);
    const auto* before = presets().getCurrentPreset();

    // A folder where the file would go, and a name leading out of the user folder.
    userFolder().getChildFile ("Blocked.fuzzmarlin_preset").getChildFile ("keep").create();
    bar->savePresetToFile ("Blocked.fuzzmarlin_preset");
    bar->savePresetToFile ("../../Escaped.fuzzmarlin_preset");

    ASSERT_EQ (dialogs->warnings.size(), 2u);
    EXPECT_EQ (dialogs->warnings[0].title, "Preset Saving");
    EXPECT_EQ (dialogs->warnings[0].message, "Unable to save preset!");
    EXPECT_EQ (presets().getCurrentPreset(), before);
    EXPECT_TRUE (presets().isPresetDirty());
    EXPECT_FALSE (
        userFolder().getParentDirectory().getParentDirectory().getChildFile ("Escaped.fuzzmarlin_preset").exists());
}

TEST_F (PresetBarFixture, DeletingAsksFirstAndNeedsTheFileInTheUserFolder)
{
    const auto file = writeUserPreset ("Doomed");
    presets().loadPreset (presets().getLibrary().at (1000000), nullptr);

    dialogs->answers = {false};
    ASSERT_TRUE (choose ("Delete Preset"));
    ASSERT_EQ (dialogs->questions.size(), 1u);
    EXPECT_EQ (dialogs->questions[0].title, "Preset Deletion");
    EXPECT_EQ (dialogs->questions[0].message,
               "Are you sure you want to delete this preset? This operation cannot be undone.");
    EXPECT_TRUE (file.existsAsFile());

    ASSERT_TRUE (choose ("Delete Preset"));
    EXPECT_FALSE (file.exists());
    EXPECT_EQ (presets().getCurrentPreset(), presets().getDefaultPreset());
    EXPECT_EQ (presets().getLibrary().count (1000000), 0u);

    // A preset whose file went away outside the program.
    const auto gone = writeUserPreset ("Gone");
    presets().loadPreset (presets().getLibrary().at (1000000), nullptr);
    gone.deleteFile();
    ASSERT_TRUE (choose ("Delete Preset"));
    ASSERT_EQ (dialogs->warnings.size(), 1u);
    EXPECT_EQ (dialogs->warnings[0].message, "Unable to find preset file!");
}

// The bar's own delete question is the framework's alert window, a desktop window of its own: Escape there is Cancel
// and keeps the file, Return is OK and deletes it, with the keys sent where the display sends a keyboard's keys.
TEST_F (PresetBarFixture, EscapeInTheDeleteQuestionKeepsTheFileAndReturnDeletesIt)
{
    bar->setSystemDialogs (krm::SystemDialogs::createDefault());
    dialogs = nullptr;
    fmtest::DesktopWindow window (400, 100);
    window.addAndMakeVisible (*bar);
    window.toFront (true);
    ASSERT_TRUE (fmtest::pumpUntil ([&] { return window.getPeer()->isFocused(); }));

    auto openAlert = []() -> juce::AlertWindow*
    {
        auto& desktop = juce::Desktop::getInstance();
        for (int i = 0; i < desktop.getNumComponents(); ++i)
            if (auto* alert = dynamic_cast<juce::AlertWindow*> (desktop.getComponent (i)); alert && alert->isShowing())
                return alert;
        return nullptr;
    };

    struct Case
    {
        const char* key;
        bool keeps;
    };
    for (const auto& c : {Case{"Escape", true}, Case{"Return", false}})
    {
        SCOPED_TRACE (c.key);
        const auto file = writeUserPreset ("Doomed");
        presets().loadPreset (presets().getLibrary().at (1000000), nullptr);

        ASSERT_TRUE (choose ("Delete Preset"));
        ASSERT_TRUE (fmtest::pumpUntil ([&] { return openAlert() != nullptr; }));
        juce::Component::SafePointer<juce::AlertWindow> alert (openAlert());
        EXPECT_EQ (alert->getName(), "Preset Deletion");

        // Watched without asking the display anything: a reply read now would take the key into the framework's
        // queue unseen (isShowing asks whether the window is minimised).
        ASSERT_TRUE (fmtest::pressKeyOnKeyboard (c.key));
        ASSERT_TRUE (fmtest::pumpUntil ([&] { return alert == nullptr || !alert->isCurrentlyModal(); }))
            << "the key left the question open";
        fmtest::drainMessages();
        EXPECT_EQ (file.existsAsFile(), c.keeps);
        EXPECT_EQ (presets().getCurrentPreset()->name, c.keeps ? "Doomed" : presets().getDefaultPreset()->name);
    }
    window.removeChildComponent (bar.get());
}

TEST_F (PresetBarFixture, FolderEntriesUseTheChooserAndTheFileBrowser)
{
    ASSERT_TRUE (choose ("Go to Preset Folder..."));
    ASSERT_EQ (dialogs->revealed.size(), 1u);
    EXPECT_EQ (dialogs->revealed[0], userFolder());

    const auto chosen = home.getHome().getChildFile ("Elsewhere");
    chosen.createDirectory();
    dialogs->choices = {chosen};
    ASSERT_TRUE (choose ("Choose Preset Folder..."));
    EXPECT_EQ (dialogs->choosers.back().title, "Choose User Preset Folder");
    EXPECT_EQ (presets().getUserPresetFolder(), chosen);

    // Loading a file: a file of another product gives the warning.
    const auto foreign = chosen.getChildFile ("foreign.fuzzmarlin_preset");
    foreign.replaceWithText ("<Preset name=\"X\" plugin=\"Other\" vendor=\"V\" version=\"1\"><a/></Preset>");
    dialogs->choices = {foreign};
    ASSERT_TRUE (choose ("Load Preset From File"));
    EXPECT_EQ (dialogs->choosers.back().title, "Load Preset");
    EXPECT_EQ (dialogs->choosers.back().message, "*.fuzzmarlin_preset");
    ASSERT_TRUE (fmtest::pumpUntil ([&] { return !dialogs->warnings.empty(); }));
    fmtest::drainMessages();
    ASSERT_EQ (dialogs->warnings.size(), 1u);
    EXPECT_EQ (dialogs->warnings[0].message, "Unable to load preset!");
}
