#pragma once

// The compact view's strip: its background (2660 x 605, twice the strip's starting size), the level meter's glass
// overlay and bar, and the volume fader's thumb. The bypass button is a push button of Panel.h.

#include "Background.h"

#include <iterator>

namespace art
{
// Places on the strip as fractions of its size (x, y, w, h), as the strip lays its children out.
namespace compactSpots
{
const PanelSpot inMeter{"", 0.0536341, 0.213656, 0.0235589, 0.605727};
const PanelSpot inSlider{"", 0.024812, 0.140496, 0.0214286, 0.755372};
const PanelSpot outMeter{"", 0.922807, 0.213656, 0.0235589, 0.605727};
const PanelSpot outSlider{"", 0.954135, 0.140496, 0.0214286, 0.755372};
const PanelSpot bypass{"", 0.0466165, 0.844371, 0.0398496, 0.0927152};
const PanelSpot mainArea{"", 0.103008, 0.0662252, 0.790977, 0.827815};
} // namespace compactSpots

// Where a level in dB stands on the compact meters and faders (0 at silence, 1 at +6 dB).
inline float compactLevelPosition (float dB)
{
    return dB > -96.0f ? std::exp ((dB - 6.0f) * 0.05f) : 0.0f;
}

// The dB marks of the compact meters and faders.
const float compactMarks[] = {6.0f, 0.0f, -6.0f, -12.0f, -18.0f, -24.0f, -36.0f, -48.0f};

inline void drawRecess (juce::Graphics& g, juce::Rectangle<float> r, float corner)
{
    for (int i = 0; i < 8; ++i)
    {
        g.setColour (juce::Colours::white.withAlpha (0.018f));
        g.drawRoundedRectangle (r.expanded (2.0f + (float) i).translated (0, 2), corner + (float) i, 1.0f);
    }
    juce::Path well;
    well.addRoundedRectangle (r, corner);
    fillWithGradient (g, well, juce::Colour (0xff070b0f), r.getTopLeft(), juce::Colour (0xff111a22), r.getBottomLeft());
    g.setColour (juce::Colours::black.withAlpha (0.6f));
    g.drawRoundedRectangle (r.reduced (0.5f), corner, 1.5f);
}

inline juce::Image renderCompactBackground (int W, int H, const Fonts& fonts)
{
    auto image =
        renderShaded (W, H, 1, false, [&] (float x, float y) { return shadePanel (x, y, (float) W, (float) H); });
    juce::Graphics g (image);
    const auto fw = (float) W, fh = (float) H;

    // The bed the reduced knob panel lies in: a shallow tray a shade darker than the face.
    {
        const auto r = spotRect (compactSpots::mainArea, fw, fh);
        for (int i = 0; i < 12; ++i)
        {
            g.setColour (juce::Colours::black.withAlpha (0.03f));
            g.fillRoundedRectangle (r.expanded (6.0f - (float) i * 0.5f).translated (0, 3), 18);
        }
        juce::Path tray;
        tray.addRoundedRectangle (r, 14);
        fillWithGradient (g, tray, juce::Colour (0xff101d2a), r.getTopLeft(), juce::Colour (0xff162638),
                          r.getBottomLeft());
        g.setColour (juce::Colours::white.withAlpha (0.07f));
        g.drawRoundedRectangle (r.reduced (1.0f).translated (0, 1.5f), 13, 1.5f);
    }

    // Meter wells and fader slots with their scales, and IN / OUT above them.
    // The scale marks stand between slot and meter: right of the input slot, left of the output slot.
    auto drawSide = [&] (const PanelSpot& meterSpot, const PanelSpot& sliderSpot, const char* caption)
    {
        const auto meter = spotRect (meterSpot, fw, fh);
        drawRecess (g, meter.expanded (5), 6);

        const auto slider = spotRect (sliderSpot, fw, fh);
        const auto thumbHalf = 48.0f; // the 96-pixel thumb's half height
        const auto travel = slider.withTrimmedTop (thumbHalf).withTrimmedBottom (thumbHalf);
        drawRecess (g, juce::Rectangle<float> (10, travel.getHeight() + 12).withCentre (travel.getCentre()), 5);

        const bool sliderLeft = slider.getCentreX() < meter.getCentreX();
        for (const auto dB : compactMarks)
        {
            const auto p = compactLevelPosition (dB);
            const auto len = dB == 0.0f ? 12.0f : 8.0f;
            const auto y = travel.getBottom() - p * travel.getHeight();
            g.setColour (silkscreen.withAlpha (dB == 0.0f ? 0.95f : 0.6f));
            const auto sx = sliderLeft ? slider.getRight() - 4 : slider.getX() + 4 - len;
            g.fillRect (juce::Rectangle<float> (sx, y - 1, len, 2.0f));
            const auto my = meter.getBottom() - 1 - p * (meter.getHeight() - 2);
            const auto mx = sliderLeft ? meter.getX() - 12 : meter.getRight() + 6;
            g.fillRect (juce::Rectangle<float> (mx, my - 1, 6, 2));
        }

        drawCaption (g, fonts, caption, {(slider.getCentreX() + meter.getCentreX()) * 0.5f, slider.getY() - 30}, 26);
    };
    drawSide (compactSpots::inMeter, compactSpots::inSlider, "IN");
    drawSide (compactSpots::outMeter, compactSpots::outSlider, "OUT");

    // The status row along the bottom: a dark rail under the input selector, dry/wet, oversampling and CPU.
    {
        const auto left = ((fw - 80.0f) * 0.5f - 428.0f) * 0.5f * 2.0f; // the strip's row start, at this size
        const juce::Rectangle<float> rail (left + 24, fh - 58, 808, 54);
        drawRecess (g, rail, 12);
    }

    for (const auto& p : {juce::Point<float> (26, 26), juce::Point<float> (fw - 26, 26),
                          juce::Point<float> (26, fh - 26), juce::Point<float> (fw - 26, fh - 26)})
        drawScrew (g, p, hash2 ((int) p.x, (int) p.y) * pi);

    return image;
}

// The meter's glass: a dark rim, a faint sheen down the left and the scale ticks on both edges; clear elsewhere,
// so the bars below show through.
inline juce::Image renderMeterOverlay (int w, int h)
{
    constexpr int S = 4;
    juce::Image big (juce::Image::ARGB, w * S, h * S, true, juce::SoftwareImageType());
    juce::Graphics g (big);
    g.addTransform (juce::AffineTransform::scale ((float) S));
    const juce::Rectangle<float> r (0, 0, (float) w, (float) h);

    juce::ColourGradient sheen (juce::Colours::white.withAlpha (0.10f), 0, 0, juce::Colours::white.withAlpha (0.0f),
                                (float) w * 0.55f, 0, false);
    g.setGradientFill (sheen);
    g.fillRect (r.reduced (3));

    juce::Path rim;
    rim.addRoundedRectangle (r, 5);
    rim.addRoundedRectangle (r.reduced (3), 3);
    rim.setUsingNonZeroWinding (false);
    g.setColour (juce::Colour (0xff0b1015));
    g.fillPath (rim);
    g.setColour (juce::Colours::white.withAlpha (0.12f));
    g.drawRoundedRectangle (r.reduced (3.5f), 3, 1.0f);

    for (const auto dB : compactMarks)
    {
        const auto y = (float) h - 2 - compactLevelPosition (dB) * ((float) h - 4);
        const auto len = dB == 0.0f ? 14.0f : 9.0f;
        g.setColour (juce::Colours::black.withAlpha (0.55f));
        g.fillRect (3.0f, y - 1.5f, len, 3.0f);
        g.fillRect ((float) w - 3 - len, y - 1.5f, len, 3.0f);
        g.setColour (juce::Colours::white.withAlpha (dB == 0.0f ? 0.75f : 0.45f));
        g.fillRect (3.0f, y - 0.75f, len, 1.5f);
        g.fillRect ((float) w - 3 - len, y - 0.75f, len, 1.5f);
    }
    return downsample (big, S);
}

// The lit bar, drawn stretched over a whole meter bar and clipped to the level: green up to -12 dB, yellow to
// 0 dB, orange and red above, with a rounded sheen across.
inline juce::Image renderMeterBar (int w, int h)
{
    struct Stop
    {
        float dB;
        juce::uint32 rgb;
    };
    const Stop stops[] = {{-96, 0x1f7a36}, {-40, 0x2fb84a}, {-12, 0x8fd140}, {-3, 0xf0d43a},
                          {0, 0xf7a531},   {3, 0xf06a2b},   {6, 0xe8322a}};
    auto colourAt = [&] (float p)
    {
        for (size_t i = 1; i < std::size (stops); ++i)
        {
            const auto p0 = compactLevelPosition (stops[i - 1].dB), p1 = compactLevelPosition (stops[i].dB);
            if (p <= p1 || i == std::size (stops) - 1)
                return RGBA::hex (stops[i - 1].rgb).blend (RGBA::hex (stops[i].rgb), clamp01 ((p - p0) / (p1 - p0)));
        }
        return RGBA::hex (stops[0].rgb);
    };
    return renderShaded (w, h, 2, false,
                         [&] (float x, float y)
                         {
                             const auto p = 1.0f - y / (float) h;
                             const auto across = (x / (float) w - 0.5f) * 2.0f;
                             const auto shade = 1.08f - 0.35f * across * across;
                             return colourAt (p).scaled (shade).withAlpha (1.0f);
                         });
}

// The volume fader's cap: a dark grooved block with a cream index line, lit from above, on a soft shadow.
inline juce::Image renderFaderThumb (int w, int h)
{
    constexpr int S = 4;
    juce::Image big (juce::Image::ARGB, w * S, h * S, true, juce::SoftwareImageType());
    juce::Graphics g (big);
    g.addTransform (juce::AffineTransform::scale ((float) S));
    const auto body = juce::Rectangle<float> ((float) w, (float) h).reduced (5, 8);

    for (int i = 0; i < 8; ++i)
    {
        g.setColour (juce::Colours::black.withAlpha (0.07f));
        g.fillRoundedRectangle (body.expanded ((float) i * 0.6f).translated (1, 4), 7 + (float) i * 0.6f);
    }

    juce::Path cap;
    cap.addRoundedRectangle (body, 7);
    fillWithGradient (g, cap, juce::Colour (0xff5a6168), body.getTopLeft(), juce::Colour (0xff1d2126),
                      body.getBottomLeft());
    const auto face = body.reduced (4, 6);
    juce::Path facePath;
    facePath.addRoundedRectangle (face, 5);
    fillWithGradient (g, facePath, juce::Colour (0xff3b4148), face.getTopLeft(), juce::Colour (0xff24282d),
                      face.getBottomLeft());

    // Grooves above and below the index line.
    for (int i = 1; i <= 4; ++i)
        for (const auto dir : {-1.0f, 1.0f})
        {
            const auto y = face.getCentreY() + dir * (5.0f + (float) i * 6.5f);
            g.setColour (juce::Colours::black.withAlpha (0.55f));
            g.fillRect (face.getX() + 4, y, face.getWidth() - 8, 1.6f);
            g.setColour (juce::Colours::white.withAlpha (0.14f));
            g.fillRect (face.getX() + 4, y + 1.6f, face.getWidth() - 8, 1.0f);
        }
    g.setColour (silkscreen);
    g.fillRoundedRectangle (face.getX() + 3, face.getCentreY() - 1.75f, face.getWidth() - 6, 3.5f, 1.5f);

    g.setColour (juce::Colours::white.withAlpha (0.22f));
    g.drawRoundedRectangle (body.reduced (0.8f), 6.5f, 1.2f);
    return downsample (big, S);
}
} // namespace art
