#include <gtest/gtest.h>

#include "core/ImageResize.h"

#include <cmath>

namespace
{
// A smooth pattern (no detail finer than a few source pixels), so a good resampler reproduces its value at every
// output pixel centre closely.
double pattern (double x, double y, int channel)
{
    const auto pi = juce::MathConstants<double>::pi;
    return 128.0 + 90.0 * std::sin (2.0 * pi * x / 160.0 + channel) * std::cos (2.0 * pi * y / 120.0);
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
