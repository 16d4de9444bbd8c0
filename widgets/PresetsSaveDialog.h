#pragma once

#include "presets/Preset.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace pdb
{
/** What the save dialog hands to the preset bar's save. */
struct PresetSaveInfo
{
    juce::String name;
    juce::String category;
    bool isPublic = false;
    juce::String reserved;
};

/** The small form in which the user names a preset before it is saved: "Preset Saving" for a new preset,
    "Preset Editing" for the current one. It writes nothing itself: OK hands the name and category to onSave and
    hides the floating window around it; an empty name is refused with a message. Built once and reused; every
    showing is preceded by prepareToShow.
*/
class PresetsSaveDialog : public juce::Component
{
public:
    PresetsSaveDialog();

    /** Fills the form: `preset` is null for a new preset; `file` is the file of the preset being edited. */
    void prepareToShow (const krm::Preset* preset, const juce::File& file);

    void lookAndFeelChanged() override;
    void paint (juce::Graphics& g) override;
    void resized() override;

    /** The file of the preset being edited, which a save under another name or category replaces; empty for a
        new preset. */
    juce::File getPreviousFile() const { return isNew ? juce::File() : previousFile; }
    bool isEditing() const noexcept { return !isNew; }

    juce::TextEditor& getNameEditor() noexcept { return nameEditor; }
    juce::TextEditor& getCategoryEditor() noexcept { return categoryEditor; }
    juce::Label& getNameLabel() noexcept { return nameLabel; }
    /** The line under the fields that says where the preset goes (describeTarget's text). */
    juce::Label& getLocationLabel() noexcept { return locationLabel; }
    juce::Label& getCategoryLabel() noexcept { return categoryLabel; }
    juce::ToggleButton& getPublicToggle() noexcept { return publicToggle; }
    juce::TextButton& getOkButton() noexcept { return okButton; }
    juce::TextButton& getCancelButton() noexcept { return cancelButton; }

    std::function<void (const PresetSaveInfo&)> onSave;

    /** Where a preset of this name and category would be saved, in words for the user; shown under the fields and
        kept up to date as they are typed. */
    std::function<juce::String (const juce::String& name, const juce::String& category)> describeTarget;

private:
    void confirm (const juce::File& file);
    void hideWindow();
    void updateLocation();

    bool isNew = true;
    juce::String reserved;
    juce::File previousFile;
    juce::Label nameLabel, categoryLabel, locationLabel;
    juce::TextEditor nameEditor, categoryEditor;
    juce::ToggleButton publicToggle{"Public"};
    juce::TextButton okButton{"OK"}, cancelButton{"Cancel"};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetsSaveDialog)
};
} // namespace pdb
