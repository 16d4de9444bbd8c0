#pragma once

// The level meter's gradient pictures and the volume faders' thumbs.
//
// The meter picture is what a level bar reveals from its low end as the level rises: olive green at the low end
// through yellow-green to a warm amber at the high end, lit like a rounded strip from above (lighter along the
// top edge, darker along the bottom). The colour on its centre line follows a fixed table of eleven stops; the
// vertical picture is the horizontal one turned a quarter turn anticlockwise, so its low end is at the bottom.
//
// The thumbs sit over the bars: the horizontal fader's is a dark cap with a cream centre line, the vertical
// fader's a light cap with a dark centre band, both with a soft shadow on transparent margins.

#include "ArtCommon.h"

#include <array>

namespace art
{
// Centre-line colour of the meter every 10 % of its length, low end first.
struct MeterStop
{
    int r, g, b;
};
constexpr std::array<MeterStop, 11> meterStops{{{66, 106, 2},
                                                {76, 116, 4},
                                                {85, 126, 6},
                                                {94, 136, 8},
                                                {103, 145, 10},
                                                {112, 155, 12},
                                                {129, 163, 18},
                                                {154, 169, 27},
                                                {179, 174, 37},
                                                {204, 180, 47},
                                                {225, 183, 54}}};

// The centre-line colour at a fraction 0..1 of the length, interpolated between the stops (0..255 floats).
inline Vec3 meterCentreColour (float t)
{
    const auto pos = clamp01 (t) * 10.0f;
    const auto i = std::min (9, (int) pos);
    const auto f = pos - (float) i;
    const auto& a = meterStops[(size_t) i];
    const auto& b = meterStops[(size_t) i + 1];
    return {mix ((float) a.r, (float) b.r, f), mix ((float) a.g, (float) b.g, f), mix ((float) a.b, (float) b.b, f)};
}

// Brightness across the strip's thickness by row: the two middle rows carry the centre-line colour itself; above
// them it brightens to 1.115 on the top row, below them it darkens to 0.755 on the bottom row, with a rounded
// (cylinder-like) fall-off rather than a straight ramp.
inline float meterAcrossFactor (int row, int thickness)
{
    const auto upper = thickness / 2 - 1, lower = thickness - thickness / 2; // the middle rows
    if (row >= upper && row <= lower)
        return 1.0f;
    if (row < upper)
        return 1.0f + 0.115f * std::sqrt ((float) (upper - row) / (float) upper);
    return 1.0f - 0.245f * std::sqrt ((float) (row - lower) / (float) (thickness - 1 - lower));
}

// 540 x 14 (horizontal) or 14 x 540 (vertical), RGB. Each pixel takes the colour at the centre of its cell along
// the length.
inline juce::Image renderMeterPicture (bool horizontal, int length = 540, int thickness = 14)
{
    const auto w = horizontal ? length : thickness, h = horizontal ? thickness : length;
    juce::Image image (juce::Image::RGB, w, h, true, juce::SoftwareImageType());
    juce::Image::BitmapData bd (image, juce::Image::BitmapData::writeOnly);

    for (int along = 0; along < length; ++along)
    {
        const auto c = meterCentreColour (((float) along + 0.5f) / (float) length);
        for (int across = 0; across < thickness; ++across)
        {
            const auto k = meterAcrossFactor (across, thickness);
            auto to8 = [k] (float v) { return (juce::uint8) juce::jlimit (0, 255, (int) std::lround (v * k)); };
            const auto colour = juce::Colour (to8 (c.x), to8 (c.y), to8 (c.z));
            // Quarter turn anticlockwise: the low end goes to the bottom, the top edge to the left.
            if (horizontal)
                bd.setPixelColour (along, across, colour);
            else
                bd.setPixelColour (across, length - 1 - along, colour);
        }
    }
    return image;
}

// Signed distance from a point to a rounded rectangle centred at the origin (half sizes hw, hh, corner r).
inline float roundedBoxDistance (float x, float y, float hw, float hh, float r)
{
    const auto qx = std::abs (x) - (hw - r), qy = std::abs (y) - (hh - r);
    const auto ox = std::max (qx, 0.0f), oy = std::max (qy, 0.0f);
    return std::sqrt (ox * ox + oy * oy) + std::min (std::max (qx, qy), 0.0f) - r;
}

struct ThumbStyle
{
    float capHalfW, capHalfH, corner; // the cap, in pixels, centred a little above the picture's centre
    float lift;                       // the shadow's downward offset
    RGBA capTop, capBottom;           // the cap's face, top to bottom
    RGBA mark;                        // the centre line (horizontal thumb) or band (vertical thumb)
    float markHalf;                   // half the mark's width (horizontal thumb) or height (vertical)
    bool markVertical;                // the mark runs top to bottom (horizontal thumb) or left to right
};

// A fader thumb: a rounded cap with a bevelled rim, a centre mark, and a blurred shadow below and at the sides.
inline juce::Image renderFaderThumb (int w, int h, const ThumbStyle& st)
{
    const auto cx = (float) w * 0.5f, cy = (float) h * 0.5f - st.lift * 0.5f;

    return renderShaded (w, h, 4, true,
                         [&] (float px, float py)
                         {
                             const auto x = px - cx, y = py - cy;
                             const auto d = roundedBoxDistance (x, y, st.capHalfW, st.capHalfH, st.corner);

                             // Shadow: the cap's silhouette moved down, softened over a few pixels.
                             const auto sd =
                                 roundedBoxDistance (x, y - st.lift, st.capHalfW + 1.0f, st.capHalfH, st.corner + 2);
                             const auto shadow = RGBA{0, 0, 0, 0.55f * (1.0f - smoothstep (-2.0f, 5.0f, sd))};
                             if (d > 0.0f)
                                 return shadow;

                             // Face: a vertical gradient with a lighter rim along the top and left, a darker
                             // one along the bottom and right, as if lit from above.
                             const auto v = clamp01 ((y + st.capHalfH) / (2.0f * st.capHalfH));
                             auto face = st.capTop.blend (st.capBottom, v);
                             const auto rim = 1.0f - smoothstep (-2.2f, -0.6f, d); // 0 on the rim, 1 inside
                             const auto rimLight = (y < 0.0f ? 1.25f : 0.8f);
                             face = face.scaled (mix (rimLight, 1.0f, rim));

                             // The centre mark with soft edges.
                             const auto across = st.markVertical ? std::abs (x) : std::abs (y);
                             const auto markAmount = 1.0f - smoothstep (st.markHalf - 0.5f, st.markHalf + 0.5f, across);
                             face = face.blend (st.mark, markAmount * rim);

                             // Anti-aliased edge of the cap over its own shadow.
                             const auto edge = 1.0f - smoothstep (-0.6f, 0.0f, d);
                             return face.withAlpha (edge).over (shadow);
                         });
}

// The horizontal slider's thumb, 63 x 74: a dark cap with a cream vertical centre line.
inline juce::Image renderHorizontalFaderThumb()
{
    ThumbStyle st;
    st.capHalfW = 19.0f;
    st.capHalfH = 30.0f;
    st.corner = 6.0f;
    st.lift = 5.0f;
    st.capTop = RGBA::hex (0x3a3d42);
    st.capBottom = RGBA::hex (0x1c1d20);
    st.mark = RGBA::hex (0xf2e8cf);
    st.markHalf = 1.6f;
    st.markVertical = true;
    return renderFaderThumb (63, 74, st);
}

// The vertical slider's thumb, 94 x 38: a light cap with a dark horizontal centre band.
inline juce::Image renderVerticalFaderThumb()
{
    ThumbStyle st;
    st.capHalfW = 40.0f;
    st.capHalfH = 13.0f;
    st.corner = 5.0f;
    st.lift = 4.0f;
    st.capTop = RGBA::hex (0xeae6dc);
    st.capBottom = RGBA::hex (0xc4bfb2);
    st.mark = RGBA::hex (0x26272a);
    st.markHalf = 2.2f;
    st.markVertical = false;
    return renderFaderThumb (94, 38, st);
}
} // namespace art
