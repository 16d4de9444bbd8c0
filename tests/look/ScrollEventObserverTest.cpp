#include "look/ScrollEventObserver.h"
#include "support/JuceTestEnvironment.h"

namespace
{
TEST (ScrollEventObserver, EachWheelEventSetsTheFlagUntilAQuietPeriodHasPassed)
{
    cmn::ScrollEventObserver::ensureObserving();
    auto* observer = cmn::ScrollEventObserver::getInstance();

    observer->wheelEventOccurred();
    EXPECT_TRUE (cmn::ScrollEventObserver::isScrolling());

    // Wheel events closer together than the quiet period keep the gesture going.
    fmtest::pumpMessages (cmn::ScrollEventObserver::quietPeriodMs / 2);
    observer->wheelEventOccurred();
    fmtest::pumpMessages (cmn::ScrollEventObserver::quietPeriodMs / 2);
    EXPECT_TRUE (cmn::ScrollEventObserver::isScrolling());

    EXPECT_TRUE (fmtest::pumpUntil ([] { return !cmn::ScrollEventObserver::isScrolling(); }, 2000));
}

TEST (ScrollEventObserver, AWheelEventOnAnyWindowReachesIt)
{
    cmn::ScrollEventObserver::ensureObserving();
    EXPECT_TRUE (fmtest::pumpUntil ([] { return !cmn::ScrollEventObserver::isScrolling(); }, 2000));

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
    EXPECT_TRUE (fmtest::pumpUntil ([] { return !cmn::ScrollEventObserver::isScrolling(); }, 2000));
}
} // namespace
