/*
 * Opens the editor in its compact view over a processor with the default chain and checks the
 * strip's geometry, drawing and links to the parameters. Meters are driven by writing their record
 * and calling update() by hand, with a clock that the test steps itself. Sliders and the bypass
 * button exchange values with their parameters through messages, so those tests pump until the
 * other side has caught up. The date test swaps the panel's static clock, rebuilds the strip for
 * each date and compares snapshots pixel by pixel.
 */
#include <gtest/gtest.h>

#include "chain/EffectsChain.h"
#include "chain/EffectsChainStateHelper.h"
#include "core/SettingsFile.h"
#include "editor/FuzzMarlinEditor.h"
#include "editor/PluginControlPanel.h"
#include "editor/PluginControlPanelCompact.h"
#include "editor/PluginStatusBar.h"
#include "editor/StatusBarCallOuts.h"
#include "plugin/FuzzMarlinProcessor.h"
#include "support/DefaultChainState.h"
#include "support/JuceTestEnvironment.h"
#include "support/ScopedTempHome.h"
#include "support/Snapshots.h"
#include "support/SyntheticMouse.h"
#include "widgets/CPUMeter.h"

// The compact view's strip: its layout, meters, volume sliders, bypass button and window dragging.
namespace
{
using Strip = cmn::PluginControlPanelCompact;

struct CompactStripFixture : ::testing::Test
{
    fmtest::ScopedTempHome home;
    std::shared_ptr<cmn::SettingsFile> settings = cmn::SettingsFile::getInstance();
    std::unique_ptr<FuzzMarlinProcessor> processor;
    std::unique_ptr<FuzzMarlinEditor> editor;

    CompactStripFixture()
    {
        // Both settings are written before the processor and the editor are built, so neither
        // starts from values left by anything earlier.
        settings->setValue ("theme_name", "Default");
        settings->setValue ("view_mode", 0);
        processor = std::make_unique<FuzzMarlinProcessor>();
        auto xml = fmtest::makeDefaultChainState();
        processor->getChain().getStateHelper().loadChainState (nullptr, *xml, {1, 0, 0}, false);
        editor.reset (dynamic_cast<FuzzMarlinEditor*> (processor->createEditor()));
        editor->setCompactView (true);
    }

    ~CompactStripFixture() override
    {
        // The editor must go before the processor it was created from, and both go before
        // view_mode is cleared.
        editor.reset();
        processor.reset();
        settings->setValue ("view_mode", juce::var());
    }

    // Looked up on each call because leaving and re-entering the compact view builds a new strip,
    // so a stored reference would dangle. The qualified call takes the base class's
    // getControlPanel(), and the cast needs the compact view to be on.
    Strip& strip() { return *dynamic_cast<Strip*> (editor->cmn::PluginEditor::getControlPanel()); }

    juce::RangedAudioParameter& parameter (const juce::String& id) { return *processor->parameters.getParameter (id); }

    /** What the audio thread leaves in a meter's record: the channel count and each channel's peak. */
    static void feed (Strip::LevelMeter& meter, int channels, float decibels)
    {
        // The count and the peaks change together under the meter's own lock. The count is stored
        // as given but at most two channels are filled: feed (meter, 6, x) leaves channelCount at
        // 6 and writes channels 0 and 1.
        const juce::SpinLock::ScopedLockType sl (meter.spin);
        meter.channelCount = channels;
        for (int i = 0; i < juce::jmin (channels, 2); ++i)
            meter.channels[i].levelDb = decibels;
    }
};

TEST_F (CompactStripFixture, StartsAt1330By302WithItsControlsAtTheirFractions)
{
    auto& s = strip();
    ASSERT_EQ (s.getBounds().getWidth(), 1330);
    ASSERT_EQ (s.getHeight(), 302);
    EXPECT_EQ (editor->getWidth(), 1330);
    EXPECT_EQ (editor->getHeight(), 302 + cmn::PluginEditor::toolbarHeight);
    EXPECT_FALSE (editor->getStatusBar()->isVisible());

    const std::pair<juce::Component*, juce::Rectangle<int>> expected[] = {
        {&s.getInputMeter(), {71, 64, 32, 184}},     {&s.getInputSlider(), {32, 42, 30, 229}},
        {&s.getOutputMeter(), {1227, 64, 32, 184}},  {&s.getOutputSlider(), {1268, 42, 30, 229}},
        {&s.getBypassButton(), {61, 255, 54, 29}},   {&s.getInputSelector(), {451, 276, 100, 24}},
        {&s.getDryWetControl(), {591, 274, 56, 28}}, {&s.getOsControl(), {687, 274, 56, 28}},
        {&s.getCpuMeter(), {783, 274, 56, 28}},
    };
    for (const auto& [component, bounds] : expected)
        EXPECT_EQ (component->getBounds(), bounds) << component->getName();
    EXPECT_EQ (s.getMainArea(), juce::Rectangle<int> (137, 20, 1053, 251));
    s.createComponentSnapshot (s.getLocalBounds()); // the picture is resampled once, at the first paint
    EXPECT_EQ (s.getResampledImage().getWidth(), 1330);

    // Too low for the row: it shrinks to the strip's height, the input selector to nothing.
    s.setSize (400, 6);
    EXPECT_EQ (s.getInputSelector().getHeight(), 0);
    // The row is 428 wide, centred in the strip's width less 40. At 1330 it starts at (1290 - 428)
    // / 2 = 431, which puts this control at 431 + 160 = 591 as in the table above; at 400 it
    // starts at -34, so the control lands at 126.
    EXPECT_EQ (s.getDryWetControl().getBounds(), juce::Rectangle<int> ((360 - 428) / 2 + 160, 2, 56, 4));
}

TEST_F (CompactStripFixture, MetersFollowTheChannelCountAndJumpUpButFallBackSlowly)
{
    auto& meter = strip().getInputMeter();
    double now = 0.0;
    // Each reading moves the time on by exactly one tick, so the speed of the machine has no part
    // in how far a bar falls.
    meter.meterClock.setClock ([&now] { return now += cmn::LevelFader::tickIntervalMs; }); // every reading on time

    // The number of bars is the channel count capped at two. The last case goes from two bars to
    // none, so removing bars is covered as well as adding them.
    const std::pair<int, int> channelsToBars[] = {{1, 1}, {6, 2}, {2, 2}, {0, 0}};
    for (const auto& [channels, bars] : channelsToBars)
    {
        feed (meter, channels, -100.0f);
        meter.update();
        EXPECT_EQ (meter.getNumBars(), bars) << channels << " channels";
    }

    feed (meter, 1, -100.0f);
    meter.update();
    ASSERT_EQ (meter.getNumBars(), 1);
    EXPECT_EQ (meter.getBar (0)->getBounds(), juce::Rectangle<int> (2, 1, meter.getWidth() - 4, meter.getHeight() - 2));

    // 0 dB stands at e^-0.3; silence lets the bar fall by 3 % a tick down to 0.01, then to nothing.
    auto& bar = *meter.getBar (0);
    feed (meter, 1, 0.0f);
    meter.update();
    EXPECT_NEAR (bar.level, 0.740818f, 1e-5f);
    EXPECT_EQ (bar.clip, 0.0f);
    feed (meter, 1, -100.0f);
    meter.update();
    EXPECT_NEAR (bar.level, 0.740818f * 0.97f, 1e-5f);
    // From 0.740818 it takes about 142 ticks at 3 % to get below 0.01, so 200 is enough, and the
    // bound ends the loop if the bar never reaches zero.
    for (int i = 0; i < 200 && bar.level > 0.0f; ++i)
        meter.update();
    EXPECT_EQ (bar.level, 0.0f);

    // A peak near full scale lights the clip mark, which stays above one half for 22 ticks.
    feed (meter, 1, 6.0f);
    meter.update();
    EXPECT_EQ (bar.clip, 1.0f);
    // Counts the updates that leave the mark above one half; the one that brings it down to that
    // breaks out uncounted. A fall of 3 % a tick from 1 gives this figure: 0.97^22 is about 0.512
    // and 0.97^23 about 0.496.
    int ticksShown = 0;
    for (; ticksShown < 100; ++ticksShown)
    {
        meter.update();
        if (bar.clip <= 0.5f)
            break;
    }
    EXPECT_EQ (ticksShown, 22);
}

TEST_F (CompactStripFixture, VolumeSlidersReadInDecibelsSnapToZeroAndFollowTheirParameters)
{
    auto& in = strip().getInputSlider();
    // Position and decibels are tied by position = exp ((dB - 6) * 0.05), so 1.0 is +6 dB, exp
    // (-0.3) = 0.740818 is 0 dB, and 0 has no finite value. The snap check below starts from exp
    // (-0.294), about 0.7453.
    const std::pair<double, const char*> texts[] = {{0.0, "-inf"}, {1.0, "+6.0 dB"}, {0.740818, "0 dB"}};
    for (const auto& [position, text] : texts)
        EXPECT_EQ (in.getTextFromValue (position), juce::String (text));

    // 0.12 dB from 0 dB snaps to 0 dB.
    EXPECT_NEAR (in.snapValue (std::exp ((0.12 - 6.0) * 0.05), juce::Slider::absoluteDrag), 0.740818, 1e-6);

    auto& out = parameter ("out_level");
    // setValueNotifyingHost() takes a normalised value from 0 to 1, hence the conversion; the
    // slider shows the plain 0.5.
    out.setValueNotifyingHost (out.convertTo0to1 (0.5f));
    EXPECT_TRUE (fmtest::pumpUntil ([&] { return std::abs (strip().getOutputSlider().getValue() - 0.5) < 1e-3; }));

    in.setValue (0.3, juce::sendNotificationSync);
    const auto centre = in.getLocalBounds().getCentre().toFloat();
    in.mouseDoubleClick (fmtest::mouseEventAt (in, centre, centre, 2));
    auto& inLevel = parameter ("in_level");
    // The wait's own result is not checked: if it runs out, the expectations below fail and show
    // the values reached.
    fmtest::pumpUntil ([&] { return std::abs (inLevel.convertFrom0to1 (inLevel.getValue()) - 0.740818f) < 1e-4f; });
    EXPECT_NEAR (in.getValue(), 0.740818, 1e-5);
    EXPECT_NEAR (inLevel.convertFrom0to1 (inLevel.getValue()), 0.740818f, 1e-4f);
}

TEST_F (CompactStripFixture, TheBypassButtonTogglesBypassAndDraggingInAHostMovesNoWindow)
{
    auto& s = strip();
    auto& bypass = s.getBypassButton();
    EXPECT_EQ (bypass.getName(), juce::String ("bypass_btn"));
    // triggerClick() posts the click instead of running it at once, so messages have to be pumped
    // before the parameter can change.
    bypass.triggerClick();
    fmtest::pumpUntil ([&] { return parameter ("bypass").getValue() > 0.5f; });
    EXPECT_GT (parameter ("bypass").getValue(), 0.5f);

    parameter ("bypass").setValueNotifyingHost (0.0f);
    fmtest::pumpUntil ([&] { return !bypass.getToggleState(); });
    EXPECT_FALSE (bypass.getToggleState());

    // No stand-alone window around the editor: the strip only passes the drag on.
    const auto editorBounds = editor->getBounds();
    fmtest::dragMouse (s, {200.0f, 150.0f}, {150.0f, 180.0f});
    EXPECT_FALSE (s.isDraggingWindow());
    EXPECT_EQ (editor->getBounds(), editorBounds);
}

TEST_F (CompactStripFixture, TheSeasonalPictureShowsInTheTopRightCornerFromThe21stOfOctoberAndOfDecember)
{
    // The strip reads the date when it is built; the picture, when there is one, is all that differs.
    static juce::Time today;
    const auto saved = cmn::PluginControlPanel::clock;
    auto stripOn = [&] (juce::Time date)
    {
        today = date;
        cmn::PluginControlPanel::clock = [] { return today; };
        // Leaving the compact view and entering it again builds a new strip, which reads the clock
        // then; the saved clock can therefore go back before the snapshot is taken.
        editor->setCompactView (false);
        editor->setCompactView (true);
        cmn::PluginControlPanel::clock = saved;
        return strip().createComponentSnapshot (strip().getLocalBounds());
    };
    auto differingPixels = [] (const juce::Image& a, const juce::Image& b, juce::Rectangle<int> area)
    {
        int n = 0;
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                n += a.getPixelAt (x, y) != b.getPixelAt (x, y) ? 1 : 0;
        return n;
    };

    const auto plain = stripOn (juce::Time (2025, 2, 25, 12, 0)); // months count from 0
    const auto square = juce::Rectangle<int> (plain.getWidth() - 42, 2, 40, 40);
    ASSERT_EQ (plain.getWidth(), 1330);

    struct Case
    {
        int month, day;
        bool picture;
    };
    // 9 is October and 11 December. The cases take the day before, the first and the last day of
    // each season, the 21st of the month between them and the first day of a year.
    const Case cases[] = {{9, 20, false},  {9, 21, true},  {9, 31, true},  {10, 21, false},
                          {11, 20, false}, {11, 21, true}, {11, 31, true}, {0, 1, false}};
    for (const auto& c : cases)
    {
        const auto shown = stripOn (juce::Time (2025, c.month, c.day, 12, 0));
        const auto inSquare = differingPixels (shown, plain, square);
        EXPECT_EQ (inSquare > 200, c.picture) << c.month + 1 << "/" << c.day << ": " << inSquare;
        EXPECT_EQ (differingPixels (shown, plain, shown.getBounds()), inSquare) << "nothing outside the square";
    }

    const auto pumpkin = stripOn (juce::Time (2025, 9, 25, 12, 0));
    const auto winter = stripOn (juce::Time (2025, 11, 25, 12, 0));
    EXPECT_GT (differingPixels (pumpkin, winter, square), 200) << "each season has its own picture";
    fmtest::keepSnapshot (pumpkin, "compact_strip_october");
    fmtest::keepSnapshot (winter, "compact_strip_december");
}
} // namespace
