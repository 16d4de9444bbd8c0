#pragma once

#include <juce_graphics/juce_graphics.h>

#include <cstdint>

namespace cmn
{
// One constant blob of the program image. Stored size equal to full size means the bytes are the resource itself;
// any other entry holds one zlib stream (RFC 1950) that inflates to exactly fullSize bytes.
struct EmbeddedResourceEntry
{
    int id = 0;
    const unsigned char* data = nullptr;
    uint32_t storedSize = 0;
    uint32_t fullSize = 0;

    bool isCompressed() const noexcept { return storedSize != fullSize; }
};

// Resource ids: 1-21 factory presets, 22-36 the product's images, texts and icon font, 64008-64033 and
// 64039-64042 the shared interface icons. Every other id has no entry.
namespace ResourceIds
{
enum : int
{
    firstFactoryPreset = 1,
    lastFactoryPreset = 21,
    knobLarge = 22,
    knobLargeAlt = 23,
    knobSmall = 24,
    knobLevel = 25,
    switchMidBoost = 26,
    switchRampage = 27,
    filterLight = 28,
    modeSelector = 29,
    toggleSwitch = 30,
    panelBackground = 31,
    licenceText = 32,
    licenceTextFree = 33,
    iconFont = 34,
    knobMini = 35,
    logo = 36,
    lastProductResource = 36,

    updateAvailableIcon = 64008,
    chevronUpIcon = 64009,
    chevronDownIcon = 64010,
    panelHeaderIcon = 64011,
    closeCrossIcon = 64012,
    cablePlugIcon = 64019,
    winterSeasonIcon = 64031,
    pumpkinSeasonIcon = 64032,
};
} // namespace ResourceIds

// Pointer to the entry's stored bytes, or null when the id has no entry.
const void* getEmbeddedResourceData (int id) noexcept;

// Stored size of a product resource (ids 1 to 36), -1 for every other id. With the data pointer it lets a caller
// read a raw entry (the PNG and JPEG images) in place.
int getEmbeddedResourceStoredSize (int id) noexcept;

// The table entry of an id, or null when the id has no entry.
const EmbeddedResourceEntry* findEmbeddedResource (int id) noexcept;

// Fills the block with the resource's full bytes. A raw entry leaves exactly the full size; a compressed one grows
// a smaller block to the full size and keeps a larger block's size. False (block untouched) for an id without
// entry; false when a compressed entry inflates to fewer bytes than its full size.
bool loadEmbeddedResource (int id, juce::MemoryBlock& block);

// The same rule for any entry; the loaders use it and tests feed it damaged data.
bool loadEmbeddedResourceEntry (const EmbeddedResourceEntry& entry, juce::MemoryBlock& block);

// Inflates compressed font data and makes a typeface of it in memory; null when the data does not inflate to
// fullSize bytes or is not a font.
juce::Typeface::Ptr createTypefaceFromGzip (const void* data, size_t storedSize, size_t fullSize);

// The compressed text faces of the look-and-feel (Inter, SIL Open Font Licence).
enum class EmbeddedFont
{
    interRegular,
    interBold,
    interSemiBold,
    interTabular
};

// The stored form of a text face; an entry with null data when the build carries no such face.
EmbeddedResourceEntry getEmbeddedFontData (EmbeddedFont font) noexcept;

// Pictures compiled in beside the numbered resources, without an id of their own: the level meter gradients
// (540 x 14 and 14 x 540, RGB) and the volume fader thumbs (63 x 74 and 94 x 38, RGBA), stored as PNG files;
// the compact strip's background (2660 x 605, JPEG), meter glass (68 x 371), meter bar (14 x 540), fader thumb
// (57 x 96) and two-frame bypass button (106 x 110).
enum class EmbeddedImage
{
    meterHorizontal,
    meterVertical,
    faderThumbHorizontal,
    faderThumbVertical,
    compactBackground,
    compactMeterOverlay,
    compactMeterBar,
    compactFaderThumb,
    compactBypass
};

// The stored PNG bytes of a picture; an entry with null data when the build carries no such picture.
EmbeddedResourceEntry getEmbeddedImageData (EmbeddedImage image) noexcept;

// The decoded picture through juce::ImageCache (so every caller shares one copy); a null image when the build
// carries none or the bytes do not decode.
juce::Image loadEmbeddedImage (EmbeddedImage image);

namespace detail
{
struct NamedEmbeddedData
{
    const char* name;
    EmbeddedResourceEntry entry;
};

// The entry of a named font or image, or an entry with null data.
EmbeddedResourceEntry findNamedEmbeddedData (const char* name) noexcept;

// Generated at build time from resources/embedded.txt.
extern const EmbeddedResourceEntry embeddedResourceTable[];
extern const int numEmbeddedResources;
extern const NamedEmbeddedData embeddedNamedData[];
} // namespace detail
} // namespace cmn

// The product-only variant of cmn::loadEmbeddedResource: ids 1 to 36; any other id leaves the block unchanged.
void loadProductResource (int id, juce::MemoryBlock& block);
