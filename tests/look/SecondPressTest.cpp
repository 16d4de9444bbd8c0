#include "look/SecondPress.h"
#include "support/JuceTestEnvironment.h"
#include "support/PeerMouse.h"

#include <gtest/gtest.h>

#include <functional>

// The second press of a double click, sent through a desktop window as the framework takes a mouse's presses (it
// counts the clicks, moves the focus and tells the global listeners), at times of the test's choosing.
namespace
{
/** Takes presses and double clicks, counting them. */
struct Target : juce::Component
{
    int presses = 0, doubleClicks = 0;

    Target() { setWantsKeyboardFocus (true); }
    void mouseDown (const juce::MouseEvent&) override { ++presses; }
    void mouseDoubleClick (const juce::MouseEvent& e) override
    {
        if (cmn::isOwnDoubleClick (e))
            ++doubleClicks;
    }
};

/** A button of something over the target that goes when it is pressed, as a popup's row or button does. */
struct Vanishing : juce::Component
{
    std::function<void()> onPress;
    void mouseDown (const juce::MouseEvent&) override
    {
        setVisible (false);
        if (onPress)
            onPress();
    }
};

/** Modal while the test says so; counts the presses it hears of from outside. */
struct ModalProbe : juce::Component
{
    int outsidePresses = 0;
    void inputAttemptWhenModal() override { ++outsidePresses; }
};

struct SecondPressFixture : ::testing::Test
{
    juce::Component window;
    Target target, neighbour;
    Vanishing cover;
    juce::int64 now = juce::Time::currentTimeMillis();

    SecondPressFixture()
    {
        cmn::followMousePresses();
        window.setSize (400, 300);
        target.setBounds (window.getLocalBounds());
        cover.setBounds (100, 100, 50, 50);
        neighbour.setBounds (300, 200, 20, 20);
        window.addAndMakeVisible (target);
        window.addAndMakeVisible (neighbour);
        window.addAndMakeVisible (cover);
        window.setTopLeftPosition (50, 50);
        window.addToDesktop (juce::ComponentPeer::windowIsTemporary);
        window.setVisible (true);
        fmtest::pumpMessages (50);
    }

    ~SecondPressFixture() override { window.removeFromDesktop(); }

    /** A press and release at a point of the window, `afterMs` after the previous one as the events tell. */
    void click (juce::Point<int> at, int afterMs)
    {
        now += afterMs;
        ASSERT_TRUE (fmtest::clickThroughPeer (window, at, now));
    }

    /** Waits until the catchers have gone, which takes the double-click time, and on a loop that was late for it
        (a busy machine) a mouse event after it: the pointer moves over the window's corner meanwhile. */
    bool waitForCatchersToGo()
    {
        now += 1000;
        return fmtest::pumpUntil (
            [&]
            {
                if (auto* peer = window.getPeer())
                    peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse,
                                            peer->globalToLocal (window.localPointToGlobal (juce::Point<float> (1, 1))),
                                            {}, juce::MouseInputSource::defaultPressure,
                                            juce::MouseInputSource::defaultOrientation, now);
                return cmn::getSecondPressCatchers (window).isEmpty();
            });
    }

    /** Far enough from everything before that no press counts with the last. */
    void startAfresh()
    {
        now += 10000;
        cover.setVisible (true);
        ASSERT_TRUE (waitForCatchersToGo());
        target.presses = target.doubleClicks = 0;
    }
};

TEST_F (SecondPressFixture, ADoubleClickCountsOnlyForAComponentThatTookBothItsPresses)
{
    struct Case
    {
        const char* what;
        juce::Point<int> first, second;
        int doubleClicks;
    };
    const Case cases[] = {
        {"both presses on the target", {200, 50}, {203, 52}, 1},
        {"the first on a cover that went with it", {120, 120}, {121, 121}, 0},
        {"the first on a neighbour a few pixels away", {318, 210}, {323, 210}, 0},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        cover.onPress = nullptr;
        startAfresh();
        click (c.first, 0);
        click (c.second, 120);
        EXPECT_EQ (target.doubleClicks, c.doubleClicks);
    }
}

TEST_F (SecondPressFixture, AfterAPressOpenedSomethingItsSecondPressLandsOnNothing)
{
    // The cover's press opens something, as a popup's search button opens the search window.
    cover.onPress = [this] { cmn::catchSecondPress (target); };
    neighbour.setWantsKeyboardFocus (true);

    for (const auto gap : {120, 200, 350})
    {
        SCOPED_TRACE (gap);
        startAfresh();
        neighbour.grabKeyboardFocus();
        click ({120, 120}, 0);
        ASSERT_EQ (cmn::getSecondPressCatchers (window).size(), 1);
        click ({124, 117}, gap);
        EXPECT_EQ (target.presses, 0) << "the second press reached what the cover left";
        EXPECT_EQ (target.doubleClicks, 0);
        EXPECT_TRUE (neighbour.hasKeyboardFocus (false)) << "the focus stays where it was";

        // A press elsewhere goes where it lands at once.
        click ({200, 250}, 10);
        EXPECT_EQ (target.presses, 1);
    }

    // Once the double-click time is over, the spot takes presses again.
    startAfresh();
    click ({120, 120}, 0);
    ASSERT_TRUE (waitForCatchersToGo());
    click ({120, 120}, 1000);
    EXPECT_EQ (target.presses, 1);

    // While something modal is up, the press is its to judge, as before.
    startAfresh();
    ModalProbe modal;
    modal.setBounds (0, 0, 20, 20);
    window.addAndMakeVisible (modal);
    click ({120, 120}, 0);
    modal.enterModalState (false);
    click ({120, 120}, 120);
    EXPECT_EQ (modal.outsidePresses, 1);
    modal.exitModalState (0);
}

TEST_F (SecondPressFixture, AMenuClosedByAPressOnItCatchesTheSecondPressButOneClosedFromOutsideDoesNot)
{
    // A menu over the target that a press on it closes, as a chosen row does.
    Vanishing menus[2];
    auto openMenu = [&] (Vanishing& menu)
    {
        menu.setBounds (80, 80, 120, 120);
        window.addAndMakeVisible (menu);
        cmn::catchSecondPressWhenMenuCloses (menu);
        startAfresh();
    };

    openMenu (menus[0]);
    click ({150, 150}, 0);
    ASSERT_FALSE (menus[0].isVisible());
    click ({150, 150}, 150);
    EXPECT_EQ (target.presses, 0);

    // A press outside that closes a menu goes on to what it lands on, and so does its second press.
    openMenu (menus[1]);
    click ({250, 40}, 0);
    menus[1].setVisible (false); // closed by the press outside, as a menu is
    click ({250, 40}, 150);
    EXPECT_EQ (target.presses, 2);
    EXPECT_EQ (target.doubleClicks, 1);
}

TEST_F (SecondPressFixture, InsideAModalDialogTheSecondPressLandsOnNothingWhileTheDialogHearsEveryOtherPress)
{
    // A dialog over most of the window with a row of its own, and a list opened from it over the row (modal over
    // the dialog, as a popup list is) that a press on one of its entries closes.
    const fmtest::ScopedDoubleClickTime generous (3000);
    ModalProbe dialog;
    Target row;
    dialog.setBounds (0, 0, 280, 300);
    row.setBounds (40, 40, 220, 240);
    dialog.addAndMakeVisible (row);
    window.addAndMakeVisible (dialog);
    dialog.enterModalState (false);

    // Each case at a spot of its own: the catcher of the case before may still be waiting at its spot.
    const std::pair<int, juce::Point<int>> cases[] = {{120, {150, 150}}, {250, {110, 120}}};
    for (const auto& [gap, spot] : cases)
    {
        SCOPED_TRACE (gap);
        now += 10000;
        row.presses = row.doubleClicks = dialog.outsidePresses = neighbour.presses = 0;

        Vanishing list;
        list.setBounds (80, 80, 120, 120);
        window.addAndMakeVisible (list);
        cmn::catchSecondPressWhenMenuCloses (list);
        list.enterModalState (false);
        list.onPress = [&list] { list.exitModalState (0); };

        click (spot, 0);
        ASSERT_FALSE (list.isVisible());
        EXPECT_TRUE (cmn::getSecondPressCatchers (dialog).contains (juce::Rectangle<int> (15, 15).withCentre (spot)))
            << "no catcher in the dialog";
        click (spot + juce::Point<int> (3, -2), gap);
        EXPECT_EQ (row.presses, 0) << "the second press reached the row the list uncovered";
        EXPECT_EQ (row.doubleClicks, 0);
        EXPECT_EQ (dialog.outsidePresses, 0);

        // Every other press goes where it lands: a press on the row to the row, one outside to the dialog.
        click ({100, 260}, 10);
        EXPECT_EQ (row.presses, 1);
        click ({310, 210}, 10);
        EXPECT_EQ (dialog.outsidePresses, 1) << "the dialog did not hear the press outside it";
        EXPECT_EQ (neighbour.presses, 0);
    }

    dialog.exitModalState (0);
    window.removeChildComponent (&dialog);
}
} // namespace
