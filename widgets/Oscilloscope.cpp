/*
 * Draws one of two pictures, chosen at construction: the spectra of the processor's input and
 * output analysers with a frequency grid, or the sample buffer as a line across the component. A
 * resize, windowChanged() and the analyser clients' callback only ask the render manager for a
 * frame; render() later takes the size under the lock, fills the background and draws the curves.
 * paint() adds the grid and its labels, for the spectra alone. The lock guards the size, the
 * rebuild flag and the samples.
 */
#include "widgets/Oscilloscope.h"

#include "look/Fonts.h"
#include "widgets/SpectrumPaths.h"
#include "widgets/render/RenderManager.h"
#include "widgets/render/VectorGraphics.h"

#include <cmath>
#include <cstdlib>
#include <utility>

namespace
{
// buildFrequencyGrid() holds the same 20 Hz to 20 kHz span as logarithms of its own, so a change
// here has to be made there too, or grid and spectra part ways.
constexpr float analysisMinHz = 20.0f, analysisMaxHz = 20000.0f;
constexpr double analysisMinDb = -96.0, analysisMaxDb = 12.0;
constexpr float analysisSmoothing = 20.0f;
constexpr float cornerRadius = 2.0f;
} // namespace

Oscilloscope::Oscilloscope (cmn::DisplayHost& hostToUse, bool isAnalyser, juce::Colour waveform, juce::Colour analyser)
    : host (hostToUse)
    , renderManager (hostToUse.getRenderManager())
    , waveformColour (waveform)
    , analyserColour (analyser)
    , analyserMode (isAnalyser)
{
    setOpaque (true);
    setInterceptsMouseClicks (false, false);

    auto& processor = host.getPluginProcessor();
    if (analyserMode)
    {
        const auto requestFrame = [this] { renderManager.requestFrame(); };
        // The callback captures this, which is why the destructor drops both clients itself while
        // the object is still whole.
        inputClient = std::make_unique<cmn::FftAnalyser<float>::Client> (processor.inputAnalyser.get(), requestFrame);
        outputClient = std::make_unique<cmn::FftAnalyser<float>::Client> (processor.outputAnalyser.get(), requestFrame);
        buildFrequencyGrid();
    }
    else if (auto* product = dynamic_cast<FuzzMarlinProcessor*> (&processor))
    {
        // Only this processor type takes a waveform client; with another one nothing is
        // registered, and the destructor repeats the same test to undo exactly what was done here.
        product->addOscilloscopeClient (*this);
    }
}

Oscilloscope::~Oscilloscope()
{
    // First, so that no frame draws a display that is coming apart.
    renderManager.unregisterNvgRenderer (this);

    if (analyserMode)
    {
        inputClient.reset(); // each leaves its analyser's list
        outputClient.reset();
    }
    else if (auto* product = dynamic_cast<FuzzMarlinProcessor*> (&host.getPluginProcessor()))
    {
        product->removeOscilloscopeClient (*this);
    }
}

// Places the grid lines as fractions of the width on a logarithmic scale: 20 Hz is 0 and 20 kHz is
// 1, so 100 Hz lands at (4.605 - 2.996) / 6.908 = 0.233. Each label read before the loop ends adds
// one major line, which keeps the indices of gridLabels and majorGridPositions in step for
// paint().
void Oscilloscope::buildFrequencyGrid()
{
    constexpr float ln20 = 2.9957323f, ln1000 = 6.907755f;
    const auto position = [] (float f) { return (std::log (f) - ln20) / ln1000; };

    float prev = 0.0f;
    for (const auto& label : gridLabels)
    {
        // atoi stops at the first non-digit, so "1k" gives 1 and the test for 'k' makes it 1000.
        auto f = (float) std::atoi (label.toRawUTF8());
        if (label.containsChar ('k'))
            f *= 1000.0f;
        if (f >= 20000.0f)
            break;

        majorGridPositions.add (position (f));
        // Five minor lines cut the gap to the previous label into six equal steps in Hz. For the
        // first label prev is 0, but k starts at 1, so the logarithm never sees 0.
        const auto step = (f - prev) / 6.0f;
        for (int k = 1; k <= 5; ++k)
            minorGridPositions.add (position (prev + (float) k * step));
        prev = f;
    }
}

void Oscilloscope::resized()
{
    {
        const juce::ScopedLock sl (lock);
        area = getLocalBounds().toFloat();
        // Set together with the new area under one lock, so render() can't see the new size
        // without also learning that its outlines are stale.
        spectraOutOfDate = true;
    }
    renderManager.requestFrame();
}

void Oscilloscope::windowChanged() noexcept
{
    renderManager.requestFrame();
}

void Oscilloscope::paint (juce::Graphics& g)
{
    // Once started is set, the background is left to render(), which fills the same colour before
    // its curves.
    if (!started)
        g.fillAll (juce::Colour (backgroundArgb));

    if (!analyserMode)
        return;

    const auto w = (float) getWidth(), h = (float) getHeight();
    const auto grey = juce::Colours::grey;
    // The grid lines fade towards their ends: alpha 0x1a at top and bottom, 0x26 between 20% and
    // 80% of the height.
    juce::ColourGradient gradient (grey.withAlpha ((juce::uint8) 0x1a), 0.0f, 0.0f, grey.withAlpha ((juce::uint8) 0x1a),
                                   0.0f, h, false);
    gradient.addColour (0.2, grey.withAlpha ((juce::uint8) 0x26));
    gradient.addColour (0.8, grey.withAlpha ((juce::uint8) 0x26));

    for (const auto* positions : {&majorGridPositions, &minorGridPositions})
    {
        g.setGradientFill (gradient);
        for (auto p : *positions)
            g.drawLine (p * w, 0.0f, p * w, h, 1.0f);
    }

    const auto font = cmn::Fonts::fontFor (&cmn::Fonts::interRegular).withHeight (8.0f);
    g.setFont (font);
    g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0x80));

    // "10" has a line but no label.
    for (int j = 1; j < majorGridPositions.size(); ++j)
    {
        const auto text = gridLabels[j];
        // A quarter more than the measured width keeps the text clear of the ellipsis: 12 pixels
        // of text get a box of 15, centred on the line.
        const auto textWidth = std::ceil (font.getStringWidthFloat (text)) * 1.25f;
        g.drawText (text,
                    juce::Rectangle<float> (majorGridPositions[j] * w - textWidth / 2.0f, h - 10.0f, textWidth, 10.0f),
                    juce::Justification::centred, true);
    }
}

//==============================================================================
void Oscilloscope::render (cmn::RenderContext& context, const juce::Rectangle<int>&)
{
    // Returning before the exchange below leaves the rebuild flag set for the next frame that can
    // draw.
    if (context.vg == nullptr)
        return;

    auto& vg = *context.vg;

    juce::Rectangle<float> plot;
    bool resizedSince = false;
    {
        const juce::ScopedLock sl (lock);
        plot = area;
        resizedSince = std::exchange (spectraOutOfDate, false);
    }

    vg.beginPath();
    vg.rect (0.0f, 0.0f, plot.getWidth(), plot.getHeight());
    vg.fillColour (juce::Colour (backgroundArgb));
    vg.fill();

    if (analyserMode)
        renderSpectra (vg, plot, resizedSince);
    else
        renderWaveform (vg);
}

void Oscilloscope::renderSpectra (cmn::VectorGraphics& vg, juce::Rectangle<float> plot, bool resizedSince)
{
    const auto w = plot.getWidth(), h = plot.getHeight();
    if (w <= 0.0f || h <= 0.0f || (inputClient == nullptr && outputClient == nullptr))
        return;

    vg.save();
    // Keeps the curves two pixels inside the edges; jmax stops a width below 4 from turning
    // negative, and restore() lifts the clip again.
    vg.scissor (2.0f, 2.0f, juce::jmax (w - 4.0f, 0.0f), juce::jmax (h - 4.0f, 0.0f));

    const auto drawSide = [&] (cmn::FftAnalyser<float>::Client* client, juce::Path& path, juce::Colour stroke,
                               juce::Colour fill, float width)
    {
        if (client == nullptr)
            return;

        // An outline built for another size is built again from the spectrum the analyser holds: a silent
        // analyser has nothing new to report after a resize.
        const auto newData = client->newData.exchange (false);
        // The flag was cleared before the build, so data reported meanwhile sets it again and the
        // next frame picks it up. An empty path is not built for a resize alone, and without news
        // the kept outline is simply drawn again.
        if ((newData || (resizedSince && !path.isEmpty())) && client->analyser != nullptr)
            cmn::buildSpectrumPath (*client->analyser, path, {0.0f, 0.0f, w, h}, nullptr, analysisSmoothing,
                                    analysisMinHz, analysisMaxHz, analysisMinDb, analysisMaxDb);
        drawPath (vg, path, stroke, fill, width);
    };

    drawSide (inputClient.get(), inputPath, analyserColour.withAlpha ((juce::uint8) 0x40),
              analyserColour.withAlpha ((juce::uint8) 0x33), 1.0f);
    // Drawn second, so the output lies over the input; the transparent fill makes drawPath() leave
    // it as an outline.
    drawSide (outputClient.get(), outputPath, waveformColour, juce::Colours::transparentBlack, 2.0f);

    vg.restore();
}

void Oscilloscope::renderWaveform (cmn::VectorGraphics& vg)
{
    // Held to the end, since both the area and the sample pointer are used while the path is
    // built.
    const juce::ScopedLock sl (lock);

    const auto x = area.getX(), y = area.getY(), w = area.getWidth(), h = area.getHeight();
    // A buffer without channels counts as empty, whatever its length, because channel 0 is read
    // below; the result is a flat line at mid-height.
    const auto n = buffer.getNumChannels() > 0 ? buffer.getNumSamples() : 0;
    // Sample +1 maps to the top edge and -1 to the bottom: with y = 0 and h = 100, a value of 0.5
    // lies at 100 - 75 = 25.
    const auto yOf = [&] (float v) { return (y + h) - (v + 1.0f) * h * 0.5f; };

    vg.beginPath();
    if (w <= 0.0f || h <= 0.0f || n < 1)
    {
        vg.moveTo (x, y + h * 0.5f);
        vg.lineTo (x + w, y + h * 0.5f);
    }
    else
    {
        // One segment per pixel column. Column i shows sample (i - 1) * (N - 1) / (w - 1), so the first two
        // columns both show the first sample and the right edge the last.
        const auto* s = buffer.getReadPointer (0);
        vg.moveTo (x, yOf (s[0]));

        const auto columns = (int) w;
        for (int i = 1; i < columns; ++i)
        {
            // With w = 101 and n = 1001, column 2 shows sample 10 and column 100 sample 990. A
            // width of 1 would divide by zero, but then the loop doesn't run.
            const auto k = (int) ((double) (i - 1) * (double) (n - 1) / ((double) w - 1.0));
            vg.lineTo (x + (float) i, yOf (s[juce::jlimit (0, n - 1, k)]));
        }
        vg.lineTo (x + w, yOf (s[n - 1]));
    }

    // The same path is stroked three times, from wide and faint to narrow and solid, which gives
    // the line a soft glow; the order keeps the sharp core on top.
    vg.strokeColour (waveformColour.withAlpha ((juce::uint8) 0x26));
    vg.strokeWidth (5.0f);
    vg.stroke();
    vg.strokeColour (waveformColour.withAlpha ((juce::uint8) 0x66));
    vg.strokeWidth (3.0f);
    vg.stroke();
    vg.strokeColour (waveformColour);
    vg.strokeWidth (1.0f);
    vg.stroke();
}

void Oscilloscope::drawPath (cmn::VectorGraphics& vg, const juce::Path& path, juce::Colour strokeColour,
                             juce::Colour fillColour, float strokeWidth)
{
    // A rounded copy, kept in a member so that its storage (grown to the largest curve once) is reused.
    roundedPath.clear();
    // The rounding works on the copy because the caller keeps its path across frames; rounding
    // that one in place would smooth it further with each redraw.
    roundedPath.addPath (path);
    cmn::smoothPath (roundedPath, 0, cornerRadius);

    juce::Rectangle<float> plot;
    {
        const juce::ScopedLock sl (lock);
        plot = area;
    }

    cmn::CurveDrawing drawing;
    drawing.strokeColour = strokeColour;
    drawing.fillColour = fillColour;
    drawing.strokeWidth = strokeWidth;
    drawing.fill = fillColour.getAlpha() != 0;
    drawing.gradient = true;
    cmn::drawCurve (vg, roundedPath, drawing, plot);
}
