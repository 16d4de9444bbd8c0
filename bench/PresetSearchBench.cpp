/*
 * Times the preset search index over a generated library of 1,000 presets: queries against a
 * finished index, and the building of the index itself. Both benchmarks read the same library,
 * made on first use and kept for the process. The search benchmark builds its index before the
 * timed loop, so only the queries count.
 */
#include <benchmark/benchmark.h>

#include "presets/PresetSearchIndex.h"

namespace
{
/** 1,000 presets with names of two or three words, a few vendors and ten categories. */
const krm::PresetManager::Library& thousandPresets()
{
    static const auto library = []
    {
        const char* const words[] = {"blast",   "thunder", "lizard", "crunch",   "velvet", "meteor", "gravity",
                                     "pulse",   "wild",    "beast",  "lava",     "rhythm", "breeze", "horns",
                                     "cannon",  "drive",   "punch",  "tectonic", "old",    "marlin", "jurassic",
                                     "crusher", "age",     "vibe",   "southern", "heavy",  "fuzz",   "lead"};
        const char* const vendors[] = {"Kestrum", "User", "Guest Artist"};
        const int numWords = (int) (sizeof (words) / sizeof (words[0]));

        krm::PresetManager::Library lib;
        // The fixed seed gives the same names in each run, so timings and counters stay
        // comparable.
        juce::Random random (1234);
        juce::XmlElement state ("effect_chain");
        for (int i = 0; i < 1000; ++i)
        {
            juce::String name;
            const int count = 2 + random.nextInt (2);
            for (int w = 0; w < count; ++w)
                name << (w > 0 ? " " : "") << words[random.nextInt (numWords)];
            // The number keeps names distinct when the random words repeat.
            name << " " << i;

            // Preset 14, for example, gets vendors[2], "Guest Artist", and "Category 4".
            lib.emplace (i, krm::Preset (name, vendors[i % 3], &state, "Category " + juce::String (i % 10)));
        }
        return lib;
    }();
    return library;
}

void BM_PresetSearch (benchmark::State& state, const char* query)
{
    pdb::PresetSearchIndex index;
    index.build (thousandPresets());

    std::vector<pdb::PresetSearchIndex::Result> results;
    for (auto _ : state)
    {
        index.search (query, results);
        benchmark::DoNotOptimize (results.data());
    }
    // Counts the last search's results, which shows whether the query matched at all.
    state.counters["results"] = (double) results.size();
}

void BM_PresetSearchIndexBuild (benchmark::State& state)
{
    pdb::PresetSearchIndex index;
    for (auto _ : state)
        index.build (thousandPresets());
    state.counters["tokens"] = (double) index.getNumTokens();
}
} // namespace

// One keystroke's search over 1,000 presets: a word, a misspelled pair of words, a long query.
BENCHMARK_CAPTURE (BM_PresetSearch, word, "blast");
BENCHMARK_CAPTURE (BM_PresetSearch, misspelled_pair, "thundr lizrd");
// Names hold at most three of the words, so none contains all five.
BENCHMARK_CAPTURE (BM_PresetSearch, five_words, "heavy velvet meteor crunch southern");
BENCHMARK (BM_PresetSearchIndexBuild);
