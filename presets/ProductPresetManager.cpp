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
} // namespace

PresetManager::PresetManager (juce::AudioProcessorValueTreeState& params, juce::AudioProcessor& proc, EffectsChain& c)
    : krm::PresetManager (params, proc)
    , chain (c)
{
    std::vector<krm::Preset> factory;
    collectFactoryPresets (factory);
    for (auto& p : factory)
        if (p.hasState())
            addPreset (std::move (p));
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

    const auto folder = getUserPresetFolder();
    if (folder.isDirectory())
        rescanPresetFolder (folder);
    else
        setUserPresetFolder (getUserPresetFolder());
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
    if (a.category.isNotEmpty())
        return a.name < b.name;
    return a.name > b.name;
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

void PresetManager::rescanPresetFolder (const juce::File& folder)
{
    // Regular files only, each once, read with a size limit; the library keeps each one's bytes rather than
    // its parsed state, which is read back when the preset is loaded.
    std::vector<krm::Preset> found;
    if (folder.isDirectory())
        found = krm::readPresetFiles (krm::listPresetFiles (folder, getPresetExtension()),
                                      [this] (const juce::File& file)
                                      {
                                          auto preset = loadPresetFromFile (file);
                                          if (!isChainPreset (preset))
                                              return krm::Preset();
                                          preset.pack();
                                          return preset;
                                      });

    found.erase (std::remove_if (found.begin(), found.end(), [] (const krm::Preset& p) { return !p.hasState(); }),
                 found.end());
    krm::dropSaveLeftovers (found);

    std::vector<krm::Preset> factory;
    collectFactoryPresets (factory);

    for (auto it = library.begin(); it != library.end();)
    {
        const auto isFactory = std::any_of (factory.begin(), factory.end(),
                                            [&] (const krm::Preset& f) { return f.isEquivalentTo (it->second); });
        auto next = std::next (it);
        if (!isFactory)
            eraseEntry (it);
        it = next;
    }

    eraseUserRun();

    std::sort (found.begin(), found.end(), presetLess);
    for (auto& p : found)
        addPreset (std::move (p));

    repointReferences();
    notifyPresetListChanged();
}

juce::String PresetManager::legalName (const juce::String& name)
{
    auto legal = juce::File::createLegalFileName (name.removeCharacters ("/\\")).trim();
    while (legal.startsWithChar ('.'))
        legal = legal.substring (1).trimStart();
    return legal.isEmpty() ? juce::String ("_") : legal;
}

juce::File PresetManager::getPresetFile (const juce::String& vendor, const juce::String& category,
                                         const juce::String& name)
{
    auto folder = getUserPresetFolder().getChildFile (legalName (vendor));
    if (category.isNotEmpty())
        folder = folder.getChildFile (legalName (category));
    return folder.getChildFile (legalName (name) + getPresetExtension());
}

bool PresetManager::isUserPresetFile (const juce::File& file)
{
    return file.hasFileExtension (getPresetExtension()) && file.isAChildOf (getUserPresetFolder());
}

bool PresetManager::savePreset (const juce::String& name, const juce::String& category, const juce::File& replacedFile)
{
    auto state = getCurrentStateXml();
    if (state == nullptr)
        return false;

    auto preset = std::make_unique<krm::Preset> (name, userVendor, state.get(), category);
    const auto file = getPresetFile (userVendor, category, name);
    // A failed write changes nothing here: the caller tells the user, and the current preset and the
    // sound stay as they are instead of quietly turning into "Default".
    if (!preset->saveToFile (file))
        return false;

    // An edited preset saved under a new name or category: its old file goes only now that the new one is
    // safely written, and only when it is a user preset file.
    if (replacedFile != juce::File() && replacedFile != file && replacedFile.existsAsFile() &&
        isUserPresetFile (replacedFile))
        replacedFile.deleteFile();

    // The new record and the load that clears the modified flag are one change of the saved state.
    const krm::ScopedStateChange change (getStateLock());
    heldPreset = std::move (preset);

    // The held preset stands in as current while the library is rebuilt (the old entry may go); the
    // load then records the preset that was current before, so that undo returns to it.
    const auto previousUid = currentPreset != nullptr ? currentPreset->uid : juce::String();
    currentPreset = heldPreset.get();
    rescanPresetFolder (getUserPresetFolder());
    currentPreset = findByUidOrDefault (previousUid);
    loadPreset (*heldPreset, nullptr);
    return true;
}

bool PresetManager::deleteUserPreset (const krm::Preset& preset)
{
    const auto file = preset.file;
    if (!isUserPresetFile (file) || !file.existsAsFile())
        return false;

    if (!file.deleteFile())
        return false;

    rescanPresetFolder (getUserPresetFolder());
    return true;
}

bool PresetManager::renameUserPreset (const krm::Preset& preset, const juce::String& newName,
                                      const juce::String& newCategory)
{
    const auto oldFile = preset.file;
    if (!isUserPresetFile (oldFile) || newName.trim().isEmpty())
        return false;

    krm::Preset renamed (preset);
    renamed.name = newName;
    renamed.category = newCategory;

    const auto target = getPresetFile (renamed.vendor, newCategory, newName);
    if (!renamed.saveToFile (target))
        return false;

    if (target != oldFile)
        oldFile.deleteFile();

    rescanPresetFolder (getUserPresetFolder());
    return true;
}

bool PresetManager::setUserVendor (const juce::String& name)
{
    if (name == userVendor)
        return true;

    const auto newName = name.isEmpty() ? juce::String ("User") : name;
    const auto oldFolder = getUserPresetFolder().getChildFile (legalName (userVendor));
    const auto old = vendorBases.find (userVendor);

    // Like a save that was not confirmed, the move overwrites nothing: when any preset's new file is taken (by a
    // file that is not its own, or by another preset of the move), nothing is moved.
    if (old != vendorBases.end())
    {
        std::set<juce::File> targets;
        for (int key = old->second; library.count (key) != 0; ++key)
        {
            const auto& preset = library.at (key);
            const auto target = getPresetFile (newName, preset.category, preset.name);
            if ((target.exists() && target != preset.file) || !targets.insert (target).second)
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
            if (preset.saveToFile (getPresetFile (newName, preset.category, preset.name)) && oldFile != preset.file &&
                isUserPresetFile (oldFile))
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

    if (oldFolder.isDirectory() && oldFolder.getNumberOfChildFiles (juce::File::findFilesAndDirectories) == 0)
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
