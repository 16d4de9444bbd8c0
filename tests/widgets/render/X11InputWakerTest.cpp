#include <gtest/gtest.h>

#include "support/JuceTestEnvironment.h"
#include "widgets/render/X11InputWaker.h"

#include <X11/Xlib.h>

#include <atomic>

// An event that a reply took off the framework's X connection waits in Xlib's queue, where the message loop's
// poll does not see it: the waker has the framework read it.

namespace
{
struct CountingWindow : juce::Component
{
    void paint (juce::Graphics& g) override
    {
        ++paints;
        g.fillAll (juce::Colours::black);
    }

    std::atomic<int> paints{0};
};

TEST (X11InputWaker, AnEventAReplyLeftInTheQueueIsReadOnceLookedForAndTheLooksStopAfterwards)
{
    CountingWindow window;
    window.setBounds (40, 40, 120, 80);
    window.addToDesktop (juce::ComponentPeer::windowAppearsOnTaskbar);
    window.setVisible (true);
    auto* peer = window.getPeer();
    ASSERT_NE (peer, nullptr);

    auto* other = XOpenDisplay (nullptr);
    if (other == nullptr)
        GTEST_SKIP() << "no X display";

    cmn::X11InputWaker waker;
    waker.setWindowOwner (&window);
    // Whatever showing the window left behind is read first.
    waker.lookForAWhile();
    ASSERT_TRUE (fmtest::pumpUntil ([&] { return window.paints.load() > 0 && !waker.wakeIfEventsWait(); }));

    // Another client tells the window that a part of it needs drawing again; once the server has sent that on, a
    // pointer query on the framework's connection (as a popup menu makes) reads it along with its reply.
    const auto strandAnExpose = [&]
    {
        XEvent event{};
        event.xexpose.type = Expose;
        event.xexpose.window = (Window) peer->getNativeHandle();
        event.xexpose.width = 50;
        event.xexpose.height = 50;
        XSendEvent (other, event.xexpose.window, False, NoEventMask, &event);
        XSync (other, False);
        juce::ComponentPeer::getCurrentModifiersRealtime();
        return window.paints.load();
    };

    auto paintsBefore = strandAnExpose();
    EXPECT_TRUE (waker.wakeIfEventsWait());
    EXPECT_TRUE (fmtest::pumpUntil ([&] { return window.paints.load() > paintsBefore; }));

    // As after a frame: nobody asks, the looks find it.
    paintsBefore = strandAnExpose();
    waker.lookForAWhile();
    EXPECT_TRUE (waker.isLooking());
    EXPECT_TRUE (fmtest::pumpUntil ([&] { return window.paints.load() > paintsBefore; }));

    // With nothing drawn and no menu shown they end.
    EXPECT_TRUE (fmtest::pumpUntil ([&] { return !waker.isLooking(); }));

    // Nothing drawn, nobody asks: the reply that took the event off the connection (as the framework's pointer
    // checks for tooltips make ten times a second) starts the looks by itself.
    paintsBefore = strandAnExpose();
    EXPECT_TRUE (fmtest::pumpUntil ([&] { return window.paints.load() > paintsBefore; }));
    EXPECT_TRUE (fmtest::pumpUntil ([&] { return !waker.isLooking(); }));

    // A waker without a window hears of nothing.
    waker.setWindowOwner (nullptr);
    juce::ComponentPeer::getCurrentModifiersRealtime();
    EXPECT_FALSE (waker.isLooking());

    XCloseDisplay (other);
}
} // namespace
