#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>
#include <memory>

namespace cmn
{
/** The film-strip picture of one panel control: an embedded PNG holding every frame of the control's look,
    stacked vertically (or side by side), plus where the control sits on its panel.

    The decoded image of a resource is shared by all strips of that resource and freed with the last of them;
    the frame size comes from the PNG's "frame_w=N" / "frame_h=N" text chunks (a PNG without them is a single
    frame). Message thread only.
*/
class ControlImageStrip
{
public:
    struct ImageEntry
    {
        int64_t resourceIndex = 0;
        std::shared_ptr<juce::Image> image;
        int frameWidth = -1;
        int frameHeight = -1;
    };

    struct RelativeBounds
    {
        double x = 0.0, y = 0.0, width = 0.0, height = 0.0;
    };

    /** Never fails: a resource that is missing or not an image leaves the strip without an entry. */
    ControlImageStrip (int resourceIndex, RelativeBounds relativeBounds, juce::Rectangle<int> imageBounds);
    virtual ~ControlImageStrip();

    /** Draws one frame, aspect-fitted and centred in the area; nothing for a frame index out of range. */
    void drawFrame (juce::Graphics& g, int frameIndex, juce::Rectangle<float> area) const;

    /** Only meaningful while an entry exists. */
    int getNumFrames() const;

    bool hasImage() const noexcept { return entry != nullptr && entry->image != nullptr && entry->image->isValid(); }

    /** Reads the frame size from the text chunks that precede the image data; -1 for a size not given. */
    static void readFrameSize (const void* pngData, size_t size, int& frameWidth, int& frameHeight);

    /** How many strips of a resource are alive (the shared decoded image lives exactly that long). */
    static int getUseCount (int resourceIndex);

    std::unique_ptr<ImageEntry> entry;
    RelativeBounds relativeBounds;
    juce::Rectangle<int> imageBounds;

private:
    void releaseEntry();

    JUCE_DECLARE_NON_COPYABLE (ControlImageStrip)
};
} // namespace cmn
