#pragma once

#include "presets/PresetManager.h"

#include <array>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

namespace pdb
{
/** A token index over a preset library for typo-tolerant search by name, vendor and category.

    Built once per opening of the search window; every keystroke then scores all presets against the query.
    A token is a run of ASCII letters, digits, '&', '+' and '-', lower-cased; everything else separates tokens
    (so non-ASCII letters never form part of one). Each query token is matched against every distinct token of
    the library with a value in 0..1 that forgives small misspellings, prefixes and parts of words; a preset's
    score is the product of its best match per query token, lowered a little when the words match in another
    order than typed.

    Queries take all their working memory from one scratch buffer sized when the index is built, so a search
    allocates nothing but its result list. No GUI: the window that shows the results lives above.
*/
class PresetSearchIndex
{
public:
    enum Field
    {
        nameField = 0,
        vendorField = 1,
        categoryField = 2
    };

    struct Posting
    {
        int32_t tokenId, field, position;
    };

    struct Result
    {
        int key;
        float score;
    };

    /** Longer queries give no results. */
    static constexpr int maxQueryBytes = 100;

    PresetSearchIndex();

    /** Indexes every preset of the library, in key order. */
    void build (const krm::PresetManager::Library& library);

    /** The library keys whose presets match the query, best first (equal scores in library order). */
    void search (const juce::String& query, std::vector<Result>& results);
    std::vector<Result> search (const juce::String& query);

    /** How well the vocabulary token t matches the query token q, both lower-case ASCII: 0 for no match, 1 for
        the same word. */
    static float matchValue (const char* t, int tokenLength, const char* q, int queryLength);
    static float matchValue (const juce::String& token, const juce::String& query);

    /** Bit k for the letter 'a' + k, bit 31 for any other character. */
    static uint32_t letterMask (const char* text, int length) noexcept;

    //==============================================================================
    int getNumTokens() const noexcept { return (int) spans.size(); }
    juce::String getToken (int id) const;
    int getNumEntries() const noexcept { return (int) entries.size(); }
    int getEntryKey (int index) const noexcept { return entries[(size_t) index].key; }
    std::vector<Posting> getPostings (int index) const;
    size_t getScratchSize() const noexcept { return scratch.size(); }

    /** Field weights (name, vendor, category) and the per-token threshold base. */
    std::array<float, 3> weights{1.0f, 0.9f, 1.0f};
    float thresholdBase = 0.5f;

private:
    static constexpr int inlinePostings = 16;

    struct Entry
    {
        int32_t key = 0;
        int32_t numPostings = 0;
        std::array<Posting, inlinePostings> local{};
        std::vector<Posting> spilled;

        const Posting* postings() const noexcept
        {
            return numPostings <= inlinePostings ? local.data() : spilled.data();
        }
    };

    struct TokenSpan
    {
        uint32_t start, end;
    };

    /** Working memory of a query or of one field while indexing: taken from the front, released all at once. */
    class Scratch
    {
    public:
        void resize (size_t bytes);
        void reset() noexcept { used = 0; }
        size_t size() const noexcept { return storage.size(); }
        size_t mark() const noexcept { return used; }
        void release (size_t toMark) noexcept { used = toMark; }

        /** An aligned block of the given size, or null when it does not fit. */
        void* take (size_t bytes) noexcept;

    private:
        std::vector<char> storage;
        size_t used = 0;
    };

    /** Splits the bytes (in the scratch buffer) into lower-cased tokens; none when the list does not fit. */
    int tokenize (char* text, int length, TokenSpan*& tokens);
    void addField (std::vector<Posting>& postings, const juce::String& text, int field);
    float scoreEntry (const Entry& entry, const float* values, int& position) const noexcept;

    std::vector<char> vocabulary;
    std::vector<uint32_t> masks;
    std::vector<TokenSpan> spans;
    std::unordered_map<std::string, int32_t> tokenIds;
    std::vector<Entry> entries;
    Scratch scratch;
};
} // namespace pdb
