#pragma once

#include "presets/ProductPresetManager.h"
#include "widgets/FloatingWindow.h"
#include "widgets/PresetSearchWindow.h"
#include "widgets/PresetsComp.h"
#include "widgets/PresetsSaveDialog.h"

#include <array>
#include <functional>
#include <memory>

namespace cmn
{
class KrLook;
class MainToolbarButton;
} // namespace cmn

namespace pdb
{
/** The product's preset bar in the editor's toolbar: the preset combo box between previous and next buttons.
    Its popup starts with an action strip (reset, save, save as, open folder, search, and delete for a user
    preset), then lists other vendors as submenus, the factory presets by category and, after a separator, the
    user's. Saving and editing go through a modal floating save dialog, searching through a floating search
    window; questions and failures are shown as overlay boxes over the editor.

    Writes and deletes stay inside the user preset folder; an edited preset's previous file is removed only once
    its new file is written; a failed save, rename or delete leaves the current preset, its modified mark and
    the files as they were.
*/
class PresetsComp : public krm::PresetsComp
{
public:
    /** The row of icon buttons at the top of the presets popup. A click closes the popup first and acts on
        the next turn of the message loop. */
    class PresetActionToolbar : public juce::Component
    {
    public:
        enum ButtonIndex
        {
            saveButton,
            saveAsButton,
            deleteButton,
            openFolderButton,
            resetButton,
            searchButton,
            numButtons
        };

        explicit PresetActionToolbar (PresetsComp* owner);
        ~PresetActionToolbar() override;

        void paint (juce::Graphics& g) override;
        void resized() override;

        cmn::MainToolbarButton& getButton (ButtonIndex index) const { return *buttons[(size_t) index]; }

    private:
        void post (std::function<void (PresetsComp&)> action);

        PresetsComp* owner;
        PresetManager* manager;
        std::array<std::unique_ptr<cmn::MainToolbarButton>, numButtons> buttons;

        JUCE_DECLARE_NON_COPYABLE (PresetActionToolbar)
    };

    using SaveWindow = cmn::FloatingWindow<PresetsSaveDialog, true>;
    using SearchWindow = cmn::FloatingWindow<PresetSearchWindow, false>;

    explicit PresetsComp (PresetManager& manager);
    ~PresetsComp() override;

    void lookAndFeelChanged() override;
    void paint (juce::Graphics& g) override;
    void resized() override;

    void presetListChanged() override;
    void currentPresetChanged() override;
    void libraryLoadingChanged() override;
    int createPresetsMenu (int firstFreeId) override;

    /** The save dialog's OK: writes the current state under the name and category, asking before it replaces
        another preset's file. */
    void savePreset (const PresetSaveInfo& info);

    /** Deletes the current user preset's file after a question that says where it is, then loads the default
        preset. A preset of a linked pack is refused with a message that says where the pack is. */
    void safeDeleteCurrentPreset();

    /** What the save window says of where a preset of this name and category goes (and of a linked preset being
        saved as a copy), or, when a link is in the way, which and what works instead. */
    juce::String describeSaveTarget (const juce::String& name, const juce::String& category);

    //==============================================================================
    // What the action strip's buttons do.

    /** Opens the save dialog: for the current preset (editing), or for a new one. */
    void showSaveDialog (bool editCurrent);
    /** Rebuilds the search index and opens the search window. */
    void showSearchWindow();
    void openPresetFolder();
    /** Reloads the current preset's stored state (an undoable load). */
    void resetCurrentPreset();

    SaveWindow& getSaveWindow() noexcept { return saveWindow; }
    SearchWindow& getSearchWindow() noexcept { return searchWindow; }
    PresetActionToolbar& getActionToolbar() const noexcept { return *actionToolbar; }
    bool isUserPreset (const krm::Preset* preset) const;

    /** A message with an "Okay" button over the editor. */
    virtual void showOverlayMessage (const juce::String& text);
    /** A question over the editor: "Okay" runs onConfirm, "Cancel" nothing. */
    virtual void askOverlayQuestion (const juce::String& question, std::function<void()> onConfirm);

private:
    void continueSave (const PresetSaveInfo& info);
    void writePreset (const PresetSaveInfo& info, const juce::File& replacedFile);
    juce::Component* getOverlayParent();
    void rebuildMenu();

    PresetManager& presetManager;
    SaveWindow saveWindow{this};
    SearchWindow searchWindow{this, presetManager};
    std::unique_ptr<PresetActionToolbar> actionToolbar;
    std::shared_ptr<cmn::KrLook> look;

    JUCE_DECLARE_NON_COPYABLE (PresetsComp)
};
} // namespace pdb
