#include <gtest/gtest.h>

#include "chain/EffectsChain.h"
#include "look/IconGlyphs.h"
#include "look/MainToolbarButton.h"
#include "plugin/FuzzMarlinProcessor.h"
#include "presets/ProductPresetManager.h"
#include "support/DisplayInput.h"
#include "support/JuceTestEnvironment.h"
#include "support/ScopedTempHome.h"
#include "support/Snapshots.h"
#include "widgets/FakeSystemDialogs.h"
#include "widgets/FullClientDialog.h"
#include "widgets/ProductPresetsComp.h"
#include "widgets/WidgetTestSupport.h"

#include <deque>
#include <unistd.h>

namespace
{
/** The product bar with its overlay boxes recorded and answered from a queue (OK by default). */
class RecordingBar : public pdb::PresetsComp
{
public:
    using pdb::PresetsComp::PresetsComp;

    void showOverlayMessage (const juce::String& text) override
    {
        messages.add (text);
        if (realBoxes)
            pdb::PresetsComp::showOverlayMessage (text);
    }

    void askOverlayQuestion (const juce::String& question, std::function<void()> onConfirm) override
    {
        questions.add (question);
        if (realBoxes)
        {
            pdb::PresetsComp::askOverlayQuestion (question, std::move (onConfirm));
            return;
        }
        const auto ok = answers.empty() || answers.front();
        if (!answers.empty())
            answers.pop_front();
        if (ok)
            onConfirm();
    }

    juce::StringArray messages, questions;
    std::deque<bool> answers;
    bool realBoxes = false;
};

using Strip = pdb::PresetsComp::PresetActionToolbar;

struct ProductBarFixture : ::testing::Test
{
    fmtest::ScopedTempHome home;
    std::unique_ptr<FuzzMarlinProcessor> processor = std::make_unique<FuzzMarlinProcessor>();
    std::unique_ptr<juce::AudioProcessorEditor> editor;
    std::unique_ptr<RecordingBar> bar;
    fmtest::FakeSystemDialogs* dialogs = nullptr;

    void SetUp() override
    {
        editor.reset (processor->createEditor());
        editor->setSize (1200, 800);
        bar = std::make_unique<RecordingBar> (presets());
        auto fake = std::make_unique<fmtest::FakeSystemDialogs>();
        dialogs = fake.get();
        bar->setSystemDialogs (std::move (fake));
        editor->addAndMakeVisible (*bar);
        bar->setBounds (370, 2, 460, 36);
        bar->getActionToolbar().setSize (300, 32);
    }

    void TearDown() override
    {
        cmn::FullClientDialog::closeAll (*editor);
        bar.reset();
        editor.reset();
        processor.reset();
    }

    pdb::PresetManager& presets() { return *static_cast<pdb::PresetManager*> (processor->getPresetManager()); }
    juce::PopupMenu& menu() { return *bar->getComboBox().getRootMenu(); }

    const krm::Preset* byName (const juce::String& name)
    {
        for (const auto& [key, p] : presets().getLibrary())
            if (p.name == name)
                return &p;
        return nullptr;
    }

    juce::File writeUserPreset (const juce::String& name, const juce::String& category = {})
    {
        auto state = presets().getCurrentStateXml();
        krm::Preset p (name, "User", state.get(), category);
        const auto file = presets().getPresetFile ("User", category, name);
        p.saveToFile (file);
        presets().rescanPresetFolder (presets().getUserPresetFolder());
        return file;
    }

    static void press (juce::Button& button)
    {
        button.triggerClick();
        fmtest::drainMessages();
    }

    /** Types into the search box; the window hears of it on the next turn of the message loop. */
    void typeSearch (const juce::String& text)
    {
        bar->getSearchWindow().getContent().getSearchBox().setText (text, true);
        fmtest::drainMessages();
    }

    void loadUserPreset (const juce::String& name) { presets().loadPreset (*byName (name), nullptr); }

    /** Clicks a strip button as the user would: the action runs on the next turn of the message loop. */
    void click (Strip::ButtonIndex index)
    {
        bar->getActionToolbar().getButton (index).triggerClick();
        fmtest::drainMessages();
    }

    /** The top level of the menu: "-" for a separator, "[strip]", ">Title" for a submenu, else "id text". */
    juce::String topLevel()
    {
        juce::StringArray parts;
        for (juce::PopupMenu::MenuItemIterator it (menu(), false); it.next();)
        {
            const auto& item = it.getItem();
            if (item.isSeparator)
                parts.add ("-");
            else if (item.customComponent != nullptr)
                parts.add ("[strip " + juce::String (item.itemID) + "]");
            else if (item.subMenu != nullptr)
                parts.add (">" + item.text);
            else
                parts.add (juce::String (item.itemID) + " " + item.text);
        }
        return parts.joinIntoString ("|");
    }

    cmn::FullClientDialog* findOverlayDialog()
    {
        for (auto* c : editor->getChildren())
            if (auto* d = dynamic_cast<cmn::FullClientDialog*> (c))
                return d;
        return nullptr;
    }

    /** Waits until the message or question over the editor has been on screen long enough to take Return. */
    bool waitUntilTheBoxTakesKeys()
    {
        return fmtest::pumpUntil (
            [this]
            {
                auto* dialog = findOverlayDialog();
                auto* box = dialog != nullptr ? dynamic_cast<cmn::FullClientDialog::MessageBox*> (dialog->getContent())
                                              : nullptr;
                return box != nullptr && box->takesKeys();
            });
    }

    float driveSustain()
    {
        for (auto* node : processor->getChain().getNodes())
            if (node->getTypeUid() == "B3611F91-7CE6-484D-A065-B1A6A030CDF4")
                return node->getParameters().getRawParameterValue ("sustain")->load();
        return -1.0f;
    }

    /** Sets the drive's sustain and waits until the node's parameter state holds it (it takes values into its
        tree, and into the open undo step, on a timer). */
    void setDriveSustain (float value)
    {
        for (auto* node : processor->getChain().getNodes())
            if (node->getTypeUid() == "B3611F91-7CE6-484D-A065-B1A6A030CDF4")
                if (auto* p = node->getParameters().getParameter ("sustain"))
                {
                    p->setValueNotifyingHost (p->convertTo0to1 (value));
                    const auto tree = node->getParameters().state.getChildWithProperty ("id", "sustain");
                    const auto stored = p->convertFrom0to1 (p->getValue());
                    EXPECT_TRUE (fmtest::pumpUntil (
                        [&] { return std::abs ((float) tree.getProperty ("value") - stored) < 1.0e-6f; }));
                }
    }
};
} // namespace

TEST_F (ProductBarFixture, MenuIsStripFactoryPresetsThenUserPresets)
{
    EXPECT_EQ (topLevel(), "[strip -1]|-|>Factory|1 Default|-");

    // Factory presets by category, ids = key + 1.
    for (juce::PopupMenu::MenuItemIterator it (menu(), false); it.next();)
        if (it.getItem().text == "Factory")
        {
            juce::PopupMenu::MenuItemIterator sub (*it.getItem().subMenu);
            ASSERT_TRUE (sub.next());
            EXPECT_EQ (sub.getItem().text, "Blastodon");
            EXPECT_EQ (sub.getItem().itemID, 2);
        }

    writeUserPreset ("Lead");
    writeUserPreset ("Rhythm", "Crunchy");
    juce::XmlElement state ("effect_chain");
    presets().addPreset (krm::Preset ("Guest Tone", "Guest", &state));
    presets().notifyPresetListChanged();
    EXPECT_EQ (topLevel(), "[strip -1]|-|>Guest|>Factory|1 Default|-|>Crunchy|1000001 Lead|-");

    // A user part with categories only: submenus only.
    presets().getUserPresetFolder().getChildFile ("User/Lead.fuzzmarlin_preset").deleteFile();
    presets().rescanPresetFolder (presets().getUserPresetFolder());
    EXPECT_EQ (topLevel(), "[strip -1]|-|>Factory|1 Default|-|>Crunchy|-");

    // The strip's ideal size, and it does not trigger the menu when clicked.
    for (juce::PopupMenu::MenuItemIterator it (menu(), false); it.next();)
        if (it.getItem().customComponent != nullptr)
        {
            int w = 0, h = 0;
            it.getItem().customComponent->getIdealSize (w, h);
            EXPECT_EQ (w, 60);
            EXPECT_EQ (h, 32);
            EXPECT_FALSE (it.getItem().customComponent->isTriggeredAutomatically());
        }
}

TEST_F (ProductBarFixture, StripShowsSaveAndDeleteOnlyForUserPresets)
{
    auto& strip = bar->getActionToolbar();
    auto x = [&] (Strip::ButtonIndex i) { return strip.getButton (i).isVisible() ? strip.getButton (i).getX() : -1; };

    // A factory preset: reset, save as, open folder, search, 32 wide with gaps of 10, no hole.
    EXPECT_EQ (x (Strip::resetButton), 4);
    EXPECT_EQ (x (Strip::saveButton), -1);
    EXPECT_EQ (x (Strip::saveAsButton), 46);
    EXPECT_EQ (x (Strip::openFolderButton), 88);
    EXPECT_EQ (x (Strip::searchButton), 130);
    EXPECT_EQ (x (Strip::deleteButton), -1);

    writeUserPreset ("Lead");
    loadUserPreset ("Lead");
    EXPECT_EQ (x (Strip::resetButton), 4);
    EXPECT_EQ (x (Strip::saveButton), 46);
    EXPECT_EQ (x (Strip::saveAsButton), 88);
    EXPECT_EQ (x (Strip::openFolderButton), 130);
    EXPECT_EQ (x (Strip::searchButton), 172);
    EXPECT_EQ (strip.getButton (Strip::deleteButton).getBounds(), juce::Rectangle<int> (264, 0, 32, 32));

    const struct
    {
        Strip::ButtonIndex index;
        const juce::String& glyph;
        const char* tooltip;
    } buttons[] = {{Strip::saveButton, cmn::IconGlyphs::save, "Save preset"},
                   {Strip::saveAsButton, cmn::IconGlyphs::saveAs, "Save preset as"},
                   {Strip::deleteButton, cmn::IconGlyphs::trash, "Delete preset"},
                   {Strip::openFolderButton, cmn::IconGlyphs::folder, "Open Preset Folder"},
                   {Strip::resetButton, cmn::IconGlyphs::resetToDefaults, "Reset do defaults"},
                   {Strip::searchButton, cmn::IconGlyphs::search, "Search"}};
    for (const auto& b : buttons)
    {
        EXPECT_EQ (strip.getButton (b.index).getButtonText(), b.glyph);
        EXPECT_EQ (strip.getButton (b.index).getTooltip(), b.tooltip);
        EXPECT_FLOAT_EQ (strip.getButton (b.index).glyphScale, 1.5f);
    }

    EXPECT_EQ (bar->getPreviousButton()->getTooltip(), "Go to previous preset");
    EXPECT_EQ (bar->getNextButton()->getTooltip(), "Go to next preset");
    EXPECT_EQ (bar->getComboBox().getProperties()["Style"].toString(), "PresetSelector");
}

TEST_F (ProductBarFixture, AStripClickClosesThePopupAndOpensTheModalSaveWindow)
{
    editor->addToDesktop (0);
    editor->setVisible (true);
    ASSERT_TRUE (bar->getComboBox().isShowing());
    // A popup menu closes itself while no component of the process has the keyboard focus.
    bar->getComboBox().grabKeyboardFocus();
    ASSERT_TRUE (fmtest::pumpUntil ([this] { return bar->getComboBox().hasKeyboardFocus (false); }));
    bar->getComboBox().showPopup();
    fmtest::drainMessages();
    EXPECT_TRUE (bar->getComboBox().isPopupActive());
    ASSERT_GT (juce::ModalComponentManager::getInstance()->getNumModalComponents(), 0);

    click (Strip::saveAsButton);
    EXPECT_EQ (juce::ModalComponentManager::getInstance()->getNumModalComponents(), 0);

    auto& window = bar->getSaveWindow();
    auto& dialog = window.getContent();
    EXPECT_TRUE (window.isVisible());
    EXPECT_EQ (window.getBounds(), juce::Rectangle<int> (382, 271, 436, 258));
    EXPECT_EQ (window.getName(), "Preset Saving");
    EXPECT_EQ (dialog.getNameEditor().getText(), "MyPreset");
    EXPECT_EQ (dialog.getCategoryEditor().getText(), "");
    EXPECT_EQ (dialog.getNameLabel().getText(), "Name:");
    EXPECT_EQ (dialog.getCategoryLabel().getText(), "Category:");
    // The focus comes back to the window once the display has finished closing the menu.
    EXPECT_TRUE (fmtest::pumpUntil ([&] { return dialog.getNameEditor().hasKeyboardFocus (false); }));

    // The overlay covers the whole editor, dimmed.
    ASSERT_NE (window.getOverlay(), nullptr);
    EXPECT_TRUE (window.getOverlay()->isVisible());
    EXPECT_EQ (window.getOverlay()->getBounds(), editor->getLocalBounds());
    const auto pixel = window.getOverlay()->createComponentSnapshot ({5, 5, 2, 2}, false).getPixelAt (0, 0);
    EXPECT_EQ (pixel.getAlpha(), 0xbf);

    // Cancel hides it and saves nothing.
    press (dialog.getCancelButton());
    EXPECT_FALSE (window.isVisible());
    EXPECT_FALSE (window.getOverlay()->isVisible());
    EXPECT_TRUE (presets().getUserPresetFolder().findChildFiles (juce::File::findFiles, true).isEmpty());
}

TEST_F (ProductBarFixture, SaveAsWritesTheUserPresetAndNamesIt)
{
    click (Strip::saveAsButton);
    auto& dialog = bar->getSaveWindow().getContent();
    dialog.getNameEditor().setText ("Lead");
    dialog.getCategoryEditor().setText ("Crunchy");
    press (dialog.getOkButton());

    const auto file = presets().getUserPresetFolder().getChildFile ("User/Crunchy/Lead.fuzzmarlin_preset");
    EXPECT_TRUE (file.existsAsFile());
    EXPECT_FALSE (bar->getSaveWindow().isVisible());
    ASSERT_NE (presets().getCurrentPreset(), nullptr);
    EXPECT_EQ (presets().getCurrentPreset()->name, "Lead");
    bar->handleUpdateNowIfNeeded();
    EXPECT_EQ (bar->getComboBox().getText(), "Lead");
    EXPECT_TRUE (bar->questions.isEmpty());

    // Only spaces are a name too.
    click (Strip::saveAsButton);
    dialog.getNameEditor().setText ("   ");
    press (dialog.getOkButton());
    EXPECT_EQ (presets().getCurrentPreset()->name, "   ");
}

TEST_F (ProductBarFixture, AnEmptyNameIsRefusedWithAMessage)
{
    click (Strip::saveAsButton);
    auto& dialog = bar->getSaveWindow().getContent();
    dialog.getNameEditor().setText ({});
    press (dialog.getOkButton());

    EXPECT_TRUE (bar->getSaveWindow().isVisible());
    auto* box = findOverlayDialog();
    ASSERT_NE (box, nullptr);
    auto* message = dynamic_cast<cmn::FullClientDialog::MessageBox*> (box->getContent());
    ASSERT_NE (message, nullptr);
    ASSERT_EQ (message->getButtons().size(), 1);
    EXPECT_EQ (message->getButtons()[0]->getButtonText(), "Okay");
    EXPECT_TRUE (presets().getUserPresetFolder().findChildFiles (juce::File::findFiles, true).isEmpty());
}

TEST_F (ProductBarFixture, EditingRenamesOnlyAfterTheNewFileIsWritten)
{
    const auto oldFile = writeUserPreset ("Lead", "Crunchy");
    loadUserPreset ("Lead");

    click (Strip::saveButton);
    auto& dialog = bar->getSaveWindow().getContent();
    EXPECT_EQ (bar->getSaveWindow().getName(), "Preset Editing");
    EXPECT_EQ (dialog.getNameEditor().getText(), "Lead");
    EXPECT_EQ (dialog.getCategoryEditor().getText(), "Crunchy");

    // The same name and category: the file is rewritten, nothing asked.
    press (dialog.getOkButton());
    EXPECT_TRUE (oldFile.existsAsFile());
    EXPECT_TRUE (bar->questions.isEmpty());

    // Another category: the new file is there, the old one gone.
    click (Strip::saveButton);
    dialog.getCategoryEditor().setText ("Clean");
    press (dialog.getOkButton());
    const auto newFile = presets().getUserPresetFolder().getChildFile ("User/Clean/Lead.fuzzmarlin_preset");
    EXPECT_TRUE (newFile.existsAsFile());
    EXPECT_FALSE (oldFile.exists());
    EXPECT_EQ (presets().getCurrentPreset()->file, newFile);
    EXPECT_TRUE (bar->questions.isEmpty());
}

TEST_F (ProductBarFixture, OverwritingAnotherPresetAsksFirst)
{
    const auto other = writeUserPreset ("Other");
    juce::MemoryBlock before;
    other.loadFileAsData (before);
    auto contents = [] (const juce::File& f)
    {
        juce::MemoryBlock block;
        f.loadFileAsData (block);
        return block;
    };
    const auto lead = writeUserPreset ("Lead");
    loadUserPreset ("Lead");
    setDriveSustain (0.9f);

    // Editing "Lead" into "Other": cancelled, both files stay as they were.
    bar->answers = {false};
    click (Strip::saveButton);
    auto& dialog = bar->getSaveWindow().getContent();
    dialog.getNameEditor().setText ("Other");
    press (dialog.getOkButton());
    ASSERT_EQ (bar->questions.size(), 1);
    EXPECT_EQ (bar->questions[0], "You are about to overwrite an existing preset! Are you sure you want to continue?");
    EXPECT_EQ (contents (other), before);
    EXPECT_TRUE (lead.existsAsFile());
    EXPECT_EQ (presets().getCurrentPreset()->name, "Lead");

    // Confirmed: "Other" holds the new state, "Lead" is gone.
    click (Strip::saveButton);
    dialog.getNameEditor().setText ("Other");
    press (dialog.getOkButton());
    EXPECT_EQ (bar->questions.size(), 2);
    EXPECT_NE (contents (other), before);
    EXPECT_FALSE (lead.exists());
    EXPECT_EQ (presets().getCurrentPreset()->name, "Other");
}

// Two names too long for a file name that are cut to one file name are two names of one file, as two names that clean
// to one are: saving the second asks before the first one's file is overwritten.
TEST_F (ProductBarFixture, NamesCutToOneFileNameAskBeforeOverwriting)
{
    juce::String first, second;
    for (int i = 0; i < 120; ++i)
        first << juce::String (juce::CharPointer_UTF8 ("Ж"));
    second = first + juce::String (juce::CharPointer_UTF8 ("Д"));
    const auto file = writeUserPreset (first);
    ASSERT_TRUE (file.existsAsFile());
    ASSERT_EQ (presets().getPresetFile ("User", {}, second), file);
    juce::MemoryBlock before;
    file.loadFileAsData (before);

    bar->answers = {false};
    click (Strip::saveAsButton);
    auto& dialog = bar->getSaveWindow().getContent();
    dialog.getNameEditor().setText (second);
    press (dialog.getOkButton());
    ASSERT_EQ (bar->questions.size(), 1);
    juce::MemoryBlock after;
    file.loadFileAsData (after);
    EXPECT_EQ (after, before);
    EXPECT_EQ (krm::Preset::loadFromFile (file).name, first);
}

TEST_F (ProductBarFixture, AFailedSaveChangesNothing)
{
    const auto lead = writeUserPreset ("Lead");
    loadUserPreset ("Lead");
    setDriveSustain (0.8f);
    ASSERT_TRUE (fmtest::pumpUntil ([&] { return presets().isPresetDirty(); }));
    const auto* current = presets().getCurrentPreset();

    // The target is a folder with something in it: the write fails.
    presets().getUserPresetFolder().getChildFile ("User/Blocked.fuzzmarlin_preset/keep").create();
    click (Strip::saveButton);
    auto& dialog = bar->getSaveWindow().getContent();
    dialog.getNameEditor().setText ("Blocked");
    press (dialog.getOkButton());

    ASSERT_EQ (bar->messages.size(), 1);
    EXPECT_EQ (bar->messages[0], "Unable to save preset!");
    EXPECT_TRUE (lead.existsAsFile());
    EXPECT_EQ (presets().getCurrentPreset(), current);
    EXPECT_TRUE (presets().isPresetDirty());
    EXPECT_FLOAT_EQ (driveSustain(), 0.8f);
}

TEST_F (ProductBarFixture, DeleteAsksThenLoadsTheDefaultPreset)
{
    const auto file = writeUserPreset ("Doomed");
    loadUserPreset ("Doomed");

    // Through the real question box: "Okay" deletes.
    bar->realBoxes = true;
    click (Strip::deleteButton);
    ASSERT_EQ (bar->questions.size(), 1);
    // The question says which file goes.
    EXPECT_TRUE (bar->questions[0].startsWith (
        "Are you sure you want to delete this preset? This operation cannot be undone.\n\n"));
    EXPECT_TRUE (bar->questions[0].removeCharacters ("\n").endsWith (
        "Documents/Kestrum/Plugin_Presets/Kestrum-FuzzMarlin/User/Doomed.fuzzmarlin_preset"))
        << bar->questions[0];
    auto* box = findOverlayDialog();
    ASSERT_NE (box, nullptr);
    auto* question = dynamic_cast<cmn::FullClientDialog::MessageBox*> (box->getContent());
    ASSERT_NE (question, nullptr);
    ASSERT_EQ (question->getButtons().size(), 2);
    EXPECT_TRUE (file.existsAsFile());

    for (auto* button : question->getButtons())
        if (button->getButtonText() == "Okay")
            press (*button);
    EXPECT_TRUE (fmtest::pumpUntil ([&] { return !file.exists(); }));
    EXPECT_EQ (presets().getCurrentPreset(), presets().getDefaultPreset());
    EXPECT_EQ (presets().getLibrary().count (1000000), 0u);

    // A preset whose file is gone: the message, nothing else.
    bar->realBoxes = false;
    const auto gone = writeUserPreset ("Gone");
    loadUserPreset ("Gone");
    gone.deleteFile();
    bar->safeDeleteCurrentPreset();
    ASSERT_EQ (bar->messages.size(), 1);
    EXPECT_EQ (bar->messages[0], "Unable to find preset file!");
    EXPECT_EQ (presets().getCurrentPreset()->name, "Gone");
}

// Copies of one preset read apart in the menu by their files; a preset of a linked pack says where the pack is,
// in the save window (the save writes a copy) and when it is to be deleted (refused), and the pack stays as it was.
TEST_F (ProductBarFixture, CopiesReadApartAndALinkedPackSaysWhereItIs)
{
    const auto folder = presets().getUserPresetFolder();
    auto state = presets().getCurrentStateXml();
    for (const auto* path :
         {"User/Lead.fuzzmarlin_preset", "User/Lead (copy).fuzzmarlin_preset", "Old/Lead.fuzzmarlin_preset"})
    {
        krm::Preset copy ("Lead", "User", state.get());
        copy.uid = "{lead}";
        ASSERT_TRUE (copy.saveToFile (folder.getChildFile (path)));
    }
    presets().rescanPresetFolder (folder);
    EXPECT_EQ (topLevel(), "[strip -1]|-|>Factory|1 Default|-|1000001 Lead - Old/Lead|1000002 Lead - Lead (copy)|"
                           "1000003 Lead - User/Lead|-");

    // A pack linked into the user folder.
    const auto pack = home.getHome().getChildFile ("Shared/Pack");
    krm::Preset packed ("Riff", "User", state.get(), "Crunchy");
    ASSERT_TRUE (packed.saveToFile (pack.getChildFile ("Riff.fuzzmarlin_preset")));
    ASSERT_EQ (
        ::symlink (pack.getFullPathName().toRawUTF8(), folder.getChildFile ("Pack").getFullPathName().toRawUTF8()), 0);
    presets().rescanPresetFolder (folder);
    juce::MemoryBlock packBefore;
    ASSERT_TRUE (pack.getChildFile ("Riff.fuzzmarlin_preset").loadFileAsData (packBefore));
    loadUserPreset ("Riff");

    // Delete is refused, saying where the pack is; nothing is asked.
    click (Strip::deleteButton);
    EXPECT_TRUE (bar->questions.isEmpty());
    ASSERT_EQ (bar->messages.size(), 1);
    EXPECT_TRUE (bar->messages[0].startsWith ("This preset belongs to the linked pack at")) << bar->messages[0];
    EXPECT_TRUE (bar->messages[0].removeCharacters ("\n").contains ("~/Shared/Pack")) << bar->messages[0];

    // The save window says the pack stays and where the copy goes; OK writes the copy.
    click (Strip::saveButton);
    auto& dialog = bar->getSaveWindow().getContent();
    EXPECT_EQ (dialog.getLocationLabel().getText(),
               "From the linked pack at ~/Shared/Pack, which stays as it is: a copy goes to "
               "User/Crunchy/Riff.fuzzmarlin_preset");
    dialog.getNameEditor().setText ("Riff 2");
    fmtest::drainMessages();
    EXPECT_TRUE (dialog.getLocationLabel().getText().endsWith ("User/Crunchy/Riff 2.fuzzmarlin_preset"));
    press (dialog.getOkButton());
    EXPECT_TRUE (folder.getChildFile ("User/Crunchy/Riff 2.fuzzmarlin_preset").existsAsFile());
    EXPECT_EQ (presets().getCurrentPreset()->name, "Riff 2");
    juce::MemoryBlock packAfter;
    ASSERT_TRUE (pack.getChildFile ("Riff.fuzzmarlin_preset").loadFileAsData (packAfter));
    EXPECT_EQ (packAfter, packBefore);

    // A new preset's window says where it goes in the user's folder.
    click (Strip::saveAsButton);
    EXPECT_EQ (dialog.getLocationLabel().getText(), "Saves to User/MyPreset.fuzzmarlin_preset in your preset folder");
    press (dialog.getCancelButton());
}

// The user's save folder ("User") linked to a synced folder is theirs in the bar too: a preset there is saved in
// place (the save window says where it goes, not that it is a copy), an edit under another name moves it, and delete
// asks and deletes it there. A category below it that is linked to a pack is named in the save window with the way
// out, and a save there is refused with the same words.
TEST_F (ProductBarFixture, ALinkedSaveFolderIsTheUsersOwnInTheBar)
{
    const auto folder = presets().getUserPresetFolder();
    const auto synced = home.getHome().getChildFile ("Sync/Presets");
    const auto pack = home.getHome().getChildFile ("Shared/Pack");
    ASSERT_TRUE (synced.createDirectory());
    ASSERT_TRUE (pack.createDirectory());
    const auto link = [] (const juce::File& target, const juce::File& at)
    { return ::symlink (target.getFullPathName().toRawUTF8(), at.getFullPathName().toRawUTF8()) == 0; };
    ASSERT_TRUE (link (synced, folder.getChildFile ("User")));
    ASSERT_TRUE (link (pack, synced.getChildFile ("Pack")));

    const auto lead = writeUserPreset ("Lead", "Crunchy");
    ASSERT_TRUE (synced.getChildFile ("Crunchy/Lead.fuzzmarlin_preset").existsAsFile());
    loadUserPreset ("Lead");
    EXPECT_TRUE (bar->getActionToolbar().getButton (Strip::deleteButton).isVisible());

    click (Strip::saveButton);
    auto& dialog = bar->getSaveWindow().getContent();
    EXPECT_EQ (dialog.getLocationLabel().getText(),
               "Saves to User/Crunchy/Lead.fuzzmarlin_preset in your preset folder");
    fmtest::keepSnapshot (bar->getSaveWindow().createComponentSnapshot (bar->getSaveWindow().getLocalBounds()),
                          "save_window_linked_user_folder");

    dialog.getCategoryEditor().setText ("Pack");
    fmtest::drainMessages();
    EXPECT_EQ (dialog.getLocationLabel().getText(), "The category \"Pack\" is a link to ~/Shared/Pack, a linked pack "
                                                    "that is never written to. Save under another category, or with "
                                                    "none.");
    fmtest::keepSnapshot (bar->getSaveWindow().createComponentSnapshot (bar->getSaveWindow().getLocalBounds()),
                          "save_window_linked_category");
    press (dialog.getOkButton());
    ASSERT_EQ (bar->messages.size(), 1);
    EXPECT_TRUE (bar->messages[0].removeCharacters ("\n").contains (
        "Nothing was saved: save under another category, or with none."))
        << bar->messages[0];
    EXPECT_EQ (pack.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0);

    // An edit saved under another name moves the preset in the synced folder.
    click (Strip::saveButton);
    dialog.getNameEditor().setText ("Lead 2");
    fmtest::drainMessages();
    press (dialog.getOkButton());
    EXPECT_EQ (bar->messages.size(), 1);
    EXPECT_TRUE (synced.getChildFile ("Crunchy/Lead 2.fuzzmarlin_preset").existsAsFile());
    EXPECT_FALSE (lead.exists());
    EXPECT_EQ (presets().getCurrentPreset()->name, "Lead 2");

    // Delete asks, then deletes it there.
    click (Strip::deleteButton);
    EXPECT_EQ (bar->questions.size(), 1);
    EXPECT_EQ (bar->messages.size(), 1);
    EXPECT_FALSE (synced.getChildFile ("Crunchy/Lead 2.fuzzmarlin_preset").exists());
    EXPECT_EQ (presets().getCurrentPreset(), presets().getDefaultPreset());
}

// A save folder that links round in a loop is named as such in the save window before OK, link by link, with a way out
// that works; the save is refused with the same words and, the loop undone, goes ahead.
TEST_F (ProductBarFixture, ASaveFolderLinkedRoundInALoopIsNamedInTheSaveWindow)
{
    const auto folder = presets().getUserPresetFolder();
    const auto other = home.getHome().getChildFile ("Other");
    const auto saveFolder = folder.getChildFile ("User");
    ASSERT_EQ (::symlink (other.getFullPathName().toRawUTF8(), saveFolder.getFullPathName().toRawUTF8()), 0);
    ASSERT_EQ (::symlink (saveFolder.getFullPathName().toRawUTF8(), other.getFullPathName().toRawUTF8()), 0);

    click (Strip::saveAsButton);
    auto& dialog = bar->getSaveWindow().getContent();
    EXPECT_EQ (dialog.getLocationLabel().getText(),
               "Your presets are saved in \"User\", a link to ~/Other, which is a link back to \"User\", a loop that "
               "leads to no folder. Make the link lead to a folder, or remove it (a new folder is made at the next "
               "save).");
    fmtest::keepSnapshot (bar->getSaveWindow().createComponentSnapshot (bar->getSaveWindow().getLocalBounds()),
                          "save_window_link_loop");

    press (dialog.getOkButton());
    ASSERT_EQ (bar->messages.size(), 1);
    EXPECT_TRUE (bar->messages[0].contains ("a loop that leads to no folder")) << bar->messages[0];
    EXPECT_FALSE (bar->messages[0].contains ("does not exist")) << bar->messages[0];

    ASSERT_TRUE (saveFolder.deleteFile());
    click (Strip::saveAsButton);
    EXPECT_EQ (dialog.getLocationLabel().getText(), "Saves to User/MyPreset.fuzzmarlin_preset in your preset folder");
    press (dialog.getOkButton());
    EXPECT_EQ (bar->messages.size(), 1);
    EXPECT_TRUE (saveFolder.getChildFile ("MyPreset.fuzzmarlin_preset").existsAsFile());
}

// While the user folder is read in the background, the bar says that it is loading; the words go once it is done.
TEST_F (ProductBarFixture, TheBarSaysWhileTheLibraryLoads)
{
    writeUserPreset ("Lead");
    fmtest::drainMessages();
    const auto picture = [this] { return bar->createComponentSnapshot (bar->getLocalBounds(), false); };
    const auto idle = picture();

    presets().rescanPresetFolderInBackground (presets().getUserPresetFolder());
    ASSERT_TRUE (presets().isLibraryLoading());
    const auto loading = picture();
    ASSERT_TRUE (fmtest::pumpUntil ([this] { return !presets().isLibraryLoading(); }));
    const auto done = picture();

    const auto differs = [] (const juce::Image& a, const juce::Image& b)
    {
        for (int y = 0; y < a.getHeight(); ++y)
            for (int x = 0; x < a.getWidth(); ++x)
                if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                    return true;
        return false;
    };
    EXPECT_TRUE (differs (idle, loading));
    EXPECT_FALSE (differs (idle, done));
}

TEST_F (ProductBarFixture, ResetRestoresTheStoredStateUndoably)
{
    presets().loadPreset (*byName ("Wrathborn"), nullptr);
    const auto stored = driveSustain();
    setDriveSustain (stored > 0.5f ? 0.1f : 0.9f);
    ASSERT_TRUE (fmtest::pumpUntil ([&] { return presets().isPresetDirty(); }));
    const auto edited = driveSustain();

    click (Strip::resetButton);
    EXPECT_FLOAT_EQ (driveSustain(), stored);
    EXPECT_FALSE (presets().isPresetDirty());

    EXPECT_TRUE (processor->undoManager.undo());
    EXPECT_FLOAT_EQ (driveSustain(), edited);
    EXPECT_TRUE (presets().isPresetDirty());
}

TEST_F (ProductBarFixture, OpenFolderShowsTheUserFolder)
{
    click (Strip::openFolderButton);
    ASSERT_EQ (dialogs->revealed.size(), 1u);
    EXPECT_EQ (dialogs->revealed[0], presets().getUserPresetFolder());
}

TEST_F (ProductBarFixture, SearchListsMatchesAndLoadsOnDoubleClickWithTheWindowOpen)
{
    click (Strip::searchButton);
    auto& window = bar->getSearchWindow();
    auto& search = window.getContent();

    // 600 x (min(800, 470) - 70) inside its frame, centred, not modal.
    EXPECT_TRUE (window.isVisible());
    EXPECT_EQ (window.getBounds(), juce::Rectangle<int> (282, 171, 636, 458));
    EXPECT_EQ (window.getParentComponent(), editor.get());
    EXPECT_EQ (window.getOverlay(), nullptr);
    EXPECT_EQ (search.getStatusLabel().getText(), "Found: 0 preset(s)");

    typeSearch ("blast");
    EXPECT_EQ (search.getStatusLabel().getText(), "Found: 4 preset(s)");
    const auto& rows = search.getResultsModel()->getRows();
    ASSERT_EQ (rows.size(), 4u);
    EXPECT_EQ (rows[0].name, "Bronto Blast");
    EXPECT_EQ (rows[1].name, "Blastodon");
    EXPECT_EQ (rows[1].vendor, "Kestrum");
    EXPECT_EQ (rows[1].category, "Factory");

    const auto e = juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), {}, {}, 0.0f, 0.0f, 0.0f, 0.0f,
                                     0.0f, editor.get(), editor.get(), juce::Time(), {}, juce::Time(), 2, false);
    search.getResultsModel()->listBoxItemDoubleClicked (1, e);
    EXPECT_EQ (presets().getCurrentPreset()->name, "Blastodon");
    EXPECT_TRUE (window.isVisible());
    EXPECT_TRUE (processor->undoManager.undo());
    EXPECT_EQ (presets().getCurrentPreset()->name, "Default");

    // Return in the list loads the selected row too.
    search.getResultsModel()->returnKeyPressed (0);
    EXPECT_EQ (presets().getCurrentPreset()->name, "Bronto Blast");

    // Opening again starts empty and indexes presets added since.
    writeUserPreset ("Blast Furnace");
    click (Strip::searchButton);
    EXPECT_EQ (search.getSearchBox().getText(), "");
    EXPECT_EQ (search.getStatusLabel().getText(), "Found: 0 preset(s)");
    typeSearch ("blast");
    EXPECT_EQ (search.getStatusLabel().getText(), "Found: 5 preset(s)");

    // A result whose preset left the library loads nothing.
    presets().getUserPresetFolder().getChildFile ("User/Blast Furnace.fuzzmarlin_preset").deleteFile();
    presets().rescanPresetFolder (presets().getUserPresetFolder());
    const auto before = presets().getCurrentPreset();
    for (int row = 0; row < (int) search.getResultsModel()->getRows().size(); ++row)
        if (search.getResultsModel()->getRows()[(size_t) row].name == "Blast Furnace")
            search.getResultsModel()->returnKeyPressed (row);
    EXPECT_EQ (presets().getCurrentPreset(), before);
}

namespace
{
/** The product bar where the toolbar puts it, in an editor on the desktop, as a person sees it. With
    FM_PRESET_SNAPSHOT_DIR set, the screen over the editor is kept there as <name>.png at each step. */
struct OnScreenBar : ProductBarFixture
{
    void SetUp() override
    {
        ProductBarFixture::SetUp();
        editor->setSize (1144, 600);
        bar->setBounds ((1144 - 460) / 2, 2, 460, 28); // where the 32 px toolbar puts it
        editor->addToDesktop (0);
        editor->setTopLeftPosition (40, 40);
        editor->setVisible (true);
        fmtest::pumpMessages (100);
    }

    void TearDown() override
    {
        juce::PopupMenu::dismissAllActiveMenus();
        fmtest::pumpMessages (50);
        ProductBarFixture::TearDown();
    }

    void keepScreen (const juce::String& name)
    {
        const auto dir = juce::SystemStats::getEnvironmentVariable ("FM_PRESET_SNAPSHOT_DIR", {});
        if (dir.isEmpty())
            return;
        fmtest::pumpMessages (300);
        const auto area = editor->getScreenBounds();
        juce::ChildProcess import;
        import.start (juce::StringArray{"import", "-window", "root", "-crop",
                                        juce::String (area.getWidth()) + "x" + juce::String (area.getHeight()) + "+" +
                                            juce::String (area.getX()) + "+" + juce::String (area.getY()),
                                        juce::File (dir).getChildFile (name + ".png").getFullPathName()});
        import.waitForProcessToFinish (10000);
    }

    juce::Colour editorPixel (int x, int y)
    {
        return editor->createComponentSnapshot ({x, y, 1, 1}, true).getPixelAt (0, 0);
    }
};
} // namespace

TEST_F (OnScreenBar, PopupSaveWindowAndSearchWindowAsTheUserSeesThem)
{
    writeUserPreset ("Crunch Lead", "Leads");
    loadUserPreset ("Crunch Lead");
    bar->getComboBox().grabKeyboardFocus();
    ASSERT_TRUE (fmtest::pumpUntil ([this] { return bar->getComboBox().hasKeyboardFocus (false); }));

    // The popup opens below the combo box with the action strip as its first row, the current preset ticked.
    bar->handleUpdateNowIfNeeded();
    EXPECT_EQ (bar->getComboBox().getSelectedId(), 1000001);
    bar->getComboBox().showPopup();
    auto& strip = bar->getActionToolbar();
    ASSERT_TRUE (fmtest::pumpUntil ([&] { return strip.isShowing(); }));
    EXPECT_GE (strip.getScreenY(), bar->getComboBox().getScreenBounds().getBottom() - 1);
    EXPECT_TRUE (strip.getButton (Strip::deleteButton).isShowing());
    keepScreen ("preset_popup");

    // Save as: the popup closes; the save window sits centred over the dimmed editor.
    const auto undimmed = editorPixel (20, 300);
    click (Strip::saveAsButton);
    EXPECT_FALSE (bar->getComboBox().isPopupActive());
    auto& save = bar->getSaveWindow();
    ASSERT_TRUE (save.isShowing());
    EXPECT_EQ (save.getBounds(), juce::Rectangle<int> ((1144 - 436) / 2, (600 - 258) / 2, 436, 258));
    const auto dimmed = editorPixel (20, 300);
    EXPECT_LT (dimmed.getBrightness(), undimmed.getBrightness() * 0.5f + 0.01f);
    save.getContent().getCategoryEditor().setText ("Leads");
    keepScreen ("save_window");
    press (save.getContent().getCancelButton());

    // Search: "blast" lists its presets best first; the editor is not dimmed.
    click (Strip::searchButton);
    auto& search = bar->getSearchWindow();
    ASSERT_TRUE (search.isShowing());
    EXPECT_EQ (search.getBounds(), juce::Rectangle<int> ((1144 - 636) / 2, (600 - 458) / 2, 636, 458));
    EXPECT_EQ (editorPixel (20, 300), undimmed);
    typeSearch ("blast");
    search.getContent().getResultList().selectRow (1);
    EXPECT_EQ (search.getContent().getStatusLabel().getText(), "Found: 4 preset(s)");
    keepScreen ("search_window");

    // A double-click on a row, sent to the list's row component, loads it and leaves the window open.
    auto& list = search.getContent().getResultList();
    auto* row = list.getComponentAt (list.getRowPosition (1, true).getCentre());
    ASSERT_NE (row, nullptr);
    ASSERT_NE (row, &list);
    const auto centre = row->getLocalBounds().getCentre().toFloat();
    const auto e =
        juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), centre, {}, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                          row, row, juce::Time::getCurrentTime(), centre, juce::Time::getCurrentTime(), 2, false);
    row->mouseDoubleClick (e);
    EXPECT_TRUE (fmtest::pumpUntil ([&] { return presets().getCurrentPreset()->name == "Blastodon"; }));
    EXPECT_TRUE (search.isShowing());
    bar->handleUpdateNowIfNeeded();
    EXPECT_EQ (bar->getComboBox().getText(), "Blastodon");
    EXPECT_TRUE (processor->undoManager.undo());
    EXPECT_EQ (presets().getCurrentPreset()->name, "Crunch Lead");
    keepScreen ("search_window_loaded");
}

TEST_F (OnScreenBar, ReturnConfirmsAndEscapeCancelsInTheSaveAndSearchWindows)
{
    // Inside a window, as the application shows it: an editor that is a window itself takes the keys whenever the
    // display raises it, which may happen at any moment after it was shown.
    fmtest::DesktopWindow window (*editor);

    auto press = [&window] (int key)
    {
        auto* peer = window.getPeer();
        peer->handleKeyPress (juce::KeyPress (key));
        peer->handleKeyUpOrDown (false);
        fmtest::drainMessages();
    };
    auto userFiles = [this] { return presets().getUserPresetFolder().findChildFiles (juce::File::findFiles, true); };

    // The save window: Escape in a field is Cancel, Return is OK.
    auto& save = bar->getSaveWindow();
    auto& form = save.getContent();
    for (auto* field : {&form.getNameEditor(), &form.getCategoryEditor()})
    {
        click (Strip::saveAsButton);
        ASSERT_TRUE (save.isVisible());
        field->grabKeyboardFocus();
        ASSERT_TRUE (fmtest::pumpUntil ([&] { return field->hasKeyboardFocus (false); }));
        press (juce::KeyPress::escapeKey);
        EXPECT_FALSE (save.isVisible());
        EXPECT_TRUE (userFiles().isEmpty());
    }

    // An empty name is refused with a message: Return presses its button, and then the name field has the keys
    // again and Return saves.
    click (Strip::saveAsButton);
    ASSERT_TRUE (fmtest::pumpUntil ([&] { return form.getNameEditor().hasKeyboardFocus (false); }));
    form.getNameEditor().setText ({}, true);
    press (juce::KeyPress::returnKey);
    ASSERT_TRUE (fmtest::pumpUntil ([&] { return findOverlayDialog() != nullptr; }));
    EXPECT_TRUE (save.isVisible());
    ASSERT_TRUE (waitUntilTheBoxTakesKeys());
    press (juce::KeyPress::returnKey);
    ASSERT_TRUE (fmtest::pumpUntil ([&] { return findOverlayDialog() == nullptr; }));
    ASSERT_TRUE (fmtest::pumpUntil ([&] { return form.getNameEditor().hasKeyboardFocus (false); }));
    form.getNameEditor().setText ("Keyed", true);
    press (juce::KeyPress::returnKey);
    EXPECT_FALSE (save.isVisible());
    ASSERT_EQ (userFiles().size(), 1);
    EXPECT_EQ (userFiles()[0].getFileNameWithoutExtension(), "Keyed");

    // The search window: Return in the search box loads the best match and Return in the list the chosen row,
    // both leaving the window open; Escape closes it from either, in the box once the query is gone.
    auto& search = bar->getSearchWindow();
    auto& finder = search.getContent();
    for (const bool fromList : {false, true})
    {
        SCOPED_TRACE (fromList ? "in the list" : "in the search box");
        click (Strip::searchButton);
        ASSERT_TRUE (fmtest::pumpUntil ([&] { return finder.getSearchBox().hasKeyboardFocus (false); }));
        typeSearch ("blast");
        ASSERT_EQ (finder.getResultsModel()->getRows().size(), 4u);
        const auto row = fromList ? 1 : 0;
        if (fromList)
        {
            finder.getResultList().grabKeyboardFocus();
            finder.getResultList().selectRow (row);
        }

        press (juce::KeyPress::returnKey);
        EXPECT_EQ (presets().getCurrentPreset()->name, finder.getResultsModel()->getRows()[(size_t) row].name);
        EXPECT_TRUE (search.isVisible());

        if (!fromList)
        {
            // The query is nearer than the window: the first Escape clears it, and the box keeps the keys.
            keepScreen ("search_window_query");
            press (juce::KeyPress::escapeKey);
            keepScreen ("search_window_query_cleared");
            EXPECT_TRUE (search.isVisible());
            EXPECT_TRUE (finder.getSearchBox().isEmpty());
            EXPECT_TRUE (finder.getSearchBox().hasKeyboardFocus (false));
            EXPECT_EQ (finder.getResultsModel()->getRows().size(), 0u);
        }

        press (juce::KeyPress::escapeKey);
        EXPECT_FALSE (search.isVisible());
    }
    window.removeChildComponent (editor.get());
}

// The bar's questions answered from the keyboard, with the keys sent through the display server as a person's
// keyboard sends them: Escape is "Cancel" and changes no file, Return is "Okay".
TEST_F (OnScreenBar, EscapeCancelsAndReturnConfirmsTheBarsQuestions)
{
    fmtest::DesktopWindow window (*editor);
    window.toFront (true);
    ASSERT_TRUE (fmtest::pumpUntil ([&] { return window.getPeer()->isFocused(); }));

    auto contents = [] (const juce::File& f)
    {
        juce::MemoryBlock block;
        f.loadFileAsData (block);
        return block;
    };

    struct Case
    {
        bool deleting; // else overwriting
        const char* key;
        bool confirms;
    };
    for (const auto& c : {Case{true, "Escape", false}, Case{true, "Return", true}, Case{false, "Escape", false},
                          Case{false, "Return", true}})
    {
        SCOPED_TRACE (juce::String (c.deleting ? "delete" : "overwrite") + " answered with " + c.key);
        bar->realBoxes = true;
        const auto questionsBefore = bar->questions.size();

        // The file the question is about, and what it holds before the answer.
        juce::File file;
        if (c.deleting)
        {
            file = writeUserPreset ("Doomed");
            loadUserPreset ("Doomed");
            click (Strip::deleteButton);
        }
        else
        {
            file = writeUserPreset ("Other");
            writeUserPreset ("Lead");
            loadUserPreset ("Lead");
            // A state that no file holds yet, whatever the cases before left.
            setDriveSustain (driveSustain() > 0.5f ? 0.2f : 0.9f);
            click (Strip::saveAsButton);
            auto& form = bar->getSaveWindow().getContent();
            form.getNameEditor().setText ("Other", true);
            press (form.getOkButton());
        }
        const auto before = contents (file);

        ASSERT_EQ (bar->questions.size(), questionsBefore + 1);
        juce::Component::SafePointer<cmn::FullClientDialog> box (findOverlayDialog());
        ASSERT_NE (box, nullptr);
        if (c.confirms)
        {
            ASSERT_TRUE (waitUntilTheBoxTakesKeys());
        }

        ASSERT_TRUE (fmtest::pressKeyOnKeyboard (c.key));
        ASSERT_TRUE (fmtest::pumpUntil ([&] { return box == nullptr; })) << "the key left the question open";
        fmtest::drainMessages();

        if (c.confirms)
            EXPECT_TRUE (c.deleting ? !file.exists() : contents (file) != before);
        else
            EXPECT_EQ (contents (file), before);
        EXPECT_EQ (findOverlayDialog(), nullptr);
        EXPECT_FALSE (bar->getSaveWindow().isVisible());

        for (const auto& f : presets().getUserPresetFolder().findChildFiles (juce::File::findFiles, true))
            f.deleteFile();
        presets().rescanPresetFolder (presets().getUserPresetFolder());
    }

    // A message over the save window (the name is empty): Escape closes the message alone, the name field has the
    // keys again, and only the next Escape is the save window's Cancel.
    click (Strip::saveAsButton);
    auto& save = bar->getSaveWindow();
    auto& name = save.getContent().getNameEditor();
    ASSERT_TRUE (fmtest::pumpUntil ([&] { return name.hasKeyboardFocus (false); }));
    name.setText ({}, true);
    press (save.getContent().getOkButton());
    juce::Component::SafePointer<cmn::FullClientDialog> message (findOverlayDialog());
    ASSERT_NE (message, nullptr);

    ASSERT_TRUE (fmtest::pressKeyOnKeyboard ("Escape"));
    ASSERT_TRUE (fmtest::pumpUntil ([&] { return message == nullptr; }));
    EXPECT_TRUE (save.isVisible());
    ASSERT_TRUE (fmtest::pumpUntil ([&] { return name.hasKeyboardFocus (false); }));

    ASSERT_TRUE (fmtest::pressKeyOnKeyboard ("Escape"));
    EXPECT_TRUE (fmtest::pumpUntil ([&] { return !save.isVisible(); }));
    EXPECT_TRUE (presets().getUserPresetFolder().findChildFiles (juce::File::findFiles, true).isEmpty());
    window.removeChildComponent (editor.get());
}
