/*
 * Checks the embedded resources from their table entries up to the pictures, icons, typefaces and
 * texts decoded from them. Numeric ids go through findEmbeddedResource and two loaders,
 * loadEmbeddedResource and loadProductResource, while the Inter faces and the meter, thumb and
 * compact pictures are reached through enums. The early tests pin the loading rules: which ids
 * exist, which entries are compressed, and what becomes of the caller's block on success and
 * failure. The later ones decode the data and compare sizes, formats, glyphs and pixels with
 * values written in the tests, so a replaced asset needs its expected values changed too.
 */
#include <gtest/gtest.h>

#include "core/EmbeddedResources.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace
{
// A failed load is recorded as a non-fatal failure and the block is still returned, possibly
// empty, so callers that index into the bytes have to check the size first.
juce::MemoryBlock load (int id)
{
    juce::MemoryBlock block;
    EXPECT_TRUE (cmn::loadEmbeddedResource (id, block)) << "resource " << id;
    return block;
}

// The ids form three separate runs, 1 to 36, 64008 to 64033 and 64039 to 64042, which makes 36 +
// 26 + 4 = 66. A resource added to the table is covered by the loops below only once its id is in
// one of these runs.
std::vector<int> allResourceIds()
{
    std::vector<int> ids;
    for (int id = 1; id <= 36; ++id)
        ids.push_back (id);
    for (int id = 64008; id <= 64033; ++id)
        ids.push_back (id);
    for (int id = 64039; id <= 64042; ++id)
        ids.push_back (id);
    return ids;
}

// PNG stores chunk lengths high byte first. Each byte is widened to uint32_t before the shift,
// because a byte of 0x80 or more shifted by 24 as a plain int would run into the sign bit. The
// bytes 00 00 00 0D give 13.
uint32_t bigEndian32 (const uint8_t* p)
{
    return ((uint32_t) p[0] << 24) | ((uint32_t) p[1] << 16) | ((uint32_t) p[2] << 8) | p[3];
}

// The frame size text chunks as the film-strip control reads them: walk the chunks up to the first image data.
std::map<juce::String, juce::String> pngTextChunksBeforeImageData (const juce::MemoryBlock& png)
{
    std::map<juce::String, juce::String> texts;
    const auto* bytes = static_cast<const uint8_t*> (png.getData());
    // The first chunk follows the 8-byte PNG signature.
    size_t pos = 8;
    // A chunk takes 12 bytes besides its payload: 4 for the length, 4 for the type and 4 for the
    // checksum. With fewer bytes left there is no whole chunk to read.
    while (pos + 12 <= png.getSize())
    {
        const auto length = bigEndian32 (bytes + pos);
        const juce::String type (reinterpret_cast<const char*> (bytes + pos + 4), 4);
        // A chunk that claims to reach past the end of the block stops the walk before its payload
        // is touched. Texts placed after the first IDAT are not collected, so a frame size stored
        // there counts as absent.
        if (type == "IDAT" || pos + 12 + length > png.getSize())
            break;
        if (type == "tEXt")
        {
            const auto text = juce::String::fromUTF8 (reinterpret_cast<const char*> (bytes + pos + 8), (int) length);
            // The payload is split at its first "=", so "frame_w=132" gives the key "frame_w" and
            // the value "132". Without an "=" the whole text becomes the key with an empty value,
            // and a repeated key keeps the last value.
            texts[text.upToFirstOccurrenceOf ("=", false, false)] = text.fromFirstOccurrenceOf ("=", false, false);
        }
        pos += 12 + length;
    }
    return texts;
}
} // namespace

TEST (EmbeddedResources, IdsOutsideTheTableHaveNoEntry)
{
    // These ids sit just outside the three runs (0, 37, 64007, 64043), fill the gap between the
    // last two (64034 to 64038), or are far off or negative.
    for (int id : {0, -1, 37, 64007, 64034, 64035, 64036, 64037, 64038, 64043, 100000})
    {
        SCOPED_TRACE (id);
        EXPECT_EQ (cmn::getEmbeddedResourceData (id), nullptr);
        EXPECT_EQ (cmn::getEmbeddedResourceStoredSize (id), -1);

        // The block starts with known content so that a loader which clears or resizes it before
        // looking up the id is caught. Both loaders must leave it alone for an unknown id.
        juce::MemoryBlock block ("keep", 4);
        EXPECT_FALSE (cmn::loadEmbeddedResource (id, block));
        EXPECT_EQ (block, juce::MemoryBlock ("keep", 4));
        loadProductResource (id, block);
        EXPECT_EQ (block, juce::MemoryBlock ("keep", 4));
    }
}

TEST (EmbeddedResources, EveryIdOfTheTableLoadsAndProductIdsLoadAlikeThroughBothLoaders)
{
    for (int id : allResourceIds())
    {
        SCOPED_TRACE (id);
        ASSERT_NE (cmn::getEmbeddedResourceData (id), nullptr);
        const auto* entry = cmn::findEmbeddedResource (id);
        ASSERT_NE (entry, nullptr);

        const auto general = load (id);
        EXPECT_EQ (general.getSize(), entry->fullSize);

        if (id <= 36)
        {
            EXPECT_EQ (cmn::getEmbeddedResourceStoredSize (id), (int) entry->storedSize);
            juce::MemoryBlock product;
            loadProductResource (id, product);
            EXPECT_EQ (product, general);
        }
        else
        {
            // Ids above 36 do have an entry and load through loadEmbeddedResource, yet the
            // stored-size query answers -1 for them and loadProductResource leaves the block as it
            // was. A result of -1 therefore does not prove that an id is absent.
            EXPECT_EQ (cmn::getEmbeddedResourceStoredSize (id), -1);
            juce::MemoryBlock untouched ("x", 1);
            loadProductResource (id, untouched);
            EXPECT_EQ (untouched, juce::MemoryBlock ("x", 1));
        }
    }
}

TEST (EmbeddedResources, ImagesAreStoredRawAndEverythingElseCompressed)
{
    for (int id : allResourceIds())
    {
        SCOPED_TRACE (id);
        const auto* entry = cmn::findEmbeddedResource (id);
        ASSERT_NE (entry, nullptr);
        const bool image = (id >= 22 && id <= 31) || id == 35 || id == 36 || id == 64013 || id == 64033;
        // An entry up to id 21 may be empty. With a full size of 0 it has to count as
        // uncompressed, just as the images do.
        const bool missingPreset = id <= 21 && entry->fullSize == 0;
        if (image || missingPreset)
            EXPECT_FALSE (entry->isCompressed());
        else
            EXPECT_TRUE (entry->isCompressed());
    }
}

TEST (EmbeddedResources, LargerBlockShrinksForRawEntriesAndKeepsItsSizeForCompressedOnes)
{
    const auto rawFull = cmn::findEmbeddedResource (cmn::ResourceIds::logo)->fullSize;
    // The block is 1000 bytes too large on purpose. A raw entry must cut it down to exactly the
    // stored picture.
    juce::MemoryBlock raw (rawFull + 1000, true);
    ASSERT_TRUE (cmn::loadEmbeddedResource (cmn::ResourceIds::logo, raw));
    EXPECT_EQ (raw.getSize(), rawFull);
    EXPECT_EQ (std::memcmp (raw.getData(), cmn::getEmbeddedResourceData (cmn::ResourceIds::logo), rawFull), 0);

    const auto expected = load (cmn::ResourceIds::licenceText);
    juce::MemoryBlock compressed (expected.getSize() + 1000, true);
    ASSERT_TRUE (cmn::loadEmbeddedResource (cmn::ResourceIds::licenceText, compressed));
    // A compressed entry leaves the larger block at its size, so only the leading bytes are the
    // text. A caller that reuses a block cannot take getSize() as the text's length; it needs the
    // entry's fullSize or a fresh block.
    EXPECT_EQ (compressed.getSize(), expected.getSize() + 1000);
    EXPECT_EQ (std::memcmp (compressed.getData(), expected.getData(), expected.getSize()), 0);

    // A block that is too small grows to the full size, and its old two bytes are overwritten.
    juce::MemoryBlock smaller ("ab", 2);
    ASSERT_TRUE (cmn::loadEmbeddedResource (cmn::ResourceIds::licenceText, smaller));
    EXPECT_EQ (smaller, expected);
}

TEST (EmbeddedResources, DamagedCompressedDataReportsFailureWithoutCrashing)
{
    const auto& good = *cmn::findEmbeddedResource (cmn::ResourceIds::licenceText);
    juce::MemoryBlock damaged (good.data, good.storedSize);
    // The bytes at 2, 9, 16 and so on are changed; XOR with a non-zero value alters each of them
    // for certain. The first two stay intact, so the failure has to come from further inside the
    // stream.
    for (size_t i = 2; i < damaged.getSize(); i += 7)
        damaged[i] = (char) (damaged[i] ^ 0x5a);
    juce::MemoryBlock truncated (good.data, good.storedSize / 2);
    const juce::MemoryBlock garbage ("not a zlib stream at all", 24);

    struct Case
    {
        const char* what;
        cmn::EmbeddedResourceEntry entry;
    };
    // The entries only point into damaged, truncated and garbage, so those blocks must outlive
    // this table. The fourth case uses intact data but declares 10 bytes more than it inflates to,
    // which must fail rather than yield a short result. The last two have null data, once with
    // differing sizes and once with equal ones.
    const Case cases[] = {
        {"flipped bytes", {1, static_cast<const unsigned char*> (damaged.getData()), good.storedSize, good.fullSize}},
        {"truncated",
         {1, static_cast<const unsigned char*> (truncated.getData()), (uint32_t) truncated.getSize(), good.fullSize}},
        {"not zlib", {1, static_cast<const unsigned char*> (garbage.getData()), (uint32_t) garbage.getSize(), 5000}},
        {"claims more than it holds", {1, good.data, good.storedSize, good.fullSize + 10}},
        {"no data", {1, nullptr, 10, 20}},
        {"raw without data", {1, nullptr, 20, 20}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        juce::MemoryBlock block;
        EXPECT_FALSE (cmn::loadEmbeddedResourceEntry (c.entry, block));
        EXPECT_EQ (cmn::createTypefaceFromGzip (c.entry.data, c.entry.storedSize, c.entry.fullSize), nullptr);
    }

    // Inflating fine but not a font is no typeface either.
    EXPECT_EQ (cmn::createTypefaceFromGzip (good.data, good.storedSize, good.fullSize), nullptr);
}

TEST (EmbeddedResources, FilmStripsHaveTheirSizesAndFrameChunks)
{
    struct Strip
    {
        int id, width, height, frameW, frameH;
        bool alpha;
    };
    // The image height divided by the frame height gives the number of frames: 16896 / 132 = 128
    // for id 22, 17780 / 140 = 127 for id 25 and 216 / 54 = 4 for id 29. Each frame is as wide as
    // its image, so the frames are stacked vertically.
    const Strip strips[] = {
        {22, 132, 16896, 132, 132, true}, {23, 132, 16896, 132, 132, true}, {24, 100, 12800, 100, 100, true},
        {25, 140, 17780, 140, 140, true}, {26, 178, 142, 178, 71, true},    {27, 161, 142, 161, 71, true},
        {28, 54, 108, 54, 54, true},      {29, 492, 216, 492, 54, false},   {30, 171, 516, 171, 258, true},
        {35, 64, 8128, 64, 64, true},
    };
    for (const auto& s : strips)
    {
        SCOPED_TRACE (s.id);
        const auto png = load (s.id);
        // The signature (8 bytes) and the whole IHDR chunk (12 + 13 bytes) make 33, so this check
        // also covers the read of byte 25 below.
        ASSERT_GT (png.getSize(), 33u);
        EXPECT_EQ (std::memcmp (png.getData(), "\x89PNG", 4), 0);

        const auto image = juce::ImageFileFormat::loadFrom (png.getData(), png.getSize());
        ASSERT_TRUE (image.isValid());
        EXPECT_EQ (image.getWidth(), s.width);
        EXPECT_EQ (image.getHeight(), s.height);

        // Colour type in the header: 6 is RGBA, 2 is RGB.
        const auto colourType = static_cast<const uint8_t*> (png.getData())[25];
        EXPECT_EQ (colourType, s.alpha ? 6 : 2);

        const auto texts = pngTextChunksBeforeImageData (png);
        // The counts are asserted before the lookups because at() throws on a missing key, which
        // would hide which chunk is absent.
        ASSERT_EQ (texts.count ("frame_w"), 1u);
        ASSERT_EQ (texts.count ("frame_h"), 1u);
        EXPECT_EQ (texts.at ("frame_w"), juce::String (s.frameW));
        EXPECT_EQ (texts.at ("frame_h"), juce::String (s.frameH));
    }
}

TEST (EmbeddedResources, BackgroundLogoAndSpareImagesHaveTheirSizes)
{
    struct Picture
    {
        int id, width, height;
        const char* format;
    };
    const Picture pictures[] = {
        {31, 2048, 512, "JPEG"}, {36, 512, 512, "PNG"}, {64013, 134, 128, "PNG"}, {64033, 134, 128, "PNG"}};
    for (const auto& p : pictures)
    {
        SCOPED_TRACE (p.id);
        const auto data = load (p.id);
        // The stream reads from the block without copying it, so data has to stay alive as long as
        // the stream does.
        juce::MemoryInputStream in (data, false);
        auto* format = juce::ImageFileFormat::findImageFormatForStream (in);
        ASSERT_NE (format, nullptr);
        EXPECT_TRUE (format->getFormatName().containsIgnoreCase (p.format));
        const auto image = juce::ImageFileFormat::loadFrom (data.getData(), data.getSize());
        EXPECT_EQ (image.getWidth(), p.width);
        EXPECT_EQ (image.getHeight(), p.height);
    }
    EXPECT_TRUE (juce::ImageFileFormat::loadFrom (load (36).getData(), load (36).getSize()).hasAlphaChannel());
}

TEST (EmbeddedResources, LicenceTextsCarryTheProductPlaceholderAndCrLfLineEnds)
{
    for (int id : {32, 33})
    {
        SCOPED_TRACE (id);
        const auto block = load (id);
        const auto text = juce::String::fromUTF8 (static_cast<const char*> (block.getData()), (int) block.getSize());
        EXPECT_TRUE (text.contains ("%(PRODUCT)%"));
        EXPECT_TRUE (text.contains ("\r\n"));
        // With the CR LF pairs removed, any CR or LF still there stood alone. For example
        // "a\r\nb\n" becomes "ab\n", where the search finds index 2 instead of -1.
        EXPECT_EQ (text.replace ("\r\n", "").indexOfAnyOf ("\r\n"), -1) << "a bare CR or LF";
    }
}

TEST (EmbeddedResources, InterfaceIconsAreSvgDocumentsThatMakeDrawables)
{
    for (int id : allResourceIds())
    {
        // Of the 30 ids from 64008 up, the two PNG pictures are skipped, which leaves 28 icons.
        if (id < 64008 || id == 64013 || id == 64033)
            continue;
        SCOPED_TRACE (id);
        const auto block = load (id);
        auto xml =
            juce::parseXML (juce::String::fromUTF8 (static_cast<const char*> (block.getData()), (int) block.getSize()));
        ASSERT_NE (xml, nullptr);
        EXPECT_TRUE (xml->hasTagName ("svg"));
        auto drawable = juce::Drawable::createFromSVG (*xml);
        ASSERT_NE (drawable, nullptr);
        // An SVG can parse and make a drawable while containing nothing to draw; empty bounds
        // reveal that.
        EXPECT_FALSE (drawable->getDrawableBounds().isEmpty());
    }
}

TEST (EmbeddedResources, IconFontHasASquareCentredGlyphForEveryIconCodePoint)
{
    juce::MemoryBlock fontData;
    loadProductResource (cmn::ResourceIds::iconFont, fontData);
    auto typeface = juce::Typeface::createSystemTypefaceFor (fontData.getData(), fontData.getSize());
    ASSERT_NE (typeface, nullptr);
    EXPECT_TRUE (typeface->getName().isNotEmpty());

    std::vector<juce::juce_wchar> codes;
    // The two ranges hold 78 and 12 code points. With the five unnamed ones skipped, 85 are
    // checked, and a new icon outside the ranges needs them extended.
    for (juce::juce_wchar c = 0x21; c <= 0x6e; ++c)
        codes.push_back (c);
    for (juce::juce_wchar c = 0xa1; c <= 0xac; ++c)
        codes.push_back (c);
    // Left out on purpose: pictures that no constant names.
    const juce::juce_wchar unnamed[] = {0x58, 0x59, 0x5b, 0x5c, 0x5f};

    for (auto c : codes)
    {
        if (std::find (std::begin (unnamed), std::end (unnamed), c) != std::end (unnamed))
            continue;
        SCOPED_TRACE (juce::String::toHexString ((int) c).toStdString());
        juce::Array<int> glyphs;
        juce::Array<float> offsets;
        typeface->getGlyphPositions (juce::String::charToString (c), glyphs, offsets);
        ASSERT_EQ (glyphs.size(), 1);
        // Glyph 0 is the font's "missing character" glyph, so a code point without a picture would
        // otherwise pass as one glyph.
        ASSERT_GT (glyphs[0], 0) << "no glyph";
        // The offsets hold the start of each glyph followed by the end of the last, so with one
        // glyph the entry at 1 is its advance, in units of the font height.
        EXPECT_NEAR (offsets[1], 1.0f, 0.001f) << "as wide as the line is tall";

        juce::Path outline;
        ASSERT_TRUE (typeface->getOutlineForGlyph (glyphs[0], outline));
        const auto bounds = outline.getBounds();
        ASSERT_FALSE (bounds.isEmpty());
        // Centred in the line box: horizontally on the advance, vertically between ascent and descent. The
        // seven-segment figures and marks sit where a display puts them instead (a point on the baseline).
        if (c >= 0xa1)
            continue;
        EXPECT_NEAR (bounds.getCentreX(), 0.5f, 0.12f);
        // Outline coordinates have y growing downwards from the baseline, so the ascent counts as
        // negative. With an ascent of 0.8 and a descent of 0.2 the middle of the line lies at
        // -0.3.
        const auto middle = (-typeface->getAscent() + typeface->getDescent()) * 0.5f;
        EXPECT_NEAR (bounds.getCentreY(), middle, 0.12f);
    }
}

TEST (EmbeddedResources, TheFourInterFacesLoad)
{
    struct Face
    {
        cmn::EmbeddedFont font;
        const char* style;
    };
    const Face faces[] = {{cmn::EmbeddedFont::interRegular, "Regular"},
                          {cmn::EmbeddedFont::interBold, "Bold"},
                          {cmn::EmbeddedFont::interSemiBold, "SemiBold"},
                          {cmn::EmbeddedFont::interTabular, "Tabular"}};
    for (const auto& f : faces)
    {
        SCOPED_TRACE (f.style);
        const auto data = cmn::getEmbeddedFontData (f.font);
        ASSERT_NE (data.data, nullptr);
        EXPECT_TRUE (data.isCompressed());
        auto typeface = cmn::createTypefaceFromGzip (data.data, data.storedSize, data.fullSize);
        ASSERT_NE (typeface, nullptr);
        EXPECT_EQ (typeface->getName(), "Inter");
        // All four faces share the family name, so the style is what tells them apart. Spaces are
        // dropped so that "Semi Bold" and "SemiBold" both match.
        EXPECT_EQ (typeface->getStyle().removeCharacters (" "), f.style);
    }

    const auto tabular = cmn::getEmbeddedFontData (cmn::EmbeddedFont::interTabular);
    auto typeface = cmn::createTypefaceFromGzip (tabular.data, tabular.storedSize, tabular.fullSize);
    ASSERT_NE (typeface, nullptr);
    const auto widthOfOne = typeface->getStringWidth ("1");
    // Equal widths for all digits keep a changing number from shifting sideways; the tabular face
    // is held to that here.
    for (const char digit : std::string ("0234567890"))
        EXPECT_FLOAT_EQ (typeface->getStringWidth (juce::String::charToString (digit)), widthOfOne);
}

TEST (EmbeddedResources, TheMeterAndThumbPicturesLoadWithTheirSizesAndFormats)
{
    struct Picture
    {
        cmn::EmbeddedImage image;
        int width, height;
        bool alpha;
    };
    const Picture pictures[] = {{cmn::EmbeddedImage::meterHorizontal, 540, 14, false},
                                {cmn::EmbeddedImage::meterVertical, 14, 540, false},
                                {cmn::EmbeddedImage::faderThumbHorizontal, 63, 74, true},
                                {cmn::EmbeddedImage::faderThumbVertical, 94, 38, true},
                                {cmn::EmbeddedImage::compactBackground, 2660, 605, false},
                                {cmn::EmbeddedImage::compactMeterOverlay, 68, 371, true},
                                {cmn::EmbeddedImage::compactMeterBar, 14, 540, false},
                                {cmn::EmbeddedImage::compactFaderThumb, 57, 96, true},
                                {cmn::EmbeddedImage::compactBypass, 106, 110, true}};
    for (const auto& p : pictures)
    {
        SCOPED_TRACE ((int) p.image);
        const auto data = cmn::getEmbeddedImageData (p.image);
        ASSERT_NE (data.data, nullptr);
        EXPECT_FALSE (data.isCompressed());
        const auto image = cmn::loadEmbeddedImage (p.image);
        ASSERT_TRUE (image.isValid());
        EXPECT_EQ (image.getWidth(), p.width);
        EXPECT_EQ (image.getHeight(), p.height);
        EXPECT_EQ (image.hasAlphaChannel(), p.alpha);
        // One decoded copy for the whole process.
        EXPECT_EQ (cmn::loadEmbeddedImage (p.image), image);
    }

    // The thumbs have transparent margins around an opaque cap.
    for (auto which : {cmn::EmbeddedImage::faderThumbHorizontal, cmn::EmbeddedImage::faderThumbVertical})
    {
        const auto thumb = cmn::loadEmbeddedImage (which);
        EXPECT_EQ (thumb.getPixelAt (0, 0).getAlpha(), 0);
        // The cap is sampled four pixels above the centre: (31, 33) in the 63 x 74 thumb and (47,
        // 15) in the 94 x 38 one.
        EXPECT_EQ (thumb.getPixelAt (thumb.getWidth() / 2, thumb.getHeight() / 2 - 4).getAlpha(), 255);
    }
}

TEST (EmbeddedResources, TheMeterPictureFollowsItsColourTableLitFromAbove)
{
    // Centre-line colour every 10 % of the length, low end first.
    const int table[11][3] = {{66, 106, 2},   {76, 116, 4},   {85, 126, 6},   {94, 136, 8},
                              {103, 145, 10}, {112, 155, 12}, {129, 163, 18}, {154, 169, 27},
                              {179, 174, 37}, {204, 180, 47}, {225, 183, 54}};
    const auto horizontal = cmn::loadEmbeddedImage (cmn::EmbeddedImage::meterHorizontal);
    const auto vertical = cmn::loadEmbeddedImage (cmn::EmbeddedImage::meterVertical);
    ASSERT_TRUE (horizontal.isValid() && vertical.isValid());

    for (int stop = 0; stop <= 10; ++stop)
    {
        SCOPED_TRACE (stop * 10);
        // Ten steps of 54 pixels span the 540-pixel length, so stop 5 samples x = 270. Stop 10
        // would land on 540, one past the last column, and is moved back to 539.
        const auto x = juce::jlimit (0, 539, stop * 54 - (stop == 10 ? 1 : 0));
        for (int row : {6, 7}) // the two middle rows are the centre line
        {
            const auto c = horizontal.getPixelAt (x, row);
            EXPECT_NEAR (c.getRed(), table[stop][0], 2);
            EXPECT_NEAR (c.getGreen(), table[stop][1], 2);
            EXPECT_NEAR (c.getBlue(), table[stop][2], 2);
        }
        const auto top = horizontal.getPixelAt (x, 0), bottom = horizontal.getPixelAt (x, 13);
        EXPECT_GT (top.getBrightness(), horizontal.getPixelAt (x, 6).getBrightness());
        EXPECT_LT (bottom.getBrightness(), horizontal.getPixelAt (x, 7).getBrightness());
    }

    // At 50 % and 100 % the edges carry the lit and shaded colours.
    auto near = [] (juce::Colour c, int r, int g, int b)
    { return std::abs (c.getRed() - r) <= 3 && std::abs (c.getGreen() - g) <= 3 && std::abs (c.getBlue() - b) <= 3; };
    EXPECT_TRUE (near (horizontal.getPixelAt (269, 0), 125, 173, 13));
    EXPECT_TRUE (near (horizontal.getPixelAt (269, 13), 85, 118, 10));
    EXPECT_TRUE (near (horizontal.getPixelAt (539, 0), 250, 204, 59));
    EXPECT_TRUE (near (horizontal.getPixelAt (539, 13), 169, 137, 43));

    // The vertical picture is the horizontal one turned a quarter turn anticlockwise: low end at the bottom, the
    // lit edge on the left.
    for (int along : {0, 100, 270, 539})
        for (int across : {0, 6, 13})
            EXPECT_EQ (vertical.getPixelAt (across, 539 - along), horizontal.getPixelAt (along, across));
}
