#pragma once

#include "core/ModifiedFlag.h"
#include "presets/Preset.h"
#include "presets/PresetFolder.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <unordered_map>

namespace krm
{
/** The preset library of one processor: every known preset under an integer key, the current and the
    default preset, the modified flag of the current preset, the A/B comparison slots and the remembered
    user preset folder. Message thread only, apart from parameterChanged and the published copies a save and
    the host's program list read (getCurrentPresetRecord, getProgramNames, getCurrentPosition).

    A load, its undo and redo and an A/B switch are each one change of the processor's saved state
    (krm::ScopedStateChange over getStateLock()): the current preset, the chain, the modified flag and the
    published record change together, and listeners and the host hear of it once the change is over. Reading a
    folder of presets is no change of the state: a rescan reads first and holds the lock only while the library
    takes the result in.

    A large folder is read in the background (rescanPresetFolderInBackground): until it has loaded, a preset that
    is loaded but not listed yet stands in as the current preset under its own name, and once the library lists it,
    the library's entry becomes current. Several files may hold the same uid (a preset copied in a file manager):
    each is an entry of its own, and the current preset is told apart by its file too.
*/
class PresetManager : private juce::AudioProcessorValueTreeState::Listener
{
public:
    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual void presetListChanged() {}
        virtual void presetDirtyChanged() {}
        virtual void currentPresetChanged() {}
        /** A background read of the user folder began or ended (isLibraryLoading). */
        virtual void libraryLoadingChanged() {}
    };

    using Library = std::map<int, Preset>;

    static constexpr int userVendorBase = 1000000;

    PresetManager (juce::AudioProcessorValueTreeState& parameters, juce::AudioProcessor& processor);
    ~PresetManager() override;

    //==============================================================================
    // Operations a product can replace.

    /** Any parameter change marks the current preset as modified (runs on the changing thread). */
    void parameterChanged (const juce::String& parameterID, float newValue) override;

    virtual juce::String getPresetExtension() const { return ".kr_preset"; }

    /** Makes the preset current and applies its state: one undoable step when a preset is already
        current, otherwise applied at once without an undo record. A preset without state is ignored. */
    virtual void loadPreset (const Preset& preset, juce::UndoManager* undoManager = nullptr);

    virtual juce::File getUserPresetFolder();
    /** The folders whose files are the user's to write, rename and delete (krm::OwnFolders). The base saves
        wherever a path in the user preset folder says, and has no save folder of its own. */
    virtual OwnFolders getOwnFolders() { return {getUserPresetFolder(), {}}; }
    /** Reads the folder on this thread and rebuilds the user part of the library from it (makeFolderRead, then
        takeFolderPresets); a background read under way is dropped. */
    virtual void rescanPresetFolder (const juce::File& folder);
    /** Renames the user vendor and rewrites the user presets under it; false when it refused (nothing changed). */
    virtual bool setUserVendor (const juce::String& name);
    virtual std::unique_ptr<juce::XmlElement> getCurrentStateXml();
    virtual void applyStateXml (const juce::XmlElement* state, juce::UndoManager* undoManager);
    /** Reads one preset file. */
    virtual Preset loadPresetFromFile (const juce::File& file);

    /** What an undoable load keeps of the state it replaces (and, once undone, of the state it made), to bring it
        back on undo or redo: data, never live objects, so that a long history stays small. */
    class KeptState
    {
    public:
        virtual ~KeptState() = default;
        /** About the memory it holds, in bytes. */
        virtual size_t getSizeInBytes() const = 0;
    };

    /** The state as it stands, for an undo or redo of a load to bring back; null keeps nothing. The base keeps
        nothing: undoing its load gives the current preset and the modified flag back, not the state. Message
        thread. */
    virtual std::unique_ptr<KeptState> keepState() { return nullptr; }

    /** Makes ready, before the state lock is taken, what restoreState would otherwise do inside it (warm-ups).
        Message thread. */
    virtual void prepareToRestore (const KeptState&) {}

    /** Makes the kept state current, without an undo record, inside the change of the state that undoes or redoes
        a load. Message thread. */
    virtual void restoreState (const KeptState&) {}

    /** Whether a state can be applied; loadPreset refuses a preset whose state fails here, tells
        onLoadRefused and changes nothing. The base accepts every state. */
    virtual juce::Result checkStateXml (const juce::XmlElement& state);

    /** The lock of the processor's saved state, held across each load, its undo and redo, and each A/B switch.
        The base has one of its own; a product whose state lives in an effect chain returns the chain's. */
    virtual juce::CriticalSection& getStateLock() { return ownStateLock; }

    /** Told (on the message thread) why loadPreset refused a preset. */
    std::function<void (const juce::Result&)> onLoadRefused;

    /** Called on the message thread before a load, an A/B switch or an A/B copy begins its step in the parameter
        state's undo manager: what was changed before goes into the steps before it (the owner writes the values
        its parameter states still hold back). */
    std::function<void()> onUndoStepStarting;

    /** Given (on the message thread) the state loadPreset is about to apply, before the load takes the state lock:
        what can be made ready ahead of the load without changing the state (warm-ups) is made there. */
    std::function<void (const juce::XmlElement&)> onBeforeLoad;

    //==============================================================================
    /** As rescanPresetFolder, with the folder read on a worker thread: the message thread goes on at once, and the
        library takes the presets in once they are read (listeners hear presetListChanged then). A later rescan of
        either kind supersedes it. Message thread. */
    void rescanPresetFolderInBackground (const juce::File& folder);

    /** Whether a background read of the folder has not been taken into the library yet. Message thread. */
    bool isLibraryLoading() const noexcept { return folderReader.isBusy(); }

    //==============================================================================
    Library::value_type& addPreset (Preset&& preset);
    void loadAdjacentPreset (bool next);
    /** Remembers the folder as the user preset folder and rescans it, at once or in the background (a folder the
        user just chose may be large). */
    void setUserPresetFolder (const juce::File& folder, bool readInBackground = false);

    void switchABStates();
    void syncABStates();
    std::unique_ptr<Preset> snapshotCurrentState();

    static juce::String decodePresetData (const juce::MemoryBlock& block) { return decodePresetBytes (block); }
    static juce::String makeUid (const Preset& p) { return makePresetUid (p.name, p.vendor, p.category, p.file); }

    //==============================================================================
    const Library& getLibrary() const noexcept { return library; }
    const Preset* getCurrentPreset() const noexcept { return currentPreset; }
    const Preset* getDefaultPreset() const noexcept { return defaultPreset; }
    const Preset* getHeldPreset() const noexcept { return heldPreset.get(); }
    const juce::String& getUserVendor() const noexcept { return userVendor; }
    bool getActiveSlot() const noexcept { return activeSlotB; }
    const Preset* getSlot (bool b) const noexcept { return (b ? slotB : slotA).get(); }

    /** The preset restored from a saved state or just saved, which lives outside the library. */
    void setHeldPreset (std::unique_ptr<Preset> p) { heldPreset = std::move (p); }

    /** The library entry with this uid (exact comparison), or the default preset. */
    const Preset* findByUidOrDefault (const juce::String& uid) const;

    /** The library entry with this uid read from this file; else the first entry with this uid; else null. */
    const Preset* findPreset (const juce::String& uid, const juce::File& file) const;

    void addListener (Listener* l) { listeners.add (l); }
    void removeListener (Listener* l) { listeners.remove (l); }

    void notifyPresetListChanged();
    void notifyPresetDirtyChanged();
    void notifyCurrentPresetChanged();

    /** What the saved state needs of the current preset, readable from any thread without waiting for the
        message thread: whether there is a current preset, and its "Preset" element (null when it gives none).
        Kept up to date on the message thread with every change of the current preset or of the library. */
    struct CurrentPresetRecord
    {
        bool exists = false;
        std::shared_ptr<const juce::XmlElement> xml;
    };

    CurrentPresetRecord getCurrentPresetRecord() const;

    /** The current preset's position in the library (key order, from 0; 0 without a current preset or when
        its uid is not listed): the host's current program. Any thread, kept up to date like the record. */
    int getCurrentPosition() const noexcept { return currentPosition.load(); }

    /** The names of the library's presets in key order: the host's program list. Any thread: a rescan never
        changes a published list, it publishes a new one (with every change of the library). */
    std::shared_ptr<const juce::StringArray> getProgramNames() const;

    /** Whether the current state differs from the current preset. */
    bool isPresetDirty() const noexcept { return presetDirty.get(); }

    /** Sets the modified flag; the listeners hear of it on the message thread. Any thread. */
    void setPresetDirty (bool dirty) { presetDirty.set (dirty); }

    /** The flag itself, for the effect chain, which marks it on edits without knowing this class. */
    ModifiedFlag& getModifiedFlag() noexcept { return presetDirty; }

    /** Plain text file (relative to the user application-data folder, or absolute) that remembers the user
        preset folder. It must never be a preset folder itself. */
    juce::String pointerFileName;

    class LoadPresetAction;
    class SwitchABStatesAction;
    class SyncABStatesAction;

protected:
    /** What a rescan reads of a folder, as a job that may run on any thread: it must use nothing of this object
        (a background read may still run while the object is destroyed, until its destructor stops it). The base reads
        every file, keeps those with a state and passes over leftovers of interrupted saves. */
    using FolderRead = BackgroundPresetReader::Read;
    virtual FolderRead makeFolderRead (const juce::File& folder);

    /** Takes a folder's presets, as the read gave them, into the library and tells the listeners. Message thread,
        inside a change of the state. */
    virtual void takeFolderPresets (std::vector<Preset> found);

    /** Changes the library by the files named, as a rescan would after only those files changed: the entries read
        from `removed` files go, the `added` presets (as a folder read gives them) come in, replacing an entry read
        from the same file, and every entry read from a file takes the key a rescan gives it, `listsBefore` being
        the rescan's order. The entries that stay keep their place in memory (references to them stay valid).
        Message thread. */
    void updateFolderEntries (const std::vector<juce::File>& removed, std::vector<Preset> added,
                              const std::function<bool (const Preset&, const Preset&)>& listsBefore);

    /** The preset a load or its undo makes current: the entry with this uid and file, else with this uid; while the
        library is still loading, `standIn` (a copy of the loaded preset) until it lists it; else the default. */
    const Preset* resolveLoaded (const juce::String& uid, const juce::File& file, const Preset* standIn);

    /** Ends background reads for good: nothing read is delivered after it. A product whose takeFolderPresets is its
        own calls it first in its destructor. */
    void stopBackgroundReads() { folderReader.shutdown(); }

    juce::File getPointerFile() const;
    /** Erases one library entry; a current or default reference to it is re-pointed by repointReferences. */
    void eraseEntry (Library::iterator entry);
    void eraseUserRun();
    void repointReferences();
    void setCurrentPreset (const Preset* p) noexcept { currentPreset = p; }
    void setDefaultPreset (const Preset* p) noexcept { defaultPreset = p; }
    void notifyHostProgramChanged();

    bool activeSlotB = false;
    std::unique_ptr<Preset> slotA, slotB;
    juce::AudioProcessorValueTreeState& parameters;
    juce::AudioProcessor& processor;
    Library library;
    std::unordered_map<juce::String, int> vendorBases;
    juce::String userVendor{"User"};
    std::unique_ptr<Preset> heldPreset;
    const Preset* currentPreset = nullptr;
    juce::ListenerList<Listener> listeners;
    const Preset* defaultPreset = nullptr;

private:
    /** The undoable load of a preset, made ready outside the state lock (onBeforeLoad); null when the preset has no
        state or checkStateXml refuses it (onLoadRefused is told). */
    std::unique_ptr<LoadPresetAction> makeLoadAction (const Preset& preset);
    void refreshCurrentPresetRecord();
    /** Records the action as an undo step of its own: nothing changed before or after it joins it, so that taking
        back an edit never takes back a load or an A/B switch with it, nor the other way round. */
    void performAsOwnStep (juce::UndoManager& undoManager, std::unique_ptr<juce::UndoableAction> action);
    void notifyLibraryLoadingChanged();
    /** Once the library has loaded: a preset that was loaded while it could not be listed yet gives way to its
        entry (or to the default preset when the folder does not hold it). */
    void settleAwaitedCurrent();
    int takeFreeKey (const juce::String& vendor);

    juce::CriticalSection ownStateLock;
    mutable juce::SpinLock recordLock;
    CurrentPresetRecord currentRecord;
    std::shared_ptr<const juce::StringArray> programNames = std::make_shared<const juce::StringArray>();
    std::atomic<int> currentPosition{0};

    ModifiedFlag presetDirty;
    Signal<>::ScopedConnection presetDirtyConnection;
    std::map<int, int> nextFreeKeys; // per vendor base: every key from the base below it is taken
    juce::StringArray listenedParameterIds;
    juce::String orphanedCurrentUid, orphanedDefaultUid;
    juce::File orphanedCurrentFile;
    bool currentOrphaned = false, defaultOrphaned = false;

    // While the library loads: the preset loaded but not listed yet, and what the current preset waits to become.
    std::unique_ptr<Preset> loadingStandIn;
    juce::String awaitedUid;
    juce::File awaitedFile;
    bool awaitingCurrent = false;

    BackgroundPresetReader folderReader; // last: stopped before anything it delivers to goes

    JUCE_DECLARE_NON_COPYABLE (PresetManager)
};

//==============================================================================
/** A preset load as one undo step. What it replaced is kept as data (keepState) while it is out: the history
    keeps no effect alive. */
class PresetManager::LoadPresetAction : public juce::UndoableAction
{
public:
    LoadPresetAction (PresetManager& manager, const Preset& preset);

    bool perform() override;
    bool undo() override;
    int getSizeInUnits() override { return sizeInUnits; }

private:
    friend class PresetManager;

    /** Outside the state lock: readies what an undo or redo brings back (the first perform was readied by
        makeLoadAction). */
    void prepare();
    /** Inside the state lock: the load, its undo or its redo. */
    void change (bool forward);

    PresetManager& manager;
    std::unique_ptr<juce::XmlElement> state; // the preset's, until the first perform has applied it
    std::unique_ptr<KeptState> kept;         // what the last perform or undo replaced
    bool keepsReplaced = true;               // false for a load that is no undo step
    bool savedDirty = false;
    int sizeInUnits = (int) sizeof (LoadPresetAction);
    juce::String oldUid, newUid;
    juce::File oldFile, newFile;
    std::unique_ptr<Preset> standIn; // the loaded preset, when the library is still loading and does not list it
};

class PresetManager::SwitchABStatesAction : public juce::UndoableAction
{
public:
    SwitchABStatesAction (PresetManager& manager, bool slotFlag);

    bool perform() override;
    bool undo() override;
    int getSizeInUnits() override { return sizeInUnits; }

private:
    friend class PresetManager;
    PresetManager& manager;
    bool slotFlag;
    std::unique_ptr<Preset> target;         // the slot switched to, until the first perform has loaded it
    std::unique_ptr<LoadPresetAction> load; // its load; null when the slot's state was refused
    bool performed = false;
    int sizeInUnits = (int) sizeof (SwitchABStatesAction);
};

class PresetManager::SyncABStatesAction : public juce::UndoableAction
{
public:
    explicit SyncABStatesAction (PresetManager& m)
        : manager (m)
    {
    }

    bool perform() override;
    bool undo() override;

private:
    friend class PresetManager;
    PresetManager& manager;
    std::unique_ptr<Preset>* targetSlot = nullptr;
    std::unique_ptr<Preset> newContent, oldContent;
};
} // namespace krm
