/*
 * Paints the pedal face and the round logo badge. The face is made in two passes: shadePanel
 * computes the enamel pixel by pixel through renderShaded, then vector drawing adds the scope
 * window, scales, captions, wordmark and screws on top, so the order of calls decides what covers
 * what. Control positions are fractions held in spots, and spotRect turns them into pixels for any
 * panel size; the contact sheet uses the same table to lay controls over the result. Both pictures
 * share marlinPath and drawMarlin, which fit one design-box outline to different places.
 */
#pragma once

// The pedal face behind the knob panel (2048 x 512) and the product logo.

#include "Panel.h"

namespace art
{
// Control rectangles of the knob panel as fractions of the panel (x, y, w, h).
struct PanelSpot
{
    // Printed by renderBackground only for spots passed to its knob and above helpers. The mode
    // selector's caption is placed separately, and the push buttons get their text when their own
    // images are rendered.
    const char* caption;
    double x, y, w, h;
};

namespace spots
{
// At 2048 x 512 this is a 172 px square at (810, 92).
const PanelSpot gain{"GAIN", 0.395508, 0.179688, 0.08398, 0.3359};
const PanelSpot sustain{"SUSTAIN", 0.395508, 0.617188, 0.08398, 0.3359};
const PanelSpot mode{"MODE", 0.106445, 0.697, 0.239258, 0.105469};
const PanelSpot voice{"VOICE", 0.547852, 0.152344, 0.0566406, 0.226562};
const PanelSpot clang{"CLANG", 0.638672, 0.152344, 0.0566406, 0.226562};
const PanelSpot midBoost{"MID BOOST", 0.125977, 0.824219, 0.0859375, 0.140625};
const PanelSpot sharpness{"SHARPNESS", 0.758789, 0.152344, 0.0566406, 0.226562};
const PanelSpot rampage{"RAMPAGE", 0.239258, 0.824219, 0.0859375, 0.140625};
const PanelSpot bright{"BRIGHT", 0.711914, 0.152344, 0.03125, 0.15625};
const PanelSpot hpfFreq{"FREQ", 0.539062, 0.695312, 0.0507812, 0.203125};
const PanelSpot hpfOn{"HPF", 0.548828, 0.515625, 0.03125, 0.15625};
const PanelSpot hpfLight{"", 0.581055, 0.449219, 0.0273438, 0.109375};
const PanelSpot level{"LEVEL", 0.741211, 0.589844, 0.0761719, 0.304688};
const PanelSpot lpfOn{"LPF", 0.651367, 0.515625, 0.03125, 0.15625};
const PanelSpot lpfLight{"", 0.683594, 0.449219, 0.0273438, 0.109375};
const PanelSpot lpfFreq{"FREQ", 0.641602, 0.695312, 0.0507812, 0.203125};
// At 2048 x 512 this is 540 x 204 px at (198, 136).
const PanelSpot scope{"", 0.0966797, 0.265625, 0.263672, 0.398438};
} // namespace spots

inline juce::Rectangle<float> spotRect (const PanelSpot& s, float W, float H)
{
    // Multiplied in double and rounded to float once at the end. Position and size scale
    // separately with W and H, so a square spot stays square only at the panel's own proportions.
    return {(float) (s.x * W), (float) (s.y * H), (float) (s.w * W), (float) (s.h * H)};
}

// Hammertone enamel with a rounded, lit edge.
inline RGBA shadePanel (float x, float y, float W, float H)
{
    // Points towards the light: up and to the left, since y grows downwards, and out of the panel
    // towards the viewer.
    static const Vec3 light = Vec3{-0.4f, -0.7f, 0.6f}.normalised();
    // Hammer pattern: a bumpy height field from layered noise.
    auto height = [] (float u, float v)
    { return fbm (u * 0.04f, v * 0.04f, 4) + 0.18f * fbm (u * 0.16f, v * 0.16f, 2); };
    const auto e = 1.0f;
    // The slope is the height difference between points one pixel either side. It is not divided
    // by the distance; the factor 2.2 below sets how deep the relief looks.
    const auto hx = height (x + e, y) - height (x - e, y);
    const auto hy = height (x, y + e) - height (x, y - e);
    // The slopes are negated because a surface that rises to the right faces left.
    auto n = Vec3{-hx * 2.2f, -hy * 2.2f, 1.0f}.normalised();

    // Rounded edge of the enclosure face.
    const auto edge = std::min ({x, y, W - x, H - y});
    const auto bevelW = 14.0f;
    if (edge < bevelW)
    {
        // Runs from 1 at the border to 0 at 14 px inside. It is squared below so the curve starts
        // without a crease: 7 px in, the outward push is 2.2 * 0.25 = 0.55, against 2.2 at the
        // very edge.
        const auto t = 1.0f - edge / bevelW;
        // The exact float comparisons work because edge is a copy of one of these four distances.
        // In a corner, where two are equal, the first match wins.
        Vec3 outward{0, 0, 0};
        if (edge == x)
            outward = {-1, 0, 0};
        else if (edge == y)
            outward = {0, -1, 0};
        else if (edge == W - x)
            outward = {1, 0, 0};
        else
            outward = {0, 1, 0};
        n = (n + outward * (2.2f * t * t)).normalised();
    }

    const auto diffuse = std::max (0.0f, n.dot (light));
    // Compares the normal with the direction halfway between the light and the viewer. The high
    // exponent keeps the highlight small and sharp.
    const auto spec = std::pow (std::max (0.0f, n.dot ((light + Vec3{0, 0, 1}).normalised())), 60.0f);
    // Brightness runs from 0.55 in shade to 1.17 facing the light. Channels may pass 1 here and
    // are clamped per sample in renderShaded.
    auto c = panelBase.scaled (0.55f + 0.62f * diffuse);
    c.r += 0.22f * spec, c.g += 0.24f * spec, c.b += 0.27f * spec;

    // Gentle vignette.
    const auto vx = (x / W - 0.5f) * 2.0f, vy = (y / H - 0.5f) * 2.0f;
    // Both offsets run from -1 to 1, so the centre keeps full brightness and a corner drops to 1 -
    // 0.16 * 1.2 = 0.81.
    c = c.scaled (1.0f - 0.16f * (vx * vx * 0.5f + vy * vy * 0.7f));
    return c.withAlpha (1.0f);
}

inline void drawCaption (juce::Graphics& g, const Fonts& fonts, const juce::String& text, juce::Point<float> centre,
                         float height)
{
    g.setFont (fonts.font (fonts.bold, height, height > 22.0f ? 0.1f : 0.06f));
    // The box is centred on the given point and 300 px wide, so the text is centred there whatever
    // its length.
    const auto area = juce::Rectangle<float> (300, height * 1.4f).withCentre (centre);
    // The dark copy goes first and 1.5 px lower, leaving just its lower edge visible beneath the
    // cream lettering.
    g.setColour (juce::Colours::black.withAlpha (0.45f));
    g.drawText (text, area.translated (0, 1.5f), juce::Justification::centred, false);
    g.setColour (silkscreen);
    g.drawText (text, area, juce::Justification::centred, false);
}

// Tick marks around a knob over its 300 degree throw.
inline void drawKnobScale (juce::Graphics& g, juce::Point<float> c, float r0, float r1, int ticks, float width)
{
    for (int i = 0; i < ticks; ++i)
    {
        const auto a = knobAngleForFrame (i, ticks);
        // The ends and the middle are stressed: ticks 0, 5 and 10 of 11. An odd count is needed
        // for a tick in the true middle.
        const auto major = i == 0 || i == ticks - 1 || i == ticks / 2;
        // Minor ticks share the outer radius and start 35 % further out. For the gain knob that is
        // 76.6 instead of 73.8, both ending at 81.8.
        const auto inner = major ? r0 : r0 + (r1 - r0) * 0.35f;
        // Angle zero points straight up and positive angles turn clockwise, as y grows downwards.
        const juce::Point<float> d (std::sin (a), -std::cos (a));
        g.setColour (silkscreen.withAlpha (major ? 0.95f : 0.7f));
        g.drawLine ({c + d * inner, c + d * r1}, major ? width * 1.3f : width);
    }
}

inline void drawScrew (juce::Graphics& g, juce::Point<float> c, float angle)
{
    g.setColour (juce::Colours::black.withAlpha (0.4f));
    g.fillEllipse (juce::Rectangle<float> (26, 26).withCentre (c.translated (1.5f, 2.5f)));
    juce::Path head;
    head.addEllipse (juce::Rectangle<float> (24, 24).withCentre (c));
    fillWithGradient (g, head, juce::Colour (0xffe4e8ec), c.translated (-8, -9), juce::Colour (0xff4a5058),
                      c.translated (8, 10));
    // The cross is built around the origin so that it turns about its own centre before being
    // moved to the screw. The angle is in radians and affects the slot alone; the gradient keeps
    // its lighting.
    juce::Path slot;
    slot.addRectangle (-9.0f, -1.8f, 18.0f, 3.6f);
    slot.addRectangle (-1.8f, -9.0f, 3.6f, 18.0f);
    g.setColour (juce::Colour (0xff2a2e33));
    g.fillPath (slot, juce::AffineTransform::rotation (angle).translated (c));
}

// The marlin: a long bill, a tall sail of a dorsal fin and a crescent tail, in one outline.
inline juce::Path marlinPath()
{
    juce::Path p;
    // Coordinates on a 100 x 50 design box, facing left.
    p.startNewSubPath (2, 25.5f);                // bill tip
    p.lineTo (24, 23.2f);                        // bill root above
    p.cubicTo (28, 19.5f, 33, 17.5f, 38, 16.8f); // head to sail root
    p.cubicTo (42, 8, 47, 2.5f, 52, 1.5f);       // sail leading edge
    p.cubicTo (58, 4, 63, 9, 66, 16.5f);         // sail trailing edge
    p.cubicTo (72, 17.5f, 79, 19.5f, 84, 22.5f); // back to tail stock
    p.cubicTo (88, 17, 92, 9, 98, 4);            // upper tail lobe
    p.cubicTo (95, 13, 93.5f, 20, 93, 25.5f);    // tail notch
    p.cubicTo (93.5f, 31, 95, 38, 98, 47);       // lower tail lobe
    p.cubicTo (92, 42, 88, 34, 84, 28.5f);
    p.cubicTo (78, 31.5f, 70, 34, 62, 34.5f); // belly
    p.lineTo (58, 40);                        // anal fin
    p.lineTo (54.5f, 34.6f);
    p.cubicTo (46, 34.5f, 40, 33.5f, 36, 32);
    p.lineTo (33, 38); // pectoral fin
    p.lineTo (31, 31);
    p.cubicTo (28, 30, 26, 28.5f, 24, 27.2f); // throat
    // The closing line runs from the throat back to the bill tip and forms the lower edge of the
    // bill.
    p.closeSubPath();
    // The eye, cut out of the silhouette.
    p.addEllipse (27.6f, 23.4f, 2.2f, 2.2f);
    // With the even-odd rule the ellipse inside the outline becomes a hole, whichever way either
    // path was drawn.
    p.setUsingNonZeroWinding (false);
    return p;
}

// The marlin in silkscreen cream with the faint vertical bars of the real fish.
inline void drawMarlin (juce::Graphics& g, const juce::AffineTransform& t, float shadowOffset)
{
    const auto marlin = marlinPath();
    g.setColour (juce::Colours::black.withAlpha (0.4f));
    // The offset is applied after t, so it is in output units and does not grow with the fish.
    g.fillPath (marlin, t.translated (shadowOffset * 0.6f, shadowOffset));
    g.setColour (silkscreen);
    g.fillPath (marlin, t);

    // Limits the clip to this function; callers go on drawing elsewhere with the same Graphics.
    juce::Graphics::ScopedSaveState state (g);
    juce::Path clip (marlin);
    // The clip path has to be brought into output space with the same transform the bars are drawn
    // with, otherwise the two would not meet.
    clip.applyTransform (t);
    g.reduceClipRegion (clip);
    g.setColour (juce::Colour (0xff9fb4c6).withAlpha (0.45f));
    for (int i = 0; i < 7; ++i)
    {
        // Bars start at 42 and end at 74.8 on the design box, covering the body between head and
        // tail stock; whatever crosses the outline is clipped.
        const auto x = 42.0f + (float) i * 5.2f;
        juce::Path bar;
        bar.addRoundedRectangle (x, 14.0f, 1.6f, 14.0f, 0.8f);
        g.fillPath (bar, t);
    }
}

inline juce::Image renderBackground (int W, int H, const Fonts& fonts)
{
    // Two by two samples per pixel and no alpha channel, which suits the JPEG this becomes.
    auto image =
        renderShaded (W, H, 2, false, [&] (float x, float y) { return shadePanel (x, y, (float) W, (float) H); });
    juce::Graphics g (image);
    const auto fw = (float) W, fh = (float) H;

    // Oscilloscope window: a recessed screen with a chrome lip.
    {
        const auto r = spotRect (spots::scope, fw, fh);
        const auto lip = r.expanded (7);
        // Ten layers of 5 % black, each 1 px larger, add up to a soft shadow: about 40 % where all
        // overlap, fading to 5 % at the outer rim.
        for (int i = 0; i < 10; ++i)
        {
            g.setColour (juce::Colours::black.withAlpha (0.05f));
            g.fillRoundedRectangle (lip.expanded ((float) i).translated (0, 3), 14 + (float) i);
        }
        juce::Path lipPath;
        lipPath.addRoundedRectangle (lip, 12);
        // Dark at the top and light at the bottom, the reverse of a raised edge lit from above, so
        // the window looks sunk in.
        fillWithGradient (g, lipPath, juce::Colour (0xff0c1117), lip.getTopLeft(), juce::Colour (0xff8a96a3),
                          lip.getBottomLeft());
        juce::Path screen;
        screen.addRoundedRectangle (r, 7);
        fillWithGradient (g, screen, juce::Colour (0xff050a0e), r.getTopLeft(), juce::Colour (0xff0c161d),
                          r.getBottomRight());
        // Graticule, faint: the scope draws over it.
        g.setColour (juce::Colour (0x1e9fd8ff));
        // Nine vertical and three horizontal lines divide the screen into ten by four cells of 54
        // x 51 px at the normal size.
        for (int i = 1; i < 10; ++i)
            g.drawVerticalLine ((int) (r.getX() + r.getWidth() * (float) i / 10.0f), r.getY() + 4, r.getBottom() - 4);
        for (int i = 1; i < 4; ++i)
            g.drawHorizontalLine ((int) (r.getY() + r.getHeight() * (float) i / 4.0f), r.getX() + 4, r.getRight() - 4);
    }

    // Knob scales and captions. A caption stays within 30 px of its knob, on the side where the knob's value bubble
    // opens; the bubble keeps further off (FuzzMarlinCtrlPanel::captionDepth).
    auto knob = [&] (const PanelSpot& s, float captionSize, bool captionBelow, int ticks)
    {
        const auto r = spotRect (s, fw, fh);
        const auto c = r.getCentre();
        // The knob is taken to fill 80 % of its spot's width. For gain that is a radius of 68.8
        // px, with the scale from 5 to 13 px beyond it.
        const auto knobR = 0.40f * r.getWidth();
        drawKnobScale (g, c, knobR + 5.0f, knobR + 13.0f, ticks, 2.2f);
        // Just outside the spot by a little over half the text height: the gain caption is centred
        // at 92 - 16.5 = 75.5.
        const auto y = captionBelow ? r.getBottom() + captionSize * 0.55f : r.getY() - captionSize * 0.55f;
        drawCaption (g, fonts, s.caption, {c.x, y}, captionSize);
    };
    knob (spots::gain, 30.0f, false, 11);
    knob (spots::sustain, 30.0f, false, 11);
    knob (spots::voice, 24.0f, false, 11);
    knob (spots::clang, 24.0f, false, 11);
    knob (spots::sharpness, 24.0f, false, 11);
    knob (spots::level, 27.0f, false, 11);
    knob (spots::hpfFreq, 21.0f, true, 11);
    knob (spots::lpfFreq, 21.0f, true, 11);

    // Switch captions.
    auto above = [&] (const PanelSpot& s, float size)
    {
        const auto r = spotRect (s, fw, fh);
        drawCaption (g, fonts, s.caption, {r.getCentreX(), r.getY() - size * 0.5f}, size);
    };
    above (spots::bright, 21.0f);
    above (spots::hpfOn, 22.0f);
    above (spots::lpfOn, 22.0f);
    {
        const auto r = spotRect (spots::mode, fw, fh);
        // There is no room rule here as for the knobs: the caption stands left of the selector,
        // centred 66 px from its edge, at x = 152.
        drawCaption (g, fonts, "MODE", {r.getX() - 66.0f, r.getCentreY()}, 25.0f);
        // Filter section bracket between the two filter columns.
    }

    // Wordmark and marlin on the right.
    {
        // Fixed pixels, unlike the spots, so this block and the type sizes are tied to a 2048 x
        // 512 panel.
        const juce::Rectangle<float> area (1730, 150, 270, 260);
        // Fits the fish into 270 x 120 at y = 140 without distorting it, which leaves it above the
        // rule at 285 and the wordmark at 290.
        const auto t = marlinPath().getTransformToScaleToFit (area.withHeight (120).translated (0, -10), true);
        drawMarlin (g, t, 3.0f);

        g.setFont (fonts.font (fonts.bold, 44.0f, 0.06f));
        g.setColour (juce::Colours::black.withAlpha (0.45f));
        g.drawText ("FUZZMARLIN", area.withY (290).withHeight (50).translated (0, 2), juce::Justification::centred,
                    false);
        g.setColour (silkscreen);
        g.drawText ("FUZZMARLIN", area.withY (290).withHeight (50), juce::Justification::centred, false);
        g.setFont (fonts.font (fonts.semiBold, 17.0f, 0.45f));
        g.setColour (accentRed.brighter (0.3f));
        g.drawText ("KESTRUM", area.withY (342).withHeight (24), juce::Justification::centred, false);
        g.setColour (silkscreen.withAlpha (0.6f));
        g.fillRect (area.getX() + 30, 285.0f, area.getWidth() - 60, 2.0f);
    }

    // Corner screws.
    drawScrew (g, {30, 30}, 0.3f);
    drawScrew (g, {fw - 30, 30}, 1.1f);
    drawScrew (g, {30, fh - 30}, 0.8f);
    drawScrew (g, {fw - 30, fh - 30}, 0.1f);
    return image;
}

inline juce::Image renderLogo (int size, const Fonts& fonts)
{
    // Drawn at twice the size and averaged down at the end. The scale transform lets the code
    // below keep measuring in final pixels.
    constexpr int S = 2;
    juce::Image big (juce::Image::ARGB, size * S, size * S, true, juce::SoftwareImageType());
    juce::Graphics g (big);
    g.addTransform (juce::AffineTransform::scale ((float) S));
    const auto s = (float) size;
    const auto c = juce::Point<float> (s * 0.5f, s * 0.5f);

    // Badge: enamel disc in a chrome ring.
    juce::Path ring;
    ring.addEllipse (juce::Rectangle<float> (s * 0.96f, s * 0.96f).withCentre (c));
    fillWithGradient (g, ring, juce::Colour (0xfff1f3f5), {s * 0.2f, s * 0.1f}, juce::Colour (0xff4b525a),
                      {s * 0.8f, s * 0.95f});
    juce::Path disc;
    // The disc is 0.88 of the size against 0.96 for the ring, which leaves about 20 px of chrome
    // showing on a 512 px logo.
    disc.addEllipse (juce::Rectangle<float> (s * 0.88f, s * 0.88f).withCentre (c));
    fillWithGradient (g, disc, juce::Colour (0xff2a4a66), {s * 0.3f, s * 0.2f}, juce::Colour (0xff0f1c29),
                      {s * 0.7f, s * 0.9f}, false);
    g.setColour (silkscreen.withAlpha (0.7f));
    g.drawEllipse (juce::Rectangle<float> (s * 0.80f, s * 0.80f).withCentre (c), s * 0.006f);

    // As everywhere in this function, the box is given in fractions of the size, so the badge
    // keeps its layout at other sizes.
    const auto t = marlinPath().getTransformToScaleToFit (
        juce::Rectangle<float> (s * 0.16f, s * 0.25f, s * 0.68f, s * 0.34f), true);
    drawMarlin (g, t, s * 0.01f);

    g.setFont (fonts.font (fonts.bold, s * 0.105f, 0.04f));
    g.setColour (silkscreen);
    g.drawText ("FUZZMARLIN", juce::Rectangle<float> (0, s * 0.60f, s, s * 0.13f), juce::Justification::centred, false);
    g.setFont (fonts.font (fonts.semiBold, s * 0.045f, 0.5f));
    g.setColour (accentRed.brighter (0.35f));
    g.drawText ("KESTRUM", juce::Rectangle<float> (0, s * 0.73f, s, s * 0.06f), juce::Justification::centred, false);
    return downsample (big, S);
}
} // namespace art
