#include <gtest/gtest.h>

#include "core/DummyProcessor.h"
#include "look/SecondPress.h"
#include "look/StackShadow.h"
#include "support/JuceTestEnvironment.h"
#include "support/PeerMouse.h"
#include "support/SyntheticMouse.h"
#include "widgets/FloatingWindow.h"

namespace
{
class TestEditor : public juce::AudioProcessorEditor
{
public:
    explicit TestEditor (juce::AudioProcessor& p)
        : juce::AudioProcessorEditor (p)
    {
        setSize (800, 600);
    }
};

class Content : public juce::Component
{
public:
    Content (const juce::String& title, int w, int h)
    {
        setName (title);
        setSize (w, h);
    }
};

using ModalWindow = cmn::FloatingWindow<Content, true>;
using PlainWindow = cmn::FloatingWindow<Content, false>;

struct FloatingWindowFixture : ::testing::Test
{
    krm::DummyProcessor processor;
    TestEditor editor{processor};
    juce::Component toolbar, owner;

    void SetUp() override
    {
        toolbar.setBounds (0, 0, 800, 40);
        owner.setBounds (300, 2, 200, 36);
        toolbar.addAndMakeVisible (owner);
    }

    void placeOwnerInEditor() { editor.addAndMakeVisible (toolbar); }

    /** A press on the window's title bar and one drag step by the offset. */
    template <typename Window>
    static void dragBy (Window& window, juce::Point<float> offset)
    {
        const juce::Point<float> start (60.0f, 12.0f);
        window.mouseDown (fmtest::mouseEventAt (window, start, start));
        window.mouseDrag (fmtest::mouseEventAt (window, start + offset, start, 1, true));
        window.mouseUp (fmtest::mouseEventAt (window, start + offset, start, 1, true));
    }
};
} // namespace

TEST_F (FloatingWindowFixture, WindowsAreTheirContentPlusFrameCentredInTheEditor)
{
    ModalWindow save (&owner, "Save preset", 400, 200);
    PlainWindow search (&owner, "Preset search", 600, 400);
    placeOwnerInEditor();

    EXPECT_FALSE (save.isVisible());
    EXPECT_EQ (save.getName(), "Save preset");

    save.showCentred();
    EXPECT_EQ (save.getBounds(), juce::Rectangle<int> (182, 171, 436, 258));
    EXPECT_TRUE (save.isVisible());
    // The content sits 18 px in from the sides and the bottom, 40 px below the top.
    EXPECT_EQ (save.getContent().getBounds(), juce::Rectangle<int> (18, 40, 400, 200));
    EXPECT_EQ (save.getDismissButton()->getBounds(), juce::Rectangle<int> (401, 8, 28, 28));

    search.showCentred();
    EXPECT_EQ (search.getBounds(), juce::Rectangle<int> (82, 71, 636, 458));
    EXPECT_EQ (search.getParentComponent(), &editor);

    // The content changing its size resizes the window in place.
    search.getContent().setSize (600, 330);
    EXPECT_EQ (search.getBounds(), juce::Rectangle<int> (82, 71, 636, 388));

    // A window larger than the editor keeps its top-left corner inside it.
    PlainWindow big (&owner, "Big", 900, 700);
    big.showCentred();
    EXPECT_EQ (big.getPosition(), juce::Point<int> (0, 0));
}

TEST_F (FloatingWindowFixture, TheModalFormDimsTheWholeEditorBeneathIt)
{
    ModalWindow save (&owner, "Save preset", 400, 200);
    placeOwnerInEditor();

    auto* overlay = save.getOverlay();
    ASSERT_NE (overlay, nullptr);
    EXPECT_EQ (save.getParentComponent(), overlay);
    EXPECT_EQ (overlay->getParentComponent(), &editor);
    EXPECT_EQ (overlay->getBounds(), editor.getLocalBounds());
    EXPECT_FALSE (overlay->isVisible());

    save.showCentred();
    EXPECT_TRUE (overlay->isVisible());

    const auto snapshot = overlay->createComponentSnapshot ({10, 10, 4, 4}, false);
    EXPECT_EQ (snapshot.getPixelAt (1, 1).getAlpha(), 0xbf);
    EXPECT_EQ (snapshot.getPixelAt (1, 1).getRed(), 0);

    editor.setSize (1000, 700);
    EXPECT_EQ (overlay->getBounds(), editor.getLocalBounds());

    // A change of view hides every floating window of the editor, modal ones with their overlay.
    PlainWindow other (&owner, "Other", 100, 100);
    other.showCentred();
    cmn::hideFloatingWindows (editor);
    EXPECT_FALSE (save.isVisible());
    EXPECT_FALSE (overlay->isVisible());
    EXPECT_FALSE (other.isVisible());
    save.showCentred();

    // Dismiss hides the window and its overlay.
    save.getDismissButton()->triggerClick();
    fmtest::drainMessages();
    EXPECT_FALSE (save.isVisible());
    EXPECT_FALSE (overlay->isVisible());
}

TEST_F (FloatingWindowFixture, DraggingNeverLeavesTheEditor)
{
    PlainWindow window (&owner, "Preset search", 600, 400);
    placeOwnerInEditor();
    window.showCentred();
    ASSERT_EQ (window.getPosition(), juce::Point<int> (82, 71));

    dragBy (window, {-30.0f, 20.0f});
    EXPECT_EQ (window.getPosition(), juce::Point<int> (52, 91));

    // Past the left or top edge: that coordinate stays; past the right or bottom edge: pinned to it.
    dragBy (window, {-100.0f, -200.0f});
    EXPECT_EQ (window.getPosition(), juce::Point<int> (52, 91));
    dragBy (window, {500.0f, 500.0f});
    EXPECT_EQ (window.getPosition(), juce::Point<int> (800 - 636, 600 - 458));

    // A smaller editor keeps a shown window inside it.
    editor.setSize (700, 500);
    EXPECT_EQ (window.getPosition(), juce::Point<int> (700 - 636, 500 - 458));
}

TEST_F (FloatingWindowFixture, FollowsItsOwnerIntoTheEditor)
{
    ModalWindow window (&owner, "Save preset", 400, 200);

    // No editor yet: the window stays a hidden child of its owner.
    EXPECT_EQ (window.getParentComponent(), &owner);
    window.showCentred();
    EXPECT_EQ (window.getParentComponent(), &owner);
    window.setVisible (false);

    placeOwnerInEditor();
    EXPECT_EQ (window.getOverlay()->getParentComponent(), &editor);

    // Moving the owner into another editor takes the window along.
    krm::DummyProcessor otherProcessor;
    TestEditor other (otherProcessor);
    other.addAndMakeVisible (toolbar);
    EXPECT_EQ (window.getOverlay()->getParentComponent(), &other);
    EXPECT_EQ (editor.getIndexOfChildComponent (window.getOverlay()), -1);

    // Without an owner there is nothing to attach to and nothing to show.
    ModalWindow orphan (nullptr, "Orphan", 400, 200);
    EXPECT_EQ (orphan.getParentComponent(), nullptr);
    EXPECT_EQ (orphan.getDismissButton(), nullptr);
    EXPECT_EQ (orphan.getOverlay(), nullptr);
}

TEST_F (FloatingWindowFixture, WindowsWithOneTitleShareOneCachedShadow)
{
    PlainWindow a (&owner, "Shared title", 100, 50);
    PlainWindow b (&owner, "Shared title", 200, 80);
    placeOwnerInEditor();
    a.showCentred();
    b.showCentred();

    juce::Image image (juce::Image::ARGB, 300, 200, true);
    juce::Graphics g (image);
    a.paintEntireComponent (g, false);
    const auto* shadow = cmn::StackShadow::getInstance()->findShadow (cmn::hashShadowName ("Shared title"));
    ASSERT_NE (shadow, nullptr);
    b.paintEntireComponent (g, false);
    EXPECT_EQ (cmn::StackShadow::getInstance()->findShadow (cmn::hashShadowName ("Shared title")), shadow);

    // The panel's edge is the theme's outline; its inside the sidebar background, drawn over the shadow.
    EXPECT_GT (image.getPixelAt (10, 25).getAlpha(), 0);
}

// The focus goes to the field asked for. The window manager may hand the editor's window its focus back a moment
// later, and the framework then gives it to what had it before, behind the window: the modal form takes it back for
// as long as it is shown; the plain form lets the user go elsewhere.
TEST_F (FloatingWindowFixture, TheFocusGoesToTheFieldAskedForAndTheModalFormKeepsItInside)
{
    struct Field : juce::Component
    {
        Field() { setWantsKeyboardFocus (true); }
    };

    ModalWindow save (&owner, "Save preset", 400, 200);
    PlainWindow search (&owner, "Preset search", 600, 400);
    Field behind, saveField, searchField;
    toolbar.addAndMakeVisible (behind);
    behind.setBounds (10, 2, 50, 30);
    save.getContent().addAndMakeVisible (saveField);
    search.getContent().addAndMakeVisible (searchField);
    saveField.setBounds (10, 10, 100, 24);
    searchField.setBounds (10, 10, 100, 24);
    placeOwnerInEditor();

    editor.addToDesktop (0);
    editor.setVisible (true);
    const auto focusedSoon = [] (juce::Component& c)
    { return fmtest::pumpUntil ([&c] { return c.hasKeyboardFocus (false); }); };
    behind.grabKeyboardFocus();
    ASSERT_TRUE (focusedSoon (behind));

    search.showCentred (searchField);
    EXPECT_TRUE (focusedSoon (searchField));
    behind.grabKeyboardFocus();
    fmtest::drainMessages();
    EXPECT_TRUE (behind.hasKeyboardFocus (false)) << "the plain form lets the focus go";
    search.setVisible (false);

    save.showCentred (saveField);
    EXPECT_TRUE (focusedSoon (saveField));
    behind.grabKeyboardFocus();
    EXPECT_TRUE (focusedSoon (saveField)) << "the modal form takes it back";

    save.setVisible (false);
    behind.grabKeyboardFocus();
    fmtest::drainMessages();
    EXPECT_TRUE (behind.hasKeyboardFocus (false)) << "hidden, it lets go";
    editor.removeFromDesktop();
}

// A double click on the close button of a window over the editor closes it, and its second press lands on nothing in
// what the window uncovered. Presses through the editor's window, 150 ms apart.
TEST_F (FloatingWindowFixture, TheSecondPressOfADoubleClickThatClosedAWindowLandsOnNothing)
{
    struct Beneath : juce::Component
    {
        void mouseDown (const juce::MouseEvent&) override { ++presses; }
        int presses = 0;
    } beneath;

    cmn::followMousePresses();
    const fmtest::ScopedDoubleClickTime generous (3000);
    beneath.setBounds (editor.getLocalBounds());
    editor.addAndMakeVisible (beneath);
    placeOwnerInEditor();
    editor.addToDesktop (0);
    editor.setVisible (true);

    for (const auto modal : {true, false})
    {
        SCOPED_TRACE (modal ? "modal" : "plain");
        ModalWindow save (&owner, "Save preset", 400, 200);
        PlainWindow search (&owner, "Preset search", 600, 400);
        cmn::IFloatingWindow& window = modal ? static_cast<cmn::IFloatingWindow&> (save) : search;
        auto& close = *(modal ? save.getDismissButton() : search.getDismissButton());
        modal ? save.showCentred() : search.showCentred();
        ASSERT_TRUE (window.isVisible());

        const auto at = editor.getLocalPoint (&close, close.getLocalBounds().getCentre());
        const auto now = juce::Time::currentTimeMillis() + (modal ? 0 : 20000);
        ASSERT_TRUE (fmtest::clickThroughPeer (editor, at, now));
        EXPECT_FALSE (window.isVisible());
        ASSERT_TRUE (fmtest::clickThroughPeer (editor, at + juce::Point<int> (1, 2), now + 150));
        EXPECT_EQ (beneath.presses, 0) << "the second press reached what the window uncovered";
    }
    editor.removeFromDesktop();
}
