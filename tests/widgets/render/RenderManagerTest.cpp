#include <gtest/gtest.h>

#include "support/JuceTestEnvironment.h"
#include "widgets/render/GLVectorGraphics.h"
#include "widgets/render/RecordingVectorGraphics.h"
#include "widgets/render/RenderManager.h"

#include <juce_opengl/juce_opengl.h>

#include <atomic>
#include <limits>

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

    ~TestRenderer() override { manager.unregisterNvgRenderer (this); }

    void startRendering (cmn::RenderContext&) override
    {
        ++starts;
        startFrame = manager.getFrameCount();
    }

    void render (cmn::RenderContext& rc, const juce::Rectangle<int>& visible) override
    {
        if (renders++ == 0)
            firstRenderFrame = manager.getFrameCount();
        lastVisibleWidth = visible.getWidth();
        rc.vg->beginPath();
        rc.vg->rect (0.0f, 0.0f, width, height);
        rc.vg->fillColour (colour);
        rc.vg->fill();
    }

    void stopRendering (cmn::RenderContext&) override { ++stops; }

    void resized() override
    {
        width = (float) getWidth();
        height = (float) getHeight();
    }

    cmn::RenderManager& manager;
    juce::Colour colour;
    std::atomic<float> width{0.0f}, height{0.0f};
    std::atomic<int> starts{0}, stops{0}, renders{0}, lastVisibleWidth{-1};
    std::atomic<juce::int64> startFrame{-1}, firstRenderFrame{-1};
};

struct PlainComponent : juce::Component
{
};

// A component painting something over the vector layer (JUCE's component layer is drawn last).
struct Marker : juce::Component
{
    void paint (juce::Graphics& g) override { g.fillAll (juce::Colours::lime); }
};

struct Background : juce::Component
{
    void paint (juce::Graphics& g) override { g.fillAll (juce::Colours::blue); }
};

// Edge coverage may leave a pixel a step short of the full colour.
bool near (juce::Colour a, juce::Colour b)
{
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

    struct Forgetful : juce::Component, cmn::IRenderer
    {
    };
    auto forgetful = std::make_unique<Forgetful>();
    target.addAndMakeVisible (*forgetful);
    manager.registerNvgRenderer (forgetful.get());
    ASSERT_TRUE (manager.isRegistered (forgetful.get()));

    const auto start = juce::Time::getMillisecondCounterHiRes();
    forgetful.reset(); // never unregistered: the manager hears of it from the component's destructor
    EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - start, 1000.0);
    EXPECT_EQ (manager.getNumRenderers(), 0);

    manager.detach();
    EXPECT_FALSE (manager.isAttached());
}

//==============================================================================
// The manager on a real OpenGL context: a window on the virtual display, drawn by Mesa's software renderer.
// The renderer sits in a holder that fills the window, so that it can be hidden through a parent.
class RenderManagerGL : public ::testing::Test
{
protected:
    explicit RenderManagerGL (float displayScale = 1.0f)
        : scale (displayScale)
    {
    }

    void SetUp() override
    {
        juce::Desktop::getInstance().setGlobalScaleFactor (scale);

        window.setBounds (40, 40, 320, 200);
        window.addAndMakeVisible (holder);
        holder.setBounds (window.getLocalBounds());
        holder.addAndMakeVisible (renderer);
        renderer.setBounds (10, 20, 100, 50);
        holder.addAndMakeVisible (marker);
        marker.setBounds (30, 30, 10, 10); // over the renderer
        manager.registerNvgRenderer (&renderer);

        window.addToDesktop (0);
        window.setVisible (true);
        manager.attach (window);

        if (!fmtest::pumpUntil ([this] { return manager.hasVectorContext() && renderer.renders > 2; }, 15000))
            GTEST_SKIP() << "no OpenGL 3.2 context on this display";
    }

    void TearDown() override
    {
        manager.detach();
        window.removeFromDesktop();
        juce::Desktop::getInstance().setGlobalScaleFactor (1.0f);
    }

    bool waitForFrames (int count)
    {
        const auto target = manager.getFrameCount() + count;
        return fmtest::pumpUntil ([&] { return manager.getFrameCount() >= target; }, 10000);
    }

    template <typename Fn>
    void onRenderThread (Fn&& fn)
    {
        manager.openGLContext.executeOnGLThread ([&fn] (juce::OpenGLContext&) { fn(); }, true);
    }

    // The pixel shown at a logical position of the window: vector layer and component layer together.
    juce::Colour shownPixel (int x, int y)
    {
        waitForFrames (2);
        juce::uint8 rgba[4] = {};
        onRenderThread (
            [&]
            {
                using namespace juce::gl;
                GLint viewport[4] = {};
                glGetIntegerv (GL_VIEWPORT, viewport);
                glReadBuffer (GL_BACK);
                const auto px = (int) ((float) x * scale), py = (int) ((float) y * scale);
                glReadPixels (px, viewport[3] - 1 - py, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
            });
        return juce::Colour (rgba[0], rgba[1], rgba[2], rgba[3]);
    }

    juce::StringArray lastFrame()
    {
        juce::StringArray lines;
        onRenderThread ([&] { lines = recording.load()->describe(); });
        return lines;
    }

    const float scale;
    std::atomic<cmn::RecordingVectorGraphics*> recording{nullptr};
    cmn::RenderManager manager{{},
                               [this] (juce::OpenGLContext& context) -> std::unique_ptr<cmn::VectorGraphics>
                               {
                                   auto gl = cmn::GLVectorGraphics::create (context);
                                   if (gl == nullptr)
                                       return {};
                                   auto rec = std::make_unique<cmn::RecordingVectorGraphics> (std::move (gl));
                                   rec->clearOnBeginFrame = true;
                                   recording = rec.get();
                                   return rec;
                               }};
    Background window;
    PlainComponent holder;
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

TEST_F (RenderManagerGL, StartsARendererInOneFrameAndDrawsItFromTheNext)
{
    EXPECT_EQ (renderer.starts.load(), 1);
    EXPECT_EQ (renderer.stops.load(), 0);
    EXPECT_EQ (renderer.firstRenderFrame.load(), renderer.startFrame.load() + 1);
    EXPECT_EQ (renderer.lastVisibleWidth.load(), 100);

    // A renderer registered while frames run is started by the next pass and drawn from the one after.
    TestRenderer late (manager, juce::Colours::yellow);
    holder.addAndMakeVisible (late);
    late.setBounds (200, 20, 50, 50);
    manager.registerNvgRenderer (&late);
    ASSERT_TRUE (fmtest::pumpUntil ([&] { return late.renders > 0; }));
    EXPECT_EQ (late.firstRenderFrame.load(), late.startFrame.load() + 1);
}

TEST_F (RenderManagerGL, TheFillShowsUnderJucesComponentLayer)
{
    EXPECT_PRED2 (near, shownPixel (15, 25), juce::Colours::red) << "the renderer's fill";
    EXPECT_PRED2 (near, shownPixel (35, 35), juce::Colours::lime) << "a component painted over it";
    EXPECT_PRED2 (near, shownPixel (200, 150), juce::Colours::blue) << "the window around it";
    EXPECT_PRED2 (near, shownPixel (109, 69), juce::Colours::red) << "its last pixel";
    EXPECT_PRED2 (near, shownPixel (110, 70), juce::Colours::blue) << "and the next one";
}

TEST_F (RenderManagerGL, StopsWhenHiddenAndStartsAgainWhenShown)
{
    renderer.setVisible (false);
    ASSERT_TRUE (fmtest::pumpUntil ([&] { return renderer.stops == 1; }));
    const auto renders = renderer.renders.load();
    waitForFrames (3);
    EXPECT_EQ (renderer.renders.load(), renders);

    renderer.setVisible (true);
    ASSERT_TRUE (fmtest::pumpUntil ([&] { return renderer.renders > renders; }));
    EXPECT_EQ (renderer.starts.load(), 2);
}

TEST_F (RenderManagerGL, DrawsNothingWhileHiddenThroughAParent)
{
    holder.setVisible (false); // the renderer's own flag stays on: it stays started but is not shown
    waitForFrames (3);
    const auto renders = renderer.renders.load();
    waitForFrames (3);
    EXPECT_EQ (renderer.renders.load(), renders);
    EXPECT_EQ (renderer.stops.load(), 0);
    EXPECT_PRED2 (near, shownPixel (15, 25), juce::Colours::blue) << "the window's own paint is all there is";

    holder.setVisible (true);
    ASSERT_TRUE (fmtest::pumpUntil ([&] { return renderer.renders > renders; }));
}

TEST_F (RenderManagerGL, StopsEveryStartedRendererOnceWhenTheWindowCloses)
{
    window.setVisible (false); // JUCE closes the context of a window that is no longer shown
    ASSERT_TRUE (fmtest::pumpUntil ([&] { return !manager.isContextAlive(); }));
    EXPECT_EQ (renderer.stops.load(), 1);
    EXPECT_EQ (renderer.starts.load(), 1);
}

TEST_F (RenderManagerGL, UnregisteringStopsTheRendererBeforeItReturns)
{
    const auto start = juce::Time::getMillisecondCounterHiRes();
    manager.unregisterNvgRenderer (&renderer);
    EXPECT_GE (juce::Time::getMillisecondCounterHiRes() - start, 20.0);
    EXPECT_EQ (renderer.stops.load(), 1);

    const auto renders = renderer.renders.load();
    waitForFrames (3);
    EXPECT_EQ (renderer.renders.load(), renders);
}

TEST_F (RenderManagerGL, DetachingStopsTheRenderersAndRepaintsThem)
{
    manager.detach();
    EXPECT_FALSE (manager.isContextAlive());
    EXPECT_EQ (renderer.stops.load(), 1);
    EXPECT_EQ (manager.getNumRenderers(), 1) << "still registered";

    manager.attach (window);
    ASSERT_TRUE (fmtest::pumpUntil ([&] { return renderer.starts == 2 && renderer.renders > 0; }));
}

TEST_F (RenderManagerGLAtScaleTwo, ScissorsEachRendererToItsPixelRectangle)
{
    ASSERT_FLOAT_EQ ((float) manager.openGLContext.getRenderingScale(), 2.0f);

    const auto frame = lastFrame();
    ASSERT_GE (frame.size(), 2);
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
