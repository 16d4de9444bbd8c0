#include <gtest/gtest.h>

#include "core/ImageResize.h"

#include <cmath>
#include <vector>

namespace
{
// A smooth pattern (no detail finer than a few source pixels), so a good resampler reproduces its value at every
// output pixel centre closely.
double pattern (double x, double y, int channel)
{
    const auto pi = juce::MathConstants<double>::pi;
    return 128.0 + 90.0 * std::sin (2.0 * pi * x / 160.0 + channel) * std::cos (2.0 * pi * y / 120.0);
}

// The shrinking filter the resampler is meant to apply: Mitchell-Netravali with B = C = 1/3, stretched by the
// reduction so it spans two output pixels each side, weights normalised, edges clamped.
double mitchell (double x)
{
    constexpr double b = 1.0 / 3.0, c = 1.0 / 3.0;
    x = std::abs (x);
    if (x < 1.0)
        return ((12 - 9 * b - 6 * c) * x * x * x + (-18 + 12 * b + 6 * c) * x * x + (6 - 2 * b)) / 6.0;
    if (x < 2.0)
        return ((-b - 6 * c) * x * x * x + (6 * b + 30 * c) * x * x + (-12 * b - 48 * c) * x + (8 * b + 24 * c)) / 6.0;
    return 0.0;
}

// weights[o] = (first source index, weights of the source indices from there, clamped at the edges)
std::vector<std::vector<double>> shrinkWeights (int in, int out)
{
    const auto scale = (double) out / (double) in;
    std::vector<std::vector<double>> weights ((size_t) out, std::vector<double> ((size_t) in, 0.0));
    for (int o = 0; o < out; ++o)
    {
        const auto centre = ((double) o + 0.5) / scale;
        double sum = 0.0;
        for (int j = (int) std::floor (centre - 2.0 / scale) - 1; j <= (int) std::ceil (centre + 2.0 / scale) + 1; ++j)
        {
            const auto w = mitchell (((double) j + 0.5 - centre) * scale);
            weights[(size_t) o][(size_t) juce::jlimit (0, in - 1, j)] += w;
            sum += w;
        }
        for (auto& w : weights[(size_t) o])
            w /= sum;
    }
    return weights;
}

// One channel of the source shrunk in double precision, separably, without rounding in between.
std::vector<double> referenceShrink (const juce::Image& source, int channel, int width, int height)
{
    const auto sw = source.getWidth(), sh = source.getHeight();
    const auto wx = shrinkWeights (sw, width), wy = shrinkWeights (sh, height);
    auto value = [&] (int x, int y)
    {
        const auto c = source.getPixelAt (x, y);
        return (double) (channel == 0 ? c.getRed() : channel == 1 ? c.getGreen() : c.getBlue());
    };

    std::vector<double> rows ((size_t) (width * sh), 0.0);
    for (int y = 0; y < sh; ++y)
        for (int o = 0; o < width; ++o)
            for (int x = 0; x < sw; ++x)
                rows[(size_t) (y * width + o)] += wx[(size_t) o][(size_t) x] * value (x, y);

    std::vector<double> result ((size_t) (width * height), 0.0);
    for (int o = 0; o < height; ++o)
        for (int x = 0; x < width; ++x)
            for (int y = 0; y < sh; ++y)
                result[(size_t) (o * width + x)] += wy[(size_t) o][(size_t) y] * rows[(size_t) (y * width + x)];
    return result;
}

juce::Image noise (juce::Image::PixelFormat format, int w, int h, juce::int64 seed)
{
    juce::Random random (seed);
    juce::Image image (format, w, h, false);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            image.setPixelAt (x, y,
                              juce::Colour ((juce::uint8) random.nextInt (256), (juce::uint8) random.nextInt (256),
                                            (juce::uint8) random.nextInt (256), (juce::uint8) 255));
    return image;
}
} // namespace

TEST (ImageResize, GivesTheExactSizeAndKeepsOrWidensTheFormat)
{
    struct Case
    {
        juce::Image::PixelFormat in, out;
    };
    for (auto c : {Case{juce::Image::ARGB, juce::Image::ARGB}, Case{juce::Image::RGB, juce::Image::ARGB},
                   Case{juce::Image::SingleChannel, juce::Image::SingleChannel}})
    {
        const juce::Image source (c.in, 540, 14, true);
        for (auto [w, h] : {std::pair{120, 8}, std::pair{1, 1}, std::pair{1080, 28}, std::pair{14, 540}})
        {
            const auto result = cmn::resizeImage (source, w, h);
            ASSERT_TRUE (result.isValid());
            EXPECT_EQ (result.getWidth(), w);
            EXPECT_EQ (result.getHeight(), h);
            EXPECT_EQ (result.getFormat(), c.out);
        }
    }

    const juce::Image some (juce::Image::ARGB, 10, 10, true);
    EXPECT_FALSE (cmn::resizeImage ({}, 10, 10).isValid());
    EXPECT_FALSE (cmn::resizeImage (some, 0, 10).isValid());
    EXPECT_FALSE (cmn::resizeImage (some, 10, -1).isValid());
}

TEST (ImageResize, AnRgbSourceKeepsItsColours)
{
    juce::Image rgb (juce::Image::RGB, 64, 32, false);
    rgb.clear (rgb.getBounds().removeFromLeft (32), juce::Colour (0xff3a7bd5));
    rgb.clear (rgb.getBounds().removeFromRight (32), juce::Colour (0xffe1b736));
    const auto result = cmn::resizeImage (rgb, 16, 8);
    EXPECT_EQ (result.getPixelAt (2, 4), juce::Colour (0xff3a7bd5));
    EXPECT_EQ (result.getPixelAt (13, 4), juce::Colour (0xffe1b736));
}

TEST (ImageResize, ADownScaledPatternStaysWithinTwoLevelsOfTheExactValues)
{
    const int w = 640, h = 360, factor = 4;
    juce::Image source (juce::Image::ARGB, w, h, false);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            source.setPixelAt (x, y,
                               juce::Colour ((juce::uint8) std::lround (pattern (x + 0.5, y + 0.5, 0)),
                                             (juce::uint8) std::lround (pattern (x + 0.5, y + 0.5, 1)),
                                             (juce::uint8) std::lround (pattern (x + 0.5, y + 0.5, 2))));

    const auto result = cmn::resizeImage (source, w / factor, h / factor);
    double worst = 0.0;
    for (int y = 0; y < h / factor; ++y)
        for (int x = 0; x < w / factor; ++x)
        {
            // The output pixel's centre in source coordinates.
            const auto sx = (x + 0.5) * factor, sy = (y + 0.5) * factor;
            const auto c = result.getPixelAt (x, y);
            worst = std::max ({worst, std::abs (c.getRed() - pattern (sx, sy, 0)),
                               std::abs (c.getGreen() - pattern (sx, sy, 1)),
                               std::abs (c.getBlue() - pattern (sx, sy, 2))});
            EXPECT_EQ (c.getAlpha(), 255);
        }
    EXPECT_LT (worst, 2.5);
}

TEST (ImageResize, TransparentPixelsDoNotBleedTheirColour)
{
    juce::Image source (juce::Image::ARGB, 40, 40, true); // transparent black
    source.clear ({10, 10, 20, 20}, juce::Colours::white);
    const auto result = cmn::resizeImage (source, 20, 20);
    // At the edge of the white square the colour stays white; only the coverage falls.
    const auto edge = result.getPixelAt (5, 10);
    EXPECT_GT (edge.getAlpha(), 0);
    EXPECT_LT (edge.getAlpha(), 255);
    EXPECT_GE (edge.getRed(), 250);
    EXPECT_EQ (result.getPixelAt (0, 0).getAlpha(), 0);
    EXPECT_EQ (result.getPixelAt (10, 10), juce::Colours::white);
}

TEST (ImageResize, ShrinkingStaysWithinOneLevelOfTheFilterComputedInDouble)
{
    // Broadband noise is the hardest case for a resampler to get right: every pixel of the result depends on
    // many source pixels with weights of both signs. A non-integral ratio exercises every filter phase.
    const auto source = noise (juce::Image::ARGB, 301, 197, 7);
    constexpr int w = 113, h = 71;
    const auto result = cmn::resizeImage (source, w, h);
    ASSERT_TRUE (result.isValid());

    // Stated bound: no channel of any pixel more than 1 level (of 255) off the exact value rounded.
    for (int channel = 0; channel < 3; ++channel)
    {
        const auto reference = referenceShrink (source, channel, w, h);
        double worst = 0.0;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
            {
                const auto c = result.getPixelAt (x, y);
                const auto got = channel == 0 ? c.getRed() : channel == 1 ? c.getGreen() : c.getBlue();
                const auto exact = juce::jlimit (0.0, 255.0, reference[(size_t) (y * w + x)]);
                worst = std::max (worst, std::abs ((double) got - exact));
                ASSERT_EQ (c.getAlpha(), 255) << x << "," << y;
            }
        EXPECT_LE (worst, 1.0) << "channel " << channel;
    }
}

TEST (ImageResize, DetailFinerThanTheResultBecomesItsAverageInsteadOfAliasing)
{
    // A one-pixel checkerboard shrunk by three: point sampling would keep black and white pixels; a
    // prefiltering resampler gives the mid grey everywhere.
    juce::Image board (juce::Image::SingleChannel, 240, 240, true);
    for (int y = 0; y < 240; ++y)
        for (int x = 0; x < 240; ++x)
            board.setPixelAt (x, y, juce::Colours::white.withAlpha ((x + y) % 2 == 0 ? 1.0f : 0.0f));

    const auto result = cmn::resizeImage (board, 80, 80);
    ASSERT_EQ (result.getFormat(), juce::Image::SingleChannel);
    for (int y = 0; y < 80; ++y)
        for (int x = 0; x < 80; ++x)
        {
            // The outermost pixels see the clamped edge repeated, which tips them a little.
            const bool edge = x == 0 || y == 0 || x == 79 || y == 79;
            ASSERT_NEAR (result.getPixelAt (x, y).getAlpha(), 127.5, edge ? 8.0 : 2.0) << x << "," << y;
        }
}

TEST (ImageResize, TransparencyStaysPremultipliedAcrossHardEdges)
{
    // An opaque white disc on a transparent ground: the filter's ringing at the rim must never leave a colour
    // channel above its alpha (which would draw as a bright fringe).
    juce::Image disc (juce::Image::ARGB, 300, 300, true);
    {
        juce::Graphics g (disc);
        g.setColour (juce::Colours::white);
        g.fillEllipse (40.0f, 40.0f, 220.0f, 220.0f);
    }
    const auto result = cmn::resizeImage (disc, 71, 71);
    const juce::Image::BitmapData data (result, juce::Image::BitmapData::readOnly);
    bool sawPartial = false;
    for (int y = 0; y < 71; ++y)
        for (int x = 0; x < 71; ++x)
        {
            const auto* p = reinterpret_cast<const juce::PixelARGB*> (data.getPixelPointer (x, y));
            ASSERT_LE (p->getRed(), p->getAlpha()) << x << "," << y;
            ASSERT_LE (p->getGreen(), p->getAlpha());
            ASSERT_LE (p->getBlue(), p->getAlpha());
            sawPartial = sawPartial || (p->getAlpha() > 0 && p->getAlpha() < 255);
        }
    EXPECT_TRUE (sawPartial) << "the rim is smoothed";
    EXPECT_EQ (result.getPixelAt (35, 35), juce::Colour (juce::Colours::white));
    EXPECT_EQ (result.getPixelAt (0, 0).getAlpha(), 0);
}
