/*
 * Checks how a strip of frames is loaded from PNG bytes, how its frame size is read from the text
 * chunks, and how a single frame is drawn. Some tests load embedded resources by id; others build
 * byte blocks with pngHeader() and addChunk(), or whole pictures with fmtest::makeTestStrip, and
 * pass them to the static readers or the constructor. Loaded entries are shared and counted per
 * id, so a test that expects exact use counts relies on no other strip with that id being alive.
 */
#include <gtest/gtest.h>

#include "core/EmbeddedResources.h"
#include "widgets/ControlImageStrip.h"
#include "widgets/WidgetTestSupport.h"

#include <memory>

namespace
{
struct StripCase
{
    int resource;
    int frameWidth, frameHeight, frames;
};

// GoogleTest finds this through argument-dependent lookup, so it must stay in the namespace of
// StripCase; otherwise failures print the struct as raw bytes.
void PrintTo (const StripCase& c, std::ostream* os)
{
    *os << "resource " << c.resource;
}

class StripFrames : public ::testing::TestWithParam<StripCase>
{
};

// Appends one PNG chunk (length, type, data, dummy checksum).
void addChunk (juce::MemoryOutputStream& out, const char* type, const juce::String& text)
{
    const auto bytes = text.toStdString();
    // The length counts the data bytes alone, without type or checksum: "frame_w=132" is written
    // as 11.
    out.writeIntBigEndian ((int) bytes.size());
    out.write (type, 4);
    out.write (bytes.data(), bytes.size());
    // The expected sizes below are still read with this zero checksum, so the chunk walk must not
    // depend on a valid one.
    out.writeIntBigEndian (0);
}

juce::MemoryBlock pngHeader()
{
    // The element type is unsigned because 0x89 does not fit a signed char, and brace
    // initialisation rejects narrowing.
    const unsigned char signature[] = {0x89, 'P', 'N', 'G', 0x0d, 0x0a, 0x1a, 0x0a};
    return {signature, sizeof (signature)};
}

} // namespace

TEST_P (StripFrames, FrameSizeComesFromTheTextChunks)
{
    const auto& c = GetParam();
    cmn::ControlImageStrip strip (c.resource, {}, {});
    // This one is fatal because the next lines dereference entry, which is null when loading
    // fails.
    ASSERT_TRUE (strip.hasImage());
    EXPECT_EQ (strip.entry->frameWidth, c.frameWidth);
    EXPECT_EQ (strip.entry->frameHeight, c.frameHeight);
    EXPECT_EQ (strip.getNumFrames(), c.frames);
}

INSTANTIATE_TEST_SUITE_P (ProductStrips, StripFrames,
                          ::testing::Values (StripCase{22, 132, 132, 128}, StripCase{24, 100, 100, 128},
                                             StripCase{25, 140, 140, 127}, StripCase{26, 178, 71, 2},
                                             StripCase{27, 161, 71, 2}, StripCase{28, 54, 54, 2},
                                             StripCase{29, 492, 54, 4}, StripCase{30, 171, 258, 2},
                                             StripCase{35, 64, 64, 127}));

TEST (ControlImageStrip, DecodedImageIsSharedAndFreedWithTheLastStrip)
{
    // Held by pointer so that each strip can be destroyed at a chosen point between the checks.
    auto first =
        std::make_unique<cmn::ControlImageStrip> (24, cmn::ControlImageStrip::RelativeBounds{}, juce::Rectangle<int>());
    auto second =
        std::make_unique<cmn::ControlImageStrip> (24, cmn::ControlImageStrip::RelativeBounds{}, juce::Rectangle<int>());
    EXPECT_EQ (first->entry->image, second->entry->image);
    EXPECT_EQ (cmn::ControlImageStrip::getUseCount (24), 2);

    // A weak pointer watches the image without owning it; a shared one would keep it alive and
    // expired() could not become true.
    const std::weak_ptr<juce::Image> decoded = first->entry->image;
    first.reset();
    EXPECT_FALSE (decoded.expired());
    EXPECT_EQ (cmn::ControlImageStrip::getUseCount (24), 1);

    second.reset();
    EXPECT_TRUE (decoded.expired());
    EXPECT_EQ (cmn::ControlImageStrip::getUseCount (24), 0);

    // With the count back at zero, this strip has to load the picture afresh.
    cmn::ControlImageStrip third (24, {}, {});
    EXPECT_TRUE (third.hasImage());
    EXPECT_EQ (third.entry->frameHeight, 100);
}

TEST (ControlImageStrip, ResourcesThatAreNoImageGiveNoEntryAndDrawNothing)
{
    for (int id : {0, 37, -3, (int) cmn::ResourceIds::licenceText, (int) cmn::ResourceIds::firstFactoryPreset})
    {
        cmn::ControlImageStrip strip (id, {}, {});
        EXPECT_EQ (strip.entry, nullptr) << id;
        // A failed load must leave no count behind for its id.
        EXPECT_EQ (cmn::ControlImageStrip::getUseCount (id), 0) << id;

        // The image starts fully transparent, so a zero alpha in the middle after drawFrame shows
        // that a null entry draws nothing.
        juce::Image img (juce::Image::ARGB, 10, 10, true);
        juce::Graphics g (img);
        strip.drawFrame (g, 0, {0, 0, 10, 10});
        EXPECT_EQ (img.getPixelAt (5, 5).getAlpha(), 0) << id;
    }
}

TEST (ControlImageStrip, TextChunksAreReadOnlyBeforeTheImageData)
{
    struct Case
    {
        const char* name;
        std::vector<std::pair<const char*, juce::String>> chunks;
        int width, height;
    };
    // An expected -1 is the starting value left untouched, while "frame_w=" does match the key and
    // gives 0 for its missing digits.
    const Case cases[] = {
        {"both keys", {{"tEXt", "frame_w=132"}, {"tEXt", "frame_h=71"}}, 132, 71},
        {"after IDAT", {{"IDAT", "xx"}, {"tEXt", "frame_w=132"}}, -1, -1},
        {"minus sign", {{"tEXt", "frame_w=-5"}, {"tEXt", "frame_h=7"}}, -5, 7},
        {"other key", {{"tEXt", "Comment=12"}}, -1, -1},
        {"no number", {{"tEXt", "frame_w="}}, 0, -1},
        {"other chunk first", {{"zTXt", "frame_w=9"}, {"tEXt", "frame_h=8"}}, -1, 8},
    };

    for (const auto& c : cases)
    {
        auto block = pngHeader();
        // Passing true appends after the signature instead of overwriting it.
        juce::MemoryOutputStream out (block, true);
        for (const auto& [type, text] : c.chunks)
            addChunk (out, type, text);
        // The stream grows the block in larger steps; flushing trims it to the bytes written, so
        // getSize() is exact.
        out.flush();

        int w = -1, h = -1;
        cmn::ControlImageStrip::readFrameSize (block.getData(), block.getSize(), w, h);
        EXPECT_EQ (w, c.width) << c.name;
        EXPECT_EQ (h, c.height) << c.name;
    }

    // A chunk whose declared length runs past the end stops the walk without reading beyond the data.
    auto block = pngHeader();
    juce::MemoryOutputStream out (block, true);
    out.writeIntBigEndian (1000);
    out.write ("tEXt", 4);
    out.write ("frame_w=9", 9);
    out.flush();
    int w = -1, h = -1;
    cmn::ControlImageStrip::readFrameSize (block.getData(), block.getSize(), w, h);
    EXPECT_EQ (w, -1);
}

TEST (ControlImageStrip, DrawsTheChosenFrameFittedAndCentred)
{
    // The 2-frame light strip: frame 1 (lit) differs from frame 0, and nothing is drawn past the last frame.
    cmn::ControlImageStrip strip (cmn::ResourceIds::filterLight, {}, {0, 0, 54, 54});
    ASSERT_TRUE (strip.hasImage());

    auto render = [&] (int frame, int w, int h)
    {
        juce::Image img (juce::Image::ARGB, w, h, true);
        juce::Graphics g (img);
        // Images are drawn with the context's current opacity, so an opaque colour keeps the
        // pixels equal to the stored ones.
        g.setColour (juce::Colours::silver);
        strip.drawFrame (g, frame, {0.0f, 0.0f, (float) w, (float) h});
        return img;
    };

    // Only the area of the first image is compared, so both must have the same size.
    auto sameImage = [] (const juce::Image& a, const juce::Image& b)
    {
        for (int y = 0; y < a.getHeight(); ++y)
            for (int x = 0; x < a.getWidth(); ++x)
                if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                    return false;
        return true;
    };

    const auto frame0 = render (0, 54, 54), frame1 = render (1, 54, 54);
    EXPECT_FALSE (sameImage (frame0, frame1));
    EXPECT_TRUE (sameImage (frame0, strip.entry->image->getClippedImage ({0, 0, 54, 54})));
    // Frames are stacked downwards, so frame 1 starts at y = 1 * 54.
    EXPECT_TRUE (sameImage (frame1, strip.entry->image->getClippedImage ({0, 54, 54, 54})));

    for (int outOfRange : {2, -1})
    {
        const auto none = render (outOfRange, 54, 54);
        EXPECT_TRUE (sameImage (none, juce::Image (juce::Image::ARGB, 54, 54, true))) << outOfRange;
    }

    // A wide area: the square frame is drawn at full height, centred horizontally.
    const auto wide = render (1, 108, 54);
    // The scale is min(108 / 54, 54 / 54) = 1 and the left margin (108 - 54) / 2 = 27. The frame
    // covers x from 27 to 80, leaving columns 10 and 97 empty.
    for (int y = 0; y < 54; y += 9)
    {
        EXPECT_EQ (wide.getPixelAt (10, y).getAlpha(), 0);
        EXPECT_EQ (wide.getPixelAt (97, y).getAlpha(), 0);
    }
    // Column 54 less the margin of 27 is column 27 of the frame.
    EXPECT_EQ (wide.getPixelAt (54, 27), frame1.getPixelAt (27, 27));
}

TEST (ControlImageStrip, TrailingNumbersSaturateInsteadOfOverflowing)
{
    // The digits must end the text, so "12px" gives 0. 2147483648 is one above the largest int and
    // is clamped to it; the smallest int is written as a subtraction because 2147483648 itself
    // does not fit an int.
    const std::pair<const char*, int> cases[] = {
        {"frame_w=132", 132},
        {"frame_h=-5", -5},
        {"frame_w=", 0},
        {"frame_w=12px", 0},
        {"frame_w=2147483647", 2147483647},
        {"frame_w=2147483648", 2147483647},
        {"frame_w=99999999999999999999999999", 2147483647},
        {"frame_h=-99999999999999999999999999", -2147483647 - 1},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ (cmn::ControlImageStrip::parseTrailingInteger (text), expected) << text;
}

// A chunk takes 12 bytes besides its data. 0xfffffff4 + 12 is exactly 2^32, which is 0 in 32 bits,
// so a narrower position would not advance at all.
TEST (ControlImageStrip, DamagedChunkWalksNeverReadPastTheData)
{
    // A declared length near 4 GB must not wrap the 64-bit position back into the data.
    for (const juce::uint32 length : {0xffffffffu, 0xfffffff4u, 0xfffffff0u, 0x80000000u})
    {
        auto block = pngHeader();
        juce::MemoryOutputStream out (block, true);
        out.writeIntBigEndian ((int) length);
        out.write ("tEXt", 4);
        out.write ("frame_w=9", 9);
        out.flush();

        // A copy in a block of exactly that size, so a read past it shows under a memory checker.
        juce::HeapBlock<char> exact (block.getSize());
        std::memcpy (exact.get(), block.getData(), block.getSize());
        int w = -1, h = -1;
        cmn::ControlImageStrip::readFrameSize (exact.get(), block.getSize(), w, h);
        EXPECT_EQ (w, -1) << length;
    }

    // A chunk header cut off at the end of the data.
    auto block = pngHeader();
    // The size is given because the bytes are zeros, which would end a C string; three bytes are
    // one short of a length field.
    block.append ("\0\0\0", 3);
    int w = -1, h = -1;
    cmn::ControlImageStrip::readFrameSize (block.getData(), block.getSize(), w, h);
    EXPECT_EQ (w, -1);
}

TEST (ControlImageStrip, DamagedStripsGiveNoEntry)
{
    const auto good = fmtest::makeTestStrip (8, 8, 4);

    struct Case
    {
        const char* name;
        juce::MemoryBlock bytes;
    };
    std::vector<Case> cases;
    cases.push_back ({"truncated image data", juce::MemoryBlock (good.getData(), good.getSize() / 2)});
    cases.push_back ({"signature only", pngHeader()});
    cases.push_back ({"no bytes", {}});
    cases.push_back (
        {"frame wider than the image", fmtest::makeTestStrip (8, 8, 4, {"frame_w=99999999999", "frame_h=8"})});
    // Four frames of 8 rows make 32, so 33 is the first height that does not fit.
    cases.push_back ({"frame taller than the image", fmtest::makeTestStrip (8, 8, 4, {"frame_w=8", "frame_h=33"})});

    int index = 1000;
    for (const auto& c : cases)
    {
        // Entries are shared by id, so each case gets a new one, starting at 1001, and cannot meet
        // another case's entry.
        cmn::ControlImageStrip strip (++index, c.bytes, {}, {0, 0, 8, 8});
        EXPECT_EQ (strip.entry, nullptr) << c.name;
        EXPECT_EQ (cmn::ControlImageStrip::getUseCount (index), 0) << c.name;
    }

    // The same picture undamaged is four frames.
    cmn::ControlImageStrip strip (2000, good, {}, {0, 0, 8, 8});
    ASSERT_TRUE (strip.hasImage());
    EXPECT_EQ (strip.getNumFrames(), 4);
}

TEST (ControlImageStrip, DrawsTheRequestedRowsOfAVerticalStrip)
{
    cmn::ControlImageStrip strip (2001, fmtest::makeTestStrip (10, 6, 5), {}, {0, 0, 10, 6});
    ASSERT_EQ (strip.getNumFrames(), 5);

    for (int frame = 0; frame < 5; ++frame)
    {
        juce::Image img (juce::Image::ARGB, 10, 6, true);
        {
            juce::Graphics g (img);
            g.setColour (juce::Colours::white);
            strip.drawFrame (g, frame, {0.0f, 0.0f, 10.0f, 6.0f});
        }
        // Two opposite corners and a middle point: a frame offset by even one row would show its
        // neighbour's index at the top or bottom.
        for (auto [x, y] : {std::pair{0, 0}, {9, 5}, {5, 3}})
            EXPECT_EQ (fmtest::frameIndexOf (img.getPixelAt (x, y)), frame) << frame << " at " << x << "," << y;
    }
}
