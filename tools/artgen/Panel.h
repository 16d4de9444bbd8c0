/*
 * Draws the pedal's controls as vertical film strips, with the frames of one control stacked from
 * top to bottom. A frame is painted in its own image at four times the size, under a matching
 * scale transform, so coordinates in the drawing code are final pixels. downsample() then takes it
 * back to frame size, and it is pasted at frame index times frame height. The two-state controls
 * put off in frame 0 and on in frame 1, while the mode selector has a frame for each position. The
 * functions keep no state between calls: the caller passes in the typefaces, and the colours are
 * constants.
 */
#pragma once

// Switches, lights, the mode selector, the panel background and the logo.

#include "ArtCommon.h"
#include "Knobs.h"

namespace art
{
struct Fonts
{
    juce::Typeface::Ptr regular, semiBold, bold;

    // Kerning is a fraction of the font height, so it scales with the text: 0.03 at height 19 adds
    // 0.57 pixels between characters.
    juce::Font font (juce::Typeface::Ptr t, float height, float kerning = 0.0f) const
    {
        // A font built from a typeface alone has no dependable size, so the height must be set
        // before use.
        juce::Font f (t);
        f.setHeight (height);
        f.setExtraKerningFactor (kerning);
        return f;
    }
};

// The enamel of the pedal face; the selector window's corners and the panel share it.
const RGBA panelBase = RGBA::hex (0x1b3044);
const juce::Colour silkscreen (0xfff1e7d0);
const juce::Colour accentRed (0xffc0352f);

// Points are in the same coordinates as the path. A linear fill runs from c1 at p1 to c2 at p2; a
// radial one has its centre at p1 and reaches c2 at the distance of p2. The gradient stays the
// current fill of g afterwards, so callers set a colour again before stroking or drawing anything
// else.
inline void fillWithGradient (juce::Graphics& g, const juce::Path& p, juce::Colour c1, juce::Point<float> p1,
                              juce::Colour c2, juce::Point<float> p2, bool radial = false)
{
    g.setGradientFill (juce::ColourGradient (c1, p1, c2, p2, radial));
    g.fillPath (p);
}

// Bat-handle toggle on a chrome hex nut, seen from the front with the lever up (on) or down (off).
inline juce::Image renderToggleSwitch (int w, int h)
{
    constexpr int S = 4;
    // Cleared to transparent, so the panel shows through around the switch. The software image
    // type keeps the pixels in ordinary memory instead of a platform image.
    juce::Image strip (juce::Image::ARGB, w, h * 2, true, juce::SoftwareImageType());
    for (int frame = 0; frame < 2; ++frame)
    {
        juce::Image big (juce::Image::ARGB, w * S, h * S, true, juce::SoftwareImageType());
        juce::Graphics g (big);
        // The parts below have fixed pixel sizes around the centre and do not follow w and h. The
        // ball reaches 120 pixels from the centre and its shadow 126 below it in the down
        // position, so h must be at least 252 to avoid clipping.
        g.addTransform (juce::AffineTransform::scale ((float) S));
        const auto cx = (float) w * 0.5f, cy = (float) h * 0.5f;
        const bool up = frame == 1;
        // y grows downwards, so -1 points the lever up.
        const auto dir = up ? -1.0f : 1.0f;

        // Shadow of nut and lever on the panel.
        for (int i = 0; i < 14; ++i)
        {
            // Fourteen faint ellipses, each 1.6 pixels larger all round than the last, add up to a
            // soft edge. Where all overlap the black reaches about 39% (1 - 0.965^14), and it
            // falls to 3.5% in the outermost ring.
            const auto grow = (float) i * 1.6f;
            g.setColour (juce::Colours::black.withAlpha (0.035f));
            g.fillEllipse (cx - 62 - grow + 4, cy - 58 - grow + 7, 124 + 2 * grow, 116 + 2 * grow);
        }

        // Washer.
        juce::Path washer;
        washer.addEllipse (cx - 68, cy - 68, 136, 136);
        fillWithGradient (g, washer, juce::Colour (0xffe9ecef), {cx - 54, cy - 60}, juce::Colour (0xff5b6168),
                          {cx + 54, cy + 64});
        g.setColour (juce::Colour (0x66000000));
        g.strokePath (washer, juce::PathStrokeType (1.5f));

        // Hex nut with facets.
        juce::Path hex;
        for (int k = 0; k < 6; ++k)
        {
            // Starting at 30 degrees puts corners at the top and bottom and upright flats at the
            // sides, about 47.6 pixels from the centre (55 * cos 30).
            const auto a = pi / 6.0f + (float) k * pi / 3.0f;
            const juce::Point<float> pt{cx + 55 * std::cos (a), cy + 55 * std::sin (a)};
            k == 0 ? hex.startNewSubPath (pt) : hex.lineTo (pt);
        }
        hex.closeSubPath();
        fillWithGradient (g, hex, juce::Colour (0xfff4f6f8), {cx - 40, cy - 54}, juce::Colour (0xff3f454c),
                          {cx + 40, cy + 54});
        for (int k = 0; k < 6; ++k)
        {
            // A facet is the strip along one side of the nut between radius 55 and radius 41,
            // using the same corner angles as the hexagon so the edges meet.
            const auto a0 = pi / 6.0f + (float) k * pi / 3.0f, a1 = a0 + pi / 3.0f;
            juce::Path facet;
            facet.startNewSubPath (cx + 55 * std::cos (a0), cy + 55 * std::sin (a0));
            facet.lineTo (cx + 55 * std::cos (a1), cy + 55 * std::sin (a1));
            facet.lineTo (cx + 41 * std::cos (a1), cy + 41 * std::sin (a1));
            facet.lineTo (cx + 41 * std::cos (a0), cy + 41 * std::sin (a0));
            facet.closeSubPath();
            const auto mid = (a0 + a1) * 0.5f;
            // Shades by how far the facet's outward direction turns towards a light at the upper
            // left. The lower right facet (60 degrees) gets about 0.04, hence grey 0.28; the one
            // opposite (240 degrees) gets 0.96, hence grey 0.92. The weights form a vector shorter
            // than 1, so the result stays between 0 and 1.
            const auto lit = 0.5f + 0.5f * (-(std::cos (mid) * 0.55f + std::sin (mid) * 0.75f));
            g.setColour (juce::Colour::greyLevel (0.25f + 0.7f * lit));
            g.fillPath (facet);
        }
        juce::Path bush;
        bush.addEllipse (cx - 35, cy - 35, 70, 70);
        fillWithGradient (g, bush, juce::Colour (0xffdfe3e7), {cx - 27, cy - 30}, juce::Colour (0xff50565d),
                          {cx + 24, cy + 32});
        juce::Path hole;
        hole.addEllipse (cx - 20, cy - 20, 40, 40);
        // Dark at the top and lighter below, the reverse of the raised parts, so that it reads as
        // a recess.
        fillWithGradient (g, hole, juce::Colour (0xff0c0d0f), {cx, cy - 20}, juce::Colour (0xff34383d), {cx, cy + 20});

        // Lever: a tapered rod with a ball end, shaded as a cylinder.
        const auto tipY = cy + dir * 100.0f;
        const auto baseY = cy + dir * 6.0f;
        juce::Path lever;
        lever.startNewSubPath (cx - 15, baseY);
        lever.lineTo (cx - 10.5f, tipY);
        lever.lineTo (cx + 10.5f, tipY);
        lever.lineTo (cx + 15, baseY);
        lever.closeSubPath();
        // Its shadow falls down-right.
        g.setColour (juce::Colours::black.withAlpha (0.35f));
        // Drawn before the lever and ball, which then cover all but the offset edge.
        g.fillPath (lever, juce::AffineTransform::translation (6, 6));
        g.fillEllipse (cx - 20 + 6, tipY - 20 + 6, 40, 40);

        // Both ends share one y, so the colour changes across the rod only. The brightest stop, at
        // 0.25 of the 30 pixel span, lies 7.5 pixels left of the centre line, in keeping with the
        // light from the left.
        juce::ColourGradient cyl (juce::Colour (0xff4a5057), cx - 15, 0, juce::Colour (0xff3a3f45), cx + 15, 0, false);
        cyl.addColour (0.25, juce::Colour (0xfff7f9fb));
        cyl.addColour (0.45, juce::Colour (0xffb9bfc6));
        cyl.addColour (0.8, juce::Colour (0xff6e747b));
        g.setGradientFill (cyl);
        g.fillPath (lever);

        juce::Path ball;
        ball.addEllipse (cx - 20, tipY - 20, 40, 40);
        fillWithGradient (g, ball, juce::Colour (0xffffffff), {cx - 7, tipY - 10}, juce::Colour (0xff4b5158),
                          {cx + 18, tipY + 20}, true);
        g.setColour (juce::Colour (0x55000000));
        g.strokePath (ball, juce::PathStrokeType (1.0f));

        juce::Graphics sg (strip);
        sg.drawImageAt (downsample (big, S), 0, frame * h);
    }
    return strip;
}

// A latching push button with its name printed on the cap and a red lamp that lights when engaged.
inline juce::Image renderPushButton (int w, int h, const juce::String& caption, const Fonts& fonts,
                                     float captionHeight = 19.0f)
{
    constexpr int S = 4;
    juce::Image strip (juce::Image::ARGB, w, h * 2, true, juce::SoftwareImageType());
    for (int frame = 0; frame < 2; ++frame)
    {
        const bool on = frame == 1;
        juce::Image big (juce::Image::ARGB, w * S, h * S, true, juce::SoftwareImageType());
        juce::Graphics g (big);
        g.addTransform (juce::AffineTransform::scale ((float) S));
        // Leaves a margin of 4 pixels, 5 at the bottom, for the shadow.
        const juce::Rectangle<float> outer (4, 4, (float) w - 8, (float) h - 9);

        for (int i = 0; i < 8; ++i)
        {
            g.setColour (juce::Colours::black.withAlpha (0.06f));
            // The corner radius grows with the expansion, so the layers keep concentric corners.
            g.fillRoundedRectangle (outer.translated (0, 3).expanded ((float) i * 0.5f), 12 + (float) i * 0.5f);
        }
        // Bezel.
        juce::Path bezel;
        bezel.addRoundedRectangle (outer, 11);
        fillWithGradient (g, bezel, juce::Colour (0xffc9ced4), outer.getTopLeft(), juce::Colour (0xff3d4349),
                          outer.getBottomRight());

        // Cap: pressed in and a shade darker when engaged.
        const auto cap = outer.reduced (4.0f).translated (0, on ? 1.0f : 0.0f);
        juce::Path capPath;
        capPath.addRoundedRectangle (cap, 8);
        const auto top = on ? juce::Colour (0xff25282c) : juce::Colour (0xff3a3e44);
        const auto bottom = on ? juce::Colour (0xff141618) : juce::Colour (0xff17191c);
        fillWithGradient (g, capPath, top, cap.getTopLeft(), bottom, cap.getBottomLeft());
        g.setColour (juce::Colours::white.withAlpha (on ? 0.08f : 0.18f));
        g.drawRoundedRectangle (cap.reduced (0.8f), 7.5f, 1.2f);

        // Lamp.
        const auto lampR = 6.5f;
        const juce::Point<float> lamp (cap.getX() + 15, cap.getCentreY());
        if (on)
        {
            // The glow fades to the same red at zero alpha, at radius 16.9 (6.5 * 2.6), which is
            // exactly the edge of the ellipse filled below, so no rim shows. It has to come before
            // the lamp body, which is painted over it.
            g.setGradientFill (juce::ColourGradient (juce::Colour (0x90ff3b2f), lamp, juce::Colour (0x00ff3b2f),
                                                     lamp.translated (lampR * 2.6f, 0), true));
            g.fillEllipse (juce::Rectangle<float> (lampR * 5.2f, lampR * 5.2f).withCentre (lamp));
        }
        juce::Path lampPath;
        lampPath.addEllipse (juce::Rectangle<float> (lampR * 2, lampR * 2).withCentre (lamp));
        if (on)
            fillWithGradient (g, lampPath, juce::Colour (0xffffe2d6), lamp.translated (-2, -3),
                              juce::Colour (0xffe0261c), lamp.translated (lampR, lampR), true);
        else
            fillWithGradient (g, lampPath, juce::Colour (0xff8a3a34), lamp.translated (-2, -3),
                              juce::Colour (0xff3a0f0d), lamp.translated (lampR, lampR), true);
        g.setColour (juce::Colours::black.withAlpha (0.6f));
        g.drawEllipse (juce::Rectangle<float> (lampR * 2, lampR * 2).withCentre (lamp), 1.0f);

        // Caption.
        g.setFont (fonts.font (fonts.bold, captionHeight, 0.03f));
        g.setColour (silkscreen.withAlpha (on ? 1.0f : 0.82f));
        // The 26 pixels trimmed on the left clear the lamp, which ends 21.5 from the cap's edge.
        // The text gets w - 46 pixels, 74 for a button 120 wide. A longer caption is squeezed to
        // 90% of its width at most, then cut short with an ellipsis.
        g.drawFittedText (caption, cap.withTrimmedLeft (26).withTrimmedRight (4).toNearestInt(),
                          juce::Justification::centred, 1, 0.9f);

        juce::Graphics sg (strip);
        sg.drawImageAt (downsample (big, S), 0, frame * h);
    }
    return strip;
}

// Panel lamp in a chrome bezel: dark, then glowing red.
inline juce::Image renderLamp (int size)
{
    constexpr int S = 4;
    juce::Image strip (juce::Image::ARGB, size, size * 2, true, juce::SoftwareImageType());
    for (int frame = 0; frame < 2; ++frame)
    {
        const bool on = frame == 1;
        juce::Image big (juce::Image::ARGB, size * S, size * S, true, juce::SoftwareImageType());
        juce::Graphics g (big);
        g.addTransform (juce::AffineTransform::scale ((float) S));
        const juce::Point<float> c ((float) size * 0.5f, (float) size * 0.5f);
        if (on)
        {
            // The glow scales with the frame and reaches zero alpha at its edge, while the bezel
            // stays 33 pixels wide. The size must therefore be well above 33 for the halo to show.
            juce::ColourGradient glow (juce::Colour (0xb0ff4030), c, juce::Colour (0x00ff2010),
                                       c.translated ((float) size * 0.5f, 0), true);
            glow.addColour (0.4, juce::Colour (0x50ff3020));
            g.setGradientFill (glow);
            g.fillEllipse (0, 0, (float) size, (float) size);
        }
        else
        {
            g.setColour (juce::Colours::black.withAlpha (0.35f));
            // The drop shadow belongs to the dark frame; in the lit one the glow takes its place.
            // It reaches 20 pixels below the centre, so a size under 40 would clip it.
            g.fillEllipse (juce::Rectangle<float> (35, 35).withCentre (c.translated (1.5f, 2.5f)));
        }
        juce::Path bezel;
        bezel.addEllipse (juce::Rectangle<float> (33, 33).withCentre (c));
        fillWithGradient (g, bezel, juce::Colour (0xfff2f4f6), c.translated (-9, -11), juce::Colour (0xff42484f),
                          c.translated (9, 12));
        juce::Path lens;
        lens.addEllipse (juce::Rectangle<float> (23, 23).withCentre (c));
        if (on)
            fillWithGradient (g, lens, juce::Colour (0xffffeee6), c.translated (-2, -3), juce::Colour (0xffe62a1e),
                              c.translated (7, 8), true);
        else
            fillWithGradient (g, lens, juce::Colour (0xff7a2f2a), c.translated (-2, -3), juce::Colour (0xff2a0a08),
                              c.translated (7, 8), true);
        g.setColour (juce::Colours::white.withAlpha (on ? 0.8f : 0.35f));
        g.fillEllipse (juce::Rectangle<float> (5, 3.5f).withCentre (c.translated (-3.5f, -4.5f)));

        juce::Graphics sg (strip);
        sg.drawImageAt (downsample (big, S), 0, frame * size);
    }
    return strip;
}

// Four-position selector window: the chosen stage count lights up. Opaque, with the panel's enamel in its corners.
inline juce::Image renderModeSelector (int w, int h, const Fonts& fonts)
{
    constexpr int S = 4;
    constexpr int positions = 4;
    // RGB has no alpha channel, so whatever a frame left transparent would come out black here.
    juce::Image strip (juce::Image::RGB, w, h * positions, true, juce::SoftwareImageType());
    for (int frame = 0; frame < positions; ++frame)
    {
        juce::Image big (juce::Image::ARGB, w * S, h * S, true, juce::SoftwareImageType());
        juce::Graphics g (big);
        g.addTransform (juce::AffineTransform::scale ((float) S));
        // Must come first and cover the whole frame: it is what remains visible outside the
        // bezel's rounded corners.
        g.fillAll (juce::Colour::fromFloatRGBA (panelBase.r, panelBase.g, panelBase.b, 1.0f));

        const juce::Rectangle<float> outer (1, 1, (float) w - 2, (float) h - 2);
        juce::Path bezel;
        bezel.addRoundedRectangle (outer, 9);
        fillWithGradient (g, bezel, juce::Colour (0xff0b0f14), outer.getTopLeft(), juce::Colour (0xff6f7882),
                          outer.getBottomLeft());
        const auto well = outer.reduced (3);
        juce::Path wellPath;
        wellPath.addRoundedRectangle (well, 7);
        fillWithGradient (g, wellPath, juce::Colour (0xff07090b), well.getTopLeft(), juce::Colour (0xff15191d),
                          well.getBottomLeft());

        // For w = 300 the well is 292 wide, a share is 73, and a segment is 66 after its 3.5 pixel
        // side gaps.
        const auto segW = well.getWidth() / (float) positions;
        for (int p = 0; p < positions; ++p)
        {
            auto seg = juce::Rectangle<float> (well.getX() + segW * (float) p, well.getY(), segW, well.getHeight())
                           .reduced (3.5f, 4.0f);
            // The frame index is the zero-based position, so frame 2 lights the third segment,
            // which shows the numeral 3.
            const bool lit = p == frame;
            juce::Path segPath;
            segPath.addRoundedRectangle (seg, 5);
            if (lit)
            {
                juce::ColourGradient glow (juce::Colour (0xffe8453a), seg.getCentre(), juce::Colour (0xff7c1a16),
                                           seg.getTopLeft(), true);
                g.setGradientFill (glow);
                g.fillPath (segPath);
                g.setColour (juce::Colours::white.withAlpha (0.25f));
                g.drawRoundedRectangle (seg.reduced (0.6f), 4.5f, 1.0f);
            }
            else
            {
                fillWithGradient (g, segPath, juce::Colour (0xff262b31), seg.getTopLeft(), juce::Colour (0xff1a1e22),
                                  seg.getBottomLeft());
            }
            // Stage count as dots and numeral.
            g.setFont (fonts.font (fonts.bold, 22.0f));
            // Set once for both the numeral and the dots, so they light and dim together.
            g.setColour (lit ? juce::Colour (0xfffff3e8) : silkscreen.withAlpha (0.45f));
            g.drawText (juce::String (p + 1), seg.toNearestInt(), juce::Justification::centred, false);
            for (int k = 0; k <= p; ++k)
            {
                // Dots start 24 pixels right of the centre, 7 apart, and number p + 1 like the
                // numeral. The fourth one ends 47 pixels out, so the last segment must be 94 wide
                // to hold it, which takes a w of at least 412.
                const auto dx = seg.getCentreX() + 24.0f + (float) k * 7.0f;
                g.fillEllipse (dx - 2, seg.getCentreY() - 2, 4, 4);
            }
        }

        juce::Graphics sg (strip);
        sg.drawImageAt (downsample (big, S), 0, frame * h);
    }
    return strip;
}
} // namespace art
