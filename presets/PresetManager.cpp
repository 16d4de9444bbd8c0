#include "presets/PresetManager.h"

#include "core/RegularFile.h"
#include "core/SettingsFile.h"
#include "core/StateChange.h"
#include "presets/PresetFolder.h"

namespace krm
{
namespace
{
std::unique_ptr<Preset> copyPreset (const Preset* p)
{
    return p != nullptr ? std::make_unique<Preset> (*p) : nullptr;
}
} // namespace

PresetManager::PresetManager (juce::AudioProcessorValueTreeState& params, juce::AudioProcessor& proc)
    : parameters (params)
    , processor (proc)
{
    vendorBases.emplace (userVendor, userVendorBase);
    presetDirtyConnection = presetDirty.changed.connect ([this] { notifyPresetDirtyChanged(); });

    for (auto* p : processor.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p))
        {
            parameters.addParameterListener (ranged->getParameterID(), this);
            listenedParameterIds.add (ranged->getParameterID());
        }
}

PresetManager::~PresetManager()
{
    for (const auto& id : listenedParameterIds)
        parameters.removeParameterListener (id, this);
}

void PresetManager::parameterChanged (const juce::String&, float)
{
    presetDirty.markModified();
}

//==============================================================================
PresetManager::Library::value_type& PresetManager::addPreset (Preset&& preset)
{
    const auto base = vendorBases.find (preset.vendor);
    const int first = base != vendorBases.end() ? base->second : 0;

    // Every key from the base up to the remembered one is taken (until an entry is erased), so a batch of
    // additions costs one look-up each rather than a walk over all earlier ones.
    auto& hint = nextFreeKeys[first];
    int key = std::max (first, hint);
    while (library.count (key) != 0)
        ++key;
    hint = key + 1;

    return *library.emplace (key, std::move (preset)).first;
}

const Preset* PresetManager::findByUidOrDefault (const juce::String& uid) const
{
    for (const auto& [key, preset] : library)
        if (preset.uid == uid)
            return &preset;

    return defaultPreset;
}

void PresetManager::loadAdjacentPreset (bool next)
{
    const auto n = (int) library.size();
    if (n == 0)
        return;

    int i = 0;
    if (currentPreset != nullptr)
    {
        int pos = 0;
        for (const auto& [key, preset] : library)
        {
            if (preset.uid == currentPreset->uid)
            {
                i = pos;
                break;
            }
            ++pos;
        }
    }

    const int j = ((next ? i + 1 : i - 1) + n) % n;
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
    if (!juce::File::isAbsolutePath (path))
        return {};

    return juce::File (path);
}

void PresetManager::setUserPresetFolder (const juce::File& folder)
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

    rescanPresetFolder (folder);
}

void PresetManager::eraseEntry (Library::iterator entry)
{
    if (currentPreset == &entry->second)
    {
        orphanedCurrentUid = entry->second.uid;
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
    nextFreeKeys.clear();
}

void PresetManager::eraseUserRun()
{
    auto base = vendorBases.find (userVendor);
    if (base == vendorBases.end())
        base = vendorBases.emplace (userVendor, 0).first;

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

    if (defaultOrphaned)
        defaultPreset = findUid (orphanedDefaultUid);

    if (currentOrphaned)
    {
        const auto* found = findUid (orphanedCurrentUid);
        currentPreset = found != nullptr ? found : defaultPreset;
    }

    currentOrphaned = defaultOrphaned = false;
}

void PresetManager::rescanPresetFolder (const juce::File& folder)
{
    std::vector<Preset> found;
    if (folder.isDirectory())
        found = readPresetFiles (listPresetFiles (folder, {}),
                                 [this] (const juce::File& file)
                                 {
                                     auto preset = loadPresetFromFile (file);
                                     preset.pack();
                                     return preset;
                                 });
    dropSaveLeftovers (found);

    eraseUserRun();

    for (auto& p : found)
        if (p.hasState())
            addPreset (std::move (p));

    repointReferences();
    notifyPresetListChanged();
}

bool PresetManager::setUserVendor (const juce::String& name)
{
    if (name == userVendor)
        return true;

    const auto newName = name.isEmpty() ? juce::String ("User") : name;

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
    if (xml != nullptr)
        while (auto* child = xml->getChildByName ("Preset_State"))
            xml->removeChildElement (child, true);
    return xml;
}

void PresetManager::applyStateXml (const juce::XmlElement* state, juce::UndoManager*)
{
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

void PresetManager::refreshCurrentPresetRecord()
{
    CurrentPresetRecord record;
    record.exists = currentPreset != nullptr;
    if (currentPreset != nullptr)
        record.xml = currentPreset->createXml();

    auto names = std::make_shared<juce::StringArray>();
    names->ensureStorageAllocated ((int) library.size());
    int position = -1;
    for (const auto& [key, preset] : library)
    {
        if (position < 0 && currentPreset != nullptr && preset.uid == currentPreset->uid)
            position = names->size();
        names->add (preset.name);
    }
    std::shared_ptr<const juce::StringArray> published (std::move (names));

    // The old copies go after the lock is released (they are swapped into the locals).
    const juce::SpinLock::ScopedLockType sl (recordLock);
    std::swap (currentRecord, record);
    std::swap (programNames, published);
    currentPosition = juce::jmax (0, position);
}

PresetManager::CurrentPresetRecord PresetManager::getCurrentPresetRecord() const
{
    const juce::SpinLock::ScopedLockType sl (recordLock);
    return currentRecord;
}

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
void PresetManager::loadPreset (const Preset& preset, juce::UndoManager* undoManager)
{
    if (!preset.hasState())
        return;

    const auto* state = preset.getState();
    if (state == nullptr)
        return;

    if (auto check = checkStateXml (*state); check.failed())
    {
        if (onLoadRefused)
            onLoadRefused (check);
        return;
    }

    if (onBeforeLoad)
        onBeforeLoad (*state);

    if (undoManager == nullptr)
        undoManager = parameters.undoManager;

    auto action = std::make_unique<LoadPresetAction> (*this, preset);

    if (undoManager != nullptr && currentPreset != nullptr)
        performAsOwnStep (*undoManager, std::move (action));
    else
        action->perform();
}

void PresetManager::performAsOwnStep (juce::UndoManager& undoManager, std::unique_ptr<juce::UndoableAction> action)
{
    if (&undoManager == parameters.undoManager && onUndoStepStarting)
        onUndoStepStarting();

    undoManager.beginNewTransaction();
    undoManager.perform (action.release());
    undoManager.beginNewTransaction();
}

PresetManager::LoadPresetAction::LoadPresetAction (PresetManager& m, const Preset& preset)
    : manager (m)
    , state (*preset.getState())
    , oldUid (m.currentPreset != nullptr ? m.currentPreset->uid : juce::String())
    , newUid (preset.uid)
{
}

bool PresetManager::LoadPresetAction::perform()
{
    const ScopedStateChange change (manager.getStateLock());
    savedDirty = manager.isPresetDirty();
    manager.currentPreset = manager.findByUidOrDefault (newUid);

    if (nested != nullptr)
    {
        nested->redo();
    }
    else
    {
        nested = std::make_unique<juce::UndoManager>();
        manager.applyStateXml (&state, nested.get());
    }

    manager.setPresetDirty (false);
    manager.notifyCurrentPresetChanged();
    manager.notifyHostProgramChanged();
    return true;
}

bool PresetManager::LoadPresetAction::undo()
{
    const ScopedStateChange change (manager.getStateLock());
    manager.currentPreset = manager.findByUidOrDefault (oldUid);
    manager.setPresetDirty (savedDirty);

    if (nested != nullptr)
        nested->undo();

    manager.notifyCurrentPresetChanged();
    manager.notifyHostProgramChanged();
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

void PresetManager::switchABStates()
{
    const ScopedStateChange change (getStateLock());
    auto* u = parameters.undoManager;
    const bool s = activeSlotB;
    auto action = std::make_unique<SwitchABStatesAction> (*this, s);

    auto& active = s ? slotB : slotA;
    auto& other = s ? slotA : slotB;

    active = snapshotCurrentState();
    if (active == nullptr)
        return;

    action->previous = copyPreset (active.get());
    if (other == nullptr)
        other = copyPreset (active.get());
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
    if (target == nullptr || previous == nullptr)
        return false;

    const ScopedStateChange change (manager.getStateLock());
    if (nested != nullptr)
    {
        nested->redo();
    }
    else
    {
        nested = std::make_unique<juce::UndoManager>();
        manager.loadPreset (*target, nested.get());
    }

    manager.activeSlotB = !slotFlag;
    return true;
}

bool PresetManager::SwitchABStatesAction::undo()
{
    if (nested == nullptr || target == nullptr || previous == nullptr)
        return false;

    const ScopedStateChange change (manager.getStateLock());
    nested->undo();
    manager.activeSlotB = slotFlag;
    return true;
}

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
    if (targetSlot == nullptr || newContent == nullptr || oldContent == nullptr)
        return false;

    *targetSlot = copyPreset (oldContent.get());
    return true;
}
} // namespace krm
