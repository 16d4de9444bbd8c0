/*
 * Checks how an oscilloscope widget turns sample windows and spectra into vector-graphics
 * commands, and how it paints itself through JUCE. The tests either write a window straight into
 * the scope's buffer or push blocks through the host's processor, then render into a recording
 * backend and compare the commands as text or as path points. Frame requests are read as a counter
 * on the host's manager, so those tests compare the count before and after an action. The buffer
 * is shared with the feed, so each access here takes the scope's lock. One fixture serves waveform
 * mode, and a derived one switches the same setup to analyser mode.
 */
#include <gtest/gtest.h>

#include "support/JuceTestEnvironment.h"
#include "widgets/AnalyserFeed.h"
#include "widgets/DisplayTestHost.h"
#include "widgets/Oscilloscope.h"
#include "widgets/render/RecordingVectorGraphics.h"

#include <cmath>
#include <memory>
#include <vector>

namespace
{
// Both colours carry alpha 0x80, so the expected strings show how drawing scales it: 26, 66 and 80
// in the waveform strokes are about 0.3, 0.8 and 1 times that alpha, and 40 in the analyser stroke
// is half of it.
const juce::Colour waveform{0x80a1292a}, analyser{0x80808080};

struct OscilloscopeFixture : ::testing::Test
{
    explicit OscilloscopeFixture (bool analyserMode = false)
        : scope (host, analyserMode, waveform, analyser)
    {
        host.manager.registerNvgRenderer (&scope);
    }

    // Clears the recorder before drawing, so the returned text and a later lines() call cover this
    // one frame and nothing drawn earlier.
    juce::StringArray renderFrame()
    {
        vg.clear();
        cmn::RenderContext context{&vg, nullptr};
        scope.render (context, scope.getLocalBounds());
        return vg.describe();
    }

    // The window the processor would deliver.
    void setWindow (const std::vector<float>& samples)
    {
        // Held for the resize and the copy together, so no other holder of the lock can meet a
        // buffer with the new length and only some of its samples.
        const juce::ScopedLock sl (scope.lock);
        scope.buffer.setSize (1, (int) samples.size());
        for (size_t i = 0; i < samples.size(); ++i)
            scope.buffer.setSample (0, (int) i, samples[i]);
    }

    // Picks the path points out of the commands still held by the recorder, in drawing order. In
    // each result, [0] is x and [1] is y. The background is a rect, so it adds no points.
    std::vector<cmn::RecordingVectorGraphics::Command> lines() const
    {
        std::vector<cmn::RecordingVectorGraphics::Command> result;
        for (const auto& c : vg.getCommands())
            if (c.op == cmn::RecordingVectorGraphics::Op::moveTo || c.op == cmn::RecordingVectorGraphics::Op::lineTo)
                result.push_back (c);
        return result;
    }

    // Declared before the scope, because the scope is built from the host and must be destroyed
    // first; members are destroyed in reverse order.
    fmtest::DisplayTestHost host;
    Oscilloscope scope;
    cmn::RecordingVectorGraphics vg;
};

// The test macro needs a fixture it can construct without arguments, so this type passes the
// analyser flag on to the base.
struct AnalyserOscilloscope : OscilloscopeFixture
{
    AnalyserOscilloscope()
        : OscilloscopeFixture (true)
    {
    }
};

// The order matters: the widest, faintest stroke comes first and the thin, full-strength one last,
// on top of the others.
const juce::StringArray threeStrokes{"strokeColour 26a1292a", "strokeWidth 5", "stroke",
                                     "strokeColour 66a1292a", "strokeWidth 3", "stroke",
                                     "strokeColour 80a1292a", "strokeWidth 1", "stroke"};
} // namespace

TEST_F (OscilloscopeFixture, DrawsAFlatLineBeforeTheFirstWindow)
{
    scope.setSize (300, 100);
    // Two separate paths: the filled background, then a line at half the height, 100 / 2 = 50,
    // which is where a sample of 0 lies.
    juce::StringArray expected{"beginPath", "rect 0 0 300 100", "fillColour ff171717", "fill",
                               "beginPath", "moveTo 0 50",      "lineTo 300 50"};
    expected.addArray (threeStrokes);
    EXPECT_EQ (renderFrame(), expected);

    scope.setSize (0, 100);
    EXPECT_EQ (lines().size(), 2u);
}

TEST_F (OscilloscopeFixture, DrawsTheTriggeredWindowOneSegmentPerColumn)
{
    // 44.1 kHz: N = 881. A ramp makes each sample's index readable from its height.
    std::vector<float> samples (881);
    // Runs from -1 at index 0 through 0 at index 440 to +1 at index 880. Neighbouring samples
    // differ by 100 / 880, about 0.11 px in height, so picking the wrong index fails the
    // comparison.
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = -1.0f + 2.0f * (float) i / 880.0f;
    setWindow (samples);
    scope.setSize (300, 100);

    const auto frame = renderFrame();
    // At a height of 100, +1 maps to y 0, 0 to 50 and -1 to 100.
    const auto yOf = [] (float v) { return 100.0f - (v + 1.0f) * 50.0f; };
    const auto path = lines();
    // An assertion that ends the test, since the checks below index up to path[300].
    ASSERT_EQ (path.size(), 301u) << "the move, columns 1 to 299, the right edge";

    EXPECT_FLOAT_EQ (path[0][0], 0.0f);
    EXPECT_FLOAT_EQ (path[0][1], yOf (samples[0]));
    for (int i = 1; i < 300; ++i)
    {
        // Integer division rounds down: column 1 gives 0, column 2 gives 880 / 299 = 2, and column
        // 299 gives 298 * 880 / 299 = 877. The last sample, 880, is therefore reached only by the
        // extra point at the right edge.
        const auto k = (size_t) ((i - 1) * 880 / 299);
        EXPECT_FLOAT_EQ (path[(size_t) i][0], (float) i);
        ASSERT_FLOAT_EQ (path[(size_t) i][1], yOf (samples[k])) << "column " << i;
    }
    EXPECT_FLOAT_EQ (path[1][1], path[0][1]) << "columns 0 and 1 both show the first sample";
    EXPECT_FLOAT_EQ (path[2][1], yOf (samples[2]));
    EXPECT_FLOAT_EQ (path[300][0], 300.0f);
    EXPECT_FLOAT_EQ (path[300][1], yOf (samples[880]));

    EXPECT_EQ (juce::StringArray (frame.end() - 9, 9), threeStrokes) << "the one path stroked three times";
}

TEST_F (OscilloscopeFixture, EdgeCasesOfTheColumnWalk)
{
    struct Case
    {
        std::vector<float> samples;
        int width;
        std::vector<float> expectedY; // of every move and line
    };
    // The expected points follow sample (i - 1) * (n - 1) / (width - 1) for the inner columns,
    // plus the first sample at the start and the last at the right edge. In the third case columns
    // 1, 2 and 3 take samples 0, 1 and 2, giving 0, 100 and 50, and the edge takes 1.5, giving
    // -25: values beyond full scale are not clamped. At width 1 there are no inner columns, so the
    // division by width - 1 never arises.
    const Case cases[] = {
        {{0.5f, -0.5f}, 1, {25.0f, 75.0f}},                                  // 1 px: the move and the right edge only
        {{0.25f}, 4, {37.5f, 37.5f, 37.5f, 37.5f, 37.5f}},                   // one sample shown in every column
        {{1.0f, -1.0f, 0.0f, 1.5f}, 4, {0.0f, 0.0f, 100.0f, 50.0f, -25.0f}}, // full scale at the edges; 1.5 above
    };

    for (const auto& c : cases)
    {
        setWindow (c.samples);
        scope.setSize (c.width, 100);
        renderFrame();
        const auto path = lines();
        ASSERT_EQ (path.size(), c.expectedY.size()) << "width " << c.width;
        for (size_t i = 0; i < path.size(); ++i)
            EXPECT_FLOAT_EQ (path[i][1], c.expectedY[i]) << "width " << c.width << ", point " << i;
    }
}

TEST_F (OscilloscopeFixture, FillsItsAreaUntilTheRenderThreadTakesOver)
{
    scope.setSize (40, 20);
    juce::Image image (juce::Image::ARGB, 40, 20, true);
    {
        // The inner scope destroys the Graphics before the pixels are read, so its drawing into
        // the image is finished by then.
        juce::Graphics g (image);
        scope.paintEntireComponent (g, false);
    }
    EXPECT_EQ (image.getPixelAt (10, 10), juce::Colour (Oscilloscope::backgroundArgb));

    cmn::RenderContext context;
    scope.startRendering (context);
    EXPECT_TRUE (scope.isStarted());
    // The first paint left opaque pixels in this image. Without wiping them, the alpha check below
    // would see the old background.
    image.clear (image.getBounds());
    {
        juce::Graphics g (image);
        scope.paintEntireComponent (g, false);
    }
    EXPECT_EQ (image.getPixelAt (10, 10).getAlpha(), 0) << "started: the vector layer shows through";

    scope.stopRendering (context);
    EXPECT_FALSE (scope.isStarted());
}

TEST_F (OscilloscopeFixture, JoinsAndLeavesTheProcessorsWindowFeed)
{
    host.processor->setPlayConfigDetails (2, 2, 44100.0, 512);
    host.processor->prepareToPlay (44100.0, 512);
    juce::AudioBuffer<float> block (2, 512);
    juce::MidiBuffer midi;
    // 8 blocks of 512 are 4096 samples, more than four windows of 881, which leaves room for a
    // whole window to be collected.
    for (int b = 0; b < 8; ++b)
    {
        // The block is refilled each time because processBlock works in place. The phase counts on
        // from b * 512, so the sine has no jump between blocks.
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 512; ++i)
                block.setSample (ch, i, 0.5f * std::sin (0.05f * (float) (b * 512 + i)));
        host.processor->processBlock (block, midi);
    }
    {
        const juce::ScopedLock sl (scope.lock);
        EXPECT_EQ (scope.buffer.getNumSamples(), 881);
    }
    host.processor->releaseResources();
}

TEST_F (OscilloscopeFixture, AsksForAFrameOnlyWhenTheWindowChanges)
{
    host.processor->setPlayConfigDetails (2, 2, 44100.0, 512);
    host.processor->prepareToPlay (44100.0, 512);
    juce::MidiBuffer midi;
    // Returns only the requests made during its own blocks, so the cases below don't inherit each
    // other's counts.
    const auto requestsAfter = [&] (float amplitude, int blocks)
    {
        const auto before = host.manager.getNumFrameRequests();
        juce::AudioBuffer<float> block (2, 512);
        for (int b = 0; b < blocks; ++b)
        {
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < 512; ++i)
                    block.setSample (ch, i, amplitude * std::sin (0.05f * (float) (b * 512 + i)));
            host.processor->postProcessHook (block, midi); // what leaves the processor feeds the scope
        }
        return host.manager.getNumFrameRequests() - before;
    };

    // Each case: 16 blocks (about 4 windows) of a signal, and whether any window changes the picture.
    struct Case
    {
        float amplitude;
        bool anyRequest;
        const char* what;
    };
    // The order is part of the test: each case starts from the picture the previous one left. The
    // same silence must give no request in the first and last case, but at least one in the third,
    // where it replaces a signal.
    const Case cases[] = {
        {0.0f, false, "silence on an empty display: the same flat window again and again"},
        {0.5f, true, "a signal: new windows"},
        {0.0f, true, "silence after a signal: the flat window once"},
        {0.0f, false, "more silence"},
    };
    for (const auto& c : cases)
    {
        const auto requests = requestsAfter (c.amplitude, 16);
        if (c.anyRequest)
            EXPECT_GT (requests, 0) << c.what;
        else
            EXPECT_EQ (requests, 0) << c.what;
    }
    host.processor->releaseResources();
}

TEST_F (OscilloscopeFixture, AfterAHigherRateTheWaveFillsTheWidthAtTheNewRate)
{
    // A guitar's 220 Hz note through a device that ran at a higher rate and then at 48 kHz: one 20 ms window
    // holds 4.4 periods, and that is what the whole width shows. The note is louder at the higher rate, so any
    // sample left from there shows as a peak beyond the 48 kHz wave.
    scope.setSize (300, 100);
    juce::MidiBuffer midi;
    // The position runs on across blocks and is divided by the rate, so the note stays at 220 Hz
    // without phase jumps at whatever rate is played.
    const auto play = [&] (double rate, float amplitude, int blocks)
    {
        juce::AudioBuffer<float> block (1, 512); // mono: the feed passes it unscaled
        for (int b = 0, position = 0; b < blocks; ++b)
        {
            for (int i = 0; i < 512; ++i, ++position)
                block.setSample (
                    0, i, amplitude * (float) std::sin (juce::MathConstants<double>::twoPi * 220.0 * position / rate));
            host.processor->postProcessHook (block, midi);
        }
    };
    // Inverts the height mapping for a display 100 high: y 50 gives 0 and y 25 gives 0.5.
    const auto valueOf = [] (float y) { return 1.0f - y / 50.0f; }; // the sample a point of the path shows

    struct Case
    {
        double highRate;
        int highWindow;
    };
    // Each window is 20 ms of samples less one: 192000 * 0.02 - 1 = 3839 and 768000 * 0.02 - 1 =
    // 15359. The same rule gives 959 at 48 kHz.
    const Case cases[] = {{192000.0, 3839}, {768000.0, 15359}};

    for (const auto& c : cases)
    {
        host.processor->prepareToPlay (c.highRate, 512);
        // The block count grows with the window: 16 * 3839 / 512 + 16 = 135 blocks, about 18
        // windows at 192 kHz, and 495 blocks, about 16 windows at 768 kHz.
        play (c.highRate, 0.9f, 16 * c.highWindow / 512 + 16);
        {
            const juce::ScopedLock sl (scope.lock);
            ASSERT_EQ (scope.buffer.getNumSamples(), c.highWindow) << c.highRate;
        }

        // The device comes back at 48 kHz: the old rate's picture goes at once, with a frame to show it.
        const auto requestsBefore = host.manager.getNumFrameRequests();
        // No audio is played between this call and the checks after it, so both the new frame
        // request and the flat line must come from preparing alone.
        host.processor->prepareToPlay (48000.0, 512);
        EXPECT_GT (host.manager.getNumFrameRequests(), requestsBefore) << c.highRate;
        renderFrame();
        for (const auto& point : lines())
            ASSERT_FLOAT_EQ (point[1], 50.0f) << "until the first window at 48 kHz: a flat line, after " << c.highRate;

        play (48000.0, 0.5f, 16);
        {
            const juce::ScopedLock sl (scope.lock);
            EXPECT_EQ (scope.buffer.getNumSamples(), 959) << "one window of 48 kHz, after " << c.highRate;
        }

        renderFrame();
        const auto path = lines();
        ASSERT_EQ (path.size(), 301u);

        float lowest = 1.0f, highest = -1.0f;
        int crossings = 0;
        for (size_t i = 0; i < path.size(); ++i)
        {
            const auto v = valueOf (path[i][1]);
            // The 48 kHz note peaks at 0.5 and the earlier one at 0.9, so a leftover peak breaks
            // this limit. The small margin allows for rounding on the way to y and back.
            ASSERT_LE (std::abs (v), 0.5f + 1.0e-4f) << "column " << i << " after " << c.highRate;
            // 75 of 300 columns hold 4.4 / 4 = 1.1 periods, so this stretch must contain both a
            // peak and a trough if the wave fills the width.
            if (i >= 225) // the last quarter
            {
                lowest = juce::jmin (lowest, v);
                highest = juce::jmax (highest, v);
            }
            // Counts sign changes between neighbouring points, with 0 taken as positive. 4.4
            // periods cross zero about 8.8 times, hence 9, give or take one for the starting
            // phase.
            if (i > 0 && (valueOf (path[i - 1][1]) < 0.0f) != (v < 0.0f))
                ++crossings;
        }
        EXPECT_GT (highest, 0.45f) << "the wave reaches the right edge, after " << c.highRate;
        EXPECT_LT (lowest, -0.45f) << "the wave reaches the right edge, after " << c.highRate;
        EXPECT_NEAR (crossings, 9, 1) << "4.4 periods over the width, after " << c.highRate;
    }
    host.processor->releaseResources();
}

//==============================================================================
TEST_F (AnalyserOscilloscope, HasALogarithmicGridFrom10HzTo10kHz)
{
    // Positions are fractions of the width, log (f / 20) / log (1000), so 20 Hz lies at 0 and 20
    // kHz at 1. For example, 100 Hz lies at about 0.233 and 10 kHz at about 0.9; frequencies below
    // 20 Hz come out negative.
    const auto& major = scope.getMajorGridPositions();
    const auto& minor = scope.getMinorGridPositions();
    ASSERT_EQ (major.size(), 4);
    ASSERT_EQ (minor.size(), 20);

    EXPECT_LT (major[0], 0.0f) << "10 Hz lies left of the display";
    EXPECT_NEAR (major[1], std::log (5.0f) / std::log (1000.0f), 1e-6f);
    EXPECT_NEAR (major[3], std::log (500.0f) / std::log (1000.0f), 1e-6f);
    for (int i = 0; i < 5; ++i)
        EXPECT_LT (minor[i], 0.0f);
    EXPECT_NEAR (minor[5], std::log (25.0f / 20.0f) / std::log (1000.0f), 1e-6f);
    EXPECT_NEAR (minor[19], std::log (8500.0f / 20.0f) / std::log (1000.0f), 1e-6f);
}

TEST_F (AnalyserOscilloscope, DrawsBothSpectraInsideAScissorTwoPixelsIn)
{
    scope.setSize (270, 100);
    auto frame = renderFrame();
    EXPECT_EQ (frame, juce::StringArray ({"beginPath", "rect 0 0 270 100", "fillColour ff171717", "fill", "save",
                                          "scissor 2 2 266 96", "restore"}))
        << "no spectrum yet";

    for (auto* a : {host.processor->inputAnalyser.get(), host.processor->outputAnalyser.get()})
    {
        a->prepare (1 << 18, 48000.0);
        // Stopped after preparing, so the analyser's own thread doesn't run alongside the feeding
        // done here; the argument is a timeout in milliseconds.
        a->stopThread (10000);
        fmtest::feedSine (*a, 440.0, 0.5f, 8);
    }

    frame = renderFrame();
    EXPECT_TRUE (frame.contains ("strokeColour 40808080")) << frame.joinIntoString ("\n");
    EXPECT_TRUE (frame.contains ("strokeColour 80a1292a"));
    EXPECT_TRUE (frame.joinIntoString ("\n").contains ("fillPaint linearGradient")) << "the input's area";
    int fills = 0;
    // Compares whole entries, so fillColour and fillPaint lines are not counted as fills.
    for (const auto& l : frame)
        fills += l == "fill" ? 1 : 0;
    EXPECT_EQ (fills, 2) << "the background and the input; the output has no fill colour";

    // The inset takes 2 px from each side, so a width of 4 leaves 4 - 4 = 0.
    scope.setSize (4, 100);
    EXPECT_TRUE (renderFrame().contains ("scissor 2 2 0 96")) << "too narrow: an empty scissor";
}

TEST_F (AnalyserOscilloscope, AResizeWhileSilentDrawsTheSpectraAtTheNewSize)
{
    // Displays made at each size before the analysis, which build their outlines there, show what the resized
    // one must draw.
    const juce::Point<int> sizes[] = {{540, 200}, {400, 150}, {270, 100}};
    // These share the host, and so its analysers, with the scope under test. Being local, they are
    // destroyed before the fixture's host.
    std::vector<std::unique_ptr<Oscilloscope>> references;
    for (auto size : sizes)
    {
        references.push_back (std::make_unique<Oscilloscope> (host, true, waveform, analyser));
        references.back()->setSize (size.x, size.y);
    }

    scope.setSize (270, 100);
    for (auto* a : {host.processor->inputAnalyser.get(), host.processor->outputAnalyser.get()})
        fmtest::analyseToneThenSilence (*a);
    // Draws once at 270 x 100, so the scope has already rendered the spectra at that size when the
    // loop resizes it. The last size in the list returns to this one after two others.
    renderFrame();

    for (size_t i = 0; i < references.size(); ++i)
    {
        scope.setSize (sizes[i].x, sizes[i].y);
        const auto frame = renderFrame();

        // The recorder is shared by both displays. The scope's frame is already held as text, so
        // clearing here loses nothing and keeps the two drawings apart.
        vg.clear();
        cmn::RenderContext context{&vg, nullptr};
        references[i]->render (context, references[i]->getLocalBounds());
        EXPECT_EQ (frame, vg.describe()) << sizes[i].x << " x " << sizes[i].y;
    }
}

TEST_F (AnalyserOscilloscope, PaintsTheGridInBothStates)
{
    scope.setSize (270, 100);
    // The Graphics is destroyed when the lambda returns, so callers read an image whose drawing is
    // finished.
    const auto paintImage = [this]
    {
        juce::Image image (juce::Image::ARGB, 270, 100, true);
        juce::Graphics g (image);
        scope.paintEntireComponent (g, false);
        return image;
    };

    cmn::RenderContext context;
    scope.startRendering (context);
    const auto image = paintImage();
    // About 0.233 * 270, which rounds to x = 63. Rendering has started, so the component leaves
    // its background out and any alpha in this column comes from the grid.
    const auto x100 = juce::roundToInt (scope.getMajorGridPositions()[1] * 270.0f);
    EXPECT_GT (image.getPixelAt (x100, 50).getAlpha(), 0) << "the 100 Hz line";
    EXPECT_EQ (image.getPixelAt (x100 + 8, 50).getAlpha(), 0) << "between the lines";
}
