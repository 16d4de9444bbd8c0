#include <gtest/gtest.h>

#include "look/IconGlyphs.h"
#include "look/KrLook.h"
#include "look/LookTestSupport.h"
#include "look/SecondPress.h"
#include "support/DisplayInput.h"
#include "support/JuceTestEnvironment.h"
#include "support/PeerMouse.h"
#include "support/SyntheticMouse.h"
#include "theme/ThemeColours.h"
#include "widgets/FullClientDialog.h"
#include "widgets/WidgetTestSupport.h"

namespace
{
using Dialog = cmn::FullClientDialog;
using Box = cmn::FullClientDialog::MessageBox;

/** Records what a box reports, and whether it was deleted. */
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

/** Content that says when it is deleted. */
struct Content : juce::Component
{
    Content (int w, int h, bool* deletedFlag = nullptr)
        : deleted (deletedFlag)
    {
        setSize (w, h);
    }
    ~Content() override
    {
        if (deleted != nullptr)
            *deleted = true;
    }
    bool* deleted;
};

/** Counts the presses that reach it; calls onPress, when set, at each. */
struct Pressable : juce::Component
{
    explicit Pressable (juce::Rectangle<int> area) { setBounds (area); }
    void mouseDown (const juce::MouseEvent&) override
    {
        ++presses;
        if (onPress)
            onPress();
    }
    int presses = 0;
    std::function<void()> onPress;
};

struct OverlayDialog : ::testing::Test
{
    cmn::LookWithCurrentTheme look;
    std::unique_ptr<fmtest::DesktopWindow> window = std::make_unique<fmtest::DesktopWindow> (800, 600);

    void SetUp() override
    {
        window->setLookAndFeel (&look);
        fmtest::pumpMessages (20);
    }

    void TearDown() override
    {
        if (window != nullptr)
        {
            Dialog::closeAll (*window);
            window->setLookAndFeel (nullptr);
        }
        fmtest::pumpMessages (20);
    }

    std::vector<Dialog*> dialogs() const
    {
        std::vector<Dialog*> found;
        for (auto* child : window->getChildren())
            if (auto* d = dynamic_cast<Dialog*> (child))
                found.push_back (d);
        return found;
    }

    bool waitUntilClosed (juce::Component::SafePointer<Dialog>& dialog)
    {
        return fmtest::pumpUntil ([&] { return dialog == nullptr; });
    }

    static Box* boxOf (Dialog* d) { return dynamic_cast<Box*> (d->getContent()); }

    static Box::MsgTextButton* button (Box& box, const juce::String& text)
    {
        for (auto* b : box.getButtons())
            if (b->getButtonText() == text)
                return b;
        return nullptr;
    }

    static juce::KeyPress escape() { return juce::KeyPress (juce::KeyPress::escapeKey); }
};
} // namespace

TEST_F (OverlayDialog, ShowsTheContentCentredOnADimmedShadowedPanel)
{
    auto dialog = Dialog::show (window.get(), "Title", new Content (300, 200), Dialog::Options{0.5f, true, false});
    ASSERT_NE (dialog, nullptr);
    EXPECT_EQ (dialog->getName(), "Title");
    EXPECT_EQ (dialog->getBounds(), window->getLocalBounds());
    EXPECT_EQ (dialog->getContent()->getBounds(), juce::Rectangle<int> (250, 200, 300, 200));
    EXPECT_EQ (dialog->getPanelArea(), juce::Rectangle<int> (230, 180, 340, 240));
    EXPECT_TRUE (dialog->isCurrentlyModal());
    EXPECT_EQ (window->getWidth(), 800); // it fits: nothing enlarged

    // The Dismiss button overlaps the content's top-right corner.
    ASSERT_NE (dialog->getDismissButton(), nullptr);
    EXPECT_EQ (dialog->getDismissButton()->getBounds(), juce::Rectangle<int> (522, 200, 28, 28));
    EXPECT_EQ (dialog->getDismissButton()->getTooltip(), "Dismiss");

    const auto image = window->createComponentSnapshot (window->getLocalBounds(), true);
    const auto dimmed = juce::Colour (juce::Colours::darkgrey).interpolatedWith (juce::Colours::black, 0.5f);
    EXPECT_NEAR (image.getPixelAt (5, 5).getRed(), dimmed.getRed(), 2);
    EXPECT_EQ (image.getPixelAt (400, 300), look.findColour (cmn::dialogBackground)); // the panel behind the content
    // The shadow darkens below the panel, more than the dimming alone.
    EXPECT_LT (image.getPixelAt (400, 410).getRed(), image.getPixelAt (5, 5).getRed());
    EXPECT_EQ (dialog->getShadow().getNumMaskRenders(), 1);

    // A second dialog over it does not dim the editor again; one without Dismiss has no button.
    auto second = Dialog::show (window.get(), "Second", new Content (100, 100), Dialog::Options{0.5f, false, false});
    EXPECT_EQ (second->getBackgroundAlpha(), 0.0f);
    EXPECT_EQ (dialog->getBackgroundAlpha(), 0.5f);
    EXPECT_EQ (second->getDismissButton(), nullptr);
}

TEST_F (OverlayDialog, NullContentShowsNothing)
{
    EXPECT_EQ (Dialog::show (window.get(), "x", nullptr, Dialog::Options{}), nullptr);
    EXPECT_TRUE (dialogs().empty());

    bool deleted = false;
    EXPECT_EQ (Dialog::show (nullptr, "x", new Content (10, 10, &deleted), Dialog::Options{}), nullptr);
    EXPECT_TRUE (deleted);
}

TEST_F (OverlayDialog, DismissButtonSitsOnTheContentCorner)
{
    auto dialog = Dialog::show (window.get(), "x", new Content (21, 11), Dialog::Options{0.5f, true, false});
    dialog->getContent()->setTopLeftPosition (100, 100);
    EXPECT_EQ (dialog->getDismissButton()->getBounds(), juce::Rectangle<int> (97, 92, 28, 28));

    // The outline follows the content: a rounded rectangle 4.5 outside it.
    EXPECT_EQ (dialog->getOutline().getBounds(), juce::Rectangle<float> (95.5f, 95.5f, 30.0f, 20.0f));
}

TEST_F (OverlayDialog, DismissButtonClosesWithResultZeroAndCallsNoBoxCallback)
{
    Answers answers;
    Dialog::askUser (window.get(), "Delete it?", new RecordingCallback (answers), "Delete");
    juce::Component::SafePointer<Dialog> dialog (dialogs().front());

    dialog->getDismissButton()->triggerClick();
    ASSERT_TRUE (waitUntilClosed (dialog));
    EXPECT_TRUE (answers.results.empty());
    EXPECT_TRUE (answers.deleted);
}

TEST_F (OverlayDialog, QuestionBoxAnswersOnceWithTheFirstClick)
{
    struct Case
    {
        const char* click;
        int expected;
    };
    for (const auto& c : {Case{"Delete", 1}, Case{"Cancel", 0}})
    {
        Answers answers;
        Dialog::askUser (window.get(), "Delete it?", new RecordingCallback (answers), "Delete");
        juce::Component::SafePointer<Dialog> dialog (dialogs().front());
        auto* box = boxOf (dialog);
        ASSERT_NE (box, nullptr);
        EXPECT_EQ (dialog->getName(), "Kestrum-FuzzMarlin");

        // Two quick clicks, the second on the other button: one answer, the first click's.
        button (*box, c.click)->triggerClick();
        button (*box, c.expected == 1 ? "Cancel" : "Delete")->triggerClick();
        ASSERT_TRUE (waitUntilClosed (dialog)) << c.click;
        EXPECT_EQ (answers.results, std::vector<int> ({c.expected})) << c.click;
        EXPECT_TRUE (answers.deleted) << c.click;
    }

    // Without a callback the button only closes the box.
    Dialog::showMessage (window.get(), "Saved.", nullptr, "Okay");
    juce::Component::SafePointer<Dialog> dialog (dialogs().front());
    button (*boxOf (dialog), "Okay")->triggerClick();
    EXPECT_TRUE (waitUntilClosed (dialog));
}

TEST_F (OverlayDialog, MessageBoxesIgnoreOutsideClicksWhileOthersCloseOnThemOnceArmed)
{
    Answers answers;
    Dialog::showMessage (window.get(), "Something failed.", new RecordingCallback (answers), "Okay");
    juce::Component::SafePointer<Dialog> message (dialogs().front());

    fmtest::DesktopWindow otherWindow (400, 300);
    auto closable = Dialog::show (&otherWindow, "About", new Content (100, 100), Dialog::Options{0.5f, true, true});

    auto clickOutside = [] (Dialog& d)
    {
        d.mouseDown (fmtest::mouseEventAt (d, {2.0f, 2.0f}, {2.0f, 2.0f}));
        d.inputAttemptWhenModal();
    };

    // Not armed during the first 2000 ms (it cannot be before the message loop has run): no click closes anything.
    EXPECT_FALSE (closable->isArmed());
    clickOutside (*message);
    clickOutside (*closable);
    EXPECT_FALSE (closable->keyPressed (juce::KeyPress ('a')));
    fmtest::drainMessages();
    EXPECT_NE (message, nullptr);
    EXPECT_NE (closable, nullptr);

    ASSERT_TRUE (fmtest::pumpUntil ([&] { return closable->isArmed(); }));
    EXPECT_FALSE (message->isArmed());

    clickOutside (*message);
    clickOutside (*closable);
    ASSERT_TRUE (waitUntilClosed (closable));
    fmtest::drainMessages();
    EXPECT_NE (message, nullptr);
    EXPECT_TRUE (answers.results.empty());

    // A click inside the panel ring starts a drag instead of closing.
    auto again = Dialog::show (&otherWindow, "About", new Content (100, 100), Dialog::Options{0.5f, true, true});
    ASSERT_TRUE (fmtest::pumpUntil ([&] { return again->isArmed(); }));
    const auto ring = again->getPanelArea().getTopLeft().toFloat() + juce::Point<float> (5.0f, 5.0f);
    again->mouseDown (fmtest::mouseEventAt (*again, ring, ring));
    EXPECT_TRUE (again->isDragging());
    again->mouseUp (fmtest::mouseEventAt (*again, ring, ring));
    again->mouseDown (fmtest::mouseEventAt (*again, {2.0f, 2.0f}, {2.0f, 2.0f}));
    EXPECT_TRUE (waitUntilClosed (again));

    // The message box is still open; its callback reports into this test's answers, so it closes here.
    Dialog::closeAll (*window);
    EXPECT_TRUE (answers.deleted);
}

// Escape is never the click that opened a dialog: one that closes on outside clicks closes on Escape from the moment
// it opens, armed or not (opened from a menu row, Escape comes well within the arming delay). Without closing from
// outside, Escape closes nothing: the dialog only comes to the front.
TEST_F (OverlayDialog, EscapeClosesADialogThatClosesFromOutsideFromTheMomentItOpens)
{
    window->toFront (true);
    ASSERT_TRUE (fmtest::pumpUntil ([this] { return window->getPeer()->isFocused(); }));

    struct Case
    {
        const char* what;
        Dialog::Options options;
        bool waitUntilArmed;
        bool closes;
    };
    const Case cases[] = {
        {"closes from outside, just opened", {0.5f, true, true}, false, true},
        {"closes from outside, armed", {0.5f, true, true}, true, true},
        {"dismiss button only", {0.5f, true, false}, false, false},
        {"no dismiss button", {0.5f, false, true}, true, false},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        juce::Component::SafePointer<Dialog> dialog (
            Dialog::show (window.get(), "About", new Content (200, 100), c.options));
        ASSERT_NE (dialog, nullptr);
        if (c.waitUntilArmed)
            ASSERT_TRUE (fmtest::pumpUntil ([&] { return dialog->isArmed(); }));
        else
            EXPECT_FALSE (dialog->isArmed()); // the message loop has not run since it opened

        window->getPeer()->handleKeyPress (escape());
        window->getPeer()->handleKeyUpOrDown (false);
        if (c.closes)
        {
            EXPECT_TRUE (waitUntilClosed (dialog));
        }
        else
        {
            fmtest::drainMessages();
            EXPECT_NE (dialog, nullptr);
            EXPECT_TRUE (dialog != nullptr && dialog->isCurrentlyModal());
        }
        Dialog::closeAll (*window);
    }
}

// Escape is the box's own key from the moment it opens, unlike outside clicks: it answers as "Cancel" does, and a
// box without "Cancel" closes unanswered, as its Dismiss button closes it. Return, once the box takes it, presses
// the top button.
TEST_F (OverlayDialog, EscapeAnswersABoxAsItsCancelButtonAndReturnAsItsTopButton)
{
    window->toFront (true);
    ASSERT_TRUE (fmtest::pumpUntil ([this] { return window->getPeer()->isFocused(); }));

    auto pressKey = [this] (int key)
    {
        window->getPeer()->handleKeyPress (juce::KeyPress (key));
        window->getPeer()->handleKeyUpOrDown (false);
    };

    struct Case
    {
        const char* what;
        bool question; // else a message
        int key;
        bool focusGone; // the focus left the box before the key (another window took it and gave it back)
        bool thenClickTheTopButton;
        std::vector<int> expected;
    };
    const Case cases[] = {
        {"question, Escape", true, juce::KeyPress::escapeKey, false, false, {0}},
        {"question, Escape with the focus gone", true, juce::KeyPress::escapeKey, true, false, {0}},
        {"question, Escape then a click on the confirm button", true, juce::KeyPress::escapeKey, false, true, {0}},
        {"question, Return", true, juce::KeyPress::returnKey, false, false, {1}},
        {"message, Escape", false, juce::KeyPress::escapeKey, false, false, {}},
        {"message, Escape with the focus gone", false, juce::KeyPress::escapeKey, true, false, {}},
        {"message, Return", false, juce::KeyPress::returnKey, false, false, {1}},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        Answers answers;
        const juce::ScopeGuard closeBeforeTheAnswersGo{[this] { Dialog::closeAll (*window); }};
        if (c.question)
            Dialog::askUser (window.get(), "Delete it?", new RecordingCallback (answers), "Delete");
        else
            Dialog::showMessage (window.get(), "Saved.", new RecordingCallback (answers), "Okay");
        ASSERT_EQ (dialogs().size(), 1u);
        juce::Component::SafePointer<Dialog> dialog (dialogs().front());
        auto* box = boxOf (dialog);

        if (c.focusGone)
            juce::Component::unfocusAllComponents();
        else
            ASSERT_TRUE (fmtest::pumpUntil ([&] { return box->getButtons().getLast()->hasKeyboardFocus (false); }));
        if (c.key != juce::KeyPress::escapeKey)
        {
            ASSERT_TRUE (fmtest::pumpUntil ([&] { return box->takesKeys(); }));
        }

        pressKey (c.key);
        if (c.thenClickTheTopButton)
            box->getButtons().getLast()->triggerClick();

        ASSERT_TRUE (waitUntilClosed (dialog));
        fmtest::drainMessages();
        EXPECT_EQ (answers.results, c.expected);
        EXPECT_TRUE (answers.deleted);
    }
}

// A box takes no key but Escape until it has been on screen for its reading time, so a Return meant for what came
// before (the second Return of the one that asked) answers nothing unseen. A key held back is dropped, not kept for
// later, and Tab does not move the keys either. Escape cancels at any time. Keys on the display's keyboard.
TEST_F (OverlayDialog, KeysAnswerABoxOnlyOnceItHasBeenOnScreenForItsReadingTime)
{
    window->toFront (true);
    ASSERT_TRUE (fmtest::pumpUntil ([this] { return window->getPeer()->isFocused(); }));

    // Notes, for each key that reaches a button of the box, whether the box took keys by then.
    struct Arrivals : juce::KeyListener
    {
        Box* box = nullptr;
        std::vector<bool> inTime;
        bool keyPressed (const juce::KeyPress&, juce::Component*) override
        {
            inTime.push_back (!box->takesKeys());
            return false;
        }
    };

    struct Case
    {
        const char* what;
        bool question; // else a message
        std::vector<const char*> early;
        const char* later; // once the box takes keys; null for none
        std::vector<int> expected;
    };
    const Case cases[] = {
        {"question, Return", true, {"Return"}, "Return", {1}},
        {"question, Tab and Return", true, {"Tab", "Return"}, "Return", {1}},
        {"message, Return", false, {"Return"}, "Return", {1}},
        {"question, Escape", true, {"Escape"}, nullptr, {0}},
        {"message, Escape", false, {"Escape"}, nullptr, {}},
        {"question, Escape once it takes keys", true, {}, "Escape", {0}},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);

        // The early keys must come within the reading time; a machine too busy to bring them that soon tries again.
        bool inTime = false;
        for (int attempt = 0; attempt < 10 && !inTime; ++attempt)
        {
            Answers answers;
            Arrivals arrivals;
            const juce::ScopeGuard closeBeforeTheAnswersGo{[this] { Dialog::closeAll (*window); }};
            if (c.question)
                Dialog::askUser (window.get(), "Overwrite it?", new RecordingCallback (answers), "Okay");
            else
                Dialog::showMessage (window.get(), "Saved.", new RecordingCallback (answers), "Okay");
            ASSERT_EQ (dialogs().size(), 1u);
            juce::Component::SafePointer<Dialog> dialog (dialogs().front());
            auto* box = boxOf (dialog);
            arrivals.box = box;
            for (auto* b : box->getButtons())
                b->addKeyListener (&arrivals);
            ASSERT_TRUE (fmtest::pumpUntil ([&] { return box->getButtons().getLast()->hasKeyboardFocus (false); }));

            for (const auto* key : c.early)
                ASSERT_TRUE (fmtest::pressKeyOnKeyboard (key));
            ASSERT_TRUE (fmtest::pumpUntil ([&] { return arrivals.inTime.size() == c.early.size(); }));
            inTime = std::find (arrivals.inTime.begin(), arrivals.inTime.end(), false) == arrivals.inTime.end();
            if (!inTime)
                continue;

            if (c.later != nullptr)
            {
                // Held back and gone: once the box takes keys, nothing comes of them by itself.
                ASSERT_TRUE (fmtest::pumpUntil ([&] { return box->takesKeys(); }));
                fmtest::drainMessages();
                EXPECT_TRUE (answers.results.empty());
                ASSERT_NE (dialog, nullptr) << "a key before the reading time closed the box";
                EXPECT_TRUE (box->getButtons().getLast()->hasKeyboardFocus (false)) << "Tab moved the keys";
                ASSERT_TRUE (fmtest::pressKeyOnKeyboard (c.later));
            }

            ASSERT_TRUE (waitUntilClosed (dialog));
            fmtest::drainMessages();
            EXPECT_EQ (answers.results, c.expected);
        }
        ASSERT_TRUE (inTime) << "the keys never came within the reading time";
    }
}

// The button that Return presses shows it, with the focus mark, from the box's first picture on: the top one when
// the box opens, and the one that Tab moved the keys to, which Return then presses.
TEST_F (OverlayDialog, TheButtonThatReturnPressesShowsTheFocusMark)
{
    window->toFront (true);
    ASSERT_TRUE (fmtest::pumpUntil ([this] { return window->getPeer()->isFocused(); }));

    auto showsMark = [] (juce::Component& button)
    {
        // Along the left edge, halfway down, where the mark runs.
        const auto image = fmtest::snapshotOf (button);
        for (int x = 0; x < 4; ++x)
            if (image.getPixelAt (x, image.getHeight() / 2) == button.findColour (cmn::toolbarActiveText))
                return true;
        return false;
    };

    for (const bool question : {false, true})
    {
        SCOPED_TRACE (question ? "question" : "message");
        Answers answers;
        const juce::ScopeGuard closeBeforeTheAnswersGo{[this] { Dialog::closeAll (*window); }};
        if (question)
            Dialog::askUser (window.get(), "Delete it?", new RecordingCallback (answers), "Okay");
        else
            Dialog::showMessage (window.get(), "Saved.", new RecordingCallback (answers), "Okay");
        juce::Component::SafePointer<Dialog> dialog (dialogs().front());
        auto* box = boxOf (dialog);
        auto& top = *box->getButtons().getLast();
        ASSERT_TRUE (fmtest::pumpUntil ([&] { return top.hasKeyboardFocus (false); }));
        EXPECT_TRUE (showsMark (top));
        if (!question)
            continue;

        auto& cancel = *box->getButtons().getFirst();
        EXPECT_FALSE (showsMark (cancel));

        ASSERT_TRUE (fmtest::pumpUntil ([&] { return box->takesKeys(); }));
        ASSERT_TRUE (fmtest::pressKeyOnKeyboard ("Tab"));
        ASSERT_TRUE (fmtest::pumpUntil ([&] { return cancel.hasKeyboardFocus (false); }));
        EXPECT_TRUE (showsMark (cancel));
        EXPECT_FALSE (showsMark (top));

        ASSERT_TRUE (fmtest::pressKeyOnKeyboard ("Return"));
        ASSERT_TRUE (waitUntilClosed (dialog));
        fmtest::drainMessages();
        EXPECT_EQ (answers.results, std::vector<int> ({0}));
    }
}

// Escape closes only the innermost thing: a question over a dialog that Escape may close answers first, and only
// the next Escape reaches the dialog below.
TEST_F (OverlayDialog, EscapeAnswersAQuestionOverAnotherDialogBeforeItClosesThatDialog)
{
    window->toFront (true);
    ASSERT_TRUE (fmtest::pumpUntil ([this] { return window->getPeer()->isFocused(); }));

    auto below = Dialog::show (window.get(), "About", new Content (400, 300), Dialog::Options{0.5f, true, true});
    ASSERT_TRUE (fmtest::pumpUntil ([&] { return below->isArmed(); }));

    Answers answers;
    const juce::ScopeGuard closeBeforeTheAnswersGo{[this] { Dialog::closeAll (*window); }};
    Dialog::askUser (window.get(), "Leave?", new RecordingCallback (answers), "Leave");
    juce::Component::SafePointer<Dialog> question (dialogs().back());
    ASSERT_NE (question.getComponent(), below.getComponent());

    auto escapeOnWindow = [this]
    {
        window->getPeer()->handleKeyPress (escape());
        window->getPeer()->handleKeyUpOrDown (false);
    };

    escapeOnWindow();
    ASSERT_TRUE (waitUntilClosed (question));
    fmtest::drainMessages();
    EXPECT_EQ (answers.results, std::vector<int> ({0}));
    EXPECT_NE (below, nullptr);

    escapeOnWindow();
    EXPECT_TRUE (waitUntilClosed (below));
}

TEST_F (OverlayDialog, ALargeContentEnlargesTheParentUntilItCloses)
{
    struct Case
    {
        int w, h;
        juce::Point<int> grown;
    };
    for (const auto& c : {Case{750, 550, {800, 600}}, Case{751, 550, {801, 600}}, Case{900, 700, {950, 750}}})
    {
        const auto position = window->getPosition();
        auto dialog = Dialog::show (window.get(), "x", new Content (c.w, c.h), Dialog::Options{0.5f, true, false});
        EXPECT_EQ (window->getWidth(), c.grown.x) << c.w;
        EXPECT_EQ (window->getHeight(), c.grown.y) << c.w;
        EXPECT_EQ (window->getPosition(), position) << c.w;
        EXPECT_EQ (dialog->getBounds(), window->getLocalBounds()) << c.w;
        const bool enlarged = c.grown != juce::Point<int> (800, 600);
        EXPECT_EQ (dialog->getSavedParentSize(), enlarged ? juce::Point<int> (800, 600) : juce::Point<int> (-1, -1));

        dialog->postCommandMessage (Dialog::closeCommandId);
        ASSERT_TRUE (waitUntilClosed (dialog));
        EXPECT_EQ (window->getWidth(), 800) << c.w;
        EXPECT_EQ (window->getHeight(), 600) << c.w;
    }
}

TEST_F (OverlayDialog, StackedDialogsHandTheRestoreOver)
{
    // Closed in reverse order: back to the size before the first.
    auto first = Dialog::show (window.get(), "1", new Content (900, 700), Dialog::Options{0.5f, true, false});
    auto second = Dialog::show (window.get(), "2", new Content (1000, 800), Dialog::Options{0.5f, true, false});
    EXPECT_EQ (window->getWidth(), 1050);
    EXPECT_EQ (second->getSavedParentSize(), juce::Point<int> (950, 750));

    // The first goes first: the second takes the smaller saved size over and restores it later.
    first->postCommandMessage (Dialog::closeCommandId);
    ASSERT_TRUE (waitUntilClosed (first));
    EXPECT_EQ (window->getWidth(), 1050);
    EXPECT_EQ (second->getSavedParentSize(), juce::Point<int> (800, 600));
    second->postCommandMessage (Dialog::closeCommandId);
    ASSERT_TRUE (waitUntilClosed (second));
    EXPECT_EQ (window->getBounds().getWidth(), 800);
    EXPECT_EQ (window->getBounds().getHeight(), 600);

    // A second dialog that saved nothing keeps its -1 and the parent stays enlarged.
    first = Dialog::show (window.get(), "1", new Content (900, 700), Dialog::Options{0.5f, true, false});
    second = Dialog::show (window.get(), "2", new Content (100, 100), Dialog::Options{0.5f, true, false});
    first->postCommandMessage (Dialog::closeCommandId);
    ASSERT_TRUE (waitUntilClosed (first));
    EXPECT_EQ (second->getSavedParentSize(), juce::Point<int> (-1, -1));
    EXPECT_EQ (window->getWidth(), 950);
}

TEST_F (OverlayDialog, DraggingKeepsThePanelInsideAndAParentResizeRecentresIt)
{
    auto dialog = Dialog::show (window.get(), "x", new Content (300, 200), Dialog::Options{0.5f, true, false});
    auto& content = *dialog->getContent();
    const juce::Point<float> grab (240.0f, 190.0f); // in the ring around the content

    dialog->mouseDown (fmtest::mouseEventAt (*dialog, grab, grab));
    ASSERT_TRUE (dialog->isDragging());
    dialog->mouseDrag (fmtest::mouseEventAt (*dialog, grab + juce::Point<float> (-500.0f, -500.0f), grab, 1, true));
    EXPECT_EQ (content.getPosition(), juce::Point<int> (20, 20)); // never nearer than 20 to the top-left
    EXPECT_EQ (dialog->getDismissButton()->getBounds(), juce::Rectangle<int> (292, 20, 28, 28));
    dialog->mouseDrag (fmtest::mouseEventAt (*dialog, grab + juce::Point<float> (900.0f, 900.0f), grab, 1, true));
    EXPECT_EQ (content.getBounds().getBottomRight(), juce::Point<int> (800, 600)); // wholly inside
    dialog->mouseExit (fmtest::mouseEventAt (*dialog, grab, grab));
    EXPECT_FALSE (dialog->isDragging());

    window->setSize (820, 620);
    EXPECT_EQ (dialog->getBounds(), window->getLocalBounds());
    EXPECT_EQ (content.getPosition(), juce::Point<int> (260, 210));
}

TEST_F (OverlayDialog, DeletingTheParentWithAnOverlayOpenIsSafe)
{
    Answers answers;
    bool contentDeleted = false;
    Dialog::show (window.get(), "big", new Content (900, 700, &contentDeleted), Dialog::Options{0.5f, true, true});
    Dialog::askUser (window.get(), "Really?", new RecordingCallback (answers), "Yes");
    juce::Component::SafePointer<Dialog> question (dialogs().back());

    window->setLookAndFeel (nullptr);
    window.reset();
    ASSERT_TRUE (fmtest::pumpUntil ([&] { return question == nullptr && contentDeleted; }));
    EXPECT_TRUE (answers.deleted);
    EXPECT_TRUE (answers.results.empty());
    EXPECT_EQ (juce::ModalComponentManager::getInstance()->getNumModalComponents(), 0);
}

TEST_F (OverlayDialog, CloseAllEndsTheOverlaysAtOnce)
{
    Answers answers;
    bool contentDeleted = false;
    auto big =
        Dialog::show (window.get(), "big", new Content (900, 700, &contentDeleted), Dialog::Options{0.5f, true, false});
    Dialog::askUser (window.get(), "Really?", new RecordingCallback (answers), "Yes");

    Dialog::closeAll (*window);
    // The dialogs themselves too, not on a later message: a component listening to one may go right after this.
    EXPECT_EQ (big, nullptr);
    EXPECT_TRUE (contentDeleted);
    EXPECT_TRUE (answers.deleted);
    EXPECT_TRUE (dialogs().empty());
    EXPECT_EQ (window->getWidth(), 950); // the parent is about to go: it is not resized
    fmtest::drainMessages();
    EXPECT_EQ (juce::ModalComponentManager::getInstance()->getNumModalComponents(), 0);
    EXPECT_TRUE (answers.results.empty());
}

TEST_F (OverlayDialog, MessageBoxLayout)
{
    Box box ("One line.", {{"Okay", 1}, {"Cancel", 0}}, cmn::IconGlyphs::question);
    const auto t = (int) box.getTextLayout().getHeight();
    EXPECT_GT (t, 10);
    EXPECT_EQ (box.getWidth(), 270);
    EXPECT_EQ (box.getHeight(), 228 + t);

    auto* okay = button (box, "Okay");
    auto* cancel = button (box, "Cancel");
    EXPECT_EQ (okay->result, 1);
    EXPECT_EQ (cancel->result, 0);
    EXPECT_EQ (cancel->getBounds(), juce::Rectangle<int> (16, box.getHeight() - 44, 238, 28));
    EXPECT_EQ (okay->getBounds(), juce::Rectangle<int> (16, box.getHeight() - 78, 238, 28));
    EXPECT_EQ (box.getTextArea(), juce::Rectangle<float> (16.0f, 84.0f, 238.0f, 60.0f + (float) t));

    Box empty ("One line.", {}, cmn::IconGlyphs::warning);
    EXPECT_EQ (empty.getHeight(), 160 + t);
    EXPECT_TRUE (empty.getButtons().isEmpty());

    // A long message makes the box taller, without limit.
    Box tall (juce::String::repeatedString ("word ", 400), {{"Okay", 1}}, cmn::IconGlyphs::warning);
    EXPECT_GT (tall.getHeight(), 600);
}

TEST_F (OverlayDialog, LaunchersWithoutParentShowNothingAndDeleteTheCallback)
{
    Answers message, question;
    Dialog::showMessage (nullptr, "x", new RecordingCallback (message), "Okay");
    Dialog::askUser (nullptr, "x", new RecordingCallback (question), "Okay");
    EXPECT_TRUE (message.deleted);
    EXPECT_TRUE (question.deleted);
    EXPECT_EQ (juce::ModalComponentManager::getInstance()->getNumModalComponents(), 0);
}

TEST_F (OverlayDialog, ABoxOutsideAnOverlayIgnoresClicks)
{
    Answers answers;
    Box box ("x", {{"Okay", 1}}, cmn::IconGlyphs::warning);
    box.callback.reset (new RecordingCallback (answers));
    box.exitMessageBox (button (box, "Okay"));
    fmtest::drainMessages();
    EXPECT_TRUE (answers.results.empty());
    EXPECT_FALSE (answers.deleted);
}

// A double click whose first press opened an overlay or closed it (its Dismiss button, a message box's button): the
// second press lands on nothing, neither on what the overlay has at the spot nor on what the closed one uncovered.
// Presses through the window, the second 150 ms after the first.
TEST_F (OverlayDialog, TheSecondPressOfADoubleClickThatOpenedOrClosedAnOverlayLandsOnNothing)
{
    cmn::followMousePresses();
    const fmtest::ScopedDoubleClickTime generous (3000);
    auto now = juce::Time::currentTimeMillis();
    const auto doubleClick = [&] (juce::Point<int> at, const std::function<void()>& betweenThem)
    {
        now += 10000;
        ASSERT_TRUE (fmtest::clickThroughPeer (*window, at, now));
        betweenThem();
        ASSERT_TRUE (fmtest::clickThroughPeer (*window, at + juce::Point<int> (2, -1), now += 150));
    };

    // What lies beneath the overlays, and a button that opens one whose content has a control at the spot.
    Pressable beneath (window->getLocalBounds()), opener ({380, 280, 40, 40});
    window->addAndMakeVisible (beneath);
    window->addAndMakeVisible (opener);
    auto* inside = new Pressable ({0, 0, 300, 200}); // centred: over the opener
    opener.onPress = [&] { Dialog::show (window.get(), "x", inside, Dialog::Options{0.5f, true, false}); };

    doubleClick ({400, 300}, [] {});
    ASSERT_EQ (dialogs().size(), 1u);
    EXPECT_EQ (opener.presses, 1);
    EXPECT_EQ (inside->presses, 0) << "the second press reached the content that opened under it";
    ASSERT_TRUE (fmtest::clickThroughPeer (*window, {300, 250}, now += 10));
    EXPECT_EQ (inside->presses, 1) << "a press elsewhere goes where it lands";

    juce::Component::SafePointer<Dialog> shown (dialogs().front());
    doubleClick (window->getLocalPoint (shown, shown->getDismissButton()->getBounds().getCentre()),
                 [&] { ASSERT_TRUE (waitUntilClosed (shown)); });
    EXPECT_EQ (beneath.presses, 0) << "the second press on Dismiss reached what the dialog uncovered";

    Dialog::showMessage (window.get(), "Saved.", nullptr, "Okay");
    shown = dialogs().front();
    auto* okay = button (*boxOf (shown), "Okay");
    doubleClick (window->getLocalPoint (okay, okay->getLocalBounds().getCentre()),
                 [&] { ASSERT_TRUE (waitUntilClosed (shown)); });
    EXPECT_EQ (beneath.presses, 0) << "the second press on Okay reached what the box uncovered";
    EXPECT_EQ (opener.presses, 1);

    window->removeChildComponent (&beneath);
    window->removeChildComponent (&opener);
}
