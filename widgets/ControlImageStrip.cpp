#include "widgets/ControlImageStrip.h"

#include "core/EmbeddedResources.h"

#include <map>

namespace cmn
{
namespace
{
using ImageEntry = ControlImageStrip::ImageEntry;

std::map<int64_t, ImageEntry>& imageCache()
{
    static std::map<int64_t, ImageEntry> cache;
    return cache;
}

std::map<int64_t, int>& useCounts()
{
    static std::map<int64_t, int> counts;
    return counts;
}

uint32_t readBigEndian32 (const unsigned char* p) noexcept
{
    return ((uint32_t) p[0] << 24) | ((uint32_t) p[1] << 16) | ((uint32_t) p[2] << 8) | (uint32_t) p[3];
}

// "frame_w=132" -> 132, "x=-5" -> -5, a text not ending in a digit -> 0.
int trailingInteger (const juce::String& text)
{
    auto start = text.length();
    while (start > 0 && juce::CharacterFunctions::isDigit (text[start - 1]))
        --start;

    if (start == text.length())
        return 0;

    const auto value = text.substring (start).getIntValue();
    return start > 0 && text[start - 1] == '-' ? -value : value;
}
} // namespace

void ControlImageStrip::readFrameSize (const void* pngData, size_t size, int& frameWidth, int& frameHeight)
{
    const auto* data = static_cast<const unsigned char*> (pngData);
    if (data == nullptr || size <= 8 || data[0] != 0x89 || data[1] != 'P' || data[2] != 'N' || data[3] != 'G')
        return;

    size_t pos = 8;
    while (pos + 8 <= size && !(frameWidth > 0 && frameHeight > 0))
    {
        const auto length = (size_t) readBigEndian32 (data + pos);
        const auto type = juce::String::fromUTF8 (reinterpret_cast<const char*> (data + pos + 4), 4);

        if (type == "IDAT" || length > size - pos - 8)
            break;

        if (type == "tEXt")
        {
            const auto* text = reinterpret_cast<const char*> (data + pos + 8);
            size_t textLength = 0;
            while (textLength < length && text[textLength] != 0)
                ++textLength;

            const auto s = juce::String::fromUTF8 (text, (int) textLength);
            if (s.contains ("frame_w"))
                frameWidth = trailingInteger (s);
            else if (s.contains ("frame_h"))
                frameHeight = trailingInteger (s);
        }

        pos += length + 12;
    }
}

int ControlImageStrip::getUseCount (int resourceIndex)
{
    const auto it = useCounts().find (resourceIndex);
    return it != useCounts().end() ? it->second : 0;
}

ControlImageStrip::ControlImageStrip (int resourceIndex, RelativeBounds relative, juce::Rectangle<int> imageArea)
    : relativeBounds (relative)
    , imageBounds (imageArea)
{
    ImageEntry newEntry;
    newEntry.resourceIndex = resourceIndex;

    if (const auto cached = imageCache().find (resourceIndex); cached != imageCache().end())
    {
        newEntry = cached->second;
    }
    else
    {
        juce::MemoryBlock bytes;
        if (resourceIndex >= 1 && resourceIndex <= ResourceIds::lastProductResource &&
            loadEmbeddedResource (resourceIndex, bytes) && bytes.getSize() > 0)
        {
            newEntry.image =
                std::make_shared<juce::Image> (juce::ImageFileFormat::loadFrom (bytes.getData(), bytes.getSize()));

            if (newEntry.image->isValid())
            {
                readFrameSize (bytes.getData(), bytes.getSize(), newEntry.frameWidth, newEntry.frameHeight);

                // Without the keys the whole image is one frame.
                if (newEntry.frameWidth <= 0)
                    newEntry.frameWidth = newEntry.image->getWidth();
                if (newEntry.frameHeight <= 0)
                    newEntry.frameHeight = newEntry.image->getHeight();

                imageCache()[resourceIndex] = newEntry;
            }
        }
    }

    ++useCounts()[resourceIndex];
    entry = std::make_unique<ImageEntry> (newEntry);

    if (entry->image == nullptr || !entry->image->isValid())
    {
        releaseEntry();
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
    const auto& image = *entry->image;
    if (entry->frameWidth <= 0 || entry->frameHeight <= 0)
        return 0;
    return image.getWidth() == entry->frameWidth ? image.getHeight() / entry->frameHeight
                                                 : image.getWidth() / entry->frameWidth;
}

void ControlImageStrip::drawFrame (juce::Graphics& g, int frameIndex, juce::Rectangle<float> area) const
{
    if (!hasImage() || (unsigned int) frameIndex >= (unsigned int) getNumFrames())
        return;

    const auto fw = entry->frameWidth, fh = entry->frameHeight;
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

    const auto transform = juce::AffineTransform (kx * s, 0.0f, kx * tx + (float) imageBounds.getX() * s, 0.0f, ky * s,
                                                  ky * ty + (float) imageBounds.getY() * s);

    if (!g.getClipBounds().isEmpty())
        g.drawImageTransformed (frame, transform, false);
}
} // namespace cmn
