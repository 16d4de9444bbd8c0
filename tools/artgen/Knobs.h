#pragma once

// Knob film strips: a satin black knurled skirt with a turned aluminium cap and a cream pointer, lit from the
// upper left and shaded per sample, so every frame is the same knob turned and the light stays put.

#include "ArtCommon.h"

namespace art
{
struct KnobStyle
{
    float radius = 0.40f; // of the frame width
    RGBA skirt = RGBA::hex (0x141416);
    RGBA cap = RGBA::hex (0xa9adb2); // turned aluminium
    RGBA pointer = RGBA::hex (0xf2e8cf);
    bool metalCap = true;
    int ridges = 40;
    float capRadius = 0.56f; // of the knob radius
};

// The knob turns through 300 degrees: 7 o'clock to 5 o'clock, the usual throw of a pot.
inline float knobAngleForFrame (int frame, int numFrames)
{
    const auto t = numFrames > 1 ? (float) frame / (float) (numFrames - 1) : 0.0f;
    return (-150.0f + 300.0f * t) * pi / 180.0f;
}

inline RGBA shadeKnob (const KnobStyle& st, float px, float py, float angle)
{
    static const Vec3 light = Vec3{-0.45f, -0.62f, 0.64f}.normalised();
    static const Vec3 halfVec = (light + Vec3{0, 0, 1}).normalised();

    const auto d = std::sqrt (px * px + py * py);

    // Soft contact shadow, offset down and a little right.
    const auto sdx = px - 0.03f, sdy = py - 0.08f;
    const auto sd = std::sqrt (sdx * sdx + sdy * sdy);
    const auto shadow = RGBA{0, 0, 0, 0.62f * (1.0f - smoothstep (0.80f, 1.14f, sd))};
    if (d > 1.0f)
        return shadow;

    const auto phi = std::atan2 (py, px);
    // Pointer direction on screen: angle is clockwise from 12 o'clock, screen y runs down.
    const auto pointerPhi = angle - pi * 0.5f;
    auto theta = phi - pointerPhi; // 0 along the pointer
    const auto radial = Vec3{std::cos (phi), std::sin (phi), 0};
    const auto tangent = Vec3{-std::sin (phi), std::cos (phi), 0};
    const auto along = d * std::cos (theta), across = std::abs (d * std::sin (theta));

    const auto capR = st.capRadius;
    Vec3 n{0, 0, 1};
    RGBA base = st.skirt;
    float shininess = 30.0f, specStrength = 0.35f, ambient = 0.30f;
    bool isCap = false;

    if (d > 0.86f)
    {
        // Flange: a rounded cone falling away to the edge.
        const auto t = (d - 0.86f) / 0.14f;
        const auto slope = 0.35f + 1.6f * t * t;
        n = (radial * slope + Vec3{0, 0, 1}).normalised();
        specStrength = 0.28f;
        shininess = 18.0f;
    }
    else if (d > capR + 0.05f)
    {
        // Knurled body: ridges that turn with the knob, seen from above as alternating facets.
        const auto ridge = std::sin ((float) st.ridges * theta);
        const auto tilt = 0.55f * ridge;
        const auto dome = 0.12f + 0.25f * (d - capR) / (0.86f - capR);
        n = (tangent * tilt + radial * dome + Vec3{0, 0, 1}).normalised();
        const auto groove = smoothstep (0.75f, 1.0f, std::abs (std::cos ((float) st.ridges * theta)));
        base = st.skirt.scaled (1.0f - 0.45f * groove);
        specStrength = 0.45f;
        shininess = 40.0f;
    }
    else if (d > capR)
    {
        // Chamfer between body and cap.
        n = (radial * 0.9f + Vec3{0, 0, 1}).normalised();
        base = st.metalCap ? st.cap.scaled (0.9f) : st.skirt;
        specStrength = 0.8f;
        shininess = 25.0f;
    }
    else
    {
        isCap = true;
        base = st.cap;
        // A shallow dish: the cap dips a little towards the centre.
        n = (radial * (-0.06f * d / capR) + Vec3{0, 0, 1}).normalised();
    }

    auto diffuse = std::max (0.0f, n.dot (light));
    auto spec = std::pow (std::max (0.0f, n.dot (halfVec)), shininess);
    RGBA c = base.scaled (ambient + 0.85f * diffuse);
    c.r += spec * specStrength, c.g += spec * specStrength, c.b += spec * specStrength;

    if (isCap)
    {
        if (st.metalCap)
        {
            // Lathe-turned aluminium: concentric grain and the radial streak that such a surface throws back.
            const auto lightPhi = std::atan2 (light.y, light.x);
            const auto rel = std::cos (phi - lightPhi);
            const auto streak = 0.42f * std::pow (std::abs (rel), 24.0f) + 0.16f * std::pow (std::abs (rel), 3.0f);
            // The grain fades towards the centre, where real turning leaves a smooth spot.
            const auto grain = smoothstep (0.08f, 0.35f, d / capR) * ((hash1 ((int) (d * 900.0f)) - 0.5f) * 0.07f +
                                                                      (valueNoise (d * 60.0f, 3.7f) - 0.5f) * 0.06f);
            const auto shade = 0.78f + streak + grain - 0.10f * d / capR;
            c = base.scaled (shade);
            // A thin bright lip on the edge of the cap.
            c = c.blend (RGBA::rgb (0.95f, 0.95f, 0.96f),
                         0.5f * smoothstep (capR - 0.035f, capR, d) *
                             (0.5f + 0.5f * -radial.dot (Vec3{light.x, light.y, 0}.normalised())));
        }
        else
        {
            const auto sheen =
                0.25f * std::pow (std::max (0.0f, 1.0f - std::hypot (px + 0.18f, py + 0.22f) / 0.5f), 2.0f);
            c = c.blend (RGBA::rgb (1, 1, 1), sheen);
        }
    }

    // A dark engraved edge keeps the pointer readable where it crosses the bright streak of the cap.
    if (along > 0.08f && along < capR - 0.04f)
    {
        const auto edge = smoothstep (0.040f, 0.050f, across) * (1.0f - smoothstep (0.068f, 0.080f, across));
        c = c.scaled (1.0f - 0.55f * edge);
    }

    // Pointer: a cream line across the cap and down the flange, slightly inset.
    const bool onCapLine = along > 0.10f && along < capR - 0.06f && across < 0.045f;
    const bool onSkirtLine = along > 0.88f && along < 0.985f && across < 0.05f;
    if (onCapLine || onSkirtLine)
    {
        const auto edge = 1.0f - smoothstep (0.03f, 0.05f, across);
        auto p = st.pointer.scaled (0.75f + 0.3f * std::max (0.0f, n.dot (light)));
        p.r += spec * 0.3f, p.g += spec * 0.3f, p.b += spec * 0.3f;
        c = c.blend (p, std::max (0.85f, edge));
    }

    c.a = 1.0f;
    // Anti-aliased rim against the shadow.
    const auto rim = 1.0f - smoothstep (0.992f, 1.0f, d);
    return c.withAlpha (rim).over (shadow);
}

// A vertical film strip of numFrames frames, each frameSize square.
inline juce::Image renderKnobStrip (const KnobStyle& style, int frameSize, int numFrames, int supersampling = 4)
{
    juce::Image strip (juce::Image::ARGB, frameSize, frameSize * numFrames, true, juce::SoftwareImageType());
    const auto centre = (float) frameSize * 0.5f;
    const auto r = style.radius * (float) frameSize;

    for (int f = 0; f < numFrames; ++f)
    {
        const auto angle = knobAngleForFrame (f, numFrames);
        auto frame = renderShaded (frameSize, frameSize, supersampling, true,
                                   [&] (float x, float y)
                                   { return shadeKnob (style, (x - centre) / r, (y - centre) / r, angle); });
        juce::Graphics g (strip);
        g.drawImageAt (frame, 0, f * frameSize);
    }
    return strip;
}
} // namespace art
