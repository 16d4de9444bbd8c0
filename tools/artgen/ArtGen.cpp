// FuzzMarlin's art generator: renders the film strips, the panel background, the logo and the small images into
// resources/, and a contact sheet of all of it for a look. The outputs are committed; the product build does
// not run this tool.
//
//   fm_artgen RESOURCES_DIR [CONTACT_SHEET.png]

#include "Compact.h"
#include "Meters.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace
{
// Builds the typeface from the file's bytes, so the lettering does not depend on which fonts the
// machine has installed. An unreadable file ends the program here, before the caller has to deal
// with it.
juce::Typeface::Ptr loadTypeface (const juce::File& f)
{
    juce::MemoryBlock data;
    if (!f.loadFileAsData (data))
    {
        std::fprintf (stderr, "cannot read %s\n", f.getFullPathName().toRawUTF8());
        std::exit (1);
    }
    return juce::Typeface::createSystemTypefaceFor (data.getData(), data.getSize());
}

// Records the size of one frame inside the PNG. The frame count is not stored; it follows from the
// image height divided by frameH, because frames are stacked downwards. drawContactSheet does not
// read these chunks and keeps its own table of sizes.
juce::MemoryBlock stripPng (const juce::Image& image, int frameW, int frameH)
{
    return art::encodePng (image, {"frame_w=" + juce::String (frameW), "frame_h=" + juce::String (frameH)});
}

// The two images no control of this product uses: a plain badge of the stated size.
juce::Image renderSpareImage (int w, int h, const art::Fonts& fonts, const juce::String& text)
{
    juce::Image image (juce::Image::ARGB, w, h, true, juce::SoftwareImageType());
    juce::Graphics g (image);
    g.setColour (juce::Colour (0xff1b3044));
    g.fillRoundedRectangle (image.getBounds().toFloat().reduced (2), 14);
    g.setColour (art::silkscreen);
    // The 2 px stroke is centred 4 px in, so it covers 3 to 5 px from the border and lies wholly
    // inside the fill, which begins at 2 px.
    g.drawRoundedRectangle (image.getBounds().toFloat().reduced (4), 12, 2);
    g.setFont (fonts.font (fonts.bold, 22));
    g.drawText (text, image.getBounds(), juce::Justification::centred, false);
    return image;
}

// Reads the pictures back from the resources folder instead of taking them from memory, so it must
// run after they are written, and it also works on files left by an earlier run. The sections go
// from top to bottom, with y as the running cursor that each one moves past its own height.
void drawContactSheet (const juce::File& resources, const juce::File& out, const art::Fonts& fonts)
{
    auto load = [&] (const char* name) { return juce::ImageFileFormat::loadFrom (resources.getChildFile (name)); };
    // The sheet does not grow with its content. With one row of SVG icons the last glyph tiles end
    // near y = 2666, and each further icon row adds 92, so three more rows still fit.
    const int W = 2200, H = 3000;
    juce::Image sheet (juce::Image::RGB, W, H, true, juce::SoftwareImageType());
    juce::Graphics g (sheet);
    g.fillAll (juce::Colour (0xff30343a));
    g.setColour (juce::Colours::white);
    g.setFont (fonts.font (fonts.bold, 20));

    int y = 10;
    auto label = [&] (const juce::String& t, int x, int yy)
    {
        // Setting opaque white here also matters for the images that follow: JUCE draws images
        // with the opacity of the current colour, and the captions leave a translucent one behind.
        g.setColour (juce::Colours::white);
        g.drawText (t, x, yy, 600, 24, juce::Justification::left);
    };

    // Knob strips at several frames.
    struct StripInfo
    {
        const char* file;
        int frame;
        int count;
    };
    // Frame size and frame count repeat the numbers that main passes to renderKnobStrip. If they
    // change there, they must change here too, or the cuts land between frames.
    const StripInfo knobs[] = {{"images/knob_large.png", 132, 128},
                               {"images/knob_large_alt.png", 132, 128},
                               {"images/knob_small.png", 100, 128},
                               {"images/knob_level.png", 140, 127},
                               {"images/knob_mini.png", 64, 127}};
    for (const auto& k : knobs)
    {
        const auto img = load (k.file);
        label (k.file, 10, y);
        y += 26;
        int x = 10;
        // The two first frames, the quarter points and the last one. For 128 frames that is 0, 1,
        // 32, 64, 96 and 127; for 127 it is 0, 1, 31, 63, 95 and 126.
        for (int f : {0, 1, k.count / 4, k.count / 2, 3 * k.count / 4, k.count - 1})
        {
            // The number drawn under the previous frame left the opacity at 0.6, which would
            // otherwise carry over to this image.
            g.setOpacity (1.0f);
            // Frames are cut out as the film-strip control does it: a clipped sub-image, drawn transformed.
            g.drawImageTransformed (img.getClippedImage ({0, f * k.frame, k.frame, k.frame}),
                                    juce::AffineTransform::translation ((float) x, (float) y));
            g.setColour (juce::Colours::white.withAlpha (0.6f));
            g.setFont (fonts.font (fonts.regular, 13));
            g.drawText (juce::String (f), x, y + k.frame, k.frame, 16, juce::Justification::centred);
            x += k.frame + 14;
        }
        y += k.frame + 20;
    }

    // Switches and lights, every frame side by side.
    const StripInfo switches[] = {{"images/switch_mid_boost.png", 71, 2},
                                  {"images/switch_rampage.png", 71, 2},
                                  {"images/filter_light.png", 54, 2},
                                  {"images/toggle_switch.png", 258, 2}};
    int x = 10;
    // These strips stand side by side, so they share one top edge while x moves on; y is advanced
    // once after the loop.
    const int switchTop = y;
    for (const auto& s : switches)
    {
        // The frame width is taken from the image itself, so in this table the frame number is the
        // height alone: the toggle is 171 wide but 258 high.
        const auto img = load (s.file);
        label (juce::File (s.file).getFileName(), x, switchTop);
        for (int f = 0; f < s.count; ++f)
            g.drawImage (img, x + f * (img.getWidth() + 10), switchTop + 26, img.getWidth(), s.frame, 0, f * s.frame,
                         img.getWidth(), s.frame);
        // A 178 px wide button with two frames takes 2 * 188 + 30 = 406 px.
        x += s.count * (img.getWidth() + 10) + 30;
    }
    // 258 is the height of the tallest frame in the row, the toggle switch, plus 26 for the label
    // and 20 as a gap.
    y = switchTop + 26 + 258 + 20;
    const auto mode = load ("images/mode_selector.png");
    label ("images/mode_selector.png", 10, y);
    // Lays the four stacked frames out as two by two: f % 2 picks the column and f / 2 the row, so
    // frame 3 lands at x = 520 in the second row, cut from source row 162.
    for (int f = 0; f < 4; ++f)
        g.drawImage (mode, 10 + (f % 2) * 510, y + 26 + (f / 2) * 64, 492, 54, 0, f * 54, 492, 54);
    const auto logo = load ("images/logo.png");
    g.drawImage (logo, 1100, y - 30, 256, 256, 0, 0, 512, 512);

    // The horizontal meter picture at full size and three times as thick, the vertical one shortened, and the fader
    // thumbs at full size over the status bar's colours, and at the size the status bar draws them (28 high) over a
    // bar.
    {
        const int mx = 1400;
        // A separate cursor for this column, which stands to the right of the mode selector and
        // the logo; y itself must not move until the whole row is done.
        int my = y - 30;
        const auto meterH = load ("images/meter_horizontal.png");
        const auto meterV = load ("images/meter_vertical.png");
        label ("images/meter_*.png, fader_thumb_*.png", mx, my);
        my += 26;
        g.drawImageAt (meterH, mx, my);
        g.drawImage (meterH, mx, my + 20, 540, 42, 0, 0, 540, 14);
        g.drawImage (meterV, mx + 560, my, 14, 180, 0, 0, 14, 540); // a third of its length, to fit the row
        const auto thumbH = load ("images/fader_thumb_horizontal.png");
        const auto thumbV = load ("images/fader_thumb_vertical.png");
        g.setColour (juce::Colour (0xff2b2f35));
        g.fillRect (mx, my + 80, 220, 100);
        g.setColour (juce::Colour (0xffd9dde3));
        g.fillRect (mx + 230, my + 80, 220, 100);
        // The first pass draws both thumbs on the dark patch and the second on the light one, 230
        // px further right, so their edges can be judged against either.
        for (int i = 0; i < 2; ++i)
        {
            g.drawImageAt (thumbH, mx + 10 + i * 230, my + 90);
            g.drawImageAt (thumbV, mx + 90 + i * 230, my + 108);
        }
        // A 120 x 28 fader with two bars: the thumb scaled to the height keeps its aspect ratio.
        g.setColour (juce::Colour (0xff33373d));
        g.fillRect (mx, my + 200, 120, 28);
        // Cuts the picture to the bar's length instead of squeezing it, so a colour stays at its
        // own level. A full bar is 96 px (120 less 12 at both ends); 70 px therefore shows the
        // first 70 * 540 / 96 = 393 source pixels.
        g.drawImage (meterH, mx + 12, my + 204, 70, 8, 0, 0, 70 * 540 / 96, 14);
        g.drawImage (meterH, mx + 12, my + 214, 50, 8, 0, 0, 50 * 540 / 96, 14);
        // 28 * 63 / 74 is 23.8, rounded to 24.
        g.drawImage (thumbH, mx + 60, my + 200, 24, 28, 0, 0, 63, 74);
    }
    // The label, two selector rows of 64 px and a gap.
    y += 26 + 128 + 40;

    // The background with frames of every control placed as the knob panel places them.
    const auto bg = load ("images/panel_background.jpg");
    label ("images/panel_background.jpg with controls", 10, y);
    y += 26;
    g.drawImageAt (bg, 10, y);
    struct Placed
    {
        art::PanelSpot spot;
        const char* file;
        int frame;
        int index;
    };
    // Each row gives the spot, the strip, the height of one frame and the frame to show. Spots
    // come from the same table renderBackground uses for its captions and scales, so a control
    // that is off its printed surround shows up here.
    const Placed placed[] = {{art::spots::gain, "images/knob_large.png", 132, 40},
                             {art::spots::sustain, "images/knob_large.png", 132, 90},
                             {art::spots::mode, "images/mode_selector.png", 54, 1},
                             {art::spots::voice, "images/knob_small.png", 100, 64},
                             {art::spots::clang, "images/knob_small.png", 100, 20},
                             {art::spots::midBoost, "images/switch_mid_boost.png", 71, 0},
                             {art::spots::sharpness, "images/knob_small.png", 100, 100},
                             {art::spots::rampage, "images/switch_rampage.png", 71, 1},
                             {art::spots::bright, "images/toggle_switch.png", 258, 1},
                             {art::spots::hpfFreq, "images/knob_small.png", 100, 10},
                             {art::spots::hpfOn, "images/toggle_switch.png", 258, 1},
                             {art::spots::hpfLight, "images/filter_light.png", 54, 1},
                             {art::spots::level, "images/knob_level.png", 140, 63},
                             {art::spots::lpfOn, "images/toggle_switch.png", 258, 0},
                             {art::spots::lpfLight, "images/filter_light.png", 54, 0},
                             {art::spots::lpfFreq, "images/knob_small.png", 100, 120}};
    for (const auto& p : placed)
    {
        const auto img = load (p.file);
        // 2048 x 512 matches the size the background is rendered at, so it appears unscaled and
        // the spots line up with it.
        auto r = art::spotRect (p.spot, 2048, 512);
        // The light's reference rectangle (-4, -2, 62, 62) draws it a little larger and up-left.
        if (p.frame == 54 && img.getWidth() == 54)
            r = juce::Rectangle<float> (r.getX() - 4 * r.getWidth() / 54, r.getY() - 2 * r.getHeight() / 54,
                                        r.getWidth() * 62 / 54, r.getHeight() * 62 / 54);
        const auto fw = (float) img.getWidth(), fh = (float) p.frame;
        // The smaller ratio keeps the frame's proportions and lets it fit both ways. The toggle's
        // 64 x 80 spot gives min(64 / 171, 80 / 258) = 0.31, so it is drawn about 53 x 80 and
        // centred.
        const auto s = std::min (r.getWidth() / fw, r.getHeight() / fh);
        const auto dest = juce::Rectangle<float> (fw * s, fh * s).withCentre (r.getCentre()).translated (10, (float) y);
        // Scaling comes first, so the translation is in sheet pixels and is not scaled itself.
        g.drawImageTransformed (img.getClippedImage ({0, p.index * p.frame, (int) fw, p.frame}),
                                juce::AffineTransform::scale (s).translated (dest.getX(), dest.getY()));
    }
    y += 512 + 20;

    // The compact strip at its starting size, with lit meters, the faders at 0 dB and the bypass button off; the
    // bypass button's two frames beside it.
    {
        label ("images/compact_*.png on images/compact_background.jpg at half size", 10, y);
        y += 26;
        const auto strip = load ("images/compact_background.jpg");
        const auto overlay = load ("images/compact_meter_overlay.png");
        const auto bar = load ("images/compact_meter_bar.png");
        const auto thumb = load ("images/compact_fader_thumb.png");
        const auto bypass = load ("images/compact_bypass.png");
        // Half of the 2660 x 605 that main renders, with the odd half pixel dropped.
        const float sw = 1330, sh = 302;
        const juce::Point<float> origin (10, (float) y);
        g.drawImage (strip, {origin.x, origin.y, sw, sh});
        // Turns a spot's fractions into sheet coordinates: first a rectangle within the strip,
        // then shifted to where the strip was drawn.
        auto place = [&] (const art::PanelSpot& spot)
        { return art::spotRect (spot, sw, sh).translated (origin.x, origin.y); };
        for (const auto* meterSpot : {&art::compactSpots::inMeter, &art::compactSpots::outMeter})
        {
            // Rounded to whole pixels once, so the well, the two bars and the overlay share the
            // same edges.
            const auto m = place (*meterSpot).toNearestInt();
            g.setColour (juce::Colour (0xff171717));
            g.fillRect (m);
            // Each meter holds two bars side by side. For an odd width the spare pixel is left on
            // the right.
            const auto w = m.getWidth() / 2;
            for (int i = 0; i < 2; ++i)
            {
                const juce::Rectangle<int> b (m.getX() + i * w + 2, m.getY() + 1, w - 4, m.getHeight() - 2);
                g.setColour (juce::Colour (0xff1c2126));
                g.fillRect (b);
                // The two bars get different levels, -4 and -9, so the sheet shows the bar picture
                // cut at two heights.
                const auto level = art::compactLevelPosition (i == 0 ? -4.0f : -9.0f);
                juce::Graphics::ScopedSaveState state (g);
                // The bar picture is stretched over the full height and the unlit top is clipped
                // away, so its colours stay at fixed heights whatever the level. A position of
                // 0.75 in a 100 px bar hides the top 25 px. The saved state restores the clip
                // before the next bar and the overlay are drawn.
                g.reduceClipRegion (b.withTrimmedTop (juce::roundToInt ((1.0f - level) * (float) b.getHeight())));
                g.drawImage (bar, b.toFloat());
            }
            // Comes after both bars, because it lies on top of them.
            g.drawImage (overlay, m.toFloat());
        }
        for (const auto* sliderSpot : {&art::compactSpots::inSlider, &art::compactSpots::outSlider})
        {
            const auto r = place (*sliderSpot);
            const auto scale = r.getWidth() / (float) thumb.getWidth();
            // The distance the thumb can move without leaving its slot. Position 1 puts it at the
            // top and position 0 at the bottom, hence the 1 - position below.
            const auto travel = r.getHeight() - (float) thumb.getHeight() * scale;
            g.drawImageTransformed (thumb,
                                    juce::AffineTransform::scale (scale).translated (
                                        r.getX(), r.getY() + travel * (1.0f - art::compactLevelPosition (0.0f))));
        }
        const auto b = place (art::compactSpots::bypass);
        // The source rectangle takes just the upper 106 x 55 half, the off frame. The next call
        // draws the whole picture, both frames, 20 px to the right of the strip.
        g.drawImage (bypass, b.getX(), b.getY(), b.getWidth(), b.getHeight(), 0, 0, 106, 55);
        g.drawImageAt (bypass, 1360, y);
        y += (int) sh + 20;
    }

    // The interface icons as the editor's SVG parser draws them; black is what the editor recolours.
    {
        label ("icons/*.svg (as JUCE draws them)", 10, y);
        y += 28;
        int ix = 10;
        auto svgFiles = resources.getChildFile ("icons").findChildFiles (juce::File::findFiles, false, "*.svg");
        // Directory listings come in no fixed order; sorting keeps the sheet comparable from run
        // to run.
        svgFiles.sort();
        for (const auto& f : svgFiles)
        {
            g.setColour (juce::Colour (0xff8899aa));
            g.fillRect (ix, y, 72, 72);
            // An icon that fails to parse as XML or as SVG leaves its tile blank and the loop goes
            // on, so a broken file is visible as an empty square.
            if (auto xml = juce::parseXML (f))
                if (auto drawable = juce::Drawable::createFromSVG (*xml))
                    drawable->drawWithin (g, juce::Rectangle<float> ((float) ix + 4, (float) y + 4, 64, 64),
                                          juce::RectanglePlacement::centred, 1.0f);
            g.setColour (juce::Colours::white.withAlpha (0.7f));
            g.setFont (fonts.font (fonts.regular, 11));
            // The name is cut to its first five characters to fit the tile, so files that begin
            // alike get the same caption.
            g.drawText (f.getFileNameWithoutExtension().substring (0, 5), ix, y + 72, 72, 14,
                        juce::Justification::centred);
            ix += 80;
            // Tiles are 80 px apart, which gives 27 to a row: the last starts at 2090, and the
            // next would start at 2170, past the limit of 2120. A row is 92 high: the tile, a 14
            // px caption and a gap.
            if (ix > W - 80)
                ix = 10, y += 92;
        }
        y += 100;
    }

    // The icon font: every glyph with its character.
    juce::MemoryBlock fontData;
    resources.getChildFile ("fonts/FuzzMarlinIcons.ttf").loadFileAsData (fontData);
    auto icons = juce::Typeface::createSystemTypefaceFor (fontData.getData(), fontData.getSize());
    label ("fonts/FuzzMarlinIcons.ttf (" + icons->getName() + ")", 10, y);
    y += 28;
    int col = 0;
    juce::Array<juce::juce_wchar> chars;
    // The two ranges hold 78 and 13 characters, 91 tiles in all. A glyph added to the font outside
    // them will not appear until a range is widened.
    for (juce::juce_wchar c = 0x21; c <= 0x6e; ++c)
        chars.add (c);
    for (juce::juce_wchar c = 0xa1; c <= 0xad; ++c)
        chars.add (c);
    for (auto c : chars)
    {
        const int cx = 10 + col * 82, cy = y;
        g.setColour (juce::Colour (0xff3c4148));
        g.fillRect (cx, cy, 76, 70);
        // The glyph is drawn with the icon typeface, and the caption below switches back to the
        // text font, which is why the font is set twice per tile.
        juce::Font iconFont (icons);
        iconFont.setHeight (40);
        g.setFont (iconFont);
        g.setColour (juce::Colours::white);
        g.drawText (juce::String::charToString (c), cx, cy, 76, 50, juce::Justification::centred, false);
        g.setFont (fonts.font (fonts.regular, 12));
        g.setColour (juce::Colours::white.withAlpha (0.7f));
        g.drawText (juce::String::toHexString ((int) c).toUpperCase() + " " + juce::String::charToString (c), cx,
                    cy + 52, 76, 16, juce::Justification::centred);
        // 26 columns of 82 px end at 2136, inside the sheet; 91 characters fill three rows and
        // half of a fourth.
        if (++col == 26)
            col = 0, y += 76;
    }

    art::writeFile (out, art::encodePng (sheet));
}
} // namespace

// Loads the fonts, writes the full set of images unless told otherwise, then draws the contact
// sheet if a path for it was given. Returns 2 for missing arguments; read and write failures in
// the helpers exit with 1.
int main (int argc, char** argv)
{
    if (argc < 2)
    {
        std::fprintf (stderr, "usage: fm_artgen RESOURCES_DIR [CONTACT_SHEET.png]\n");
        return 2;
    }
    // getChildFile accepts an absolute path as it is and resolves a relative one against the
    // working directory.
    const juce::File resources (juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]));
    // The fonts are read before anything is written, so a missing font stops the run with the
    // existing images untouched.
    art::Fonts fonts{loadTypeface (resources.getChildFile ("fonts/Inter-Regular.otf")),
                     loadTypeface (resources.getChildFile ("fonts/Inter-SemiBold.otf")),
                     loadTypeface (resources.getChildFile ("fonts/Inter-Bold.otf"))};

    // The flag counts only as the third argument, after a sheet path ending in .png, as in
    // "fm_artgen resources sheet.png --sheet-only". The images are then left as they are and just
    // the sheet is redrawn.
    const bool onlySheet =
        argc >= 3 && juce::String (argv[2]).endsWith (".png") && argc >= 4 && juce::String (argv[3]) == "--sheet-only";
    if (!onlySheet)
    {
        using art::writeFile;
        // The default style. The frame size is given twice, once to render the strip and once for
        // its text chunks, and the two must agree: 128 frames of 132 px are cut at multiples of
        // 132.
        art::KnobStyle large;
        writeFile (resources.getChildFile ("images/knob_large.png"),
                   stripPng (art::renderKnobStrip (large, 132, 128), 132, 132));

        art::KnobStyle cream; // the unused alternative: an ivory knob with a black pointer
        cream.skirt = art::RGBA::hex (0xe6dcc4);
        cream.cap = art::RGBA::hex (0xefe7d4);
        cream.pointer = art::RGBA::hex (0x1a1a1a);
        cream.metalCap = false;
        writeFile (resources.getChildFile ("images/knob_large_alt.png"),
                   stripPng (art::renderKnobStrip (cream, 132, 128), 132, 132));

        art::KnobStyle small;
        small.ridges = 32;
        writeFile (resources.getChildFile ("images/knob_small.png"),
                   stripPng (art::renderKnobStrip (small, 100, 128), 100, 100));

        // An odd count of 127 has a frame exactly in the middle, index 63, which is the one the
        // contact sheet places on the panel for this knob.
        art::KnobStyle levelKnob; // the make-up level stands out with a red anodised cap
        levelKnob.cap = art::RGBA::hex (0xb8312b);
        writeFile (resources.getChildFile ("images/knob_level.png"),
                   stripPng (art::renderKnobStrip (levelKnob, 140, 127), 140, 140));

        art::KnobStyle mini;
        mini.ridges = 24;
        writeFile (resources.getChildFile ("images/knob_mini.png"),
                   stripPng (art::renderKnobStrip (mini, 64, 127), 64, 64));

        // The size is that of a single frame; the contact sheet cuts two of them, one above the
        // other, from the result.
        writeFile (resources.getChildFile ("images/switch_mid_boost.png"),
                   stripPng (art::renderPushButton (178, 71, "MID BOOST", fonts), 178, 71));
        writeFile (resources.getChildFile ("images/switch_rampage.png"),
                   stripPng (art::renderPushButton (161, 71, "RAMPAGE", fonts), 161, 71));
        writeFile (resources.getChildFile ("images/filter_light.png"), stripPng (art::renderLamp (54), 54, 54));
        writeFile (resources.getChildFile ("images/mode_selector.png"),
                   stripPng (art::renderModeSelector (492, 54, fonts), 492, 54));
        writeFile (resources.getChildFile ("images/toggle_switch.png"),
                   stripPng (art::renderToggleSwitch (171, 258), 171, 258));

        {
            // Encoded into memory first, so the file goes through writeFile and gets the same
            // folder creation and failure handling as the PNGs.
            juce::MemoryOutputStream jpeg;
            juce::JPEGImageFormat format;
            format.setQuality (0.93f);
            format.writeImageToStream (art::renderBackground (2048, 512, fonts), jpeg);
            writeFile (resources.getChildFile ("images/panel_background.jpg"), jpeg.getMemoryBlock());
        }
        // Single pictures use encodePng directly, as there is no frame size to record.
        writeFile (resources.getChildFile ("images/logo.png"), art::encodePng (art::renderLogo (512, fonts)));
        writeFile (resources.getChildFile ("images/meter_horizontal.png"),
                   art::encodePng (art::renderMeterPicture (true)));
        writeFile (resources.getChildFile ("images/meter_vertical.png"),
                   art::encodePng (art::renderMeterPicture (false)));
        writeFile (resources.getChildFile ("images/fader_thumb_horizontal.png"),
                   art::encodePng (art::renderHorizontalFaderThumb()));
        writeFile (resources.getChildFile ("images/fader_thumb_vertical.png"),
                   art::encodePng (art::renderVerticalFaderThumb()));

        // The compact view's strip.
        {
            juce::MemoryOutputStream jpeg;
            juce::JPEGImageFormat format;
            format.setQuality (0.93f);
            format.writeImageToStream (art::renderCompactBackground (2660, 605, fonts), jpeg);
            writeFile (resources.getChildFile ("images/compact_background.jpg"), jpeg.getMemoryBlock());
        }
        // The sizes of the compact parts need not match their spots in pixels: the contact sheet
        // stretches the overlay and the bar to the meter rectangles and scales the thumb to the
        // slider's width.
        writeFile (resources.getChildFile ("images/compact_meter_overlay.png"),
                   art::encodePng (art::renderMeterOverlay (68, 371)));
        writeFile (resources.getChildFile ("images/compact_meter_bar.png"),
                   art::encodePng (art::renderMeterBar (14, 540)));
        writeFile (resources.getChildFile ("images/compact_fader_thumb.png"),
                   art::encodePng (art::renderFaderThumb (57, 96)));
        // Upper half off, lower half on (bypassed: the lamp lights).
        writeFile (resources.getChildFile ("images/compact_bypass.png"),
                   art::encodePng (art::renderPushButton (106, 55, "BYPASS", fonts, 14.0f)));
        // Both spare files get the same picture and differ in name alone.
        writeFile (resources.getChildFile ("icons/64013_unused.png"),
                   art::encodePng (renderSpareImage (134, 128, fonts, "FM")));
        writeFile (resources.getChildFile ("icons/64033_unused.png"),
                   art::encodePng (renderSpareImage (134, 128, fonts, "FM")));
    }

    // Last, because the sheet loads the files written above.
    if (argc >= 3)
        drawContactSheet (resources, juce::File::getCurrentWorkingDirectory().getChildFile (argv[2]), fonts);
    return 0;
}
