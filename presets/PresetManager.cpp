/*
 * Keeps the presets in a map ordered by integer key, with the current and the default preset held
 * as bare pointers into it, and moves preset states between the user's folder, that map and the
 * processor's parameters. A folder read builds its presets outside the state lock; then one
 * ScopedStateChange swaps them in, finds the two pointers again by uid and publishes copies for
 * other threads. Loads, A/B switches and A/B syncs are undoable actions. An entry must leave the
 * map through eraseEntry, with repointReferences called before anything uses the pointers again.
 */
#include "presets/PresetManager.h"

#include "core/RegularFile.h"
#include "core/SettingsFile.h"
#include "core/StateChange.h"
#include "presets/PresetFolder.h"

#include <algorithm>
#include <limits>
#include <utility>

namespace krm
{
namespace
{
// A deep copy, or null for null, so that an empty A/B slot copies as an empty slot.
std::unique_ptr<Preset> copyPreset (const Preset* p)
{
    return p != nullptr ? std::make_unique<Preset> (*p) : nullptr;
}
} // namespace

PresetManager::PresetManager (juce::AudioProcessorValueTreeState& params, juce::AudioProcessor& proc)
    : parameters (params)
    , processor (proc)
{
    // Registered before any preset is added: takeFreeKey starts a vendor without a base at key 0.
    vendorBases.emplace (userVendor, userVendorBase);
    presetDirtyConnection = presetDirty.changed.connect ([this] { notifyPresetDirtyChanged(); });

    for (auto* p : processor.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p))
        {
            // Only ranged parameters carry an ID to listen by. The IDs are remembered so that the
            // destructor removes exactly the registrations made here.
            parameters.addParameterListener (ranged->getParameterID(), this);
            listenedParameterIds.add (ranged->getParameterID());
        }
}

PresetManager::~PresetManager()
{
    // Goes first, because a finished background read is delivered through a lambda that holds this
    // object.
    stopBackgroundReads();
    for (const auto& id : listenedParameterIds)
        parameters.removeParameterListener (id, this);
}

// JUCE calls this on whichever thread changes the parameter, the audio thread included, so
// anything added here has to suit that thread. The value is not looked at: a change of a listened
// parameter marks the preset as modified.
void PresetManager::parameterChanged (const juce::String&, float)
{
    presetDirty.markModified();
}

//==============================================================================
int PresetManager::takeFreeKey (const juce::String& vendor)
{
    // A vendor without a base of its own shares the run that starts at 0. The hint is kept per
    // base rather than per vendor, so vendors with one base share it too.
    const auto base = vendorBases.find (vendor);
    const int first = base != vendorBases.end() ? base->second : 0;

    // Every key from the base up to the remembered one is taken (until an entry is erased), so a batch of
    // additions costs one look-up each rather than a walk over all earlier ones.
    auto& hint = nextFreeKeys[first];
    // A base not asked for yet has a hint of 0, so the base wins. With base 100 and keys 100 and
    // 101 taken, the loop stops at 102 and the hint becomes 103.
    int key = std::max (first, hint);
    while (library.count (key) != 0)
        ++key;
    hint = key + 1;
    return key;
}

PresetManager::Library::value_type& PresetManager::addPreset (Preset&& preset)
{
    // The key is taken while the preset still has its vendor, before the move on the next line
    // empties it. The reference returned stays good until the entry is erased, since a map does
    // not move its nodes.
    const auto key = takeFreeKey (preset.vendor);
    return *library.emplace (key, std::move (preset)).first;
}

const Preset* PresetManager::findByUidOrDefault (const juce::String& uid) const
{
    for (const auto& [key, preset] : library)
        if (preset.uid == uid)
            return &preset;

    // May be null, when no default is set.
    return defaultPreset;
}

// Copies of one file share a uid, so the entry with the same file as well wins. Failing that, the
// first with the uid in key order is taken, which still finds a preset whose file was moved or
// renamed. Null when the uid is not in the library.
const Preset* PresetManager::findPreset (const juce::String& uid, const juce::File& file) const
{
    const Preset* firstWithUid = nullptr;
    for (const auto& [key, preset] : library)
        if (preset.uid == uid)
        {
            if (preset.file == file)
                return &preset;
            if (firstWithUid == nullptr)
                firstWithUid = &preset;
        }

    return firstWithUid;
}

void PresetManager::loadAdjacentPreset (bool next)
{
    const auto n = (int) library.size();
    if (n == 0)
        return;

    // The current entry itself, or else the first with its uid: copies of one file share a uid, and each must be
    // a step of its own.
    int i = 0;
    if (currentPreset != nullptr)
    {
        int pos = 0, firstWithUid = -1;
        for (const auto& [key, preset] : library)
        {
            // Compared by address, as uid and name may both occur more than once. This overrides
            // an earlier entry with the same uid that the loop may have noted.
            if (&preset == currentPreset)
            {
                firstWithUid = pos;
                break;
            }
            if (firstWithUid < 0 && preset.uid == currentPreset->uid)
                firstWithUid = pos;
            ++pos;
        }
        // A current preset that the library does not hold, not even by uid, counts as standing at
        // position 0.
        i = juce::jmax (0, firstWithUid);
    }

    // Adding n keeps the left side of the remainder from going negative: with 5 presets, stepping
    // back from 0 gives (-1 + 5) % 5 = 4, and stepping on from 4 gives 5 + 5 = 10, so 0.
    const int j = ((next ? i + 1 : i - 1) + n) % n;
    // With a single preset the step leads back to itself, and loading it again would throw away
    // the player's edits.
    if (currentPreset != nullptr && j == i)
        return;

    loadPreset (std::next (library.begin(), j)->second, nullptr);
}

//==============================================================================
juce::File PresetManager::getPointerFile() const
{
    if (pointerFileName.isEmpty())
        return {};

    // Relative to the user application-data folder ($XDG_CONFIG_HOME, or ~/.config): the maker's folder's parent.
    return cmn::getAppDataFolder().getParentDirectory().getChildFile (pointerFileName);
}

// Gives an empty File whenever there is no usable path: no pointer file name, no such file, one
// that cannot be read within the limit, or content that is not an absolute path.
juce::File PresetManager::getUserPresetFolder()
{
    const auto pointer = getPointerFile();
    if (pointer == juce::File() || !pointer.existsAsFile())
        return {};

    // It holds one path: read as the settings are, a regular file of a sensible size (a named pipe there would
    // block every construction).
    constexpr size_t maxPointerBytes = 64 * 1024;
    juce::MemoryBlock bytes;
    if (!readRegularFile (pointer, maxPointerBytes, bytes))
        return {};

    const auto path = juce::MemoryInputStream (bytes, false).readEntireStreamAsString();
    // juce::File expects an absolute path, so a relative one or an empty text is turned away
    // before it gets there.
    if (!juce::File::isAbsolutePath (path))
        return {};

    return juce::File (path);
}

// Remembers the folder in the pointer file and then reads it. The results of the file calls are
// not looked at, so the folder is read for this session even when the pointer could not be
// written. An empty path changes nothing.
void PresetManager::setUserPresetFolder (const juce::File& folder, bool readInBackground)
{
    if (folder.getFullPathName().isEmpty())
        return;

    const auto pointer = getPointerFile();

    // The pointer is a file of its own: refuse to turn a folder (a preset folder above all) into one.
    if (pointer != juce::File() && !pointer.isDirectory() && pointer != folder)
    {
        pointer.deleteFile();
        pointer.create();
        pointer.replaceWithText (folder.getFullPathName(), false, false, "\r\n");
    }

    if (readInBackground)
        rescanPresetFolderInBackground (folder);
    else
        rescanPresetFolder (folder);
}

// Takes an entry out while noting by uid (and file, for the current preset) what pointed at it.
// The pointers are null from here until repointReferences looks the notes up in the refilled
// library.
void PresetManager::eraseEntry (Library::iterator entry)
{
    if (currentPreset == &entry->second)
    {
        orphanedCurrentUid = entry->second.uid;
        orphanedCurrentFile = entry->second.file;
        currentOrphaned = true;
        currentPreset = nullptr;
    }
    if (defaultPreset == &entry->second)
    {
        orphanedDefaultUid = entry->second.uid;
        defaultOrphaned = true;
        defaultPreset = nullptr;
    }
    library.erase (entry);
    // A key below a remembered hint is free again, and takeFreeKey would pass it over otherwise.
    nextFreeKeys.clear();
}

void PresetManager::eraseUserRun()
{
    auto base = vendorBases.find (userVendor);
    if (base == vendorBases.end())
        base = vendorBases.emplace (userVendor, 0).first;

    // Walks consecutive keys from the user's base and ends at the first gap: with base 100 and
    // keys 100, 101 and 103, entry 103 stays. The key is copied before the erase, which makes the
    // iterator invalid.
    for (auto it = library.find (base->second); it != library.end() && it->first >= base->second;)
    {
        const auto key = it->first;
        eraseEntry (it);
        it = library.find (key + 1);
    }
}

void PresetManager::repointReferences()
{
    const auto findUid = [this] (const juce::String& uid) -> const Preset*
    {
        for (const auto& [key, preset] : library)
            if (preset.uid == uid)
                return &preset;
        return nullptr;
    };

    // The default is settled before the current preset, which falls back to it. When its uid is
    // gone too, the default stays null, and the current preset may then be null as well.
    if (defaultOrphaned)
        defaultPreset = findUid (orphanedDefaultUid);

    if (currentOrphaned)
    {
        const auto* found = findPreset (orphanedCurrentUid, orphanedCurrentFile);
        currentPreset = found != nullptr ? found : defaultPreset;
    }

    currentOrphaned = defaultOrphaned = false;
}

void PresetManager::rescanPresetFolder (const juce::File& folder)
{
    // Asked before cancel(), which ends the loading; otherwise listeners that were told of a
    // loading would not hear that it is over.
    const bool wasLoading = isLibraryLoading();
    folderReader.cancel();

    // The files are read before the change of the state begins: a save on another thread waits only while the
    // library takes them in.
    const std::atomic<bool> never{false};
    // Runs the same read as the worker does, but on the calling thread and with a stop flag that
    // stays false, so it comes back only once the files have been read.
    auto found = makeFolderRead (folder) (never);

    const ScopedStateChange change (getStateLock());
    takeFolderPresets (std::move (found));
    settleAwaitedCurrent();
    if (wasLoading)
        notifyLibraryLoadingChanged();
}

void PresetManager::rescanPresetFolderInBackground (const juce::File& folder)
{
    // When a read was already under way, start() replaces it and listeners already know that the
    // library is loading, so they are told only on the change from idle.
    const bool wasLoading = isLibraryLoading();
    folderReader.start (makeFolderRead (folder),
                        [this] (std::vector<Preset> found)
                        {
                            const ScopedStateChange change (getStateLock());
                            takeFolderPresets (std::move (found));
                            settleAwaitedCurrent();
                            notifyLibraryLoadingChanged();
                        });
    if (!wasLoading)
        notifyLibraryLoadingChanged();
}

PresetManager::FolderRead PresetManager::makeFolderRead (const juce::File& folder)
{
    // The lambda holds nothing but its own copy of the folder, so it can run on the worker while
    // the manager goes on changing. A folder that does not exist gives an empty list, which then
    // clears the user's run.
    return [folder] (const std::atomic<bool>& stop)
    {
        std::vector<Preset> found;
        std::vector<juce::File> saveTemps;
        // Files are listed whatever their extension; those that turn out to hold no preset state
        // are dropped below.
        if (folder.isDirectory())
            found = readPresetFiles (
                listPresetFiles (folder, {}, &saveTemps),
                [] (const juce::File& file)
                {
                    auto preset = Preset::loadFromFile (file);
                    preset.pack();
                    return preset;
                },
                &stop);
        found.erase (std::remove_if (found.begin(), found.end(), [] (const Preset& p) { return !p.hasState(); }),
                     found.end());
        // No save folder is named here, so only leftovers whose real path lies inside this folder
        // are deleted, and none behind a link.
        removeSaveLeftovers (saveTemps, OwnFolders{folder, {}});
        return found;
    };
}

// Replaces the whole user run. References are looked up again only once the new entries are in,
// and the notification comes last because it publishes the current preset and the list of names.
// Callers hold the state change.
void PresetManager::takeFolderPresets (std::vector<Preset> found)
{
    eraseUserRun();

    for (auto& p : found)
        addPreset (std::move (p));

    repointReferences();
    notifyPresetListChanged();
}

// Applies a few changed files without reading the folder again. A preset in `added` replaces the
// entry with the same file; one that has no state only takes that entry out. Entries without a
// file keep their keys.
void PresetManager::updateFolderEntries (const std::vector<juce::File>& removed, std::vector<Preset> added,
                                         const std::function<bool (const Preset&, const Preset&)>& listsBefore)
{
    const auto goes = [&] (const juce::File& file)
    {
        return std::find (removed.begin(), removed.end(), file) != removed.end() ||
               std::any_of (added.begin(), added.end(), [&] (const Preset& p) { return p.file == file; });
    };

    // Every entry read from a file is taken out (a map node keeps its preset where it is) and put back under the
    // key a rescan would give it: the order of the rest shifts by the one file that changed.
    std::vector<Library::node_type> entries;
    entries.reserve (library.size() + added.size());
    for (auto it = library.begin(); it != library.end();)
    {
        // Taken before the entry is erased or extracted, as either one makes `it` useless for
        // stepping on.
        const auto next = std::next (it);
        if (it->second.file != juce::File())
        {
            if (goes (it->second.file))
                eraseEntry (it);
            else
                entries.push_back (library.extract (it));
        }
        it = next;
    }

    for (auto& preset : added)
        if (preset.hasState())
        {
            // A map node cannot be made on its own, so a map of one entry supplies it. The presets
            // are moved out only here, after the loop above has compared against their files.
            Library single;
            single.emplace (0, std::move (preset));
            entries.push_back (single.extract (single.begin()));
        }

    // Being stable, the sort leaves entries that `listsBefore` holds equal in their former order,
    // with added ones after them.
    std::stable_sort (entries.begin(), entries.end(),
                      [&] (const Library::node_type& a, const Library::node_type& b)
                      { return listsBefore (a.mapped(), b.mapped()); });

    // Extracting freed keys without passing through eraseEntry. With base 100 and files at 100,
    // 101 and 102, removing the middle one puts the last at 101.
    nextFreeKeys.clear();
    for (auto& entry : entries)
    {
        entry.key() = takeFreeKey (entry.mapped().vendor);
        library.insert (std::move (entry));
    }

    repointReferences();
    notifyPresetListChanged();
}

const Preset* PresetManager::resolveLoaded (const juce::String& uid, const juce::File& file, const Preset* standIn)
{
    // A stand-in left from an earlier load goes now: the caller makes the result current at once.
    awaitingCurrent = false;
    if (const auto* found = findPreset (uid, file))
    {
        loadingStandIn.reset();
        return found;
    }

    if (!isLibraryLoading())
    {
        loadingStandIn.reset();
        return defaultPreset;
    }

    // Not listed yet: settled once the library has loaded. Meanwhile a copy of the loaded preset is current, so that
    // the name shown and the state a host saves name it (the one it replaces goes when this returns, once nothing
    // points at it any more).
    awaitingCurrent = true;
    awaitedUid = uid;
    awaitedFile = file;
    if (standIn == nullptr)
    {
        loadingStandIn.reset();
        return defaultPreset;
    }

    auto replaced = std::exchange (loadingStandIn, std::make_unique<Preset> (*standIn));
    return loadingStandIn.get();
}

void PresetManager::settleAwaitedCurrent()
{
    // Waits until no read is outstanding. Then the awaited preset is looked up by uid and file,
    // with the default as fallback; the parameters are not touched, only what counts as current.
    if (awaitingCurrent && !isLibraryLoading())
    {
        awaitingCurrent = false;
        const auto* before = currentPreset;
        const auto* listed = findPreset (awaitedUid, awaitedFile);
        currentPreset = listed != nullptr ? listed : defaultPreset;
        notifyCurrentPresetChanged();
        if (currentPreset != before)
            notifyHostProgramChanged();
    }

    if (loadingStandIn != nullptr && currentPreset != loadingStandIn.get())
        loadingStandIn.reset();
}

bool PresetManager::setUserVendor (const juce::String& name)
{
    if (name == userVendor)
        return true;

    const auto newName = name.isEmpty() ? juce::String ("User") : name;

    // Files are rewritten under the new vendor before the rescan below, which reads them back. The
    // walk needs the old vendor's base, so it comes before that base is erased, and it ends at the
    // first free key.
    if (const auto old = vendorBases.find (userVendor); old != vendorBases.end())
        for (int key = old->second; library.count (key) != 0; ++key)
        {
            auto& preset = library.at (key);
            preset.vendor = newName;
            if (preset.file != juce::File())
                preset.saveToFile (preset.file);
        }

    vendorBases.erase (userVendor);
    userVendor = newName;
    vendorBases[userVendor] = userVendorBase;

    rescanPresetFolder (getUserPresetFolder());
    return true;
}

std::unique_ptr<juce::XmlElement> PresetManager::getCurrentStateXml()
{
    auto xml = parameters.copyState().createXml();
    // Looks the child up again after each removal, so several of that name all go.
    if (xml != nullptr)
        while (auto* child = xml->getChildByName ("Preset_State"))
            xml->removeChildElement (child, true);
    return xml;
}

void PresetManager::applyStateXml (const juce::XmlElement* state, juce::UndoManager*)
{
    // A state whose root tag differs from the parameters' own type is ignored, and the parameters
    // stay as they are.
    if (state != nullptr && state->hasTagName (parameters.state.getType()))
        parameters.replaceState (juce::ValueTree::fromXml (*state));
}

Preset PresetManager::loadPresetFromFile (const juce::File& file)
{
    return Preset::loadFromFile (file);
}

juce::Result PresetManager::checkStateXml (const juce::XmlElement&)
{
    return juce::Result::ok();
}

//==============================================================================
// The published copies change at once, inside the change of the state; the listeners hear of it afterwards.
void PresetManager::notifyPresetListChanged()
{
    refreshCurrentPresetRecord();
    callAfterStateChange ([this] { listeners.call ([] (Listener& l) { l.presetListChanged(); }); });
}

void PresetManager::notifyPresetDirtyChanged()
{
    callAfterStateChange ([this] { listeners.call ([] (Listener& l) { l.presetDirtyChanged(); }); });
}

void PresetManager::notifyCurrentPresetChanged()
{
    refreshCurrentPresetRecord();
    callAfterStateChange ([this] { listeners.call ([] (Listener& l) { l.currentPresetChanged(); }); });
}

void PresetManager::notifyLibraryLoadingChanged()
{
    callAfterStateChange ([this] { listeners.call ([] (Listener& l) { l.libraryLoadingChanged(); }); });
}

// Builds the record and the list of names before taking the spin lock, so that readers on other
// threads wait only for the swaps. Names stand in key order, the order loadAdjacentPreset steps
// through.
void PresetManager::refreshCurrentPresetRecord()
{
    CurrentPresetRecord record;
    record.exists = currentPreset != nullptr;
    if (currentPreset != nullptr)
        record.xml = currentPreset->createXml();

    auto names = std::make_shared<juce::StringArray>();
    names->ensureStorageAllocated ((int) library.size());
    // The current entry's own position; for a preset the library does not hold, that of the first with its uid.
    int position = -1, firstWithUid = -1;
    for (const auto& [key, preset] : library)
    {
        if (&preset == currentPreset)
            position = names->size();
        else if (firstWithUid < 0 && currentPreset != nullptr && preset.uid == currentPreset->uid)
            firstWithUid = names->size();
        names->add (preset.name);
    }
    if (position < 0)
        position = firstWithUid;
    std::shared_ptr<const juce::StringArray> published (std::move (names));

    // The old copies go after the lock is released (they are swapped into the locals).
    const juce::SpinLock::ScopedLockType sl (recordLock);
    std::swap (currentRecord, record);
    std::swap (programNames, published);
    // With no current preset, or one that matches no entry, position 0 is published.
    currentPosition = juce::jmax (0, position);
}

PresetManager::CurrentPresetRecord PresetManager::getCurrentPresetRecord() const
{
    const juce::SpinLock::ScopedLockType sl (recordLock);
    return currentRecord;
}

// A published list is replaced and not altered, so a caller can go on reading the one it got after
// a newer one is out.
std::shared_ptr<const juce::StringArray> PresetManager::getProgramNames() const
{
    const juce::SpinLock::ScopedLockType sl (recordLock);
    return programNames;
}

void PresetManager::notifyHostProgramChanged()
{
    // Live answers a VST3 program change by reloading the program, which would undo the load.
    if (processor.wrapperType == juce::AudioProcessor::wrapperType_VST3 && juce::PluginHostType().isAbletonLive())
        return;

    callHostDisplayAfterStateChange (
        [this] { processor.updateHostDisplay (juce::AudioProcessor::ChangeDetails().withProgramChanged (true)); });
}

//==============================================================================
std::unique_ptr<PresetManager::LoadPresetAction> PresetManager::makeLoadAction (const Preset& preset)
{
    if (!preset.hasState())
        return nullptr;

    const auto* state = preset.getState();
    if (state == nullptr)
        return nullptr;

    if (auto check = checkStateXml (*state); check.failed())
    {
        if (onLoadRefused)
            onLoadRefused (check);
        return nullptr;
    }

    if (onBeforeLoad)
        onBeforeLoad (*state);

    return std::make_unique<LoadPresetAction> (*this, preset);
}

void PresetManager::loadPreset (const Preset& preset, juce::UndoManager* undoManager)
{
    auto action = makeLoadAction (preset);
    if (action == nullptr)
        return;

    if (undoManager == nullptr)
        undoManager = parameters.undoManager;

    if (undoManager != nullptr && currentPreset != nullptr)
    {
        performAsOwnStep (*undoManager, std::move (action));
    }
    else
    {
        // Without an undo step nobody could bring the replaced state back, so it is not kept.
        action->keepsReplaced = false;
        action->perform();
    }
}

void PresetManager::performAsOwnStep (juce::UndoManager& undoManager, std::unique_ptr<juce::UndoableAction> action)
{
    if (&undoManager == parameters.undoManager && onUndoStepStarting)
        onUndoStepStarting();

    // A new transaction on either side keeps earlier and later parameter changes out of this step.
    // The UndoManager owns the action from perform() on and deletes it when it returns false.
    undoManager.beginNewTransaction();
    undoManager.perform (action.release());
    undoManager.beginNewTransaction();
}

PresetManager::LoadPresetAction::LoadPresetAction (PresetManager& m, const Preset& preset)
    : manager (m)
    , state (std::make_unique<juce::XmlElement> (*preset.getState()))
    , oldUid (m.currentPreset != nullptr ? m.currentPreset->uid : juce::String())
    , newUid (preset.uid)
    , oldFile (m.currentPreset != nullptr ? m.currentPreset->file : juce::File())
    , newFile (preset.file)
{
    if (m.isLibraryLoading() && m.findPreset (newUid, newFile) == nullptr)
        standIn = std::make_unique<Preset> (preset);
}

// Does its work before the state lock is taken, so it must be called ahead of each change(). On
// the first perform nothing is kept yet and it does nothing.
void PresetManager::LoadPresetAction::prepare()
{
    if (kept != nullptr)
        manager.prepareToRestore (*kept);
}

// Swaps the live state with the one the action holds. The first forward run applies the preset's
// XML and keeps what it replaced; undo restores that and keeps the loaded state; redo finds the
// XML gone and restores what undo kept.
void PresetManager::LoadPresetAction::change (bool forward)
{
    const ScopedStateChange change (manager.getStateLock());
    if (forward)
    {
        savedDirty = manager.isPresetDirty();
        manager.currentPreset = manager.resolveLoaded (newUid, newFile, standIn.get());
    }
    else
    {
        manager.currentPreset = manager.resolveLoaded (oldUid, oldFile, nullptr);
        manager.setPresetDirty (savedDirty);
    }

    // What is replaced is kept first; the kept state it brings back (when there is one) then goes.
    auto replaced = keepsReplaced ? manager.keepState() : nullptr;
    if (forward && state != nullptr)
    {
        manager.applyStateXml (state.get(), nullptr);
        state.reset();
        // The cap keeps the conversion to int and the sum from overflowing: a state of
        // 3,000,000,000 bytes counts as 1,073,741,823.
        if (replaced != nullptr)
            sizeInUnits += (int) juce::jmin ((size_t) std::numeric_limits<int>::max() / 2, replaced->getSizeInBytes());
    }
    else if (kept != nullptr)
    {
        manager.restoreState (*kept);
    }
    kept = std::move (replaced);

    // Cleared after the state is in, because applying it reaches parameterChanged, which marks the
    // preset as modified.
    if (forward)
        manager.setPresetDirty (false);
    manager.notifyCurrentPresetChanged();
    manager.notifyHostProgramChanged();
}

bool PresetManager::LoadPresetAction::perform()
{
    prepare();
    change (true);
    return true;
}

bool PresetManager::LoadPresetAction::undo()
{
    prepare();
    change (false);
    return true;
}

//==============================================================================
std::unique_ptr<Preset> PresetManager::snapshotCurrentState()
{
    if (currentPreset == nullptr)
        return nullptr;

    auto state = getCurrentStateXml();
    auto snapshot = std::make_unique<Preset>();
    snapshot->uid = currentPreset->uid;
    snapshot->name = currentPreset->name;
    snapshot->vendor = currentPreset->vendor;
    snapshot->category = currentPreset->category;
    snapshot->file = currentPreset->file;
    snapshot->state = std::move (state);
    return snapshot;
}

// Stores the live state in the active slot and loads the other one. With A active, A is refreshed,
// B is loaded and activeSlotB turns true.
void PresetManager::switchABStates()
{
    auto* u = parameters.undoManager;
    const bool s = activeSlotB;
    auto& active = s ? slotB : slotA;
    auto& other = s ? slotA : slotB;

    // The slots are no part of the saved state; the switch itself is one change of it (the action's).
    active = snapshotCurrentState();
    if (active == nullptr)
        return;

    // A slot not used yet starts as a copy of the active one, so the first switch changes nothing
    // audible.
    if (other == nullptr)
        other = copyPreset (active.get());

    auto action = std::make_unique<SwitchABStatesAction> (*this, s);
    action->target = copyPreset (other.get());

    if (u != nullptr && currentPreset != nullptr)
        performAsOwnStep (*u, std::move (action));
    else
        action->perform();
}

PresetManager::SwitchABStatesAction::SwitchABStatesAction (PresetManager& m, bool flag)
    : manager (m)
    , slotFlag (flag)
{
}

bool PresetManager::SwitchABStatesAction::perform()
{
    // On the first run the load is built from the target, which is then let go; a redo uses the
    // same load again and only prepares it.
    if (!performed)
    {
        if (target == nullptr)
            return false;

        // Readied here, outside the state lock: a slot whose state is refused switches without a load.
        load = manager.makeLoadAction (*target);
        target.reset();
        performed = true;
    }
    else if (load != nullptr)
    {
        load->prepare();
    }

    {
        // One change covers the load and the slot flag, so a save on another thread cannot see one
        // without the other.
        const ScopedStateChange change (manager.getStateLock());
        if (load != nullptr)
            load->change (true);
        manager.activeSlotB = !slotFlag;
    }

    // Worked out after the change, since the load grows by the state it keeps, and the UndoManager
    // asks for the size after perform().
    if (load != nullptr)
        sizeInUnits = (int) sizeof (SwitchABStatesAction) + load->getSizeInUnits();
    return true;
}

bool PresetManager::SwitchABStatesAction::undo()
{
    if (!performed)
        return false;

    if (load != nullptr)
        load->prepare();

    const ScopedStateChange change (manager.getStateLock());
    if (load != nullptr)
        load->change (false);
    manager.activeSlotB = slotFlag;
    return true;
}

// Copies the live state into the slot that is not active; the parameters and the active slot's
// choice stay as they are.
void PresetManager::syncABStates()
{
    auto* u = parameters.undoManager;
    const bool s = activeSlotB;
    auto action = std::make_unique<SyncABStatesAction> (*this);

    auto& active = s ? slotB : slotA;
    auto& other = s ? slotA : slotB;

    active = snapshotCurrentState();
    if (active != nullptr)
    {
        if (other == nullptr)
            other = copyPreset (active.get());

        action->oldContent = copyPreset (other.get());
        action->newContent = copyPreset (active.get());
        // Points at a member of the manager, so the action must not be run once the manager is
        // gone. Without a snapshot it stays null, perform() returns false and no undo step is
        // left.
        action->targetSlot = &other;
    }

    if (u != nullptr)
        performAsOwnStep (*u, std::move (action));
    else
        action->perform();
}

bool PresetManager::SyncABStatesAction::perform()
{
    if (targetSlot == nullptr || newContent == nullptr || oldContent == nullptr)
        return false;

    *targetSlot = copyPreset (newContent.get());
    return true;
}

bool PresetManager::SyncABStatesAction::undo()
{
    // Copies rather than moves, so that undo and redo can be repeated any number of times.
    if (targetSlot == nullptr || newContent == nullptr || oldContent == nullptr)
        return false;

    *targetSlot = copyPreset (oldContent.get());
    return true;
}
} // namespace krm
