#pragma once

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

/** The type uids of every node kind. */
namespace EffectUids
{
inline const juce::String cleanGain{"2014CA72-561A-4B6C-8063-1AE49A46906F"};
inline const juce::String gate{"6C6B0EC9-D800-4BDB-9C8B-E0EEE37740D9"};
inline const juce::String fuzzDrive{"B3611F91-7CE6-484D-A065-B1A6A030CDF4"};
inline const juce::String fuzzClipper{"B7EDE606-ED59-4076-AC78-7E1CFE0A36B8"};
inline const juce::String diodeDrive{"DE2EDDF3-09E2-4116-8F81-60263E4A0451"};
inline const juce::String fuzzToneStack{"FAD8DF73-921A-405F-94F7-495C48440AA5"};
inline const juce::String trebleBooster{"3E502513-543D-4D45-92BA-CC53CF21E952"};
inline const juce::String stateVariableFilter{"77AF8C36-B449-4CB9-9557-7A14C2C2E0DE"};
inline const juce::String baxandallEQ{"AD641BBA-D7AE-46BC-A420-366E2BA4E5A4"};

// Not registered: the fixed end points, and the DC blocker, which saved chains never bring back.
inline const juce::String inputNode{"33B2FF10-84EF-4858-93A2-84F33E90DE3C"};
inline const juce::String outputNode{"647C342B-348E-4BD1-830C-424DE2A9F6E3"};
inline const juce::String dcBlocker{"7443B15A-B104-477B-A5FE-FE3939512E8F"};
} // namespace EffectUids
} // namespace pdb
