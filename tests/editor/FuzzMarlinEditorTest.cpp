#include <gtest/gtest.h>

#include "chain/EffectsChain.h"
#include "chain/EffectsChainStateHelper.h"
#include "editor/FuzzMarlinCtrlPanel.h"
#include "editor/FuzzMarlinEditor.h"
#include "plugin/FuzzMarlinProcessor.h"
#include "support/DefaultChainState.h"
#include "support/JuceTestEnvironment.h"
#include "support/ScopedTempHome.h"
#include "support/SyntheticMouse.h"
#include "widgets/Oscilloscope.h"
#include "widgets/ParamRotaryKnob.h"
#include "widgets/ParamSwitch.h"
#include "widgets/SpectrumComp.h"
#include "widgets/render/RecordingVectorGraphics.h"

namespace
{
struct GestureCounter : juce::AudioProcessorParameter::Listener
{
    int changes = 0;
    void parameterValueChanged (int, float) override { ++changes; }
    void parameterGestureChanged (int, bool) override {}
};

struct EditorFixture : ::testing::Test
{
    fmtest::ScopedTempHome home;
    std::unique_ptr<FuzzMarlinProcessor> processor = std::make_unique<FuzzMarlinProcessor>();
    std::unique_ptr<juce::AudioProcessorEditor> editor;

    void SetUp() override
    {
        auto xml = fmtest::makeDefaultChainState();
        processor->getChain().getStateHelper().loadChainState (nullptr, *xml, {1, 0, 0}, false);
        editor.reset (processor->createEditor());
    }

    void TearDown() override
    {
        editor.reset();
        processor.reset();
    }

    FuzzMarlinCtrlPanel& panel() { return *dynamic_cast<FuzzMarlinEditor&> (*editor).getControlPanel(); }

    juce::RangedAudioParameter* param (const juce::String& id)
    {
        for (auto* p : processor->getParameters())
            if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p))
                if (ranged->getParameterID() == id)
                    return ranged;
        return nullptr;
    }

    template <typename Control>
    Control* control (const juce::String& id)
    {
        for (auto* c : panel().getControls())
            if (auto* typed = dynamic_cast<Control*> (c))
            {
                if constexpr (std::is_same_v<Control, FuzzMarlinCtrlPanel::ModeSwitch> ||
                              std::is_same_v<Control, FuzzMarlinCtrlPanel::MidBoostSwitch>)
                {
                    if (typed->slider.getComponentID() == id)
                        return typed;
                }
                else if (typed->paramID == id)
                    return typed;
            }
        return nullptr;
    }
};
} // namespace

// Set FM_EDITOR_SNAPSHOT to a .png path to keep the rendered editor for a look.
TEST_F (EditorFixture, RendersThePanelPictureWithItsControls)
{
    const auto image = editor->createComponentSnapshot (editor->getLocalBounds(), true, 1.0f);
    const auto panelArea = panel().getBoundsInParent();
    const auto plain = image.getPixelAt (5, 5);

    // Inside the panel the picture is drawn, not the editor's background.
    int pictured = 0;
    for (int y = panelArea.getY(); y < panelArea.getBottom(); y += 16)
        for (int x = panelArea.getX(); x < panelArea.getRight(); x += 16)
            pictured += image.getPixelAt (x, y) != plain ? 1 : 0;
    EXPECT_GT (pictured, (panelArea.getWidth() / 16) * (panelArea.getHeight() / 16) * 9 / 10);

    // No control fell back to the blue box of a missing picture.
    for (int y = 0; y < image.getHeight(); y += 2)
        for (int x = 0; x < image.getWidth(); x += 2)
            ASSERT_NE (image.getPixelAt (x, y), juce::Colour (juce::Colours::blue)) << x << "," << y;

    if (const auto path = juce::SystemStats::getEnvironmentVariable ("FM_EDITOR_SNAPSHOT", {}); path.isNotEmpty())
    {
        juce::File file (path);
        file.deleteFile();
        juce::FileOutputStream out (file);
        EXPECT_TRUE (juce::PNGImageFormat().writeImageToStream (image, out));
    }
}

TEST_F (EditorFixture, BuildsAllFourteenControlsAndBothLightsWhereThePanelPutsThem)
{
    auto& p = panel();
    EXPECT_EQ (p.getWidth(), 1024);
    EXPECT_EQ (p.getHeight(), 256);
    EXPECT_EQ (p.getControls().size(), 16);

    struct Placement
    {
        const char* id;
        juce::Rectangle<int> bounds;
    };
    const Placement knobs[] = {{"gain", {405, 46, 86, 86}},       {"sustain", {405, 158, 86, 86}},
                               {"voice", {561, 39, 59, 58}},      {"high_boost", {654, 39, 59, 58}},
                               {"attraction", {776, 39, 59, 58}}, {"hpf_freq", {551, 177, 53, 53}},
                               {"level", {759, 151, 79, 79}},     {"lpf_freq", {657, 177, 53, 53}}};
    for (const auto& k : knobs)
    {
        auto* knob = control<cmn::ParamRotaryKnob> (k.id);
        ASSERT_NE (knob, nullptr) << k.id;
        EXPECT_EQ (knob->getBounds(), k.bounds) << k.id;
        EXPECT_EQ (knob->slider->getTextBoxPosition(), juce::Slider::NoTextBox) << k.id;
    }

    const Placement switches[] = {{"rampage_on", {245, 211, 89, 37}},
                                  {"bright_on", {728, 39, 33, 41}},
                                  {"hpf_on", {561, 132, 33, 40}},
                                  {"lpf_on", {666, 132, 33, 40}}};
    for (const auto& s : switches)
    {
        auto* sw = control<cmn::ParamSwitch> (s.id);
        ASSERT_NE (sw, nullptr) << s.id;
        EXPECT_EQ (sw->getBounds(), s.bounds) << s.id;
    }

    ASSERT_NE (control<FuzzMarlinCtrlPanel::ModeSwitch> ("mode"), nullptr);
    EXPECT_EQ (control<FuzzMarlinCtrlPanel::ModeSwitch> ("mode")->getBounds(),
               juce::Rectangle<int> (108, 178, 246, 28));
    ASSERT_NE (control<FuzzMarlinCtrlPanel::MidBoostSwitch> ("mid_boost"), nullptr);
    EXPECT_EQ (control<FuzzMarlinCtrlPanel::MidBoostSwitch> ("mid_boost")->getBounds(),
               juce::Rectangle<int> (129, 211, 89, 37));

    EXPECT_EQ (FuzzMarlinCtrlPanel::layoutRect (0.0966797, 0.265625, 0.263672, 0.398438, {0, 0, 1024, 256}),
               juce::Rectangle<int> (99, 68, 271, 103));
}

TEST_F (EditorFixture, FilterFrequencyKnobsReturnToTheirDefaultsOnDoubleClick)
{
    EXPECT_DOUBLE_EQ (control<cmn::ParamRotaryKnob> ("hpf_freq")->slider->getDoubleClickReturnValue(), 80.0);
    EXPECT_DOUBLE_EQ (control<cmn::ParamRotaryKnob> ("lpf_freq")->slider->getDoubleClickReturnValue(), 12000.0);
}

TEST_F (EditorFixture, ModeSwitchPicksTheSegmentUnderThePress)
{
    auto* sw = control<FuzzMarlinCtrlPanel::ModeSwitch> ("mode");
    auto& mode = *param ("mode");
    ASSERT_EQ (sw->getWidth(), 246); // four segments of 61 pixels

    struct Press
    {
        float x;
        float expected;
    };
    const Press presses[] = {{200, 3}, {5, 0}, {61, 1}, {130, 2}, {183, 3}, {245, 3}, {60, 0}};
    for (const auto& press : presses)
    {
        fmtest::clickMouse (*sw, {press.x, 14});
        ASSERT_TRUE (fmtest::pumpUntil (
            [&] { return juce::approximatelyEqual (mode.convertFrom0to1 (mode.getValue()), press.expected); }, 2000))
            << "x " << press.x << " gave " << mode.convertFrom0to1 (mode.getValue());
    }

    // A press on the selected position sends nothing.
    GestureCounter counter;
    mode.addListener (&counter);
    fmtest::clickMouse (*sw, {10, 14});
    fmtest::pumpMessages (50);
    EXPECT_EQ (counter.changes, 0);
    mode.removeListener (&counter);

    // The host moves the switch.
    mode.setValueNotifyingHost (mode.convertTo0to1 (2.0f));
    ASSERT_TRUE (fmtest::pumpUntil ([&] { return (int) sw->slider.getValue() == 2; }));
}

TEST_F (EditorFixture, MidBoostSwitchAlternatesBetweenItsTwoCircuits)
{
    auto* sw = control<FuzzMarlinCtrlPanel::MidBoostSwitch> ("mid_boost");
    auto& midBoost = *param ("mid_boost");
    auto value = [&] { return (int) std::lround (midBoost.convertFrom0to1 (midBoost.getValue())); };
    ASSERT_EQ (value(), 3);

    fmtest::clickMouse (*sw, {10, 10});
    ASSERT_TRUE (fmtest::pumpUntil ([&] { return value() == 9; }));
    fmtest::clickMouse (*sw, {10, 10});
    ASSERT_TRUE (fmtest::pumpUntil ([&] { return value() == 3; }));

    // Any other circuit (from a preset) goes back to 3 on the next click.
    midBoost.setValueNotifyingHost (midBoost.convertTo0to1 (5.0f));
    ASSERT_TRUE (fmtest::pumpUntil ([&] { return (int) sw->slider.getValue() == 5; }));
    fmtest::clickMouse (*sw, {10, 10});
    ASSERT_TRUE (fmtest::pumpUntil ([&] { return value() == 3; }));
}

TEST_F (EditorFixture, FilterLightsFollowTheSwitchesAndGoDarkWhileBypassed)
{
    auto lights = [&]
    {
        std::vector<int> frames;
        for (auto* c : panel().getControls())
            if (auto* light = dynamic_cast<cmn::ParamControlStatic*> (c))
                frames.push_back (light->frameIndex);
        return frames;
    };
    auto& hpf = *param ("hpf_on");
    auto& lpf = *param ("lpf_on");
    auto& bypass = *param ("bypass");

    ASSERT_EQ (lights(), (std::vector<int>{0, 0}));

    hpf.setValueNotifyingHost (1.0f);
    ASSERT_TRUE (fmtest::pumpUntil ([&] { return lights() == std::vector<int>{1, 0}; }));

    bypass.setValueNotifyingHost (1.0f);
    ASSERT_TRUE (fmtest::pumpUntil ([&] { return lights() == std::vector<int>{0, 0}; }));

    lpf.setValueNotifyingHost (1.0f);
    fmtest::pumpMessages (50);
    EXPECT_EQ (lights(), (std::vector<int>{0, 0}));

    bypass.setValueNotifyingHost (0.0f);
    ASSERT_TRUE (fmtest::pumpUntil ([&] { return lights() == std::vector<int>{1, 1}; }));
    EXPECT_GT (hpf.getValue(), 0.5f);
}

TEST_F (EditorFixture, PanelKeepsItsSizeAndItsPlaceInTheMainPanelAsTheEditorResizes)
{
    struct Size
    {
        int w, h;
    };
    auto& shell = dynamic_cast<cmn::PluginEditor&> (*editor);
    for (const auto size : {Size{1200, 800}, Size{1144, 456}, Size{1920, 1080}, Size{2400, 500}})
    {
        editor->setSize (size.w, size.h);
        const auto b = editor->getLocalArea (&panel(), panel().getLocalBounds());
        const auto main = shell.getMainPanel()->getBounds();
        EXPECT_EQ (b.getWidth(), 1024) << size.w << "x" << size.h;
        EXPECT_EQ (b.getHeight(), 256) << size.w << "x" << size.h;
        // Centred at the top of the main panel, the place a fresh state names.
        EXPECT_LE (std::abs (b.getCentreX() - main.getCentreX()), 1) << size.w << "x" << size.h;
        EXPECT_TRUE (main.contains (b)) << size.w << "x" << size.h;

        EXPECT_EQ (control<cmn::ParamRotaryKnob> ("gain")->getBounds(), juce::Rectangle<int> (405, 46, 86, 86));
    }
}

TEST_F (EditorFixture, OscilloscopeShowsTheProcessedSignal)
{
    auto* scope = panel().getOscilloscope();
    ASSERT_NE (scope, nullptr);
    EXPECT_FALSE (scope->isAnalyserMode()) << "the normal view shows the waveform";
    EXPECT_EQ (scope->getBounds(), juce::Rectangle<int> (99, 68, 271, 103));
    auto& fmEditor = dynamic_cast<FuzzMarlinEditor&> (*editor);
    EXPECT_TRUE (fmEditor.getRenderManager().isRegistered (scope));
    {
        const juce::ScopedLock sl (scope->lock);
        EXPECT_EQ (scope->buffer.getNumSamples(), 0) << "nothing played yet";
    }

    processor->setPlayConfigDetails (2, 2, 48000.0, 512);
    processor->prepareToPlay (48000.0, 512);
    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;
    for (int block = 0, offset = 0; block < 20; ++block, offset += 512)
    {
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 512; ++i)
                buffer.setSample (
                    ch, i,
                    0.3f * std::sin (juce::MathConstants<float>::twoPi * 110.0f * (float) (offset + i) / 48000.0f));
        processor->processBlock (buffer, midi);
    }

    {
        const juce::ScopedLock sl (scope->lock);
        ASSERT_EQ (scope->buffer.getNumSamples(), 959) << "one 20 ms window at 48 kHz";
        EXPECT_GT (scope->buffer.findMinMax (0, 0, 959).getEnd(), 0.01f);
    }

    // What a frame draws of it: the background, then the trace stroked three times.
    cmn::RecordingVectorGraphics vg;
    cmn::RenderContext context{&vg, nullptr};
    scope->render (context, scope->getLocalBounds());
    const auto ops = vg.ops();
    ASSERT_EQ (ops.size(), 6 + 271 + 9) << "one segment per pixel column of the 271 px display";
    EXPECT_EQ (juce::StringArray (ops.begin(), 6).joinIntoString (" "),
               "beginPath rect fillColour fill beginPath moveTo");
    EXPECT_EQ (juce::StringArray (ops.end() - 9, 9).joinIntoString (" "),
               "strokeColour strokeWidth stroke strokeColour strokeWidth stroke strokeColour strokeWidth stroke");
    processor->releaseResources();
}

TEST_F (EditorFixture, SpectrumDisplayShowsBothAnalysersInTheProductsStyle)
{
    auto& fmEditor = dynamic_cast<FuzzMarlinEditor&> (*editor);
    auto* panel = fmEditor.getSpectrumPanel();
    ASSERT_NE (panel, nullptr);
    auto* display = panel->getDisplay();
    ASSERT_NE (display, nullptr);

    EXPECT_TRUE (fmEditor.getRenderManager().isRegistered (display));
    EXPECT_EQ (fmEditor.getRenderManager().getNumRenderers(), 2) << "the spectrum display and the oscilloscope";
    EXPECT_EQ (processor->inputAnalyser->getNumClients(), 1);
    EXPECT_EQ (processor->outputAnalyser->getNumClients(), 1);

    const auto input = display->getCurveStyle (false);
    EXPECT_EQ (input.strokeColour, juce::Colour (0xbf808080));
    EXPECT_EQ (input.fillColour, juce::Colour (0x80808080));
    EXPECT_FLOAT_EQ (input.strokeWidth, 2.0f);
    EXPECT_EQ (input.flags, 10);
    const auto output = display->getCurveStyle (true);
    EXPECT_EQ (output.strokeColour, juce::Colour (0x80a1292a));
    EXPECT_FLOAT_EQ (output.strokeWidth, 4.0f);
    EXPECT_EQ (output.flags, 0);

    // At the default size the plot is tall enough for a label every 6 dB.
    EXPECT_GT (display->getPlotArea().getHeight(), 360);
    EXPECT_LE (display->getPlotArea().getHeight(), 720);

    editor.reset();
    EXPECT_EQ (processor->inputAnalyser->getNumClients(), 0);
    EXPECT_EQ (processor->outputAnalyser->getNumClients(), 0);
}
