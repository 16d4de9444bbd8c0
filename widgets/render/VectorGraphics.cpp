/*
 * Builds gradient and image paints as plain values and compares them, without drawing or needing a
 * frame.
 */
#include "widgets/render/VectorGraphics.h"

namespace cmn
{
bool VectorGraphics::Paint::operator== (const Paint& other) const noexcept
{
    // Fields the kind does not use count too: two colour paints of equal colour differ if their
    // angles are 0 and 0.5.
    return kind == other.kind && colour == other.colour && endColour == other.endColour && start == other.start &&
           end == other.end && imageArea == other.imageArea && angle == other.angle && alpha == other.alpha &&
           image == other.image;
}

VectorGraphics::Paint VectorGraphics::linearGradient (float sx, float sy, float ex, float ey, juce::Colour startColour,
                                                      juce::Colour endColour) noexcept
{
    // Starting from the defaults keeps unused image fields identical between gradients, which the
    // comparison relies on.
    Paint p;
    p.kind = Paint::Kind::linearGradient;
    p.colour = startColour;
    p.endColour = endColour;
    p.start = {sx, sy};
    p.end = {ex, ey};
    return p;
}

VectorGraphics::Paint VectorGraphics::imagePattern (float ox, float oy, float w, float h, float angle, int image,
                                                    float alpha) noexcept
{
    Paint p;
    p.kind = Paint::Kind::imagePattern;
    p.imageArea = {ox, oy, w, h};
    p.angle = angle;
    // Only the handle is held, so dropping the paint does not delete the image.
    p.image = image;
    p.alpha = alpha;
    return p;
}
} // namespace cmn
