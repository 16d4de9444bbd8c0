#pragma once

#include "presets/PresetManager.h"

#include <vector>

namespace pdb
{
class EffectsChain;

/** The product's preset manager: presets hold an "effect_chain" state, factory presets come from the
    product adapter, and user presets live in one folder per vendor and category under the user's
    documents folder. */
class PresetManager : public krm::PresetManager
{
public:
    /** Builds the library (factory presets, default preset loaded without undo, user folder scanned).
        The processor calls it once its chain exists. */
    PresetManager (juce::AudioProcessorValueTreeState& parameters, juce::AudioProcessor& processor,
                   EffectsChain& chain);

    void parameterChanged (const juce::String& parameterID, float newValue) override;
    juce::String getPresetExtension() const override;
    juce::File getUserPresetFolder() override;
    void rescanPresetFolder (const juce::File& folder) override;
    /** Moves the user presets into the new vendor's folder; false, with nothing moved, when a file is in the way. */
    bool setUserVendor (const juce::String& name) override;
    std::unique_ptr<juce::XmlElement> getCurrentStateXml() override;
    void applyStateXml (const juce::XmlElement* state, juce::UndoManager* undoManager) override;
    /** Refuses a chain too large to load (EffectsChainStateHelper::checkChainState). */
    juce::Result checkStateXml (const juce::XmlElement& state) override;
    /** The chain's graph lock, which a save of the processor's state holds while it reads. */
    juce::CriticalSection& getStateLock() override;

    /** The factory presets, vendor set to the maker, presets without a chain state dropped, sorted. */
    void collectFactoryPresets (std::vector<krm::Preset>& out) const;

    /** What collectFactoryPresets does with the adapter's presets: each given the maker as vendor, those without
        a chain state dropped, the built-in "Default" when none is left, sorted, appended to `out`. */
    static void addFactoryPresets (std::vector<krm::Preset> offered, std::vector<krm::Preset>& out);

    /** user folder / vendor / category / name + extension, every name made a legal single path element. */
    juce::File getPresetFile (const juce::String& vendor, const juce::String& category, const juce::String& name);

    /** Saves the current state as a user preset and makes it current (one undoable load). When an edited
        preset is saved under another name or category, its previous file is given as replacedFile: it is
        deleted once the new file is written, and only when it is a user preset file.
        Returns false, with nothing replaced or deleted, when the file could not be written. */
    bool savePreset (const juce::String& name, const juce::String& category, const juce::File& replacedFile = {});

    /** Deletes a user preset's file and rescans. Only files inside the user preset folder with this
        product's extension are touched; false (nothing deleted) for any other preset. */
    bool deleteUserPreset (const krm::Preset& preset);

    /** Gives a user preset a new name and category: the new file is written first, the old one removed only
        once the new one is safely there. False, with the old file kept, when the write fails or the preset
        is no user preset file. */
    bool renameUserPreset (const krm::Preset& preset, const juce::String& newName, const juce::String& newCategory);

    /** Whether a file may be overwritten or deleted on the user's behalf: a preset file with this
        product's extension inside the user preset folder. A preset's file can come from outside data
        (its "preset_file" text), so every write or delete checks this first. */
    bool isUserPresetFile (const juce::File& file);

    /** "state_version" of a chain state, "1.0.0" when absent. */
    static krm::PresetVersion getStateVersion (const juce::XmlElement& chainState);

    /** Preset order for factory and scanned presets: vendor, then category, then name (ascending within a
        category, descending without one). */
    static bool presetLess (const krm::Preset& a, const krm::Preset& b);

    /** A name as one file or folder name: no separators, no leading dots, never empty. */
    static juce::String legalName (const juce::String& name);

    /** The built-in "Default" used when the adapter has no factory presets: only the two fixed nodes. */
    static krm::Preset makeBuiltInDefaultPreset();

private:
    EffectsChain& chain;
};
} // namespace pdb

namespace krm::ProgramAdapter
{
/** The host's program list over a preset manager. */
class BaseProgramAdapter
{
public:
    virtual ~BaseProgramAdapter() = default;
    virtual int getNumPrograms() = 0;
    virtual int getCurrentProgram() = 0;
    virtual void setCurrentProgram (int index) = 0;
    virtual juce::String getProgramName (int index) = 0;
    virtual void changeProgramName (int index, const juce::String& newName) = 0;
};

/** Serves the program list from whatever preset manager the processor's holder holds at the time. */
class PresetsProgramAdapter : public BaseProgramAdapter
{
public:
    explicit PresetsProgramAdapter (std::unique_ptr<krm::PresetManager>& holder)
        : manager (holder)
    {
    }

    /** Any thread: the count, the current position and the names come from the manager's published copies. */
    int getNumPrograms() override;
    int getCurrentProgram() override;
    /** Message thread. */
    void setCurrentProgram (int index) override;
    juce::String getProgramName (int index) override;
    void changeProgramName (int, const juce::String&) override {}

private:
    std::unique_ptr<krm::PresetManager>& manager;
};
} // namespace krm::ProgramAdapter
