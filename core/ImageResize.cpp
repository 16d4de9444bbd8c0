/*
 * Resamples an image by passing its pixels through tightly packed byte buffers. The source is
 * brought to a four-byte or one-byte pixel format, packed, filtered by stb_image_resize into a
 * second buffer, then copied row by row into a new image. Both copies go through BitmapData,
 * because an image's own rows and pixels may be spaced wider than their contents. The stb
 * implementation is compiled into this translation unit with static linkage.
 */
#include "core/ImageResize.h"

#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wshadow"
#pragma GCC diagnostic ignored "-Wunused-parameter"
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wdouble-promotion"
#endif
#define STB_IMAGE_RESIZE_IMPLEMENTATION
#define STB_IMAGE_RESIZE_STATIC
#include <stb/stb_image_resize.h>
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

#include <vector>

namespace cmn
{
namespace
{
// Packs the pixels row by row (stride = width x bytes per pixel), as the resampler reads them.
std::vector<unsigned char> packPixels (const juce::Image& image, int bytesPerPixel)
{
    const auto w = image.getWidth(), h = image.getHeight();
    // Sizes are multiplied as size_t, not int; a 3 x 2 ARGB picture takes 3 * 2 * 4 = 24 bytes.
    std::vector<unsigned char> packed ((size_t) w * (size_t) h * (size_t) bytesPerPixel);
    const juce::Image::BitmapData data (image, juce::Image::BitmapData::readOnly);
    for (int y = 0; y < h; ++y)
    {
        const auto* row = data.getLinePointer (y);
        auto* out = packed.data() + (size_t) y * (size_t) w * (size_t) bytesPerPixel;
        // Adjacent pixels allow one copy per row; otherwise each pixel is copied alone, leaving
        // its padding behind.
        if (data.pixelStride == bytesPerPixel)
            std::memcpy (out, row, (size_t) w * (size_t) bytesPerPixel);
        else
            for (int x = 0; x < w; ++x)
                std::memcpy (out + (size_t) x * (size_t) bytesPerPixel, row + x * data.pixelStride,
                             (size_t) bytesPerPixel);
    }
    return packed;
}
} // namespace

juce::Image resizeImage (const juce::Image& source, int width, int height)
{
    if (!source.isValid() || width < 1 || height < 1)
        return {};

    // A juce::Image is a shared handle, so this copies no pixels, and reassigning it below leaves
    // the caller's image alone.
    auto input = source;
    switch (source.getFormat())
    {
    case juce::Image::ARGB:
    case juce::Image::SingleChannel:
        break;
    case juce::Image::RGB:
        // Three-byte pixels would be read into the four-byte result as garbage: make the source ARGB first.
        input = source.convertedToFormat (juce::Image::ARGB);
        break;
    case juce::Image::UnknownFormat:
    default:
        return {};
    }

    const auto format = input.getFormat();
    // Only ARGB and SingleChannel get past the switch, so anything but ARGB has one byte per
    // pixel.
    const auto channels = format == juce::Image::ARGB ? 4 : 1;
    const auto packedIn = packPixels (input, channels);
    std::vector<unsigned char> packedOut ((size_t) width * (size_t) height * (size_t) channels);

    // JUCE keeps ARGB premultiplied, alpha at its byte index of this platform.
    const auto alphaChannel = channels == 4 ? (int) juce::PixelARGB::indexA : STBIR_ALPHA_CHANNEL_NONE;
    // Without this flag stb would weight the colours by alpha a second time.
    const auto flags = channels == 4 ? STBIR_FLAG_ALPHA_PREMULTIPLIED : 0;
    // Strides are in bytes and match the packing: 3 ARGB pixels give 12. Linear colour space
    // filters the stored values without sRGB conversion. A zero return means failure and yields a
    // null image.
    if (stbir_resize_uint8_generic (packedIn.data(), input.getWidth(), input.getHeight(), input.getWidth() * channels,
                                    packedOut.data(), width, height, width * channels, channels, alphaChannel, flags,
                                    STBIR_EDGE_CLAMP, STBIR_FILTER_DEFAULT, STBIR_COLORSPACE_LINEAR, nullptr) == 0)
        return {};

    juce::Image result (format, width, height, true);
    const juce::Image::BitmapData data (result, juce::Image::BitmapData::writeOnly);
    for (int y = 0; y < height; ++y)
    {
        auto* row = data.getLinePointer (y);
        const auto* in = packedOut.data() + (size_t) y * (size_t) width * (size_t) channels;
        // The new image chooses its own pixel spacing, so the unpacking mirrors packPixels.
        if (data.pixelStride == channels)
            std::memcpy (row, in, (size_t) width * (size_t) channels);
        else
            for (int x = 0; x < width; ++x)
                std::memcpy (row + x * data.pixelStride, in + (size_t) x * (size_t) channels, (size_t) channels);
    }
    return result;
}
} // namespace cmn
