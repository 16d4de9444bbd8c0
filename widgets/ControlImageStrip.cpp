/*
 * Film strips, PNG images holding equally sized frames in a column or a row, are decoded once per
 * index and shared by the objects that use them. A constructor goes through obtainEntry, which
 * takes the picture from the cache or decodes it and reads the frame size from the file's text
 * chunks, then counts the use. The destructor gives the use back, and the last one drops the
 * cached picture. Drawing cuts one frame out of the strip and fits it into the target area. The
 * cache and the counts are process-wide and have no lock, so strips must not be created or
 * destroyed on several threads at once.
 */
#include "widgets/ControlImageStrip.h"

#include "core/EmbeddedResources.h"

#include <png.h>

#include <cstring>
#include <limits>
#include <map>

namespace cmn
{
namespace
{
using ImageEntry = ControlImageStrip::ImageEntry;

std::map<int64_t, ImageEntry>& imageCache()
{
    // A function-local static is built on first use, so a strip created during static
    // initialisation still finds a ready map.
    static std::map<int64_t, ImageEntry> cache;
    return cache;
}

std::map<int64_t, int>& useCounts()
{
    static std::map<int64_t, int> counts;
    return counts;
}

uint64_t readBigEndian32 (const unsigned char* p) noexcept
{
    // Each byte is widened before the shift, so a high first byte can't overflow an int. The bytes
    // 0, 0, 1, 2 give 258.
    return ((uint64_t) p[0] << 24) | ((uint64_t) p[1] << 16) | ((uint64_t) p[2] << 8) | (uint64_t) p[3];
}

int frameCountOf (const ImageEntry& e)
{
    if (e.image == nullptr || !e.image->isValid() || e.frameWidth <= 0 || e.frameHeight <= 0)
        return 0;

    // An image as wide as one frame is a column, otherwise a row: 64 x 640 and 640 x 64 both hold
    // ten 64 x 64 frames. Integer division drops an incomplete last frame.
    const auto& image = *e.image;
    return image.getWidth() == e.frameWidth ? image.getHeight() / e.frameHeight : image.getWidth() / e.frameWidth;
}

// JUCE's PNG reader, built here on the system libpng, never returns from libpng's error handler, so one damaged
// strip would stall the interface. libpng's simplified reader keeps its errors to itself: a damaged file simply
// gives no image. Film strips are PNG files; other data gives none either.
juce::Image decodePng (const void* data, size_t size)
{
    constexpr int64_t maxPixels = int64_t (1)
                                  << 26; // 256 MB of pixels: far above any strip, far below a hostile header

    // libpng's simplified reader requires a zeroed structure with the version set before the first
    // call.
    png_image png;
    std::memset (&png, 0, sizeof (png));
    png.version = PNG_IMAGE_VERSION;

    if (png_image_begin_read_from_memory (&png, data, size) == 0)
        return {};

    const auto width = (int64_t) png.width, height = (int64_t) png.height;
    // The product is taken in 64 bits, and the check comes before the pixels are allocated. It
    // also guarantees that both sizes fit the int casts below.
    if (width <= 0 || height <= 0 || width * height > maxPixels)
    {
        png_image_free (&png);
        return {};
    }

    // The pixels start uncleared because a successful read overwrites them, and a failed one
    // discards the image.
    juce::Image image (juce::Image::ARGB, (int) width, (int) height, false);
    {
        juce::Image::BitmapData bits (image, juce::Image::BitmapData::writeOnly);

        // Bytes in memory order B, G, R, A: JUCE's pixel layout on this platform, before premultiplying.
        png.format = PNG_FORMAT_BGRA;
        // libpng counts the row stride in components, which equals bytes here because the channels
        // are 8 bits wide. The format assumes four bytes per pixel, so another pixel stride is
        // refused.
        if (bits.pixelStride != 4 ||
            png_image_finish_read (&png, nullptr, bits.data, (png_int_32) bits.lineStride, nullptr) == 0)
        {
            png_image_free (&png);
            return {};
        }

        // libpng delivers straight alpha, while JUCE's ARGB images hold colours multiplied by
        // alpha: a channel of 200 at alpha 128 becomes 100.
        for (int y = 0; y < bits.height; ++y)
            for (int x = 0; x < bits.width; ++x)
                reinterpret_cast<juce::PixelARGB*> (bits.getPixelPointer (x, y))->premultiply();
    }

    png_image_free (&png);
    return image;
}

bool isPng (const void* data, size_t size) noexcept
{
    const auto* bytes = static_cast<const unsigned char*> (data);
    // The size is tested first, so short or empty data is never read.
    return size > 8 && bytes[0] == 0x89 && bytes[1] == 'P' && bytes[2] == 'N' && bytes[3] == 'G';
}

// The bytes of a product resource: read in place when stored raw (the images are), inflated otherwise.
bool getResourceBytes (int index, juce::MemoryBlock& storage, const void*& data, size_t& size)
{
    if (getEmbeddedResourceStoredSize (index) <= 0)
        return false;

    const auto* resource = findEmbeddedResource (index);
    if (resource == nullptr || resource->data == nullptr)
        return false;

    // A raw resource is used without a copy and leaves storage untouched. Otherwise data points
    // into storage, which the caller must keep alive as long as it reads the bytes.
    if (!resource->isCompressed())
    {
        data = resource->data;
        size = resource->storedSize;
        return true;
    }

    if (!loadEmbeddedResourceEntry (*resource, storage))
        return false;

    data = storage.getData();
    size = storage.getSize();
    return true;
}
} // namespace

int ControlImageStrip::parseTrailingInteger (const juce::String& text)
{
    // Scans back over the digits at the end: "frame_w=48" gives 48 and "x-12" gives -12. Text
    // without trailing digits gives 0, which obtainEntry treats as a missing size.
    auto start = text.length();
    while (start > 0 && juce::CharacterFunctions::isDigit (text[start - 1]))
        --start;

    if (start == text.length())
        return 0;

    const bool negative = start > 0 && text[start - 1] == '-';
    // The negative limit is one larger, 2147483648 against 2147483647, so the smallest int can be
    // reached; the 64-bit value has room for it before the sign is applied.
    const int64_t limit = negative ? -(int64_t) std::numeric_limits<int>::min() : std::numeric_limits<int>::max();

    // A damaged chunk may carry any number of digits: saturate rather than overflow.
    int64_t value = 0;
    for (auto i = start; i < text.length(); ++i)
    {
        value = value * 10 + (text[i] - '0');
        if (value >= limit)
        {
            value = limit;
            break;
        }
    }

    return (int) (negative ? -value : value);
}

void ControlImageStrip::readFrameSize (const void* pngData, size_t size, int& frameWidth, int& frameHeight)
{
    const auto* data = static_cast<const unsigned char*> (pngData);
    if (data == nullptr || size <= 8 || data[0] != 0x89 || data[1] != 'P' || data[2] != 'N' || data[3] != 'G')
        return;

    // Offsets in 64 bits: a chunk length near 4 GB must not wrap the position back into the data.
    const auto total = (uint64_t) size;
    // Chunks start after the 8-byte signature. Each has a 4-byte length, a 4-byte type, the data
    // and a 4-byte checksum, hence the 12 added per step: a 13-byte header chunk at 8 puts the
    // next one at 33.
    uint64_t pos = 8;

    // Ends once both sizes are positive. The bound also keeps total - pos - 8 below from wrapping
    // under zero.
    while (pos + 8 <= total && !(frameWidth > 0 && frameHeight > 0))
    {
        const auto length = readBigEndian32 (data + pos);
        const auto* type = data + pos + 4;

        // Keys must come before the image data, as the search ends there. A chunk claiming more
        // bytes than remain ends it too, so the text loop stays inside the buffer.
        if (std::memcmp (type, "IDAT", 4) == 0 || length > total - pos - 8)
            break;

        if (std::memcmp (type, "tEXt", 4) == 0)
        {
            const auto* text = reinterpret_cast<const char*> (data + pos + 8);
            size_t textLength = 0;
            // Only the text up to the first zero byte counts, so key and number must both stand
            // before it.
            while (textLength < length && text[textLength] != 0)
                ++textLength;

            const auto s = juce::String::fromUTF8 (text, (int) textLength);
            if (s.contains ("frame_w"))
                frameWidth = parseTrailingInteger (s);
            else if (s.contains ("frame_h"))
                frameHeight = parseTrailingInteger (s);
        }

        pos += length + 12;
    }
}

int ControlImageStrip::getUseCount (int resourceIndex)
{
    // Uses find rather than the subscript operator, which would add a zero entry for each index
    // asked about.
    const auto it = useCounts().find (resourceIndex);
    return it != useCounts().end() ? it->second : 0;
}

ControlImageStrip::ControlImageStrip (int resourceIndex, RelativeBounds relative, juce::Rectangle<int> imageArea)
    : relativeBounds (relative)
    , imageBounds (imageArea)
{
    obtainEntry (resourceIndex, nullptr);
}

ControlImageStrip::ControlImageStrip (int imageIndex, const juce::MemoryBlock& pngData, RelativeBounds relative,
                                      juce::Rectangle<int> imageArea)
    : relativeBounds (relative)
    , imageBounds (imageArea)
{
    // The bytes are needed only during this call. If the index is already cached they are ignored
    // and the cached picture is used, so one index must always stand for the same image.
    obtainEntry (imageIndex, &pngData);
}

void ControlImageStrip::obtainEntry (int index, const juce::MemoryBlock* suppliedBytes)
{
    ImageEntry newEntry;
    newEntry.resourceIndex = index;

    if (const auto cached = imageCache().find (index); cached != imageCache().end())
    {
        // Copies the entry but shares the pixels, since the image is held by a shared pointer.
        newEntry = cached->second;
    }
    else
    {
        juce::MemoryBlock storage;
        const void* data = nullptr;
        size_t size = 0;

        bool haveBytes = false;
        if (suppliedBytes != nullptr)
        {
            data = suppliedBytes->getData();
            size = suppliedBytes->getSize();
            haveBytes = size > 0;
        }
        else
        {
            haveBytes = getResourceBytes (index, storage, data, size);
        }

        if (haveBytes)
        {
            newEntry.image =
                std::make_shared<juce::Image> (isPng (data, size) ? decodePng (data, size) : juce::Image());

            if (newEntry.image->isValid())
            {
                readFrameSize (data, size, newEntry.frameWidth, newEntry.frameHeight);

                // Without the keys the whole image is one frame.
                if (newEntry.frameWidth <= 0)
                    newEntry.frameWidth = newEntry.image->getWidth();
                if (newEntry.frameHeight <= 0)
                    newEntry.frameHeight = newEntry.image->getHeight();

                // A frame larger than the picture leaves no frame to draw: the strip is damaged.
                if (frameCountOf (newEntry) > 0)
                    imageCache()[index] = newEntry;
                else
                    newEntry.image.reset();
            }
        }
    }

    // The use is counted even when loading failed, because the failure branch below takes it back
    // through releaseEntry.
    ++useCounts()[index];
    entry = std::make_unique<ImageEntry> (newEntry);

    if (entry->image == nullptr || !entry->image->isValid())
    {
        releaseEntry();
        // A null entry marks a strip without a picture and keeps the destructor from giving the
        // use back twice. Failures are not cached, so the next strip with this index tries again.
        entry.reset();
    }
}

ControlImageStrip::~ControlImageStrip()
{
    if (entry != nullptr)
        releaseEntry();
}

void ControlImageStrip::releaseEntry()
{
    const auto index = entry->resourceIndex;
    const auto it = useCounts().find (index);
    if (it == useCounts().end())
        return;

    // With two users the first release leaves a count of 1, and the second removes both the count
    // and the cached picture. The pixels themselves live until the last entry holding them is
    // gone.
    if (it->second <= 1)
    {
        useCounts().erase (it);
        imageCache().erase (index);
    }
    else
    {
        --it->second;
    }
}

int ControlImageStrip::getNumFrames() const
{
    return entry != nullptr ? frameCountOf (*entry) : 0;
}

void ControlImageStrip::drawFrame (juce::Graphics& g, int frameIndex, juce::Rectangle<float> area) const
{
    // As unsigned, -1 becomes 4294967295, so one comparison rejects negative and too large
    // indexes. Passing it also means the frame size is positive, which the divisions below rely
    // on.
    if (!hasImage() || (unsigned int) frameIndex >= (unsigned int) getNumFrames())
        return;

    const auto fw = entry->frameWidth, fh = entry->frameHeight;
    // Must follow the same column-or-row rule as frameCountOf. Frame 3 of a column of 64 x 64
    // frames starts at y = 192.
    const bool vertical = entry->image->getWidth() == fw;
    const auto source = vertical ? juce::Rectangle<int> (0, frameIndex * fh, fw, fh)
                                 : juce::Rectangle<int> (frameIndex * fw, 0, fw, fh);
    const auto frame = entry->image->getClippedImage (source);

    // Aspect-fit the frame box into the area, centred, then place the picture inside that box.
    const auto s = juce::jmin (area.getWidth() / (float) fw, area.getHeight() / (float) fh);
    const auto tx = area.getX() + (area.getWidth() - (float) fw * s) * 0.5f;
    const auto ty = area.getY() + (area.getHeight() - (float) fh * s) * 0.5f;
    const auto kx = (float) imageBounds.getWidth() / (float) fw;
    const auto ky = (float) imageBounds.getHeight() / (float) fh;

    // With imageBounds equal to a 64 x 64 frame box at the origin, kx and ky are 1. An area of 100
    // x 50 at the origin then gives s = 0.78125, tx = 25 and ty = 0, so the frame covers x from 25
    // to 75 and the full height.
    const auto transform = juce::AffineTransform (kx * s, 0.0f, kx * tx + (float) imageBounds.getX() * s, 0.0f, ky * s,
                                                  ky * ty + (float) imageBounds.getY() * s);

    if (!g.getClipBounds().isEmpty())
        g.drawImageTransformed (frame, transform, false);
}
} // namespace cmn
