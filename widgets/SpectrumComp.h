#pragma once

#include "chain/FftAnalyser.h"
#include "chain/LevelMeasurer.h"
#include "widgets/DisplayHost.h"
#include "widgets/PluginPanel.h"
#include "widgets/render/IRenderer.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <vector>

namespace cmn
{
class PluginProcessor;
class VectorGraphics;

/** The options of a spectrum display; the defaults are the product's. */
struct SpectrumCreateParams
{
    bool gridDrawnByPaint = true; // false: the render thread draws the grid lines
    bool captions = false;        // "Input" and "Output" in the top right corner
    bool dbGrid = true;           // horizontal lines, and the panel's dB labels
    bool frequencyGrid = true;    // vertical lines, and the panel's frequency labels
    bool inputSpectrum = true;    // in effect only when the processor has the analyser
    bool outputSpectrum = true;
    bool inputTimeline = false; // level over time of the processor's input measurer
    bool outputTimeline = false;
    juce::Colour inputColour{0x80808080};
    juce::Colour outputColour{0x80a1292a};
};

/** The spectra of the processor's input and output analysers as two curves over a logarithmic frequency axis
    (20 Hz to 20 kHz) and a level axis (-96 to +12 dB), on a grid whose density follows the display's size.

    The background, the curves and the optional level timelines are drawn on the OpenGL render thread; the grid
    and the captions by paint(), in the component layer over them. The display registers itself with the
    host's render manager and with each analyser it shows, once, for its whole life.

    Threads: construction, destruction, paint and resized on the message thread, render on the render thread.
    The render lock is held through all of resized() and render(), so a frame never sees a half-built grid;
    lock order: the render lock, then the label lock, an analyser's spectrum lock or a timeline's lock.
*/
class SpectrumComp : public juce::Component, public IRenderer
{
public:
    /** The drawing style of a curve. Flags: any non-zero value fills; 8 fills with a gradient fading towards
        the baseline; 1 fills towards the top of the plot; 16 fills towards the line one pixel below 0 dB
        (implies 1). */
    struct CurveStyle
    {
        juce::Colour strokeColour, fillColour;
        float strokeWidth = 2.0f;
        float smoothingRadius = 20.0f;
        int flags = 10;
    };

    enum CurveFlags
    {
        fillTowardsTop = 1,
        fillArea = 2,
        fillGradient = 8,
        fillTowardsZeroDb = 16
    };

    /** One horizontal grid line and its label. */
    struct DbLabel
    {
        int depth = 0;
        double value = 0.0;
        float y = 0.0f; // component coordinates
        juce::String text;
        float alpha = 1.0f;
    };

    /** One vertical grid line. */
    struct FrequencyLine
    {
        int depth = 0;
        float frequency = 0.0f;
        float x = 0.0f; // component coordinates
        float alpha = 0.3f;
    };

    using PaintHook = std::function<void (SpectrumComp&, juce::Graphics&, juce::Rectangle<int> plot)>;
    using ResizeHook = std::function<void (SpectrumComp&, juce::Rectangle<int> plot, juce::Range<float> levels)>;
    using RenderHook = std::function<void (SpectrumComp&, RenderContext&, juce::Rectangle<int> plot)>;

    SpectrumComp (DisplayHost& host, SpectrumCreateParams params);
    ~SpectrumComp() override;

    void paint (juce::Graphics& g) override;
    void resized() override;

    void startRendering (RenderContext&) override {}
    void render (RenderContext& context, const juce::Rectangle<int>& visibleArea) override;
    void stopRendering (RenderContext&) override {}

    /** Fills and strokes a curve in a style over the plot area (see CurveStyle for the flags). Render thread. */
    void drawPath (VectorGraphics& vg, const juce::Path& path, juce::Colour strokeColour, juce::Colour fillColour,
                   int curveFlags, float strokeWidth);

    /** The timeline step of a frame: rebuilds the line when the update interval has passed since the last
        rebuild, then draws it. `nowMs` is the high-resolution millisecond counter. Render thread. */
    void drawTimeline (VectorGraphics& vg, LevelMeterTimeline& timeline, const CurveStyle& style, double nowMs);

    /** Sets a curve's style; the product makes the output an outline only. Message thread. */
    void setCurveStyle (bool output, const CurveStyle& style);
    CurveStyle getCurveStyle (bool output) const;

    /** The frequencies of the grid's labelled lines. */
    const std::vector<float>& getGridFrequencies() const noexcept { return gridFrequencies; }
    const std::vector<DbLabel>& getDbLabels() const noexcept { return dbLabels; }
    const std::vector<FrequencyLine>& getFrequencyLines() const noexcept { return frequencyLines; }
    juce::Rectangle<int> getPlotArea() const;
    float getZeroDbY() const;
    const SpectrumCreateParams& getOptions() const noexcept { return options; }
    bool showsInputSpectrum() const noexcept { return inputSpectrum; }
    bool showsOutputSpectrum() const noexcept { return outputSpectrum; }
    LevelMeterTimeline* getTimeline (bool output) const noexcept;

    /** A label's text: the nearest integer, with "+" in front of positive values. */
    static juce::String makeDbLabelText (double value);

    PaintHook paintHook;
    ResizeHook resizeHook;
    RenderHook renderHook;

    const float minHz = 20.0f, maxHz = 20000.0f;
    const float minDb = -96.0f, maxDb = 12.0f;
    const float labelFloorDb = -96.0f;
    const float captionHeight = 20.0f;
    juce::Colour backgroundColour{0x00000000}; // transparent: the default 0xff0e1621 is drawn
    juce::Colour dbLineColour{0xffc0c0c0}, frequencyLineColour{0xffc0c0c0};
    float dbLineThickness = 1.0f, frequencyLineThickness = 1.0f;

private:
    float addDbLabel (int depth, double value, float alpha);
    void addFrequencyLines (int depth, float lo, float hi, float alpha);
    DbLabel makeLabel (int depth, double value, float alpha) const;
    float frequencyX (float f) const;
    void excludeRendererAreas (juce::Graphics& g, juce::Component& parent);
    void drawCurve (VectorGraphics& vg, FftAnalyser<float>::Client* client, juce::Path& path, const CurveStyle& style);
    float readLevel (LevelMeasurer::LevelReader* reader);

    const std::vector<float> gridFrequencies{20, 40, 80, 160, 320, 640, 1250, 2500, 5000, 10000, 20000};
    const SpectrumCreateParams options;
    const bool inputSpectrum, outputSpectrum;

    DisplayHost& host;
    PluginProcessor& processor;

    std::vector<DbLabel> dbLabels;
    juce::CriticalSection labelLock;
    std::vector<FrequencyLine> frequencyLines;
    juce::CriticalSection renderLock;
    float zeroDbY = 0.0f;
    juce::Rectangle<int> plot;
    juce::Rectangle<int> size; // the component's local bounds, for the render thread

    juce::Path inputPath, outputPath;
    bool curvesOutOfDate = false; // the paths were built for another plot area; under the render lock
    CurveStyle inputStyle, outputStyle;
    CurveStyle inputTimelineStyle{juce::Colour (0xff3e82a6), juce::Colour (0x803e82a6), 1.0f, 0.0f, 10};
    CurveStyle outputTimelineStyle{juce::Colour (0xffffcc02), juce::Colour (0x80ffcc02), 1.0f, 0.0f, 10};

    std::unique_ptr<FftAnalyser<float>::Client> inputClient, outputClient;
    std::unique_ptr<LevelMeasurer::LevelReader> inputReader;
    std::unique_ptr<LevelMeterTimeline> inputTimeline;
    std::unique_ptr<LevelMeasurer::LevelReader> outputReader;
    std::unique_ptr<LevelMeterTimeline> outputTimeline;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SpectrumComp)
};

/** A spectrum display with its dB labels in a column on the left and its frequency labels in a row below. */
class SpectrumPanel : public PluginPanel
{
public:
    SpectrumPanel (DisplayHost& host, SpectrumCreateParams params);
    ~SpectrumPanel() override;

    void paint (juce::Graphics& g) override;
    void resized() override;

    SpectrumComp* getDisplay() const noexcept { return display.get(); }

    /** A label the panel draws: its text and the box it is drawn in. */
    struct Label
    {
        juce::String text;
        juce::Rectangle<int> box;
    };

    /** The dB labels of the left column: the display's labels of even value, beside their lines. */
    std::vector<Label> getDbLabels() const;
    /** The frequency labels under the display: every grid frequency but the last (20 kHz). */
    std::vector<Label> getFrequencyLabels() const;

    /** A frequency label: "640 Hz", "1.2 kHz" (one decimal, the nearest even digit on a tie). */
    static juce::String makeFrequencyLabel (float frequency);

private:
    std::unique_ptr<SpectrumComp> display;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SpectrumPanel)
};
} // namespace cmn
