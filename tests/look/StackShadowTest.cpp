/*
 * Tests the blur of single-channel images, the shadow that caches its blurred mask and coloured
 * composite, and the lookup of shadows by id. Shadows are drawn into in-memory images and judged
 * by pixel alphas, by layer geometry, or by counters of how often mask and composite were made.
 * The counters add up over a shadow's life, so the numbers expected in a test depend on the
 * renders before them. The last test pins the hash of shadow names.
 */
#include "look/StackShadow.h"

#include <gtest/gtest.h>

namespace
{
juce::Path box (float x, float y, float w, float h)
{
    juce::Path p;
    p.addRectangle (x, y, w, h);
    return p;
}

// Starts fully transparent, because the last constructor argument clears it, so an alpha of 0 read
// later means nothing was painted there.
juce::Image canvas (int w = 200, int h = 200)
{
    return juce::Image (juce::Image::ARGB, w, h, true);
}

TEST (ShadowBlur, ASinglePixelSpreadsAsASeparableTent)
{
    // A blur of radius 2 around the centre at 4 reaches pixels 2 to 6, so edge handling plays no
    // part here.
    juce::Image image (juce::Image::SingleChannel, 9, 9, true);
    image.setPixelAt (4, 4, juce::Colour (0xffffffff));

    cmn::blurSingleChannel (image, 2);

    // Weights 1, 2, 3, 2, 1 over 9 in each direction: 255 * 3/9 * 3/9 at the centre.
    EXPECT_NEAR (image.getPixelAt (4, 4).getAlpha(), 28, 1);
    EXPECT_NEAR (image.getPixelAt (5, 4).getAlpha(), 19, 1);
    EXPECT_NEAR (image.getPixelAt (6, 6).getAlpha(), 3, 1);
    EXPECT_EQ (image.getPixelAt (7, 4).getAlpha(), 0);

    // The weights add up to one, so the blur spreads the 255 without adding or losing any; the
    // tolerance leaves room for rounding in the 25 pixels touched.
    juce::uint32 total = 0;
    for (int y = 0; y < 9; ++y)
        for (int x = 0; x < 9; ++x)
            total += image.getPixelAt (x, y).getAlpha();
    EXPECT_NEAR ((double) total, 255.0, 12.0);
}

TEST (ShadowBlur, EdgesExtendAndRadiusZeroChangesNothing)
{
    juce::Image image (juce::Image::SingleChannel, 6, 3, true);
    for (int y = 0; y < 3; ++y)
        image.setPixelAt (0, y, juce::Colour (0xffffffff));

    auto untouched = image.createCopy();
    cmn::blurSingleChannel (untouched, 0);
    cmn::blurSingleChannel (untouched, -3);
    EXPECT_EQ (untouched.getPixelAt (0, 1).getAlpha(), 255);
    EXPECT_EQ (untouched.getPixelAt (1, 1).getAlpha(), 0);

    // The edge column continues outside the image: the first pixel keeps (3 + 2 + 1) / 9 of its value.
    cmn::blurSingleChannel (image, 2);
    EXPECT_NEAR (image.getPixelAt (0, 1).getAlpha(), 170, 1);
    // One pixel in, the weights 2 and 1 fall on the edge column and its continuation, 255 * 3/9 =
    // 85; two pixels in, just the weight 1 does, 255 / 9 = 28. The column is the same from top to
    // bottom, so blurring along it changes nothing.
    EXPECT_NEAR (image.getPixelAt (1, 1).getAlpha(), 85, 1);
    EXPECT_NEAR (image.getPixelAt (2, 1).getAlpha(), 28, 1);
}

TEST (BlurredShadow, OnlyWhatChangedIsRenderedAgain)
{
    cmn::BlurredShadow shadow ({juce::Colour (0x80000000), 4, {0, 2}});
    auto target = canvas();
    juce::Graphics g (target);

    shadow.render (g, box (20, 20, 50, 30));
    EXPECT_EQ (shadow.getNumMaskRenders(), 1);
    EXPECT_EQ (shadow.getNumCompositeBuilds(), 1);

    // Same shape elsewhere: one blit, nothing rebuilt.
    shadow.render (g, box (100, 120, 50, 30));
    EXPECT_EQ (shadow.getNumMaskRenders(), 1);
    EXPECT_EQ (shadow.getNumCompositeBuilds(), 1);

    // Colour and offset go into the composite alone: each change followed by a render adds one
    // build, 1 to 3, while the mask is reused.
    shadow.setColour (juce::Colour (0x40000000));
    shadow.render (g, box (100, 120, 50, 30));
    shadow.setOffset ({3, 3});
    shadow.render (g, box (100, 120, 50, 30));
    EXPECT_EQ (shadow.getNumMaskRenders(), 1);
    EXPECT_EQ (shadow.getNumCompositeBuilds(), 3);

    // Unchanged values leave everything as it is.
    shadow.setColour (juce::Colour (0x40000000));
    shadow.setOffset ({3, 3});
    shadow.setRadius (4);
    shadow.render (g, box (0, 0, 50, 30));
    EXPECT_EQ (shadow.getNumMaskRenders(), 1);
    EXPECT_EQ (shadow.getNumCompositeBuilds(), 3);

    shadow.setRadius (6);
    shadow.render (g, box (0, 0, 50, 30));
    EXPECT_EQ (shadow.getNumMaskRenders(), 2);
    EXPECT_EQ (shadow.getNumCompositeBuilds(), 4);

    shadow.render (g, box (0, 0, 51, 30));
    EXPECT_EQ (shadow.getNumMaskRenders(), 3);
}

TEST (BlurredShadow, TheShadowLiesUnderTheShapeOffsetAndFadesPastItsEdge)
{
    cmn::BlurredShadow shadow ({juce::Colour (0xff000000), 5, {0, 4}});
    auto target = canvas();
    {
        juce::Graphics g (target);
        g.setOpacity (0.2f); // the caller's opacity does not fade the shadow
        shadow.render (g, box (50, 50, 60, 40));
    }

    // The shape covers y 50 to 90 and its shadow, 4 lower, y 54 to 94. A blur of 5 then reaches
    // from y 49 to 99, so rows 44 and 100 stay clear and row 93 is just inside the shadow's own
    // edge.
    EXPECT_EQ (target.getPixelAt (80, 75).getAlpha(), 255); // well inside
    EXPECT_EQ (target.getPixelAt (80, 44).getAlpha(), 0);   // above the blur, offset down
    EXPECT_GT (target.getPixelAt (80, 93).getAlpha(), 100); // below the shape, in the offset
    EXPECT_EQ (target.getPixelAt (80, 100).getAlpha(), 0);  // past radius + offset
    EXPECT_GT (target.getPixelAt (49, 75).getAlpha(), 0);   // left edge blurs outward
    // Measured from the shape's top left corner without the offset, with the radius added on each
    // side: 60 + 2 * 5 by 40 + 2 * 5.
    EXPECT_EQ (shadow.getLayers().front().area, juce::Rectangle<int> (-5, -5, 70, 50));
}

TEST (BlurredShadow, ARadiusBelowZeroCountsAsZero)
{
    cmn::BlurredShadow shadow ({juce::Colour (0xff000000), -4, {}});
    auto target = canvas();
    juce::Graphics g (target);
    shadow.render (g, box (10, 10, 20, 20));

    EXPECT_EQ (shadow.getLayers().front().scaledRadius, 0);
    EXPECT_EQ (target.getPixelAt (10, 10).getAlpha(), 255);
    EXPECT_EQ (target.getPixelAt (9, 10).getAlpha(), 0);
}

TEST (BlurredShadow, AnEmptyPathGivesATransparentComposite)
{
    cmn::BlurredShadow shadow ({juce::Colour (0xff000000), 3, {}});
    auto target = canvas (20, 20);
    juce::Graphics g (target);
    shadow.render (g, juce::Path());

    ASSERT_TRUE (shadow.getComposite().isValid());
    // An empty path has no size of its own, so the width is the margin alone, 2 * 3.
    EXPECT_EQ (shadow.getComposite().getWidth(), 6);
    EXPECT_EQ (shadow.getComposite().getPixelAt (3, 3).getAlpha(), 0);
}

TEST (BlurredShadow, MasksAreMadeInDevicePixelsAtTheContextsScale)
{
    cmn::BlurredShadow shadow ({juce::Colour (0xff000000), 4, {0, 1}});
    auto target = canvas (400, 400);
    juce::Graphics g (target);

    g.addTransform (juce::AffineTransform::scale (2.0f));
    shadow.render (g, box (10, 10, 30, 20));
    EXPECT_EQ (shadow.getLayers().front().scaledRadius, 8);
    EXPECT_EQ (shadow.getLayers().front().area, juce::Rectangle<int> (-8, -8, 76, 56));
    EXPECT_EQ (shadow.getNumMaskRenders(), 1);

    // At 1.5 the mask gets one more pixel of margin, and offsets are truncated.
    juce::Graphics g2 (target);
    // A new context starts without the first one's transform, so the scale is 1.5 and not 3.
    g2.addTransform (juce::AffineTransform::scale (1.5f));
    shadow.render (g2, box (10, 10, 30, 20));
    EXPECT_EQ (shadow.getNumMaskRenders(), 2);
    // Radius 4 * 1.5 = 6, plus the extra pixel, is a margin of 7, so the area is 45 + 14 by 30 +
    // 14. The offset 1 scales to 1.5 and is cut to 1.
    EXPECT_EQ (shadow.getLayers().front().scaledRadius, 6);
    EXPECT_EQ (shadow.getLayers().front().scaledOffset, juce::Point<int> (0, 1));
    EXPECT_EQ (shadow.getLayers().front().area, juce::Rectangle<int> (-7, -7, 59, 44));
}

TEST (StackShadow, EachIdKeepsItsOwnShadowStartingFromOpaqueBlackRadiusZero)
{
    auto target = canvas();
    juce::Graphics g (target);

    cmn::StackShadow::drawShadow (0x12345678, g, box (10, 10, 30, 30), juce::Colour (0x70000000), 3, {0, 1});
    // Same id and size at another place, so the first shadow's mask must still have been rendered
    // just once.
    cmn::StackShadow::drawShadow (0x12345678, g, box (90, 90, 30, 30), juce::Colour (0x70000000), 3, {0, 1});
    cmn::StackShadow::drawShadow (0x87654321, g, box (10, 10, 40, 30), juce::Colour (0x70000000), 3, {0, 1});

    const auto* first = cmn::StackShadow::getInstance()->findShadow (0x12345678);
    const auto* second = cmn::StackShadow::getInstance()->findShadow (0x87654321);
    ASSERT_NE (first, nullptr);
    ASSERT_NE (second, nullptr);
    EXPECT_NE (first, second);
    EXPECT_EQ (first->getNumMaskRenders(), 1);
    EXPECT_EQ (first->getLayers().front().params.radius, 3);
    EXPECT_EQ (cmn::StackShadow::getInstance()->findShadow (0xdeadbeef), nullptr);
}

TEST (ShadowNames, HashAsFnv1aWithSignExtendedBytes)
{
    EXPECT_EQ (cmn::hashShadowName (""), 0x811c9dc5u);
    EXPECT_EQ (cmn::hashShadowName ("a"), 0xe40c292cu);
    EXPECT_EQ (cmn::hashShadowName ("foobar"), 0xbf9cf968u);

    // "é" is 0xC3 0xA9 in UTF-8: each byte enters as 0xFFFFFFxx.
    juce::uint32 expected = 0x811c9dc5u;
    // Plain FNV-1a would mix in 0xc3 and 0xa9; sign extension also sets the upper 24 bits, which
    // gives another hash. ASCII bytes have no sign bit, so "foobar" hashes the same either way.
    for (juce::uint32 byte : {0xffffffc3u, 0xffffffa9u})
        expected = (expected ^ byte) * 0x01000193u;
    EXPECT_EQ (cmn::hashShadowName (juce::String::fromUTF8 ("\xc3\xa9")), expected);
    EXPECT_NE (cmn::hashShadowName ("Save Preset"), cmn::hashShadowName ("Search Presets"));
}
} // namespace
