#pragma once

#include "presets/PresetManager.h"

#include <vector>

namespace pdb
{
class EffectsChain;

/** The product's preset manager: presets hold an "effect_chain" state, factory presets come from the
    product adapter, and user presets live in one folder per vendor and category under the user's
    documents folder.

    The user folder is read in the background at construction, so that neither the processor nor its window waits
    for a large library. A save, rename or delete changes the library by the one file it touched. What the user
    folder reaches through a link (a preset pack linked in) is listed and loaded but never written, renamed or
    deleted: saving such a preset writes a copy into the user's own folder, and deleting or renaming it is
    refused with a message that says where the pack is. The folder saves go to (user folder / user vendor) is the
    user's own wherever it leads: a player may link it to a synced folder, and every save lands below it; only the
    links below it (a linked category folder, a linked file) lead to packs (krm::OwnFolders). */
class PresetManager : public krm::PresetManager
{
public:
    /** Builds the library (factory presets, default preset loaded without undo, user folder scanned).
        The processor calls it once its chain exists. */
    PresetManager (juce::AudioProcessorValueTreeState& parameters, juce::AudioProcessor& processor,
                   EffectsChain& chain);
    ~PresetManager() override;

    void parameterChanged (const juce::String& parameterID, float newValue) override;
    juce::String getPresetExtension() const override;
    juce::File getUserPresetFolder() override;
    /** The user folder and, in it, the user vendor's folder, which every save goes to. */
    krm::OwnFolders getOwnFolders() override;
    /** Moves the user presets into the new vendor's folder; false, with nothing moved, when a file is in the way or
        the new folder cannot take them (a link that leads nowhere, to a file, or around the user folder). */
    bool setUserVendor (const juce::String& name) override;
    std::unique_ptr<juce::XmlElement> getCurrentStateXml() override;
    void applyStateXml (const juce::XmlElement* state, juce::UndoManager* undoManager) override;
    /** Refuses a chain too large to load (EffectsChainStateHelper::checkChainState). */
    juce::Result checkStateXml (const juce::XmlElement& state) override;
    /** The chain's graph lock, which a save of the processor's state holds while it reads. */
    juce::CriticalSection& getStateLock() override;

    /** The chain as an undo of a load brings it back (EffectsChainStateHelper::keepChain): no effect stays alive
        in the history. */
    std::unique_ptr<KeptState> keepState() override;
    void prepareToRestore (const KeptState& kept) override;
    void restoreState (const KeptState& kept) override;

    /** The factory presets, vendor set to the maker, presets without a chain state dropped, sorted. */
    void collectFactoryPresets (std::vector<krm::Preset>& out) const;

    /** What collectFactoryPresets does with the adapter's presets: each given the maker as vendor, those without
        a chain state dropped, the built-in "Default" when none is left, sorted, appended to `out`. */
    static void addFactoryPresets (std::vector<krm::Preset> offered, std::vector<krm::Preset>& out);

    /** user folder / vendor / category / name + extension, every name made a legal single path element. */
    juce::File getPresetFile (const juce::String& vendor, const juce::String& category, const juce::String& name);

    /** Saves the current state as a user preset and makes it current (one undoable load). When an edited
        preset is saved under another name or category, its previous file is given as replacedFile: it is
        deleted once the new file is written, and only when it is a user preset file (a linked preset's file
        stays: the save is a copy). The library changes by the files touched; the state lock is held only while
        the library and the current preset change, not while the file is written.
        Fails, with nothing replaced or deleted, when the file could not be written or a link is in its way (a
        linked category or file, or a save folder that cannot take presets: checkSaveTarget's message says which,
        and what works instead). */
    juce::Result savePreset (const juce::String& name, const juce::String& category,
                             const juce::File& replacedFile = {});

    /** Deletes a user preset's file and takes it out of the library; when it was the current preset, the default
        preset is loaded first (undoable). Only the user's own preset files are deleted (checkUserPresetFile):
        fails, with nothing deleted, for any other preset. */
    juce::Result deleteUserPreset (const krm::Preset& preset);

    /** Gives a user preset a new name and category: the new file is written first, the old one removed only
        once the new one is safely there. Fails, with the old file kept, when the write fails or the preset
        is not the user's own file. */
    juce::Result renameUserPreset (const krm::Preset& preset, const juce::String& newName,
                                   const juce::String& newCategory);

    /** Whether a file may be replaced or deleted on the user's behalf: a preset file with this product's extension
        that is the user's own (krm::isOwnFile with getOwnFolders: no link on its way but the save folder's). A
        preset's file can come from outside data (its "preset_file" text) or from a linked pack, so every write or
        delete checks this first. */
    bool isUserPresetFile (const juce::File& file);

    /** isUserPresetFile with the reason for the user when it is not: the preset belongs to a linked pack (and
        where that is), or its file is not found. */
    juce::Result checkUserPresetFile (const juce::File& file);

    /** Whether a preset's file is no file of the user's that is reached through a link from the user folder (a
        linked pack or a linked file; the save folder's own link does not count). */
    bool isLinkedPresetFile (const juce::File& file);

    /** Where a linked preset file really is: the folder the outermost pack link on its way leads to (for a linked
        file, the folder that holds what it leads to). */
    juce::File getLinkedPackFolder (const juce::File& file);

    /** Why a preset cannot be written at `file`, for the user: what is in the way (which link, and where it leads)
        and what to do instead that works, as the end of "Nothing was saved: ...". Both empty when it can be written;
        no remedy when nothing is known to be in the way. */
    struct SaveRefusal
    {
        juce::String reason, remedy;
    };

    SaveRefusal explainSaveTarget (const juce::File& file);

    /** Whether a new preset may be written at `file` (krm::canWriteOwnFile with getOwnFolders), with the reason and
        the way out for the user when not (explainSaveTarget). */
    juce::Result checkSaveTarget (const juce::File& file);

    /** "state_version" of a chain state, "1.0.0" when absent. */
    static krm::PresetVersion getStateVersion (const juce::XmlElement& chainState);

    /** Preset order for factory and scanned presets: vendor, then category, then name (ascending within a
        category, descending without one), then the file's path (copies of one preset keep one order). */
    static bool presetLess (const krm::Preset& a, const krm::Preset& b);

    /** One file of the user folder as a folder read lists it: a preset with a chain state, its bytes kept instead of
        its parsed state; a preset without a state when it is none. Any thread. */
    static krm::Preset readListedPreset (const juce::File& file);

    /** A name as one file or folder name: no separators, no control characters, no leading dots, never empty, and
        at most `maxBytes` bytes long. */
    static juce::String legalName (const juce::String& name, int maxBytes = krm::maxFileNameBytes);

    /** The built-in "Default" used when the adapter has no factory presets: only the two fixed nodes. */
    static krm::Preset makeBuiltInDefaultPreset();

protected:
    FolderRead makeFolderRead (const juce::File& folder) override;
    void takeFolderPresets (std::vector<krm::Preset> found) override;

private:
    /** The folders that are the user's own when the user folder is `folder` and the user vendor `vendor`. */
    static krm::OwnFolders ownFoldersOf (const juce::File& folder, const juce::String& vendor);

    /** The library after files of the user folder changed: the entries of `removed` go, `added` (read as a folder
        read lists them, before the state change that calls this) come in. While a background read is under way it
        is started again, so that the library it delivers holds the change too. */
    void updateUserFiles (const std::vector<juce::File>& removed, std::vector<krm::Preset> added);

    EffectsChain& chain;
    std::vector<krm::Preset> factoryPresets; // as collected at construction: they are compiled in, and never change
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
