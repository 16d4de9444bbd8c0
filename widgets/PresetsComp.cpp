/*
 * Shows the current preset's name in a combo box whose menu loads, saves, deletes, copies and
 * pastes presets and picks their folder, with a text editor laid over the box for naming a new
 * one. The manager owns the library and the current preset; this component listens to it and
 * rebuilds the menu when the list or the current preset changes. The name shown is kept in
 * shownName and reaches the box in an asynchronous update. Presets that are pasted, read from a
 * chosen file or newly saved are first handed to the manager as its held preset and then loaded
 * from there. Dialog callbacks check a SafePointer, since the component may be gone by the time
 * they run.
 */
#include "widgets/PresetsComp.h"

#include <map>
#include <tuple>
#include <vector>

namespace krm
{
namespace
{
const juce::String failedLoadTitle ("Preset Load Failure");
const juce::String failedLoadText ("Unable to load preset!");
const juce::String deletionTitle ("Preset Deletion");
const juce::String missingFileText ("Unable to find preset file!");
const juce::String savingTitle ("Preset Saving");
const juce::String failedSaveText ("Unable to save preset!");
const juce::String failedDeleteText ("Unable to delete preset file!");
} // namespace

//==============================================================================
bool PresetsComp::PresetComboBox::keyPressed (const juce::KeyPress& key)
{
    // Keys with a modifier are left unhandled, so they can travel on to the parent components as
    // shortcuts.
    if (key.getModifiers().isAnyModifierKeyDown())
        return false;

    const auto code = key.getKeyCode();
    if (code == juce::KeyPress::returnKey)
    {
        showPopup();
        return true;
    }
    // The arrows load the neighbouring preset at once, in place of ComboBox's own stepping through
    // its menu items.
    if (code == juce::KeyPress::upKey || code == juce::KeyPress::leftKey)
    {
        manager.loadAdjacentPreset (false);
        return true;
    }
    if (code == juce::KeyPress::downKey || code == juce::KeyPress::rightKey)
    {
        manager.loadAdjacentPreset (true);
        return true;
    }
    return false;
}

//==============================================================================
PresetsComp::PresetsComp (PresetManager& m)
    : manager (m)
{
    manager.addListener (this);

    // Must exist before presetListChanged() and refreshPresetName() run below, as both lead to it.
    comboBox = std::make_unique<PresetComboBox> ("Preset Manager", manager);
    comboBox->setTooltip ("Use this menu to save and load plugin presets");

    setColour (backgroundColourId, juce::Colour (0xff808080));
    setColour (textColourId, juce::Colours::white);
    setColour (highlightColourId, juce::Colours::aqua);

    addAndMakeVisible (*comboBox);
    // Transparent, because paint() draws the rounded background behind the box.
    comboBox->setColour (juce::ComboBox::backgroundColourId, juce::Colour (0x00ffffff));
    comboBox->setColour (juce::ComboBox::outlineColourId, juce::Colour (0x00ffffff));
    comboBox->setColour (juce::ComboBox::textColourId, juce::Colours::white);
    comboBox->setJustificationType (juce::Justification::centred);
    comboBox->setTextWhenNothingSelected ("No Preset selected...");

    // Fills the menu for the first time, without waiting for the manager to report a change.
    presetListChanged();

    // Added hidden; saveUserPreset() shows it when a name is to be typed.
    addChildComponent (nameEditor);
    nameEditor.setColour (juce::TextEditor::backgroundColourId, juce::Colour (0x00ffffff));
    nameEditor.setColour (juce::TextEditor::outlineColourId, juce::Colour (0x00ffffff));
    nameEditor.setColour (juce::TextEditor::focusedOutlineColourId, juce::Colour (0x00ffffff));
    nameEditor.setColour (juce::TextEditor::textColourId, juce::Colours::white);
    nameEditor.setColour (juce::TextEditor::highlightColourId, juce::Colours::aqua);
    nameEditor.setColour (juce::CaretComponent::caretColourId, juce::Colours::aqua);
    nameEditor.setFont (juce::Font (16.0f, juce::Font::bold));
    nameEditor.setJustification (juce::Justification::centred);

    // Either button may be absent. resized() then leaves its 20 pixels to the name.
    if (previousButton != nullptr)
        setupNextPrevButton (*previousButton, false);
    if (nextButton != nullptr)
        setupNextPrevButton (*nextButton, true);

    refreshPresetName();
}

PresetsComp::~PresetsComp()
{
    // Otherwise the manager would go on calling a destroyed component.
    manager.removeListener (this);
}

//==============================================================================
void PresetsComp::paint (juce::Graphics& g)
{
    // The children do not follow this component's colour ids by themselves, so the current values
    // are passed on with each paint. That way a colour set from outside after construction also
    // reaches the menu and the name editor.
    comboBox->setColour (juce::PopupMenu::backgroundColourId, findColour (backgroundColourId));
    comboBox->setColour (juce::PopupMenu::textColourId, findColour (textColourId));
    nameEditor.setColour (juce::TextEditor::backgroundColourId, findColour (backgroundColourId));
    nameEditor.setColour (juce::TextEditor::textColourId, findColour (textColourId));
    nameEditor.setColour (juce::TextEditor::highlightColourId, findColour (highlightColourId));
    nameEditor.setColour (juce::CaretComponent::caretColourId, findColour (highlightColourId));

    g.setColour (findColour (backgroundColourId));
    // The 22 pixels on each side are a button's 20 plus the margin of 2 that resized() leaves, so
    // with both buttons present the field matches the combo box.
    g.fillRoundedRectangle (juce::Rectangle<int> (22, 0, juce::jmax (getWidth() - 44, 0), getHeight()).toFloat(), 5.0f);
}

void PresetsComp::resized()
{
    // With both buttons and a width of 200, they take 0-20 and 180-200, 160 pixels remain, and the
    // name gets 156 from x = 22. At a width of 30 the next button gets only the 10 pixels left
    // over and the name none.
    auto remaining = getWidth();
    int left = 0;

    if (previousButton != nullptr)
    {
        left = juce::jmin (remaining, 20);
        previousButton->setBounds (0, 0, left, getHeight());
        remaining -= left;
    }

    if (nextButton != nullptr)
    {
        const auto w = juce::jmin (remaining, 20);
        nextButton->setBounds (getWidth() - w, 0, w, getHeight());
        remaining -= w;
    }

    const juce::Rectangle<int> area (left + 2, 0, juce::jmax (remaining - 4, 0), getHeight());
    comboBox->setBounds (area);
    // The same area as the combo box, because the editor covers it while a name is typed.
    nameEditor.setBounds (area);
}

//==============================================================================
void PresetsComp::updateComboText()
{
    // Set without notification, so that showing a name does not count as the user choosing an
    // item.
    if (comboBox->getText() != shownName)
        comboBox->setText (shownName, juce::dontSendNotification);
}

// Several refreshes before the message loop gets here end in one update, with the latest name.
void PresetsComp::handleAsyncUpdate()
{
    updateComboText();
}

void PresetsComp::presetListChanged()
{
    // Each step takes the last id used and returns its own last one, so no two items share an id.
    // With library keys 0 to 9 the presets get ids 1 to 10, Reset 11 and Save Preset As 12, and
    // the later items count on from there. A new group of items has to keep to this chain.
    comboBox->getRootMenu()->clear();
    auto id = createPresetsMenu (0);
    id = addSavePresetOptions (id);
    id = addSharePresetOptions (id);
    addPresetFolderOptions (id);
}

void PresetsComp::presetDirtyChanged()
{
    // Only the trailing "*" can differ, so the menu is left alone.
    refreshPresetName();
}

void PresetsComp::currentPresetChanged()
{
    refreshPresetName();
    // The menu depends on the current preset too: it decides whether Save Preset and Delete Preset
    // are offered.
    presetListChanged();
}

void PresetsComp::refreshPresetName()
{
    const auto* current = manager.getCurrentPreset();
    // Without a current preset, or with one that has no state, the name is empty and the box shows
    // its "No Preset selected..." text. A changed preset "Lead" reads "Lead*".
    shownName = current != nullptr && current->hasState() ? current->name : juce::String();
    if (manager.isPresetDirty())
        shownName << "*";
    triggerAsyncUpdate();
}

//==============================================================================
void PresetsComp::setupNextPrevButton (juce::Button& button, bool next)
{
    if (auto* drawable = dynamic_cast<juce::DrawableButton*> (&button))
        drawable->setButtonStyle (juce::DrawableButton::ImageOnButtonBackground);

    addAndMakeVisible (button);
    // A click must not take the focus from the combo box, where the arrow keys step through the
    // presets.
    button.setWantsKeyboardFocus (false);
    button.setTooltip (juce::String ("Go to ") + (next ? "next" : "previous") + " preset");
    button.setColour (juce::ComboBox::outlineColourId, juce::Colours::transparentBlack);
    button.setColour (juce::TextButton::buttonColourId, juce::Colours::transparentBlack);
    button.onClick = [this, next] { manager.loadAdjacentPreset (next); };
}

void PresetsComp::addPresetMenuItem (juce::PopupMenu* menu, int id, const juce::String& text,
                                     std::function<void()> action)
{
    menu->addItem (makePresetMenuItem (id, text, std::move (action)));
}

// Wraps the action so that it runs only while this component exists. That is why the actions
// passed in may capture a plain this; an action put into a menu without this wrapper could not.
juce::PopupMenu::Item PresetsComp::makePresetMenuItem (int id, const juce::String& text, std::function<void()> action)
{
    juce::PopupMenu::Item item (text);
    item.itemID = id;
    item.action = [safe = juce::Component::SafePointer<PresetsComp> (this), action = std::move (action)]
    {
        if (safe == nullptr)
            return;
        // Choosing an item makes the combo box show that item's text, even for commands such as
        // "Reset". The refresh puts the preset's name back, also when the action itself changes
        // nothing.
        safe->refreshPresetName();
        if (action)
            action();
    };
    return item;
}

// Null means that the key is gone or now belongs to a preset with another uid. The result points
// into the library, so it is for immediate use and not to be kept across a rescan.
const Preset* PresetsComp::findEntry (int key, const juce::String& uid) const
{
    const auto& library = manager.getLibrary();
    const auto found = library.find (key);
    return found != library.end() && found->second.uid == uid ? &found->second : nullptr;
}

// Makes one menu per vendor: first a submenu for each category, then the presets without one. The
// maps put vendors and categories in string order. lastId is only ever raised, to the highest id
// used, so the caller sets it to the last id already taken.
std::map<juce::String, juce::PopupMenu> PresetsComp::makeVendorMenus (bool sortUncategorisedByName, int& lastId)
{
    struct VendorGroup
    {
        std::map<juce::String, juce::PopupMenu> categories;
        std::vector<std::pair<juce::String, juce::PopupMenu::Item>> uncategorised;
    };

    std::map<juce::String, VendorGroup> vendors;
    const auto labels = makeMenuLabels();

    for (const auto& [key, preset] : manager.getLibrary())
    {
        // Shifted by one because a popup menu reserves id 0 for "nothing chosen", and a key may be
        // 0.
        const auto id = key + 1;
        lastId = juce::jmax (lastId, id);

        // The menu may outlive a rescan: the item finds its preset again by key and uid.
        auto item = makePresetMenuItem (id, labels.at (key),
                                        [this, key = key, uid = preset.uid]
                                        {
                                            if (const auto* p = findEntry (key, uid))
                                                manager.loadPreset (*p, nullptr);
                                        });

        auto& group = vendors[preset.vendor];
        if (preset.category.isNotEmpty())
            group.categories[preset.category].addItem (std::move (item));
        else
            group.uncategorised.emplace_back (preset.name, std::move (item));
    }

    std::map<juce::String, juce::PopupMenu> menus;
    for (auto& [vendor, group] : vendors)
    {
        auto& vendorMenu = menus[vendor];
        for (auto& [category, menu] : group.categories)
            vendorMenu.addSubMenu (category, menu);

        // The sort is stable, so presets of the same name stay in library order. Without the flag
        // the whole group does.
        if (sortUncategorisedByName)
            std::stable_sort (group.uncategorised.begin(), group.uncategorised.end(),
                              [] (const auto& a, const auto& b) { return a.first < b.first; });
        for (auto& [name, item] : group.uncategorised)
            vendorMenu.addItem (std::move (item));
    }
    return menus;
}

std::map<int, juce::String> PresetsComp::makeMenuLabels()
{
    // Presets that would read the same in one submenu (copies of one file, most often) get what tells their files
    // apart: the file's name, or where the names agree too, its path in the user folder.
    using Place = std::tuple<juce::String, juce::String, juce::String>; // vendor, category, name
    // Grouped by what the user sees: the same vendor and category lead to the same submenu, and
    // only there can equal names be confused.
    std::map<Place, std::vector<std::pair<int, const Preset*>>> places;
    for (const auto& [key, preset] : manager.getLibrary())
        places[{preset.vendor, preset.category, preset.name}].emplace_back (key, &preset);

    const auto folder = manager.getUserPresetFolder();
    std::map<int, juce::String> labels;
    for (const auto& [place, presets] : places)
    {
        // Counts how often each file name occurs in the group, to tell whether it is enough to
        // distinguish the presets.
        std::map<juce::String, int> fileNames;
        for (const auto& [key, preset] : presets)
            ++fileNames[preset->file.getFileNameWithoutExtension()];

        for (const auto& [key, preset] : presets)
        {
            auto label = preset->name;
            const auto fileName = preset->file.getFileNameWithoutExtension();
            // A preset alone in its place, or one without a file, keeps its plain name. Otherwise
            // two presets "Lead" from the files "Lead" and "Lead 2" read "Lead" and "Lead - Lead
            // 2". If both files are called "Lead", in the sub-folders a and b, they read "Lead -
            // a/Lead" and "Lead - b/Lead", with the extension cut off.
            if (presets.size() > 1 && preset->file != juce::File())
            {
                if (fileNames[fileName] > 1)
                    label << " - "
                          << (preset->file.isAChildOf (folder) ? preset->file.getRelativePathFrom (folder)
                                                               : preset->file.getFullPathName())
                                 .upToLastOccurrenceOf (".", false, false);
                else if (fileName != preset->name)
                    label << " - " << fileName;
            }
            // Each library key gets a label, which makeVendorMenus() relies on: its labels.at()
            // would throw for a missing one.
            labels.emplace (key, label);
        }
    }
    return labels;
}

int PresetsComp::createPresetsMenu (int firstFreeId)
{
    // An empty library leaves this at firstFreeId, and the ids that follow start right after it.
    int lastId = firstFreeId;
    // The library holds presets in the order their files were found, so those without a category are put in
    // name order here.
    for (auto& [vendor, vendorMenu] : makeVendorMenus (true, lastId))
        comboBox->getRootMenu()->addSubMenu (vendor, vendorMenu);
    return lastId;
}

int PresetsComp::addSavePresetOptions (int id)
{
    auto* menu = comboBox->getRootMenu();
    menu->addSeparator();

    // Loads the current preset once more, which drops the changes made since. It is looked up on
    // the click, not when the menu is built.
    addPresetMenuItem (menu, id + 1, "Reset",
                       [this]
                       {
                           if (const auto* current = manager.getCurrentPreset())
                               manager.loadPreset (*current, nullptr);
                       });
    addPresetMenuItem (menu, id + 2, "Save Preset As", [this] { saveUserPreset(); });
    int last = id + 2;

    const auto* current = manager.getCurrentPreset();
    // Overwriting is offered only for a preset of the user's own vendor whose file exists. This is
    // decided when the menu is built, so the action asks for the current preset again.
    if (current != nullptr && current->vendor == manager.getUserVendor() && current->file.existsAsFile())
    {
        addPresetMenuItem (menu, ++last, "Save Preset",
                           [this]
                           {
                               // The path is made relative because savePresetToFile() resolves it
                               // against the user folder, the same way as a typed name.
                               if (const auto* p = manager.getCurrentPreset())
                                   savePresetToFile (p->file.getRelativePathFrom (manager.getUserPresetFolder()));
                           });
    }

    // Needs only a file path, not an existing file. If the file has gone, deleteCurrentPreset()
    // says so.
    if (current != nullptr && current->file.getFullPathName().isNotEmpty())
        addPresetMenuItem (menu, ++last, "Delete Preset", [this] { deleteCurrentPreset(); });

    return last;
}

int PresetsComp::addSharePresetOptions (int id)
{
    auto* menu = comboBox->getRootMenu();
    menu->addSeparator();
    addPresetMenuItem (menu, id + 1, "Copy Current Preset", [this] { copyCurrentPreset(); });
    addPresetMenuItem (menu, id + 2, "Paste Preset", [this] { pastePreset(); });
    addPresetMenuItem (menu, id + 3, "Load Preset From File",
                       [this]
                       {
                           // An empty File from the chooser loads nothing and shows no message. A
                           // file that yields no state gets the warning from loadPresetSafe().
                           dialogs->chooseFile (
                               "Load Preset", manager.getUserPresetFolder(), "*" + manager.getPresetExtension(),
                               getTopLevelComponent(),
                               [safe = juce::Component::SafePointer<PresetsComp> (this)] (const juce::File& file)
                               {
                                   if (safe != nullptr && file != juce::File())
                                       safe->loadPresetSafe (std::make_unique<Preset> (Preset::loadFromFile (file)));
                               });
                       });
    return id + 3;
}

int PresetsComp::addPresetFolderOptions (int id)
{
    auto* menu = comboBox->getRootMenu();
    menu->addSeparator();

    int last = id;
    if (manager.getUserPresetFolder().isDirectory())
        addPresetMenuItem (menu, ++last, "Go to Preset Folder...",
                           [this]
                           {
                               // Asked again on the click, as the folder may have been removed or
                               // changed since the menu was built.
                               const auto folder = manager.getUserPresetFolder();
                               if (folder.isDirectory())
                                   dialogs->revealFolder (folder);
                           });

    addPresetMenuItem (menu, ++last, "Choose Preset Folder...", [this] { chooseUserPresetFolder (nullptr); });
    return last;
}

//==============================================================================
void PresetsComp::copyCurrentPreset()
{
    // Without a current preset, or if it gives no XML, the clipboard keeps its contents.
    if (const auto* current = manager.getCurrentPreset())
        if (auto xml = current->createXml())
            juce::SystemClipboard::copyTextToClipboard (xml->toString());
}

void PresetsComp::pastePreset()
{
    const auto text = juce::SystemClipboard::getTextFromClipboard();

    // Clipboard text is outside input: the same size cap and parser as preset files, and its "preset_file" is
    // dropped, so it can never name a file that a later save or delete would touch.
    if (text.isEmpty() || text.getNumBytesAsUTF8() > PresetFileHeader::maxTextLength)
        return;

    // Text that is empty, too long or not parsed ends quietly here; only parsed XML without a
    // state leads to a warning, in loadPresetSafe().
    auto xml = parsePresetXml (text);
    if (xml == nullptr)
        return;

    xml->removeAttribute ("preset_file");
    auto preset = std::make_unique<Preset> (xml.get());
    // Cleared on the object too, whatever the constructor made of the XML. A current preset with
    // an empty file is offered neither Save Preset nor Delete Preset.
    preset->file = juce::File();
    loadPresetSafe (std::move (preset));
}

void PresetsComp::loadPresetSafe (std::unique_ptr<Preset> preset)
{
    if (preset != nullptr && preset->hasState())
    {
        // The manager takes ownership before the load, and the local pointer is empty after the
        // move, so the preset has to be fetched back through getHeldPreset().
        manager.setHeldPreset (std::move (preset));
        manager.loadPreset (*manager.getHeldPreset(), nullptr);
        return;
    }

    showLater (failedLoadTitle, failedLoadText);
}

// Shows the warning from the message loop, once the menu or chooser callback that led here has
// returned.
void PresetsComp::showLater (const juce::String& title, const juce::String& message)
{
    juce::MessageManager::callAsync (
        [safe = juce::Component::SafePointer<PresetsComp> (this), title, message]
        {
            if (safe != nullptr)
                safe->dialogs->showWarning (title, message);
        });
}

// The extension must match first. Then there are two tests, because the file may already exist,
// when deleting or overwriting, or be about to be created by a save.
bool PresetsComp::isInsideUserFolder (const juce::File& file)
{
    // By the real paths: a linked pack's file is no file of the user's.
    return file.hasFileExtension (manager.getPresetExtension()) &&
           (file.exists() ? isOwnFile (file, manager.getOwnFolders())
                          : canWriteOwnFile (file, manager.getOwnFolders()));
}

void PresetsComp::deleteCurrentPreset()
{
    const auto* current = manager.getCurrentPreset();
    // Copied, because the question is answered later and another preset may be current by then.
    // The file deleted is the one the user was asked about.
    const auto file = current != nullptr ? current->file : juce::File();

    if (!file.existsAsFile() || !isInsideUserFolder (file))
    {
        dialogs->showWarning (deletionTitle, missingFileText);
        return;
    }

    dialogs->askOkCancel (deletionTitle,
                          "Are you sure you want to delete this preset? This operation cannot be undone.",
                          [safe = juce::Component::SafePointer<PresetsComp> (this), file] (bool ok)
                          {
                              if (!ok || safe == nullptr)
                                  return;

                              auto& m = safe->manager;
                              // If this fails, the current preset and the library stay as they
                              // are.
                              if (!file.deleteFile())
                              {
                                  safe->dialogs->showWarning (deletionTitle, failedDeleteText);
                                  return;
                              }

                              // The default preset replaces the deleted one first, if there is a
                              // default; then the rescan brings the library in line with the
                              // folder.
                              if (const auto* d = m.getDefaultPreset())
                                  m.loadPreset (*d, nullptr);
                              m.rescanPresetFolder (m.getUserPresetFolder());
                          });
}

//==============================================================================
void PresetsComp::chooseUserPresetFolder (const std::function<void()>& then)
{
    dialogs->chooseFolder ("Choose User Preset Folder",
                           juce::File::getSpecialLocation (juce::File::userDocumentsDirectory),
                           [safe = juce::Component::SafePointer<PresetsComp> (this), then] (const juce::File& folder)
                           {
                               if (safe == nullptr)
                                   return;
                               // An empty File means that no folder was chosen, and the old
                               // setting stays. The follow-up step still runs, so it has to cope
                               // with a missing folder, as savePresetToFile() does.
                               if (folder != juce::File())
                                   safe->manager.setUserPresetFolder (folder, true);
                               if (then)
                                   then();
                           });
}

void PresetsComp::saveUserPreset()
{
    // Shown before it asks for the focus, since a hidden component cannot take it. The suggested
    // name is fully selected, so typing replaces it.
    nameEditor.setVisible (true);
    nameEditor.toFront (true);
    nameEditor.grabKeyboardFocus();
    nameEditor.setText ("MyPreset", false);
    nameEditor.selectAll();

    nameEditor.onReturnKey = [this]
    {
        // Hiding the editor can take its focus away and so run onFocusLost as well. That handler
        // leaves the text alone, so the name can still be read afterwards.
        nameEditor.setVisible (false);
        const auto name = nameEditor.getText();

        // An empty name would write a hidden file that no rescan lists.
        if (name.trim().isEmpty())
        {
            refreshPresetName();
            return;
        }

        const auto relativePath = name + manager.getPresetExtension();
        // Without a user folder the name is kept while the user picks one, and the save follows
        // from the chooser's callback.
        if (manager.getUserPresetFolder().isDirectory())
            savePresetToFile (relativePath);
        else
            chooseUserPresetFolder (
                [safe = juce::Component::SafePointer<PresetsComp> (this), relativePath]
                {
                    if (safe != nullptr)
                        safe->savePresetToFile (relativePath);
                });
    };

    // Escape and a click elsewhere share one handler: the editor closes, nothing is saved and the
    // current name is shown again.
    nameEditor.onEscapeKey = nameEditor.onFocusLost = [this]
    {
        nameEditor.setVisible (false);
        refreshPresetName();
    };
}

void PresetsComp::savePresetToFile (const juce::String& relativePath)
{
    const auto folder = manager.getUserPresetFolder();
    // Reached without a folder when the chooser was cancelled. The save then ends without a
    // warning.
    if (!folder.isDirectory())
        return;

    // A typed name may hold "/" for a sub-folder, but never leads out of the user folder.
    const auto file = folder.getChildFile (relativePath);
    auto state = manager.getCurrentStateXml();
    // The preset is named after the file alone: typing "Bass/Deep" saves a preset called "Deep" in
    // the sub-folder Bass.
    auto preset = std::make_unique<Preset> (file.getFileNameWithoutExtension(), manager.getUserVendor(), state.get());

    // The tests run from left to right, so the file is written only if its place is allowed and
    // there is a state to save. Whichever fails, the held preset and the library are left
    // untouched.
    if (!isInsideUserFolder (file) || state == nullptr || !preset->saveToFile (file))
    {
        dialogs->showWarning (savingTitle, failedSaveText);
        return;
    }

    // The library learns of the new file before the load, so the new preset becomes current by its uid
    // instead of the default one standing in for it.
    manager.setHeldPreset (std::move (preset));
    manager.rescanPresetFolder (manager.getUserPresetFolder());
    manager.loadPreset (*manager.getHeldPreset(), nullptr);
}
} // namespace krm
