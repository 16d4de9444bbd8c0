#include <gtest/gtest.h>

#include <cmath>

#include "look/IconGlyphs.h"
#include "look/LookTestSupport.h"
#include "support/JuceTestEnvironment.h"
#include "support/SyntheticMouse.h"
#include "widgets/CPUMeter.h"
#include "widgets/DisplayTestHost.h"

namespace
{
using cmn::CPUMeter;

struct CPUMeterFixture : fmtest::LookFixture
{
    juce::Component editor;
    double load = 0.0;
    std::unique_ptr<CPUMeter> meter = std::make_unique<CPUMeter> (editor, [this] { return load; });

    CPUMeterFixture()
    {
        editor.setSize (600, 400);
        editor.addAndMakeVisible (*meter);
        meter->setBounds (400, 368, 56, 32);
    }

    // One 500 ms sample of the given load, then (when asked) the 1000 ms step.
    void sample (double newLoad, bool alsoShow = false)
    {
        load = newLoad;
        meter->getUpdateTimer().timerCallback();
        if (alsoShow)
            meter->timerCallback();
    }

    std::unique_ptr<CPUMeter::CPUMeterPopup> openPopup()
    {
        auto content = meter->createButtonCallOut();
        auto* popup = dynamic_cast<CPUMeter::CPUMeterPopup*> (content.get());
        EXPECT_NE (popup, nullptr);
        content.release();
        return std::unique_ptr<CPUMeter::CPUMeterPopup> (popup);
    }

    // The y of the curve at the plot's right edge (the newest value).
    static float newestY (const CPUMeter::CPUHistoryGraph& graph) { return graph.buildCurve().getCurrentPosition().y; }
};
} // namespace

TEST_F (CPUMeterFixture, StartsWithTheGlyphAndSamplesEveryHalfSecondShowingEverySecond)
{
    EXPECT_EQ (meter->getGlyph(), cmn::IconGlyphs::cpu);
    EXPECT_EQ (meter->getGlyph(), "Q");
    EXPECT_EQ (meter->getTooltip(), "CPU usage");
    EXPECT_EQ (meter->getButtonText(), ""); // only the glyph until the first second
    EXPECT_TRUE (meter->getUpdateTimer().isTimerRunning());
    EXPECT_EQ (meter->getUpdateTimer().getTimerInterval(), 500);
    EXPECT_TRUE (meter->isTimerRunning());
    EXPECT_EQ (meter->getTimerInterval(), 1000);

    // Before any sample the once-a-second step shows 0% and writes 0 into the long history.
    meter->timerCallback();
    EXPECT_EQ (meter->getButtonText(), "0%");
    EXPECT_EQ (meter->getLongHistory().writeCount, 1u);
    EXPECT_EQ (meter->getLongHistory().newest(), 0.0f);

    // The button shows the newest half-second sample, rounded with halves to even; overruns and negative loads
    // are clamped.
    struct Case
    {
        double load;
        float stored;
        const char* text;
    };
    const Case cases[] = {{0.42, 42.0f, "42%"},  {1.37, 100.0f, "100%"}, {-0.1, 0.0f, "0%"},
                          {0.125, 12.5f, "12%"}, {0.135, 13.5f, "14%"},  {std::nan (""), 0.0f, "0%"}};
    for (const auto& c : cases)
    {
        sample (0.9);
        sample (c.load, true);
        EXPECT_FLOAT_EQ (meter->getRecentHistory().newest(), c.stored) << c.load;
        EXPECT_FLOAT_EQ (meter->getLongHistory().newest(), c.stored) << c.load;
        EXPECT_EQ (meter->getButtonText(), c.text) << c.load;
    }
    EXPECT_EQ (meter->getRecentHistory().writeCount, 2 * std::size (cases));
    EXPECT_EQ (meter->getLongHistory().writeCount, 1 + std::size (cases));
}

TEST_F (CPUMeterFixture, HistoriesAreRingsOfTheirCapacity)
{
    EXPECT_EQ (meter->getRecentHistory().capacity, 256u);
    EXPECT_EQ (meter->getLongHistory().capacity, 512u);
    for (int i = 0; i < 300; ++i)
        sample (i / 1000.0);
    const auto& recent = meter->getRecentHistory();
    EXPECT_EQ (recent.writeCount, 300u);
    EXPECT_FLOAT_EQ (recent.newest(), 29.9f);
    EXPECT_FLOAT_EQ (recent.values[299 & 255], 29.9f);
    EXPECT_FLOAT_EQ (recent.at (300 - 256), 4.4f); // the oldest kept value
}

TEST_F (CPUMeterFixture, TheCallOutHasTwoLabelledGraphsOfTheHistories)
{
    auto popup = openPopup();
    EXPECT_EQ (popup->getWidth(), 212);
    EXPECT_EQ (popup->getHeight(), 150);
    EXPECT_EQ (popup->recentLabel.getText(), "CPU usage recent");
    EXPECT_EQ (popup->longLabel.getText(), "CPU usage last 5 minutes");
    EXPECT_EQ (popup->recentLabel.getFont().getHeight(), 14.0f);
    EXPECT_TRUE (popup->recentLabel.getFont().isBold() || popup->recentLabel.getFont().getTypefaceStyle() == "Bold");
    EXPECT_EQ (popup->recentLabel.getJustificationType(), juce::Justification::centred);

    EXPECT_EQ (popup->recentLabel.getBounds(), juce::Rectangle<int> (0, 6, 212, 20));
    EXPECT_EQ (popup->recentGraph->getBounds(), juce::Rectangle<int> (0, 26, 212, 50));
    EXPECT_EQ (popup->longLabel.getBounds(), juce::Rectangle<int> (0, 76, 212, 20));
    EXPECT_EQ (popup->longGraph->getBounds(), juce::Rectangle<int> (0, 96, 212, 50));
    EXPECT_EQ (popup->recentGraph->numPoints, 200);
    EXPECT_EQ (popup->longGraph->numPoints, 300);
    EXPECT_EQ (popup->recentGraph->getPlotArea(), juce::Rectangle<int> (6, 6, 200, 38));

    // Right after creation: a flat line at 0 % across the plot, one pixel per value for the recent graph.
    auto curve = popup->recentGraph->buildCurve();
    EXPECT_EQ (curve.getBounds(), juce::Rectangle<float> (6, 44, 200, 0));

    // New values arrive from the right.
    sample (0.5);
    EXPECT_FLOAT_EQ (newestY (*popup->recentGraph), 44.0f - 0.5f * 38.0f);
    curve = popup->recentGraph->buildCurve();
    EXPECT_EQ (curve.getBounds().getRight(), 206.0f);
    EXPECT_FLOAT_EQ (curve.getBounds().getY(), 25.0f);
}

TEST_F (CPUMeterFixture, AReopenedCallOutContinuesTheHistoryIncludingWhatCameWhileClosed)
{
    {
        auto popup = openPopup();
        sample (0.2, true);
        EXPECT_FLOAT_EQ (newestY (*popup->longGraph), 44.0f - 0.2f * 38.0f);
    }
    // Closed: the hooks went back to doing nothing, sampling goes on.
    sample (0.6, true);
    sample (0.3);

    auto popup = openPopup();
    EXPECT_FLOAT_EQ (newestY (*popup->recentGraph), 44.0f - 0.3f * 38.0f);
    EXPECT_FLOAT_EQ (newestY (*popup->longGraph), 44.0f - 0.6f * 38.0f);
    // The recent curve holds the three samples: 20 %, 60 %, 30 % in its last three points.
    const auto curve = popup->recentGraph->buildCurve();
    juce::Path::Iterator it (curve);
    std::vector<float> ys;
    while (it.next())
        ys.push_back (it.y1);
    ASSERT_GE (ys.size(), 3u);
    EXPECT_FLOAT_EQ (ys[ys.size() - 3], 44.0f - 0.2f * 38.0f);
    EXPECT_FLOAT_EQ (ys[ys.size() - 2], 44.0f - 0.6f * 38.0f);
}

TEST_F (CPUMeterFixture, GraphsDrawTheAreaInTheMeterColoursAndNothingWhenTooSmall)
{
    applyStoredTheme ("Default");
    auto popup = openPopup();
    for (int i = 0; i < 200; ++i)
        sample (0.5);

    auto& graph = *popup->recentGraph;
    const auto image = fmtest::snapshotOf (graph);
    const auto track = colour (cmn::ThemeColourId::levelMeterTrack);
    const auto active = colour (cmn::ThemeColourId::levelMeterActive);
    auto near = [] (juce::uint32 argb, juce::Colour expected)
    {
        const juce::Colour c (argb);
        return std::abs (c.getRed() - expected.getRed()) <= 2 && std::abs (c.getGreen() - expected.getGreen()) <= 2 &&
               std::abs (c.getBlue() - expected.getBlue()) <= 2 && c.getAlpha() == expected.getAlpha();
    };
    EXPECT_EQ (fmtest::pixelAt (image, 100, 10), track.getARGB()); // above the 50 % line
    EXPECT_TRUE (near (fmtest::pixelAt (image, 100, 40), track.overlaidWith (active.withAlpha ((juce::uint8) 0x4c))));
    // The one-pixel stroke along y = 44 - 19 covers half of rows 24 and 25: neither track nor fill there.
    for (int y : {24, 25})
    {
        EXPECT_FALSE (near (fmtest::pixelAt (image, 100, y), track));
        EXPECT_FALSE (
            near (fmtest::pixelAt (image, 100, y), track.overlaidWith (active.withAlpha ((juce::uint8) 0x4c))));
    }
    EXPECT_EQ (fmtest::pixelAt (image, 0, 0), 0u); // outside the plot

    // The clip follows only the latest plot area.
    graph.setSize (100, 30);
    graph.setSize (80, 40);
    EXPECT_EQ (graph.getPlotArea(), juce::Rectangle<int> (6, 6, 68, 28));
    EXPECT_EQ (graph.getOutline().getBounds(), graph.getPlotArea().toFloat());

    graph.setSize (11, 40);
    EXPECT_TRUE (graph.getPlotArea().isEmpty());
    const auto empty = fmtest::snapshotOf (graph);
    for (int y = 0; y < 40; y += 3)
        for (int x = 0; x < 11; ++x)
            EXPECT_EQ (fmtest::pixelAt (empty, x, y), 0u);
}

TEST_F (CPUMeterFixture, AClickOpensTheCallOutAtMouseUpAndTheClosingClickOpensNothing)
{
    editor.addToDesktop (0);
    editor.setVisible (true);

    fmtest::clickMouse (*meter, {20, 16});
    ASSERT_TRUE (meter->isCallOutOpen());
    auto* box = meter->getCallOut();
    EXPECT_EQ (box->getParentComponent(), &editor);
    EXPECT_TRUE (meter->isActive()); // highlighted while open, wherever the pointer is

    // A mouse-up without a press before it (the click that closed the box) opens nothing.
    box->dismiss();
    ASSERT_TRUE (fmtest::pumpUntil ([&] { return !meter->isCallOutOpen(); }));
    meter->mouseUp (fmtest::mouseEventAt (*meter, {20, 16}, {20, 16}));
    EXPECT_FALSE (meter->isCallOutOpen());

    // A whole click opens a new one.
    fmtest::clickMouse (*meter, {20, 16});
    EXPECT_TRUE (meter->isCallOutOpen());
    meter->getCallOut()->dismiss();
    ASSERT_TRUE (fmtest::pumpUntil ([&] { return !meter->isCallOutOpen(); }));
    editor.removeFromDesktop();
}

TEST_F (CPUMeterFixture, DestroyingTheMeterWithItsCallOutOpenIsSafe)
{
    editor.addToDesktop (0);
    editor.setVisible (true);
    fmtest::clickMouse (*meter, {20, 16});
    ASSERT_TRUE (meter->isCallOutOpen());
    juce::Component::SafePointer<juce::CallOutBox> box (meter->getCallOut());
    auto* popup = dynamic_cast<CPUMeter::CPUMeterPopup*> (box->getChildComponent (0));
    ASSERT_NE (popup, nullptr);
    juce::Component::SafePointer<juce::Component> popupAlive (popup);
    auto heldElsewhere = openPopup(); // content someone else keeps holds the meter weakly
    sample (0.5);

    // The editor closes with the call-out open: the box and its graphs go with the meter, at once.
    meter.reset();
    EXPECT_EQ (box, nullptr);
    EXPECT_EQ (popupAlive, nullptr);
    EXPECT_EQ (editor.getNumChildComponents(), 0);
    EXPECT_EQ (juce::ModalComponentManager::getInstance()->getNumModalComponents(), 0);

    // Graphs that outlive the meter paint without it: the track, no curve.
    EXPECT_TRUE (heldElsewhere->recentGraph->buildCurve().isEmpty());
    EXPECT_TRUE (heldElsewhere->createComponentSnapshot (heldElsewhere->getLocalBounds()).isValid());

    fmtest::pumpMessages (50); // the modal manager's own clean-up finds nothing of it
    editor.removeFromDesktop();
}

TEST (CPUMeter, ReadsTheLoadOfTheEditedProcessor)
{
    fmtest::DisplayTestHost host;
    auto& processor = *host.processor;

    // A processor that has worked for a while reports a load above 0.
    processor.setPlayConfigDetails (2, 2, 44100.0, 512);
    processor.prepareToPlay (44100.0, 512);
    juce::AudioBuffer<float> block (2, 512);
    juce::MidiBuffer midi;
    for (int i = 0; i < 50; ++i)
    {
        for (int c = 0; c < 2; ++c)
            for (int n = 0; n < block.getNumSamples(); ++n)
                block.setSample (c, n, 0.5f * std::sin (0.05f * (float) (n + 512 * i)));
        processor.processBlock (block, midi);
    }
    const auto load = processor.getCpuLoad();
    ASSERT_GT (load, 0.0);

    // The meter's sample is that load, in percent; the button shows it.
    CPUMeter meter (host);
    meter.getUpdateTimer().timerCallback();
    meter.timerCallback();
    const auto percent = (float) juce::jlimit (0.0, 100.0, load * 100.0);
    EXPECT_FLOAT_EQ (meter.getRecentHistory().newest(), percent);
    EXPECT_FLOAT_EQ (meter.getLongHistory().newest(), percent);
    EXPECT_EQ (meter.getButtonText(), juce::String ((int) std::nearbyint (percent)) + "%");
    processor.releaseResources();
}
