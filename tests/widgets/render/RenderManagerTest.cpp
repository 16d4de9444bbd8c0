/*
 * Checks a render manager from the outside, partly without any OpenGL context (pixel arithmetic,
 * the list of renderers) and partly on a live one through the RenderManagerGL fixture. Test
 * components register with the manager, which calls them back on the render thread; they leave
 * counts in atomics that the test thread reads while it pumps messages. The vector layer is
 * wrapped in a recorder, so a test can look at the drawing calls of a frame or at pixels read back
 * from the window. Helpers that wait for frames also ask for them, so tests about frames coming
 * unasked use plain pumpUntil.
 */
#include <gtest/gtest.h>

#include "support/JuceTestEnvironment.h"
#include "widgets/render/FrameWaits.h"
#include "widgets/render/GLVectorGraphics.h"
#include "widgets/render/RecordingVectorGraphics.h"
#include "widgets/render/RenderManager.h"
#include "widgets/render/WindowManagerStandIn.h"

#include <juce_opengl/juce_opengl.h>

#include <atomic>
#include <functional>
#include <limits>
#include <thread>

namespace
{
/** Fills itself in one colour on the vector layer and counts what the manager asks of it. Its size is set before
    it is registered: a renderer reads nothing of its component on the render thread. */
struct TestRenderer : juce::Component, cmn::IRenderer
{
    TestRenderer (cmn::RenderManager& m, juce::Colour c)
        : manager (m)
        , colour (c)
    {
        setOpaque (true);
    }

    // Unregisters while the object is still a whole TestRenderer. With a context alive the manager
    // calls stopRendering before this returns, and from a base class destructor that call would no
    // longer reach the override below.
    ~TestRenderer() override { manager.unregisterNvgRenderer (this); }

    void startRendering (cmn::RenderContext&) override
    {
        ++starts;
        // The frame count at the start is kept so that a test can compare it with the count at the
        // first render.
        startFrame = manager.getFrameCount();
    }

    void render (cmn::RenderContext& rc, const juce::Rectangle<int>& visible) override
    {
        if (renders++ == 0)
            firstRenderFrame = manager.getFrameCount();
        lastVisibleWidth = visible.getWidth();
        rc.vg->beginPath();
        // Drawn from the origin in the component's own logical size: the manager has already set
        // the offset and the scale by the time it calls render.
        rc.vg->rect (0.0f, 0.0f, width, height);
        rc.vg->fillColour (colour);
        rc.vg->fill();
    }

    void stopRendering (cmn::RenderContext&) override { ++stops; }

    void resized() override
    {
        // Runs on the message thread and leaves copies for render to read, which is why both are
        // atomic and why bounds must be set before registering.
        width = (float) getWidth();
        height = (float) getHeight();
    }

    cmn::RenderManager& manager;
    juce::Colour colour;
    std::atomic<float> width{0.0f}, height{0.0f};
    std::atomic<int> starts{0}, stops{0}, renders{0}, lastVisibleWidth{-1};
    // Minus one means that it has not happened yet, as frame counts do not go below zero.
    std::atomic<juce::int64> startFrame{-1}, firstRenderFrame{-1};
};

struct PlainComponent : juce::Component
{
};

/** Draws whatever the test gives it (on the render thread). */
struct ScriptedRenderer : juce::Component, cmn::IRenderer
{
    // The function is kept and called again for each frame, so whatever it captures by reference
    // must outlive this renderer or its registration.
    ScriptedRenderer (cmn::RenderManager& m, std::function<void (cmn::VectorGraphics&)> drawFn)
        : manager (m)
        , draw (std::move (drawFn))
    {
        setOpaque (true);
    }

    // Once this returns the render thread no longer calls draw, so locals declared before the
    // renderer may be captured by it.
    ~ScriptedRenderer() override { manager.unregisterNvgRenderer (this); }

    void render (cmn::RenderContext& rc, const juce::Rectangle<int>&) override
    {
        draw (*rc.vg);
        // Counted after the drawing, so a test that sees the number rise knows that a whole call
        // of the script has finished.
        ++renders;
    }

    cmn::RenderManager& manager;
    std::function<void (cmn::VectorGraphics&)> draw;
    std::atomic<int> renders{0};
};

// A component painting something over the vector layer (JUCE's component layer is drawn last).
struct Marker : juce::Component
{
    void paint (juce::Graphics& g) override { g.fillAll (juce::Colours::lime); }
};

// Its blue is what a test expects wherever no renderer covers the window.
struct Background : juce::Component
{
    void paint (juce::Graphics& g) override { g.fillAll (juce::Colours::blue); }
};

// Edge coverage may leave a pixel a step short of the full colour.
bool near (juce::Colour a, juce::Colour b)
{
    // Compares channel by channel, alpha included: 253 passes for 255, 252 does not.
    return std::abs (a.getRed() - b.getRed()) <= 2 && std::abs (a.getGreen() - b.getGreen()) <= 2 &&
           std::abs (a.getBlue() - b.getBlue()) <= 2 && std::abs (a.getAlpha() - b.getAlpha()) <= 2;
}
} // namespace

//==============================================================================
TEST (RenderManager, PixelRectangleIsTheSmallestWholePixelRectangleAtTheScale)
{
    struct Case
    {
        juce::Rectangle<float> area;
        float scale;
        juce::Rectangle<int> expected;
    };
    // Both edges are scaled before rounding, the near one down and the far one up, and the size is
    // their difference. In the third case x runs from 10.25 to 110.25, so from 10 to 111, which is
    // 101 wide although the area is 100. The last case is larger than an int can hold and must
    // stop at its maximum instead of overflowing.
    const Case cases[] = {
        {{10.0f, 20.0f, 100.0f, 50.0f}, 2.0f, {20, 40, 200, 100}},
        {{10.0f, 20.0f, 100.0f, 50.0f}, 1.0f, {10, 20, 100, 50}},
        {{10.25f, 20.5f, 100.0f, 50.0f}, 1.0f, {10, 20, 101, 51}}, // widened to whole pixels
        {{-0.5f, -0.5f, 1.0f, 1.0f}, 1.0f, {-1, -1, 2, 2}},        // floor below zero
        {{10.0f, 10.0f, 33.3f, 10.0f}, 1.5f, {15, 15, 50, 15}},    // 64.95 rounds up to 65
        {{0.0f, 0.0f, 3.0e9f, 3.0e9f}, 1.0f, {0, 0, std::numeric_limits<int>::max(), std::numeric_limits<int>::max()}},
    };

    for (const auto& c : cases)
        EXPECT_EQ (cmn::RenderManager::toPixelRect (c.area, c.scale), c.expected) << c.area.toString();
}

// Registration takes any component pointer, so null and components that are no renderer have to be
// ignored, a second registration must not add a second entry, and removing something unknown must
// leave the list alone.
TEST (RenderManager, KeepsOneEntryPerRendererAndIgnoresEverythingElse)
{
    cmn::RenderManager manager;
    TestRenderer renderer (manager, juce::Colours::red);
    PlainComponent plain;

    manager.registerNvgRenderer (nullptr);
    manager.registerNvgRenderer (&plain);
    EXPECT_EQ (manager.getNumRenderers(), 0);

    manager.registerNvgRenderer (&renderer);
    manager.registerNvgRenderer (&renderer);
    EXPECT_EQ (manager.getNumRenderers(), 1);

    manager.unregisterNvgRenderer (&plain);
    manager.unregisterNvgRenderer (nullptr);
    EXPECT_EQ (manager.getNumRenderers(), 1);

    manager.unregisterNvgRenderer (&renderer);
    EXPECT_EQ (manager.getNumRenderers(), 0);
    EXPECT_EQ (renderer.starts.load(), 0) << "no context, nothing started";
}

TEST (RenderManager, DeletingARegisteredComponentWithoutAContextReturnsAtOnce)
{
    cmn::RenderManager manager;
    PlainComponent target; // never on the desktop: the context cannot come up
    manager.attach (target);

    // Overrides nothing and has no destructor that unregisters, unlike the other renderers here.
    struct Forgetful : juce::Component, cmn::IRenderer
    {
    };
    auto forgetful = std::make_unique<Forgetful>();
    target.addAndMakeVisible (*forgetful);
    manager.registerNvgRenderer (forgetful.get());
    ASSERT_TRUE (manager.isRegistered (forgetful.get()));

    const auto start = juce::Time::getMillisecondCounterHiRes();
    forgetful.reset(); // never unregistered: the manager hears of it from the component's destructor
    // With no render thread running there is nobody to stop the renderer, so the destructor must
    // not sit waiting for one; a second is a generous limit for returning at once.
    EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - start, 1000.0);
    EXPECT_EQ (manager.getNumRenderers(), 0);

    manager.detach();
    EXPECT_FALSE (manager.isAttached());
}

//==============================================================================
// The manager on a real OpenGL context: a window on the virtual display, drawn by Mesa's software renderer.
// The renderer sits in a holder that fills the window, so that it can be hidden through a parent.
// Each test runs with both targets of the vector layer.
class RenderManagerGL : public ::testing::TestWithParam<cmn::GLVectorGraphics::Target>
{
protected:
    // The scale is a constructor argument because a derived fixture has to choose it before SetUp
    // builds the window.
    explicit RenderManagerGL (float displayScale = 1.0f)
        : scale (displayScale)
    {
    }

    void SetUp() override
    {
        // Set before the window goes on the desktop, so that its peer and the context come up at
        // this scale. It is global to the process, hence the reset in TearDown.
        juce::Desktop::getInstance().setGlobalScaleFactor (scale);

        window.setBounds (40, 40, 320, 200);
        window.addAndMakeVisible (holder);
        holder.setBounds (window.getLocalBounds());
        holder.addAndMakeVisible (renderer);
        renderer.setBounds (10, 20, 100, 50);
        holder.addAndMakeVisible (marker);
        marker.setBounds (30, 30, 10, 10); // over the renderer
        // Registered before there is a context, so the tests begin with a renderer that was
        // waiting when the context came up.
        manager.registerNvgRenderer (&renderer);

        window.addToDesktop (0);
        window.setVisible (true);
        manager.attach (window);

        // More than two renders means that starting and the first drawing are over before a test
        // body begins. A skip here leaves out the body, but TearDown still runs.
        if (!fmtest::pumpFramesUntil (manager, [this] { return manager.hasVectorContext() && renderer.renders > 2; }))
            GTEST_SKIP() << "no OpenGL 3.2 context on this display";
    }

    void TearDown() override
    {
        // The context goes first, while the window it is attached to still has its native peer.
        manager.detach();
        window.removeFromDesktop();
        juce::Desktop::getInstance().setGlobalScaleFactor (1.0f);
    }

    bool waitForFrames (int count) { return fmtest::waitForFrames (manager, count); }

    template <typename Fn>
    void onRenderThread (Fn&& fn)
    {
        // The last argument makes the call block until the function has run, which is what allows
        // callers to capture their locals by reference.
        manager.openGLContext.executeOnGLThread ([&fn] (juce::OpenGLContext&) { fn(); }, true);
    }

    // The pixel shown at a logical position of the window: vector layer and component layer together.
    juce::Colour shownPixel (int x, int y)
    {
        // Lets changes made just before the call reach the screen; a frame already under way could
        // still show the old state.
        waitForFrames (2);
        juce::uint8 rgba[4] = {};
        onRenderThread (
            [&]
            {
                using namespace juce::gl;
                GLint viewport[4] = {};
                glGetIntegerv (GL_VIEWPORT, viewport);
                glReadBuffer (GL_BACK);
                // OpenGL counts rows from the bottom, so y is turned round. At scale 1 the window
                // is 200 pixels high and y = 25 reads row 174; at scale 2 it is 400 high and the
                // same y reads row 349.
                const auto px = (int) ((float) x * scale), py = (int) ((float) y * scale);
                glReadPixels (px, viewport[3] - 1 - py, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
            });
        return juce::Colour (rgba[0], rgba[1], rgba[2], rgba[3]);
    }

    juce::StringArray lastFrame()
    {
        juce::StringArray lines;
        // The recorder is written on the render thread between beginFrame and endFrame, so it is
        // read there too, where no frame can be half done.
        onRenderThread ([&] { lines = recording.load()->describe(); });
        return lines;
    }

    const float scale;
    // Declared before the manager, whose factory writes it and whose destructor therefore runs
    // while it still exists.
    std::atomic<cmn::RecordingVectorGraphics*> recording{nullptr};
    cmn::RenderManager manager{{},
                               [this] (juce::OpenGLContext& context) -> std::unique_ptr<cmn::VectorGraphics>
                               {
                                   // Runs once the context is up, with the target the test was
                                   // instantiated with. An empty result leaves the manager without
                                   // a vector context, and SetUp then skips the test.
                                   auto gl = cmn::GLVectorGraphics::create (context, GetParam());
                                   if (gl == nullptr)
                                       return {};
                                   auto rec = std::make_unique<cmn::RecordingVectorGraphics> (std::move (gl));
                                   // Without this the recorder would gather calls from frame after
                                   // frame, and lastFrame would not begin with the beginFrame of a
                                   // single one.
                                   rec->clearOnBeginFrame = true;
                                   // The manager owns the recorder; this is a plain pointer to it,
                                   // to be used only while the vector context lives.
                                   recording = rec.get();
                                   return rec;
                               }};
    Background window;
    PlainComponent holder;
    // Declared after the manager, so it is destroyed first and its destructor can still unregister
    // from it.
    TestRenderer renderer{manager, juce::Colours::red};
    Marker marker;
};

class RenderManagerGLAtScaleTwo : public RenderManagerGL
{
protected:
    RenderManagerGLAtScaleTwo()
        : RenderManagerGL (2.0f)
    {
    }
};

TEST_P (RenderManagerGL, StartsARendererInOneFrameAndDrawsItFromTheNext)
{
    EXPECT_EQ (renderer.starts.load(), 1);
    EXPECT_EQ (renderer.stops.load(), 0);
    // Starting takes a pass of its own, so the first drawing comes exactly one frame later.
    EXPECT_EQ (renderer.firstRenderFrame.load(), renderer.startFrame.load() + 1);
    EXPECT_EQ (renderer.lastVisibleWidth.load(), 100);

    // A renderer registered while frames run is started by the next pass and drawn from the one after.
    TestRenderer late (manager, juce::Colours::yellow);
    holder.addAndMakeVisible (late);
    late.setBounds (200, 20, 50, 50);
    manager.registerNvgRenderer (&late);
    // Waits without asking for frames: registering has to bring about both the starting pass and
    // the drawing one.
    ASSERT_TRUE (fmtest::pumpUntil ([&] { return late.renders > 0; }));
    EXPECT_EQ (late.firstRenderFrame.load(), late.startFrame.load() + 1);
}

TEST_P (RenderManagerGL, TheFillShowsUnderJucesComponentLayer)
{
    // The renderer covers x 10 to 109 and y 20 to 69, the marker x 30 to 39 and y 30 to 39. The
    // last two probes sit on either side of the renderer's bottom right corner, so an error of one
    // pixel in position or size shows.
    EXPECT_PRED2 (near, shownPixel (15, 25), juce::Colours::red) << "the renderer's fill";
    EXPECT_PRED2 (near, shownPixel (35, 35), juce::Colours::lime) << "a component painted over it";
    EXPECT_PRED2 (near, shownPixel (200, 150), juce::Colours::blue) << "the window around it";
    EXPECT_PRED2 (near, shownPixel (109, 69), juce::Colours::red) << "its last pixel";
    EXPECT_PRED2 (near, shownPixel (110, 70), juce::Colours::blue) << "and the next one";
}

TEST_P (RenderManagerGL, DrawsHolesGradientsScissorsImagesAndStrokes)
{
    using VG = cmn::VectorGraphics;
    int image = 0;
    // The script runs in each frame and draws its shapes in separate parts of a 100 by 100 area.
    // The probes below use the same coordinates, and dark grey is the colour the frame is cleared
    // to.
    ScriptedRenderer scripted (manager,
                               [&image] (VG& vg)
                               {
                                   // Broken coordinates are left out rather than handed to the rasteriser.
                                   vg.beginPath();
                                   vg.moveTo (0, 0);
                                   vg.lineTo (std::numeric_limits<float>::quiet_NaN(), 5);
                                   vg.lineTo (std::numeric_limits<float>::infinity(), 1.0e9f);
                                   vg.fillColour (juce::Colours::black);
                                   vg.fill();

                                   // A ring: both rectangles run the same way; the winding makes the hole.
                                   vg.beginPath();
                                   // The hole covers 10 to 30 both ways, so (5, 5) lies in the
                                   // ring and (20, 20) in the hole.
                                   vg.rect (0, 0, 40, 40);
                                   vg.rect (10, 10, 20, 20);
                                   vg.pathWinding (VG::Winding::hole);
                                   vg.fillColour (juce::Colours::yellow);
                                   vg.fill();

                                   vg.beginPath();
                                   vg.rect (50, 0, 40, 40);
                                   vg.fillPaint (
                                       VG::linearGradient (70, 0, 70, 40, juce::Colours::red, juce::Colours::blue));
                                   vg.fill();

                                   vg.save();
                                   // The two scissors share only x 10 to 20 and y 60 to 70, while
                                   // the fill is larger than either. If the second replaced the
                                   // first instead of narrowing it, (25, 75) would turn lime.
                                   vg.scissor (0, 50, 20, 20);
                                   vg.intersectScissor (10, 60, 50, 50);
                                   vg.beginPath();
                                   vg.rect (0, 50, 50, 50);
                                   vg.fillColour (juce::Colours::lime);
                                   vg.fill();
                                   // Drops the scissor, which would otherwise cut away the image
                                   // and the stroke that follow.
                                   vg.restore();

                                   // Creating an image needs the context, so it happens in the
                                   // first call; the handle is kept outside the script and zero
                                   // stands for none yet.
                                   if (image == 0)
                                   {
                                       const juce::uint8 rgba[] = {255, 0, 0,   255, 0,   255, 0,   255, //
                                                                   0,   0, 255, 255, 255, 255, 255, 255};
                                       image = vg.createImageRGBA (2, 2, rgba);
                                   }
                                   vg.beginPath();
                                   vg.rect (50, 50, 40, 40);
                                   // Two image pixels are stretched over 40 units, so each covers
                                   // 20 by 20. The probes lie near the outer corners, away from
                                   // the middle where neighbours may blend.
                                   vg.fillPaint (VG::imagePattern (50, 50, 40, 40, 0.0f, image, 1.0f));
                                   vg.fill();

                                   vg.beginPath();
                                   vg.moveTo (0, 95);
                                   vg.lineTo (100, 95);
                                   vg.strokeColour (juce::Colours::white);
                                   vg.strokeWidth (4.0f);
                                   vg.stroke();
                               });
    holder.addAndMakeVisible (scripted);
    scripted.setBounds (200, 20, 100, 100);
    manager.registerNvgRenderer (&scripted);
    ASSERT_TRUE (fmtest::pumpFramesUntil (manager, [&] { return scripted.renders > 2; }));

    // Turns the script's coordinates into those of the window, where the component sits at (200,
    // 20).
    const auto at = [&] (int x, int y) { return shownPixel (200 + x, 20 + y); };
    EXPECT_PRED2 (near, at (5, 5), juce::Colours::yellow);
    EXPECT_PRED2 (near, at (20, 20), juce::Colours::darkgrey) << "the hole shows the cleared frame";

    // Neither probe is exactly at an end of the gradient. The centre of row 1 is 1.5 of 40 along,
    // about 4 percent, which gives red near 245 and blue near 10; row 38 mirrors that.
    const auto top = at (70, 1), bottom = at (70, 38);
    EXPECT_GT (top.getRed(), 240);
    EXPECT_LT (top.getBlue(), 16);
    EXPECT_GT (bottom.getBlue(), 240);
    EXPECT_LT (bottom.getRed(), 16);

    EXPECT_PRED2 (near, at (15, 65), juce::Colours::lime) << "inside both scissors";
    EXPECT_PRED2 (near, at (5, 55), juce::Colours::darkgrey) << "inside the first only";
    EXPECT_PRED2 (near, at (25, 75), juce::Colours::darkgrey) << "inside the second only";

    EXPECT_PRED2 (near, at (55, 55), juce::Colours::red) << "the image's top-left pixel";
    EXPECT_PRED2 (near, at (85, 55), juce::Colours::lime);
    EXPECT_PRED2 (near, at (55, 85), juce::Colours::blue);

    EXPECT_PRED2 (near, at (50, 95), juce::Colours::white) << "the stroke";
    // The line at y = 95 is 4 wide and covers 93 to 97. Row 91 is clear of it and also just below
    // the image, which ends at 90.
    EXPECT_PRED2 (near, at (50, 91), juce::Colours::darkgrey) << "2 px each side of the line only";
}

TEST_P (RenderManagerGL, FollowsTheComponentWhenItOrItsParentMoves)
{
    renderer.setTopLeftPosition (150, 100); // its own move is reported to the manager at once
    waitForFrames (3);
    EXPECT_PRED2 (near, shownPixel (155, 105), juce::Colours::red);
    EXPECT_PRED2 (near, shownPixel (15, 25), juce::Colours::blue);

    holder.setTopLeftPosition (-100, 0); // a parent's move: read in the frame JUCE draws for it
    waitForFrames (8);
    // The renderer is at (150, 100) in the holder, so moving the holder by -100 puts it at x 50 to
    // 149: 55 is now inside and 155 outside. Its own bounds have not changed, so only its place in
    // the window can tell.
    EXPECT_PRED2 (near, shownPixel (55, 105), juce::Colours::red);
    EXPECT_PRED2 (near, shownPixel (155, 105), juce::Colours::blue);
}

TEST_P (RenderManagerGL, StopsWhenHiddenAndStartsAgainWhenShown)
{
    renderer.setVisible (false);
    // Hiding must itself bring the pass that stops the renderer, as this wait asks for no frame.
    ASSERT_TRUE (fmtest::pumpUntil ([&] { return renderer.stops == 1; }));
    const auto renders = renderer.renders.load();
    waitForFrames (3);
    EXPECT_EQ (renderer.renders.load(), renders);

    renderer.setVisible (true);
    ASSERT_TRUE (fmtest::pumpUntil ([&] { return renderer.renders > renders; }));
    // Showing it again counts as a fresh start, not as a continuation of the first.
    EXPECT_EQ (renderer.starts.load(), 2);
}

TEST_P (RenderManagerGL, DrawsNothingWhileHiddenThroughAParent)
{
    holder.setVisible (false); // the renderer's own flag stays on: it stays started but is not shown
    // Frames already under way may still draw the renderer, so they are let through before the
    // count is taken.
    waitForFrames (3);
    const auto renders = renderer.renders.load();
    waitForFrames (3);
    EXPECT_EQ (renderer.renders.load(), renders);
    EXPECT_EQ (renderer.stops.load(), 0);
    EXPECT_PRED2 (near, shownPixel (15, 25), juce::Colours::blue) << "the window's own paint is all there is";

    holder.setVisible (true);
    ASSERT_TRUE (fmtest::pumpUntil ([&] { return renderer.renders > renders; }));
}

TEST_P (RenderManagerGL, DrawsNothingWhileNothingChanges)
{
    // Left alone, the window draws no more frames: the count of frames asked for stays put for half a second
    // (anything asking again and again would keep moving it).
    juce::int64 last = -1;
    auto since = juce::Time::getMillisecondCounterHiRes();
    // The helpers that wait for frames would ask for them and spoil the measurement, so only
    // messages are pumped. Any change of the count restarts the half second.
    const auto settled = fmtest::pumpUntil (
        [&]
        {
            const auto now = juce::Time::getMillisecondCounterHiRes();
            if (manager.getRequestedFrameCount() != last)
            {
                last = manager.getRequestedFrameCount();
                since = now;
            }
            return now - since > 500.0;
        },
        15000);
    EXPECT_TRUE (settled) << "frames were still asked for";

    // A change asks for one.
    const auto frames = manager.getFrameCount();
    renderer.setTopLeftPosition (12, 22);
    ASSERT_TRUE (fmtest::pumpUntil ([&] { return manager.getFrameCount() > frames; }));
}

TEST_P (RenderManagerGL, GathersRequestsFromOtherThreadsIntoOneFrame)
{
    ASSERT_TRUE (waitForFrames (1));
    // Lets requests left over from the wait above be dealt with, so that the counts taken next do
    // not move by themselves.
    fmtest::pumpMessages (100);
    const auto requested = manager.getRequestedFrameCount();
    const auto requests = manager.getNumFrameRequests();

    // The message thread runs nothing while the other thread asks: whatever the number of requests, one frame.
    std::thread other (
        [this]
        {
            for (int i = 0; i < 1000; ++i)
                manager.requestFrame();
        });
    // Joining blocks the message thread, so none of the 1000 requests can be answered before the
    // last one is made.
    other.join();
    EXPECT_EQ (manager.getNumFrameRequests(), requests + 1000);

    ASSERT_TRUE (fmtest::pumpUntil ([&] { return manager.getRequestedFrameCount() > requested; }));
    // Time for a second frame to turn up if the requests had not been gathered into one.
    fmtest::pumpMessages (200);
    EXPECT_EQ (manager.getRequestedFrameCount(), requested + 1);
}

TEST_P (RenderManagerGL, DrawsNothingWhileTheWindowIsUnmappedAndAFrameWhenItShowsAgain)
{
    // A window manager minimising the window unmaps it behind JUCE's back: the component stays visible.
    ASSERT_TRUE (manager.isRenderingActive());
    ASSERT_TRUE (fmtest::setMappedBehindJuce (window, false));
    ASSERT_TRUE (fmtest::pumpUntil ([&] { return !manager.isRenderingActive(); }));
    EXPECT_TRUE (window.isVisible());

    fmtest::pumpMessages (100);
    const auto frames = manager.getFrameCount(), requested = manager.getRequestedFrameCount();
    // Requests are spread over about 300 ms with messages running in between, so each has its
    // chance to become a frame; none may.
    for (int i = 0; i < 5; ++i)
    {
        manager.requestFrame();
        fmtest::pumpMessages (60);
    }
    EXPECT_EQ (manager.getRequestedFrameCount(), requested);
    EXPECT_EQ (manager.getFrameCount(), frames);

    ASSERT_TRUE (fmtest::setMappedBehindJuce (window, true));
    // Mapping the window has to bring a frame by itself, since nothing here asks for one.
    ASSERT_TRUE (fmtest::pumpUntil ([&] { return manager.isRenderingActive() && manager.getFrameCount() > frames; }));
    EXPECT_PRED2 (near, shownPixel (15, 25), juce::Colours::red);
}

TEST_P (RenderManagerGL, StopsEveryStartedRendererOnceWhenTheWindowCloses)
{
    window.setVisible (false); // JUCE closes the context of a window that is no longer shown
    ASSERT_TRUE (fmtest::pumpUntil ([&] { return !manager.isContextAlive(); }));
    EXPECT_EQ (renderer.stops.load(), 1);
    EXPECT_EQ (renderer.starts.load(), 1);
}

TEST_P (RenderManagerGL, UnregisteringStopsTheRendererBeforeItReturns)
{
    const auto start = juce::Time::getMillisecondCounterHiRes();
    manager.unregisterNvgRenderer (&renderer);
    EXPECT_GE (juce::Time::getMillisecondCounterHiRes() - start, 20.0);
    // Read without pumping any messages: the stop has already happened on the render thread when
    // the call returns. The lower time limit above shows that the call really waits.
    EXPECT_EQ (renderer.stops.load(), 1);

    const auto renders = renderer.renders.load();
    waitForFrames (3);
    EXPECT_EQ (renderer.renders.load(), renders);
}

TEST_P (RenderManagerGL, DetachingStopsTheRenderersAndRepaintsThem)
{
    manager.detach();
    EXPECT_FALSE (manager.isContextAlive());
    EXPECT_EQ (renderer.stops.load(), 1);
    // Detaching ends the context but not the registration, which is why attaching again starts the
    // same renderer a second time without a new call to register it.
    EXPECT_EQ (manager.getNumRenderers(), 1) << "still registered";

    manager.attach (window);
    ASSERT_TRUE (fmtest::pumpUntil ([&] { return renderer.starts == 2 && renderer.renders > 0; }));
}

TEST_P (RenderManagerGLAtScaleTwo, ScissorsEachRendererToItsPixelRectangle)
{
    ASSERT_FLOAT_EQ ((float) manager.openGLContext.getRenderingScale(), 2.0f);

    const auto frame = lastFrame();
    ASSERT_GE (frame.size(), 2);
    // The window of 320 by 200 becomes 640 by 400 pixels, and the renderer at (10, 20) sized 100
    // by 50 becomes the scissor 20 40 200 100. The calls after it move the origin there and scale
    // by 2, so the renderer goes on drawing 100 by 50.
    EXPECT_EQ (frame[0], "beginFrame 640 400 2");
    const auto at = frame.indexOf ("scissor 20 40 200 100");
    ASSERT_GE (at, 0) << frame.joinIntoString ("\n");
    EXPECT_EQ (frame[at + 1], "transform 1 0 0 1 20 40");
    EXPECT_EQ (frame[at + 2], "scale 2 2");
    EXPECT_EQ (frame[at + 3], "beginPath");
    EXPECT_EQ (frame[at + 4], "rect 0 0 100 50") << "drawn in its own logical coordinates";
    EXPECT_EQ (frame[frame.size() - 1], "endFrame");

    EXPECT_PRED2 (near, shownPixel (15, 25), juce::Colours::red);
    EXPECT_PRED2 (near, shownPixel (109, 69), juce::Colours::red);
    EXPECT_PRED2 (near, shownPixel (110, 70), juce::Colours::blue);
}

using Target = cmn::GLVectorGraphics::Target;
// Becomes the last part of the test's name, where GoogleTest accepts only letters, digits and
// underscores and needs a different name for each value.
const auto targetName = [] (const ::testing::TestParamInfo<Target>& info)
{ return info.param == Target::softwareCanvas ? std::string ("Canvas") : std::string ("FrameBuffer"); };

INSTANTIATE_TEST_SUITE_P (Targets, RenderManagerGL, ::testing::Values (Target::softwareCanvas, Target::frameBuffer),
                          targetName);
INSTANTIATE_TEST_SUITE_P (Targets, RenderManagerGLAtScaleTwo,
                          ::testing::Values (Target::softwareCanvas, Target::frameBuffer), targetName);
