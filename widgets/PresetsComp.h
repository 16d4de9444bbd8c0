#pragma once

#include "presets/PresetManager.h"
#include "widgets/SystemDialogs.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <map>
#include <memory>

namespace krm
{
/** The preset bar: the current preset's name (with "*" while modified) in a combo box whose popup is the
    presets menu, optional previous and next buttons, and a hidden field for typing a new preset's name.

    It listens to the preset manager and turns menu choices, clicks and keys into its operations. The menu lists
    the library by vendor and category, then offers reset, save, delete, copy and paste through the clipboard,
    loading a file and the user preset folder. Writes and deletes stay inside the user preset folder, and a
    preset that came from outside (a file, the clipboard) never chooses a file to write or delete. Failures are
    shown through the system's boxes. Message thread only.
*/
class PresetsComp : public juce::Component, public PresetManager::Listener, public juce::AsyncUpdater
{
public:
    enum ColourIds
    {
        backgroundColourId = 0,
        textColourId = 1,
        highlightColourId = 2
    };

    /** The combo box: Return opens the popup, the arrow keys step through the presets. */
    class PresetComboBox : public juce::ComboBox
    {
    public:
        PresetComboBox (const juce::String& name, PresetManager& m)
            : juce::ComboBox (name)
            , manager (m)
        {
        }

        bool keyPressed (const juce::KeyPress& key) override;

    private:
        PresetManager& manager;
    };

    explicit PresetsComp (PresetManager& manager);
    ~PresetsComp() override;

    void paint (juce::Graphics& g) override;
    void resized() override;

    /** Shows the shown name when the combo box shows something else. */
    virtual void updateComboText();
    void presetListChanged() override;
    void presetDirtyChanged() override;
    void currentPresetChanged() override;

    /** Asks for a user preset folder and makes it the manager's; `then` runs when the chooser closes, also after
        a cancel. */
    virtual void chooseUserPresetFolder (const std::function<void()>& then);

    /** Each adds its part of the menu and returns the last item id it used. */
    virtual int createPresetsMenu (int firstFreeId);
    virtual int addSavePresetOptions (int firstFreeId);
    virtual int addSharePresetOptions (int firstFreeId);
    virtual int addPresetFolderOptions (int firstFreeId);

    /** Shows the name field over the combo box with "MyPreset" selected; Return saves under the typed name. */
    virtual void saveUserPreset();
    virtual void refreshPresetName();

    /** Holds and loads a preset from outside (file, clipboard); one without a state gets "Unable to load
        preset!". */
    virtual void loadPresetSafe (std::unique_ptr<Preset> preset);

    //==============================================================================
    /** For derived classes: makes a previous or next button step through the presets. */
    void setupNextPrevButton (juce::Button& button, bool next);

    /** Adds an enabled item whose action refreshes the shown name first. */
    void addPresetMenuItem (juce::PopupMenu* menu, int id, const juce::String& text, std::function<void()> action);
    juce::PopupMenu::Item makePresetMenuItem (int id, const juce::String& text, std::function<void()> action);

    /** Saves the current state as a user preset at a path inside the user preset folder and makes it current. */
    void savePresetToFile (const juce::String& relativePath);

    /** Puts the current preset on the clipboard as XML text. */
    void copyCurrentPreset();

    /** Loads a preset from the clipboard's text; anything that is not XML is ignored. */
    void pastePreset();

    /** The current preset's file deleted after a question, then the default preset loaded. */
    void deleteCurrentPreset();

    PresetComboBox& getComboBox() noexcept { return *comboBox; }
    juce::TextEditor& getNameEditor() noexcept { return nameEditor; }
    const juce::String& getShownName() const noexcept { return shownName; }
    juce::Button* getPreviousButton() const noexcept { return previousButton.get(); }
    juce::Button* getNextButton() const noexcept { return nextButton.get(); }

    /** Replaces the system's boxes and choosers (tests). */
    void setSystemDialogs (std::unique_ptr<SystemDialogs> replacement) { dialogs = std::move (replacement); }
    SystemDialogs& getSystemDialogs() noexcept { return *dialogs; }

protected:
    void handleAsyncUpdate() override;

    /** Whether a file may be written or deleted for the user: the user's own file (the manager's own folders, no
        link on its way out of them), with the preset extension. */
    bool isInsideUserFolder (const juce::File& file);

    /** The library entry at this key, when it is still the preset with this uid. */
    const Preset* findEntry (int key, const juce::String& uid) const;

    /** The library as one menu per vendor: a submenu per category, then the presets without one (in name order
        when asked, else in library order). Raises lastId to the highest item id used.
    */
    std::map<juce::String, juce::PopupMenu> makeVendorMenus (bool sortUncategorisedByName, int& lastId);

    /** Each library entry's text in the menu, by key: its name, and for presets that would read the same in one
        submenu, what tells their files apart. */
    std::map<int, juce::String> makeMenuLabels();

    PresetManager& manager;
    std::unique_ptr<PresetComboBox> comboBox;
    juce::TextEditor nameEditor;
    std::unique_ptr<juce::Button> previousButton, nextButton;
    std::unique_ptr<SystemDialogs> dialogs = SystemDialogs::createDefault();
    juce::String shownName;

private:
    void showLater (const juce::String& title, const juce::String& message);

    JUCE_DECLARE_NON_COPYABLE (PresetsComp)
};
} // namespace krm
