/*
 * Extends the preset bar with an icon toolbar inside the popup menu, save and search windows, and
 * messages shown over the plugin editor. Changes in the manager lead to rebuildMenu, which refills
 * the combo box's root menu with the toolbar and the library. Toolbar clicks are posted, so that
 * open popups are closed before the action runs on the bar. A save passes from the dialog through
 * savePreset, continueSave and writePreset, with a folder chooser or an overwrite question in
 * between when needed. These steps may finish much later, so their callbacks hold a SafePointer to
 * the bar and copies of the data.
 */
#include "widgets/ProductPresetsComp.h"

#include "core/ProductInfo.h"
#include "look/Dialog.h"
#include "look/IconGlyphs.h"
#include "look/KrLook.h"
#include "look/MainToolbarButton.h"
#include "presets/PresetFolder.h"
#include "theme/ThemeColours.h"
#include "widgets/FullClientDialog.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace pdb
{
namespace
{
const juce::String deleteQuestion ("Are you sure you want to delete this preset? This operation cannot be undone.");
const juce::String
    overwriteQuestion ("You are about to overwrite an existing preset! Are you sure you want to continue?");
const juce::String okayText ("Okay");
const juce::String loadingText ("Loading presets...");

// Searches submenus too, but counts only enabled entries that can be chosen. A menu holding
// nothing but separators, disabled items, custom components or empty submenus therefore counts as
// empty.
bool hasEnabledItem (const juce::PopupMenu& menu)
{
    for (juce::PopupMenu::MenuItemIterator it (menu, true); it.next();)
    {
        const auto& item = it.getItem();
        if (item.isEnabled && item.subMenu == nullptr && !item.isSeparator && item.customComponent == nullptr)
            return true;
    }
    return false;
}

void appendTopLevel (juce::PopupMenu& target, const juce::PopupMenu& source)
{
    // `false` keeps the iterator on the top level: a submenu is copied as one item with its
    // contents, not flattened into the target.
    for (juce::PopupMenu::MenuItemIterator it (source, false); it.next();)
        target.addItem (it.getItem());
}

/** A path as a person reads it: the home folder as "~". */
juce::String readablePath (const juce::File& file)
{
    const auto home = juce::File::getSpecialLocation (juce::File::userHomeDirectory);
    // The home folder is not a child of itself, so it is shown with its full path.
    return file.isAChildOf (home) ? "~/" + file.getRelativePathFrom (home) : file.getFullPathName();
}

/** Text with paths in it as a person reads them: the home folder as "~". */
juce::String withReadablePaths (const juce::String& text)
{
    const auto home = juce::File::getSpecialLocation (juce::File::userHomeDirectory).getFullPathName();
    // The slash belongs to the search text so that only whole folder names match: with home
    // "/home/ann", the path "/home/anna/x" stays as it is.
    return text.replace (home + "/", "~/");
}

/** Text with paths for a message box: the home folder as "~"; and since the box wraps its text at spaces only, a
    path longer than a line is broken after its slashes. */
juce::String forMessageBox (const juce::String& text)
{
    // A word of up to 30 characters is left alone. In a longer one a break follows the first slash
    // at which at least 15 characters have passed since the last break.
    // "~/Music/Presets/Basses/Warm/Deep.xml" has 36 characters: the slash after "Presets" is
    // number 16 and gets the break, and the remaining 20 hold no slash late enough for another.
    constexpr int lineLength = 30;
    juce::StringArray words;
    // Splitting at spaces also splits paths that contain them, and each piece is measured by
    // itself. Joining with spaces at the end restores the text around the added breaks.
    words.addTokens (withReadablePaths (text), " ", {});
    for (auto& word : words)
    {
        if (word.length() <= lineLength || !word.containsChar ('/'))
            continue;

        juce::String broken;
        int sinceBreak = 0;
        for (auto c : word)
        {
            broken += juce::String::charToString (c);
            ++sinceBreak;
            if (c == '/' && sinceBreak >= lineLength / 2)
            {
                broken += "\n";
                sinceBreak = 0;
            }
        }
        word = broken;
    }
    return words.joinIntoString (" ");
}

std::unique_ptr<cmn::MainToolbarButton> makeGlyphButton (const juce::String& glyph, const juce::String& tooltip)
{
    auto button = std::make_unique<cmn::MainToolbarButton> (glyph);
    button->glyphScale = 1.5f;
    button->setTooltip (tooltip);
    return button;
}
} // namespace

//==============================================================================
PresetsComp::PresetActionToolbar::PresetActionToolbar (PresetsComp* o)
    : owner (o)
    , manager (&o->presetManager)
{
    struct Spec
    {
        const juce::String& glyph;
        const char* tooltip;
        std::function<void (PresetsComp&)> action;
    };

    // The order must match ButtonIndex: the buttons are created by position here and looked up
    // through that enum in resized. A new entry needs its place in both, and in numButtons.
    const Spec specs[numButtons] = {
        {cmn::IconGlyphs::save, "Save preset", [] (PresetsComp& bar) { bar.showSaveDialog (true); }},
        {cmn::IconGlyphs::saveAs, "Save preset as", [] (PresetsComp& bar) { bar.showSaveDialog (false); }},
        {cmn::IconGlyphs::trash, "Delete preset", [] (PresetsComp& bar) { bar.safeDeleteCurrentPreset(); }},
        {cmn::IconGlyphs::folder, "Open Preset Folder", [] (PresetsComp& bar) { bar.openPresetFolder(); }},
        {cmn::IconGlyphs::resetToDefaults, "Reset do defaults", [] (PresetsComp& bar) { bar.resetCurrentPreset(); }},
        {cmn::IconGlyphs::search, "Search", [] (PresetsComp& bar) { bar.showSearchWindow(); }},
    };

    for (size_t i = 0; i < (size_t) numButtons; ++i)
    {
        buttons[i] = makeGlyphButton (specs[i].glyph, specs[i].tooltip);
        // The action is copied into the handler because the table is gone once the constructor
        // returns.
        buttons[i]->onClick = [this, action = specs[i].action] { post (action); };
        addAndMakeVisible (*buttons[i]);
    }
}

PresetsComp::PresetActionToolbar::~PresetActionToolbar() = default;

void PresetsComp::PresetActionToolbar::post (std::function<void (PresetsComp&)> action)
{
    // Never inside the popup menu's own event handling: the menu is closed first, on the next turn.
    juce::MessageManager::callAsync (
        [safe = juce::Component::SafePointer<PresetActionToolbar> (this), action]
        {
            // The toolbar may have been destroyed between the click and this turn of the message
            // loop.
            if (safe == nullptr)
                return;

            // The popup and whatever else is modal in this editor; another instance's dialogs stay.
            auto* editor = safe->findParentComponentOfClass<juce::AudioProcessorEditor>();
            // If the toolbar sits in a popup window of its own, there is no editor above it, and
            // its top-level component is used instead.
            cmn::endModalComponentsOf (editor != nullptr ? *editor : *safe->getTopLevelComponent());

            // Checked a second time, because ending modal components can run code that deletes the
            // toolbar or its bar.
            if (safe != nullptr && safe->owner != nullptr)
                action (*safe->owner);
        });
}

void PresetsComp::PresetActionToolbar::paint (juce::Graphics& g)
{
    g.fillAll (getLookAndFeel().findColour (cmn::toolbarBackground));
}

// The layout depends on the current preset as well as on the size, so it has to run again when
// another preset becomes current; rebuildMenu calls it for that reason.
void PresetsComp::PresetActionToolbar::resized()
{
    const auto w = getWidth();
    const auto h = getHeight();
    const auto userPreset = owner->isUserPreset (manager->getCurrentPreset());

    int x = 4;
    int remaining = juce::jmax (w - 8, 0);
    // Places one button at the left and moves on by its width plus a third of the height. At 260
    // by 32, a user preset's buttons start at 4, 46, 88, 130 and 172. When room runs out, widths
    // and gaps shrink to 0 instead of going negative.
    auto place = [&] (ButtonIndex index)
    {
        const auto bw = juce::jmin (remaining, h);
        buttons[(size_t) index]->setBounds (x, 0, bw, h);
        buttons[(size_t) index]->setVisible (true);
        remaining -= bw;
        x += bw;
        const auto gap = juce::jmin (remaining, h / 3);
        remaining -= gap;
        x += gap;
    };

    place (resetButton);
    // A hidden save button takes no room, so for other presets the buttons after it move one place
    // to the left.
    if (userPreset)
        place (saveButton);
    else
        buttons[saveButton]->setVisible (false);
    place (saveAsButton);
    place (openFolderButton);
    place (searchButton);

    auto& del = *buttons[deleteButton];
    del.setVisible (userPreset);
    // Measured from the right edge, apart from the row: at a width of 260 and a height of 32 it
    // starts at 224.
    del.setBounds (w - 4 - h, 0, h, h);
}

//==============================================================================
PresetsComp::PresetsComp (PresetManager& m)
    : krm::PresetsComp (m)
    , presetManager (m)
    , look (cmn::KrLook::createSharedInstance())
{
    comboBox->getProperties().set ("Style", "PresetSelector");
    comboBox->setMouseCursor (juce::MouseCursor::PointingHandCursor);
    setOpaque (false);

    // The toolbar has to exist before rebuildMenu below, which leaves it out of the menu while the
    // pointer is null.
    actionToolbar = std::make_unique<PresetActionToolbar> (this);

    previousButton = makeGlyphButton (cmn::IconGlyphs::previous, {});
    nextButton = makeGlyphButton (cmn::IconGlyphs::next, {});
    setupNextPrevButton (*previousButton, false);
    setupNextPrevButton (*nextButton, true);

    rebuildMenu();
    // Both callbacks capture the bare `this`, so the window's content must not call them once the
    // bar is gone.
    saveWindow.getContent().onSave = [this] (const PresetSaveInfo& info) { savePreset (info); };
    saveWindow.getContent().describeTarget = [this] (const juce::String& name, const juce::String& category)
    { return describeSaveTarget (name, category); };
    lookAndFeelChanged();
}

PresetsComp::~PresetsComp()
{
    // The menu holds the toolbar by reference and does not own it, so its items go before the
    // toolbar is destroyed.
    comboBox->getRootMenu()->clear();
    actionToolbar.reset();
    look.reset();
}

// Decides by vendor alone, and null counts as no user preset. This controls which buttons are
// shown; whether a file may be deleted is checked separately in safeDeleteCurrentPreset.
bool PresetsComp::isUserPreset (const krm::Preset* preset) const
{
    return preset != nullptr && preset->vendor == presetManager.getUserVendor();
}

juce::Component* PresetsComp::getOverlayParent()
{
    if (auto* editor = findParentComponentOfClass<juce::AudioProcessorEditor>())
        return editor;
    return getParentComponent();
}

//==============================================================================
void PresetsComp::presetListChanged()
{
    rebuildMenu();
}

void PresetsComp::currentPresetChanged()
{
    // Lets the rebuild touch components even when the call arrives on another thread. On the
    // message thread it is granted at once; elsewhere it waits for that thread, so a caller must
    // not hold a lock the message thread could be waiting for.
    const juce::MessageManagerLock lock;
    rebuildMenu();
}

// Builds the whole menu anew instead of patching it, so item ids are valid only until the next
// rebuild.
void PresetsComp::rebuildMenu()
{
    auto* menu = comboBox->getRootMenu();
    menu->clear();

    if (actionToolbar != nullptr)
    {
        // Called directly because the size may be unchanged while the current preset, and with it
        // the set of visible buttons, is not.
        actionToolbar->resized();
        // `false` means that a click on the toolbar does not choose the menu item; its buttons
        // handle their own clicks.
        menu->addCustomItem (-1, *actionToolbar, 60, 32, false);
    }

    // JUCE adds no separator to an empty menu or straight after another one, so an empty library
    // leaves a single line here, not two.
    menu->addSeparator();
    createPresetsMenu (0);
    menu->addSeparator();

    refreshPresetName();
}

// The maker's and the user's presets go straight into the root menu, and each other vendor gets a
// submenu. Those submenus are added inside the loop and so come first, followed by the maker's
// presets, a separator and the user's.
int PresetsComp::createPresetsMenu (int firstFreeId)
{
    int lastId = firstFreeId;
    auto* root = comboBox->getRootMenu();
    juce::PopupMenu factoryMenu, userMenu;

    // The product's manager files its library in the order the menu shows (presets without a category by name,
    // last first), so the menu keeps the library's order.
    for (auto& [vendor, vendorMenu] : makeVendorMenus (false, lastId))
    {
        // Were the user vendor the same as the maker, this first test would take it and the user's
        // section would stay empty.
        if (vendor == cmn::ProductInfo::maker)
            factoryMenu = std::move (vendorMenu);
        else if (vendor == presetManager.getUserVendor())
            userMenu = std::move (vendorMenu);
        else
            root->addSubMenu (vendor, vendorMenu);
    }

    // Without this test a vendor with nothing to choose would still leave its disabled items in
    // the root menu.
    if (hasEnabledItem (factoryMenu))
        appendTopLevel (*root, factoryMenu);

    if (hasEnabledItem (userMenu))
    {
        root->addSeparator();
        appendTopLevel (*root, userMenu);
    }

    return lastId;
}

//==============================================================================
void PresetsComp::showSaveDialog (bool editCurrent)
{
    auto& dialog = saveWindow.getContent();

    if (editCurrent)
    {
        const auto* current = presetManager.getCurrentPreset();
        if (current == nullptr)
            return;

        // A preset that carries no file is given the path its vendor, category and name lead to,
        // so that continueSave has something to compare the target with.
        const auto file = current->file != juce::File()
                              ? current->file
                              : presetManager.getPresetFile (current->vendor, current->category, current->name);
        dialog.prepareToShow (current, file);
    }
    else
    {
        dialog.prepareToShow (nullptr, {});
    }

    saveWindow.showCentred (dialog.getNameEditor());
}

void PresetsComp::showSearchWindow()
{
    auto& search = searchWindow.getContent();
    search.prepareToShow();

    const auto* editor = findParentComponentOfClass<juce::AudioProcessorEditor>();
    // Leaves 70 pixels of the editor free and stops growing at an editor height of 470: 300 gives
    // 230, while 470 and 600 both give 400. Without an editor the same upper value is used.
    const auto height = editor != nullptr ? juce::jmax (juce::jmin (editor->getHeight(), 470) - 70, 0) : 400;
    // Sized before showCentred, so the window is placed with its final height.
    search.setSize (search.getWidth(), height);

    searchWindow.showCentred (search.getSearchBox());
}

void PresetsComp::openPresetFolder()
{
    // Nothing happens while no folder is set or the folder is not there.
    const auto folder = presetManager.getUserPresetFolder();
    if (folder.getFullPathName().isNotEmpty() && folder.isDirectory())
        dialogs->revealFolder (folder);
}

void PresetsComp::resetCurrentPreset()
{
    // A reset is the current preset loaded once more; without a current preset nothing happens.
    if (const auto* current = presetManager.getCurrentPreset())
        presetManager.loadPreset (*current, nullptr);
}

// Checks the file, asks, deletes, and then loads the default preset. A failed check or deletion
// ends in a message, and the current preset stays loaded.
void PresetsComp::safeDeleteCurrentPreset()
{
    const auto* current = presetManager.getCurrentPreset();
    const auto file = current != nullptr ? current->file : juce::File();

    // A linked pack's preset is refused with where the pack is; a preset without a file of the user's, as missing.
    if (auto check = presetManager.checkUserPresetFile (file); check.failed())
    {
        showOverlayMessage (forMessageBox (check.getErrorMessage()));
        return;
    }

    // Only the file is carried over to the answer. The preset pointer is not, because the library
    // may be rebuilt while the question is open.
    askOverlayQuestion (deleteQuestion + "\n\n" + forMessageBox (file.getFullPathName()),
                        [safe = juce::Component::SafePointer<PresetsComp> (this), file]
                        {
                            if (safe == nullptr)
                                return;

                            auto& m = safe->presetManager;
                            // Looks the preset up again by its file. If several entries share that
                            // file, the last one is used.
                            const krm::Preset* entry = nullptr;
                            for (const auto& [key, preset] : m.getLibrary())
                                if (preset.file == file)
                                    entry = &preset;

                            // The library lists it until it is deleted; deleting the file is what counts.
                            krm::Preset unlisted;
                            // Without a library entry, a bare preset carrying just the file stands
                            // in for it.
                            unlisted.file = file;
                            if (auto deleted = m.deleteUserPreset (entry != nullptr ? *entry : unlisted);
                                deleted.failed())
                            {
                                safe->showOverlayMessage (forMessageBox (deleted.getErrorMessage()));
                                return;
                            }

                            // The default is compared by address with the current preset, so it is
                            // not loaded again when it is already current; having no default is
                            // accepted too.
                            if (const auto* d = m.getDefaultPreset(); d != nullptr && m.getCurrentPreset() != d)
                                m.loadPreset (*d, nullptr);
                        });
}

//==============================================================================
void PresetsComp::savePreset (const PresetSaveInfo& info)
{
    const auto folder = presetManager.getUserPresetFolder();
    if (folder.getFullPathName().isNotEmpty() && folder.isDirectory())
    {
        continueSave (info);
        return;
    }

    // `info` is copied because the dialog's own object is gone when the chooser closes. The
    // callback also runs after a cancel, so continueSave can be reached without a folder; an error
    // the manager then returns is shown by writePreset.
    chooseUserPresetFolder (
        [safe = juce::Component::SafePointer<PresetsComp> (this), info]
        {
            if (safe != nullptr)
                safe->continueSave (info);
        });
}

// Asks before another preset's file is overwritten. Saving "Warm" again under its own name writes
// at once; renaming it to "Deep" while a "Deep" file exists in that category brings up the
// question.
void PresetsComp::continueSave (const PresetSaveInfo& info)
{
    const auto target = presetManager.getPresetFile (presetManager.getUserVendor(), info.category, info.name);
    // Read now and passed on by value, because the dialog may be prepared for another preset
    // before the question is answered.
    const auto replaced = saveWindow.getContent().getPreviousFile();

    // Two names of one file (a link between folders of the user's) are no other preset's file.
    if (target.existsAsFile() && !krm::isSameFile (target, replaced))
    {
        askOverlayQuestion (overwriteQuestion,
                            [safe = juce::Component::SafePointer<PresetsComp> (this), info, replaced]
                            {
                                if (safe != nullptr)
                                    safe->writePreset (info, replaced);
                            });
        return;
    }

    writePreset (info, replaced);
}

// Last step of a save. `replacedFile` is empty for a new preset. Only a failure is shown; success
// gives no message here.
void PresetsComp::writePreset (const PresetSaveInfo& info, const juce::File& replacedFile)
{
    if (auto saved = presetManager.savePreset (info.name, info.category, replacedFile); saved.failed())
        showOverlayMessage (forMessageBox (saved.getErrorMessage()));
}

// Tried in this order: a target that is refused, an edit of a linked pack's preset, and the plain
// case. It runs with every change typed into the dialog, so slow work added here would be felt
// while typing.
juce::String PresetsComp::describeSaveTarget (const juce::String& name, const juce::String& category)
{
    const auto folder = presetManager.getUserPresetFolder();
    const auto target = presetManager.getPresetFile (presetManager.getUserVendor(), category, name);
    const auto inFolder = target.getRelativePathFrom (folder);

    // What is in the way, and what works instead.
    if (const auto refusal = presetManager.explainSaveTarget (target); refusal.remedy.isNotEmpty())
        return withReadablePaths (refusal.reason + " " + refusal.remedy.substring (0, 1).toUpperCase() +
                                  refusal.remedy.substring (1) + ".");

    const auto previous = saveWindow.getContent().getPreviousFile();
    if (previous != juce::File() && presetManager.isLinkedPresetFile (previous))
        return "From the linked pack at " + readablePath (presetManager.getLinkedPackFolder (previous)) +
               ", which stays as it is: a copy goes to " + inFolder;

    return "Saves to " + inFolder + " in your preset folder";
}

void PresetsComp::libraryLoadingChanged()
{
    // A repaint is enough, as paint asks the manager for the loading state itself.
    repaint();
}

void PresetsComp::showOverlayMessage (const juce::String& text)
{
    cmn::FullClientDialog::showMessage (getOverlayParent(), text, nullptr, okayText);
}

// Returns at once and the answer comes later, so `onConfirm` has to check for itself that the bar
// still exists; its callers use a SafePointer.
void PresetsComp::askOverlayQuestion (const juce::String& question, std::function<void()> onConfirm)
{
    cmn::FullClientDialog::askUser (getOverlayParent(), question,
                                    juce::ModalCallbackFunction::create (
                                        [onConfirm = std::move (onConfirm)] (int result)
                                        {
                                            // A result of 0, which JUCE gives for a dismissed
                                            // modal component, runs nothing.
                                            if (result >= 1 && onConfirm)
                                                onConfirm();
                                        }),
                                    okayText);
}

//==============================================================================
void PresetsComp::lookAndFeelChanged()
{
    auto& lf = getLookAndFeel();

    // The combo box draws neither background nor outline, so that the rounded frame from paint
    // shows through from behind it.
    comboBox->setColour (juce::ComboBox::backgroundColourId, juce::Colours::transparentBlack);
    comboBox->setColour (juce::ComboBox::outlineColourId, juce::Colours::transparentBlack);
    comboBox->setColour (juce::ComboBox::textColourId, lf.findColour (cmn::panelText));

    nameEditor.setColour (juce::TextEditor::backgroundColourId, lf.findColour (cmn::canvasBackground));
    nameEditor.setColour (juce::TextEditor::textColourId, lf.findColour (cmn::panelText));
    nameEditor.setColour (juce::TextEditor::highlightColourId,
                          juce::TextEditor().findColour (juce::TextEditor::highlightColourId));
    nameEditor.setColour (juce::TextEditor::outlineColourId, lf.findColour (cmn::popupMenuOutline));
    nameEditor.setColour (juce::TextEditor::focusedOutlineColourId, lf.findColour (cmn::textEditorCaret));
    nameEditor.setColour (juce::CaretComponent::caretColourId, lf.findColour (cmn::textEditorCaret));

    // Passed on by hand: the toolbar is a menu item and not a child of the bar, so it would not
    // hear of the change through the bar.
    saveWindow.getContent().lookAndFeelChanged();
    searchWindow.getContent().lookAndFeelChanged();
    if (actionToolbar != nullptr)
        actionToolbar->lookAndFeelChanged();
    repaint();
}

void PresetsComp::paint (juce::Graphics& g)
{
    // Theme colours from the look itself: this bar's own colour ids 0-2 shadow the theme's first three.
    auto& lf = getLookAndFeel();
    // Leaves 2 pixels free above and below: a combo box 32 high gets a frame of 28 starting 2
    // pixels down.
    const auto area = comboBox->getBounds().withTrimmedTop (2).withHeight (juce::jmax (comboBox->getHeight() - 4, 0));

    g.setColour (lf.findColour (cmn::selectedTabBackground).withAlpha ((juce::uint8) 0x80));
    g.fillRoundedRectangle (area.toFloat(), 8.0f);
    g.setColour (lf.findColour (cmn::outline));
    g.drawRoundedRectangle (area.toFloat(), 8.0f, 1.0f);

    // The user's presets are read in the background after a start: the bar says so until they are listed.
    if (presetManager.isLibraryLoading())
    {
        g.setColour (lf.findColour (cmn::panelText).withAlpha (0.6f));
        g.setFont (juce::Font (11.0f));
        g.drawText (loadingText, area.reduced (12, 0), juce::Justification::centredLeft, true);
    }
}

void PresetsComp::resized()
{
    const auto w = getWidth();
    const auto h = getHeight();

    // The buttons are square while there is room. At 200 by 24 they take 24 each and the combo box
    // gets the 152 between them; at a width of 30 the next button is cut to 6 and the combo box to
    // 0.
    const auto prev = juce::jmin (w, h);
    previousButton->setBounds (0, 0, prev, h);
    const auto next = juce::jmin (w - prev, h);
    nextButton->setBounds (w - next, 0, next, h);

    const juce::Rectangle<int> area (prev, 0, juce::jmax (w - prev - next, 0), h);
    comboBox->setBounds (area);
    // Same bounds as the combo box, since the name field takes its place while a name is typed.
    nameEditor.setBounds (area);
}
} // namespace pdb
