#include <gtest/gtest.h>

#include "presets/PresetSearchIndex.h"

namespace
{
const char* const factoryNames[] = {
    "Default",           "Blastodon",       "Blaze Cannon",    "Bronto Blast",    "Crusher Destroyer", "Gravity Pulse",
    "Heavy Horns",       "Jurassic Crunch", "Lava Age",        "Metalosaurus",    "Meteor Mayhem",     "Old Enough",
    "Prehistoric Punch", "Riffmarlin",      "Southern Breeze", "Tectonic Rhythm", "Thunder Lizard",    "Veloci-Drive",
    "Velvet Vibe",       "Wild Beast",      "Wrathborn"};

krm::Preset makePreset (const juce::String& name, const juce::String& vendor, const juce::String& category)
{
    juce::XmlElement state ("effect_chain");
    return krm::Preset (name, vendor, &state, category);
}

/** The factory library as the product lists it: keys 0-20, "Default" without a category. */
krm::PresetManager::Library factoryLibrary()
{
    krm::PresetManager::Library library;
    int key = 0;
    for (const auto* name : factoryNames)
    {
        library.emplace (key, makePreset (name, "Kestrum", key == 0 ? "" : "Factory"));
        ++key;
    }
    return library;
}

std::vector<juce::String> namesFound (pdb::PresetSearchIndex& index, const krm::PresetManager::Library& library,
                                      const juce::String& query)
{
    std::vector<juce::String> names;
    for (const auto& r : index.search (query))
        names.push_back (library.at (r.key).name);
    return names;
}

float scoreOf (pdb::PresetSearchIndex& index, const juce::String& query, int key)
{
    for (const auto& r : index.search (query))
        if (r.key == key)
            return r.score;
    return 0.0f;
}
} // namespace

TEST (PresetSearchIndex, MatchValuesForPrefixesMisspellingsAndWordEnds)
{
    struct Case
    {
        const char *token, *query;
        float expected;
    };

    const Case cases[] = {
        {"blastodon", "blast", 1.0f / 1.08f},                                // a prefix of a long word
        {"thunder", "thundr", 1.0f - (4.0f / 5.25f * 4.0f / 4.125f) / 7.0f}, // one letter missing
        {"cab", "ab", 1.0f / 1.04f},                                         // at the end of the word
        {"xab", "a", 1.0f / 1.10f},                                          // in the middle
        {"thunder", "thunder", 1.0f},                                        // the same word
        {"lead", "leadguitar", 0.7f / 1.12f}, // a short word at the start of a long query
        {"ab", "abcd", 0.6f / 1.04f},         // a two-letter word inside a short query
        {"ab", "abcdef", 0.0f},               // but not inside a longer one
        {"blastodon", "donkey", 0.0f},        // shares letters, not the query
        {"wrathborn", "zzz", 0.0f},           // no letter in common
        {"thunder", "xyzwq", 0.0f},           // close length, nothing alike
        {"cab", "abc", 0.0f},                 // short queries must occur as they are
    };

    for (const auto& c : cases)
        EXPECT_NEAR (pdb::PresetSearchIndex::matchValue (c.token, c.query), c.expected, 1.0e-5f)
            << c.token << " / " << c.query;

    EXPECT_NEAR (pdb::PresetSearchIndex::matchValue ("blastodon", "blast"), 0.926f, 0.0005f);
    EXPECT_NEAR (pdb::PresetSearchIndex::matchValue ("thunder", "thundr"), 0.894f, 0.0005f);
    EXPECT_NEAR (pdb::PresetSearchIndex::matchValue ("cab", "ab"), 0.962f, 0.0005f);
}

TEST (PresetSearchIndex, IndexesLowerCaseAsciiTokensOncePerField)
{
    krm::PresetManager::Library library;
    library.emplace (0, makePreset ("Café Crème caf", "Kestrum", "Lead & Rhythm"));
    library.emplace (5, makePreset ("Mega Mega-Drive", "Kestrum", ""));

    pdb::PresetSearchIndex index;
    index.build (library);

    juce::StringArray tokens;
    for (int i = 0; i < index.getNumTokens(); ++i)
        tokens.add (index.getToken (i));
    EXPECT_EQ (tokens.joinIntoString (" "), "caf cr me kestrum lead & rhythm mega mega-drive");

    ASSERT_EQ (index.getNumEntries(), 2);
    EXPECT_EQ (index.getEntryKey (1), 5);

    // "caf" appears twice in the name: one posting, at its first place.
    const auto postings = index.getPostings (0);
    ASSERT_EQ (postings.size(), 7u);
    EXPECT_EQ (postings[0].tokenId, 0);
    EXPECT_EQ (postings[0].field, pdb::PresetSearchIndex::nameField);
    EXPECT_EQ (postings[0].position, 0);

    // Query space: 4 bytes per vocabulary token, 24 per preset, 3072 to spare.
    EXPECT_EQ (index.getScratchSize(), 4u * 9u + 24u * 2u + 3072u);
}

TEST (PresetSearchIndex, BlastFindsTheFactoryPresetsWithItBestFirst)
{
    const auto library = factoryLibrary();
    pdb::PresetSearchIndex index;
    index.build (library);

    const auto names = namesFound (index, library, "blast");
    // "beast" is one letter off "blast" with its ends in common; "blaze" shares the start.
    ASSERT_EQ (names.size(), 4u);
    EXPECT_EQ (names[0], "Bronto Blast");
    EXPECT_EQ (names[1], "Blastodon");
    EXPECT_EQ (names[2], "Wild Beast");
    EXPECT_EQ (names[3], "Blaze Cannon");

    // Blastodon: 0.926 by name, three postings (name, vendor, category).
    const auto blastodon = 1.0f / 1.08f;
    EXPECT_NEAR (scoreOf (index, "blast", 1), (blastodon + blastodon / (1.0f + blastodon) * 0.125f) / 1.015f, 1.0e-5f);

    // Typing errors and case do not matter much.
    EXPECT_EQ (namesFound (index, library, "BLAST")[0], "Bronto Blast");
    EXPECT_EQ (namesFound (index, library, "thundr lizrd").front(), "Thunder Lizard");
    EXPECT_EQ (namesFound (index, library, "veloci").front(), "Veloci-Drive");
}

TEST (PresetSearchIndex, WordsTypedInAnotherOrderScoreLower)
{
    const auto library = factoryLibrary();
    pdb::PresetSearchIndex index;
    index.build (library);

    const auto inOrder = scoreOf (index, "thunder lizard", 16);
    const auto inverted = scoreOf (index, "lizard thunder", 16);
    ASSERT_GT (inOrder, 0.0f);
    EXPECT_NEAR (inverted, inOrder / 1.1f, 1.0e-6f);
}

TEST (PresetSearchIndex, ThresholdFallsWithEachQueryToken)
{
    // Ten name words and a vendor: eleven postings divide every score by 1.055.
    krm::PresetManager::Library library;
    library.emplace (0, makePreset ("Alpha Qqq Rrr Sss Ttt Uuu Www Xxx Yyy Zzz", "Cde", ""));

    pdb::PresetSearchIndex index;
    index.build (library);

    // The vendor "cde" inside the query "abcdefgh": 1 / (1 + 0.02 x 5 + 0.06) x 0.6, weighted 0.9.
    const auto w = 0.6f / 1.16f * 0.9f;
    const auto weak = (w + w / (1.0f + w) * 0.125f) / 1.055f;
    ASSERT_LT (weak, 0.5f);
    EXPECT_TRUE (index.search ("abcdefgh").empty());

    // With a second token the threshold is 0.25: an exact "alpha" times the weak match passes it.
    const auto strong = (1.0f + 0.5f * 0.125f) / 1.055f;
    const auto results = index.search ("alpha abcdefgh");
    ASSERT_EQ (results.size(), 1u);
    EXPECT_NEAR (results[0].score, strong * weak, 1.0e-5f);
    EXPECT_LT (results[0].score, 0.5f);
}

TEST (PresetSearchIndex, LongAndEmptyQueriesFindNothing)
{
    const auto library = factoryLibrary();
    pdb::PresetSearchIndex index;
    index.build (library);

    EXPECT_TRUE (index.search ("").empty());
    EXPECT_TRUE (index.search (" ,;. / ").empty());
    EXPECT_TRUE (index.search ("é").empty());

    const auto padded = juce::String ("blast") + juce::String::repeatedString (" ", 95);
    EXPECT_EQ (index.search (padded).size(), 4u);
    EXPECT_TRUE (index.search (padded + " ").empty());

    // Searching an empty library or one without state-free trouble never fails.
    pdb::PresetSearchIndex empty;
    empty.build ({});
    EXPECT_TRUE (empty.search ("blast").empty());
}

TEST (PresetSearchIndex, PresetsWithManyWordsKeepEveryPosting)
{
    juce::StringArray words;
    for (int i = 0; i < 20; ++i)
        words.add ("word" + juce::String::charToString ((juce::juce_wchar) ('a' + i)) + "x");

    krm::PresetManager::Library library;
    library.emplace (0, makePreset (words.joinIntoString (" "), "Kestrum", "Many"));
    library.emplace (1, makePreset ("Other", "Kestrum", "Few"));

    pdb::PresetSearchIndex index;
    index.build (library);
    EXPECT_EQ (index.getPostings (0).size(), 22u);

    const auto found = index.search ("wordtx");
    ASSERT_FALSE (found.empty());
    EXPECT_EQ (found[0].key, 0);

    // A field too long for the build's scratch space yields no tokens instead of failing. (A preset read or
    // made with the limits never holds one; the index does not rely on that.)
    krm::PresetManager::Library huge;
    auto hugeName = makePreset ({}, "Kestrum", "Huge");
    hugeName.name = juce::String::repeatedString ("ab ", 2000);
    huge.emplace (0, std::move (hugeName));
    index.build (huge);
    EXPECT_EQ (index.getPostings (0).size(), 2u);
}
