#include "presets/ProductPresetManager.h"

#include "chain/EffectsChain.h"
#include "chain/EffectsChainStateHelper.h"
#include "core/AppAdapter.h"
#include "core/ProductInfo.h"
#include "core/StateChange.h"
#include "presets/PresetFolder.h"

#include <algorithm>
#include <set>

namespace pdb
{
namespace
{
// Plain text file under the user application-data folder that remembers the chosen user preset folder.
// It lies beside the global settings, never inside a preset folder.
const char* const pointerFile = "Kestrum/Kestrum-FuzzMarlin_preset_folder.txt";

const char* const builtInDefaultPreset =
    R"(<?xml version="1.0" encoding="UTF-8"?>
<Preset uid="{4F6ECC03-E71E-5F7C-811D-8A1DADDD61A0}" name="Default" plugin="" vendor="Kestrum" category="" version="1.0.0">
  <effect_chain state_version="1.0.5">
    <effect uid="33B2FF10-84EF-4858-93A2-84F33E90DE3C" inst="-1" name="Input">
      <Parameters x_pos="0.03579418361186981" y_pos="0.3193069398403168">
        <PARAM id="on_off" value="1.0"/>
        <PARAM id="test_noise" value="0.0"/>
      </Parameters>
      <port_0 connection_0="-1" connection_end_0="0"/>
    </effect>
    <effect uid="647C342B-348E-4BD1-830C-424DE2A9F6E3" inst="-1" name="Output">
      <Parameters x_pos="0.8956003189086914" y_pos="0.3069306910037994">
        <PARAM id="on_off" value="1.0"/>
      </Parameters>
    </effect>
    <ctrl_params/>
  </effect_chain>
  <extra_info/>
</Preset>)";

bool isChainPreset (const krm::Preset& p)
{
    const auto* state = p.getState();
    return state != nullptr && state->hasTagName ("effect_chain");
}

/** Where a link leads, for the user: with every link resolved when it leads somewhere, else the path it names. */
juce::File whereLinkLeads (const juce::File& link)
{
    return link.exists() ? krm::resolveLinks (link) : link.getLinkedTarget();
}

juce::String quoted (const juce::String& text)
{
    return "\"" + text + "\"";
}

/** What a link that goes round in a loop is, link by link, as the user would follow it: "a link to itself", or
    "a link to A, which is a link back to "User"", or "a link to A, which is a link to B, which is a link back to A". */
juce::String describeLinkLoop (const juce::File& link)
{
    const auto loop = krm::findLinkLoop (link);
    if (loop.size() < 2)
        return "a link to " + link.getLinkedTarget().getFullPathName() + ", which goes round in a loop of links";
    if (loop.size() == 2)
        return "a link to itself";

    juce::String text ("a link to " + loop[1].getFullPathName());
    for (size_t i = 2; i + 1 < loop.size(); ++i)
        text << ", which is a link to " << loop[i].getFullPathName();
    const auto& metAgain = loop.back();
    return text + ", which is a link back to " +
           (metAgain == loop.front() ? quoted (link.getFileName()) : metAgain.getFullPathName());
}
} // namespace

PresetManager::PresetManager (juce::AudioProcessorValueTreeState& params, juce::AudioProcessor& proc, EffectsChain& c)
    : krm::PresetManager (params, proc)
    , chain (c)
{
    collectFactoryPresets (factoryPresets);
    for (const auto& p : factoryPresets)
        if (p.hasState())
            addPreset (krm::Preset (p));
    notifyPresetListChanged();

    if (defaultPreset == nullptr && !library.empty())
    {
        const krm::Preset first (library.begin()->second);
        for (const auto& [key, preset] : library)
            if (preset.isEquivalentTo (first))
            {
                defaultPreset = &preset;
                break;
            }
        if (defaultPreset == nullptr)
            defaultPreset = &addPreset (krm::Preset (first)).second;

        loadPreset (*defaultPreset, nullptr);
    }

    if (parameters.undoManager != nullptr)
        parameters.undoManager->clearUndoHistory();

    pointerFileName = pointerFile;

    // A large user folder takes seconds to read: it is read in the background, and nothing here waits for it (the
    // default preset, or a state restored meanwhile, is current at once; see loadPreset). An empty one is not worth
    // a thread.
    const auto folder = getUserPresetFolder();
    if (!folder.isDirectory())
        setUserPresetFolder (folder);
    else if (juce::RangedDirectoryIterator (folder, false, "*", juce::File::findFilesAndDirectories) !=
             juce::RangedDirectoryIterator())
        rescanPresetFolderInBackground (folder);
}

PresetManager::~PresetManager()
{
    stopBackgroundReads();
}

void PresetManager::parameterChanged (const juce::String&, float)
{
    // The chain keeps the modified flag for the product.
}

juce::String PresetManager::getPresetExtension() const
{
    return cmn::ProductInfo::presetFileExtension;
}

juce::File PresetManager::getUserPresetFolder()
{
    const auto remembered = krm::PresetManager::getUserPresetFolder();
    if (remembered.isDirectory())
        return remembered;

    const auto fallback = cmn::IAppAdapter::getUserPresetsFolder();
    if (!fallback.isDirectory())
        fallback.createDirectory();
    return fallback;
}

bool PresetManager::presetLess (const krm::Preset& a, const krm::Preset& b)
{
    if (a.vendor != b.vendor)
        return a.vendor < b.vendor;
    if (a.category != b.category)
        return a.category < b.category;
    if (a.name != b.name)
        return a.category.isNotEmpty() ? a.name < b.name : a.name > b.name;
    // Copies of one preset: a rescan and a change by one file must give them the same keys.
    return a.file.getFullPathName() < b.file.getFullPathName();
}

krm::Preset PresetManager::readListedPreset (const juce::File& file)
{
    // The library keeps each file's bytes rather than its parsed state, which is read back when the preset is loaded.
    auto preset = krm::Preset::loadFromFile (file);
    if (!isChainPreset (preset))
        return {};
    preset.pack();
    return preset;
}

void PresetManager::collectFactoryPresets (std::vector<krm::Preset>& out) const
{
    std::vector<krm::Preset> collected;
    cmn::IAppAdapter::getInstance()->getFactoryPresets (collected);
    addFactoryPresets (std::move (collected), out);
}

void PresetManager::addFactoryPresets (std::vector<krm::Preset> offered, std::vector<krm::Preset>& out)
{
    const auto sizeBefore = out.size();
    for (auto& p : offered)
    {
        p.vendor = cmn::ProductInfo::maker;
        if (isChainPreset (p))
            out.push_back (std::move (p));
    }

    // A build whose preset resources are all unusable still starts with a working "Default".
    if (out.size() == sizeBefore)
    {
        auto fallback = makeBuiltInDefaultPreset();
        fallback.vendor = cmn::ProductInfo::maker;
        out.push_back (std::move (fallback));
    }

    std::sort (out.begin(), out.end(), presetLess);
}

krm::Preset PresetManager::makeBuiltInDefaultPreset()
{
    return krm::Preset (builtInDefaultPreset, std::strlen (builtInDefaultPreset));
}

krm::OwnFolders PresetManager::ownFoldersOf (const juce::File& folder, const juce::String& vendor)
{
    return {folder, folder.getChildFile (legalName (vendor))};
}

krm::OwnFolders PresetManager::getOwnFolders()
{
    return ownFoldersOf (getUserPresetFolder(), userVendor);
}

krm::PresetManager::FolderRead PresetManager::makeFolderRead (const juce::File& folder)
{
    // Regular files only, each once, read with a size limit, sorted in the library's order. What is the user's own
    // is decided here, on the message thread: the read uses nothing of this object.
    return [folder, own = ownFoldersOf (folder, userVendor),
            extension = getPresetExtension()] (const std::atomic<bool>& stop)
    {
        std::vector<krm::Preset> found;
        std::vector<juce::File> saveTemps;
        if (folder.isDirectory())
            found =
                krm::readPresetFiles (krm::listPresetFiles (folder, extension, &saveTemps), readListedPreset, &stop);

        found.erase (std::remove_if (found.begin(), found.end(), [] (const krm::Preset& p) { return !p.hasState(); }),
                     found.end());
        krm::removeSaveLeftovers (saveTemps, own);
        std::sort (found.begin(), found.end(), presetLess);
        return found;
    };
}

void PresetManager::takeFolderPresets (std::vector<krm::Preset> found)
{
    for (auto it = library.begin(); it != library.end();)
    {
        const auto isFactory = std::any_of (factoryPresets.begin(), factoryPresets.end(),
                                            [&] (const krm::Preset& f) { return f.isEquivalentTo (it->second); });
        auto next = std::next (it);
        if (!isFactory)
            eraseEntry (it);
        it = next;
    }

    eraseUserRun();

    for (auto& p : found)
        addPreset (std::move (p));

    repointReferences();
    notifyPresetListChanged();
}

void PresetManager::updateUserFiles (const std::vector<juce::File>& removed, std::vector<krm::Preset> added)
{
    updateFolderEntries (removed, std::move (added), presetLess);

    if (isLibraryLoading())
        rescanPresetFolderInBackground (getUserPresetFolder());
}

juce::String PresetManager::legalName (const juce::String& name, int maxBytes)
{
    // The framework's cleaning cuts at 128 characters, which is still too long in bytes for names in most alphabets
    // other than Latin, and keeps control characters.
    auto legal = krm::fitFileName (juce::File::createLegalFileName (name.removeCharacters ("/\\")), maxBytes).trim();
    while (legal.startsWithChar ('.'))
        legal = legal.substring (1).trimStart();
    return legal.isEmpty() ? juce::String ("_") : legal;
}

juce::File PresetManager::getPresetFile (const juce::String& vendor, const juce::String& category,
                                         const juce::String& name)
{
    auto folder = ownFoldersOf (getUserPresetFolder(), vendor).saveFolder;
    if (category.isNotEmpty())
        folder = folder.getChildFile (legalName (category));

    // Room is left for the save's temporary name (which is longer) beside the file.
    const auto extension = getPresetExtension();
    const auto maxNameBytes = krm::maxFileNameBytes - krm::saveTempExtraBytes - (int) extension.getNumBytesAsUTF8();
    return folder.getChildFile (legalName (name, maxNameBytes) + extension);
}

bool PresetManager::isUserPresetFile (const juce::File& file)
{
    return file.hasFileExtension (getPresetExtension()) && krm::isOwnFile (file, getOwnFolders());
}

bool PresetManager::isLinkedPresetFile (const juce::File& file)
{
    const auto own = getOwnFolders();
    if (krm::isOwnFile (file, own))
        return false;
    return krm::findPackLink (file, own) != juce::File() || (file.exists() && file.isAChildOf (own.presetFolder));
}

juce::File PresetManager::getLinkedPackFolder (const juce::File& file)
{
    const auto link = krm::findPackLink (file, getOwnFolders());
    const auto real = krm::resolveLinks (link != juce::File() ? link : file);
    return real.isDirectory() ? real : real.getParentDirectory();
}

juce::Result PresetManager::checkUserPresetFile (const juce::File& file)
{
    if (file.existsAsFile() && isUserPresetFile (file))
        return juce::Result::ok();

    if (file.existsAsFile() && isLinkedPresetFile (file))
        return juce::Result::fail ("This preset belongs to the linked pack at " +
                                   getLinkedPackFolder (file).getFullPathName() +
                                   ", which stays as it is: only presets in your own preset folder are renamed or "
                                   "deleted here.");

    return juce::Result::fail ("Unable to find preset file!");
}

PresetManager::SaveRefusal PresetManager::explainSaveTarget (const juce::File& file)
{
    const auto own = getOwnFolders();
    if (krm::canWriteOwnFile (file, own))
        return {};

    // Every save goes below the save folder: while it cannot take presets, no name or category helps, only
    // mending the folder does.
    const auto& saveFolder = own.saveFolder;
    if (file.isAChildOf (saveFolder))
    {
        const auto savedIn =
            "Your presets are saved in " + quoted (saveFolder.getFileName()) + " in your preset folder";
        const auto linkTo = savedIn + ", a link to " + whereLinkLeads (saveFolder).getFullPathName();
        // The preset folder is a click away (the bar's folder button): the link is named as it is seen there.
        const auto madeAnew = juce::String (" (a new folder is made at the next save)");
        const auto orUnlink = "remove the link " + quoted (saveFolder.getFileName()) + madeAnew;

        switch (krm::getSaveFolderState (own))
        {
        case krm::SaveFolderState::dangling:
            return {linkTo + ", which does not exist.", "create that folder, or " + orUnlink};
        case krm::SaveFolderState::loops:
            // No folder can be created where a loop of links is: only making a link lead somewhere ends it.
            // (Said short: the save window has two lines for it.)
            return {"Your presets are saved in " + quoted (saveFolder.getFileName()) + ", " +
                        describeLinkLoop (saveFolder) + ", a loop that leads to no folder.",
                    "make the link lead to a folder, or remove it" + madeAnew};
        case krm::SaveFolderState::notAFolder:
            if (saveFolder.isSymbolicLink())
                return {linkTo + ", which is not a folder.", "make the link lead to a folder, or " + orUnlink};
            return {savedIn + ", but a file of that name is in its place.", "move or rename that file" + madeAnew};
        case krm::SaveFolderState::holdsPresetFolder:
            return {linkTo + ", which holds your preset folder itself.",
                    "make the link lead to a folder of its own, or " + orUnlink};
        case krm::SaveFolderState::plain:
        case krm::SaveFolderState::linked:
            break;
        }
    }

    const auto link = krm::findPackLink (file, own);
    if (link == juce::File())
        return {"Unable to save preset!", {}};

    const auto leadsTo = whereLinkLeads (link);
    const bool loops = krm::leadsRoundInALoop (link);
    const auto to = loops ? " is " + describeLinkLoop (link) : " is a link to " + leadsTo.getFullPathName();
    const auto what = loops                   ? juce::String (", a loop that leads nowhere.")
                      : !leadsTo.exists()     ? juce::String (", which does not exist.")
                      : leadsTo.isDirectory() ? juce::String (", a linked pack that is never written to.")
                      : link == file          ? juce::String (", a linked preset that is never overwritten.")
                                              : juce::String (", which is not a folder.");

    // Only the link in the way is refused: another name or category, below the save folder, works.
    if (link == file && file.isAChildOf (saveFolder))
        return {quoted (file.getRelativePathFrom (saveFolder).upToLastOccurrenceOf (".", false, false)) + to + what,
                "save under another name"};
    if (link.getParentDirectory() == saveFolder)
        return {"The category " + quoted (link.getFileName()) + to + what, "save under another category, or with none"};
    return {quoted (link.getRelativePathFrom (own.presetFolder)) + to + what, "save under another name or category"};
}

juce::Result PresetManager::checkSaveTarget (const juce::File& file)
{
    const auto refusal = explainSaveTarget (file);
    if (refusal.reason.isEmpty())
        return juce::Result::ok();
    if (refusal.remedy.isEmpty())
        return juce::Result::fail (refusal.reason);
    return juce::Result::fail (refusal.reason + " Nothing was saved: " + refusal.remedy + ".");
}

juce::Result PresetManager::savePreset (const juce::String& name, const juce::String& category,
                                        const juce::File& replacedFile)
{
    auto state = getCurrentStateXml();
    if (state == nullptr)
        return juce::Result::fail ("Unable to save preset!");

    auto preset = std::make_unique<krm::Preset> (name, userVendor, state.get(), category);
    const auto file = getPresetFile (userVendor, category, name);

    // A failed write changes nothing here: the caller tells the user, and the current preset and the
    // sound stay as they are instead of quietly turning into "Default". Nothing is written into a linked pack.
    if (auto target = checkSaveTarget (file); target.failed())
        return target;
    if (!preset->saveToFile (file))
        return juce::Result::fail ("Unable to save preset!");

    // An edited preset saved under a new name or category: its old file goes only now that the new one is
    // safely written, and only when it is the user's own (a linked preset's file stays: the save was a copy).
    // When a link makes both paths name one file, it is the new file: it stays, and only its old name leaves the
    // library.
    std::vector<juce::File> removed;
    if (replacedFile != juce::File() && replacedFile != file && replacedFile.existsAsFile() &&
        isUserPresetFile (replacedFile) && (krm::isSameFile (replacedFile, file) || replacedFile.deleteFile()))
        removed.push_back (replacedFile);

    // The entry is read back as a rescan would list it, before the change of the state begins.
    std::vector<krm::Preset> added;
    added.push_back (readListedPreset (file));

    // The files are written; what follows changes the saved state (the library's current entry, the load that
    // clears the modified flag) and is one change of it.
    const krm::ScopedStateChange change (getStateLock());
    heldPreset = std::move (preset);

    // The held preset stands in as current while the library changes (the old entry may go); the load then
    // records the preset that was current before, so that undo returns to it.
    const auto previousUid = currentPreset != nullptr ? currentPreset->uid : juce::String();
    const auto previousFile = currentPreset != nullptr ? currentPreset->file : juce::File();
    currentPreset = heldPreset.get();
    updateUserFiles (removed, std::move (added));
    currentPreset = findPreset (previousUid, previousFile);
    if (currentPreset == nullptr)
        currentPreset = defaultPreset;
    loadPreset (*heldPreset, nullptr);
    return juce::Result::ok();
}

juce::Result PresetManager::deleteUserPreset (const krm::Preset& preset)
{
    const auto file = preset.file;
    if (auto check = checkUserPresetFile (file); check.failed())
        return check;

    if (!file.deleteFile())
        return juce::Result::fail ("Unable to delete preset file!");

    const krm::ScopedStateChange change (getStateLock());
    if (currentPreset == &preset && defaultPreset != nullptr)
        loadPreset (*defaultPreset, nullptr);
    updateUserFiles ({file}, {});
    return juce::Result::ok();
}

juce::Result PresetManager::renameUserPreset (const krm::Preset& preset, const juce::String& newName,
                                              const juce::String& newCategory)
{
    const auto oldFile = preset.file;
    if (auto check = checkUserPresetFile (oldFile); check.failed())
        return check;
    if (newName.trim().isEmpty())
        return juce::Result::fail ("Preset name must not be empty");

    krm::Preset renamed (preset);
    renamed.name = newName;
    renamed.category = newCategory;

    const auto target = getPresetFile (renamed.vendor, newCategory, newName);
    if (auto check = checkSaveTarget (target); check.failed())
        return check;
    if (!renamed.saveToFile (target))
        return juce::Result::fail ("Unable to save preset!");

    std::vector<juce::File> removed;
    if (target != oldFile && (krm::isSameFile (target, oldFile) || oldFile.deleteFile()))
        removed.push_back (oldFile);

    std::vector<krm::Preset> added;
    added.push_back (readListedPreset (target));

    const krm::ScopedStateChange change (getStateLock());
    updateUserFiles (removed, std::move (added));
    return juce::Result::ok();
}

bool PresetManager::setUserVendor (const juce::String& name)
{
    if (name == userVendor)
        return true;

    const auto newName = name.isEmpty() ? juce::String ("User") : name;
    const auto oldFolder = getOwnFolders().saveFolder;
    const auto newOwn = ownFoldersOf (getUserPresetFolder(), newName);
    const auto old = vendorBases.find (userVendor);

    // Like a save that was not confirmed, the move overwrites nothing: when any preset's new file is taken (by a
    // file that is not its own, or by another preset of the move, also where links make two names lead to one
    // place), or the new vendor's folder cannot take it, nothing is moved. A vendor folder that is a link is the
    // user's own either way: the presets move out of the old one and into the new one as in plain folders.
    if (old != vendorBases.end())
    {
        std::set<juce::File> targets;
        for (int key = old->second; library.count (key) != 0; ++key)
        {
            const auto& preset = library.at (key);
            const auto target = getPresetFile (newName, preset.category, preset.name);
            if ((target.exists() && target != preset.file) || !targets.insert (krm::resolveLinks (target)).second ||
                !krm::canWriteOwnFile (target, newOwn))
                return false;
        }
    }

    if (old != vendorBases.end())
        for (int key = old->second; library.count (key) != 0; ++key)
        {
            auto& preset = library.at (key);
            const auto oldFile = preset.file;
            preset.vendor = newName;

            // Write the new file first; the old one goes only once the new one is safely there.
            if (preset.saveToFile (getPresetFile (newName, preset.category, preset.name)) &&
                !krm::isSameFile (oldFile, preset.file) && isUserPresetFile (oldFile))
                oldFile.deleteFile();
        }

    for (auto it = library.begin(); it != library.end();)
    {
        auto next = std::next (it);
        if (it->second.vendor == newName)
            eraseEntry (it);
        it = next;
    }

    vendorBases[newName] = userVendorBase;
    if (newName != userVendor)
        vendorBases.erase (userVendor);

    // A link the user made stays, even when what it leads to is empty now: it is how their folder is set up.
    if (oldFolder.isDirectory() && !oldFolder.isSymbolicLink() &&
        oldFolder.getNumberOfChildFiles (juce::File::findFilesAndDirectories) == 0)
        oldFolder.deleteFile();

    userVendor = newName;
    repointReferences();
    rescanPresetFolder (getUserPresetFolder());
    return true;
}

std::unique_ptr<juce::XmlElement> PresetManager::getCurrentStateXml()
{
    auto xml = chain.getStateHelper().saveChainState (true);
    if (xml != nullptr)
        xml->setAttribute ("state_version", "1.0.0");
    return xml;
}

krm::PresetVersion PresetManager::getStateVersion (const juce::XmlElement& chainState)
{
    return krm::parsePresetVersion (chainState.getStringAttribute ("state_version", "1.0.0"));
}

juce::Result PresetManager::checkStateXml (const juce::XmlElement& state)
{
    return EffectsChainStateHelper::checkChainState (state);
}

juce::CriticalSection& PresetManager::getStateLock()
{
    return chain.getGraphLock();
}

namespace
{
struct KeptChainState final : krm::PresetManager::KeptState
{
    explicit KeptChainState (EffectsChainStateHelper::KeptChain c)
        : chain (std::move (c))
    {
    }

    size_t getSizeInBytes() const override { return sizeof (*this) + chain.getSizeInBytes(); }

    EffectsChainStateHelper::KeptChain chain;
};

const EffectsChainStateHelper::KeptChain& keptChainOf (const krm::PresetManager::KeptState& kept)
{
    return static_cast<const KeptChainState&> (kept).chain;
}
} // namespace

std::unique_ptr<krm::PresetManager::KeptState> PresetManager::keepState()
{
    return std::make_unique<KeptChainState> (chain.getStateHelper().keepChain());
}

void PresetManager::prepareToRestore (const KeptState& kept)
{
    chain.getStateHelper().prewarmKeptChain (keptChainOf (kept));
}

void PresetManager::restoreState (const KeptState& kept)
{
    chain.getStateHelper().restoreKeptChain (keptChainOf (kept));
}

void PresetManager::applyStateXml (const juce::XmlElement* state, juce::UndoManager* undoManager)
{
    if (state == nullptr)
        return;

    // Inside the load's state change: no wait here for a lock the audio thread holds (the loader does not use
    // the editor).
    const auto v = getStateVersion (*state);
    chain.getStateHelper().loadChainState (undoManager, *state, krm::VersionNumber{v.major, v.minor, v.patch}, true);
}
} // namespace pdb

namespace krm::ProgramAdapter
{
int PresetsProgramAdapter::getNumPrograms()
{
    return manager != nullptr ? manager->getProgramNames()->size() : 1;
}

int PresetsProgramAdapter::getCurrentProgram()
{
    return manager != nullptr ? manager->getCurrentPosition() : 0;
}

void PresetsProgramAdapter::setCurrentProgram (int index)
{
    if (manager == nullptr)
        return;

    if (manager->getCurrentPreset() != nullptr && index == manager->getCurrentPosition())
        return;

    const auto& library = manager->getLibrary();
    if (index < 0 || index >= (int) library.size())
        return;

    manager->loadPreset (std::next (library.begin(), index)->second, nullptr);
}

juce::String PresetsProgramAdapter::getProgramName (int index)
{
    // An index out of range gives empty text.
    return manager != nullptr ? (*manager->getProgramNames())[index] : juce::String();
}
} // namespace krm::ProgramAdapter
