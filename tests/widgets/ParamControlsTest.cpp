/*
 * Checks that rotary knobs and switches stay bound to audio parameters in both directions: user
 * input must reach the parameter as one host gesture, and a parameter change must move the control
 * and its picture. The first group of tests runs against a complete plugin processor with a
 * default chain state. The second uses a small parameter host and generated strips of
 * flat-coloured frames, so that one pixel tells which frame was drawn. Changes may travel through
 * the message loop, so the tests pump or drain messages between acting and checking.
 */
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
#include "widgets/WidgetTestSupport.h"

namespace
{
struct ControlsFixture : ::testing::Test
{
    // Declared before the processor, so the temporary home exists before the processor is built
    // and is removed only after it is gone.
    fmtest::ScopedTempHome home;
    std::unique_ptr<FuzzMarlinProcessor> processor = std::make_unique<FuzzMarlinProcessor>();

    void SetUp() override
    {
        // Puts the chain into the same default state before the test body runs, so that a test's
        // starting values don't depend on an earlier test.
        auto xml = fmtest::makeDefaultChainState();
        processor->getChain().getStateHelper().loadChainState (nullptr, *xml, {1, 0, 0}, false);
    }

    // Searches the processor's parameters by ID. An unknown ID throws, which GoogleTest reports as
    // a failure of the running test instead of letting it go on with a bad reference. The returned
    // reference is valid only as long as the processor.
    juce::RangedAudioParameter& param (const juce::String& id)
    {
        for (auto* p : processor->getParameters())
            if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p))
                if (ranged->getParameterID() == id)
                    return *ranged;
        throw std::runtime_error ("no parameter " + id.toStdString());
    }

    // Builds a knob of 100 x 100, which makes {50, 50} its centre for the mouse tests. The strip
    // is handed over as a raw pointer and is not deleted here.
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
        // The conditional yields one of the two counters itself, not a copy, so the increment
        // lands in the member.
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
    // The parameter's getValue() is normalised to 0..1 while the slider works in real units, so
    // one side has to be converted before they are compared.
    EXPECT_DOUBLE_EQ (knob->slider->getValue(), gain.convertFrom0to1 (before));

    fmtest::dragMouse (*knob->slider, {50, 50}, {50, 10}); // upwards turns it up
    EXPECT_GT (gain.getValue(), before);
    EXPECT_NEAR (knob->slider->getValue(), gain.convertFrom0to1 (gain.getValue()), 1e-4);
    // A drag sends many value changes, but the host must see them bracketed by exactly one begin
    // and one end, or it would record several separate edits.
    EXPECT_EQ (gestures.begun, 1);
    EXPECT_EQ (gestures.ended, 1);

    // The opposite direction: a change from the host's side has to move the slider. The wait
    // accepts an update that arrives at once as well as one that comes with a later message.
    gain.setValueNotifyingHost (0.8f);
    ASSERT_TRUE (
        fmtest::pumpUntil ([&] { return std::abs (knob->slider->getValue() - gain.convertFrom0to1 (0.8f)) < 1e-4; }));
    // The counter is a local and the parameter lives on in the processor, so the parameter must
    // not keep a pointer to it.
    gain.removeListener (&gestures);
}

TEST_F (ControlsFixture, KnobFrameFollowsTheValue)
{
    auto knob = makeKnob ("gain", cmn::ResourceIds::knobLarge);
    auto& s = *knob->slider;
    const auto lowest = s.getMinimum(), highest = s.getMaximum();

    s.setValue (lowest);
    EXPECT_EQ (s.getFrameForValue(), 0);
    // Goes through the slider's own mapping, because with a skewed range the middle of the travel
    // is not the middle of the values. The expected frames fit the proportion times 127, rounded
    // up: 0.5 gives 63.5 and so frame 64.
    s.setValue (s.proportionOfLengthToValue (0.5));
    EXPECT_EQ (s.getFrameForValue(), 64);
    // 0.001 * 127 is 0.127, which rounding to the nearest frame would turn into 0. Expecting 1
    // pins down that frame 0 is kept for the minimum and the slightest turn is already visible.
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
    // Remembered rather than assumed, so the test holds whether the default state has this
    // parameter on or off.
    const auto start = on.getValue();

    fmtest::clickMouse (*knob->slider, {50, 50});
    ASSERT_TRUE (fmtest::pumpUntil ([&] { return on.getValue() != start; }));
    EXPECT_EQ (gestures.begun, 1);
    EXPECT_EQ (gestures.ended, 1);

    fmtest::clickMouse (*knob->slider, {50, 50});
    ASSERT_TRUE (fmtest::pumpUntil ([&] { return on.getValue() == start; }));
    // The counter was not reset, so two clicks make two gestures in total.
    EXPECT_EQ (gestures.begun, 2);

    // The second press of a double-click is no toggle.
    knob->slider->mouseDown (fmtest::mouseEventAt (*knob->slider, {50, 50}, {50, 50}, 2));
    knob->slider->mouseUp (fmtest::mouseEventAt (*knob->slider, {50, 50}, {50, 50}, 2));
    // There is no change to wait for when nothing should happen. Emptying the queue first gives a
    // wrongly sent toggle the chance to show up before the value is compared.
    fmtest::drainMessages();
    EXPECT_EQ (on.getValue(), start);
    on.removeListener (&gestures);
}

TEST_F (ControlsFixture, KnobWithoutImageHasNoTextBoxAndPaintsAsSlider)
{
    cmn::ParamRotaryKnob knob (*processor, param ("voice"), nullptr);
    EXPECT_EQ (knob.slider->getTextBoxPosition(), juce::Slider::NoTextBox);
    knob.setBounds (0, 0, 60, 60);
    const auto image = knob.createComponentSnapshot (knob.getLocalBounds());
    // Counts pixels that are not fully transparent. Of the 3600 in the picture, a little over 100
    // are enough to prove that something was painted, without tying the test to the exact look.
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
        // Forces a known starting point, since the default chain state may have the parameter on.
        p.setValueNotifyingHost (0.0f);
        cmn::ParamSwitch sw (*processor, p,
                             new cmn::ControlImageStrip (cmn::ResourceIds::toggleSwitch, {}, {0, 0, 171, 258}));
        sw.setBounds (0, 0, 33, 41);
        fmtest::drainMessages();
        EXPECT_FALSE (sw.button->getToggleState()) << id;

        GestureCounter gestures;
        p.addListener (&gestures);
        // triggerClick() only posts a message, so the click takes effect once the message loop
        // runs. Checking the parameter right away would still see the old value.
        sw.button->triggerClick();
        ASSERT_TRUE (fmtest::pumpUntil ([&] { return p.getValue() > 0.5f; })) << id;
        EXPECT_TRUE (sw.button->getToggleState()) << id;
        EXPECT_EQ (gestures.begun, 1) << id;
        EXPECT_EQ (gestures.ended, 1) << id;

        sw.button->triggerClick();
        ASSERT_TRUE (fmtest::pumpUntil ([&] { return p.getValue() < 0.5f; })) << id;

        // Now the parameter leads and the button has to follow, with no click involved.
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
    // The same size as one frame of the strip, so the snapshots can be compared with the frames
    // pixel by pixel at matching positions.
    sw.setBounds (0, 0, 171, 258);

    p.setValueNotifyingHost (0.0f);
    ASSERT_TRUE (fmtest::pumpUntil ([&] { return !sw.button->getToggleState(); }));
    const auto off = sw.createComponentSnapshot (sw.getLocalBounds());
    p.setValueNotifyingHost (1.0f);
    ASSERT_TRUE (fmtest::pumpUntil ([&] { return sw.button->getToggleState(); }));
    const auto on = sw.createComponentSnapshot (sw.getLocalBounds());

    const auto& strip = *sw.imageStrip->entry->image;
    // Counts equal pixels on a grid of every seventh column and row, which for 171 x 258 means 25
    // * 37 = 925 samples. The loop takes its limits from the first image, so the two should be
    // equally large.
    auto matches = [] (const juce::Image& a, const juce::Image& b)
    {
        int same = 0;
        for (int y = 0; y < a.getHeight(); y += 7)
            for (int x = 0; x < a.getWidth(); x += 7)
                same += a.getPixelAt (x, y) == b.getPixelAt (x, y) ? 1 : 0;
        return same;
    };
    // Frames lie below one another in the strip: the off frame starts at y = 0 and the on frame
    // one frame height lower, at y = 258.
    const auto frame0 = strip.getClippedImage ({0, 0, 171, 258}), frame1 = strip.getClippedImage ({0, 258, 171, 258});
    // Asks only which frame is the closer match, so small differences from drawing don't fail the
    // test.
    EXPECT_GT (matches (off, frame0), matches (off, frame1));
    EXPECT_GT (matches (on, frame1), matches (on, frame0));

    sw.setTooltip ("Brighter top end");
    // The tooltip is set on the switch but read from the button inside it, which is the component
    // that lies under the pointer.
    EXPECT_EQ (sw.button->getTooltip(), "Brighter top end");
}

//==============================================================================
namespace
{
// Parameters for the second group. The upper ends 10.6 and 10.5 lie on either side of the point
// where a knob stops showing decimals, and all of the values start at their minimum or off.
juce::AudioProcessorValueTreeState::ParameterLayout testLayout()
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;
    layout.add (std::make_unique<juce::AudioParameterFloat> (juce::ParameterID ("drive", 1), "Drive",
                                                             juce::NormalisableRange<float> (0.0f, 10.0f), 0.0f));
    layout.add (std::make_unique<juce::AudioParameterFloat> (juce::ParameterID ("wide", 1), "Wide",
                                                             juce::NormalisableRange<float> (0.0f, 10.6f), 0.0f));
    layout.add (std::make_unique<juce::AudioParameterFloat> (juce::ParameterID ("half", 1), "Half",
                                                             juce::NormalisableRange<float> (0.0f, 10.5f), 0.0f));
    layout.add (std::make_unique<juce::AudioParameterBool> (juce::ParameterID ("on", 1), "On", false));
    return layout;
}

// Each test gets a fresh host with its parameters at their defaults. The strips are returned as
// raw pointers for the control under test to take.
struct TestStripControls : ::testing::Test
{
    fmtest::TestParameterHost host{testLayout()};

    // 128 flat-coloured frames, as many as the product's big knob strips.
    static cmn::ControlImageStrip* knobStrip()
    {
        // Generated on the first call and reused by later ones, as the 128 frames are the same for
        // all knobs here.
        static const auto bytes = fmtest::makeTestStrip (16, 16, 128);
        return new cmn::ControlImageStrip (3001, bytes, {}, {0, 0, 16, 16});
    }

    static cmn::ControlImageStrip* switchStrip (int frames = 2)
    {
        // The resource number changes with the frame count, 3011 for one frame and 3012 for two,
        // so strips with different pictures don't share a number.
        return new cmn::ControlImageStrip (3010 + frames, fmtest::makeTestStrip (16, 16, frames), {}, {0, 0, 16, 16});
    }

    // Takes a new snapshot at scale 1 on each call, so the pixel shows the current state and
    // coordinates equal component coordinates. Its colour identifies the frame and its alpha shows
    // fading.
    static juce::Colour centrePixel (juce::Component& c)
    {
        const auto image = c.createComponentSnapshot (c.getLocalBounds(), true, 1.0f);
        return image.getPixelAt (c.getWidth() / 2, c.getHeight() / 2);
    }
};
} // namespace

TEST_F (TestStripControls, KnobShowsTheFrameOfItsParameterValue)
{
    cmn::ParamRotaryKnob knob (host, host.param ("drive"), knobStrip());
    // Without a text box the picture has the whole knob to itself, and the centre pixel is sure to
    // come from the frame.
    knob.slider->setTextBoxStyle (juce::Slider::NoTextBox, true, 0, 0);
    knob.setBounds (0, 0, 64, 64);
    auto& drive = host.param ("drive");

    struct Case
    {
        float normalised;
        int frame;
    };
    for (const auto& c : {Case{0.0f, 0}, Case{0.001f, 1}, Case{0.5f, 64}, Case{1.0f, 127}})
    {
        drive.setValueNotifyingHost (c.normalised);
        fmtest::drainMessages();
        EXPECT_EQ (fmtest::frameIndexOf (centrePixel (knob)), c.frame) << c.normalised;
        EXPECT_EQ (centrePixel (knob).getAlpha(), 0xff) << c.normalised;
    }
}

TEST_F (TestStripControls, KnobFadesUnderThePointerUnlessDisabled)
{
    // Hovering needs a real desktop window, because pointer events arrive through a window's peer.
    // An unattached component would never count as being under the mouse.
    fmtest::DesktopWindow window (200, 200);
    cmn::ParamRotaryKnob knob (host, host.param ("drive"), knobStrip());
    knob.slider->setTextBoxStyle (juce::Slider::NoTextBox, true, 0, 0);
    knob.setBounds (50, 50, 64, 64);
    window.addAndMakeVisible (knob);
    fmtest::pumpMessages (50);

    fmtest::PeerPointer pointer (window);
    // The knob starts at 50 and is 64 wide, so its centre in the window is 50 + 32 = 82 on both
    // axes.
    pointer.move ({82.0f, 82.0f});
    ASSERT_TRUE (knob.slider->isMouseOver());
    // 0xe6 is 230 of 255, about 90 % opacity. The tolerance of 1 allows for rounding while
    // blending.
    EXPECT_NEAR (centrePixel (knob).getAlpha(), 0xe6, 1);

    // The pointer stays where it is, so the return to full opacity can only come from the disabled
    // state, which the knob inherits from its parent.
    window.setEnabled (false); // a disabled parent counts
    EXPECT_EQ (centrePixel (knob).getAlpha(), 0xff);

    window.setEnabled (true);
    pointer.move ({5.0f, 5.0f});
    ASSERT_FALSE (knob.slider->isMouseOver());
    EXPECT_EQ (centrePixel (knob).getAlpha(), 0xff);
}

TEST_F (TestStripControls, KnobShowsNoDecimalsForRangesEndingAtElevenOrMore)
{
    cmn::ParamRotaryKnob wide (host, host.param ("wide"), nullptr), half (host, host.param ("half"), nullptr);
    EXPECT_EQ (wide.slider->getNumDecimalPlacesToDisplay(), 0); // 10.6 rounds to 11
    EXPECT_NE (half.slider->getNumDecimalPlacesToDisplay(), 0); // 10.5 rounds to the even 10
}

TEST_F (TestStripControls, KnobTextBoxFollowsItsOwnerAndLayoutTable)
{
    cmn::ParamRotaryKnob knob (host, host.param ("drive"), knobStrip());
    // With a strip the knob starts with its text box below; without one, as tested earlier, it has
    // none.
    EXPECT_EQ (knob.slider->getTextBoxPosition(), juce::Slider::TextBoxBelow);
    auto& s = *knob.slider;
    auto& look = s.getLookAndFeel();

    knob.setBounds (0, 0, 100, 120);
    s.setTextBoxStyle (juce::Slider::TextBoxBelow, false, 80, 20);
    auto layout = look.getSliderLayout (s);
    // The box takes its 20 pixels of height from the bottom, leaving 100 of 120 for the dial. It
    // is 60 wide instead of the requested 80 and centred: (100 - 60) / 2 = 20.
    EXPECT_EQ (layout.sliderBounds, juce::Rectangle<int> (0, 0, 100, 100));
    EXPECT_EQ (layout.textBoxBounds, juce::Rectangle<int> (20, 100, 60, 20));

    knob.setBounds (0, 0, 200, 100);
    s.setTextBoxStyle (juce::Slider::TextBoxRight, false, 80, 20);
    layout = look.getSliderLayout (s);
    // On the right the dial keeps the full area and the box lies over it, 45 wide and centred
    // vertically: (100 - 20) / 2 = 40.
    EXPECT_EQ (layout.sliderBounds, juce::Rectangle<int> (0, 0, 200, 100));
    EXPECT_EQ (layout.textBoxBounds, juce::Rectangle<int> (128, 40, 45, 20));

    s.setTextBoxStyle (juce::Slider::TextBoxLeft, false, 80, 20);
    layout = look.getSliderLayout (s);
    // On the left the box does take space: the dial starts at 45 and keeps 200 - 45 = 155. The box
    // sits at the top here, not at mid-height.
    EXPECT_EQ (layout.sliderBounds, juce::Rectangle<int> (45, 0, 155, 100));
    EXPECT_EQ (layout.textBoxBounds, juce::Rectangle<int> (0, 0, 45, 20));

    // The hook receives the finished layout by reference and has the last word, so its rectangle
    // replaces the computed one.
    knob.layoutHook = [] (juce::Slider&, juce::Slider::SliderLayout& l) { l.textBoxBounds = {1, 2, 3, 4}; };
    EXPECT_EQ (look.getSliderLayout (s).textBoxBounds, juce::Rectangle<int> (1, 2, 3, 4));
    knob.layoutHook = nullptr;

    // The text box takes the owner's colour and height when it is made.
    knob.textColour = juce::Colours::orange;
    knob.textHeight = 19.0f;
    // Changing the style makes the slider build a new label, which is when the owner's values are
    // read. They must therefore be set before this call.
    s.setTextBoxStyle (juce::Slider::TextBoxBelow, false, 80, 24);
    // The slider has no accessor for its label, so it is looked up among the children.
    juce::Label* label = nullptr;
    for (auto* child : s.getChildren())
        if (auto* l = dynamic_cast<juce::Label*> (child))
            label = l;
    ASSERT_NE (label, nullptr);
    EXPECT_EQ (label->findColour (juce::Label::textColourId), juce::Colour (juce::Colours::orange));
    EXPECT_FLOAT_EQ (label->getFont().getHeight(), 19.0f);
    EXPECT_TRUE (label->getBorderSize().getTopAndBottom() == 0 && label->getBorderSize().getLeftAndRight() == 0);
}

TEST_F (TestStripControls, SwitchFlipsItsParameterAndShowsFramesZeroAndOne)
{
    cmn::ParamSwitch sw (host, host.param ("on"), switchStrip());
    sw.setBounds (0, 0, 32, 32);
    auto& on = host.param ("on");
    fmtest::GestureCounter gestures;
    on.addListener (&gestures);

    EXPECT_EQ (fmtest::frameIndexOf (centrePixel (sw)), 0);
    // A programmatic click leaves the button drawn pressed until the pointer moves; read the frame unpressed.
    sw.button->triggerClick();
    ASSERT_TRUE (fmtest::pumpUntil ([&] { return on.getValue() > 0.5f; }));
    sw.button->setState (juce::Button::buttonNormal);
    EXPECT_EQ (fmtest::frameIndexOf (centrePixel (sw)), 1);
    EXPECT_EQ (gestures.begun, 1);
    EXPECT_EQ (gestures.ended, 1);

    // Highlighted (the pointer over it) the frame is drawn at 0xE6.
    EXPECT_EQ (centrePixel (sw).getAlpha(), 0xff);
    // Setting the state directly stands in for a pointer, so no desktop window is needed here.
    sw.button->setState (juce::Button::buttonOver);
    EXPECT_NEAR (centrePixel (sw).getAlpha(), 0xe6, 1);
    sw.button->setState (juce::Button::buttonNormal);

    sw.button->triggerClick();
    ASSERT_TRUE (fmtest::pumpUntil ([&] { return on.getValue() < 0.5f; }));
    sw.button->setState (juce::Button::buttonNormal);
    EXPECT_EQ (fmtest::frameIndexOf (centrePixel (sw)), 0);
    on.removeListener (&gestures);
}

TEST_F (TestStripControls, SingleFrameSwitchDrawsNothingWhileOn)
{
    // The on state asks for frame 1, which a one-frame strip does not have. The switch then stays
    // transparent instead of repeating frame 0.
    cmn::ParamSwitch sw (host, host.param ("on"), switchStrip (1));
    sw.setBounds (0, 0, 32, 32);
    EXPECT_EQ (fmtest::frameIndexOf (centrePixel (sw)), 0);
    host.param ("on").setValueNotifyingHost (1.0f);
    ASSERT_TRUE (fmtest::pumpUntil ([&] { return sw.button->getToggleState(); }));
    EXPECT_EQ (centrePixel (sw).getAlpha(), 0);
}

TEST_F (TestStripControls, MissingStripShowsABlueBoxOrTheFallbackLook)
{
    // Resource 0 has no picture: the plain control is an opaque blue box.
    cmn::ParamControlStatic light (host, new cmn::ControlImageStrip (0, {}, {0, 0, 16, 16}));
    light.setBounds (0, 0, 20, 20);
    // A frame index other than 0 must make no difference when there is no picture to take it from.
    light.frameIndex = 1;
    EXPECT_EQ (centrePixel (light), juce::Colour (juce::Colours::blue));

    // A null strip must end in the same blue box as a strip without a picture.
    cmn::ParamControlStatic none (host, nullptr);
    none.setBounds (0, 0, 20, 20);
    EXPECT_TRUE (none.isOpaque());
    EXPECT_EQ (centrePixel (none), juce::Colour (juce::Colours::blue));

    // A switch without picture is blank but still clickable.
    cmn::ParamSwitch sw (host, host.param ("on"), new cmn::ControlImageStrip (0, {}, {}));
    sw.setBounds (0, 0, 20, 20);
    EXPECT_EQ (centrePixel (sw).getAlpha(), 0);
    sw.button->triggerClick();
    EXPECT_TRUE (fmtest::pumpUntil ([&] { return host.param ("on").getValue() > 0.5f; }));
}

TEST_F (TestStripControls, UnknownParameterIdBindsNothing)
{
    auto& drive = host.param ("drive");
    // The parameter host built next takes ownership through the unique_ptr, so this raw pointer
    // must not be deleted here.
    auto* stranger = new juce::AudioParameterFloat (juce::ParameterID ("stranger", 1), "S", 0.0f, 1.0f, 0.0f);
    fmtest::TestParameterHost other{
        juce::AudioProcessorValueTreeState::ParameterLayout (std::unique_ptr<juce::AudioParameterFloat> (stranger))};
    cmn::ParamRotaryKnob knob (host, other.param ("stranger"), knobStrip());
    // The knob is given a parameter whose ID its own host does not know. It has to be built
    // without an attachment, and moving its slider must leave the host's parameters alone.
    EXPECT_EQ (knob.attachment, nullptr);
    knob.slider->setValue (0.7);
    EXPECT_EQ (drive.getValue(), 0.0f);
}
