#pragma once

#include "chain/FftAnalyser.h"
#include "widgets/render/VectorGraphics.h"

#include <juce_graphics/juce_graphics.h>

namespace cmn
{
/** Where a frequency lies on a logarithmic axis from minHz (0) to maxHz (1); 0 for f <= 0.01 Hz. */
double spectrumPosition (double f, double minHz, double maxHz) noexcept;

/** Turns the analyser's averaged spectrum into a curve over the area, one point per pixel column.

    The curve starts at the area's bottom-left corner, steps up to the first level and then has one point for
    each pixel column that holds a bin between minHz and maxHz (the lowest bin of a column wins); levels are
    in dB, floored at minDb, on a linear axis from minDb (bottom) to maxDb (top). With a peak path and the
    analyser's peak hold on, the peak-hold values go into it the same way (without the corner). When the
    smoothing radius is 1 or more the corners are rounded (smoothPath). When the analyser computes no
    spectrum the paths keep what they held. Reads the analyser under its spectrum lock; storage is reserved
    ahead, so rebuilding at an unchanged size allocates nothing.
*/
void buildSpectrumPath (FftAnalyser<float>& analyser, juce::Path& path, juce::Rectangle<float> area,
                        juce::Path* peakPath, float smoothingRadius, float minHz, float maxHz, double minDb,
                        double maxDb);

/** Rounds the corners between straight segments, exactly as juce::Path::createPathWithRoundedCorners does
    (each corner cut back on both segments by the radius, at most half a segment, and joined by a quadratic
    curve through the corner), but into storage that is reused from call to call. numPoints only sizes it. */
void smoothPath (juce::Path& path, int numPoints, float radius);

/** How drawCurve() fills and strokes a curve. */
struct CurveDrawing
{
    juce::Colour strokeColour, fillColour;
    float strokeWidth = 1.0f;
    bool fill = false;       // fill between the curve and the baseline
    bool gradient = false;   // fade the fill from the curve's far edge to transparent at the baseline
    bool towardsTop = false; // the baseline is the top of the fill area instead of its bottom
};

/** Puts a curve on the vector layer: closed down (or up) to the baseline of the fill area and filled, then
    stroked along the same outline. Draws nothing for a path without a segment or with both colours
    transparent. Quadratic segments become cubics. Only the last sub-path of the curve is drawn. */
void drawCurve (VectorGraphics& vg, const juce::Path& path, const CurveDrawing& drawing,
                juce::Rectangle<float> fillArea);
} // namespace cmn
