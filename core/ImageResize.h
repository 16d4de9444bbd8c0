#pragma once

#include <juce_graphics/juce_graphics.h>

namespace cmn
{
/** High-quality resampling of a picture to an exact size (skins, logos, the level meter's gradient).

    Returns a new image of width x height: ARGB for an ARGB or RGB source (an RGB source is converted to ARGB
    first and resampled four bytes a pixel), single-channel for a single-channel source. The pixels go through
    stb_image_resize with its default filters (Mitchell when shrinking, Catmull-Rom when enlarging, both with
    proper prefiltering), on premultiplied values so transparent pixels do not bleed their colour, with the
    edges clamped. A null source, an unknown format, or a width or height below 1 give a null image.

    Keeps nothing; safe on any thread (the level bars call it on the OpenGL render thread).
*/
juce::Image resizeImage (const juce::Image& source, int width, int height);
} // namespace cmn
