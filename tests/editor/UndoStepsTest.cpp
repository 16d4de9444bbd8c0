#include <gtest/gtest.h>

#include "core/ForwardingParameter.h"
#include "editor/EditorTestFixture.h"
#include "editor/PluginStatusBar.h"
#include "editor/PluginToolbar.h"
#include "look/MainToolbarButton.h"
#include "support/SyntheticMouse.h"
#include "widgets/ParamRotaryKnob.h"
#include "widgets/ParamSwitch.h"

#include <cmath>
#include <functional>
#include <stdexcept>
#include <thread>
#include <vector>

// What the undo and redo buttons take back and make again after edits made with the mouse in the editor: one
// gesture at a time, in either A/B slot.
namespace
{
struct UndoStepsFixture : fmtest::EditorFixture
{
    struct Edit
    {
        const char* what;
        juce::RangedAudioParameter* parameter;
        std::function<void()> make;
        float before = 0.0f, after = 0.0f;
    };

    cmn::PluginToolbar& toolbar() { return *productEditor().getToolbar(); }
    juce::UndoManager& history() { return processor->undoManager; }
    krm::PresetManager& presets() { return *processor->getPresetManager(); }

    template <typename Control>
    Control& control (const juce::String& id)
    {
        if (auto* c = fmtest::findControl<Control> (panel(), id))
            return *c;
        throw std::runtime_error ("no control for " + id.toStdString());
    }

    /** A drag of the knob by `pixels` upwards (a press and release alone is no edit). */
    std::function<void()> dragKnob (const juce::String& id, float pixels)
    {
        return [this, id, pixels]
        {
            auto& slider = *control<cmn::ParamRotaryKnob> (id).slider;
            const auto centre = slider.getLocalBounds().getCentre().toFloat();
            fmtest::dragMouse (slider, centre, centre - juce::Point<float> (0.0f, pixels));
        };
    }

    std::function<void()> clickSwitch (const juce::String& id)
    {
        return [this, id] { control<cmn::ParamSwitch> (id).button->triggerClick(); };
    }

    /** A click on the mode selector's next position. */
    std::function<void()> clickNextModePosition()
    {
        return [this]
        {
            auto& mode = control<FuzzMarlinCtrlPanel::ModeSwitch> ("mode");
            const auto next = ((int) mode.slider.getValue() + 1) % 4;
            const auto segment = (float) mode.getWidth() / 4.0f;
            fmtest::clickMouse (mode, {segment * ((float) next + 0.5f), (float) mode.getHeight() / 2.0f});
        };
    }

    /** A click on the mid-boost switch, which flips it. */
    std::function<void()> clickMidBoost()
    {
        return [this]
        {
            auto& midBoost = control<FuzzMarlinCtrlPanel::MidBoostSwitch> ("mid_boost");
            fmtest::clickMouse (midBoost, midBoost.getLocalBounds().getCentre().toFloat());
        };
    }

    /** A double click on the output fader, which returns it to 0 dB. */
    std::function<void()> doubleClickOutputFader()
    {
        return [this]
        {
            auto& slider = *productEditor().getStatusBar()->getOutputMeter().volumeSlider;
            const auto centre = slider.getLocalBounds().getCentre().toFloat();
            slider.mouseDoubleClick (fmtest::mouseEventAt (slider, centre, centre, 2));
        };
    }

    /** A press and release on the knob, which opens its value bubble. */
    void openBubble (const juce::String& id)
    {
        auto& slider = *control<cmn::ParamRotaryKnob> (id).slider;
        const auto centre = slider.getLocalBounds().getCentre().toFloat();
        slider.mouseDown (fmtest::mouseEventAt (slider, centre, centre));
        slider.mouseUp (fmtest::mouseEventAt (slider, centre, centre));
    }

    /** A value typed into the knob's bubble: a quarter of the way up its range, or three quarters when it is
        there already. */
    std::function<void()> typeIntoKnob (const juce::String& id, bool bubbleOpen = false)
    {
        return [this, id, bubbleOpen]
        {
            if (!bubbleOpen)
                openBubble (id);

            auto& slider = *control<cmn::ParamRotaryKnob> (id).slider;
            const auto proportion = slider.valueToProportionOfLength (slider.getValue()) < 0.5 ? 0.75 : 0.25;
            auto* popup = cmn::ParamRotaryKnob::PopupDisplayComponent::getCurrent();
            ASSERT_NE (popup, nullptr);
            popup->label.showEditor();
            auto* textEditor = popup->label.getCurrentTextEditor();
            ASSERT_NE (textEditor, nullptr);
            textEditor->setText (slider.getTextFromValue (slider.proportionOfLengthToValue (proportion)));
            popup->label.hideEditor (false);
        };
    }

    std::function<void()> dragOutputFader (float pixels)
    {
        return [this, pixels]
        {
            auto& slider = *productEditor().getStatusBar()->getOutputMeter().volumeSlider;
            const auto centre = slider.getLocalBounds().getCentre().toFloat();
            fmtest::dragMouse (slider, centre, centre + juce::Point<float> (pixels, 0.0f));
        };
    }

    /** True once every parameter state has written its parameters' values into its tree (its timer does so a
        moment after a change): a pause of the user's, long enough for anything that lags behind to land. */
    bool treesHoldTheirValues()
    {
        const auto holds = [] (juce::AudioProcessorValueTreeState& state)
        {
            for (const auto child : state.state)
                if (auto* p = state.getParameter (child.getProperty ("id").toString()))
                    if ((float) child.getProperty ("value") != p->convertFrom0to1 (p->getValue()))
                        return false;
            return true;
        };

        auto& chain = processor->getChain();
        if (!holds (processor->parameters))
            return false;
        for (auto* node : chain.getNodes())
            if (!holds (node->getParameters()))
                return false;
        return true;
    }

    /** Makes each edit (each must change its parameter), with or without a pause after it. */
    void makeEdits (std::vector<Edit>& edits, bool pause)
    {
        for (auto& e : edits)
        {
            e.before = e.parameter->getValue();
            e.make();
            ASSERT_TRUE (fmtest::pumpUntil ([&] { return e.parameter->getValue() != e.before; })) << e.what;
            e.after = e.parameter->getValue();
            if (pause)
            {
                ASSERT_TRUE (fmtest::pumpUntil ([this] { return treesHoldTheirValues(); })) << e.what;
            }
        }
    }

    /** Presses the toolbar's undo or redo button and waits until the step is taken. */
    void press (bool redo)
    {
        const auto before = history().getUndoDescriptions().size();
        (redo ? toolbar().getRedoButton() : toolbar().getUndoButton()).triggerClick();
        ASSERT_TRUE (fmtest::pumpUntil ([&] { return history().getUndoDescriptions().size() != before; }))
            << (redo ? "redo" : "undo") << " took no step";
    }

    /** The first `made` edits show their new values, the others their old ones (a parameter edited twice shows
        what its last edit made); the buttons say what is left. */
    void expectMade (const std::vector<Edit>& edits, int made, bool moreToUndo, const juce::String& when)
    {
        for (int i = 0; i < (int) edits.size(); ++i)
        {
            const auto& edit = edits[(size_t) i];
            const auto expected = i < made ? edit.after : edit.before;
            bool shown = true;
            for (int j = 0; j < (int) edits.size(); ++j)
                if (edits[(size_t) j].parameter == edit.parameter && j != i && (j < made ? j > i : j < i))
                    shown = false; // a later made edit, or an earlier unmade one, shows instead
            if (shown)
            {
                EXPECT_EQ (edit.parameter->getValue(), expected) << edit.what << " " << when;
            }
        }

        const auto undoEnabled = moreToUndo || made > 0;
        const auto redoEnabled = made < (int) edits.size();
        EXPECT_TRUE (fmtest::pumpUntil (
            [&]() -> bool
            {
                return toolbar().getUndoButton().isEnabled() == undoEnabled &&
                       toolbar().getRedoButton().isEnabled() == redoEnabled;
            }))
            << "buttons " << when;
    }
    /** Empties the history, makes slot A and slot B differ in the voice knob (so that a view of the other slot
        shows) and leaves the given slot current, entered by a switch: the last step. */
    struct Slots
    {
        float voiceA = 0.0f, voiceB = 0.0f;
        float shown (bool b) const { return b ? voiceB : voiceA; }
    };

    Slots enterSlot (bool b)
    {
        auto* voice = param ("voice");
        history().clearUndoHistory();
        if (presets().getActiveSlot())
            presets().switchABStates();

        // Away from whichever end the knob is nearer (the slots keep what earlier cases left in them).
        const auto turnVoice = [this, voice] { dragKnob ("voice", voice->getValue() < 0.5f ? 40.0f : -40.0f)(); };
        std::vector<Edit> inA{{"voice in A", voice, turnVoice}};
        makeEdits (inA, true);
        presets().switchABStates();
        std::vector<Edit> inB{{"voice in B", voice, turnVoice}};
        makeEdits (inB, true);
        presets().switchABStates();
        if (b)
            presets().switchABStates();

        EXPECT_NE (inA[0].after, inB[0].after);
        EXPECT_EQ (presets().getActiveSlot(), b);
        EXPECT_EQ (voice->getValue(), b ? inB[0].after : inA[0].after);
        return {inA[0].after, inB[0].after};
    }

    /** Undoes the switch that entered the current slot: the other slot shows. */
    void expectUndoOfTheSwitch (const Slots& slots, bool b)
    {
        press (false);
        EXPECT_EQ (presets().getActiveSlot(), !b);
        EXPECT_EQ (param ("voice")->getValue(), slots.shown (!b)) << "the switch is undone";
    }
};

TEST_F (UndoStepsFixture, EachGestureOnTheEditorIsOneUndoStepInEitherSlot)
{
    const struct
    {
        bool inSlotB;
        bool pause;
    } cases[] = {{false, true}, {true, true}, {false, false}, {true, false}};

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.inSlotB ? "slot B" : "slot A") + (c.pause ? ", pauses" : ", no pauses"));
        const auto slots = enterSlot (c.inSlotB);
        const auto stepsBefore = history().getUndoDescriptions().size();

        auto* outLevel = processor->parameters.getParameter ("out_level");
        std::vector<Edit> edits{
            {"gain drag", param ("gain"), dragKnob ("gain", 40.0f)},
            {"output fader drag", outLevel, dragOutputFader (-30.0f)},
            {"bright click", param ("bright_on"), clickSwitch ("bright_on")},
            {"mode click", param ("mode"), clickNextModePosition()},
            {"mid boost click", param ("mid_boost"), clickMidBoost()},
            {"output fader double click", outLevel, doubleClickOutputFader()},
            {"value typed into the sustain knob", param ("sustain"), typeIntoKnob ("sustain")},
        };
        makeEdits (edits, c.pause);
        ASSERT_EQ (history().getUndoDescriptions().size(), stepsBefore + (int) edits.size()) << "one step each";

        const auto n = (int) edits.size();
        expectMade (edits, n, true, "after the edits");
        for (int made = n - 1; made >= 0; --made)
        {
            press (false);
            expectMade (edits, made, true, "after undo to " + juce::String (made));
            EXPECT_EQ (presets().getActiveSlot(), c.inSlotB) << "the slot stays";
            EXPECT_EQ (param ("voice")->getValue(), slots.shown (c.inSlotB)) << "the slot's own state shows";
        }

        for (int made = 1; made <= n; ++made)
        {
            press (true);
            expectMade (edits, made, true, "after redo to " + juce::String (made));
            EXPECT_EQ (presets().getActiveSlot(), c.inSlotB);
        }

        // Back past the edits: the step before them is the switch to the slot, the only one that changes slots.
        for (int i = 0; i < n; ++i)
            press (false);
        expectUndoOfTheSwitch (slots, c.inSlotB);
    }
}

// A host's automation begins no undo step, and a mode click one of its own; neither joins the step of the A/B
// switch before it, whose undo would show the other slot.
TEST_F (UndoStepsFixture, AnEditWithoutAStepOfItsOwnIsNeverTakenBackWithASlotSwitch)
{
    auto* gain = param ("gain");
    auto* outLevel = processor->parameters.getParameter ("out_level");

    // As a host sends automation: from its own thread, without gestures.
    const auto automate = [] (std::vector<juce::RangedAudioParameter*> parameters)
    {
        std::thread host (
            [parameters]
            {
                for (int i = 1; i <= 50; ++i)
                    for (auto* p : parameters)
                    {
                        const auto v = 0.2f + 0.01f * (float) i;
                        p->setValue (v);
                        p->sendValueChangedMessageToListeners (v);
                    }
            });
        host.join();
    };

    const struct
    {
        const char* what;
        std::vector<juce::RangedAudioParameter*> changed;
        std::function<void()> make;
    } cases[] = {
        {"mode click", {param ("mode")}, clickNextModePosition()},
        {"host automation",
         {gain, outLevel},
         [&] {
             automate ({gain, outLevel});
         }},
    };

    for (const auto& c : cases)
    {
        for (const auto b : {true, false})
        {
            SCOPED_TRACE (juce::String (c.what) + (b ? " in slot B" : " in slot A"));
            const auto slots = enterSlot (b);
            const auto steps = history().getUndoDescriptions().size();

            std::vector<float> before;
            for (auto* p : c.changed)
                before.push_back (p->getValue());
            c.make();
            ASSERT_TRUE (fmtest::pumpUntil ([&] { return c.changed[0]->getValue() != before[0]; }));
            ASSERT_TRUE (fmtest::pumpUntil ([this] { return treesHoldTheirValues(); }));
            EXPECT_LE (history().getUndoDescriptions().size(), steps + 1) << "one step at most";

            press (false);
            EXPECT_EQ (presets().getActiveSlot(), b) << "the slot stays";
            EXPECT_EQ (param ("voice")->getValue(), slots.shown (b)) << "the slot's own state shows";
            for (size_t i = 0; i < c.changed.size(); ++i)
                EXPECT_EQ (c.changed[i]->getValue(), before[i]) << c.changed[i]->getParameterID();

            expectUndoOfTheSwitch (slots, b);
        }
    }
}
// The mode selector's value reaches the history a moment after the click, and its gesture ends a moment after
// that: an undo at once still takes the click back (the drag before it stays), instead of letting the value or the
// gesture's end arrive afterwards as a step that drops the steps to redo.
TEST_F (UndoStepsFixture, AnUndoRightAfterAModeClickTakesTheClickBackAndKeepsTheRedo)
{
    history().clearUndoHistory();
    std::vector<Edit> edits{{"gain drag", param ("gain"), dragKnob ("gain", 40.0f)},
                            {"mode click", param ("mode"), clickNextModePosition()}};
    makeEdits (edits, false);

    // What the undo button does, without waiting for anything.
    ASSERT_TRUE (processor->undoOrRedo (false));
    EXPECT_EQ (edits[0].parameter->getValue(), edits[0].after) << "the drag stays";
    EXPECT_EQ (edits[1].parameter->getValue(), edits[1].before) << "the click is taken back";

    ASSERT_TRUE (fmtest::pumpUntil ([this] { return treesHoldTheirValues(); }));
    fmtest::drainMessages();
    EXPECT_EQ (edits[1].parameter->getValue(), edits[1].before) << "nothing arrived after the undo";
    EXPECT_EQ (history().getUndoDescriptions().size(), 1) << "the drag is left to undo";
    ASSERT_TRUE (history().canRedo());
    ASSERT_TRUE (processor->undoOrRedo (true));
    for (const auto& e : edits)
        EXPECT_EQ (e.parameter->getValue(), e.after) << e.what;
}

// A click on a switch, a double click on a fader and a typed value are each one gesture as a host sees it: it
// begins, the value comes, it ends; and, after a knob's drag, one undo takes back the click alone.
TEST_F (UndoStepsFixture, ClicksAndTypedValuesAreGesturesOfTheirOwn)
{
    struct Recorder : juce::AudioProcessorParameter::Listener
    {
        void parameterValueChanged (int, float) override { events.add ("value"); }
        void parameterGestureChanged (int, bool starting) override { events.add (starting ? "begin" : "end"); }
        juce::StringArray events;
    };

    auto* outLevel = processor->parameters.getParameter ("out_level");
    dragOutputFader (-30.0f)(); // away from 0 dB, where a double click returns it

    const struct
    {
        const char* what;
        juce::RangedAudioParameter* parameter;
        std::function<void()> make;
    } cases[] = {
        {"mode click", param ("mode"), clickNextModePosition()},
        {"mid boost click", param ("mid_boost"), clickMidBoost()},
        {"output fader double click", outLevel, doubleClickOutputFader()},
        {"value typed into the sustain knob", param ("sustain"), typeIntoKnob ("sustain", true)},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        std::vector<Edit> edits{{"gain drag", param ("gain"), dragKnob ("gain", 40.0f)}};
        makeEdits (edits, true);
        if (c.parameter == param ("sustain"))
            openBubble ("sustain");

        Recorder recorder;
        c.parameter->addListener (&recorder);
        const auto before = c.parameter->getValue();
        c.make();
        const auto ended = fmtest::pumpUntil ([&] { return recorder.events.contains ("end"); });
        fmtest::drainMessages();
        c.parameter->removeListener (&recorder);
        ASSERT_TRUE (ended);
        ASSERT_GE (recorder.events.size(), 3);
        EXPECT_EQ (recorder.events[0], "begin");
        EXPECT_EQ (recorder.events[recorder.events.size() - 1], "end");
        EXPECT_EQ (recorder.events.indexOf ("end"), recorder.events.size() - 1) << "one gesture";
        EXPECT_TRUE (recorder.events.contains ("value"));
        EXPECT_NE (c.parameter->getValue(), before);

        ASSERT_TRUE (fmtest::pumpUntil ([this] { return treesHoldTheirValues(); }));
        press (false);
        EXPECT_EQ (c.parameter->getValue(), before) << "the undo takes the change back";
        EXPECT_EQ (edits[0].parameter->getValue(), edits[0].after) << "and leaves the drag before it";
    }
}

// A value on its way into the history when a switch comes goes into the steps before the switch: it never arrives
// after it as a step of its own (whose undo would show nothing, the effect it changed being out of the chain).
TEST_F (UndoStepsFixture, AModeClickRightBeforeAnABSwitchIsNoStepAfterIt)
{
    enterSlot (false);

    // The effect parameter the mode selector sets, and its place in the effect's tree.
    auto* mode = param ("mode");
    auto* target = dynamic_cast<krm::ForwardingParameter&> (*mode).getTarget();
    ASSERT_NE (target, nullptr);
    juce::ValueTree targetTree;
    for (auto* node : processor->getChain().getNodes())
        if (node->getParameters().getParameter (target->paramID) == target)
            targetTree = node->getParameters().state.getChildWithProperty ("id", target->paramID);
    ASSERT_TRUE (targetTree.isValid());

    std::vector<Edit> click{{"mode click", mode, clickNextModePosition()}};
    makeEdits (click, false);
    const auto clicked = target->convertFrom0to1 (target->getValue());
    presets().switchABStates(); // the effect leaves the chain; its tree stays in the history
    const auto steps = history().getUndoDescriptions().size();

    ASSERT_TRUE (fmtest::pumpUntil ([&] { return (float) targetTree.getProperty ("value") == clicked; }));
    fmtest::drainMessages();
    EXPECT_EQ (history().getUndoDescriptions().size(), steps) << "nothing arrived after the switch";

    press (false);
    EXPECT_FALSE (presets().getActiveSlot()) << "the first undo takes the switch back";
    EXPECT_EQ (mode->getValue(), click[0].after) << "slot A as it was left";
}
} // namespace
