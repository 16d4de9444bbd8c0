#include "look/ScrollEventObserver.h"
#include "support/JuceTestEnvironment.h"

namespace
{
TEST (ScrollEventObserver, EachWheelEventSetsTheFlagUntilAQuietPeriodHasPassed)
{
    cmn::ScrollEventObserver::ensureObserving();
    auto* observer = cmn::ScrollEventObserver::getInstance();
    constexpr auto quiet = (juce::uint32) cmn::ScrollEventObserver::quietPeriodMs;

    // The time is stepped by hand: the flag follows the time between wheel events, not how long a look takes.
    static juce::uint32 now = 1000;
    const auto saved = cmn::ScrollEventObserver::clock;
    cmn::ScrollEventObserver::clock = [] { return now; };

    observer->wheelEventOccurred();
    EXPECT_TRUE (cmn::ScrollEventObserver::isScrolling());

    // Wheel events closer together than the quiet period keep the gesture going.
    now += quiet / 2;
    observer->checkQuietPeriod();
    EXPECT_TRUE (cmn::ScrollEventObserver::isScrolling());
    observer->wheelEventOccurred();
    now += quiet / 2;
    observer->checkQuietPeriod();
    EXPECT_TRUE (cmn::ScrollEventObserver::isScrolling()) << "half a period after the last event";
    now += quiet - quiet / 2 - 1;
    observer->checkQuietPeriod();
    EXPECT_TRUE (cmn::ScrollEventObserver::isScrolling()) << "a millisecond before the period is over";
    now += 1;
    observer->checkQuietPeriod();
    EXPECT_FALSE (cmn::ScrollEventObserver::isScrolling());

    // With the real clock the observer's own timer drops the flag.
    cmn::ScrollEventObserver::clock = saved;
    observer->wheelEventOccurred();
    EXPECT_TRUE (cmn::ScrollEventObserver::isScrolling());
    EXPECT_TRUE (fmtest::pumpUntil ([] { return !cmn::ScrollEventObserver::isScrolling(); }));
}

TEST (ScrollEventObserver, AWheelEventOnAnyWindowReachesIt)
{
    cmn::ScrollEventObserver::ensureObserving();
    EXPECT_TRUE (fmtest::pumpUntil ([] { return !cmn::ScrollEventObserver::isScrolling(); }));

    juce::Component window;
    window.setBounds (50, 50, 200, 100);
    window.addToDesktop (0);
    window.setVisible (true);
    auto* peer = window.getPeer();
    ASSERT_NE (peer, nullptr);

    juce::MouseWheelDetails wheel{};
    wheel.deltaY = 0.5f;
    peer->handleMouseWheel (juce::MouseInputSource::InputSourceType::mouse, {20.0f, 20.0f},
                            juce::Time::currentTimeMillis(), wheel);

    EXPECT_TRUE (cmn::ScrollEventObserver::isScrolling());
    EXPECT_TRUE (fmtest::pumpUntil ([] { return !cmn::ScrollEventObserver::isScrolling(); }));
}
} // namespace
