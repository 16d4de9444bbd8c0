/*
 * Pins down which effect kinds can be created from a saved uid, and which uids must be refused.
 * One test walks a table of literal uids and compares the registry entry with the node built from
 * it; the other tries near misses and the fixed nodes.
 */
#include <gtest/gtest.h>

#include "chain/EffectRegistry.h"
#include "effects/EffectBase.h"
#include "effects/InputOutputNodes.h"

namespace
{
// The uids are written out instead of being taken from pdb::EffectUids, so changing a constant
// there makes a lookup fail here.
struct Kind
{
    const char* uid;
    int category;
};

// Every kind a saved chain may name, with the category its node reports.
const Kind registeredKinds[] = {
    {"2014CA72-561A-4B6C-8063-1AE49A46906F", 0}, // clean gain
    {"6C6B0EC9-D800-4BDB-9C8B-E0EEE37740D9", 0}, // gate
    {"B3611F91-7CE6-484D-A065-B1A6A030CDF4", 1}, // fuzz drive
    {"B7EDE606-ED59-4076-AC78-7E1CFE0A36B8", 1}, // fuzz clipper
    {"DE2EDDF3-09E2-4116-8F81-60263E4A0451", 1}, // diode drive
    {"FAD8DF73-921A-405F-94F7-495C48440AA5", 2}, // fuzz tone stack
    {"3E502513-543D-4D45-92BA-CC53CF21E952", 2}, // treble booster
    {"77AF8C36-B449-4CB9-9557-7A14C2C2E0DE", 2}, // state-variable filter
    {"AD641BBA-D7AE-46BC-A420-366E2BA4E5A4", 2}, // Baxandall stage
};
} // namespace

TEST (EffectRegistry, EveryFactoryBuildsANodeOfItsOwnUidAndCategory)
{
    const auto& registry = pdb::EffectRegistry::getInstance();
    juce::UndoManager undoManager;

    // Together with the nine lookups below, this leaves no room for a registered kind that the
    // table lacks.
    EXPECT_EQ (registry.size(), 9);
    for (const auto& kind : registeredKinds)
    {
        SCOPED_TRACE (kind.uid);
        const auto* entry = registry.find (kind.uid);
        // A fatal check, because the entry is dereferenced next.
        ASSERT_NE (entry, nullptr);

        EXPECT_EQ (entry->category, kind.category);
        EXPECT_TRUE (entry->displayName.isEmpty());
        auto node = registry.create (kind.uid, &undoManager);
        ASSERT_NE (node, nullptr);
        EXPECT_EQ (node->getTypeUid(), juce::String (kind.uid));
        EXPECT_EQ (node->getCategory(), kind.category);
        // The factory gives no instance number; -1 stays until one is assigned, for instance by
        // loading a saved chain.
        EXPECT_EQ (node->getInstanceIndex(), -1);
    }
}

TEST (EffectRegistry, LooksUpExactlyAndKeepsTheFixedNodesAndDcBlockerOut)
{
    const auto& registry = pdb::EffectRegistry::getInstance();
    EXPECT_EQ (&registry, &pdb::EffectRegistry::getInstance());
    EXPECT_EQ (pdb::EffectUids::inputNode, pdb::InputProcessor::typeUid);
    EXPECT_EQ (pdb::EffectUids::outputNode, pdb::OutputProcessor::typeUid);

    const juce::String cleanGain (pdb::EffectUids::cleanGain);
    // Matching is exact: lower case or added braces already make a uid unknown, and create() then
    // returns null just as find() does.
    for (const auto& uid : {juce::String (pdb::EffectUids::inputNode), juce::String (pdb::EffectUids::outputNode),
                            juce::String (pdb::EffectUids::dcBlocker), cleanGain.toLowerCase(), "{" + cleanGain + "}",
                            juce::String(), juce::String ("not a uid")})
    {
        EXPECT_EQ (registry.find (uid), nullptr) << uid;
        EXPECT_EQ (registry.create (uid, nullptr), nullptr) << uid;
    }
}
