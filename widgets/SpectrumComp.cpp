/*
 * Draws live spectrum curves and level timelines over a dB and frequency grid, and a panel that
 * puts the axis texts around them. resized() works out the plot area, the grid lines and the
 * labels; render() then draws each frame from those results, building a curve again when its
 * analyser reports new data or the size has changed. The two share their state under renderLock,
 * which render() holds for the whole frame. Captions, and the grid if so chosen, come from paint()
 * instead. The panel reads the finished labels back from the display and shifts them into its own
 * coordinates.
 */
#include "widgets/SpectrumComp.h"

#include "look/Fonts.h"
#include "plugin/PluginProcessor.h"
#include "widgets/SpectrumPaths.h"
#include "widgets/render/RenderManager.h"
#include "widgets/render/VectorGraphics.h"

#include <algorithm>
#include <cstdio>

namespace cmn
{
namespace
{
constexpr float labelSpacing = 40.0f;     // a dB gap wider than this gets a label in its middle
constexpr float frequencySpacing = 30.0f; // a frequency gap wider than this gets a line in its middle
constexpr float subdivisionAlpha = 0.55f;
constexpr float frequencyLineAlpha = 0.3f;
constexpr int plotInset = 3;

// A path that merely starts or closes sub-paths is not empty as a container, yet has nothing to
// draw.
bool hasSegment (const juce::Path& path)
{
    for (juce::Path::Iterator it (path); it.next();)
        if (it.elementType != juce::Path::Iterator::startNewSubPath &&
            it.elementType != juce::Path::Iterator::closePath)
            return true;
    return false;
}
} // namespace

SpectrumComp::SpectrumComp (DisplayHost& hostToUse, SpectrumCreateParams params)
    : options (params)
    , inputSpectrum (params.inputSpectrum && hostToUse.getPluginProcessor().inputAnalyser != nullptr)
    , outputSpectrum (params.outputSpectrum && hostToUse.getPluginProcessor().outputAnalyser != nullptr)
    , host (hostToUse)
    , processor (hostToUse.getPluginProcessor())
{
    // withAlpha() replaces whatever alpha the caller's colour had: the input is stroked at about
    // 75% (0xbf of 0xff) and both fills are at 50%, while the output's stroke keeps the caller's
    // alpha.
    inputStyle = {params.inputColour.withAlpha ((juce::uint8) 0xbf), params.inputColour.withAlpha ((juce::uint8) 0x80),
                  2.0f, 20.0f, 10};
    outputStyle = {params.outputColour, params.outputColour.withAlpha ((juce::uint8) 0x80), 2.0f, 20.0f, 10};

    // A new spectrum is drawn in the next frame, which the analyser's thread asks for.
    const auto requestFrame = [&manager = host.getRenderManager()] { manager.requestFrame(); };
    // The callback holds the render manager by reference, so the manager must outlive the clients.
    if (inputSpectrum)
        inputClient = std::make_unique<FftAnalyser<float>::Client> (processor.inputAnalyser.get(), requestFrame);
    if (outputSpectrum)
        outputClient = std::make_unique<FftAnalyser<float>::Client> (processor.outputAnalyser.get(), requestFrame);

    if (options.inputTimeline)
    {
        inputReader = std::make_unique<LevelMeasurer::LevelReader> (processor.inputLevelMeasurer.get());
        // The timeline fetches its levels through this object's reader, so the reader has to live
        // as long as the timeline does.
        inputTimeline = std::make_unique<LevelMeterTimeline> ([this] { return readLevel (inputReader.get()); });
    }
    if (options.outputTimeline)
    {
        outputReader = std::make_unique<LevelMeasurer::LevelReader> (processor.outputLevelMeasurer.get());
        outputTimeline = std::make_unique<LevelMeterTimeline> ([this] { return readLevel (outputReader.get()); });
    }

    setOpaque (true);
    // Last, because a frame may call render() from here on and needs the styles, clients and
    // timelines in place.
    host.getRenderManager().registerNvgRenderer (this);
}

SpectrumComp::~SpectrumComp()
{
    // First, so that no frame draws a display that is coming apart.
    host.getRenderManager().unregisterNvgRenderer (this);

    // Each timeline goes before the reader its callback uses.
    outputTimeline.reset();
    outputReader.reset();
    inputTimeline.reset();
    inputReader.reset();

    for (auto* client : {&outputClient, &inputClient})
        if (auto& c = *client; c != nullptr)
        {
            // The analyser's thread calls its clients back, so each one is taken off the analyser
            // before it is freed.
            if (c->analyser != nullptr)
                c->analyser->removeClient (*c);
            c.reset();
        }
}

float SpectrumComp::readLevel (LevelMeasurer::LevelReader* reader)
{
    return reader != nullptr ? reader->readLevel() : LevelMeasurer::noLevelDb;
}

LevelMeterTimeline* SpectrumComp::getTimeline (bool output) const noexcept
{
    return output ? outputTimeline.get() : inputTimeline.get();
}

juce::Rectangle<int> SpectrumComp::getPlotArea() const
{
    const juce::ScopedLock sl (renderLock);
    return plot;
}

float SpectrumComp::getZeroDbY() const
{
    const juce::ScopedLock sl (renderLock);
    return zeroDbY;
}

// Colours, flags and stroke width show in the next frame. The smoothing radius is used while a
// curve is built, so it shows once new data or a resize has the curve built again. The inner block
// releases the lock before the frame is requested.
void SpectrumComp::setCurveStyle (bool output, const CurveStyle& style)
{
    {
        const juce::ScopedLock sl (renderLock);
        (output ? outputStyle : inputStyle) = style;
    }
    host.getRenderManager().requestFrame();
}

SpectrumComp::CurveStyle SpectrumComp::getCurveStyle (bool output) const
{
    const juce::ScopedLock sl (renderLock);
    return output ? outputStyle : inputStyle;
}

//==============================================================================
juce::String SpectrumComp::makeDbLabelText (double value)
{
    const auto rounded = juce::roundToInt (value);
    // Just a value still above zero after rounding needs a sign added: 6.2 gives "+6", 0.4 gives
    // "0", and a negative number brings its own.
    return rounded > 0 ? "+" + juce::String (rounded) : juce::String (rounded);
}

float SpectrumComp::frequencyX (float f) const
{
    return (float) plot.getX() + (float) plot.getWidth() * (float) spectrumPosition (f, minHz, maxHz);
}

SpectrumComp::DbLabel SpectrumComp::makeLabel (int depth, double value, float alpha) const
{
    // The height uses the value limited to labelFloorDb, the text the value itself, so labels
    // below the floor share the floor's height.
    const auto v = juce::jmax (value, (double) labelFloorDb);
    DbLabel label;
    label.depth = depth;
    label.value = value;
    // Linear from maxDb at the plot's top to minDb at its bottom. With a range of +12 to -60 and a
    // plot 288 high from y = 3, 0 dB lies at 3 + 288 * 12 / 72 = 51.
    label.y = (float) ((double) plot.getY() + (double) plot.getHeight() * (v - maxDb) / ((double) minDb - maxDb));
    label.text = makeDbLabelText (value);
    label.alpha = alpha;
    return label;
}

// Inserts a label and keeps halving the gaps beside it, in dB, until none is wider than
// labelSpacing. With +12 at y = 3, 0 at 51 and -60 at 291, the upper gap of 48 gets a label at +6
// and stops at 24. The lower gap of 240 gets -30, then -15 and -45, then the middles of the four
// 60 pixel gaps left. Each level has 0.55 of the alpha before it. The list must still run from
// high to low, so this has to come before the sort by depth.
float SpectrumComp::addDbLabel (int depth, double value, float alpha)
{
    // The labels run from the highest value down while they are built; the new one goes between the first
    // pair it lies strictly between.
    size_t at = 0;
    for (; at + 1 < dbLabels.size(); ++at)
        if (dbLabels[at].value > value && value > dbLabels[at + 1].value)
            break;

    const auto label = makeLabel (depth, value, alpha);
    if (at + 1 >= dbLabels.size())
        return label.y; // no place between two labels (a range without 0 dB): leave it out

    dbLabels.insert (dbLabels.begin() + (std::ptrdiff_t) (at + 1), label);
    // Copies, not references: the calls below insert into the same vector, which moves its
    // elements and may reallocate it.
    const auto prev = dbLabels[at];
    const auto next = dbLabels[at + 2];

    if (label.y - prev.y > labelSpacing)
        addDbLabel (depth + 1, (prev.value + value) / 2.0, alpha * subdivisionAlpha);
    if (next.y - label.y > labelSpacing)
        addDbLabel (depth + 1, (value + next.value) / 2.0, alpha * subdivisionAlpha);

    return label.y;
}

// Puts a line at the middle frequency without testing the width first, then splits both halves
// again if the upper one is wide enough in pixels. Between 1000 and 2000 Hz the line is at 1500;
// if 1500 to 2000 covers more than 30 pixels, 1250 and 1750 follow, fainter by 0.55.
void SpectrumComp::addFrequencyLines (int depth, float lo, float hi, float alpha)
{
    const auto mid = lo + (hi - lo) * 0.5f;
    const auto a = alpha * subdivisionAlpha;
    frequencyLines.push_back ({depth, mid, frequencyX (mid), a});

    const auto gap =
        (double) plot.getWidth() * (spectrumPosition (hi, minHz, maxHz) - spectrumPosition (mid, minHz, maxHz));
    if (gap > frequencySpacing)
    {
        // jmax keeps either half from running backwards when rounding puts the middle outside its
        // ends.
        addFrequencyLines (depth + 1, lo, juce::jmax (mid, lo), a);
        addFrequencyLines (depth + 1, mid, juce::jmax (hi, mid), a);
    }
}

void SpectrumComp::resized()
{
    // The next frame draws the new size; asked for once the lock is released.
    const juce::ScopeGuard requestFrame{[this] { host.getRenderManager().requestFrame(); }};
    // Locals are destroyed in reverse order, so this lock is released before the guard above
    // requests the frame; swapping the two would request it under the lock. The early return for
    // an empty size requests a frame as well.
    const juce::ScopedLock sl (renderLock);

    const auto w = getWidth(), h = getHeight();
    size = getLocalBounds();
    // 300 by 200 leaves a plot of 294 by 194 at (3, 3); a component smaller than the insets gets
    // an empty plot, not a negative one.
    plot = {plotInset, plotInset, juce::jmax (0, w - 2 * plotInset), juce::jmax (0, h - 2 * plotInset)};
    // Tells drawCurve() to build the paths again even if the analyser has nothing new.
    curvesOutOfDate = true;

    const juce::Range<float> levels (minDb, juce::jmax (maxDb, minDb));
    for (auto* timeline : {inputTimeline.get(), outputTimeline.get()})
        if (timeline != nullptr)
            timeline->setArea (plot, levels);
    // The hook runs under renderLock and before the grid is built: zeroDbY, the labels and the
    // frequency lines still belong to the previous size here. The lock is re-entrant, so the hook
    // may call getPlotArea().
    if (resizeHook)
        resizeHook (*this, plot, levels);

    if (w <= 0 || h <= 0)
        return; // the grid built for the last real size stays

    {
        // Taken inside renderLock; code that needs both must keep this order, or two threads can
        // block each other. render() reads the labels under renderLock alone, which is enough
        // because they are changed under both.
        const juce::ScopedLock ll (labelLock);
        dbLabels.clear();
        // The two ends come first, since addDbLabel() places a label between an existing pair.
        dbLabels.push_back (makeLabel (0, maxDb, 1.0f));
        dbLabels.push_back (makeLabel (0, minDb, 1.0f));
        // The finer labels all come from this call. The height comes back even when 0 dB gets no
        // label of its own, so zeroDbY is set in either case.
        zeroDbY = addDbLabel (0, 0.0, 1.0f);
        // Sorting by depth puts labels of equal alpha next to each other, so drawing sets the
        // colour once for each depth. From here on the list no longer runs from top to bottom.
        std::stable_sort (dbLabels.begin(), dbLabels.end(),
                          [] (const DbLabel& a, const DbLabel& b) { return a.depth < b.depth; });
    }

    frequencyLines.clear();
    for (auto f : gridFrequencies)
        frequencyLines.push_back ({0, f, frequencyX (f), frequencyLineAlpha});
    // Written as i + 1 < size() because size() - 1 would wrap round for an empty list.
    for (size_t i = 0; i + 1 < gridFrequencies.size(); ++i)
    {
        const auto lo = gridFrequencies[i];
        addFrequencyLines (1, lo, juce::jmax (gridFrequencies[i + 1], lo), frequencyLineAlpha);
    }
    std::stable_sort (frequencyLines.begin(), frequencyLines.end(),
                      [] (const FrequencyLine& a, const FrequencyLine& b) { return a.depth < b.depth; });
}

//==============================================================================
void SpectrumComp::excludeRendererAreas (juce::Graphics& g, juce::Component& parent)
{
    // Hidden subtrees are skipped, so what is left is shown (the window is being painted): no need to ask the
    // window itself with isShowing(), a round trip to the X server each time.
    for (auto* child : parent.getChildren())
    {
        if (!child->isVisible())
            continue;

        // Other renderers' areas are cut out of the clip, so that the captions and grid painted
        // here do not land on them. The area is converted to this component's coordinates, as the
        // child can sit anywhere under the display root.
        if (child != this && dynamic_cast<IRenderer*> (child) != nullptr)
            g.excludeClipRegion (getLocalArea (child, child->getLocalBounds()));

        excludeRendererAreas (g, *child);
    }
}

void SpectrumComp::paint (juce::Graphics& g)
{
    // Brings the clip back at the end. paintHook runs before that, so it too is kept out of the
    // areas cut away below.
    const juce::Graphics::ScopedSaveState saved (g);

    if (options.captions || options.gridDrawnByPaint)
        excludeRendererAreas (g, host.getDisplayRoot());

    if (options.captions)
    {
        g.setFont (Fonts::getFont (Fonts::bold).withHeight (captionHeight));
        const auto showsInput = inputSpectrum || options.inputTimeline;
        const auto showsOutput = outputSpectrum || options.outputTimeline;

        if (showsInput)
        {
            // A caption takes the spectrum's colour where there is one, else the timeline's.
            g.setColour (inputSpectrum ? inputStyle.strokeColour : inputTimelineStyle.strokeColour);
            g.drawText ("Input", plot.reduced (8, 8), juce::Justification::topRight, true);
        }
        if (showsOutput)
        {
            g.setColour (outputSpectrum ? outputStyle.strokeColour : outputTimelineStyle.strokeColour);
            // 20 pixels below the input's caption, and in the same place when that one is not
            // drawn.
            g.drawText ("Output", plot.reduced (8, 28), juce::Justification::topRight, true);
        }
    }

    if (options.gridDrawnByPaint)
    {
        const auto plotF = plot.toFloat();

        if (options.frequencyGrid)
        {
            int depth = -1;
            for (const auto& line : frequencyLines)
            {
                if (line.depth != depth)
                {
                    depth = line.depth;
                    g.setColour (frequencyLineColour.withAlpha (line.alpha));
                }
                g.fillRect (line.x, plotF.getY(), frequencyLineThickness, plotF.getHeight());
            }
        }

        if (options.dbGrid)
        {
            int depth = -1;
            for (const auto& label : dbLabels)
            {
                if (label.depth != depth)
                {
                    depth = label.depth;
                    g.setColour (dbLineColour.withAlpha (label.alpha * 0.75f));
                }
                // label.y includes the plot's top already; it is added once more, and the panel's labels
                // follow the lines.
                g.fillRect (plotF.getX(), plotF.getY() + label.y, plotF.getWidth(), dbLineThickness);
            }
        }
    }

    if (paintHook)
        paintHook (*this, g, plot);
}

//==============================================================================
void SpectrumComp::drawPath (VectorGraphics& vg, const juce::Path& path, juce::Colour strokeColour,
                             juce::Colour fillColour, int curveFlags, float strokeWidth)
{
    auto area = plot.toFloat();

    if ((curveFlags & fillTowardsZeroDb) != 0)
    {
        // Moves the area's top to one pixel below the 0 dB line, so that filling towards the top
        // ends there. With the plot from y = 3, 288 high, and 0 dB at 51, d is 49 and the area
        // starts at 52. jmin keeps the height from going negative when 0 dB lies below the plot.
        const auto d = juce::jmin (area.getHeight(), zeroDbY - area.getY() + 1.0f);
        area = area.withTrimmedTop (d);
        curveFlags = (curveFlags & ~fillTowardsZeroDb) | fillTowardsTop;
    }

    CurveDrawing drawing;
    drawing.strokeColour = strokeColour;
    drawing.fillColour = fillColour;
    drawing.strokeWidth = strokeWidth;
    // Any flag turns the fill on, fillGradient by itself included; with no flags just the stroke
    // is left.
    drawing.fill = curveFlags != 0;
    drawing.gradient = (curveFlags & fillGradient) != 0;
    drawing.towardsTop = (curveFlags & fillTowardsTop) != 0;
    // Qualified because the member drawCurve() hides the free function of the same name.
    cmn::drawCurve (vg, path, drawing, area);
}

void SpectrumComp::drawCurve (VectorGraphics& vg, FftAnalyser<float>::Client* client, juce::Path& path,
                              const CurveStyle& style)
{
    if (client == nullptr)
        return;

    // A curve built for another plot area is built again from the spectrum the analyser holds: after a resize a
    // silent analyser has nothing new to report, and the old curve would stay drawn at the old size.
    const auto newData = client->newData.exchange (false);
    // The mark was cleared before the spectrum is read, so data arriving during the build sets it
    // again and is drawn next time; cleared afterwards, it could be lost. A path that is still
    // empty waits for real data, whatever the size does.
    if ((newData || (curvesOutOfDate && !path.isEmpty())) && client->analyser != nullptr)
        buildSpectrumPath (*client->analyser, path, plot.toFloat(), nullptr, style.smoothingRadius, minHz, maxHz, minDb,
                           maxDb);

    // Drawn in each frame even if unchanged, as render() has just filled the background over the
    // last picture.
    drawPath (vg, path, style.strokeColour, style.fillColour, style.flags, style.strokeWidth);
}

void SpectrumComp::drawTimeline (VectorGraphics& vg, LevelMeterTimeline& timeline, const CurveStyle& style,
                                 double nowMs)
{
    if (timeline.lastPollMs == 0.0) // never updated
        timeline.lastPollMs = nowMs;

    // Frames may come faster than the timeline is polled: at 16 ms a frame, an interval of 50 ms
    // gives a new path every fourth frame. The time is set to now, not advanced by the interval,
    // so a pause is followed by one update and no catching up.
    if (nowMs - timeline.lastPollMs >= timeline.minIntervalMs)
    {
        timeline.lastPollMs = nowMs;
        const auto points = timeline.buildPath (nowMs / 1000.0);
        // With a radius below 1 the path stays as buildPath() left it.
        if (timeline.smoothingRadius >= 1.0f)
            smoothPath (timeline.getPath(), points, timeline.smoothingRadius);
    }

    if (hasSegment (timeline.getPath()))
        drawPath (vg, timeline.getPath(), style.strokeColour, style.fillColour, style.flags, style.strokeWidth);
}

void SpectrumComp::render (RenderContext& context, const juce::Rectangle<int>&)
{
    if (context.vg == nullptr)
        return;

    auto& vg = *context.vg;
    // Held to the end of the frame: resized() and setCurveStyle() wait meanwhile, and renderHook
    // runs under it, so a slow hook holds up the message thread.
    const juce::ScopedLock sl (renderLock);

    vg.beginPath();
    // Uses the size resized() stored under the lock; the component's own bounds can change on the
    // message thread during a frame.
    vg.rect (0.0f, 0.0f, (float) size.getWidth(), (float) size.getHeight());
    // A fully transparent background colour stands for the built-in dark one.
    vg.fillColour (backgroundColour.getAlpha() == 0 ? juce::Colour (0xff0e1621) : backgroundColour);
    vg.fill();

    if (!options.gridDrawnByPaint)
    {
        const auto plotF = plot.toFloat();
        // Gathers neighbours of equal depth into one path with one fill. This relies on the sort
        // in resized(): an unsorted list would still draw, but with a fill at each change of
        // depth. The last group has no successor to close it, hence the fill after the loop.
        const auto fillGroups = [&vg] (auto& lines, auto colourOf, auto addRect)
        {
            int depth = -1;
            for (const auto& line : lines)
            {
                if (line.depth != depth)
                {
                    if (depth >= 0)
                        vg.fill();
                    depth = line.depth;
                    vg.fillColour (colourOf (line));
                    vg.beginPath();
                }
                addRect (line);
            }
            if (depth >= 0)
                vg.fill();
        };

        if (options.frequencyGrid)
            fillGroups (
                frequencyLines, [this] (const FrequencyLine& l) { return frequencyLineColour.withAlpha (l.alpha); },
                [&] (const FrequencyLine& l)
                { vg.rect (l.x, plotF.getY(), frequencyLineThickness, plotF.getHeight()); });

        if (options.dbGrid)
            fillGroups (
                dbLabels, [this] (const DbLabel& l) { return dbLineColour.withAlpha (l.alpha * 0.75f); },
                [&] (const DbLabel& l)
                { vg.rect (plotF.getX(), plotF.getY() + l.y, plotF.getWidth(), dbLineThickness); });
    }

    const auto timelines =
        (options.inputTimeline && inputTimeline != nullptr) || (options.outputTimeline && outputTimeline != nullptr);
    // Without a curve or a timeline the frame ends here, so renderHook is not called either.
    if (!(inputSpectrum || outputSpectrum || timelines))
        return;

    vg.save();
    // Insets the clip by the wider spectrum stroke: with strokes of 2, a 294 by 194 plot at (3, 3)
    // is clipped to 290 by 190 at (5, 5). The timelines and renderHook draw inside the same clip,
    // until restore().
    const auto m = juce::jmax (inputStyle.strokeWidth, outputStyle.strokeWidth);
    vg.intersectScissor ((float) plot.getX() + m, (float) plot.getY() + m,
                         juce::jmax (0.0f, (float) plot.getWidth() - 2.0f * m),
                         juce::jmax (0.0f, (float) plot.getHeight() - 2.0f * m));

    drawCurve (vg, inputClient.get(), inputPath, inputStyle);
    drawCurve (vg, outputClient.get(), outputPath, outputStyle);
    // Cleared after both curves have had their turn; clearing it between them would leave the
    // output curve at the old size.
    curvesOutOfDate = false;

    if (timelines)
    {
        // One reading of the clock for both, so that input and output move in step.
        const auto now = juce::Time::getMillisecondCounterHiRes();
        if (options.inputTimeline && inputTimeline != nullptr)
            drawTimeline (vg, *inputTimeline, inputTimelineStyle, now);
        if (options.outputTimeline && outputTimeline != nullptr)
            drawTimeline (vg, *outputTimeline, outputTimelineStyle, now);

        // A timeline moves with time whatever the level does: it draws in every frame it can have.
        host.getRenderManager().requestFrame();
    }

    if (renderHook)
        renderHook (*this, context, plot);
    vg.restore();
}

//==============================================================================
SpectrumPanel::SpectrumPanel (DisplayHost& host, SpectrumCreateParams params)
    : PluginPanel (&host)
{
    setOpaque (true);
    setSize (250, 250);
    display = std::make_unique<SpectrumComp> (host, params);
    addAndMakeVisible (*display);
    setOpaque (true);
    setSize (250, 250);
}

SpectrumPanel::~SpectrumPanel()
{
    display.reset();
}

juce::String SpectrumPanel::makeFrequencyLabel (float frequency)
{
    // The C library formats the exact binary value, so a tie (1250 Hz) goes to the even digit: "1.2".
    char text[32];
    // The choice is made before rounding: 999.7 gives "1000 Hz", 2000 gives "2.0 kHz". snprintf
    // cuts a text too long for the buffer and still terminates it.
    if (frequency < 1000.0f)
        std::snprintf (text, sizeof (text), "%.0f Hz", (double) frequency);
    else
        std::snprintf (text, sizeof (text), "%.1f kHz", (double) frequency / 1000.0);
    return text;
}

void SpectrumPanel::resized()
{
    // The constructor's setSize() calls this before the display exists.
    if (display == nullptr)
        return;

    auto w = getWidth(), h = getHeight();
    const auto& options = display->getOptions();
    int left = 0;

    // The frequency texts get a strip of 20 pixels below and the dB texts 24 at the left: in a
    // panel of 250 by 250 the display is 226 by 230 at (24, 0). jmin keeps a tiny panel from
    // giving negative sizes.
    if (options.frequencyGrid)
        h -= juce::jmin (h, 20);
    if (options.dbGrid)
    {
        left = juce::jmin (w, 24);
        w -= left;
    }

    display->setBounds (left, 0, w, h);
}

std::vector<SpectrumPanel::Label> SpectrumPanel::getDbLabels() const
{
    std::vector<Label> labels;
    if (display == nullptr || !display->getOptions().dbGrid)
        return labels;

    const auto bounds = display->getBounds();
    const auto plot = display->getPlotArea();
    const auto plotTop = bounds.getY() + plot.getY();
    const auto plotBottom = plotTop + plot.getHeight();

    // resized() builds the labels on this thread too, so they cannot change while this loop runs.
    for (const auto& label : display->getDbLabels())
    {
        // Lines at odd rounded values stay without a text: -15 is skipped, -30 is written.
        if (juce::roundToInt (label.value) % 2 != 0)
            continue;

        // Centres the 13 pixel box on the line as drawn, which lies at the plot's top plus
        // label.y. For a plot top of 3 and label.y of 51 the line is at 54 and the box runs from
        // 48 to 61. The limits keep its top between the plot's edges.
        auto top = juce::jmin (plotTop + juce::jmax (0, juce::roundToInt (label.y - 6.0f)), plotBottom);
        // Without the frequency strip there is no room below, so the lowest box is raised to end
        // at the plot's bottom.
        if (!display->getOptions().frequencyGrid)
            top = juce::jmin (top, plotBottom - 13);

        labels.push_back ({label.text, {bounds.getX() - 24, top, 22, 13}});
    }
    return labels;
}

std::vector<SpectrumPanel::Label> SpectrumPanel::getFrequencyLabels() const
{
    std::vector<Label> labels;
    if (display == nullptr || !display->getOptions().frequencyGrid)
        return labels;

    const auto bounds = display->getBounds();
    const auto plot = display->getPlotArea();
    const auto& frequencies = display->getGridFrequencies();

    // The last grid frequency gets no text.
    for (size_t i = 0; i + 1 < frequencies.size(); ++i)
    {
        const auto f = frequencies[i];
        const auto t = spectrumPosition (f, display->minHz, display->maxHz);
        // The box is 50 wide, so 25 is taken off to centre it on the line: halfway along a 220
        // pixel plot at 24 + 3, x is 110 + 27 - 25 = 112 and the middle 137. jmax stops the first
        // text from sticking out left of the display.
        const auto x =
            juce::jmax (bounds.getX(), juce::roundToInt (t * plot.getWidth() + bounds.getX() + plot.getX() - 25));
        labels.push_back ({makeFrequencyLabel (f), {x, bounds.getBottom(), 50, 13}});
    }
    return labels;
}

void SpectrumPanel::paint (juce::Graphics& g)
{
    g.setColour (juce::Colour (0xff17212b));
    g.fillRect (getLocalBounds());

    if (display == nullptr)
        return;

    g.setFont (Fonts::getFont (Fonts::regular).withHeight (13.0f));
    g.setColour (juce::Colour (0x99c0c0c0));

    for (const auto& label : getDbLabels())
        g.drawText (label.text, label.box, juce::Justification::centredRight, true);

    for (const auto& label : getFrequencyLabels())
        g.drawText (label.text, label.box, juce::Justification::centred, true);

    const auto bounds = display->getBounds();
    if (display->getOptions().frequencyGrid && bounds.getWidth() > 0)
    {
        // A separator along the display's lower edge.
        g.setColour (juce::Colour (0x80c0c0c0));
        g.fillRect (bounds.getX(), bounds.getBottom(), bounds.getWidth(), 1);
    }
}
} // namespace cmn
