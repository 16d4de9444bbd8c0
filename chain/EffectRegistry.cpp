/*
 * Fills a map from effect type uid to a factory and category, and builds nodes from it on request.
 * The constructor adds the entries through entryFor, which makes a factory for one node class;
 * create looks up the uid with find and runs that factory. Nothing is added after construction, so
 * the pointers find hands out stay valid.
 */
#include "chain/EffectRegistry.h"

#include "effects/Baxandall.h"
#include "effects/CleanGain.h"
#include "effects/DiodeDrive.h"
#include "effects/EffectBase.h"
#include "effects/FuzzClipper.h"
#include "effects/FuzzDrive.h"
#include "effects/FuzzToneStack.h"
#include "effects/NoiseGate.h"
#include "effects/StateVariableFilter.h"
#include "effects/TrebleBooster.h"

namespace pdb
{
namespace
{
// Node must derive from EffectBase and be constructible from an undo manager pointer. The entry's
// other fields keep their defaults.
template <typename Node>
EffectRegistryEntry entryFor (int32_t category)
{
    EffectRegistryEntry e;
    e.factory = [] (juce::UndoManager* um) -> std::unique_ptr<EffectBase> { return std::make_unique<Node> (um); };
    e.category = category;
    return e;
}
} // namespace

const EffectRegistry& EffectRegistry::getInstance()
{
    // A function-local static is built on the first call, and the language makes that happen once
    // even if threads race for it.
    static const EffectRegistry registry;
    return registry;
}

EffectRegistry::EffectRegistry()
{
    add (EffectUids::cleanGain, entryFor<CleanGain> (0));
    add (EffectUids::gate, entryFor<Gate> (0));
    add (EffectUids::fuzzDrive, entryFor<FuzzDrive> (1));
    add (EffectUids::fuzzClipper, entryFor<FuzzClipper> (1));
    add (EffectUids::diodeDrive, entryFor<DiodeDrive> (1));
    add (EffectUids::fuzzToneStack, entryFor<FuzzToneStack> (2));
    add (EffectUids::trebleBooster, entryFor<TrebleBooster> (2));
    add (EffectUids::stateVariableFilter, entryFor<StateVariableFilter> (2));
    add (EffectUids::baxandallEQ, entryFor<BaxandallEQ> (2));
}

void EffectRegistry::add (const juce::String& uid, EffectRegistryEntry entry)
{
    entries.emplace (uid, std::move (entry)); // a key already present stays as it is
}

const EffectRegistryEntry* EffectRegistry::find (const juce::String& uid) const
{
    const auto it = entries.find (uid);
    return it != entries.end() ? &it->second : nullptr;
}

std::unique_ptr<EffectBase> EffectRegistry::create (const juce::String& uid, juce::UndoManager* undoManager) const
{
    // The factory is tested too, because calling an empty std::function throws.
    if (auto* entry = find (uid); entry != nullptr && entry->factory)
        return entry->factory (undoManager);

    return nullptr;
}

// Built during start-up, before any processor or second thread exists.
[[maybe_unused]] static const EffectRegistry& startupRegistry = EffectRegistry::getInstance();
} // namespace pdb
