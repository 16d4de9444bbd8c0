/*
 * Exercises the value bubble of a rotary knob: when it opens, where it sits, what it shows, how
 * typed text reaches the parameter and when it goes away. The fixture puts two knobs in a panel
 * inside an editor, and the tests send mouse events straight to the knobs' sliders, then inspect
 * the bubble through Popup::getCurrent(). That pointer is static state which outlives a single
 * test, so TearDown closes whatever bubble is left. Checks that depend on a timer or a later
 * parameter update run the message loop first.
 */
#include <gtest/gtest.h>

#include "support/JuceTestEnvironment.h"
#include "support/SyntheticMouse.h"
#include "widgets/ParamRotaryKnob.h"
#include "widgets/WidgetTestSupport.h"

namespace
{
using Popup = cmn::ParamRotaryKnob::PopupDisplayComponent;

juce::AudioProcessorValueTreeState::ParameterLayout popupLayout()
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;
    for (const char* id : {"gain", "tone"})
        layout.add (std::make_unique<juce::AudioParameterFloat> (juce::ParameterID (id, 1), id,
                                                                 juce::NormalisableRange<float> (0.0f, 100.0f), 10.0f));
    return layout;
}

struct TestEditor : juce::AudioProcessorEditor
{
    explicit TestEditor (juce::AudioProcessor& p)
        : juce::AudioProcessorEditor (p)
    {
        setSize (600, 400);
    }
};

struct KnobPopup : ::testing::Test
{
    fmtest::TestParameterHost host{popupLayout()};
    TestEditor editor{host};
    juce::Component panel; // the knobs sit in a panel inside the editor, as on the product's knob panel
    // makeKnob uses host and panel, so both must be declared above the knobs. Destruction runs in
    // reverse, so the knobs go before the panel and the parameters they refer to.
    std::unique_ptr<cmn::ParamRotaryKnob> gain = makeKnob ("gain", 100), tone = makeKnob ("tone", 300);

    void SetUp() override
    {
        panel.setBounds (0, 100, 600, 300);
        editor.addAndMakeVisible (panel);
    }

    // Runs before the fixture's members are destroyed, so the bubble goes while its knob and
    // parent still exist.
    void TearDown() override { Popup::closeCurrent(); }

    std::unique_ptr<cmn::ParamRotaryKnob> makeKnob (const juce::String& id, int x)
    {
        auto knob = std::make_unique<cmn::ParamRotaryKnob> (host, host.param (id), nullptr);
        // A knob whose slider has a text box opens no bubble, so the box is switched off here.
        knob->slider->setTextBoxStyle (juce::Slider::NoTextBox, true, 0, 0);
        knob->setBounds (x, 100, 60, 60);
        panel.addAndMakeVisible (*knob);
        return knob;
    }

    static void press (cmn::ParamRotaryKnob& knob)
    {
        // Both points are the same, so this is a press with no drag in it.
        knob.slider->mouseDown (fmtest::mouseEventAt (*knob.slider, {30, 30}, {30, 30}));
    }
    static void release (cmn::ParamRotaryKnob& knob)
    {
        knob.slider->mouseUp (fmtest::mouseEventAt (*knob.slider, {30, 30}, {30, 30}));
    }

    // Types into the bubble's label the way a user does: open its editor, type, press return.
    static void typeIntoBubble (const juce::String& text)
    {
        auto* popup = Popup::getCurrent();
        // A failed ASSERT returns from this helper only; the calling test carries on.
        ASSERT_NE (popup, nullptr);
        popup->label.showEditor();
        auto* textEditor = popup->label.getCurrentTextEditor();
        ASSERT_NE (textEditor, nullptr);
        textEditor->setText (text);
        // The argument false keeps what was typed; true would discard it and leave the label as it
        // was.
        popup->label.hideEditor (false);
    }
};
} // namespace

TEST_F (KnobPopup, PressingAKnobOpensItsBubbleAndAnotherKnobReplacesIt)
{
    press (*gain);
    auto* first = Popup::getCurrent();
    ASSERT_NE (first, nullptr);
    EXPECT_EQ (&first->owner, gain.get());
    EXPECT_EQ (first->getParentComponent(), &editor); // the editor, not the panel the knob sits in
    EXPECT_TRUE (first->isVisible());
    EXPECT_EQ (first->label.getText(), gain->slider->getTextFromValue (gain->slider->getValue()));
    EXPECT_FALSE (first->isHiding());

    release (*gain);
    EXPECT_TRUE (first->isHiding());

    // The SafePointer turns null when its component is deleted, which proves that the second press
    // destroys the old bubble rather than hiding it. After that press the raw pointer must not be
    // used.
    juce::Component::SafePointer<Popup> firstSafe (first);
    press (*tone);
    EXPECT_EQ (firstSafe.getComponent(), nullptr);
    ASSERT_NE (Popup::getCurrent(), nullptr);
    EXPECT_EQ (&Popup::getCurrent()->owner, tone.get());
}

TEST_F (KnobPopup, BubbleFollowsTheValueAboveOrBelowTheKnob)
{
    press (*gain);
    fmtest::dragMouse (*gain->slider, {30, 30}, {30, 0});
    auto* popup = Popup::getCurrent();
    ASSERT_NE (popup, nullptr);
    EXPECT_EQ (popup->label.getText(), gain->slider->getTextFromValue (gain->slider->getValue()));
    EXPECT_EQ (popup->label.getText(), host.param ("gain").getCurrentValueAsText());

    // Above: centred over the knob, its arrow tip (5 px inside the bubble's 15 px margin) on the knob's top edge.
    const auto knobArea = editor.getLocalArea (gain.get(), gain->getLocalBounds());
    // The panel is at y 100 and the knob at (100, 100) in it, so in the editor the knob's top is
    // 200 and its centre x 130. The bubble's bottom is then 205.
    EXPECT_EQ (popup->getBounds().getCentreX(), knobArea.getCentreX());
    EXPECT_EQ (popup->getBottom() - 5, knobArea.getY());
    EXPECT_GT (popup->getWidth(), 40);

    tone->popupAbove = false;
    press (*tone);
    const auto toneArea = editor.getLocalArea (tone.get(), tone->getLocalBounds());
    // The knob ends at y 260 in the editor, so a bubble below it starts at 255, with the arrow tip
    // on the knob's bottom edge.
    EXPECT_EQ (Popup::getCurrent()->getY() + 5, toneArea.getBottom());
}

TEST_F (KnobPopup, BubbleHidesAfterTheDelayOnceReleased)
{
    // The release starts a count of the knob's delay; when it has run, the bubble goes.
    press (*gain);
    ASSERT_NE (Popup::getCurrent(), nullptr);
    EXPECT_FALSE (Popup::getCurrent()->isHiding());
    release (*gain);
    ASSERT_NE (Popup::getCurrent(), nullptr);
    EXPECT_TRUE (Popup::getCurrent()->isHiding());
    EXPECT_EQ (Popup::getCurrent()->getHideDelayMs(), 2000);
    // The hide timer fires only while messages are dispatched, so the wait must pump them for
    // longer than the 2000 ms delay.
    EXPECT_TRUE (fmtest::pumpUntil ([] { return Popup::getCurrent() == nullptr; }));

    // A delay of 0 still waits a millisecond.
    tone->popupHideDelayMs = 0;
    press (*tone);
    release (*tone);
    // No messages are pumped between the release and this check, so even a 1 ms timer cannot have
    // closed the bubble yet.
    ASSERT_NE (Popup::getCurrent(), nullptr);
    EXPECT_EQ (Popup::getCurrent()->getHideDelayMs(), 1);
    EXPECT_TRUE (fmtest::pumpUntil ([] { return Popup::getCurrent() == nullptr; }));
}

TEST_F (KnobPopup, ATypedValueSetsTheParameter)
{
    press (*gain);
    release (*gain);
    typeIntoBubble ("42");
    // The parameter stores 0 to 1, so 42 is held as 0.42 and converted back for the comparison;
    // the tolerance absorbs float rounding.
    ASSERT_TRUE (fmtest::pumpUntil (
        [&]
        { return std::abs (host.param ("gain").convertFrom0to1 (host.param ("gain").getValue()) - 42.0f) < 1e-3f; }));
    EXPECT_EQ (Popup::getCurrent()->label.getText(), gain->slider->getTextFromValue (42.0));

    // The editor closed, so the bubble counts down again.
    EXPECT_TRUE (Popup::getCurrent()->isHiding());
}

TEST_F (KnobPopup, TypedNanOrInfinityIsIgnored)
{
    auto& p = host.param ("gain");
    press (*gain);
    const auto shown = Popup::getCurrent()->label.getText();
    const auto before = p.getValue();

    // The last text is a plain number too large for a double, so rejecting the words alone would
    // not be enough.
    for (const char* text : {"nan", "NaN", "inf", "-inf", "1e999"})
    {
        typeIntoBubble (text);
        // Lets any pending update arrive, so an unchanged value is not just one read too early.
        fmtest::drainMessages();
        EXPECT_EQ (p.getValue(), before) << text;
        EXPECT_TRUE (std::isfinite (gain->slider->getValue())) << text;
        EXPECT_EQ (Popup::getCurrent()->label.getText(), shown) << text;
    }
}

TEST_F (KnobPopup, KnobWithATextBoxShowsNoBubble)
{
    gain->slider->setTextBoxStyle (juce::Slider::TextBoxBelow, false, 60, 16);
    press (*gain);
    EXPECT_EQ (Popup::getCurrent(), nullptr);
}

TEST_F (KnobPopup, BubbleParentIsTheKnobsParentOrTheDesktopWithoutAnEditor)
{
    // A plain component, so the knob has no editor among its parents.
    juce::Component plainParent;
    plainParent.setBounds (0, 0, 400, 300);
    auto knob = std::make_unique<cmn::ParamRotaryKnob> (host, host.param ("gain"), nullptr);
    knob->slider->setTextBoxStyle (juce::Slider::NoTextBox, true, 0, 0);
    knob->setBounds (100, 100, 60, 60);
    plainParent.addAndMakeVisible (*knob);

    press (*knob);
    ASSERT_NE (Popup::getCurrent(), nullptr);
    EXPECT_EQ (Popup::getCurrent()->getParentComponent(), &plainParent);

    plainParent.removeChildComponent (knob.get());
    press (*knob);
    ASSERT_NE (Popup::getCurrent(), nullptr);
    EXPECT_EQ (Popup::getCurrent()->getParentComponent(), nullptr);
    EXPECT_TRUE (Popup::getCurrent()->isOnDesktop());
    // The knob is local to this test and is gone by the time TearDown runs, so its bubble is
    // closed here.
    Popup::closeCurrent();
}

TEST_F (KnobPopup, OutlineColourIsTheKnobsOnlyWhenOpaque)
{
    // Alpha 0x80 is only half opaque, so the bubble keeps 0xffe28234; the green below has alpha
    // 0xff and is used as given.
    gain->popupOutlineColour = juce::Colour (0x80ff0000);
    press (*gain);
    EXPECT_EQ (Popup::getCurrent()->lookAndFeel.outlineColour, juce::Colour (0xffe28234));

    tone->popupOutlineColour = juce::Colour (0xff00ff00);
    press (*tone);
    EXPECT_EQ (Popup::getCurrent()->lookAndFeel.outlineColour, juce::Colour (0xff00ff00));

    // Drawn: the body in the dark fill, the edge in the outline colour.
    auto* popup = Popup::getCurrent();
    // Keeps the label's own drawing out of the sampled pixel.
    popup->label.setVisible (false);
    const auto image = popup->createComponentSnapshot (popup->getLocalBounds(), false);
    // Taking 20 px off each side clears the 15 px margin, so the sample lands in the body and not
    // on the outline.
    const auto body = popup->getLocalBounds().reduced (20);
    EXPECT_EQ (image.getPixelAt (body.getX() + 4, body.getCentreY()), juce::Colour (0xff17212b));
}

TEST_F (KnobPopup, DestroyingAnyKnobClosesTheBubble)
{
    press (*gain);
    ASSERT_NE (Popup::getCurrent(), nullptr);
    // The bubble belongs to the other knob, which stays alive, yet it must still close.
    tone.reset();
    EXPECT_EQ (Popup::getCurrent(), nullptr);
}
