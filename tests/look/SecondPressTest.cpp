#include "look/SecondPress.h"
#include "support/JuceTestEnvironment.h"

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
        auto* peer = window.getPeer();
        ASSERT_NE (peer, nullptr);
        const auto pos = peer->globalToLocal (window.localPointToGlobal (at).toFloat());
        const auto mouse = juce::MouseInputSource::InputSourceType::mouse;
        const auto send = [&] (juce::ModifierKeys mods, juce::int64 time)
        {
            peer->handleMouseEvent (mouse, pos, mods, juce::MouseInputSource::defaultPressure,
                                    juce::MouseInputSource::defaultOrientation, time);
        };
        send ({}, now);
        send (juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier), now);
        send ({}, now + 1);
    }

    /** Far enough from everything before that no press counts with the last. */
    void startAfresh()
    {
        now += 10000;
        cover.setVisible (true);
        target.presses = target.doubleClicks = 0;
        ASSERT_TRUE (fmtest::pumpUntil ([&] { return cmn::getSecondPressCatchers (window).isEmpty(); }));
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
    ASSERT_TRUE (fmtest::pumpUntil ([&] { return cmn::getSecondPressCatchers (window).isEmpty(); }));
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
} // namespace
