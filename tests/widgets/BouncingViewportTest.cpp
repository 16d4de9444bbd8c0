/*
 * Checks how wheel events that push a viewport past its end become an elastic pull, and how that
 * pull decays. Wheel events enter through a test window's pointer, the viewport's attachment turns
 * them into an offset, and the offset appears as a translation on the viewport's content holder
 * while the view position stays at its limit. Some tests call the timer callback by hand to count
 * exact ticks; others run the message loop and let the real timer work. The last test expects the
 * same of a list box and of a panel of property rows.
 */
#include <gtest/gtest.h>

#include "look/ScrollEventObserver.h"
#include "support/JuceTestEnvironment.h"
#include "widgets/BouncingViewport.h"
#include "widgets/WidgetTestSupport.h"

namespace
{
struct Rows : juce::ListBoxModel
{
    int getNumRows() override { return 100; }
    void paintListBoxItem (int, juce::Graphics&, int, int, bool) override {}
};

struct BounceFixture : ::testing::Test
{
    fmtest::DesktopWindow window{400, 300};
    juce::BouncingViewport viewport;
    // Owned by the viewport once SetUp hands it over with the delete flag, so the fixture must not
    // delete it.
    juce::Component* content = new juce::Component();
    fmtest::PeerPointer pointer{window};

    void SetUp() override
    {
        content->setSize (200, 1000);
        viewport.setViewedComponent (content, true);
        viewport.setBounds (0, 0, 200, 100);
        window.addAndMakeVisible (viewport);
        fmtest::pumpMessages (20);
    }

    juce::BouncingViewportAttachment& bounce() { return viewport.getAttachment(); }

    // Child 0 of the viewport is the holder around the content. The pull lives in its transform,
    // so it can be seen apart from the scroll position.
    float holderShift() { return viewport.getChildComponent (0)->getTransform().getTranslationY(); }

    void wheel (float deltaY, bool smooth = false, bool inertial = false)
    {
        // At the full 50 pixel pull the content starts at y = 50, so a pointer at y = 60 is still
        // over it and later events keep arriving.
        pointer.wheel ({50.0f, 60.0f}, deltaY, smooth, inertial);
    }
};
} // namespace

TEST (BouncingViewportSteps, WheelDeltasBecomeWholePixelSteps)
{
    struct Case
    {
        float delta;
        int step;
    };
    // The values fit 224 pixels per unit of delta: 0.25 gives 56, and 0.1 gives 22.4, which
    // becomes 22. A tiny delta still moves a whole pixel (0.001 would be 0.224), but zero must
    // stay zero.
    for (const auto& c : {Case{0.0f, 0}, Case{0.001f, 1}, Case{-0.001f, -1}, Case{0.1f, 22}, Case{-0.25f, -56}})
        EXPECT_EQ (juce::BouncingViewportAttachment::wheelStepInPixels (c.delta), c.step) << c.delta;
}

TEST_F (BounceFixture, WheelingPastTheTopPullsTheContentDownUpTo50Pixels)
{
    wheel (0.1f); // step 22 at the top: 22 x 0.1
    EXPECT_FLOAT_EQ (bounce().getOffsetY(), 2.2f);
    EXPECT_FLOAT_EQ (holderShift(), 2.2f);
    EXPECT_EQ (viewport.getViewPositionY(), 0);
    EXPECT_TRUE (bounce().isSpringing());

    for (int i = 0; i < 40; ++i)
        wheel (0.5f);
    EXPECT_FLOAT_EQ (bounce().getOffsetY(), 50.0f);
    EXPECT_FLOAT_EQ (bounce().getOffsetX(), 0.0f);

    // Springs back by x0.85 per tick: 25 ticks from the limit to rest.
    for (int tick = 1; tick <= 24; ++tick)
    {
        bounce().timerCallback();
        EXPECT_NEAR (bounce().getOffsetY(), 50.0f * std::pow (0.85f, (float) tick), 1e-3f) << tick;
    }
    // After 24 ticks 50 x 0.85^24 is about 1.01, still a visible pull. The next product would be
    // about 0.86, and there the spring snaps to exactly zero and stops instead of creeping on.
    EXPECT_TRUE (bounce().isSpringing());
    bounce().timerCallback();
    EXPECT_EQ (bounce().getOffsetY(), 0.0f);
    EXPECT_FALSE (bounce().isSpringing());
    EXPECT_TRUE (viewport.getChildComponent (0)->getTransform().isIdentity());
}

TEST_F (BounceFixture, TheRunningSpringSettlesByItself)
{
    wheel (0.5f);
    ASSERT_GT (bounce().getOffsetY(), 1.0f);
    // Unlike the counted ticks above, this needs the message loop, which is what delivers the
    // attachment's own timer callbacks.
    EXPECT_TRUE (fmtest::pumpUntil ([&] { return !bounce().isSpringing(); }));
    EXPECT_EQ (holderShift(), 0.0f);
}

TEST_F (BounceFixture, WheelingPastTheBottomPullsTheContentUp)
{
    viewport.setViewPosition (0, 900);
    // The pulled-up holder leaves the viewport's bottom strip, so the pointer stays near the top.
    for (int i = 0; i < 40; ++i)
        pointer.wheel ({50.0f, 20.0f}, -0.5f);
    // The end is worked out from the view height, not taken as 900, because a horizontal scroll
    // bar would take some of the 100 pixels.
    EXPECT_EQ (viewport.getViewPositionY(), 1000 - viewport.getViewHeight());
    EXPECT_FLOAT_EQ (bounce().getOffsetY(), -50.0f);
    EXPECT_FLOAT_EQ (holderShift(), -50.0f);
}

TEST_F (BounceFixture, ScrollingInTheMiddleScrollsWithoutAPull)
{
    viewport.setViewPosition (0, 400);
    wheel (-0.1f);
    EXPECT_GT (viewport.getViewPositionY(), 400);
    EXPECT_EQ (bounce().getOffsetY(), 0.0f);
    EXPECT_TRUE (bounce().isSpringing()); // started anyway, with nothing to show
}

TEST_F (BounceFixture, AnEventWithTheSameTimeCountsOnce)
{
    // The braces zero the remaining fields, so the event is neither smooth nor inertial and takes
    // the plain wheel path.
    juce::MouseWheelDetails details{};
    details.deltaY = 0.1f;
    const auto event =
        juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), {50.0f, 50.0f}, {}, 1.0f, 0.0f, 0.0f, 0.0f,
                          0.0f, content, content, juce::Time (123456), {50.0f, 50.0f}, juce::Time (123456), 1, false);
    // Going straight to the attachment lets both calls carry the same event time. Counting the
    // second one as well would push the offset beyond the 2.2 of a single step of 22.
    bounce().mouseWheelMove (event, details);
    bounce().mouseWheelMove (event, details);
    EXPECT_FLOAT_EQ (bounce().getOffsetY(), 2.2f);
}

TEST_F (BounceFixture, SmoothScrollingHoldsThePullWhileTheGestureLasts)
{
    wheel (0.5f, true);
    const auto pulled = bounce().getOffsetY();
    ASSERT_GT (pulled, 1.0f);

    // The process-wide wheel flag is up right after a wheel event: the fingers are still on the pad.
    cmn::ScrollEventObserver::getInstance()->wheelEventOccurred();
    ASSERT_TRUE (cmn::ScrollEventObserver::isScrolling());
    bounce().timerCallback();
    EXPECT_EQ (bounce().getOffsetY(), pulled);

    // Once the flag drops the pull decays.
    ASSERT_TRUE (fmtest::pumpUntil ([] { return !cmn::ScrollEventObserver::isScrolling(); }));
    // The loop above already runs the attachment's timer, so the pull may have begun to decay by
    // now; waiting for zero holds either way.
    EXPECT_TRUE (fmtest::pumpUntil ([&] { return bounce().getOffsetY() == 0.0f; }));

    // A mouse wheel (not smooth) never holds, flag or not.
    wheel (0.5f, false);
    // Raises the flag again so that the event's missing smooth mark is what sets this tick apart
    // from the held one above.
    cmn::ScrollEventObserver::getInstance()->wheelEventOccurred();
    const auto before = bounce().getOffsetY();
    bounce().timerCallback();
    EXPECT_LT (bounce().getOffsetY(), before);
}

TEST_F (BounceFixture, FastMomentumHoldsAndSlowMomentumAddsNothing)
{
    // Mouse-wheel momentum, so only the momentum rule can hold the pull.
    wheel (0.25f, false, true); // inertial, step 56: adds 56 x 0.02 and holds
    EXPECT_NEAR (bounce().getOffsetY(), 1.12f, 1e-4f);
    bounce().timerCallback();
    EXPECT_NEAR (bounce().getOffsetY(), 1.12f, 1e-4f);

    wheel (0.1f, false, true); // inertial, step 22: adds nothing, and lets the pull decay
    EXPECT_NEAR (bounce().getOffsetY(), 1.12f, 1e-4f);
    bounce().timerCallback();
    // One tick is enough here: 1.12 x 0.85 is about 0.95, small enough to snap to zero.
    EXPECT_EQ (bounce().getOffsetY(), 0.0f);
}

TEST_F (BounceFixture, NoVerticalScrollBarNoBounce)
{
    viewport.setScrollBarsShown (false, false);
    for (int i = 0; i < 5; ++i)
        wheel (0.5f);
    EXPECT_EQ (bounce().getOffsetY(), 0.0f);
    // Stricter than scrolling in the middle, which starts the spring with no offset: without the
    // bar even the spring must stay off.
    EXPECT_FALSE (bounce().isSpringing());
}

TEST_F (BounceFixture, DraggingTheContentNeverScrollsIt)
{
    // The mode is checked as well as the drag, because JUCE's nonHover mode also ignores a mouse's
    // drag and the steps below could not tell it from never.
    EXPECT_EQ (viewport.getScrollOnDragMode(), juce::Viewport::ScrollOnDragMode::never);
    viewport.setViewPosition (0, 400);
    pointer.move ({50.0f, 80.0f});
    pointer.press ({50.0f, 80.0f});
    for (float y = 75.0f; y > 10.0f; y -= 5.0f)
        pointer.drag ({50.0f, y});
    pointer.release ({50.0f, 10.0f});
    EXPECT_EQ (viewport.getViewPositionY(), 400);
}

TEST (BouncingListBox, ListsAndPropertyRowsBounce)
{
    fmtest::DesktopWindow window (400, 300);
    Rows rows;
    cmn::BouncingListBox list ("presets", &rows);
    // 100 rows of 20 pixels make 2000 pixels in a 100 pixel list, so there is something to scroll.
    // The view starts at the top, where upward wheeling pulls at once.
    list.setRowHeight (20);
    list.setBounds (0, 0, 200, 100);
    window.addAndMakeVisible (list);
    list.updateContent();
    fmtest::pumpMessages (20);

    fmtest::PeerPointer pointer (window);
    for (int i = 0; i < 40; ++i)
        pointer.wheel ({50.0f, 50.0f}, 0.5f);
    EXPECT_FLOAT_EQ (list.getBounce().getOffsetY(), 50.0f);
    EXPECT_FLOAT_EQ (list.getViewport()->getChildComponent (0)->getTransform().getTranslationY(), 50.0f);
    EXPECT_EQ (list.getViewport()->getScrollOnDragMode(), juce::Viewport::ScrollOnDragMode::never);

    // A settings-style panel: property rows in a bouncing viewport, pulled past the bottom.
    juce::BouncingViewport panel;
    auto* holder = new juce::Component();
    juce::OwnedArray<juce::PropertyComponent> properties;
    for (int i = 0; i < 10; ++i)
    {
        auto* p =
            properties.add (new juce::TextPropertyComponent (juce::Value(), "Row " + juce::String (i), 40, false));
        p->setBounds (0, i * 25, 300, 25);
        holder->addAndMakeVisible (p);
    }
    holder->setSize (300, 250);
    panel.setViewedComponent (holder, true);
    panel.setBounds (0, 150, 300, 100);
    window.addAndMakeVisible (panel);
    // Ten rows of 25 pixels fill the 250 pixel holder, so 150 is the end of a 100 pixel view and
    // downward wheeling turns into a pull. The pointer's y = 170 is 20 pixels into the panel,
    // clear of the strip the pulled-up rows leave at its bottom.
    panel.setViewPosition (0, 150);
    for (int i = 0; i < 40; ++i)
        pointer.wheel ({50.0f, 170.0f}, -0.5f);
    EXPECT_FLOAT_EQ (panel.getAttachment().getOffsetY(), -50.0f);
    properties.clear (false);
}
