/*
 * Tests a spectrum display through its computed grid, its registrations and the vector calls it
 * issues. The fixture builds one display on a test host and renders it into a recorder, whose list
 * of calls is compared as text. Curves depend on data: an analyser is prepared, its thread stopped
 * and a signal fed before rendering, while timelines take their levels from a level measurer and
 * their time from the test. Many expected coordinates follow from the 3 px margin around the plot,
 * so a plot is 6 px smaller than its component both ways.
 */
#include <gtest/gtest.h>

#include "support/JuceTestEnvironment.h"
#include "widgets/AnalyserFeed.h"
#include "widgets/DisplayTestHost.h"
#include "widgets/SpectrumComp.h"
#include "widgets/render/RecordingVectorGraphics.h"

#include <algorithm>
#include <memory>
#include <vector>

namespace
{
using Comp = cmn::SpectrumComp;

// The display keeps its labels sorted by depth, so a copy is sorted by falling value to read from
// the top of the plot down.
juce::StringArray labelTexts (const std::vector<Comp::DbLabel>& labels)
{
    auto sorted = labels;
    std::sort (sorted.begin(), sorted.end(), [] (const auto& a, const auto& b) { return a.value > b.value; });
    juce::StringArray texts;
    for (const auto& l : sorted)
        texts.add (l.text);
    return texts;
}

const Comp::DbLabel* findLabel (const Comp& comp, double value)
{
    for (const auto& l : comp.getDbLabels())
        if (juce::approximatelyEqual (l.value, value))
            return &l;
    return nullptr;
}

// Null means the display has no such line, which is how a test sees where subdivision stopped.
const Comp::FrequencyLine* findLine (const Comp& comp, float frequency)
{
    for (const auto& l : comp.getFrequencyLines())
        if (juce::approximatelyEqual (l.frequency, frequency))
            return &l;
    return nullptr;
}

// From +12 down to -96 in steps of 6 gives 108 / 6 + 1 = 19 texts.
juce::StringArray everySixDb()
{
    juce::StringArray texts;
    for (int v = 12; v >= -96; v -= 6)
        texts.add (Comp::makeDbLabelText (v));
    return texts;
}

// With default parameters the display shows both the input and the output spectrum; derived
// fixtures pass their own parameters.
struct SpectrumFixture : ::testing::Test
{
    explicit SpectrumFixture (cmn::SpectrumCreateParams params = {})
        : display (host, params)
    {
    }

    // Clearing the recorder first makes the result exactly one frame, so two results can be
    // compared directly.
    juce::StringArray renderFrame()
    {
        vg.clear();
        cmn::RenderContext context{&vg, nullptr};
        display.render (context, display.getLocalBounds());
        return vg.describe();
    }

    // Declared before the display, which is built on the host and leaves its manager and analysers
    // when destroyed; the host has to outlive it.
    fmtest::DisplayTestHost host;
    Comp display;
    cmn::RecordingVectorGraphics vg;
};

struct SpectrumWithTimelines : SpectrumFixture
{
    SpectrumWithTimelines()
        : SpectrumFixture (timelineParams())
    {
    }

    // Static because it runs while the base class's arguments are evaluated, before any part of
    // the fixture exists.
    static cmn::SpectrumCreateParams timelineParams()
    {
        cmn::SpectrumCreateParams p;
        p.inputSpectrum = p.outputSpectrum = false;
        p.outputTimeline = true;
        return p;
    }
};
} // namespace

//==============================================================================
TEST_F (SpectrumFixture, RegistersOnceWithTheManagerAndEachAnalyser)
{
    EXPECT_TRUE (host.manager.isRegistered (&display));
    EXPECT_EQ (host.manager.getNumRenderers(), 1);
    EXPECT_EQ (host.processor->inputAnalyser->getNumClients(), 1);
    EXPECT_EQ (host.processor->outputAnalyser->getNumClients(), 1);
    // An opaque component promises to cover its whole area, which the full-size background
    // rectangle in the frames below does.
    EXPECT_TRUE (display.isOpaque());

    {
        // The inner scope destroys the second display, so the counts after it show that its
        // destructor deregisters.
        Comp second (host, {});
        EXPECT_EQ (host.processor->inputAnalyser->getNumClients(), 2);
    }
    EXPECT_EQ (host.processor->inputAnalyser->getNumClients(), 1) << "a display leaves its analysers";
    EXPECT_EQ (host.manager.getNumRenderers(), 1) << "and the manager";
}

TEST_F (SpectrumFixture, DbLabelsFollowThePlotHeight)
{
    // The plot spans 108 dB. At 200 px, 12 dB take 22 px and get labels while 6 dB would take 11
    // px and do not; doubling the height halves the step, to 6 dB at 400 px and 3 dB at 800 px.
    struct Case
    {
        int plotHeight;
        juce::StringArray expected;
    };
    juce::StringArray everyThree;
    for (int v = 12; v >= -96; v -= 3)
        everyThree.add (Comp::makeDbLabelText (v));

    const Case cases[] = {
        {200, {"+12", "0", "-12", "-24", "-36", "-48", "-60", "-72", "-84", "-96"}},
        {400, everySixDb()},
        {800, everyThree},
    };

    for (const auto& c : cases)
    {
        display.setSize (300, c.plotHeight + 6);
        EXPECT_EQ (labelTexts (display.getDbLabels()), c.expected) << "plot height " << c.plotHeight;

        // Sorted by depth; the ends and 0 dB at depth 0 with full alpha.
        const auto& labels = display.getDbLabels();
        EXPECT_TRUE (std::is_sorted (labels.begin(), labels.end(),
                                     [] (const auto& a, const auto& b) { return a.depth < b.depth; }));
        EXPECT_EQ (findLabel (display, 0.0)->depth, 0);
        EXPECT_FLOAT_EQ (findLabel (display, 0.0)->alpha, 1.0f);
        EXPECT_FLOAT_EQ (display.getZeroDbY(), findLabel (display, 0.0)->y);
    }

    display.setSize (300, 406);
    // Depth counts the halvings between the fixed values +12, 0 and -96. +6 is the middle of 0 to
    // +12, so depth 1; -6 is reached through -48, -24 and -12, so depth 4.
    EXPECT_EQ (findLabel (display, 6.0)->depth, 1);
    EXPECT_EQ (findLabel (display, -6.0)->depth, 4);
    // Alpha shrinks by 0.55 for each level of depth, here to about 0.09.
    EXPECT_FLOAT_EQ (findLabel (display, -6.0)->alpha, 0.55f * 0.55f * 0.55f * 0.55f);
    EXPECT_FLOAT_EQ (findLabel (display, 12.0)->y, 3.0f);
    EXPECT_FLOAT_EQ (findLabel (display, -96.0)->y, 403.0f);
}

TEST_F (SpectrumFixture, FrequencyLinesSubdivideWhileTheGapIsWide)
{
    display.setSize (806, 206); // plot width 800

    int gridLines = 0;
    for (const auto& l : display.getFrequencyLines())
        if (l.depth == 0)
        {
            ++gridLines;
            EXPECT_FLOAT_EQ (l.alpha, 0.3f);
        }
    EXPECT_EQ (gridLines, 11);

    ASSERT_NE (findLine (display, 30.0f), nullptr);
    // Gaps are halved in hertz, not on the logarithmic axis: 30 is the middle of 20 to 40, then 25
    // and 35 split the halves. The alpha falls by the same factor as for the labels, 0.3 * 0.55 =
    // 0.165.
    EXPECT_EQ (findLine (display, 30.0f)->depth, 1);
    EXPECT_FLOAT_EQ (findLine (display, 30.0f)->alpha, 0.165f);
    EXPECT_EQ (findLine (display, 25.0f)->depth, 2);
    EXPECT_EQ (findLine (display, 35.0f)->depth, 2);
    // At this width 20 to 30 Hz takes 47 px and 30 to 40 Hz 33 px, so both are split, while 20 to
    // 25 Hz takes 26 px and is not.
    EXPECT_EQ (findLine (display, 22.5f), nullptr) << "25 to 30 Hz spans less than 30 px";
    // The axis is logarithmic over a ratio of 1000 from 20 Hz: 1250 / 20 = 62.5 lies at about
    // 0.599 of the width, so x is near 482.
    EXPECT_NEAR (findLine (display, 1250.0f)->x, 3.0f + 800.0f * std::log (62.5f) / std::log (1000.0f), 1e-3f);
}

TEST_F (SpectrumFixture, AnEmptySizeKeepsTheGridAndATinyOneCollapsesIt)
{
    display.setSize (306, 206);
    const auto labels = display.getDbLabels().size();
    const auto lines = display.getFrequencyLines().size();

    display.setSize (0, 0);
    // The margins would make the plot -6 px wide; it is held at zero, and the grid of the last
    // usable size stays.
    EXPECT_EQ (display.getPlotArea(), juce::Rectangle<int> (3, 3, 0, 0));
    EXPECT_EQ (display.getDbLabels().size(), labels);
    EXPECT_EQ (display.getFrequencyLines().size(), lines);

    // Not an empty component, but the margins use all of it. Here the grid is computed anew and
    // its lines fall together at x = 3.
    display.setSize (6, 6);
    EXPECT_EQ (display.getPlotArea(), juce::Rectangle<int> (3, 3, 0, 0));
    // The 11 main lines and one midpoint in each of the 10 gaps remain even without any width; the
    // dB scale keeps just its three fixed values.
    EXPECT_EQ (display.getFrequencyLines().size(), 11u + 10u) << "no subdivision";
    for (const auto& l : display.getFrequencyLines())
        EXPECT_FLOAT_EQ (l.x, 3.0f);
    EXPECT_EQ (labelTexts (display.getDbLabels()), juce::StringArray ({"+12", "0", "-96"}));
}

TEST_F (SpectrumFixture, ThePaintedGridLeavesOtherLiveDisplaysAlone)
{
    // Both a component and a renderer, like the display under test, but it draws nothing, so
    // whatever appears in its area came from the display.
    struct OtherDisplay : juce::Component, cmn::IRenderer
    {
    };
    OtherDisplay other;
    host.root.setSize (400, 300);
    host.root.addAndMakeVisible (display);
    host.root.addAndMakeVisible (other);
    display.setBounds (0, 0, 406, 206);
    other.setBounds (0, 100, 200, 100); // over the lower left of the display
    host.root.addToDesktop (0);         // so that both count as showing
    host.root.setVisible (true);

    // Starts out transparent, so a non-zero alpha marks a pixel the display painted.
    juce::Image image (juce::Image::ARGB, 406, 206, true);
    {
        juce::Graphics g (image);
        display.paintEntireComponent (g, false);
    }

    // The 0 dB line runs across the whole plot, except where the other display lies.
    const auto zeroLine = juce::roundToInt (display.getPlotArea().getY() + display.getZeroDbY());
    const auto onLine = [&] (int x) { return image.getPixelAt (x, zeroLine).getAlpha() > 0; };
    EXPECT_TRUE (onLine (300));
    // -84 dB falls in the lower part of the plot, within the other display's rows 100 to 199. That
    // display ends at x = 200, so x = 300 is free and x = 100 is covered.
    const auto lowest = display.getPlotArea().getY() + findLabel (display, -84.0)->y;
    EXPECT_TRUE (image.getPixelAt (300, juce::roundToInt (lowest)).getAlpha() > 0);
    EXPECT_EQ (image.getPixelAt (100, juce::roundToInt (lowest)).getAlpha(), 0) << "under the other display";

    host.root.removeFromDesktop();
}

TEST_F (SpectrumFixture, PanelLabelsAtTheProductsSize)
{
    cmn::SpectrumPanel panel (host, {});
    // The panel keeps 24 px at the left for the dB labels and 20 px at the bottom for the
    // frequencies: 1024 - 24 = 1000 and 466 - 20 = 446.
    panel.setSize (1024, 466); // the product editor's panel at its default size
    auto* comp = panel.getDisplay();
    EXPECT_EQ (comp->getBounds(), juce::Rectangle<int> (24, 0, 1000, 446));

    juce::StringArray dbTexts;
    for (const auto& l : panel.getDbLabels())
        dbTexts.add (l.text);
    // Both lists are sorted as plain text, since only the set of labels matters here and not their
    // order.
    dbTexts.sort (false);
    auto expected = everySixDb();
    expected.sort (false);
    EXPECT_EQ (dbTexts, expected);

    juce::StringArray frequencyTexts;
    for (const auto& l : panel.getFrequencyLabels())
        frequencyTexts.add (l.text);
    EXPECT_EQ (frequencyTexts, juce::StringArray ({"20 Hz", "40 Hz", "80 Hz", "160 Hz", "320 Hz", "640 Hz", "1.2 kHz",
                                                   "2.5 kHz", "5.0 kHz", "10.0 kHz"}));

    // Boxes: the first label held at the display's left edge, all in the row under the display.
    const auto labels = panel.getFrequencyLabels();
    // A box is 50 px wide and centred on its line. The 20 Hz line is at 24 + 3 = 27, which would
    // start the box at 2, so it is pushed right to 24.
    EXPECT_EQ (labels.front().box, juce::Rectangle<int> (24, 446, 50, 13));
    // The 1.2 kHz label has room to stay centred: its line is at about 622 on a plot 1000 - 6 =
    // 994 px wide, so the box starts at 597.
    EXPECT_EQ (labels[6].box.getX(), juce::roundToInt (std::log (62.5) / std::log (1000.0) * 994 + 24 + 3 - 25));

    // The +12 label sits at the top of the plot; -96 is held at the plot's bottom.
    const auto db = panel.getDbLabels();
    const auto top = std::find_if (db.begin(), db.end(), [] (const auto& l) { return l.text == "+12"; });
    const auto bottom = std::find_if (db.begin(), db.end(), [] (const auto& l) { return l.text == "-96"; });
    EXPECT_EQ (top->box, juce::Rectangle<int> (0, 3, 22, 13));
    EXPECT_EQ (bottom->box.getY(), 440);
}

// 1.25 is exact in binary, so 1250 Hz is a true tie and not a value slightly above or below it.
TEST (SpectrumPanel, FrequencyLabelsRoundTheWayTheStandardFormattingDoes)
{
    EXPECT_EQ (cmn::SpectrumPanel::makeFrequencyLabel (20.0f), "20 Hz");
    EXPECT_EQ (cmn::SpectrumPanel::makeFrequencyLabel (640.0f), "640 Hz");
    EXPECT_EQ (cmn::SpectrumPanel::makeFrequencyLabel (1250.0f), "1.2 kHz") << "a tie goes to the even digit";
    EXPECT_EQ (cmn::SpectrumPanel::makeFrequencyLabel (5000.0f), "5.0 kHz");
    EXPECT_EQ (cmn::SpectrumPanel::makeFrequencyLabel (10000.0f), "10.0 kHz");
    EXPECT_EQ (Comp::makeDbLabelText (12.0), "+12");
    EXPECT_EQ (Comp::makeDbLabelText (0.0), "0");
    EXPECT_EQ (Comp::makeDbLabelText (-96.0), "-96");
}

//==============================================================================
TEST_F (SpectrumFixture, BeforeTheFirstAnalysisOnlyTheBackgroundIsDrawn)
{
    display.setSize (306, 206);
    const auto frame = renderFrame();
    // The plot (3, 3, 300, 200) less 2 px on each side gives the scissor. Saving and restoring
    // happen even with no curve to draw, so the recorder's state stays balanced.
    const juce::StringArray expected{"beginPath",
                                     "rect 0 0 306 206",
                                     "fillColour ff0e1621",
                                     "fill",
                                     "save",
                                     "intersectScissor 5 5 296 196", // inset by the wider stroke, 2 px
                                     "restore"};
    EXPECT_EQ (frame, expected) << frame.joinIntoString ("\n");
}

TEST_F (SpectrumFixture, DrawsEachCurveInItsStyleOnceDataArrived)
{
    // The product's styles: the output an outline of 4 px.
    auto output = display.getCurveStyle (true);
    output.strokeWidth = 4.0f;
    // No flags means no fill, so the output adds a stroke but no second area to the counts below.
    output.flags = 0;
    display.setCurveStyle (true, output);
    display.setSize (306, 206);

    for (auto* analyser : {host.processor->inputAnalyser.get(), host.processor->outputAnalyser.get()})
    {
        analyser->prepare (1 << 18, 48000.0);
        // With the analyser's own thread stopped, data changes only when the test feeds it, which
        // makes a frame repeatable.
        analyser->stopThread (10000);
        fmtest::feedSine (*analyser, 1000.0, 0.5f, 8);
    }

    const auto frame = renderFrame();
    // Index 5 follows the four background calls and "save". The inset grows with the stroke: 3 + 4
    // = 7 and 300 - 8 = 292.
    EXPECT_EQ (frame[5], "intersectScissor 7 7 292 192") << "margin: the wider stroke, 4 px";

    // Input: filled to the plot's bottom with the gradient, then stroked; output: stroke only.
    const auto gradient = frame.indexOf ("fill");
    ASSERT_GE (frame.size(), 20);
    EXPECT_TRUE (frame.contains ("moveTo 3 203")) << "the input's fill starts on the baseline";
    EXPECT_TRUE (frame[frame.indexOf ("fill", false, gradient + 1) - 1].startsWith ("fillPaint linearGradient"));
    EXPECT_TRUE (frame.contains ("strokeColour bf808080"));
    EXPECT_TRUE (frame.contains ("strokeColour 80a1292a"));
    EXPECT_TRUE (frame.contains ("strokeWidth 4"));

    int strokes = 0, fills = 0;
    for (const auto& line : frame)
    {
        // Whole lines are compared, so "strokeWidth" and "strokeColour" are not counted as
        // strokes.
        strokes += line == "stroke" ? 1 : 0;
        fills += line == "fill" ? 1 : 0;
    }
    EXPECT_EQ (strokes, 2);
    EXPECT_EQ (fills, 2) << "the background and the input's area";
    EXPECT_TRUE (frame.joinIntoString ("\n").contains ("bezierTo")) << "smoothed";

    // No new data: the same curves again, without rebuilding.
    EXPECT_EQ (renderFrame(), frame);
}

TEST_F (SpectrumFixture, AResizeWhileSilentDrawsTheCurvesAtTheNewSize)
{
    // Maximised, resized by the window manager, and back. Displays made at each size before the analysis,
    // which build their curves there, show what the resized one must draw.
    const juce::Point<int> sizes[] = {{1896, 738}, {1206, 506}, {1120, 380}};
    // Components can be neither copied nor moved, so the vector holds pointers to them.
    std::vector<std::unique_ptr<Comp>> references;
    for (auto size : sizes)
    {
        references.push_back (std::make_unique<Comp> (host, cmn::SpectrumCreateParams{}));
        references.back()->setSize (size.x, size.y);
    }

    // The same size as the last entry, so the loop ends by returning to where the display's curves
    // were first built.
    display.setSize (1120, 380);
    for (auto* analyser : {host.processor->inputAnalyser.get(), host.processor->outputAnalyser.get()})
        fmtest::analyseToneThenSilence (*analyser);
    // Takes up the analysed data at the first size. Without this frame the display would build its
    // curves at the new size anyway, and the resize would go untested.
    renderFrame();

    for (size_t i = 0; i < references.size(); ++i)
    {
        display.setSize (sizes[i].x, sizes[i].y);
        const auto frame = renderFrame();
        EXPECT_TRUE (frame.contains ("moveTo 3 " + juce::String (sizes[i].y - 3))) << "the input's fill baseline";

        vg.clear();
        cmn::RenderContext context{&vg, nullptr};
        references[i]->render (context, references[i]->getLocalBounds());
        // No data arrives between the sizes, so equal call lists mean the resized curves match
        // those built at that size from the start.
        EXPECT_EQ (frame, vg.describe()) << sizes[i].x << " x " << sizes[i].y;
    }
}

TEST_F (SpectrumFixture, AsksForAFrameWhenAnAnalyserHasSomethingNewOnly)
{
    auto* analyser = host.processor->outputAnalyser.get();
    analyser->prepare (1 << 18, 48000.0);
    analyser->stopThread (1000);
    // Returns only the requests made during this feeding. The three calls below build on one
    // another: signal, decay, then a spectrum that has already settled.
    const auto requestsWhileFed = [&] (float amplitude, int frames)
    {
        const auto before = host.manager.getNumFrameRequests();
        fmtest::feedSine (*analyser, 1000.0, amplitude, frames);
        return host.manager.getNumFrameRequests() - before;
    };

    EXPECT_GT (requestsWhileFed (0.5f, 4), 0) << "a spectrum to show";
    EXPECT_GT (requestsWhileFed (0.0f, 8), 0) << "the spectrum falling after the signal stopped";
    EXPECT_EQ (requestsWhileFed (0.0f, 8), 0) << "silence after silence: nothing new to draw";
}

TEST_F (SpectrumFixture, FillTowardsZeroDbStartsOnePixelBelowTheZeroLine)
{
    // One pixel per dB, which puts 0 dB 12 px below the top: 3 + 12 = 15.
    display.setSize (106, 114); // plot (3, 3, 100, 108): 0 dB at y = 15
    juce::Path curve;
    curve.startNewSubPath (3, 60);
    curve.lineTo (50, 30);
    curve.lineTo (103, 60);

    vg.clear();
    // The curve spans the plot from x = 3 to 103, so the fill has to close at those two ends, one
    // pixel below the zero line.
    display.drawPath (vg, curve, juce::Colours::white, juce::Colours::white, Comp::fillTowardsZeroDb, 1.0f);
    const auto frame = vg.describe();
    EXPECT_EQ (frame[1], "moveTo 3 16");
    EXPECT_TRUE (frame.contains ("lineTo 103 16"));
    EXPECT_TRUE (frame.contains ("fillColour ffffffff")) << "flag 16 alone fills solid";
}

TEST_F (SpectrumWithTimelines, TheTimelineWalksFromTheNewestLevelAtTheLeftEdge)
{
    display.setSize (306, 114); // plot (3, 3, 300, 108): y = 111 - (level + 96)
    auto* timeline = display.getTimeline (true);
    ASSERT_NE (timeline, nullptr);
    EXPECT_EQ (host.processor->outputLevelMeasurer->getNumClients(), 1);
    // Smoothing would turn the corners into curves, and the exact points compared below would no
    // longer appear.
    timeline->smoothingRadius = 0.0f; // the walk itself, with straight segments
    const auto style = Comp::CurveStyle{juce::Colour (0xffffcc02), juce::Colour (0x80ffcc02), 1.0f, 0.0f, 10};

    // A constant block has equal peak and RMS, so a gain of 0.1 reads -20 dB by either measure.
    const auto measure = [this] (float gain)
    {
        juce::AudioBuffer<float> block (2, 64);
        for (int ch = 0; ch < 2; ++ch)
            juce::FloatVectorOperations::fill (block.getWritePointer (ch), gain, 64);
        host.processor->outputLevelMeasurer->measureBlock (block, 64);
    };
    // Time is passed in, so the scrolling depends on the given milliseconds and not on how fast
    // the test runs.
    const auto step = [&] (double nowMs)
    {
        vg.clear();
        display.drawTimeline (vg, *timeline, style, nowMs);
        return vg.describe();
    };

    EXPECT_TRUE (step (1000.0).isEmpty()) << "the first frame only starts the clock";

    measure (0.1f); // -20 dB
    auto frame = step (1016.7);
    // The area starts on the baseline at y = 111 and rises to 111 - (-20 + 96) = 35. With a single
    // level so far, that level is held to the right edge.
    EXPECT_EQ (frame.joinIntoString (" | ").upToFirstOccurrenceOf (" | fillPaint", false, false),
               "beginPath | moveTo 3 111 | lineTo 3 35 | lineTo 303 35 | lineTo 303 111 | closePath");

    measure (0.0031622776f); // -50 dB, one frame (16.7 ms, 4 px at 250 px/s) later
    frame = step (1033.4);
    // The new level enters at x = 3, at 111 - (-50 + 96) = 65, and the older one has moved right
    // by 16.7 ms * 250 px/s, about 4 px, to x = 7.
    EXPECT_EQ (frame.joinIntoString (" | ").upToFirstOccurrenceOf (" | fillPaint", false, false),
               "beginPath | moveTo 3 111 | lineTo 3 65 | lineTo 7 35 | lineTo 303 35 | lineTo 303 111 | closePath");
    // The gradient runs down the middle of the plot, 3 + 300 / 2 = 153, from the highest point to
    // the baseline, where it is fully transparent.
    EXPECT_TRUE (frame.contains ("fillPaint linearGradient 153 35 153 111 80ffcc02 00ffcc02"))
        << frame.joinIntoString ("\n");

    // Within the update interval the line is drawn again unchanged; nothing measured reads -100 dB.
    EXPECT_EQ (step (1035.0), frame);
    // No block was measured since the last update, so the newest point, third in the list, falls
    // to 111 - (-100 + 96) = 115.
    frame = step (1050.1);
    EXPECT_EQ (frame[2], "lineTo 3 115") << "4 dB below the plot, outside the scissor";
}
