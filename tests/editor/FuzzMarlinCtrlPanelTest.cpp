/*
 * Exercises the knob panel: where its controls sit, how a mouse press reaches a parameter, and how
 * a parameter change comes back to sliders and lights. The fixture builds a fresh processor and
 * editor for each test, and controls are looked up by parameter id in the editor's panel or in a
 * compact one the test makes. Changes may travel through the message queue, so tests pump messages
 * until an expected value appears, and drain the queue before asserting that nothing happened.
 */
#include <gtest/gtest.h>

#include "core/EmbeddedResources.h"
#include "editor/EditorTestFixture.h"
#include "support/SyntheticMouse.h"
#include "widgets/Oscilloscope.h"
#include "widgets/ParamRotaryKnob.h"
#include "widgets/ParamSwitch.h"

#include <iterator>
#include <thread>

namespace
{
// Counts value changes so that a test can prove none was sent; gestures are ignored. The parameter
// keeps only a pointer to its listener, so the counter must be removed before it goes out of
// scope.
struct ChangeCounter : juce::AudioProcessorParameter::Listener
{
    int changes = 0;
    void parameterValueChanged (int, float) override { ++changes; }
    void parameterGestureChanged (int, bool) override {}
};

// The parameter a control of the panel is bound to; "light" for the two lights.
juce::String idOf (cmn::ParamControlBase& c)
{
    const auto id = fmtest::controlParamId (c);
    return id.isNotEmpty() ? id : juce::String ("light");
}

struct PanelFixture : fmtest::EditorFixture
{
    template <typename Control>
    static Control* find (FuzzMarlinCtrlPanel& p, const juce::String& id)
    {
        return fmtest::findControl<Control> (p, id);
    }

    template <typename Control>
    Control* control (const juce::String& id)
    {
        return find<Control> (panel(), id);
    }

    // Builds a second panel beside the editor's, with the compact flag and the scale 0.48;
    // creating the controls is a separate step after construction. The panel is given a reference
    // to the editor, so the caller must let it go before TearDown destroys the editor, as a local
    // in the test body does.
    std::unique_ptr<FuzzMarlinCtrlPanel> makeCompactPanel()
    {
        auto compact = std::make_unique<FuzzMarlinCtrlPanel> (productEditor(), true, 0.48f);
        compact->createControls();
        return compact;
    }
};
} // namespace

TEST_F (PanelFixture, EveryControlSitsWhereTheTableSaysOnTheNormalPanel)
{
    auto& p = panel();
    ASSERT_EQ (p.getBounds().getWidth(), 1024);
    ASSERT_EQ (p.getHeight(), 256);

    struct Row
    {
        const char* id;
        int resource;
        juce::Rectangle<int> reference, bounds;
    };
    // In the processor's parameter order (not the table's), each light right after its switch.
    const Row rows[] = {
        {"gain", 22, {0, 0, 132, 132}, {405, 46, 86, 86}},
        {"sustain", 22, {0, 0, 132, 132}, {405, 158, 86, 86}},
        {"mode", 29, {0, 0, 492, 54}, {108, 178, 246, 28}},
        {"rampage_on", 27, {0, 0, 161, 71}, {245, 211, 89, 37}},
        {"high_boost", 24, {0, 0, 100, 100}, {654, 39, 59, 58}},
        {"voice", 24, {0, 0, 100, 100}, {561, 39, 59, 58}},
        {"attraction", 24, {0, 0, 100, 100}, {776, 39, 59, 58}},
        {"mid_boost", 26, {0, 0, 178, 71}, {129, 211, 89, 37}},
        {"hpf_on", 30, {0, 0, 171, 258}, {561, 132, 33, 40}},
        {"light", 28, {-4, -2, 62, 62}, {595, 115, 29, 29}},
        {"hpf_freq", 24, {0, 0, 100, 100}, {551, 177, 53, 53}},
        {"lpf_on", 30, {0, 0, 171, 258}, {666, 132, 33, 40}},
        {"light", 28, {-4, -2, 62, 62}, {700, 115, 29, 29}},
        {"lpf_freq", 24, {0, 0, 100, 100}, {657, 177, 53, 53}},
        {"bright_on", 30, {0, 0, 171, 258}, {728, 39, 33, 41}},
        {"level", 25, {0, 0, 140, 140}, {759, 151, 79, 79}},
    };

    const auto& controls = p.getControls();
    // The loop indexes rows by the control's position, so a differing count has to stop the test
    // before it reads past the table.
    ASSERT_EQ (controls.size(), (int) std::size (rows));
    for (int i = 0; i < controls.size(); ++i)
    {
        const auto& row = rows[i];
        auto& c = *controls[i];
        EXPECT_EQ (idOf (c), juce::String (row.id)) << i;
        EXPECT_EQ (c.getBounds(), row.bounds) << row.id;
        ASSERT_NE (c.getImageStrip(), nullptr) << row.id;
        EXPECT_EQ (c.getImageStrip()->imageBounds, row.reference) << row.id;
        EXPECT_TRUE (c.hasStripImage()) << row.id << " has its picture (resource " << row.resource << ")";
        EXPECT_EQ (c.getParentComponent(), &p);
    }

    // The mode and mid-boost switches are the panel's own kinds, the rest the shared controls.
    EXPECT_NE (control<FuzzMarlinCtrlPanel::MidBoostSwitch> ("mid_boost"), nullptr);
    EXPECT_EQ (dynamic_cast<FuzzMarlinCtrlPanel::MidBoostSwitch*> (control<FuzzMarlinCtrlPanel::ModeSwitch> ("mode")),
               nullptr);

    auto* scope = p.getOscilloscope();
    ASSERT_NE (scope, nullptr);
    EXPECT_EQ (scope->getBounds(), juce::Rectangle<int> (99, 68, 271, 103));
    EXPECT_FALSE (scope->isAnalyserMode());

    // On the normal panel no two controls overlap.
    for (int i = 0; i < controls.size(); ++i)
        for (int j = i + 1; j < controls.size(); ++j)
            EXPECT_FALSE (controls[i]->getBounds().intersects (controls[j]->getBounds())) << i << " and " << j;
}

TEST_F (PanelFixture, KnobsHaveNoTextBoxAndOnlyTheFilterFrequenciesADoubleClickValue)
{
    for (auto* c : panel().getControls())
        if (auto* knob = dynamic_cast<cmn::ParamRotaryKnob*> (c))
        {
            EXPECT_EQ (knob->slider->getTextBoxPosition(), juce::Slider::NoTextBox) << knob->paramID;
            EXPECT_FALSE (knob->slider->isTextBoxEditable()) << knob->paramID;

            // The others keep the knob's own: their parameter's default.
            if (knob->paramID != "hpf_freq" && knob->paramID != "lpf_freq")
            {
                // getDefaultValue is normalised to 0..1 while the slider works in the parameter's
                // own units, so the default is converted first; the tolerance covers float
                // rounding.
                auto& p = *param (knob->paramID);
                EXPECT_NEAR (knob->slider->getDoubleClickReturnValue(), p.convertFrom0to1 (p.getDefaultValue()), 1e-4)
                    << knob->paramID;
            }
        }

    EXPECT_DOUBLE_EQ (control<cmn::ParamRotaryKnob> ("hpf_freq")->slider->getDoubleClickReturnValue(), 80.0);
    EXPECT_DOUBLE_EQ (control<cmn::ParamRotaryKnob> ("lpf_freq")->slider->getDoubleClickReturnValue(), 12000.0);
}

TEST_F (PanelFixture, TheCompactPanelHasTheSameControlsSmallerWithTheAnalyserView)
{
    auto compact = makeCompactPanel();
    EXPECT_EQ (compact->getWidth(), 983);
    EXPECT_EQ (compact->getHeight(), 246);
    EXPECT_EQ (compact->getControls().size(), 16);
    ASSERT_NE (compact->getOscilloscope(), nullptr);
    EXPECT_TRUE (compact->getOscilloscope()->isAnalyserMode());

    // The low-pass switch and its light share pixel column 671; the light, made later, lies on top.
    auto* lowPassSwitch = find<cmn::ParamSwitch> (*compact, "lpf_on");
    ASSERT_NE (lowPassSwitch, nullptr);
    // The light has no id to search for, so it is found as the control directly after its switch
    // in the list.
    const auto index = compact->getControls().indexOf (lowPassSwitch);
    auto* lowPassLight = compact->getControls()[index + 1];
    ASSERT_EQ (idOf (*lowPassLight), "light");
    // getRight is one past the last pixel, so the switch's last column is getRight() - 1, the same
    // column where the light starts.
    EXPECT_EQ (lowPassSwitch->getRight() - 1, 671);
    EXPECT_EQ (lowPassLight->getX(), 671);
    EXPECT_GT (compact->getIndexOfChildComponent (lowPassLight), compact->getIndexOfChildComponent (lowPassSwitch));

    // The strip's reference picture is 492 wide: 492 * 0.48 = 236.16 gives 236 here, and 492 * 0.5
    // gives the 246 of the normal panel.
    EXPECT_EQ (find<FuzzMarlinCtrlPanel::ModeSwitch> (*compact, "mode")->getWidth(), 236);
}

TEST_F (PanelFixture, ModeSwitchPicksTheSegmentUnderThePress)
{
    auto* sw = control<FuzzMarlinCtrlPanel::ModeSwitch> ("mode");
    auto& mode = *param ("mode");
    ASSERT_EQ (sw->getWidth(), 246); // four segments of 61 pixels

    struct Press
    {
        float x;
        float expected;
    };
    // 244 and 245 are "position 4", which the range limits to 3.
    const Press presses[] = {{200, 3}, {5, 0}, {61, 1}, {130, 2}, {183, 3}, {245, 3}, {60, 0}, {244, 3}};
    // A segment is 246 / 4 = 61 whole pixels, so 60 / 61 is position 0, 61 / 61 is 1 and 200 / 61
    // is 3. Four segments cover columns 0 to 243, which leaves 244 and 245 over. The press at 244
    // follows one that selected 0, so it has to move the parameter to 3.
    for (const auto& press : presses)
    {
        fmtest::clickMouse (*sw, {press.x, 14});
        ASSERT_TRUE (fmtest::pumpUntil (
            [&] { return juce::approximatelyEqual (mode.convertFrom0to1 (mode.getValue()), press.expected); }))
            << "x " << press.x << " gave " << mode.convertFrom0to1 (mode.getValue());
    }

    // A press on the selected position sends nothing.
    ChangeCounter counter;
    mode.addListener (&counter);
    fmtest::clickMouse (*sw, {243, 14});
    // A wrongly sent change could still be waiting in the queue, so it is emptied before the count
    // is read.
    fmtest::drainMessages();
    EXPECT_EQ (counter.changes, 0);

    // Narrower than its four positions, the switch has no segments and ignores the press.
    sw->setSize (3, 28);
    fmtest::clickMouse (*sw, {1, 14});
    fmtest::drainMessages();
    EXPECT_EQ (counter.changes, 0);
    mode.removeListener (&counter);

    // The host moves the switch.
    mode.setValueNotifyingHost (mode.convertTo0to1 (2.0f));
    ASSERT_TRUE (fmtest::pumpUntil ([&] { return (int) sw->slider.getValue() == 2; }));
}

TEST_F (PanelFixture, MidBoostSwitchAlternatesBetweenItsTwoCircuits)
{
    auto* sw = control<FuzzMarlinCtrlPanel::MidBoostSwitch> ("mid_boost");
    auto& midBoost = *param ("mid_boost");
    // Rounds, because the conversion from the normalised float can land just under the whole
    // number: a plain cast would cut 2.9999 to 2.
    auto value = [&] { return (int) std::lround (midBoost.convertFrom0to1 (midBoost.getValue())); };
    ASSERT_EQ (value(), 3);

    // The hidden slider carries the parameter's own range.
    EXPECT_DOUBLE_EQ (sw->slider.getMinimum(), (double) midBoost.getNormalisableRange().start);
    EXPECT_DOUBLE_EQ (sw->slider.getMaximum(), (double) midBoost.getNormalisableRange().end);
    EXPECT_EQ (sw->slider.getParentComponent(), nullptr);

    fmtest::clickMouse (*sw, {10, 10});
    ASSERT_TRUE (fmtest::pumpUntil ([&] { return value() == 9; }));
    fmtest::clickMouse (*sw, {10, 10});
    ASSERT_TRUE (fmtest::pumpUntil ([&] { return value() == 3; }));

    // Any other circuit (from a preset) shows the second frame and goes back to 3 on the next click.
    midBoost.setValueNotifyingHost (midBoost.convertTo0to1 (5.0f));
    // Waits until 5 has reached the slider, so that the click starts from circuit 5 rather than
    // from the 3 set before, which a click turns into 9.
    ASSERT_TRUE (fmtest::pumpUntil ([&] { return (int) sw->slider.getValue() == 5; }));
    fmtest::clickMouse (*sw, {10, 10});
    ASSERT_TRUE (fmtest::pumpUntil ([&] { return value() == 3; }));
}

TEST_F (PanelFixture, FilterLightsFollowTheSwitchesAndGoDarkWhileBypassed)
{
    // Frame numbers in the order of the panel's controls, the high-pass light first and the
    // low-pass light second; 1 is lit and 0 dark. So {1, 0} means that only the high-pass light is
    // on.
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
    // The expected frames already hold here, so waiting for them would return at once; draining
    // lets a wrong update arrive first.
    fmtest::drainMessages();
    EXPECT_EQ (lights(), (std::vector<int>{0, 0}));

    // Releasing bypass lights both without touching the switches.
    bypass.setValueNotifyingHost (0.0f);
    ASSERT_TRUE (fmtest::pumpUntil ([&] { return lights() == std::vector<int>{1, 1}; }));
    EXPECT_GT (hpf.getValue(), 0.5f);

    // A change from another thread arrives through the message thread.
    std::thread ([&] { hpf.setValueNotifyingHost (0.0f); }).join();
    ASSERT_TRUE (fmtest::pumpUntil ([&] { return lights() == std::vector<int>{0, 1}; }));
}

TEST_F (PanelFixture, TheSeasonalPictureShowsInTheCornerOfTheNormalPanelOnly)
{
    struct Clock
    {
        // juce::Time counts months from 0, so 9 is October and 3 is April; both dates are the 25th
        // at noon.
        static juce::Time halloween() { return juce::Time (2025, 9, 25, 12, 0); }
        static juce::Time spring() { return juce::Time (2025, 3, 25, 12, 0); }
    };
    const auto saved = cmn::PluginControlPanel::clock;

    auto cornerOf = [&] (bool compact, juce::Time (*clock)())
    {
        // The clock is one static shared by all panels. It is swapped only around the constructor,
        // which decides on the picture, and put back before another panel is built.
        cmn::PluginControlPanel::clock = clock;
        FuzzMarlinCtrlPanel p (productEditor(), compact, compact ? 0.48f : 0.5f);
        cmn::PluginControlPanel::clock = saved;
        EXPECT_EQ (p.getSeasonalImage() != nullptr, clock == &Clock::halloween);
        const auto snapshot = p.createComponentSnapshot (p.getLocalBounds());
        // A 40 by 40 square, 2 pixels in from the top and right edges: at a width of 1024 it
        // covers columns 982 to 1021. A clipped image shares the pixels of its source, and the
        // copy makes it independent of the snapshot.
        return snapshot.getClippedImage ({p.getWidth() - 42, 2, 40, 40}).createCopy();
    };
    auto differingPixels = [] (const juce::Image& a, const juce::Image& b)
    {
        int n = 0;
        for (int y = 0; y < a.getHeight(); ++y)
            for (int x = 0; x < a.getWidth(); ++x)
                n += a.getPixelAt (x, y) != b.getPixelAt (x, y) ? 1 : 0;
        return n;
    };

    // The square has 1600 pixels, so the picture has to change more than an eighth of them.
    EXPECT_GT (differingPixels (cornerOf (false, &Clock::halloween), cornerOf (false, &Clock::spring)), 200);
    EXPECT_EQ (differingPixels (cornerOf (true, &Clock::halloween), cornerOf (true, &Clock::spring)), 0);
}
