#include <benchmark/benchmark.h>

#include "plugin/FuzzMarlinProcessor.h"
#include "widgets/DisplayHost.h"
#include "widgets/Oscilloscope.h"
#include "widgets/SpectrumComp.h"
#include "widgets/render/GLVectorGraphics.h"
#include "widgets/render/RenderManager.h"
#include "widgets/render/VectorGraphics.h"

#include <juce_opengl/juce_opengl.h>

#include <sys/resource.h>
#include <time.h>

#include <atomic>
#include <cmath>
#include <memory>

// What the live displays cost per frame. The renderers run at the display rate (60 frames per second here), so
// "share_of_core_at_60fps" is the time per frame times 60. Sizes are the product's at its default editor size:
// the spectrum display 1000 x 446, the oscilloscope 271 x 103. A new spectrum arrives with every frame, the
// worst case (the analysers deliver about every 10 ms at 48 kHz with 512-sample blocks).
namespace
{
constexpr int spectrumWidth = 1000, spectrumHeight = 446, scopeWidth = 271, scopeHeight = 103;
constexpr double frameRate = 60.0;
constexpr int samplesPerFrame = 800; // 48 kHz / 60

// As in the tests: JUCE installs Xlib's thread support and its own X error handlers only when an application
// factory is known, and a window on a fresh virtual display needs both. The factory is never called.
const bool xSetUp = []
{
    juce::JUCEApplicationBase::createInstance = []() -> juce::JUCEApplicationBase* { return nullptr; };
    return true;
}();

/** Takes every command and draws nothing: what remains is the renderers' own work. */
struct NullVectorGraphics final : cmn::VectorGraphics
{
    void beginFrame (float, float, float) override {}
    void endFrame() override {}
    void save() override {}
    void restore() override {}
    void transform (float, float, float, float, float, float) override {}
    void scale (float, float) override {}
    void scissor (float, float, float, float) override {}
    void intersectScissor (float, float, float, float) override {}
    void beginPath() override {}
    void moveTo (float, float) override { ++points; }
    void lineTo (float, float) override { ++points; }
    void bezierTo (float, float, float, float, float, float) override { ++points; }
    void closePath() override {}
    void pathWinding (Winding) override {}
    void rect (float, float, float, float) override {}
    int createImageRGBA (int, int, const juce::uint8*) override { return 1; }
    void deleteImage (int) override {}
    void fillColour (juce::Colour) override {}
    void fillPaint (const Paint&) override {}
    void fill() override {}
    void strokeColour (juce::Colour) override {}
    void strokeWidth (float) override {}
    void stroke() override {}

    juce::int64 points = 0;
};

struct BenchHost : cmn::DisplayHost
{
    explicit BenchHost (cmn::GLVectorGraphics::Target target = cmn::GLVectorGraphics::Target::softwareCanvas)
        : manager ({},
                   [target] (juce::OpenGLContext& c) -> std::unique_ptr<cmn::VectorGraphics>
                   { return cmn::GLVectorGraphics::create (c, target); })
    {
        processor->setPlayConfigDetails (2, 2, 48000.0, samplesPerFrame);
        processor->prepareToPlay (48000.0, samplesPerFrame);
    }

    ~BenchHost() override { processor->releaseResources(); }

    cmn::RenderManager& getRenderManager() override { return manager; }
    cmn::PluginProcessor& getPluginProcessor() override { return *processor; }
    juce::Component& getDisplayRoot() override { return root; }

    /** One frame's worth of a fuzzed-looking signal through the processor: meters, scope feed, analysers. */
    void playOneFrame()
    {
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < samplesPerFrame; ++i)
            {
                const auto t = (double) (position + i) / 48000.0;
                block.setSample (ch, i, (float) (0.25 * std::sin (juce::MathConstants<double>::twoPi * 220.0 * t)));
            }
        position += samplesPerFrame;
        processor->processBlock (block, midi);
    }

    std::unique_ptr<FuzzMarlinProcessor> processor = std::make_unique<FuzzMarlinProcessor>();
    cmn::RenderManager manager; // its vector layer draws through the given target
    juce::Component root;
    juce::AudioBuffer<float> block{2, samplesPerFrame};
    juce::MidiBuffer midi;
    juce::int64 position = 0;
};

double threadCpuMs()
{
    timespec ts{};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &ts);
    return (double) ts.tv_sec * 1000.0 + (double) ts.tv_nsec / 1.0e6;
}

double processCpuMs()
{
    rusage usage{};
    getrusage (RUSAGE_SELF, &usage);
    const auto ms = [] (const timeval& t) { return (double) t.tv_sec * 1000.0 + (double) t.tv_usec / 1000.0; };
    return ms (usage.ru_utime) + ms (usage.ru_stime);
}

/** The CPU time of the measured calls on this thread, per frame and as a share of one core at 60 frames/s. */
struct FrameCpu
{
    template <typename Fn>
    void measure (Fn&& fn)
    {
        const auto t0 = threadCpuMs();
        fn();
        totalMs += threadCpuMs() - t0;
        ++frames;
    }

    void report (benchmark::State& state) const
    {
        if (frames == 0)
            return;
        const auto perFrameMs = totalMs / frames;
        state.counters["cpu_us_per_frame"] = perFrameMs * 1000.0;
        state.counters["share_of_core_at_60fps"] = perFrameMs * frameRate / 1000.0;
    }

    double totalMs = 0.0;
    int frames = 0;
};

// Feeds the analysers by hand (their threads stopped), so that every frame finds a new spectrum.
void freshSpectra (cmn::PluginProcessor& p, const juce::AudioBuffer<float>& audio)
{
    for (auto* a : {p.inputAnalyser.get(), p.outputAnalyser.get()})
    {
        a->pushSamples (audio, 2);
        while (a->processNextFrame())
        {
        }
        a->pushSamples (audio, 2); // a whole frame may need more than one block
        while (a->processNextFrame())
        {
        }
    }
}

juce::AudioBuffer<float> noise (int samples)
{
    juce::Random rng (3);
    juce::AudioBuffer<float> b (2, samples);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < samples; ++i)
            b.setSample (ch, i, rng.nextFloat() * 0.5f - 0.25f);
    return b;
}
} // namespace

//==============================================================================
// Render thread, the renderer's own work: a new spectrum each frame (arg 1) rebuilds and smooths both curves;
// without (arg 0) the last curves are drawn again. The null layer draws nothing.
static void BM_SpectrumRenderFrame (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI gui;
    BenchHost host;
    cmn::SpectrumComp display (host, {});
    auto output = display.getCurveStyle (true);
    output.strokeWidth = 4.0f;
    output.flags = 0;
    display.setCurveStyle (true, output);
    display.setSize (spectrumWidth, spectrumHeight);

    for (auto* a : {host.processor->inputAnalyser.get(), host.processor->outputAnalyser.get()})
        a->stopThread (1000);
    const auto audio = noise (4096);
    freshSpectra (*host.processor, audio);

    NullVectorGraphics vg;
    cmn::RenderContext context{&vg, nullptr};
    const bool newData = state.range (0) != 0;
    FrameCpu cpu;

    for (auto _ : state)
    {
        if (newData)
        {
            state.PauseTiming();
            freshSpectra (*host.processor, audio);
            state.ResumeTiming();
        }
        cpu.measure ([&] { display.render (context, display.getLocalBounds()); });
    }

    cpu.report (state);
    state.counters["points_per_frame"] = (double) vg.points / (double) state.iterations();
}
BENCHMARK (BM_SpectrumRenderFrame)->ArgName ("new_spectrum")->Arg (0)->Arg (1)->Unit (benchmark::kMicrosecond);

// Render thread, the oscilloscope's own work: the waveform (one segment per column, three strokes) or, in the
// compact view's analyser mode, both spectra.
static void BM_OscilloscopeRenderFrame (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI gui;
    BenchHost host;
    const bool analyserMode = state.range (0) != 0;
    Oscilloscope scope (host, analyserMode, juce::Colour (0x80a1292a), juce::Colour (0x80808080));
    scope.setSize (scopeWidth, scopeHeight);

    for (auto* a : {host.processor->inputAnalyser.get(), host.processor->outputAnalyser.get()})
        a->stopThread (1000);
    const auto audio = noise (4096);
    for (int i = 0; i < 4; ++i)
        host.playOneFrame(); // fills the scope's window

    NullVectorGraphics vg;
    cmn::RenderContext context{&vg, nullptr};
    FrameCpu cpu;

    for (auto _ : state)
    {
        if (analyserMode)
        {
            state.PauseTiming();
            freshSpectra (*host.processor, audio);
            state.ResumeTiming();
        }
        cpu.measure ([&] { scope.render (context, scope.getLocalBounds()); });
    }

    cpu.report (state);
}
BENCHMARK (BM_OscilloscopeRenderFrame)->ArgName ("analyser_mode")->Arg (0)->Arg (1)->Unit (benchmark::kMicrosecond);

// Message thread: what a repaint of each display's component layer costs (the grid and labels of the
// spectrum, the fill and grid of the oscilloscope), painted into a software image. JUCE repaints them only when
// they are invalidated, not every frame; the 60 fps share is the worst case.
static void BM_DisplayPaint (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI gui;
    BenchHost host;
    cmn::SpectrumPanel panel (host, {});
    panel.setSize (spectrumWidth + 24, spectrumHeight + 20);
    Oscilloscope scope (host, true, juce::Colour (0x80a1292a), juce::Colour (0x80808080));
    scope.setSize (scopeWidth, scopeHeight);

    juce::Component* component = state.range (0) == 0 ? static_cast<juce::Component*> (&panel) : &scope;
    juce::Image image (juce::Image::ARGB, component->getWidth(), component->getHeight(), true);

    FrameCpu cpu;
    for (auto _ : state)
    {
        cpu.measure (
            [&]
            {
                juce::Graphics g (image);
                component->paintEntireComponent (g, false);
            });
    }

    cpu.report (state);
}
BENCHMARK (BM_DisplayPaint)->ArgName ("oscilloscope")->Arg (0)->Arg (1)->Unit (benchmark::kMicrosecond);

namespace
{
/** Registered first and last: the render thread's CPU time between them is what the displays took. */
struct FrameProbe : juce::Component, cmn::IRenderer
{
    FrameProbe (std::atomic<double>& startMs, std::atomic<double>* totalMs)
        : start (startMs)
        , total (totalMs)
    {
    }

    void render (cmn::RenderContext&, const juce::Rectangle<int>&) override
    {
        if (total == nullptr)
            start = threadCpuMs();
        else
        {
            *total = *total + (threadCpuMs() - start);
            ++frames;
        }
    }

    std::atomic<double>& start;
    std::atomic<double>* total;
    std::atomic<int> frames{0};
};
} // namespace

// Both displays on a real OpenGL context in a window, a frame asked for after each step of the sine playing
// through the processor: the time per iteration is the render thread's CPU time for one frame of both displays, their
// drawing included (canvas: JUCE's software renderer and the upload; frame_buffer: JUCE's OpenGL graphics
// context, one quad per pixel run). "process_cpu_ms_per_frame" adds everything else of the process (the
// software rasteriser's threads, JUCE's component layer, the analysers). Needs a display with OpenGL 3.2 (Xvfb
// with Mesa's llvmpipe will do); skipped otherwise.
static void BM_DisplaysOnOpenGL (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI gui;
    if (juce::Desktop::getInstance().getDisplays().displays.isEmpty())
    {
        state.SkipWithError ("no display");
        return;
    }

    BenchHost host (state.range (0) == 0 ? cmn::GLVectorGraphics::Target::softwareCanvas
                                         : cmn::GLVectorGraphics::Target::frameBuffer);
    std::atomic<double> startMs{0.0}, totalMs{0.0};
    FrameProbe first (startMs, nullptr), last (startMs, &totalMs);

    juce::Component window;
    window.setBounds (0, 0, spectrumWidth + 20, spectrumHeight + scopeHeight + 30);
    window.addAndMakeVisible (first);
    first.setBounds (0, 0, 1, 1);
    host.manager.registerNvgRenderer (&first);

    cmn::SpectrumComp spectrum (host, {});
    window.addAndMakeVisible (spectrum);
    spectrum.setBounds (10, 10, spectrumWidth, spectrumHeight);
    Oscilloscope scope (host, false, juce::Colour (0x80a1292a), juce::Colour (0x80808080));
    host.manager.registerNvgRenderer (&scope);
    window.addAndMakeVisible (scope);
    scope.setBounds (10, spectrumHeight + 20, scopeWidth, scopeHeight);

    window.addAndMakeVisible (last);
    last.setBounds (1, 0, 1, 1);
    host.manager.registerNvgRenderer (&last);

    window.addToDesktop (0);
    window.setVisible (true);
    host.manager.attach (window);

    auto* mm = juce::MessageManager::getInstance();
    // Frames are drawn on request: one is asked for until it has been drawn.
    const auto waitForFrame = [&] (int frame)
    {
        const auto deadline = juce::Time::getMillisecondCounter() + 5000;
        while (last.frames < frame && juce::Time::getMillisecondCounter() < deadline)
        {
            host.manager.requestFrame();
            mm->runDispatchLoopUntil (1);
        }
        return last.frames >= frame;
    };

    if (!waitForFrame (10))
    {
        state.SkipWithError ("no OpenGL 3.2 context on this display");
        host.manager.detach();
        return;
    }

    const auto processStart = processCpuMs();
    const auto measuredStart = totalMs.load();
    const auto framesStart = last.frames.load();
    int frames = 0;
    for (auto _ : state)
    {
        host.playOneFrame();
        const auto before = totalMs.load();
        const auto frame = last.frames.load() + 1;
        if (!waitForFrame (frame))
        {
            state.SkipWithError ("frames stopped");
            break;
        }
        state.SetIterationTime ((totalMs.load() - before) / 1000.0);
        ++frames;
    }

    if (frames > 0)
    {
        const auto drawn = juce::jmax (1, last.frames.load() - framesStart);
        const auto perFrameMs = (totalMs.load() - measuredStart) / drawn;
        state.counters["cpu_us_per_frame"] = perFrameMs * 1000.0;
        state.counters["share_of_core_at_60fps"] = perFrameMs * frameRate / 1000.0;
        state.counters["process_cpu_ms_per_frame"] = (processCpuMs() - processStart) / frames;
    }
    host.manager.detach();
    window.removeFromDesktop();
}
BENCHMARK (BM_DisplaysOnOpenGL)
    ->ArgName ("frame_buffer")
    ->Arg (0)
    ->Arg (1)
    ->UseManualTime()
    ->Iterations (240)
    ->Unit (benchmark::kMicrosecond);
