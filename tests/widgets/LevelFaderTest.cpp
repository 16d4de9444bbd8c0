#include <gtest/gtest.h>

#include "look/LookTestSupport.h"
#include "plugin/FuzzMarlinProcessor.h"
#include "support/JuceTestEnvironment.h"
#include "support/SyntheticMouse.h"
#include "widgets/LevelFader.h"

#include <cmath>

namespace
{
using cmn::LevelFader;

float position (float dB)
{
    return LevelFader::positionOfLevel (dB);
}

// A block whose channels peak at the given linear magnitudes.
juce::AudioBuffer<float> blockWithPeaks (std::initializer_list<float> peaks)
{
    juce::AudioBuffer<float> buffer ((int) peaks.size(), 64);
    buffer.clear();
    int channel = 0;
    for (auto peak : peaks)
        buffer.setSample (channel++, 10, peak);
    return buffer;
}

struct FaderFixture : fmtest::LookFixture
{
    LevelMeasurer::Ptr measurer = new LevelMeasurer();
    cmn::HorzLevelFader fader{nullptr, nullptr};
    double nowMs = 0.0; // the fader's clock

    FaderFixture()
    {
        fader.setBounds (0, 0, 120, 28);
        fader.meterClock.setClock ([this] { return nowMs; });
    }

    void measure (std::initializer_list<float> peaks)
    {
        const auto block = blockWithPeaks (peaks);
        measurer->measureBlock (block, block.getNumSamples());
    }

    // A tick on time, or the given time after the last one.
    void tick (double afterMs = LevelFader::tickIntervalMs)
    {
        nowMs += afterMs;
        fader.updateTimer->timerCallback();
    }
};
} // namespace

//==============================================================================
TEST (LevelFaderScale, ValueTextsCarryThePrefixAndReadDecibels)
{
    LevelFader::VolumeSlider slider (true);
    struct Case
    {
        const char* prefix;
        double value;
        const char* text;
    };
    const Case cases[] = {
        {"Inp: ", LevelFader::unityPosition, "Inp: 0 dB"},
        {"Out: ", 1.0, "Out: +6.0 dB"},
        {"Inp: ", 0.0, "Inp: -inf"},
        {"Inp: ", -0.5, "Inp: -inf"},
        {"", position (0.09f), "0 dB"},
        {"", position (-0.09f), "0 dB"},
        {"", position (0.2f), "+0.2 dB"},
        {"Out: ", position (-7.9f), "Out: -7.9 dB"},
        {"", position (-99.9f), "-99.9 dB"},
        {"", 0.004, "-inf"}, // below the -100 dB text floor
    };
    for (const auto& c : cases)
    {
        slider.textPrefix = c.prefix;
        EXPECT_EQ (slider.getTextFromValue (c.value), c.text) << c.value;
    }

    // The slider's own suffix and decimals play no part.
    EXPECT_EQ (slider.getTextValueSuffix(), " dB");
    EXPECT_EQ (slider.getNumDecimalPlacesToDisplay(), 0);
}

TEST (LevelFaderScale, SnappingUsesATenthOfADecibelGridWithACatchAtZero)
{
    LevelFader::VolumeSlider slider (true);
    const auto unity = (double) std::exp (-0.3f);
    EXPECT_EQ (LevelFader::unityPosition, unity);
    EXPECT_EQ (LevelFader::unityPosition, 0.740818202495575);

    struct Case
    {
        double attempted;
        double snapped;
    };
    const Case cases[] = {
        {position (0.14f), unity},
        {position (-0.14f), unity},
        {position (0.1f), unity},
        {position (0.0f), unity},
        {position (0.16f), position (0.2f)},
        {position (-0.16f), position (-0.2f)},
        {position (-6.03f), position (-6.0f)},
        {position (5.96f), position (6.0f)},
        {position (-100.04f), 0.0},
        {position (-99.96f), 0.0},
        {position (-99.94f), position (-99.9f)},
        {0.0, 0.0},
        {-1.0, 0.0},
    };
    for (const auto& c : cases)
        EXPECT_FLOAT_EQ ((float) slider.snapValue (c.attempted, juce::Slider::absoluteDrag), (float) c.snapped)
            << c.attempted;

    // The range only clamps: slider position and fader position are one.
    const auto range = LevelFader::getNormalisableRange<double>();
    EXPECT_EQ (range.convertFrom0to1 (0.3), 0.3);
    EXPECT_EQ (range.convertTo0to1 (1.5), 1.0);
    EXPECT_EQ (range.snapToLegalValue (-0.2), 0.0);
    EXPECT_EQ (slider.getValue(), unity);
}

TEST (LevelFaderScale, BallisticsRiseAtOnceFallByThreePercentAndHoldTheClipLight)
{
    // One tick after another: {peak reading in dB, bar level after it, clip after it}.
    struct Step
    {
        float peakDb;
        float level;
        float clip;
    };
    const auto p = [] (float dB) { return position (dB); };
    const Step steps[] = {
        {-100.0f, 0.0f, 0.0f},                     // nothing measured, nothing shown
        {-6.0f, p (-6.0f), 0.0f},                  // rises at once
        {-100.0f, p (-6.0f) * 0.97f, 0.0f},        // no new peak: falls by x0.97
        {-12.0f, p (-6.0f) * 0.97f * 0.97f, 0.0f}, // a lower peak does not hold it
        {0.0f, p (0.0f), 0.0f},                    // higher: jumps
        {0.0f, p (0.0f) * 0.97f, 0.0f},            // the same peak again does not hold it either
        {0.0f, p (0.0f), 0.0f},                    // ... and lifts it on the next tick
        {6.0f, 1.0f, 1.0f},                        // above +5.6 dB: the clip light
        {5.5f, 0.97f, 0.97f},                      // +5.5 dB is below position 0.98 and lower than 1
        {9.0f, p (9.0f), 1.0f},                    // above the top: kept above 1, drawn as 1
    };
    LevelFader::BarState state;
    for (size_t i = 0; i < std::size (steps); ++i)
    {
        state = LevelFader::applyBallistics (state, steps[i].peakDb);
        EXPECT_NEAR (state.level, steps[i].level, 1e-6f) << "step " << i;
        EXPECT_NEAR (state.clip, steps[i].clip, 1e-6f) << "step " << i;
    }

    // The bottom: 0.0101 falls to about 0.0098, then to 0.
    state = LevelFader::applyBallistics ({0.0101f, 0.0f}, -100.0f);
    EXPECT_NEAR (state.level, 0.009797f, 1e-6f);
    EXPECT_EQ (LevelFader::applyBallistics (state, -100.0f).level, 0.0f);

    // Digital silence at the measurer's -96 dB floor alternates between its position and 0.
    state = {};
    const auto floorPosition = p (-96.0f);
    for (int i = 0; i < 6; ++i)
    {
        state = LevelFader::applyBallistics (state, -96.0f);
        EXPECT_FLOAT_EQ (state.level, i % 2 == 0 ? floorPosition : 0.0f) << i;
    }
    EXPECT_NEAR (floorPosition, 0.0061f, 1e-4f);

    // The clip light stays above 0.5 for 22 ticks after the one that lit it and falls below on the 23rd:
    // about 920 ms at 40 ms a tick.
    state = LevelFader::applyBallistics ({}, 6.0f);
    for (int i = 1; i <= 22; ++i)
    {
        state = LevelFader::applyBallistics (state, -100.0f);
        EXPECT_GT (state.clip, 0.5f) << i;
    }
    state = LevelFader::applyBallistics (state, -100.0f);
    EXPECT_LT (state.clip, 0.5f);
}

TEST (LevelFaderScale, BallisticsFollowTheTimeThatPassedNotTheNumberOfReadings)
{
    // A peak of 0 dB lights the bar, +6 dB the clip light; then nothing more is measured, and the readings come
    // on time (40 ms apart), late (120 ms) or unevenly. The level at 1 s is the same whatever the spacing, and
    // the clip light goes dark at the same moment: lit at 880 ms, dark at 920 ms (0.97 ^ (t / 40) < 0.5 from
    // about 910 ms).
    const std::vector<std::vector<double>> spacings = {
        {40.0}, {120.0}, {10.0, 70.0, 200.0, 30.0}, {333.0}, {1.0, 1.0, 498.0}};
    const auto levelAt1s = LevelFader::positionOfLevel (0.0f) * std::pow (0.97f, 25.0f);

    for (const auto& spacing : spacings)
    {
        // Readings from the peak's tick up to `end`, ending exactly there.
        const auto stateAt = [&spacing] (float peakDb, double end)
        {
            auto state = LevelFader::applyBallistics ({}, peakDb);
            double t = 0.0;
            for (size_t i = 0; t < end; ++i)
            {
                const auto step = juce::jmin (spacing[i % spacing.size()], end - t);
                state = LevelFader::applyBallistics (state, -100.0f, step);
                t += step;
            }
            return state;
        };

        const auto label = juce::String (spacing.front()) + " ms first";
        EXPECT_NEAR (stateAt (0.0f, 1000.0).level, levelAt1s, 1e-5f) << label;
        EXPECT_GT (stateAt (6.0f, 880.0).clip, 0.5f) << label;
        EXPECT_LT (stateAt (6.0f, 920.0).clip, 0.5f) << label;
    }
}

TEST_F (FaderFixture, LateTicksMoveTheBarsAsFarAsTimelyOnes)
{
    // The same fall through the fader's own tick, its clock stepped as a busy message thread would step it: a
    // bar lit at 0 dB reads the same one second later whether the ticks came 40 ms or 120 ms apart.
    fader.setLevelMeasurer (measurer);
    const auto levelOneSecondAfterAPeak = [this] (double tickSpacingMs)
    {
        for (int i = 0; i < 1000 && (fader.getNumBars() == 0 || fader.getBar (0)->level.load() > 0.0f); ++i)
            tick(); // down to nothing first

        measure ({1.0f, 1.0f});
        tick();
        for (double t = 0.0; t < 1000.0; t += tickSpacingMs)
            tick (juce::jmin (tickSpacingMs, 1000.0 - t));
        return fader.getBar (0)->level.load();
    };

    const auto timely = levelOneSecondAfterAPeak (40.0);
    const auto late = levelOneSecondAfterAPeak (120.0);
    EXPECT_NEAR (timely, LevelFader::positionOfLevel (0.0f) * std::pow (0.97f, 25.0f), 1e-5f);
    EXPECT_NEAR (late, timely, 1e-5f);
}

//==============================================================================
TEST_F (FaderFixture, BarsFollowTheMeasuredChannelsUpToTwo)
{
    fader.setLevelMeasurer (measurer);
    EXPECT_TRUE (fader.updateTimer->isTimerRunning());
    EXPECT_EQ (fader.updateTimer->getTimerInterval(), 40);

    tick(); // nothing measured yet: channel count 0
    EXPECT_EQ (fader.getNumBars(), 0);

    struct Case
    {
        int channels;
        int bars;
    };
    for (auto c : {Case{1, 1}, Case{2, 2}, Case{6, 2}, Case{1, 1}, Case{2, 2}})
    {
        std::vector<float> peaks ((size_t) c.channels, 0.5f);
        juce::AudioBuffer<float> block (c.channels, 32);
        block.clear();
        for (int ch = 0; ch < c.channels; ++ch)
            block.setSample (ch, 0, 0.5f);
        measurer->measureBlock (block, 32);
        tick();
        EXPECT_EQ (fader.getNumBars(), c.bars) << c.channels << " channels";
    }

    // The slider stays in front of the bars; the bars take no clicks and are opaque.
    EXPECT_EQ (fader.getIndexOfChildComponent (fader.volumeSlider.get()), fader.getNumChildComponents() - 1);
    for (int i = 0; i < fader.getNumBars(); ++i)
    {
        EXPECT_TRUE (fader.getBar (i)->isOpaque());
        bool self = true, children = true;
        fader.getBar (i)->getInterceptsMouseClicks (self, children);
        EXPECT_FALSE (self || children);
    }

    fader.setLevelMeasurer (nullptr);
    EXPECT_EQ (fader.getNumBars(), 0);
    EXPECT_FALSE (fader.updateTimer->isTimerRunning());
    EXPECT_EQ (measurer->getNumClients(), 0);
}

TEST_F (FaderFixture, ConnectingSwitchesToPeaksAndRegistersTheRecordOnce)
{
    measurer->setMode (LevelMeasurer::rmsMode);
    fader.setLevelMeasurer (measurer);
    EXPECT_EQ (measurer->getMode(), LevelMeasurer::peakMode);
    fader.setLevelMeasurer (measurer);
    EXPECT_EQ (measurer->getNumClients(), 1);

    LevelMeasurer::Ptr other = new LevelMeasurer();
    fader.setLevelMeasurer (other);
    EXPECT_EQ (measurer->getNumClients(), 0);
    EXPECT_EQ (other->getNumClients(), 1);

    {
        cmn::HorzLevelFader second (nullptr, nullptr);
        second.setLevelMeasurer (other);
        EXPECT_EQ (other->getNumClients(), 2);
    }
    EXPECT_EQ (other->getNumClients(), 1); // the destructor took its record out
}

TEST_F (FaderFixture, MeasuredPeaksDriveTheBarsChannelByChannel)
{
    fader.setLevelMeasurer (measurer);
    measure ({0.5f, 0.25f});
    tick();
    ASSERT_EQ (fader.getNumBars(), 2);
    const auto left = position (juce::Decibels::gainToDecibels (0.5f));
    const auto right = position (juce::Decibels::gainToDecibels (0.25f));
    EXPECT_NEAR (fader.getBar (0)->level.load(), left, 1e-5f);
    EXPECT_NEAR (fader.getBar (1)->level.load(), right, 1e-5f);
    EXPECT_EQ (fader.getBar (0)->clip.load(), 0.0f);

    // The tick read the slots and left "nothing since" in them: the next tick falls.
    tick();
    EXPECT_NEAR (fader.getBar (0)->level.load(), left * 0.97f, 1e-5f);
    EXPECT_EQ (fader.channels[0].levelDb, LevelMeasurer::noLevelDb);

    // +6 dB on the right channel lights its clip light only.
    measure ({0.1f, 2.0f});
    tick();
    EXPECT_EQ (fader.getBar (0)->clip.load(), 0.0f);
    EXPECT_EQ (fader.getBar (1)->clip.load(), 1.0f);
    EXPECT_NEAR (fader.getBar (1)->level.load(), position (juce::Decibels::gainToDecibels (2.0f)), 1e-5f);
}

TEST_F (FaderFixture, LayoutPutsAQuarterBarGapBeforeEveryBar)
{
    fader.setLevelMeasurer (measurer);
    measure ({0.5f, 0.5f});
    tick();
    ASSERT_EQ (fader.getNumBars(), 2);

    // The slider covers the whole fader; the thumb (63 x 74 scaled to 28 high) is 23.84 long, so the bars
    // start half a thumb in and end half a thumb early; 22 units of height give bars 8 high at 2 and 12.
    EXPECT_EQ (fader.volumeSlider->getBounds(), juce::Rectangle<int> (0, 0, 120, 28));
    EXPECT_NEAR (fader.getThumbLength(), 28.0f * 63.0f / 74.0f, 1e-4f);
    EXPECT_EQ (fader.getBar (0)->getBounds(), juce::Rectangle<int> (12, 5, 96, 8));
    EXPECT_EQ (fader.getBar (1)->getBounds(), juce::Rectangle<int> (12, 15, 96, 8));

    // A label (nothing in the product sets one) takes its width plus a quarter from the left.
    fader.label = "In";
    fader.resized();
    const auto labelWidth = juce::roundToInt (
        std::ceil (cmn::Fonts::getFont (cmn::Fonts::bold).withHeight (14.0f).getStringWidthFloat ("In")) * 1.25f);
    EXPECT_EQ (fader.volumeSlider->getX(), labelWidth);
    EXPECT_EQ (fader.volumeSlider->getWidth(), 120 - labelWidth);

    // One bar takes the middle: thickness 22 / 1.5, a quarter of it above.
    fader.label = {};
    measure ({0.5f});
    tick();
    ASSERT_EQ (fader.getNumBars(), 1);
    const auto t = 22.0f / 1.5f;
    EXPECT_EQ (fader.getBar (0)->getBounds(),
               juce::Rectangle<int> (12, juce::roundToInt (3 + t / 4), 96, juce::roundToInt (t)));
}

TEST_F (FaderFixture, PaintsTheToolbarBackgroundAndBarsInTheMeterColourWithABevel)
{
    applyStoredTheme ("Default");
    const auto meterColour = colour (cmn::ThemeColourId::toolbarBackground).contrasting (0.1f);
    fader.setMeterColour (meterColour);
    fader.setLevelMeasurer (measurer);
    measure ({0.5f, 0.5f});
    tick();

    const auto image = fmtest::snapshotOf (fader);
    EXPECT_EQ (fmtest::pixelAt (image, 2, 1), colour (cmn::ThemeColourId::toolbarBackground).getARGB());
    // Inside a bar (away from the thumb at 0 dB, about x 83), its bevel and the frame's light edges.
    const auto bar = fader.getBar (0)->getBounds();
    EXPECT_FALSE (fader.getBar (0)->isRendering());
    EXPECT_EQ (fmtest::pixelAt (image, bar.getX() + 10, bar.getCentreY()), meterColour.getARGB());
    EXPECT_EQ (fmtest::pixelAt (image, bar.getX(), bar.getCentreY()), meterColour.darker (0.5f).getARGB());
    EXPECT_EQ (fmtest::pixelAt (image, bar.getX() + 10, bar.getY()), meterColour.darker (0.5f).getARGB());
    EXPECT_EQ (fmtest::pixelAt (image, bar.getRight() - 1, bar.getCentreY()), meterColour.brighter (0.1f).getARGB());
    EXPECT_EQ (fmtest::pixelAt (image, bar.getX() + 10, bar.getBottom() - 1), meterColour.brighter (0.1f).getARGB());

    // The thumb is drawn where the value sits: dark cap, cream centre line.
    const auto thumbX = juce::roundToInt (fader.volumeSlider->getPositionOfValue (LevelFader::unityPosition));
    EXPECT_GT (juce::Colour (fmtest::pixelAt (image, thumbX, 14)).getBrightness(), 0.8f);
    EXPECT_LT (juce::Colour (fmtest::pixelAt (image, thumbX - 5, 14)).getBrightness(), 0.3f);
}

//==============================================================================
namespace
{
struct BoundFaderFixture : FaderFixture
{
    std::unique_ptr<FuzzMarlinProcessor> processor = std::make_unique<FuzzMarlinProcessor>();
    std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment> attachment;

    juce::RangedAudioParameter& param (const juce::String& id)
    {
        for (auto* candidate : processor->getParameters())
            if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (candidate))
                if (ranged->getParameterID() == id)
                    return *ranged;
        throw std::runtime_error ("no parameter " + id.toStdString());
    }

    void bind (const juce::String& id)
    {
        attachment.reset (processor->createSliderAttachment (id, *fader.volumeSlider));
    }
};
} // namespace

TEST_F (BoundFaderFixture, TheSliderSetsItsParameterOnTheGridAndDoubleClickReturnsToZeroDecibels)
{
    for (const auto* id : {"in_level", "out_level"})
    {
        SCOPED_TRACE (id);
        bind (id);
        auto& level = param (id);
        auto& slider = *fader.volumeSlider;

        // A drag lands on the 0.1 dB grid.
        fmtest::dragMouse (slider, {60, 14}, {37, 14});
        const auto dB = LevelFader::levelOfPosition (level.getValue());
        EXPECT_LT (dB, -0.5f);
        EXPECT_NEAR (dB * 10.0f, std::round (dB * 10.0f), 2e-3f);

        // The parameter moves the slider; a double click always goes back to exactly 0 dB, whatever the
        // return value the attachment installed.
        level.setValueNotifyingHost (0.3f);
        ASSERT_TRUE (fmtest::pumpUntil ([&] { return std::abs (slider.getValue() - 0.3) < 1e-6; }));
        slider.setDoubleClickReturnValue (true, 0.5);
        slider.mouseDoubleClick (fmtest::mouseEventAt (slider, {30, 14}, {30, 14}, 2));
        ASSERT_TRUE (fmtest::pumpUntil ([&] { return level.getValue() == (float) LevelFader::unityPosition; }));
        EXPECT_EQ (slider.getValue(), LevelFader::unityPosition);
        EXPECT_EQ (level.getCurrentValueAsText(), "0 dB");
    }
}

TEST_F (BoundFaderFixture, TheEditorIsTheParentOfTheValuePopup)
{
    juce::Component editor;
    editor.setSize (400, 200);
    cmn::HorzLevelFader inEditor (&editor, nullptr);
    editor.addAndMakeVisible (inEditor);
    inEditor.setBounds (10, 160, 120, 28);
    inEditor.volumeSlider->textPrefix = "Inp: ";

    // Hovering shows the pop-up inside the editor, with the fader's text.
    auto& slider = *inEditor.volumeSlider;
    slider.mouseEnter (fmtest::mouseEventAt (slider, {50, 14}, {50, 14}));
    slider.mouseDown (fmtest::mouseEventAt (slider, {50, 14}, {50, 14}));
    const auto popupShown = fmtest::pumpUntil (
        [&]
        {
            for (auto* child : editor.getChildren())
                if (dynamic_cast<juce::BubbleComponent*> (child) != nullptr)
                    return true;
            return false;
        });
    slider.mouseUp (fmtest::mouseEventAt (slider, {50, 14}, {50, 14}));
    EXPECT_TRUE (popupShown);
    EXPECT_TRUE (inEditor.isOpaque());
}
