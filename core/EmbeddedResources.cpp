/*
 * Finds constant blobs by number or by name and turns them into bytes, typefaces or images.
 * Numbered lookups search a table sorted by id, then copy a raw entry or inflate a compressed one
 * into the caller's block. Named lookups walk a separate list and return the entry by value; fonts
 * are then inflated and checked before JUCE opens them, while images go through JUCE's cache.
 */
#include "core/EmbeddedResources.h"

#include <algorithm>
#include <cstring>

namespace cmn
{
namespace
{
bool isProductResourceId (int id) noexcept
{
    return id >= 1 && id <= ResourceIds::lastProductResource;
}

// Reads up to fullSize inflated bytes into dest; returns how many arrived. A damaged stream simply ends early.
size_t inflateInto (const void* data, size_t storedSize, void* dest, size_t fullSize)
{
    if (fullSize == 0)
        return 0;

    // The stream reads the caller's bytes without copying them. It is declared before the
    // inflater, which does not own it, so it outlives the inflater.
    juce::MemoryInputStream compressed (data, storedSize, false);
    juce::GZIPDecompressorInputStream inflater (&compressed, false, juce::GZIPDecompressorInputStream::zlibFormat,
                                                (juce::int64) fullSize);
    auto* out = static_cast<char*> (dest);
    size_t total = 0;

    // The stream hands out at most an int's worth per call; loop until it is done or dry.
    while (total < fullSize)
    {
        // A gibibyte per call fits an int: 3 GiB left to read takes at least three passes.
        const auto wanted = (int) std::min<size_t> (fullSize - total, 1u << 30);
        const auto got = inflater.read (out + total, wanted);
        if (got <= 0)
            break;
        total += (size_t) got;
    }
    return total;
}

bool looksLikeFontFile (const char* bytes, size_t size) noexcept
{
    // An sfnt header is 12 bytes long, and the check also keeps the four-byte read below in
    // bounds.
    if (size < 12)
        return false;
    const auto tag = juce::ByteOrder::bigEndianInt (bytes);
    return tag == 0x00010000u || tag == 0x4f54544fu /* OTTO */ || tag == 0x74727565u /* true */
           || tag == 0x74746366u /* ttcf */;
}
} // namespace

const EmbeddedResourceEntry* findEmbeddedResource (int id) noexcept
{
    const auto* begin = detail::embeddedResourceTable;
    const auto* end = begin + detail::numEmbeddedResources;
    // Needs the table in ascending id order. The search stops at the first id not below the key:
    // with 36 and 64008 as neighbours, 40 lands on 64008 and the equality test below rejects it.
    const auto* it =
        std::lower_bound (begin, end, id, [] (const EmbeddedResourceEntry& e, int key) { return e.id < key; });
    return (it != end && it->id == id) ? it : nullptr;
}

const void* getEmbeddedResourceData (int id) noexcept
{
    // These are the stored bytes, so a compressed entry yields its zlib stream.
    const auto* entry = findEmbeddedResource (id);
    return entry != nullptr ? entry->data : nullptr;
}

int getEmbeddedResourceStoredSize (int id) noexcept
{
    if (!isProductResourceId (id))
        return -1;
    const auto* entry = findEmbeddedResource (id);
    return entry != nullptr ? (int) entry->storedSize : -1;
}

bool loadEmbeddedResourceEntry (const EmbeddedResourceEntry& entry, juce::MemoryBlock& block)
{
    if (!entry.isCompressed())
    {
        if (entry.data == nullptr && entry.fullSize > 0)
            return false;
        block.setSize (entry.fullSize);
        if (entry.fullSize > 0)
            block.copyFrom (entry.data, 0, entry.fullSize);
        return true;
    }

    // Only grows, so the block's size is no measure of the resource: 600 bytes inflated into a
    // 1000-byte block leave the last 400 as they were.
    if (block.getSize() < entry.fullSize)
        block.setSize (entry.fullSize);

    if (entry.data == nullptr)
        return entry.fullSize == 0;

    // A short stream leaves its partial bytes in the block, so the contents count only when this
    // returns true.
    return inflateInto (entry.data, entry.storedSize, block.getData(), entry.fullSize) == entry.fullSize;
}

bool loadEmbeddedResource (int id, juce::MemoryBlock& block)
{
    const auto* entry = findEmbeddedResource (id);
    return entry != nullptr && loadEmbeddedResourceEntry (*entry, block);
}

juce::Typeface::Ptr createTypefaceFromGzip (const void* data, size_t storedSize, size_t fullSize)
{
    if (data == nullptr || fullSize == 0)
        return nullptr;

    // The memory starts uninitialised, so nothing may read it until the inflated count matches
    // fullSize.
    juce::HeapBlock<char> bytes (fullSize);
    if (inflateInto (data, storedSize, bytes.get(), fullSize) != fullSize)
        return nullptr;

    // JUCE's FreeType path dereferences a face that failed to open, so bytes that are no font file must never
    // reach it: look for an sfnt header (TrueType, OpenType/CFF or a collection) first.
    if (!looksLikeFontFile (bytes.get(), fullSize))
        return nullptr;

    auto typeface = juce::Typeface::createSystemTypefaceFor (bytes.get(), fullSize);
    // A typeface without a name counts as a failure too, so callers need only test for null.
    if (typeface == nullptr || typeface->getName().isEmpty())
        return nullptr;
    return typeface;
}

EmbeddedResourceEntry getEmbeddedFontData (EmbeddedFont font) noexcept
{
    // The names are keys compared exactly by findNamedEmbeddedData, so each must match its table
    // entry letter for letter.
    const char* name = "";
    switch (font)
    {
    case EmbeddedFont::interRegular:
        name = "interRegular";
        break;
    case EmbeddedFont::interBold:
        name = "interBold";
        break;
    case EmbeddedFont::interSemiBold:
        name = "interSemiBold";
        break;
    case EmbeddedFont::interTabular:
        name = "interTabular";
        break;
    }

    return detail::findNamedEmbeddedData (name);
}

EmbeddedResourceEntry getEmbeddedImageData (EmbeddedImage image) noexcept
{
    const char* name = "";
    switch (image)
    {
    case EmbeddedImage::meterHorizontal:
        name = "meterHorizontal";
        break;
    case EmbeddedImage::meterVertical:
        name = "meterVertical";
        break;
    case EmbeddedImage::faderThumbHorizontal:
        name = "faderThumbHorizontal";
        break;
    case EmbeddedImage::faderThumbVertical:
        name = "faderThumbVertical";
        break;
    case EmbeddedImage::compactBackground:
        name = "compactBackground";
        break;
    case EmbeddedImage::compactMeterOverlay:
        name = "compactMeterOverlay";
        break;
    case EmbeddedImage::compactMeterBar:
        name = "compactMeterBar";
        break;
    case EmbeddedImage::compactFaderThumb:
        name = "compactFaderThumb";
        break;
    case EmbeddedImage::compactBypass:
        name = "compactBypass";
        break;
    }
    return detail::findNamedEmbeddedData (name);
}

juce::Image loadEmbeddedImage (EmbeddedImage image)
{
    // Named images are stored raw (the table generator refuses anything else), so they decode in place.
    const auto entry = getEmbeddedImageData (image);
    if (entry.data == nullptr || entry.fullSize == 0 || entry.isCompressed())
        return {};
    // The cache keys the image by the data's address, which stays the same for a constant blob, so
    // repeated calls can share one decoded image.
    return juce::ImageCache::getFromMemory (entry.data, (int) entry.fullSize);
}

namespace detail
{
EmbeddedResourceEntry findNamedEmbeddedData (const char* name) noexcept
{
    // A null name ends the list, which needs no order; with duplicate names the first one wins.
    for (const auto* named = embeddedNamedData; named->name != nullptr; ++named)
        if (std::strcmp (named->name, name) == 0)
            return named->entry;

    return {};
}
} // namespace detail
} // namespace cmn

void loadProductResource (int id, juce::MemoryBlock& block)
{
    // The range test keeps shared icon ids such as 64008 out, though they belong to the same
    // table. The loader's result is not passed on.
    if (id >= 1 && id <= cmn::ResourceIds::lastProductResource)
        cmn::loadEmbeddedResource (id, block);
}
