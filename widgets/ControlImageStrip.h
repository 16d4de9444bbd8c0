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
    frame). A resource that is missing, not a whole PNG file or whose frame size leaves no whole frame gives a
    strip without an entry, which its control shows in its fallback look. Message thread only.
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

    /** A strip of an embedded resource (ids 1 to 36). Never fails: see the class comment. */
    ControlImageStrip (int resourceIndex, RelativeBounds relativeBounds, juce::Rectangle<int> imageBounds);

    /** A strip of PNG bytes the caller supplies (a picture made at run time, a test strip). The index names
        the bytes in the shared cache exactly as a resource id does, so it must not be one of the product's.
    */
    ControlImageStrip (int imageIndex, const juce::MemoryBlock& pngData, RelativeBounds relativeBounds,
                       juce::Rectangle<int> imageBounds);

    virtual ~ControlImageStrip();

    /** Draws one frame, aspect-fitted and centred in the area and placed by imageBounds, at the opacity of
        the context's current colour; nothing for a frame index out of range.
    */
    void drawFrame (juce::Graphics& g, int frameIndex, juce::Rectangle<float> area) const;

    /** Only meaningful while an entry exists. */
    int getNumFrames() const;

    bool hasImage() const noexcept { return entry != nullptr && entry->image != nullptr && entry->image->isValid(); }

    /** Reads the frame size from the text chunks that precede the image data; a size not given is left as it
        was. Never reads outside the data, whatever the chunk lengths claim.
    */
    static void readFrameSize (const void* pngData, size_t size, int& frameWidth, int& frameHeight);

    /** The trailing decimal number of a text ("frame_w=132" -> 132, "x=-5" -> -5), 0 when the text does not end
        in a digit, saturated to the int range.
    */
    static int parseTrailingInteger (const juce::String& text);

    /** How many strips of a resource are alive (the shared decoded image lives exactly that long). */
    static int getUseCount (int resourceIndex);

    std::unique_ptr<ImageEntry> entry;
    RelativeBounds relativeBounds;
    juce::Rectangle<int> imageBounds;

private:
    /** Looks the index up in the cache, else decodes the supplied bytes (the embedded resource when null). */
    void obtainEntry (int index, const juce::MemoryBlock* suppliedBytes);
    void releaseEntry();

    JUCE_DECLARE_NON_COPYABLE (ControlImageStrip)
};
} // namespace cmn
