/*
 * Checks how an analyser's spectrum becomes a juce::Path and how that path becomes vector drawing
 * commands. The path tests feed a sine to an analyser, build the path and compare its points with
 * positions the fixture works out separately from the same averaged data. The smoothing tests use
 * JUCE's own corner rounding as the reference and compare paths as text. The drawing tests send
 * small hand-made curves to a recording graphics context, whose command list is compared as
 * strings, so the order and number format of commands count.
 */
#include <gtest/gtest.h>

#include "support/JuceTestEnvironment.h"
#include "widgets/AnalyserFeed.h"
#include "widgets/SpectrumPaths.h"
#include "widgets/render/RecordingVectorGraphics.h"

#include <cmath>
#include <map>
#include <vector>

namespace
{
using Element = juce::Path::Iterator::PathElementType;

// Holds an element's first coordinate pair only. For a quadratic or cubic that is a control point,
// not the end point, so positions are compared only on paths made of straight lines.
struct PathPoint
{
    Element type;
    float x, y;
};

std::vector<PathPoint> pointsOf (const juce::Path& path)
{
    std::vector<PathPoint> points;
    for (juce::Path::Iterator it (path); it.next();)
        points.push_back ({it.elementType, it.x1, it.y1});
    return points;
}

// The first point has to open a sub-path: lineTo on an empty juce::Path would start from (0, 0)
// and add an unwanted segment.
juce::Path polyline (std::initializer_list<juce::Point<float>> points, bool closed = false)
{
    juce::Path p;
    bool first = true;
    for (auto pt : points)
    {
        if (first)
            p.startNewSubPath (pt);
        else
            p.lineTo (pt);
        first = false;
    }
    if (closed)
        p.closeSubPath();
    return p;
}
} // namespace

// 632.455532 is the square root of 20 * 20000, so it lies half way on a logarithmic scale. Plain
// logarithms would put 0.01 Hz at about -1.1; the expected result is held at 0.
TEST (SpectrumPosition, IsLogarithmicBetweenTheEnds)
{
    EXPECT_DOUBLE_EQ (cmn::spectrumPosition (20.0, 20.0, 20000.0), 0.0);
    EXPECT_DOUBLE_EQ (cmn::spectrumPosition (20000.0, 20.0, 20000.0), 1.0);
    EXPECT_NEAR (cmn::spectrumPosition (632.455532, 20.0, 20000.0), 0.5, 1e-9);
    EXPECT_DOUBLE_EQ (cmn::spectrumPosition (0.01, 20.0, 20000.0), 0.0) << "no logarithm of nothing";
}

//==============================================================================
class BuildSpectrumPath : public ::testing::Test
{
protected:
    // The first bin of every pixel column between 20 Hz and 20 kHz, as the column it lands in.
    std::map<int, int> expectedColumns (float width) const
    {
        // Low bins lie further apart than a pixel and leave columns empty, while many high bins
        // share one. With 48000 / 4096 = 11.72 Hz per bin and a width of 300, bin 2 (23.4 Hz)
        // lands in column 7 and bin 3 (35.2 Hz) in column 24.
        std::map<int, int> columns; // column -> bin
        const auto n = analyser->getNumSpectrumValues();
        for (int i = 0; i < n; ++i)
        {
            const auto f = (float) i * analyser->getSampleRate() / (float) analyser->getFftSize();
            // Also drops bin 0, whose frequency of 0 has no logarithm.
            if (f < 20.0f)
                continue;
            // Frequencies rise with the bin index, so no later bin can be in range.
            if (f > 20000.0f)
                break;
            const auto column = juce::roundToInt (width * std::log (f / 20.0) / std::log (1000.0));
            columns.emplace (column, i); // keeps the first
        }
        return columns;
    }

    // Maps -96 dB to the area's bottom and +12 dB to its top, 108 dB in all. A value of 0.25 is
    // about -12 dB, 84 dB above the floor: 203 - 84 * 200 / 108 = 47.4. Zero and anything below
    // -96 dB give 203.
    float yOf (int bin) const
    {
        // Held while the average is read, so the value comes from one consistent spectrum.
        const juce::ScopedLock sl (analyser->getSpectrumLock());
        const auto v = analyser->getAverage()[bin];
        const auto level = v > 0.0f ? juce::jmax (20.0 * std::log10 ((double) v), -96.0) : -96.0;
        return (float) (area.getBottom() - (level + 96.0) * area.getHeight() / 108.0);
    }

    cmn::FftAnalyser<float>::Ptr analyser = fmtest::makeManualAnalyser();
    // The origin is off zero so that a forgotten offset shows up: left is 3, right 303 and bottom
    // 203.
    juce::Rectangle<float> area{3.0f, 3.0f, 300.0f, 200.0f};
};

TEST_F (BuildSpectrumPath, HasOnePointPerPixelColumnFromTheFirstBinOfEach)
{
    fmtest::feedSine (*analyser, 100 * 48000.0 / 4096.0, 0.5f, 8); // on the centre of bin 100

    juce::Path path;
    cmn::buildSpectrumPath (*analyser, path, area, nullptr, 0.0f, 20.0f, 20000.0f, -96.0, 12.0);
    const auto points = pointsOf (path);
    const auto columns = expectedColumns (area.getWidth());

    ASSERT_EQ (points.size(), columns.size() + 2) << "the corner, the step up, then one point per column";
    EXPECT_EQ (points[0].type, Element::startNewSubPath);
    EXPECT_FLOAT_EQ (points[0].x, 3.0f);
    EXPECT_FLOAT_EQ (points[0].y, 203.0f) << "starts at the bottom-left corner";
    EXPECT_FLOAT_EQ (points[1].x, 3.0f);
    EXPECT_FLOAT_EQ (points[1].y, yOf (columns.begin()->second)) << "steps up to the first level";

    // Skips the corner and the step up, which have no column of their own. The map iterates in
    // ascending column order, the same order as the path's points.
    size_t k = 2;
    // y grows downwards, so the highest point has the smallest y. The start value lies below the
    // whole area.
    float highest = 1000.0f;
    for (const auto& [column, bin] : columns)
    {
        ASSERT_LT (k, points.size());
        EXPECT_EQ (points[k].type, Element::lineTo);
        EXPECT_FLOAT_EQ (points[k].x, 3.0f + (float) column) << "bin " << bin;
        EXPECT_FLOAT_EQ (points[k].y, yOf (bin)) << "bin " << bin;
        EXPECT_LE (points[k].y, 203.0f) << "levels below -96 dB sit on the floor";
        highest = juce::jmin (highest, points[k].y);
        ++k;
    }

    // A sine of 0.5 on a bin centre reads about 0.25 there (-12 dB): 24 dB below the top of the scale.
    EXPECT_NEAR (highest, 3.0f + 200.0f * 24.0f / 108.0f, 1.0f);
    EXPECT_LE (points.back().x, area.getRight()) << "ends at the last column at or below 20 kHz";
}

TEST_F (BuildSpectrumPath, SilenceLiesOnTheFloorAndThePeakPathFollowsThePeakHold)
{
    // An amplitude of 0 leaves no level in any bin, so the path has to stay on the floor at 203.
    fmtest::feedSine (*analyser, 1000.0, 0.0f, 6);

    juce::Path path, peak;
    cmn::buildSpectrumPath (*analyser, path, area, &peak, 0.0f, 20.0f, 20000.0f, -96.0, 12.0);
    for (const auto& p : pointsOf (path))
        EXPECT_FLOAT_EQ (p.y, 203.0f);

    const auto peakPoints = pointsOf (peak);
    ASSERT_EQ (peakPoints.size(), pointsOf (path).size() - 1) << "no corner point";
    EXPECT_EQ (peakPoints[0].type, Element::startNewSubPath);
    EXPECT_FLOAT_EQ (peakPoints[0].x, 3.0f);
}

// The fifth argument is the radius. At 0.5 the result must equal the one for 0, and at 20 it must
// equal JUCE's rounding of the unsmoothed path. The analyser isn't fed between the three calls, so
// they all see the same spectrum.
TEST_F (BuildSpectrumPath, SmoothsWithARadiusOfOneOrMore)
{
    fmtest::feedSine (*analyser, 1000.0, 0.5f, 8);

    juce::Path straight, smoothed, notSmoothed;
    cmn::buildSpectrumPath (*analyser, straight, area, nullptr, 0.0f, 20.0f, 20000.0f, -96.0, 12.0);
    cmn::buildSpectrumPath (*analyser, smoothed, area, nullptr, 20.0f, 20.0f, 20000.0f, -96.0, 12.0);
    cmn::buildSpectrumPath (*analyser, notSmoothed, area, nullptr, 0.5f, 20.0f, 20000.0f, -96.0, 12.0);

    EXPECT_EQ (notSmoothed.toString(), straight.toString());
    EXPECT_EQ (smoothed.toString(), straight.createPathWithRoundedCorners (20.0f).toString());
}

TEST_F (BuildSpectrumPath, AnUnpreparedAnalyserGivesOnlyTheCorner)
{
    cmn::FftAnalyser<float>::Ptr empty (new cmn::FftAnalyser<float>());
    juce::Path path;
    // Old content that must be gone afterwards: a builder that only appended would leave more than
    // one point.
    path.addRectangle (0, 0, 5, 5);
    cmn::buildSpectrumPath (*empty, path, area, nullptr, 20.0f, 20.0f, 20000.0f, -96.0, 12.0);
    const auto points = pointsOf (path);
    ASSERT_EQ (points.size(), 1u);
    EXPECT_EQ (points[0].type, Element::startNewSubPath);
}

//==============================================================================
TEST (SmoothPath, RoundsCornersExactlyAsJuceDoes)
{
    // On a segment 4 long, radii 20 and 2 both cut 2, half the length, while 0.5 cuts just 0.5.
    // The last case mixes straight lines, a curve and a second, closed sub-path.
    const juce::Path cases[] = {
        polyline ({{0, 100}, {0, 50}, {4, 40}, {8, 60}, {12, 20}, {300, 25}}),
        polyline ({{10, 10}, {90, 10}, {90, 90}, {10, 90}}, true), // closed, first segment straight
        polyline ({{0, 0}, {4, 0}, {8, 4}}),                       // short segments: cut at half
        polyline ({{0, 0}, {0, 0}, {5, 5}}),                       // a zero-length segment
        []
        {
            juce::Path p = polyline ({{0, 0}, {10, 0}, {10, 10}});
            p.quadraticTo (20, 10, 20, 20);
            p.lineTo (30, 20);
            p.lineTo (30, 40);
            p.startNewSubPath (50, 50);
            p.lineTo (60, 50);
            p.lineTo (60, 60);
            p.closeSubPath();
            return p;
        }(),
    };

    for (const auto radius : {20.0f, 2.0f, 0.5f})
        for (const auto& original : cases)
        {
            // smoothPath changes its argument in place, so it works on a copy and the original
            // stays available for the reference.
            auto path = original;
            cmn::smoothPath (path, 16, radius);
            EXPECT_EQ (path.toString(), original.createPathWithRoundedCorners (radius).toString())
                << "radius " << radius << ": " << original.toString();
        }
}

// JUCE's rounding also returns the path unchanged at 0.01. The limit of 1 belongs to
// buildSpectrumPath: smoothPath itself still rounds at 0.5, as the test above requires.
TEST (SmoothPath, ATinyRadiusLeavesThePathAlone)
{
    auto path = polyline ({{0, 0}, {10, 0}, {10, 10}});
    const auto before = path.toString();
    cmn::smoothPath (path, 3, 0.01f);
    EXPECT_EQ (path.toString(), before);
}

//==============================================================================
class DrawCurve : public ::testing::Test
{
protected:
    // Clears the recorder first, so the returned list holds the commands of this one call and can
    // be indexed from 0.
    juce::StringArray draw (const juce::Path& path, cmn::CurveDrawing drawing)
    {
        vg.clear();
        cmn::drawCurve (vg, path, drawing, plot);
        return vg.describe();
    }

    cmn::RecordingVectorGraphics vg;
    juce::Rectangle<float> plot{3.0f, 3.0f, 100.0f, 50.0f};
    // Its bounding box runs from (3, 20) to (103, 53), which gives the gradient its centre x of 53
    // and its upper end of 20.
    juce::Path curve = polyline ({{3, 53}, {3, 30}, {50, 20}, {103, 40}});
    juce::Colour stroke{0xbf808080}, fill{0x80808080};
};

TEST_F (DrawCurve, FillsDownToTheBaselineWithAFadingGradientThenStrokes)
{
    // Flags 10: filled, with the gradient, towards the bottom.
    const auto commands = draw (curve, {stroke, fill, 2.0f, true, true, false});
    // The outline starts on the baseline under the first point, here the same place, hence 3 53
    // twice. There is a single beginPath, so the stroke follows the closed outline too, baseline
    // included.
    const juce::StringArray expected{
        "beginPath", "moveTo 3 53", "lineTo 3 53", "lineTo 3 30", "lineTo 50 20", "lineTo 103 40", "lineTo 103 53",
        "closePath",
        // From the curve's highest point (box top 20) to transparent at the baseline, at the box's centre.
        "fillPaint linearGradient 53 20 53 53 80808080 00808080", "fill", "strokeColour bf808080", "strokeWidth 2",
        "pathWinding solid", "stroke"};
    EXPECT_EQ (commands, expected) << commands.joinIntoString ("\n");
}

TEST_F (DrawCurve, WithoutFlagsOnlyStrokes)
{
    const auto commands = draw (curve, {juce::Colour (0x80a1292a), fill, 4.0f, false, false, false});
    // Without a fill the curve stays open: no baseline points and no closePath.
    const juce::StringArray expected{"beginPath",     "moveTo 3 53",       "lineTo 3 30",
                                     "lineTo 50 20",  "lineTo 103 40",     "strokeColour 80a1292a",
                                     "strokeWidth 4", "pathWinding solid", "stroke"};
    EXPECT_EQ (commands, expected) << commands.joinIntoString ("\n");
}

TEST_F (DrawCurve, TowardsTheTopFillsUpwardsFadingUpwards)
{
    // Flags 11: the baseline is the plot's top, the gradient runs from the box bottom up to it.
    const auto commands = draw (curve, {stroke, fill, 2.0f, true, true, true});
    // Entry 0 is beginPath, so the outline's first point is entry 1.
    EXPECT_EQ (commands[1], "moveTo 3 3");
    EXPECT_TRUE (commands.contains ("lineTo 103 3"));
    EXPECT_TRUE (commands.contains ("fillPaint linearGradient 53 53 53 3 80808080 00808080"))
        << commands.joinIntoString ("\n");

    // Flag 1 alone: a solid fill.
    const auto solid = draw (curve, {stroke, fill, 2.0f, true, false, true});
    EXPECT_TRUE (solid.contains ("fillColour 80808080")) << solid.joinIntoString ("\n");
}

TEST_F (DrawCurve, DrawsNothingWithoutASegmentOrWithoutColour)
{
    juce::Path startOnly;
    // A start point with no segment is also what buildSpectrumPath leaves for an unprepared
    // analyser.
    startOnly.startNewSubPath (3, 40);
    EXPECT_TRUE (draw (startOnly, {stroke, fill, 2.0f, true, true, false}).isEmpty());
    EXPECT_TRUE (draw (curve, {juce::Colour (0x00a1292a), juce::Colour(), 2.0f, false, false, false}).isEmpty());

    // A transparent stroke with a fill: only the fill.
    const auto fillOnly = draw (curve, {juce::Colour (0x00ffffff), fill, 2.0f, true, false, false});
    // contains compares whole entries, so "fillColour 80808080" doesn't count as "fill".
    EXPECT_FALSE (fillOnly.contains ("stroke"));
    EXPECT_TRUE (fillOnly.contains ("fill"));
}

TEST_F (DrawCurve, QuadraticSegmentsBecomeCubicsAndClosedOutlinesAlternateWinding)
{
    juce::Path p;
    p.startNewSubPath (0, 30);
    p.quadraticTo (30, 0, 60, 30);
    p.closeSubPath();
    const auto commands = draw (p, {stroke, juce::Colour(), 1.0f, false, false, false});
    // Each cubic control point lies two thirds of the way from an end to the quadratic one: from
    // (0, 30) towards (30, 0) gives (20, 10), from (60, 30) gives (40, 10).
    EXPECT_EQ (commands[2], "bezierTo 20 10 40 10 60 30");
    EXPECT_EQ (commands[3], "closePath");
    EXPECT_EQ (commands[4], "pathWinding solid");
}
