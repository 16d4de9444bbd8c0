/*
 * Exercises the status bar inside a real editor built on a real processor. The tests drive it from
 * both sides: parameters are changed as a host would and the buttons, call-outs and sliders must
 * follow, or the controls are clicked and dragged and the parameters and undo history must follow.
 * Much of this arrives later, on the message thread or on the parameter state's timer, so the
 * tests pump messages until a condition holds instead of checking at once. The last test closes
 * the editor with something still open and destroys the processor straight after it.
 */
#include <gtest/gtest.h>

#include "chain/EffectsChain.h"
#include "chain/EffectsChainStateHelper.h"
#include "core/SettingsFile.h"
#include "editor/FuzzMarlinCtrlPanel.h"
#include "editor/FuzzMarlinEditor.h"
#include "editor/PluginStatusBar.h"
#include "editor/PluginToolbar.h"
#include "editor/StatusBarCallOuts.h"
#include "plugin/FuzzMarlinProcessor.h"
#include "support/DefaultChainState.h"
#include "support/JuceTestEnvironment.h"
#include "support/ScopedTempHome.h"
#include "support/Snapshots.h"
#include "support/SyntheticMouse.h"
#include "widgets/CPUMeter.h"
#include "widgets/ParamRotaryKnob.h"
#include "widgets/WidgetTestSupport.h"

#include <functional>
#include <thread>

// The status bar's layout and the call-outs of its oversampling and dry/wet buttons.
namespace
{
struct StatusBarFixture : ::testing::Test
{
    fmtest::ScopedTempHome home;
    std::shared_ptr<cmn::SettingsFile> settings = cmn::SettingsFile::getInstance();
    std::unique_ptr<FuzzMarlinProcessor> processor;
    std::unique_ptr<FuzzMarlinEditor> editor;

    // The settings are written before the processor and the editor exist, so both start from known
    // values instead of whatever an earlier test left in the shared settings object.
    StatusBarFixture()
    {
        settings->setValue ("theme_name", "Default");
        settings->setValue ("view_mode", 0);
        processor = std::make_unique<FuzzMarlinProcessor>();
        auto xml = fmtest::makeDefaultChainState();
        processor->getChain().getStateHelper().loadChainState (nullptr, *xml, {1, 0, 0}, false);
        editor.reset (dynamic_cast<FuzzMarlinEditor*> (processor->createEditor()));
    }

    // The editor goes before the processor it was created from, and both before view_mode is
    // emptied, so no live editor sees that change. Both resets also work on null pointers, which
    // the last test leaves behind.
    ~StatusBarFixture() override
    {
        editor.reset();
        processor.reset();
        settings->setValue ("view_mode", juce::var());
    }

    // Both helpers dereference without a check: the editor and processor must be alive, and the id
    // must be one the processor has, since getParameter returns null for an unknown one.
    cmn::PluginStatusBar& bar() { return *editor->getStatusBar(); }
    juce::RangedAudioParameter& parameter (const juce::String& id) { return *processor->parameters.getParameter (id); }
};

TEST_F (StatusBarFixture, LaysItsControlsOutFromBothEndsAndDropsDryWetWhenNarrow)
{
    auto& b = bar();
    // From the right: the output meter ends at 1069 + 120 = 1189, 11 px short of the edge. Each 56
    // px button then ends 11 px before its neighbour: 1002 + 56 = 1058, 935 + 56 = 991, 868 + 56 =
    // 924.
    b.setSize (1200, 32);
    EXPECT_EQ (b.getBypassButton().getBounds(), juce::Rectangle<int> (11, 0, 32, 32));
    EXPECT_EQ (b.getInputSelector().getBounds(), juce::Rectangle<int> (65, 2, 100, 28));
    EXPECT_EQ (b.getInputMeter().getBounds(), juce::Rectangle<int> (170, 2, 120, 28));
    EXPECT_EQ (b.getOutputMeter().getBounds(), juce::Rectangle<int> (1069, 2, 120, 28));
    EXPECT_EQ (b.getCpuMeter().getBounds(), juce::Rectangle<int> (1002, 0, 56, 32));
    EXPECT_EQ (b.getOsControl().getBounds(), juce::Rectangle<int> (935, 0, 56, 32));
    EXPECT_EQ (b.getDryWetControl().getBounds(), juce::Rectangle<int> (868, 0, 56, 32));
    EXPECT_TRUE (b.getDryWetControl().isVisible());

    // 157 px remain for the three buttons: the CPU meter and oversampling fit, dry/wet does not.
    b.setSize (600, 32);
    EXPECT_TRUE (b.getCpuMeter().isVisible());
    EXPECT_TRUE (b.getOsControl().isVisible());
    EXPECT_FALSE (b.getDryWetControl().isVisible());
    EXPECT_EQ (b.getOutputMeter().getBounds(), juce::Rectangle<int> (469, 2, 120, 28));

    // The slider's value is not a linear gain: 1.0 reads +6 dB and 0.740818 reads 0 dB, whereas as
    // gains the two would lie only about 2.6 dB apart.
    EXPECT_EQ (b.getInputMeter().volumeSlider->getTextFromValue (0.740818), juce::String ("Inp: 0 dB"));
    EXPECT_EQ (b.getOutputMeter().volumeSlider->getTextFromValue (1.0), juce::String ("Out: +6.0 dB"));
}

TEST_F (StatusBarFixture, TheButtonsShowTheFactorAndTheMixFollowingOnlyTheirOwnParameters)
{
    auto& os = bar().getOsControl();
    auto& dryWet = bar().getDryWetControl();
    fmtest::drainMessages();
    EXPECT_EQ (os.getGlyph(), juce::String ("f"));
    EXPECT_EQ (os.getTooltip(), juce::String ("Oversampling"));
    EXPECT_EQ (dryWet.getTooltip(), juce::String ("Dry/Wet"));
    EXPECT_EQ (dryWet.getButtonText(), juce::String ("100%"));

    auto& factor = parameter ("os_factor");
    // Hosts set normalised values, so the plain value is converted first. Plain value 2 is shown
    // as 4x, two to the power of 2.
    factor.setValueNotifyingHost (factor.convertTo0to1 (2.0f));
    ASSERT_TRUE (fmtest::pumpUntil ([&] { return os.getButtonText() == "4x"; }));

    // The mode is shown only inside the call-out.
    auto& mode = parameter ("os_mode");
    mode.setValueNotifyingHost (1.0f);
    // There is no change to wait for here, so the queue is emptied first; otherwise the check
    // could pass merely because an update was still pending.
    fmtest::drainMessages();
    EXPECT_EQ (os.getButtonText(), juce::String ("4x"));

    parameter ("dry_wet").setValueNotifyingHost (0.25f);
    EXPECT_TRUE (fmtest::pumpUntil ([&] { return dryWet.getButtonText() == "25%"; }));
}

TEST_F (StatusBarFixture, TheOversamplingCallOutShrinksWhileRenderingTakesTheSameSettings)
{
    auto& same = parameter ("os_render_same");
    // Set before the call-out is created, so that it opens at its full height.
    same.setValueNotifyingHost (0.0f);
    auto content = bar().getOsControl().createButtonCallOut();
    // A cast to a reference throws if the content is of another type, so the test fails here and
    // not on a bad pointer later.
    auto& popup = dynamic_cast<cmn::OsControl::ButtonPopup&> (*content);

    EXPECT_EQ (popup.getWidth(), 170);
    EXPECT_EQ (popup.getHeight(), 264);
    // The collapsed height ends just below the toggle row: 116 + 28 + a 4 px margin = 148. The
    // remaining 116 px of the full 264 are for what is shown only while rendering has settings of
    // its own.
    EXPECT_EQ (popup.getCollapsedHeight(), 148);
    EXPECT_EQ (popup.getSelector (0).getName(), juce::String ("Oversampling Factor"));
    EXPECT_EQ (popup.getSelector (0).getButtons().size(), 5);
    EXPECT_TRUE (popup.getSelector (2).getName().isEmpty()) << "the toggle has no title row";
    EXPECT_EQ (popup.getSelector (2).getButtons()[0]->getButtonText(), juce::String ("Same settings for rendering"));
    EXPECT_EQ (popup.getSelector (0).getBounds(), juce::Rectangle<int> (4, 28, 162, 28));
    EXPECT_EQ (popup.getSelector (2).getBounds(), juce::Rectangle<int> (4, 116, 162, 28));

    // The parameter is changed, not the toggle clicked: the open popup has to resize itself and
    // tick its toggle from the parameter alone.
    same.setValueNotifyingHost (1.0f);
    ASSERT_TRUE (fmtest::pumpUntil ([&] { return popup.getHeight() == 148; }));
    EXPECT_TRUE (popup.getSelector (2).getButtons()[0]->getToggleState());

    same.setValueNotifyingHost (0.0f);
    EXPECT_TRUE (fmtest::pumpUntil ([&] { return popup.getHeight() == 264; }));

    // Choosing a factor sets the parameter without an undo step of its own; a change from elsewhere moves
    // the choice.
    auto& undoManager = processor->undoManager;
    undoManager.beginNewTransaction();
    parameter ("in_mode").setValueNotifyingHost (1.0f);
    // The state hands parameter changes to the undo manager on its timer. Waiting until the
    // in_mode change has arrived keeps it from being counted later as a step of the factor's.
    ASSERT_TRUE (fmtest::pumpUntil ([&] { return undoManager.canUndo(); }));
    const auto steps = undoManager.getUndoDescriptions().size();

    auto& factorRow = popup.getSelector (0);
    factorRow.getButtons()[3]->triggerClick();
    const auto factorTree = processor->parameters.state.getChildWithProperty ("id", "os_factor");
    // Once the tree holds the new value, the timer has dealt with the change, so an undo entry for
    // it would already exist when the steps are counted. The tree stores the plain value 3, not
    // the normalised one.
    ASSERT_TRUE (fmtest::pumpUntil ([&] { return (int) factorTree.getProperty ("value") == 3; }));
    EXPECT_EQ (juce::roundToInt (parameter ("os_factor").convertFrom0to1 (parameter ("os_factor").getValue())), 3);
    EXPECT_EQ (undoManager.getUndoDescriptions().size(), steps);

    parameter ("os_factor").setValueNotifyingHost (0.0f);
    EXPECT_TRUE (fmtest::pumpUntil ([&] { return factorRow.getButtons()[0]->getToggleState(); }));
    EXPECT_FALSE (factorRow.getButtons()[3]->getToggleState());

    // Host automation arrives on its own thread: the buttons follow once the message thread runs.
    auto& factor = parameter ("os_factor");
    // The thread is joined at once, so the value is set before the pumping starts and the two
    // threads never run the test's code side by side.
    std::thread ([&] { factor.setValueNotifyingHost (factor.convertTo0to1 (2.0f)); }).join();
    EXPECT_TRUE (fmtest::pumpUntil ([&] { return popup.getSelector (0).getButtons()[2]->getToggleState(); }));
    EXPECT_FALSE (popup.getSelector (0).getButtons()[0]->getToggleState());
}

TEST_F (StatusBarFixture, UndoAfterAKnobAndThenAnOversamplingChoiceRevertsTheKnobOnly)
{
    // Called on the spot: yields the first control that is a rotary knob for "gain", or null,
    // which the assertion below catches.
    auto* gain = [this]() -> cmn::ParamRotaryKnob*
    {
        for (auto* c : editor->getControlPanel()->getControls())
            if (auto* k = dynamic_cast<cmn::ParamRotaryKnob*> (c); k != nullptr && k->paramID == "gain")
                return k;
        return nullptr;
    }();
    ASSERT_NE (gain, nullptr);
    auto& slider = *gain->slider;
    auto& undoManager = processor->undoManager;
    // Leaves the knob's step as the one thing to undo, so a single undo later has a known target.
    undoManager.clearUndoHistory();

    // A knob drag opens an undo step and leaves it open.
    const auto knobBefore = slider.getValue();
    const auto centre = slider.getLocalBounds().getCentre().toFloat();
    // Screen y grows downwards, so subtracting 60 drags upwards. The assertion below makes sure
    // the knob really moved; otherwise the undo check would pass without proving anything.
    fmtest::dragMouse (slider, centre, centre - juce::Point<float> (0.0f, 60.0f));
    const auto knobAfter = slider.getValue();
    ASSERT_NE (knobAfter, knobBefore);

    // 4x in the call-out, then wait until the parameter state has taken both values into its tree (it records the
    // knob's into the undo step on its timer).
    auto content = bar().getOsControl().createButtonCallOut();
    auto& popup = dynamic_cast<cmn::OsControl::ButtonPopup&> (*content);
    popup.getSelector (0).getButtons()[2]->triggerClick();
    auto& factor = parameter ("os_factor");
    const auto factorTree = processor->parameters.state.getChildWithProperty ("id", "os_factor");
    ASSERT_TRUE (
        fmtest::pumpUntil ([&] { return (int) factorTree.getProperty ("value") == 2 && undoManager.canUndo(); }));
    ASSERT_EQ (juce::roundToInt (factor.convertFrom0to1 (factor.getValue())), 2);

    // The knob's step was still open when 4x was chosen, so a factor recorded by the undo manager
    // would have joined it and been reverted too. Hence the factor is checked both in the
    // parameter and in the tree, which undo works on.
    undoManager.undo();
    EXPECT_TRUE (fmtest::pumpUntil ([&] { return slider.getValue() == knobBefore; })) << "the knob goes back";
    EXPECT_EQ (juce::roundToInt (factor.convertFrom0to1 (factor.getValue())), 2) << "4x stays";
    EXPECT_EQ ((int) factorTree.getProperty ("value"), 2);

    undoManager.redo();
    EXPECT_TRUE (fmtest::pumpUntil ([&] { return slider.getValue() == knobAfter; }));
    EXPECT_EQ (juce::roundToInt (factor.convertFrom0to1 (factor.getValue())), 2);
}

TEST_F (StatusBarFixture, TheDryWetSliderCoversItsRangeOverTheTrackAndEachDragIsAnUndoStep)
{
    auto content = bar().getDryWetControl().createButtonCallOut();
    auto& popup = dynamic_cast<cmn::DryWetControl::ButtonPopup&> (*content);
    EXPECT_EQ (popup.getWidth(), 212);
    EXPECT_EQ (popup.getHeight(), 64);

    auto& slider = popup.getSlider();
    EXPECT_EQ (slider.getName(), juce::String ("Dry/Wet Proportion"));
    EXPECT_EQ (slider.getBounds(), juce::Rectangle<int> (4, 28, 204, 28));

    processor->undoManager.clearUndoHistory();
    auto& dryWet = parameter ("dry_wet");
    dryWet.setValueNotifyingHost (1.0f);
    // Stored in the state's tree (on its timer) before the drag opens its undo step.
    const auto dryWetTree = processor->parameters.state.getChildWithProperty ("id", "dry_wet");
    ASSERT_TRUE (fmtest::pumpUntil ([&] { return (float) dryWetTree.getProperty ("value") == 1.0f; }));

    // 168 px (the track less its margins) to the left from anywhere: the whole range down.
    fmtest::dragMouse (slider, {150.0f, 14.0f}, {150.0f - 168.0f, 14.0f});
    EXPECT_NEAR (dryWet.getValue(), 0.0f, 1.0e-4f);
    // The parameter state records the value into the undo step on its timer.
    EXPECT_TRUE (fmtest::pumpUntil ([&] { return processor->undoManager.canUndo(); }));

    processor->undoManager.undo();
    EXPECT_TRUE (fmtest::pumpUntil ([&] { return dryWet.getValue() > 0.999f; }));

    // 42 px to the right is a quarter of the 168 px track, so from 1.0 the value would reach 1.25
    // and has to stop at 1.0.
    fmtest::dragMouse (slider, {20.0f, 14.0f}, {62.0f, 14.0f});
    EXPECT_NEAR (dryWet.getValue(), 1.0f, 1.0e-4f) << "no further than the end";
    // Moves the value off its default first, so that the double click has something to reset.
    dryWet.setValueNotifyingHost (0.3f);
    fmtest::drainMessages();
    slider.mouseDoubleClick (fmtest::mouseEventAt (slider, {100.0f, 14.0f}, {100.0f, 14.0f}, 2));
    EXPECT_TRUE (fmtest::pumpUntil ([&] { return dryWet.getValue() > 0.999f; })) << "the default, 100 %";
}

TEST_F (StatusBarFixture, TheDryWetValueBubbleKeepsClearOfTheCallOutsTitleWhileDragging)
{
    // The editor needs a window on the desktop for the call-out to be showing. The window only
    // displays it; the fixture still owns it.
    fmtest::DesktopWindow window (editor->getWidth(), editor->getHeight());
    window.addAndMakeVisible (*editor);
    auto& button = bar().getDryWetControl();
    fmtest::clickMouse (button, button.getLocalBounds().getCentre().toFloat());
    ASSERT_TRUE (
        fmtest::pumpUntil ([&] { return button.getCallOut() != nullptr && button.getCallOut()->isShowing(); }));

    cmn::DryWetControl::ButtonPopup* popup = nullptr;
    for (auto* child : button.getCallOut()->getChildren())
        if (auto* p = dynamic_cast<cmn::DryWetControl::ButtonPopup*> (child))
            popup = p;
    ASSERT_NE (popup, nullptr);
    auto& slider = popup->getSlider();
    // The top 24 px of the popup hold its title. The area is converted to the editor's coordinates
    // because the snapshots are taken of the editor, where a bubble lying over the title would be
    // caught.
    const auto title = editor->getLocalArea (popup, juce::Rectangle<int> (popup->getWidth(), 24));
    const auto callOut = editor->getLocalArea (button.getCallOut(), button.getCallOut()->getLocalBounds());
    // Must be taken before the mouse goes down, as the reference without a bubble.
    const auto before = editor->createComponentSnapshot (title);

    const auto thumb = slider.getThumbArea().getCentre();
    // The slider's handlers are called one by one, without the release, so the drag is still going
    // on while the bubble is looked up and the second snapshot is taken. The release follows after
    // the comparison.
    slider.mouseDown (fmtest::mouseEventAt (slider, thumb, thumb));
    slider.mouseDrag (fmtest::mouseEventAt (slider, thumb - juce::Point<float> (40.0f, 0.0f), thumb, 1, true));
    fmtest::drainMessages();

    const juce::BubbleComponent* bubble = nullptr;
    // Only the editor's direct children are searched, so the bubble is expected inside the editor
    // and not as a window of its own on the desktop.
    for (auto* child : editor->getChildren())
        if (auto* b = dynamic_cast<juce::BubbleComponent*> (child); b != nullptr && b->isVisible())
            bubble = b;
    ASSERT_NE (bubble, nullptr) << "the value shows while dragging";
    fmtest::keepSnapshot (editor->createComponentSnapshot (callOut.getUnion (bubble->getBounds()).expanded (10)),
                          "dry_wet_dragging");

    EXPECT_TRUE (fmtest::samePixels (before, editor->createComponentSnapshot (title))) << "the title stays in view";

    slider.mouseUp (fmtest::mouseEventAt (slider, thumb - juce::Point<float> (40.0f, 0.0f), thumb, 1, true));
    // The window is a local and goes at the end of this test, while the editor lives on until the
    // fixture's destructor, so they are parted first.
    window.removeChildComponent (editor.get());
}

// Hosts delete the processor right after the editor: what the editor opened must be gone, with the listeners it
// holds on the processor's parameters, before the editor's destructor returns.
TEST_F (StatusBarFixture, AnEditorClosedWithACallOutOrAMenuOpenLeavesNothingBehindForTheProcessor)
{
    // Counts the modal components of the whole process, so the zero expected after each case also
    // requires that nothing was left over from the case before.
    const auto modalCount = [] { return juce::ModalComponentManager::getInstance()->getNumModalComponents(); };
    const auto clickToOpen = [] (cmn::StatusBarButton& button)
    {
        fmtest::clickMouse (button, button.getLocalBounds().getCentre().toFloat());
        return button.isCallOutOpen();
    };

    // Each opener reports whether its call-out or menu really came up. Without that, a case that
    // opened nothing would pass, since there would be nothing to leave behind.
    const struct
    {
        const char* name;
        std::function<bool (FuzzMarlinEditor&)> open;
    } cases[] = {
        {"CPU meter call-out", [&] (FuzzMarlinEditor& e) { return clickToOpen (e.getStatusBar()->getCpuMeter()); }},
        {"oversampling call-out", [&] (FuzzMarlinEditor& e) { return clickToOpen (e.getStatusBar()->getOsControl()); }},
        {"dry/wet call-out", [&] (FuzzMarlinEditor& e) { return clickToOpen (e.getStatusBar()->getDryWetControl()); }},
        {"scale menu",
         [&] (FuzzMarlinEditor& e)
         {
             // The menu is recognised by the modal component it adds, so this relies on none being
             // open beforehand.
             e.getToolbar()->showScaleMenu();
             return modalCount() > 0;
         }},
        {"input list",
         [&] (FuzzMarlinEditor& e)
         {
             e.getStatusBar()->getInputSelector().getComboBox()->showPopup();
             return modalCount() > 0;
         }},
    };

    for (const auto& c : cases)
    {
        // The first case uses the fixture's editor and processor. Each case destroys both, so the
        // later ones build a fresh pair, without loading the default chain state again.
        if (editor == nullptr)
        {
            processor = std::make_unique<FuzzMarlinProcessor>();
            editor.reset (dynamic_cast<FuzzMarlinEditor*> (processor->createEditor()));
        }
        // On the desktop with no window style flags. The editor has to be really on screen before
        // its buttons are clicked and its menus opened.
        editor->addToDesktop (0);
        editor->setVisible (true);
        ASSERT_TRUE (c.open (*editor)) << c.name;

        // The count is checked without pumping messages in between: whatever is open has to be
        // closed within the destructor, as an asynchronous dismissal would come after the
        // processor is gone.
        editor.reset();
        EXPECT_EQ (modalCount(), 0) << c.name;
        processor.reset();

        // What JUCE still has to tidy up on a later message runs now, with the processor gone.
        fmtest::pumpMessages (100);
    }
}
} // namespace
