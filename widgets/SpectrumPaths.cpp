/*
 * Turns an analyser's values into a pixel curve over a logarithmic frequency axis and a decibel
 * axis, rounds its corners and draws it with vector graphics. Building ends by handing the fresh
 * path to the smoothing step; drawing is a separate step that takes a finished path and leaves it
 * unchanged. The analyser's spectrum lock covers the reading of its values but is released before
 * smoothing, which works on the path alone. Smoothing keeps its scratch lists per thread, so two
 * threads can smooth different paths at once.
 */
#include "widgets/SpectrumPaths.h"

#include <cmath>
#include <vector>

namespace cmn
{
// Gives 0 at minHz and 1 at maxHz, with equal frequency ratios equally far apart: 200 Hz between
// 20 and 20000 Hz is log 10 / log 1000, a third of the way. Frequencies from 0.01 Hz down return
// 0, which keeps zero out of the logarithm; others below minHz come out negative.
double spectrumPosition (double f, double minHz, double maxHz) noexcept
{
    return f > 0.01 ? std::log (f / minHz) / std::log (maxHz / minHz) : 0.0;
}

void buildSpectrumPath (FftAnalyser<float>& analyser, juce::Path& path, juce::Rectangle<float> area,
                        juce::Path* peakPath, float smoothingRadius, float minHz, float maxHz, double minDb,
                        double maxDb)
{
    const auto flags = analyser.getAnalysisFlags();
    // Leaves both paths untouched, so a caller that draws them anyway shows the previous curve.
    if ((flags & FftAnalyser<float>::computeSpectrum) == 0)
        return;

    int linesAdded = 0;
    bool peakBuilt = false;
    {
        // Held from fetching the pointers to the last read through them, so values, size and
        // sample rate belong together.
        const juce::ScopedLock sl (analyser.getSpectrumLock());

        const auto* values = analyser.getAverage();
        const auto* peaks = analyser.getPeakHold();
        const auto fftSize = analyser.getFftSize();
        // A count of 0 skips the loop, and with it the null pointer and the division by fftSize;
        // the path then holds a start point and no segment, which drawCurve ignores.
        const auto n = values != nullptr && fftSize > 0 ? analyser.getNumSpectrumValues() : 0;
        const auto sampleRate = analyser.getSampleRate();

        path.clear();
        path.preallocateSpace (3 * n + 12);

        auto* peak = (peakPath != nullptr && (flags & FftAnalyser<float>::keepPeakHold) != 0 && peaks != nullptr)
                         ? peakPath
                         : nullptr;
        if (peak != nullptr)
        {
            peak->clear();
            peak->preallocateSpace (3 * n + 12);
            peakBuilt = true;
        }

        const auto bottom = (double) area.getY() + (double) area.getHeight();
        const auto yScale = (double) area.getHeight() / (maxDb - minDb);
        const auto yOf = [&] (float v)
        {
            // Zero and negative values have no logarithm and go to minDb, the bottom edge. Levels
            // above maxDb are not limited and land above the area: with -96 to 12 dB over 108
            // pixels, a value of 1.0 lies 96 pixels above the bottom.
            const auto level = v > 0.0f ? juce::jmax (20.0 * std::log10 ((double) v), minDb) : minDb;
            return (float) (bottom - (level - minDb) * yScale);
        };

        // The curve starts in the bottom left corner, so its first segment rises along the left
        // edge; the peak curve below starts at its own level instead.
        path.startNewSubPath (area.getX(), area.getY() + area.getHeight());

        // -1 means that no bin has been placed yet.
        int lastColumn = -1;
        for (int i = 0; i < n; ++i)
        {
            const auto f = (float) i * sampleRate / (float) fftSize;
            if (f < minHz)
                continue;
            if (f > maxHz)
                break;

            // High bins crowd together on the logarithmic axis, so many round to the same column;
            // skipping them keeps x strictly rising and the path about as long as the area is
            // wide.
            const auto column = juce::roundToInt ((double) area.getWidth() * spectrumPosition (f, minHz, maxHz));
            if (column <= lastColumn)
                continue; // the first bin of a pixel column wins

            const auto x = area.getX() + (float) column;
            const auto y = yOf (values[i]);
            // Extends the first bin's level flat to the left edge. At 48000 Hz and 4096 points,
            // bin 2 (23.4 Hz) is the first above 20 Hz and falls on column 14 of 600, which would
            // otherwise leave a slope from the corner.
            if (lastColumn < 0)
                path.lineTo (area.getX(), y);
            path.lineTo (x, y);

            if (peak != nullptr)
            {
                const auto yPeak = yOf (peaks[i]);
                if (lastColumn < 0)
                    peak->startNewSubPath (area.getX(), yPeak);
                peak->lineTo (x, yPeak);
            }

            lastColumn = column;
            ++linesAdded;
        }
    }

    if (smoothingRadius >= 1.0f)
    {
        smoothPath (path, linesAdded, smoothingRadius);
        // A peak path that was not rebuilt in this call must not be smoothed again, since each
        // pass would round it further.
        if (peakBuilt)
            smoothPath (*peakPath, linesAdded, smoothingRadius);
    }
}

//==============================================================================
namespace
{
struct Element
{
    juce::Path::Iterator::PathElementType type;
    juce::Point<float> p1, p2, p3;

    // Returns a reference because smoothPath moves end points of elements it has already stored.
    juce::Point<float>& end() noexcept
    {
        using T = juce::Path::Iterator::PathElementType;
        return type == T::quadraticTo ? p2 : (type == T::cubicTo ? p3 : p1);
    }
};

// The storage of both element lists stays with the thread (the OpenGL render thread in practice).
std::vector<Element>& inputElements()
{
    thread_local std::vector<Element> v;
    return v;
}

std::vector<Element>& outputElements()
{
    thread_local std::vector<Element> v;
    return v;
}

juce::Point<float> cutBack (juce::Point<float> join, juce::Point<float> other, double length, float radius)
{
    // The limit of one half keeps the cuts at both ends of a segment from crossing. With radius
    // 20, a length of 100 gives 0.2, a length of 10 the midpoint. The length must be above zero,
    // which the callers check.
    const auto proportion = juce::jmin (0.5, (double) radius / length);
    return {(float) (join.x + (other.x - join.x) * proportion), (float) (join.y + (other.y - join.y) * proportion)};
}

double lengthOf (juce::Point<float> a, juce::Point<float> b)
{
    return std::hypot ((double) (a.x - b.x), (double) (a.y - b.y));
}
} // namespace

void smoothPath (juce::Path& path, int numPoints, float radius)
{
    using T = juce::Path::Iterator::PathElementType;

    if (radius <= 0.01f)
        return;

    auto& in = inputElements();
    auto& out = outputElements();
    // Clearing keeps the capacity, so later paths of similar size need no new allocation.
    in.clear();
    out.clear();

    for (juce::Path::Iterator it (path); it.next();)
        in.push_back ({it.elementType, {it.x1, it.y1}, {it.x2, it.y2}, {it.x3, it.y3}});

    // Corners are measured on the input's original points, because ends in the output list may
    // already have been cut back.
    const auto endOf = [&in] (size_t i) { return in[i].end(); };
    const auto setLastEnd = [&out] (juce::Point<float> p)
    {
        if (!out.empty())
            out.back().end() = p;
    };

    // Where the current subpath starts in each list; the indices drift apart as curves are
    // inserted into the output.
    size_t startIn = 0, startOut = 0;
    bool lastWasLine = false, firstWasLine = false;

    for (size_t i = 0; i < in.size(); ++i)
    {
        const auto& e = in[i];

        switch (e.type)
        {
        case T::startNewSubPath:
            startIn = i;
            startOut = out.size();
            out.push_back (e);
            lastWasLine = false;
            firstWasLine = i + 1 < in.size() && in[i + 1].type == T::lineTo;
            break;

        case T::lineTo:
        case T::closePath:
        {
            const bool isLine = e.type == T::lineTo;
            const auto end = isLine ? e.p1 : endOf (startIn);
            const auto start = i >= 2 ? endOf (i - 2) : juce::Point<float>();
            const auto join = i >= 1 ? endOf (i - 1) : juce::Point<float>();

            if (lastWasLine)
            {
                // Two straight segments meet here. For (0,0), (100,0), (100,100) and radius 20,
                // the stored line is shortened to (80,0), a curve bends around (100,0) to
                // (100,20), and a new line runs to (100,100). A zero length has no direction, so
                // that side is left alone.
                if (const auto len1 = lengthOf (start, join); len1 > 0)
                    setLastEnd (cutBack (join, start, len1, radius));

                if (const auto len2 = lengthOf (end, join); len2 > 0)
                    out.push_back ({T::quadraticTo, join, cutBack (join, end, len2, radius), {}});

                out.push_back ({T::lineTo, end, {}, {}});
            }
            else if (isLine)
            {
                out.push_back ({T::lineTo, end, {}, {}});
                lastWasLine = true;
            }

            if (!isLine)
            {
                // The corner at the start of a closed outline whose first segment is straight.
                if (firstWasLine)
                {
                    const auto before = i >= 1 ? endOf (i - 1) : juce::Point<float>();
                    const auto corner = end;
                    const auto after = endOf (startIn + 1);

                    if (const auto len1 = lengthOf (before, corner); len1 > 0)
                        setLastEnd (cutBack (corner, before, len1, radius));

                    if (const auto len2 = lengthOf (after, corner); len2 > 0)
                    {
                        const auto rounded = cutBack (corner, after, len2, radius);
                        out.push_back ({T::quadraticTo, corner, rounded, {}});
                        // Moves the outline's start to where its rounding ends, or the closing
                        // line would run back to the sharp corner. A closed square from (0,0) with
                        // side 100 and radius 20 ends its last edge at (0,20), curves to (20,0)
                        // and now starts there.
                        out[startOut].p1 = rounded;
                    }
                }

                out.push_back ({T::closePath, {}, {}, {}});
            }
            break;
        }

        case T::quadraticTo:
        case T::cubicTo:
            // Existing curves pass through unchanged, and a line that follows one is not rounded
            // against it.
            lastWasLine = false;
            out.push_back (e);
            break;
        }
    }

    // The path can be overwritten now because its elements were copied out first; numPoints just
    // sizes the reservation.
    path.clear();
    path.preallocateSpace (5 * juce::jmax (0, numPoints));
    for (const auto& e : out)
    {
        switch (e.type)
        {
        case T::startNewSubPath:
            path.startNewSubPath (e.p1);
            break;
        case T::lineTo:
            path.lineTo (e.p1);
            break;
        case T::quadraticTo:
            path.quadraticTo (e.p1, e.p2);
            break;
        case T::cubicTo:
            path.cubicTo (e.p1, e.p2, e.p3);
            break;
        case T::closePath:
            path.closeSubPath();
            break;
        }
    }
}

//==============================================================================
void drawCurve (VectorGraphics& vg, const juce::Path& path, const CurveDrawing& drawing,
                juce::Rectangle<float> fillArea)
{
    using T = juce::Path::Iterator::PathElementType;

    bool hasSegment = false;
    for (juce::Path::Iterator it (path); it.next();)
        if (it.elementType == T::lineTo || it.elementType == T::quadraticTo || it.elementType == T::cubicTo)
        {
            hasSegment = true;
            break;
        }

    if (!hasSegment || (drawing.strokeColour.getAlpha() == 0 && drawing.fillColour.getAlpha() == 0))
        return;

    const auto baseline = drawing.towardsTop ? fillArea.getY() : fillArea.getBottom();

    // The box grows by the points the segments name first (for curves: their first control point).
    juce::Point<float> boxMin (20000.0f, 20000.0f), boxMax (-20000.0f, -20000.0f);
    const auto grow = [&] (juce::Point<float> p)
    {
        boxMin = {juce::jmin (boxMin.x, p.x), juce::jmin (boxMin.y, p.y)};
        boxMax = {juce::jmax (boxMax.x, p.x), juce::jmax (boxMax.y, p.y)};
    };

    juce::Point<float> current;
    bool lastWasClose = false;
    bool nextIsHole = false;

    for (juce::Path::Iterator it (path); it.next();)
    {
        lastWasClose = false;
        switch (it.elementType)
        {
        case T::startNewSubPath:
            vg.beginPath();
            if (drawing.fill)
            {
                // A filled curve starts on the baseline at its first x, so that closing it
                // encloses the area between curve and baseline.
                vg.moveTo (it.x1, baseline);
                vg.lineTo (it.x1, it.y1);
            }
            else
            {
                vg.moveTo (it.x1, it.y1);
            }
            current = {it.x1, it.y1};
            grow (current);
            break;

        case T::lineTo:
            vg.lineTo (it.x1, it.y1);
            current = {it.x1, it.y1};
            grow (current);
            break;

        case T::quadraticTo:
        {
            const juce::Point<float> c (it.x1, it.y1), e (it.x2, it.y2);
            // Raises the quadratic to the equivalent cubic, whose control points lie two thirds of
            // the way to the quadratic's. From (0,0) around (30,30) to (60,0) they are (20,20) and
            // (40,20).
            const auto c1 = current + (c - current) * (2.0f / 3.0f);
            const auto c2 = e + (c - e) * (2.0f / 3.0f);
            vg.bezierTo (c1.x, c1.y, c2.x, c2.y, e.x, e.y);
            current = e;
            grow (c);
            break;
        }

        case T::cubicTo:
            vg.bezierTo (it.x1, it.y1, it.x2, it.y2, it.x3, it.y3);
            current = {it.x3, it.y3};
            grow ({it.x1, it.y1});
            break;

        case T::closePath:
            vg.closePath();
            vg.pathWinding (nextIsHole ? VectorGraphics::Winding::hole : VectorGraphics::Winding::solid);
            nextIsHole = !nextIsHole;
            lastWasClose = true;
            break;
        }
    }

    // An open curve drops from its last point to the baseline and closes along it; an outline that
    // closed itself needs no such edge.
    if (drawing.fill && !lastWasClose)
    {
        vg.lineTo (current.x, baseline);
        vg.closePath();
    }

    // Distance from the baseline to the farthest point of the box. A curve lying on the baseline
    // gives 0 and gets no fill, but can still be stroked.
    const auto fillHeight = drawing.towardsTop ? boxMax.y - fillArea.getY() : fillArea.getBottom() - boxMin.y;
    if (drawing.fill && drawing.fillColour.getAlpha() != 0 && boxMax.x - boxMin.x > 0.0f && fillHeight > 0.0f)
    {
        if (drawing.gradient)
        {
            const auto centreX = (boxMin.x + boxMax.x) * 0.5f;
            // The full fill colour sits at the curve's farthest point from the baseline, so the
            // fade spans the curve's actual height rather than the whole area.
            const auto farEdge = drawing.towardsTop ? boxMax.y : boxMin.y;
            vg.fillPaint (VectorGraphics::linearGradient (centreX, farEdge, centreX, baseline, drawing.fillColour,
                                                          drawing.fillColour.withAlpha ((juce::uint8) 0)));
        }
        else
        {
            vg.fillColour (drawing.fillColour);
        }
        vg.fill();
    }

    if (drawing.strokeWidth > 0.0f && drawing.strokeColour.getAlpha() != 0)
    {
        vg.strokeColour (drawing.strokeColour);
        vg.strokeWidth (drawing.strokeWidth);
        vg.pathWinding (VectorGraphics::Winding::solid);
        vg.stroke();
    }
}
} // namespace cmn
