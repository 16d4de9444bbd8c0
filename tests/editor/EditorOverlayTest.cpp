/*
 * Puts the editor on the desktop and opens message boxes, dialogs and knob bubbles over it, then
 * checks what they report, where they sit and that they go when the editor goes. Boxes opened
 * through the processor or the editor become FullClientDialog children of the editor, where
 * overlay() finds them. Callbacks and contents are deleted along with their dialogs, so they write
 * to variables held by the test. The caption test compares the pixels of two snapshots, one
 * without and one with the bubble.
 */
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
#include "widgets/FullClientDialog.h"
#include "widgets/ParamRotaryKnob.h"

namespace
{
// Held by the test so that it outlives the callback that writes to it. Each answer adds an entry:
// a box that answered twice gives two, and one that closed unanswered leaves results empty with
// deleted set.
struct Answers
{
    std::vector<int> results;
    bool deleted = false;
};

struct RecordingCallback : juce::ModalComponentManager::Callback
{
    explicit RecordingCallback (Answers& a)
        : answers (a)
    {
    }
    ~RecordingCallback() override { answers.deleted = true; }
    void modalStateFinished (int result) override { answers.results.push_back (result); }
    Answers& answers;
};

struct Content : juce::Component
{
    Content (int w, int h, bool& deletedFlag)
        : deleted (deletedFlag)
    {
        setSize (w, h);
    }
    ~Content() override { deleted = true; }
    bool& deleted;
};

struct EditorOverlays : ::testing::Test
{
    fmtest::ScopedTempHome home;
    std::unique_ptr<FuzzMarlinProcessor> processor = std::make_unique<FuzzMarlinProcessor>();
    std::unique_ptr<juce::AudioProcessorEditor> editor;

    void SetUp() override
    {
        auto xml = fmtest::makeDefaultChainState();
        processor->getChain().getStateHelper().loadChainState (nullptr, *xml, {1, 0, 0}, false);
        editor.reset (processor->createEditorIfNeeded()); // the processor's messages go to its active editor
        editor->setTopLeftPosition (40, 40);
        editor->addToDesktop (0);
        editor->setVisible (true);
        fmtest::pumpMessages (50);
    }

    void TearDown() override
    {
        // Tests that close the editor themselves leave this reset with nothing to do. Messages
        // posted by the editor's end are handled while the processor still exists.
        editor.reset();
        fmtest::pumpMessages (50);
        processor.reset();
    }

    // Returns the dialog at that place among the editor's FullClientDialog children, counted from
    // 0 in child order, or null if there are fewer; a non-null overlay (1) therefore means that at
    // least two are open.
    cmn::FullClientDialog* overlay (int index = 0)
    {
        int found = 0;
        for (auto* child : editor->getChildren())
            if (auto* d = dynamic_cast<cmn::FullClientDialog*> (child))
                if (found++ == index)
                    return d;
        return nullptr;
    }

    cmn::ParamRotaryKnob& knob (const juce::String& id)
    {
        for (auto* c : dynamic_cast<FuzzMarlinEditor&> (*editor).getControlPanel()->getControls())
            if (auto* k = dynamic_cast<cmn::ParamRotaryKnob*> (c); k != nullptr && k->paramID == id)
                return *k;
        // The returned reference cannot be null, so an unknown id throws, which GoogleTest reports
        // as a failure of the test.
        throw std::runtime_error ("no knob");
    }

    // Keeps the editor as it looks now in FM_OVERLAY_SNAPSHOT_DIR, when that is set: <name>.png as JUCE paints it
    // and <name>_screen.png as the display shows it, with the OpenGL displays under the component layer.
    void keepPicture (const juce::String& name)
    {
        const auto dir = juce::SystemStats::getEnvironmentVariable ("FM_OVERLAY_SNAPSHOT_DIR", {});
        if (dir.isEmpty())
            return;
        const auto image = editor->createComponentSnapshot (editor->getLocalBounds(), true, 1.0f);
        auto file = juce::File (dir).getChildFile (name + ".png");
        // FileOutputStream appends to a file that exists, so an earlier picture has to go first.
        file.deleteFile();
        juce::FileOutputStream out (file);
        EXPECT_TRUE (juce::PNGImageFormat().writeImageToStream (image, out));

        fmtest::pumpMessages (500); // a few OpenGL frames
        // ImageMagick's import grabs the root window, cropped in screen coordinates: an editor of
        // 1000 by 600 at (40, 40) gives 1000x600+40+40.
        const auto area = editor->getScreenBounds();
        juce::ChildProcess import;
        import.start (juce::StringArray{"import", "-window", "root", "-crop",
                                        juce::String (area.getWidth()) + "x" + juce::String (area.getHeight()) + "+" +
                                            juce::String (area.getX()) + "+" + juce::String (area.getY()),
                                        juce::File (dir).getChildFile (name + "_screen.png").getFullPathName()});
        import.waitForProcessToFinish (10000);
    }
};
} // namespace

TEST_F (EditorOverlays, ProcessorMessagesAndQuestionsOpenOverTheEditor)
{
    Answers error, question;
    processor->showErrorMessage (juce::Result::fail ("The preset file could not be read."),
                                 new RecordingCallback (error));
    ASSERT_TRUE (fmtest::pumpUntil ([&] { return overlay() != nullptr; }));
    auto* box = dynamic_cast<cmn::FullClientDialog::MessageBox*> (overlay()->getContent());
    ASSERT_NE (box, nullptr);
    EXPECT_EQ (box->getButtons().size(), 1);
    EXPECT_EQ (box->getButtons()[0]->getButtonText(), "Okay");
    EXPECT_EQ (overlay()->getBackgroundAlpha(), 0.5f);
    keepPicture ("message_box");

    // Turns null when the dialog is deleted. The wait for that matters twice: the next overlay()
    // must not find the old box, and box points into the old dialog, so it has to be fetched
    // again.
    juce::Component::SafePointer<cmn::FullClientDialog> first (overlay());
    box->getButtons()[0]->triggerClick();
    ASSERT_TRUE (fmtest::pumpUntil ([&] { return first == nullptr; }));
    EXPECT_EQ (error.results, std::vector<int> ({1}));

    processor->showAskUser ("Replace the current preset with \"Wrathborn\"? Unsaved changes are lost.",
                            new RecordingCallback (question), "Replace");
    ASSERT_TRUE (fmtest::pumpUntil ([&] { return overlay() != nullptr; }));
    keepPicture ("question_box");
    box = dynamic_cast<cmn::FullClientDialog::MessageBox*> (overlay()->getContent());
    ASSERT_NE (box, nullptr);
    ASSERT_EQ (box->getButtons().size(), 2);
    EXPECT_LT (box->getButtons()[1]->getY(), box->getButtons()[0]->getY()); // confirm above "Cancel"
    EXPECT_EQ (box->getButtons()[0]->getButtonText(), "Cancel");

    // The question is still open and reports into this test's answers: the editor closes here, taking it along.
    editor.reset();
    // The callback is deleted without being called: closing the editor does not count as "Cancel".
    EXPECT_TRUE (question.deleted);
    EXPECT_TRUE (question.results.empty());
}

TEST_F (EditorOverlays, ClosingTheEditorWithOverlaysOpenIsSafe)
{
    Answers question;
    bool settingsDeleted = false;
    auto& host = dynamic_cast<cmn::IDialogHost&> (*editor);
    const auto sizeBefore = editor->getBounds().getWidth();
    host.showOverlayDialog ("Settings", new Content (900, 700, settingsDeleted), true, true);
    host.showQuestionBox ("Discard the changes?", new RecordingCallback (question), "Discard");
    EXPECT_EQ (editor->getWidth(), sizeBefore); // large enough already
    ASSERT_NE (overlay (1), nullptr);

    editor.reset(); // what a host does when the user closes the plug-in window
    EXPECT_TRUE (settingsDeleted);
    EXPECT_TRUE (question.deleted);
    // Handles what the closing left in the queue, so that a late answer would reach results before
    // they are checked.
    fmtest::drainMessages();
    EXPECT_TRUE (question.results.empty());
    // The modal manager is shared by the whole process; a component left in it would carry over
    // into later tests.
    EXPECT_EQ (juce::ModalComponentManager::getInstance()->getNumModalComponents(), 0);
}

TEST_F (EditorOverlays, EveryKnobsBubbleLeavesItsCaptionInView)
{
    // Taken before any bubble opens and compared with every knob's snapshot, so each round has to
    // end with its bubble closed.
    const auto plain = editor->createComponentSnapshot (editor->getLocalBounds());
    int knobs = 0;
    for (auto* control : dynamic_cast<FuzzMarlinEditor&> (*editor).getControlPanel()->getControls())
    {
        auto* k = dynamic_cast<cmn::ParamRotaryKnob*> (control);
        if (k == nullptr)
            continue;
        ++knobs;
        SCOPED_TRACE (k->paramID);

        // The caption: the bright print on the dark panel in the strip beside the knob, on the bubble's side.
        const auto r = editor->getLocalArea (k, k->getLocalBounds());
        // The strip is 20 px high, touches the knob and reaches 10 px past it on each side: a knob
        // 60 px wide gets a strip of 80 by 20.
        const auto strip = k->popupAbove ? juce::Rectangle<int> (r.getX() - 10, r.getY() - 20, r.getWidth() + 20, 20)
                                         : juce::Rectangle<int> (r.getX() - 10, r.getBottom(), r.getWidth() + 20, 20);
        std::vector<juce::Point<int>> caption;
        for (int y = strip.getY(); y < strip.getBottom(); ++y)
            for (int x = strip.getX(); x < strip.getRight(); ++x)
                if (plain.getPixelAt (x, y).getBrightness() > 0.6f)
                    caption.emplace_back (x, y);
        // Without this, a strip with no bright pixels would pass the check below, as there would
        // be nothing to cover.
        ASSERT_GT (caption.size(), 20u) << "the picture prints a caption there";

        const auto centre = k->slider->getLocalBounds().getCentre().toFloat();
        k->slider->mouseDown (fmtest::mouseEventAt (*k->slider, centre, centre));
        auto* popup = cmn::ParamRotaryKnob::PopupDisplayComponent::getCurrent();
        ASSERT_NE (popup, nullptr);
        const auto shown = editor->createComponentSnapshot (editor->getLocalBounds());

        int covered = 0;
        for (auto p : caption)
            covered += shown.getPixelAt (p.x, p.y) != plain.getPixelAt (p.x, p.y) ? 1 : 0;
        EXPECT_EQ (covered, 0);
        // Still beside its knob, on its side.
        const auto bubble = popup->getBounds();
        // Measures the gap between the facing edges in the editor's coordinates: with popupAbove,
        // a knob whose top is at 200 and a bubble whose bottom is at 175 give 25.
        EXPECT_LT (k->popupAbove ? r.getY() - bubble.getBottom() : bubble.getY() - r.getBottom(), 40);
        EXPECT_EQ (bubble.getCentreX(), r.getCentreX());
        if (k->paramID == "hpf_freq" || k->paramID == "sustain")
            keepPicture ("knob_bubble_" + k->paramID);

        k->slider->mouseUp (fmtest::mouseEventAt (*k->slider, centre, centre));
        // Closes the bubble whatever the release did, so that it cannot appear in the next knob's
        // snapshot.
        cmn::ParamRotaryKnob::PopupDisplayComponent::closeCurrent();
    }
    // Guards against a loop that passed over the knobs: with none found, no check above would have
    // run.
    EXPECT_EQ (knobs, 8);
}

TEST_F (EditorOverlays, KnobBubbleOverTheEditor)
{
    auto& gain = knob ("gain");
    gain.slider->mouseDown (fmtest::mouseEventAt (*gain.slider, {40, 40}, {40, 40}));
    auto* popup = cmn::ParamRotaryKnob::PopupDisplayComponent::getCurrent();
    ASSERT_NE (popup, nullptr);
    EXPECT_EQ (popup->getParentComponent(), editor.get());
    EXPECT_EQ (popup->label.getText(), gain.slider->getTextFromValue (gain.slider->getValue()));
    EXPECT_TRUE (popup->label.getText().isNotEmpty());
    EXPECT_EQ (popup->lookAndFeel.outlineColour, juce::Colour (0xffa1292a)); // the editor's accent, made opaque
    EXPECT_TRUE (knob ("gain").popupAbove);
    EXPECT_FALSE (knob ("hpf_freq").popupAbove);
    EXPECT_FALSE (knob ("lpf_freq").popupAbove);
    keepPicture ("knob_bubble");
    gain.slider->mouseUp (fmtest::mouseEventAt (*gain.slider, {40, 40}, {40, 40}));

    // The editor going closes the bubble with its knobs.
    editor.reset();
    // getCurrent() is static and can be asked after the editor has gone, so it must not keep
    // pointing at the deleted bubble. The test calls no closeCurrent() itself.
    EXPECT_EQ (cmn::ParamRotaryKnob::PopupDisplayComponent::getCurrent(), nullptr);
}
