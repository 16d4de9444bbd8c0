/*
 * Splits preset names, vendors and categories into lower-case words and ranks presets against a
 * typed query, tolerating misspellings. build gives each distinct word an id under which its text,
 * span and letter mask are stored, and each preset becomes an entry of postings that point at
 * those ids. search values the whole vocabulary once per query word, then scores the entries from
 * those values alone. Both work in one shared scratch buffer that build sizes for the searches to
 * follow, so two calls on one index must not overlap. Entries hold library keys and no live
 * presets: a changed library needs a new build.
 */
#include "presets/PresetSearchIndex.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace pdb
{
namespace
{
// Bounds the field text that build can index: the copy takes one byte per byte of text and the
// token list 16 more, so a field of up to 963 bytes fits and a longer one adds no postings.
constexpr size_t indexScratchBytes = 16384;
// Ample for the worst case, where every second byte starts a token of its own.
constexpr size_t tokenListBytesPerInputByte = 16;
// Has to hold the query's copy and its token list, 17 bytes per query byte, plus the padding
// before each block. A larger maxQueryBytes may need a larger spare.
constexpr size_t queryScratchSpare = 3072;
constexpr size_t scratchBytesPerToken = 4;
// search takes four 4-byte arrays per entry, 16 bytes in all; a further per-entry array has to fit
// in what is left.
constexpr size_t scratchBytesPerEntry = 24;
constexpr int maxEditLength = 15;
constexpr float minScore = 0.001f;

// Works on single bytes, so the bytes of a non-ASCII character separate words. The three signs
// join them: "Lo-Fi" is one token, "lo-fi".
bool isTokenChar (char c) noexcept
{
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '&' || c == '+' ||
           c == '-';
}

// Expects lower-case text. Digits, signs and everything else share index 31, so masks and pairs
// built on it can report a false match but never miss a true one; the byte comparisons that follow
// decide.
int letterIndex (char x) noexcept
{
    return (x >= 'a' && x <= 'z') ? x - 'a' : 31;
}

/** The adjacent letter pairs of a query token: bit b of row a is set when the pair (a, b) occurs. */
struct Bigrams
{
    uint32_t rows[32];

    Bigrams (const char* q, int m) noexcept
    {
        std::fill (std::begin (rows), std::end (rows), 0u);
        for (int i = 0; i + 1 < m; ++i)
            rows[letterIndex (q[i])] |= 1u << letterIndex (q[i + 1]);
    }

    /** The number of adjacent pairs of t that the query has too. */
    int countShared (const char* t, int length) const noexcept
    {
        // Repeats in t count each time: "banana" against the query "ana" gives 4. If one text
        // contains the other, the count is at least the shorter length minus one, which is what
        // lets matchShared reject early.
        int count = 0;
        for (int i = 0; i + 1 < length; ++i)
            if ((rows[letterIndex (t[i])] & (1u << letterIndex (t[i + 1]))) != 0)
                ++count;
        return count;
    }
};

/** Smallest offset at which `needle` occurs in `hay`, or -1. */
int findOffset (const char* hay, int hayLength, const char* needle, int needleLength) noexcept
{
    for (int p = 0; p + needleLength <= hayLength; ++p)
        if (std::memcmp (hay + p, needle, (size_t) needleLength) == 0)
            return p;
    return -1;
}

/** A match at the start counts most, one at the end a little less, one in the middle least. */
double positionPenalty (int p, int lengthDifference) noexcept
{
    if (p == 0)
        return 0.0;
    return p == lengthDifference ? 0.02 : 0.06;
}

// Counts insertions, deletions and substitutions with a single row of the usual table. m must not
// exceed maxEditLength, or the row overflows; matchShared clamps both lengths first.
int editDistance (const char* a, int n, const char* b, int m) noexcept
{
    if (n == 0)
        return m;
    if (m == 0)
        return n;

    int row[maxEditLength + 1];
    for (int j = 0; j <= m; ++j)
        row[j] = j;

    for (int i = 1; i <= n; ++i)
    {
        // Keeps the previous row's value at j - 1, which the write to row[j - 1] has already
        // replaced.
        int diagonal = row[0];
        row[0] = i;
        for (int j = 1; j <= m; ++j)
        {
            const int above = row[j];
            row[j] = std::min ({above + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
            diagonal = above;
        }
    }
    return row[m];
}

/** The value of a vocabulary token t (length L) for a query token q (length m) whose letters share some. */
float matchShared (const char* t, int L, const char* q, int m, const Bigrams& bigrams) noexcept
{
    const int shared = bigrams.countShared (t, L);

    // Short queries, and vocabulary words much longer than the query: the query must occur in the word.
    if (m < 4 || L > m + 3)
    {
        if (L < m || shared + 1 < m)
            return 0.0f;
        const int p = findOffset (t, L, q, m);
        if (p < 0)
            return 0.0f;
        // The query "bas" in "bass" gives 1 / 1.02, about 0.98; "ass", found at the end, gives 1 /
        // 1.04, about 0.96.
        return (float) (1.0 / (1.0 + 0.02 * (L - m) + positionPenalty (p, L - m)));
    }

    // A vocabulary word much shorter than the query: it must occur in the query, and counts less.
    if (L < m - 1)
    {
        // Very short words say little about a long query: one letter never counts, two letters
        // count only for queries of 4 or 5 bytes, and the query may be at most 8 bytes longer than
        // the word.
        if (L < 2 || L + 8 < m || (L == 2 && m > 5) || shared + 1 < L)
            return 0.0f;
        const int p = findOffset (q, m, t, L);
        if (p < 0)
            return 0.0f;
        // The word "bass" in the query "basslines" gives 1 / 1.1 * 0.7, about 0.64.
        return (float) (1.0 / (1.0 + 0.02 * (m - L) + positionPenalty (p, m - L)) * (L < 4 ? 0.6 : 0.7));
    }

    // Close lengths: a misspelling. Common ends weigh the remaining edits down.
    if (shared + 4 < m)
        return 0.0f;
    // Equal texts share all m - 1 pairs, so the count spares most words the byte comparison.
    if (L == m && shared + 1 == m && std::memcmp (t, q, (size_t) m) == 0)
        return 1.0f;

    int prefix = 0;
    while (prefix < L && prefix < m && t[prefix] == q[prefix])
        ++prefix;
    // Counting the prefix in the bounds keeps the two ends from claiming the same letter, so the
    // rests below are never negative.
    int suffix = 0;
    while (prefix + suffix < L && prefix + suffix < m && t[L - 1 - suffix] == q[m - 1 - suffix])
        ++suffix;

    // Only the differing middles are compared, and of those at most the first 15 bytes, the most
    // editDistance has room for.
    const int restQ = std::min (m - prefix - suffix, maxEditLength);
    const int restT = std::min (L - prefix - suffix, maxEditLength);
    const int d = editDistance (q + prefix, restQ, t + prefix, restT);
    if (d >= m)
        return 0.0f;

    // Query "ambeint" against "ambient": prefix 3 and suffix 2 leave "ei" and "ie", 2 edits. They
    // scale to 2 * 4 / 4.75 * 4 / 4.25, about 1.59, and the result is 1 - 1.59 / 7, about 0.77.
    double scaled = d;
    if (prefix > 0)
        scaled = scaled * 4.0 / (4.0 + 0.25 * prefix);
    if (suffix > 0)
        scaled = scaled * 4.0 / (4.0 + 0.125 * suffix);
    // Cuts off everything that would come out below 0.5, so a misspelling is worth either nothing
    // or at least half.
    if (2.0 * scaled > L)
        return 0.0f;
    return (float) (1.0 - scaled / L);
}
} // namespace

//==============================================================================
void PresetSearchIndex::Scratch::resize (size_t bytes)
{
    // Replaces the contents, so pointers handed out by take before this must no longer be used.
    storage.assign (bytes, 0);
    used = 0;
}

// Hands out the next block, or null when it does not fit; the storage never grows here. A request
// for 0 bytes can still return a pointer, so callers check the length separately.
void* PresetSearchIndex::Scratch::take (size_t bytes) noexcept
{
    // Rounds up to a multiple of 8, so that floats and spans can follow text of any length: after
    // 5 used bytes the next block starts at 8.
    const auto start = (used + 7u) & ~size_t (7u);
    // Compares with the room left rather than adding bytes to start, which could wrap around for a
    // huge request.
    if (start > storage.size() || bytes > storage.size() - start)
        return nullptr;
    used = start + bytes;
    return storage.data() + start;
}

//==============================================================================
PresetSearchIndex::PresetSearchIndex()
{
    scratch.resize (indexScratchBytes);
}

uint32_t PresetSearchIndex::letterMask (const char* text, int length) noexcept
{
    uint32_t mask = 0;
    for (int i = 0; i < length; ++i)
        mask |= 1u << letterIndex (text[i]);
    return mask;
}

// Adds the letter mask test that search makes with its stored masks. Case is not folded here: both
// texts should already be lower case, as tokenize leaves them.
float PresetSearchIndex::matchValue (const char* t, int tokenLength, const char* q, int queryLength)
{
    if (tokenLength <= 0 || queryLength <= 0 || (letterMask (t, tokenLength) & letterMask (q, queryLength)) == 0)
        return 0.0f;
    return matchShared (t, tokenLength, q, queryLength, Bigrams (q, queryLength));
}

float PresetSearchIndex::matchValue (const juce::String& token, const juce::String& query)
{
    const auto t = token.toStdString();
    const auto q = query.toStdString();
    return matchValue (t.data(), (int) t.size(), q.data(), (int) q.size());
}

// The id must come from a posting of the current build; it is not checked.
juce::String PresetSearchIndex::getToken (int id) const
{
    const auto& span = spans[(size_t) id];
    return juce::String::fromUTF8 (vocabulary.data() + span.start, (int) (span.end - span.start));
}

// The index is the entry's place in build order, which is the library's key order, and not the
// library key.
std::vector<PresetSearchIndex::Posting> PresetSearchIndex::getPostings (int index) const
{
    const auto& entry = entries[(size_t) index];
    return {entry.postings(), entry.postings() + entry.numPostings};
}

//==============================================================================
int PresetSearchIndex::tokenize (char* text, int length, TokenSpan*& tokens)
{
    tokens = nullptr;
    if (length <= 0)
        return 0;

    tokens = static_cast<TokenSpan*> (scratch.take ((size_t) length * tokenListBytesPerInputByte));
    if (tokens == nullptr)
        return 0;

    int count = 0;
    for (int i = 0; i < length;)
    {
        if (!isTokenChar (text[i]))
        {
            ++i;
            continue;
        }

        const int start = i;
        for (; i < length && isTokenChar (text[i]); ++i)
            if (text[i] >= 'A' && text[i] <= 'Z')
                text[i] = (char) (text[i] - 'A' + 'a');

        tokens[count++] = {(uint32_t) start, (uint32_t) i};
    }
    return count;
}

void PresetSearchIndex::addField (std::vector<Posting>& postings, const juce::String& text, int field)
{
    // Everything taken below is given back at the end, so each field starts with the same room.
    const auto mark = scratch.mark();
    const auto utf8 = text.toRawUTF8();
    const auto length = (int) std::strlen (utf8);

    if (auto* copy = static_cast<char*> (scratch.take ((size_t) length)); copy != nullptr && length > 0)
    {
        std::memcpy (copy, utf8, (size_t) length);

        TokenSpan* tokens = nullptr;
        const int numTokens = tokenize (copy, length, tokens);
        for (int p = 0; p < numTokens; ++p)
        {
            const auto* begin = copy + tokens[p].start;
            const auto tokenLength = (int) (tokens[p].end - tokens[p].start);
            std::string key (begin, (size_t) tokenLength);

            auto found = tokenIds.find (key);
            if (found == tokenIds.end())
            {
                // The id is the word's index in spans and masks alike, so both must grow together,
                // once per new word.
                const auto id = (int32_t) spans.size();
                const auto start = (uint32_t) vocabulary.size();
                vocabulary.insert (vocabulary.end(), begin, begin + tokenLength);
                spans.push_back ({start, (uint32_t) vocabulary.size()});
                masks.push_back (letterMask (begin, tokenLength));
                found = tokenIds.emplace (std::move (key), id).first;
            }

            // The position counts words within the field, not bytes; search compares it to judge
            // word order.
            postings.push_back ({found->second, field, p});
        }
    }

    scratch.release (mark);
}

void PresetSearchIndex::build (const krm::PresetManager::Library& library)
{
    vocabulary.clear();
    masks.clear();
    spans.clear();
    tokenIds.clear();
    tokenIds.reserve (1000);
    entries.clear();
    entries.reserve (library.size());
    // The previous build left the scratch sized for searching, which may be too small for a
    // field's text and tokens.
    scratch.resize (indexScratchBytes);

    // Indexed by a posting's field number.
    weights = {1.0f, 0.9f, 1.0f};
    thresholdBase = 0.5f;

    std::vector<Posting> postings;
    for (const auto& [key, preset] : library)
    {
        Entry entry;
        entry.key = key;

        postings.clear();
        addField (postings, preset.name, nameField);
        addField (postings, preset.vendor, vendorField);
        addField (postings, preset.category, categoryField);

        // One posting per token and field, at the token's first position in that field.
        std::sort (postings.begin(), postings.end(),
                   [] (const Posting& a, const Posting& b)
                   {
                       if (a.tokenId != b.tokenId)
                           return a.tokenId < b.tokenId;
                       if (a.field != b.field)
                           return a.field < b.field;
                       return a.position < b.position;
                   });
        // unique keeps the first of each run, which is the earliest position only because the sort
        // above compares positions last.
        postings.erase (std::unique (postings.begin(), postings.end(),
                                     [] (const Posting& a, const Posting& b)
                                     { return a.tokenId == b.tokenId && a.field == b.field; }),
                        postings.end());

        entry.numPostings = (int32_t) postings.size();
        if (postings.size() <= (size_t) inlinePostings)
            std::copy (postings.begin(), postings.end(), entry.local.begin());
        else
            entry.spilled = postings;

        entries.push_back (std::move (entry));
    }

    // Has to come last, when the number of words and entries is known: 500 words and 200 entries
    // give 2000 + 4800 + 3072 = 9872 bytes.
    scratch.resize (scratchBytesPerToken * spans.size() + scratchBytesPerEntry * entries.size() + queryScratchSpare);
}

//==============================================================================
float PresetSearchIndex::scoreEntry (const Entry& entry, const float* values, int& position) const noexcept
{
    float best = 0.0f, sum = 0.0f;
    position = 0;

    const auto* postings = entry.postings();
    for (int i = 0; i < entry.numPostings; ++i)
    {
        const auto& posting = postings[i];
        const auto v = values[posting.tokenId];
        if (v <= 0.0f)
            continue;

        const auto w = v * weights[(size_t) posting.field];
        sum += w;
        if (w > best)
        {
            best = w;
            position = posting.position;
        }
    }

    if (sum < minScore)
        return 0.0f;

    // The best match dominates, and all matches together add less than 0.125. Entries with many
    // postings are then damped: one full match of weight 1 among 4 postings gives 1.0625 / 1.02,
    // about 1.04, so a score can exceed 1.
    auto score = best + sum / (1.0f + sum) * 0.125f;
    if (entry.numPostings >= 2)
        score /= 1.0f + 0.005f * (float) entry.numPostings;
    return score;
}

std::vector<PresetSearchIndex::Result> PresetSearchIndex::search (const juce::String& query)
{
    std::vector<Result> results;
    search (query, results);
    return results;
}

void PresetSearchIndex::search (const juce::String& query, std::vector<Result>& results)
{
    // Cleared before any early return, so a query that is empty, too long or without tokens leaves
    // no earlier results behind.
    results.clear();
    scratch.reset();

    const auto utf8 = query.toRawUTF8();
    const auto length = (int) std::strlen (utf8);
    if (length > maxQueryBytes)
        return;

    const auto numEntries = entries.size();
    const auto numTokens = spans.size();

    auto* text = static_cast<char*> (scratch.take ((size_t) length));
    if (text == nullptr)
        return;
    std::memcpy (text, utf8, (size_t) length);

    TokenSpan* queryTokens = nullptr;
    const int n = tokenize (text, length, queryTokens);

    // Sized by the last build; the order of these requests does not matter, and one test below
    // covers them all.
    auto* values = static_cast<float*> (scratch.take (sizeof (float) * numTokens));
    auto* scores = static_cast<float*> (scratch.take (sizeof (float) * numEntries));
    auto* orderPositions = static_cast<int32_t*> (scratch.take (sizeof (int32_t) * numEntries));
    auto* inversions = static_cast<int32_t*> (scratch.take (sizeof (int32_t) * numEntries));
    auto* order = static_cast<int32_t*> (scratch.take (sizeof (int32_t) * numEntries));
    if (n == 0 || values == nullptr || scores == nullptr || orderPositions == nullptr || inversions == nullptr ||
        order == nullptr)
        return;

    for (int k = 0; k < n; ++k)
    {
        const auto* q = text + queryTokens[k].start;
        const auto m = (int) (queryTokens[k].end - queryTokens[k].start);
        const Bigrams bigrams (q, m);
        const auto queryMask = letterMask (q, m);

        for (size_t id = 0; id < numTokens; ++id)
            values[id] = (masks[id] & queryMask) == 0
                             ? 0.0f
                             : matchShared (vocabulary.data() + spans[id].start,
                                            (int) (spans[id].end - spans[id].start), q, m, bigrams);

        for (size_t e = 0; e < numEntries; ++e)
        {
            int position = 0;
            const auto score = scoreEntry (entries[e], values, position);

            // The first word writes all three arrays for every entry, so nothing left in the
            // scratch by an earlier search is read.
            if (k == 0)
            {
                scores[e] = score;
                orderPositions[e] = position;
                inversions[e] = 0;
                continue;
            }

            if (scores[e] < minScore)
                continue;
            // Every query word has to match: one miss sets the entry to 0, and the test above then
            // skips it for the remaining words.
            if (score < minScore)
            {
                scores[e] = 0.0f;
                continue;
            }

            // Words matched before the place of an earlier query word: typed in another order.
            if (position < orderPositions[e])
            {
                // The stored place becomes the smallest so far. For "bass deep" against "Deep
                // Bass", bass sets 1 and deep, at 0, counts one inversion.
                ++inversions[e];
                orderPositions[e] = position;
            }
            scores[e] *= score;
        }
    }

    // One inversion multiplies the score by 1 / 1.1, about 0.91, and two by 1 / 1.2, about 0.83.
    if (n >= 2)
        for (size_t e = 0; e < numEntries; ++e)
            if (inversions[e] > 0)
                scores[e] *= 1.0f / (1.0f + 0.1f * (float) inversions[e]);

    // Scores are products with one factor per query word, so the bar falls with them: 0.5 for one
    // word, 0.25 for two.
    const auto threshold = std::pow (thresholdBase, (float) n);

    for (size_t e = 0; e < numEntries; ++e)
        order[e] = (int32_t) e;
    // Equal scores fall back to the entry index, because std::sort keeps no order among equals;
    // ties therefore come out in library key order.
    std::sort (order, order + numEntries,
               [scores] (int32_t a, int32_t b) { return scores[a] != scores[b] ? scores[a] > scores[b] : a < b; });

    // The scores now descend, so the first one below the threshold ends the list.
    for (size_t i = 0; i < numEntries && scores[order[i]] >= threshold; ++i)
        results.push_back ({entries[(size_t) order[i]].key, scores[order[i]]});
}
} // namespace pdb
