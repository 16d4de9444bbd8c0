#include <gtest/gtest.h>

#include "chain/EffectsChain.h"
#include "chain/EffectsChainStateHelper.h"
#include "core/EmbeddedResources.h"
#include "plugin/FuzzMarlinProcessor.h"
#include "support/DefaultChainState.h"
#include "support/JuceTestEnvironment.h"
#include "support/ScopedTempHome.h"
#include "support/SyntheticMouse.h"
#include "widgets/ParamRotaryKnob.h"
#include "widgets/ParamSwitch.h"

namespace
{
struct ControlsFixture : ::testing::Test
{
    fmtest::ScopedTempHome home;
    std::unique_ptr<FuzzMarlinProcessor> processor = std::make_unique<FuzzMarlinProcessor>();

    void SetUp() override
    {
        auto xml = fmtest::makeDefaultChainState();
        processor->getChain().getStateHelper().loadChainState (nullptr, *xml, {1, 0, 0}, false);
    }

    juce::RangedAudioParameter& param (const juce::String& id)
    {
        for (auto* p : processor->getParameters())
            if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p))
                if (ranged->getParameterID() == id)
                    return *ranged;
        throw std::runtime_error ("no parameter " + id.toStdString());
    }

    std::unique_ptr<cmn::ParamRotaryKnob> makeKnob (const juce::String& id, int resource = cmn::ResourceIds::knobSmall)
    {
        auto knob = std::make_unique<cmn::ParamRotaryKnob> (
            *processor, param (id), new cmn::ControlImageStrip (resource, {}, {0, 0, 100, 100}));
        knob->setBounds (0, 0, 100, 100);
        return knob;
    }

    // Listens for gestures the way a host does.
    struct GestureCounter : juce::AudioProcessorParameter::Listener
    {
        int begun = 0, ended = 0;
        void parameterValueChanged (int, float) override {}
        void parameterGestureChanged (int, bool starting) override { ++(starting ? begun : ended); }
    };
};
} // namespace

TEST_F (ControlsFixture, KnobDragChangesTheParameterAndTheParameterMovesTheKnob)
{
    auto knob = makeKnob ("gain", cmn::ResourceIds::knobLarge);
    auto& gain = param ("gain");
    GestureCounter gestures;
    gain.addListener (&gestures);

    const auto before = gain.getValue();
    EXPECT_DOUBLE_EQ (knob->slider->getValue(), gain.convertFrom0to1 (before));

    fmtest::dragMouse (*knob->slider, {50, 50}, {50, 10}); // upwards turns it up
    EXPECT_GT (gain.getValue(), before);
    EXPECT_NEAR (knob->slider->getValue(), gain.convertFrom0to1 (gain.getValue()), 1e-4);
    EXPECT_EQ (gestures.begun, 1);
    EXPECT_EQ (gestures.ended, 1);

    gain.setValueNotifyingHost (0.8f);
    ASSERT_TRUE (
        fmtest::pumpUntil ([&] { return std::abs (knob->slider->getValue() - gain.convertFrom0to1 (0.8f)) < 1e-4; }));
    gain.removeListener (&gestures);
}

TEST_F (ControlsFixture, KnobFrameFollowsTheValue)
{
    auto knob = makeKnob ("gain", cmn::ResourceIds::knobLarge);
    auto& s = *knob->slider;
    const auto lowest = s.getMinimum(), highest = s.getMaximum();

    s.setValue (lowest);
    EXPECT_EQ (s.getFrameForValue(), 0);
    s.setValue (s.proportionOfLengthToValue (0.5));
    EXPECT_EQ (s.getFrameForValue(), 64);
    s.setValue (s.proportionOfLengthToValue (0.001));
    EXPECT_EQ (s.getFrameForValue(), 1);
    s.setValue (highest);
    EXPECT_EQ (s.getFrameForValue(), 127);
}

TEST_F (ControlsFixture, OneStepKnobTogglesOnASingleClickAsOneGesture)
{
    auto knob = makeKnob ("hpf_on");
    auto& on = param ("hpf_on");
    GestureCounter gestures;
    on.addListener (&gestures);
    const auto start = on.getValue();

    fmtest::clickMouse (*knob->slider, {50, 50});
    ASSERT_TRUE (fmtest::pumpUntil ([&] { return on.getValue() != start; }));
    EXPECT_EQ (gestures.begun, 1);
    EXPECT_EQ (gestures.ended, 1);

    fmtest::clickMouse (*knob->slider, {50, 50});
    ASSERT_TRUE (fmtest::pumpUntil ([&] { return on.getValue() == start; }));
    EXPECT_EQ (gestures.begun, 2);

    // The second press of a double-click is no toggle.
    knob->slider->mouseDown (fmtest::mouseEventAt (*knob->slider, {50, 50}, {50, 50}, 2));
    knob->slider->mouseUp (fmtest::mouseEventAt (*knob->slider, {50, 50}, {50, 50}, 2));
    fmtest::pumpMessages (50);
    EXPECT_EQ (on.getValue(), start);
    on.removeListener (&gestures);
}

TEST_F (ControlsFixture, KnobWithoutImageHasNoTextBoxAndPaintsAsSlider)
{
    cmn::ParamRotaryKnob knob (*processor, param ("voice"), nullptr);
    EXPECT_EQ (knob.slider->getTextBoxPosition(), juce::Slider::NoTextBox);
    knob.setBounds (0, 0, 60, 60);
    const auto image = knob.createComponentSnapshot (knob.getLocalBounds());
    int drawn = 0;
    for (int y = 0; y < 60; ++y)
        for (int x = 0; x < 60; ++x)
            drawn += image.getPixelAt (x, y).getAlpha() > 0 ? 1 : 0;
    EXPECT_GT (drawn, 100); // JUCE's own rotary drawing
}

TEST_F (ControlsFixture, SwitchClicksToggleTheParameterAndFollowIt)
{
    for (const char* id : {"rampage_on", "bright_on"})
    {
        auto& p = param (id);
        p.setValueNotifyingHost (0.0f);
        cmn::ParamSwitch sw (*processor, p,
                             new cmn::ControlImageStrip (cmn::ResourceIds::toggleSwitch, {}, {0, 0, 171, 258}));
        sw.setBounds (0, 0, 33, 41);
        fmtest::pumpMessages (20);
        EXPECT_FALSE (sw.button->getToggleState()) << id;

        GestureCounter gestures;
        p.addListener (&gestures);
        sw.button->triggerClick();
        ASSERT_TRUE (fmtest::pumpUntil ([&] { return p.getValue() > 0.5f; })) << id;
        EXPECT_TRUE (sw.button->getToggleState()) << id;
        EXPECT_EQ (gestures.begun, 1) << id;
        EXPECT_EQ (gestures.ended, 1) << id;

        sw.button->triggerClick();
        ASSERT_TRUE (fmtest::pumpUntil ([&] { return p.getValue() < 0.5f; })) << id;

        p.setValueNotifyingHost (1.0f);
        ASSERT_TRUE (fmtest::pumpUntil ([&] { return sw.button->getToggleState(); })) << id;
        p.removeListener (&gestures);
    }
}

TEST_F (ControlsFixture, SwitchDrawsItsStateFrameAndPassesTheTooltipOn)
{
    auto& p = param ("bright_on");
    cmn::ParamSwitch sw (*processor, p,
                         new cmn::ControlImageStrip (cmn::ResourceIds::toggleSwitch, {}, {0, 0, 171, 258}));
    sw.setBounds (0, 0, 171, 258);

    p.setValueNotifyingHost (0.0f);
    ASSERT_TRUE (fmtest::pumpUntil ([&] { return !sw.button->getToggleState(); }));
    const auto off = sw.createComponentSnapshot (sw.getLocalBounds());
    p.setValueNotifyingHost (1.0f);
    ASSERT_TRUE (fmtest::pumpUntil ([&] { return sw.button->getToggleState(); }));
    const auto on = sw.createComponentSnapshot (sw.getLocalBounds());

    const auto& strip = *sw.imageStrip->entry->image;
    auto matches = [] (const juce::Image& a, const juce::Image& b)
    {
        int same = 0;
        for (int y = 0; y < a.getHeight(); y += 7)
            for (int x = 0; x < a.getWidth(); x += 7)
                same += a.getPixelAt (x, y) == b.getPixelAt (x, y) ? 1 : 0;
        return same;
    };
    const auto frame0 = strip.getClippedImage ({0, 0, 171, 258}), frame1 = strip.getClippedImage ({0, 258, 171, 258});
    EXPECT_GT (matches (off, frame0), matches (off, frame1));
    EXPECT_GT (matches (on, frame1), matches (on, frame0));

    sw.setTooltip ("Brighter top end");
    EXPECT_EQ (sw.button->getTooltip(), "Brighter top end");
}
