#pragma once

#include "effects/EffectUids.h"

#include <juce_core/juce_core.h>
#include <juce_data_structures/juce_data_structures.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>

namespace pdb
{
class EffectBase;

/** Builds a fresh node of one kind; its parameter state records changes in the given undo manager. */
using EffectFactory = std::function<std::unique_ptr<EffectBase> (juce::UndoManager*)>;

struct EffectRegistryEntry
{
    EffectFactory factory;
    int32_t category = 0; // what the node's getCategory reports
    juce::String displayName;
    int32_t minInstances = 1; // kept for the record format; nothing reads them
    int32_t maxInstances = 1;
};

/** The one process-wide map from an effect type uid to the factory of that kind. The chain-state
    loader is its only reader: it is how saved nodes come back to life. Built once, before any
    processor exists, and read-only afterwards, so look-ups need no lock.

    Uids compare exactly (case-sensitive). The chain's fixed input and output nodes are not here:
    the chain owns exactly one of each and the loader recognises their uids itself.
*/
class EffectRegistry
{
public:
    static const EffectRegistry& getInstance();

    /** The entry for uid, or null. */
    const EffectRegistryEntry* find (const juce::String& uid) const;

    /** A new node of that kind, or null when the uid is unknown or the factory yields none. */
    std::unique_ptr<EffectBase> create (const juce::String& uid, juce::UndoManager* undoManager) const;

    int size() const noexcept { return (int) entries.size(); }

private:
    EffectRegistry();
    void add (const juce::String& uid, EffectRegistryEntry entry);

    std::map<juce::String, EffectRegistryEntry> entries;

    JUCE_DECLARE_NON_COPYABLE (EffectRegistry)
};

} // namespace pdb
