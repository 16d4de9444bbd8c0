#pragma once

#include "plugin/FuzzMarlinProcessor.h"
#include "widgets/DisplayHost.h"
#include "widgets/render/IRenderer.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <memory>

namespace cmn
{
class RenderManager;
class VectorGraphics;
} // namespace cmn

/** The small display in the knob panel.

    In waveform mode it shows the processor's triggered output window (about 20 ms starting just before a rising
    zero crossing) as one polyline, one segment per pixel column, stroked three times: wide and faint, medium,
    thin and strong. In analyser mode (the compact view) it shows the input and output spectra over a
    logarithmic frequency grid. The live content is drawn on the render thread; the grid, its labels and the
    fill shown while nothing renders are ordinary painting.

    A frame is asked for when the picture changes: a window that differs from the last (the audio thread tells),
    a new spectrum (the analyser's thread tells), a new size.

    Threads: the audio thread writes the window under the client lock; resized() writes the drawing area under
    the same lock; render() reads both under it.
*/
class Oscilloscope : public juce::Component, public cmn::IRenderer, public FuzzMarlinProcessor::OscilloscopeClient
{
public:
    /** Where the display sits on the knob panel, as fractions of the panel's width and height. */
    static constexpr double relativeX = 0.0966797, relativeY = 0.265625, relativeW = 0.263672, relativeH = 0.398438;
    const juce::Rectangle<double> relativeBounds{relativeX, relativeY, relativeW, relativeH};

    /** The creator registers the display with the host's render manager; it unregisters itself. */
    Oscilloscope (cmn::DisplayHost& host, bool analyserMode, juce::Colour waveformColour, juce::Colour analyserColour);
    ~Oscilloscope() override;

    void paint (juce::Graphics& g) override;
    void resized() override;

    /** Audio thread: asks the render manager for a frame (a flag and at most one wake-up). */
    void windowChanged() noexcept override;

    void startRendering (cmn::RenderContext&) override { started = true; }
    void render (cmn::RenderContext& context, const juce::Rectangle<int>& visibleArea) override;
    void stopRendering (cmn::RenderContext&) override { started = false; }

    /** Fills (with a gradient fading towards the plot's bottom, when the fill colour is not transparent) and
        strokes a spectrum curve, with its corners rounded by 2 px. Render thread. */
    void drawPath (cmn::VectorGraphics& vg, const juce::Path& path, juce::Colour strokeColour, juce::Colour fillColour,
                   float strokeWidth);

    bool isAnalyserMode() const noexcept { return analyserMode; }
    bool isStarted() const noexcept { return started.load(); }
    const juce::Array<float>& getMajorGridPositions() const noexcept { return majorGridPositions; }
    const juce::Array<float>& getMinorGridPositions() const noexcept { return minorGridPositions; }

    static constexpr juce::uint32 backgroundArgb = 0xff171717;

private:
    void buildFrequencyGrid();
    void renderSpectra (cmn::VectorGraphics& vg, juce::Rectangle<float> plot, bool resizedSince);
    void renderWaveform (cmn::VectorGraphics& vg);

    cmn::DisplayHost& host;
    cmn::RenderManager& renderManager;
    const juce::Colour waveformColour, analyserColour;
    juce::Rectangle<float> area;   // under the client lock
    bool spectraOutOfDate = false; // the outlines were built for another area; under the client lock
    std::atomic<bool> started{false};
    const bool analyserMode;
    std::unique_ptr<cmn::FftAnalyser<float>::Client> inputClient, outputClient;
    juce::Array<float> majorGridPositions, minorGridPositions;
    juce::Path inputPath, outputPath; // render thread only
    juce::Path roundedPath;           // render thread only
    const juce::StringArray gridLabels{"10", "100", "1k", "10k", "20k"};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Oscilloscope)
};
