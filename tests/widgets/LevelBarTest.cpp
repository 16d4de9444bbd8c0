#include <gtest/gtest.h>

#include "core/EmbeddedResources.h"
#include "support/JuceTestEnvironment.h"
#include "widgets/DisplayTestHost.h"
#include "widgets/LevelFader.h"
#include "widgets/render/RecordingVectorGraphics.h"

#include <optional>

namespace
{
using cmn::LevelFader;
using Op = cmn::RecordingVectorGraphics::Op;

juce::StringArray seq (std::initializer_list<juce::String> items)
{
    juce::StringArray result;
    for (const auto& item : items)
        result.add (item);
    return result;
}

// Keeps the bytes of every image made, and hands out handles from 1 like the recording layer does.
struct ImageKeeper final : cmn::VectorGraphics
{
    std::vector<std::vector<juce::uint8>> images;

    int createImageRGBA (int w, int h, const juce::uint8* rgba) override
    {
        images.emplace_back (rgba, rgba + (size_t) w * (size_t) h * 4);
        return (int) images.size();
    }
    void deleteImage (int) override {}

    void beginFrame (float, float, float) override {}
    void endFrame() override {}
    void save() override {}
    void restore() override {}
    void transform (float, float, float, float, float, float) override {}
    void scale (float, float) override {}
    void scissor (float, float, float, float) override {}
    void intersectScissor (float, float, float, float) override {}
    void beginPath() override {}
    void moveTo (float, float) override {}
    void lineTo (float, float) override {}
    void bezierTo (float, float, float, float, float, float) override {}
    void closePath() override {}
    void pathWinding (Winding) override {}
    void rect (float, float, float, float) override {}
    void fillColour (juce::Colour) override {}
    void fillPaint (const Paint&) override {}
    void fill() override {}
    void strokeColour (juce::Colour) override {}
    void strokeWidth (float) override {}
    void stroke() override {}
};

// A fader with bars, as the tick makes them, in the host's render manager (never attached: the test draws the
// frames itself, as the render thread would).
struct BarFixture : ::testing::Test
{
    explicit BarFixture (bool horizontal = true)
        : fader (&host.manager, horizontal)
    {
        fader.setMeterColour (meterColour);
        fader.setBounds (0, 0, horizontal ? 120 : 28, horizontal ? 28 : 120);
        fader.setLevelMeasurer (measurer);
        juce::AudioBuffer<float> block (2, 16);
        block.clear();
        measurer->measureBlock (block, 16);
        fader.updateTimer->timerCallback();
    }

    LevelFader::LevelBar& bar() { return *fader.getBar (0); }

    void start() { bar().startRendering (context); }

    juce::StringArray frame (float level, float clip = 0.0f)
    {
        bar().level = level;
        bar().clip = clip;
        vg.clear();
        bar().render (context, bar().getLocalBounds());
        return vg.describe();
    }

    int count (Op op) const
    {
        int n = 0;
        for (const auto& c : vg.getCommands())
            n += c.op == op ? 1 : 0;
        return n;
    }

    const juce::Colour meterColour{0xff3a3f47};
    const juce::String background = "fillColour ff3a3f47";
    fmtest::DisplayTestHost host;
    LevelMeasurer::Ptr measurer = new LevelMeasurer();
    LevelFader fader;
    ImageKeeper keeper;
    cmn::RecordingVectorGraphics vg{&keeper};
    cmn::RenderContext context{&vg, nullptr};
};

struct VerticalBarFixture : BarFixture
{
    VerticalBarFixture()
        : BarFixture (false)
    {
    }
};
} // namespace

TEST_F (BarFixture, BarsRegisterWithTheRenderManagerForTheirLifetime)
{
    EXPECT_EQ (fader.getNumBars(), 2);
    EXPECT_EQ (host.manager.getNumRenderers(), 2);
    EXPECT_TRUE (host.manager.isRegistered (&bar()));

    juce::AudioBuffer<float> mono (1, 16);
    mono.clear();
    measurer->measureBlock (mono, 16);
    fader.updateTimer->timerCallback();
    EXPECT_EQ (host.manager.getNumRenderers(), 1);

    fader.setLevelMeasurer (nullptr);
    EXPECT_EQ (host.manager.getNumRenderers(), 0);
    EXPECT_FALSE (host.manager.isRegistered (&fader)); // the fader itself never registers
}

TEST_F (BarFixture, TicksAskForAFrameOnlyWhenABarLooksDifferent)
{
    double now = 0.0;
    fader.meterClock.setClock ([&now] { return now += LevelFader::tickIntervalMs; }); // every tick on time
    const auto requestsForTick = [&] (std::optional<float> peak)
    {
        if (peak.has_value())
        {
            juce::AudioBuffer<float> block (2, 16);
            block.clear();
            block.setSample (0, 3, *peak);
            block.setSample (1, 3, *peak);
            measurer->measureBlock (block, 16);
        }
        const auto before = host.manager.getNumFrameRequests();
        fader.updateTimer->timerCallback();
        return host.manager.getNumFrameRequests() - before;
    };

    // The fixture measured digital silence: its floor lights nothing of a bar 96 wide (the lit part ends a pixel
    // short of the level).
    struct Step
    {
        std::optional<float> peak;
        bool request;
        const char* what;
    };
    const Step steps[] = {
        {{}, false, "nothing measured, nothing lit"},     {0.0f, false, "silence: its floor lights nothing"},
        {0.5f, true, "a peak lights the bars"},           {{}, true, "no new peak: they fall"},
        {2.0f, true, "above full scale: the clip light"},
    };
    for (const auto& step : steps)
        EXPECT_EQ (requestsForTick (step.peak) > 0, step.request) << step.what;

    // Back to nothing: no frame once nothing is lit.
    for (int i = 0; i < 400 && bar().level.load() > 0.0f; ++i)
        requestsForTick ({});
    EXPECT_EQ (requestsForTick ({}), 0);

    // The theme's meter colour: a frame when it changes, none when it stays.
    const auto before = host.manager.getNumFrameRequests();
    fader.setMeterColour (meterColour);
    EXPECT_EQ (host.manager.getNumFrameRequests(), before);
    fader.setMeterColour (juce::Colours::black);
    EXPECT_EQ (host.manager.getNumFrameRequests(), before + 1);
}

TEST_F (BarFixture, RevealsThePictureUpToTheLevelAndMakesItOncePerSize)
{
    const auto bounds = bar().getBounds();
    ASSERT_EQ (bounds, juce::Rectangle<int> (12, 5, 96, 8));
    const juce::String whole = "rect 0 0 96 8";

    // Not started: the background only, and the component paints the inside itself.
    EXPECT_EQ (frame (0.5f), seq ({"beginPath", whole, background, "fill"}));
    EXPECT_FALSE (bar().isRendering());

    start();
    EXPECT_TRUE (bar().isRendering());
    ASSERT_NE (bar().getMeterImage(), nullptr);
    EXPECT_EQ (bar().getMeterImage()->source.getWidth(), 540);

    // Level 0, and a horizontal bar whose lit part is at most one unit wide: only the background.
    EXPECT_EQ (frame (0.0f), seq ({"beginPath", whole, background, "fill"}));
    EXPECT_EQ (frame (1.0f / 96.0f), seq ({"beginPath", whole, background, "fill"}));
    EXPECT_EQ (bar().getMeterImage()->imageHandle, 0); // nothing made before a frame with something lit

    // Half way: the picture is made at the bar's size and shown through a scissor over the lit part.
    const auto first = frame (0.5f);
    EXPECT_EQ (first,
               seq ({"beginPath", whole, background, "fill", "save", "intersectScissor 0 0 47 8", "createImage 96 8 #1",
                     "beginPath", whole, "fillPaint imagePattern #1 0 0 96 8 0 1", "fill", "restore"}));
    EXPECT_EQ (bar().getMeterImage()->scaled.getWidth(), 96);

    // The next frame at the same size makes nothing; above 1 counts as 1 (W - 1 units lit).
    const auto second = frame (1.7f);
    EXPECT_EQ (count (Op::createImage), 0);
    EXPECT_TRUE (second.contains ("intersectScissor 0 0 95 8"));

    // A new size: the old image goes, the picture is resampled and made again on the next lit frame.
    bar().setSize (120, 8);
    frame (0.0f);
    EXPECT_EQ (count (Op::createImage), 0);
    const auto resized = frame (0.25f);
    EXPECT_TRUE (resized.contains ("deleteImage #1"));
    EXPECT_TRUE (resized.contains ("createImage 120 8 #2"));
    EXPECT_TRUE (resized.contains ("fillPaint imagePattern #2 0 0 120 8 0 1"));
    EXPECT_TRUE (resized.contains ("intersectScissor 0 0 29 8"));
}

TEST_F (BarFixture, TheImageIsTheMeterPictureResampledInRgbaOrder)
{
    start();
    frame (0.5f);
    ASSERT_EQ (keeper.images.size(), 1u);
    const auto& bytes = keeper.images[0];
    ASSERT_EQ (bytes.size(), 96u * 8u * 4u);

    // The low end is olive green, the high end amber; the top row lighter than the bottom; all opaque.
    auto pixel = [&] (int x, int y)
    {
        const auto* p = bytes.data() + ((size_t) y * 96 + (size_t) x) * 4;
        return juce::Colour (p[0], p[1], p[2], p[3]);
    };
    const auto low = pixel (2, 4), high = pixel (93, 4);
    EXPECT_EQ (low.getAlpha(), 255);
    EXPECT_GT (low.getGreen(), low.getRed());
    EXPECT_GT (low.getGreen(), low.getBlue() + 60);
    EXPECT_GT (high.getRed(), 190);
    EXPECT_GT (high.getRed(), high.getBlue() + 100);
    EXPECT_GT (pixel (48, 0).getBrightness(), pixel (48, 7).getBrightness());

    const auto expected = cmn::loadEmbeddedImage (cmn::EmbeddedImage::meterHorizontal).getPixelAt (270, 7);
    EXPECT_NEAR (pixel (48, 4).getRed(), expected.getRed(), 12);
    EXPECT_NEAR (pixel (48, 4).getGreen(), expected.getGreen(), 12);
    EXPECT_NEAR (pixel (48, 4).getBlue(), expected.getBlue(), 12);
}

TEST_F (BarFixture, TheClipStripIsDrawnWhileTheLightIsAboveHalf)
{
    const juce::StringArray strip{"beginPath", "rect 92 0 4 8", "fillColour ffff0000", "fill"};
    start();

    auto lines = frame (0.0f, 0.51f); // also when nothing is lit
    lines.removeRange (0, 4);
    EXPECT_EQ (lines, strip);

    lines = frame (0.8f, 1.0f);
    EXPECT_EQ (lines[lines.size() - 5], "restore");
    lines.removeRange (0, lines.size() - 4);
    EXPECT_EQ (lines, strip);

    EXPECT_FALSE (frame (0.8f, 0.5f).contains ("fillColour ffff0000"));

    // A bar narrower than the strip is all strip.
    bar().setSize (3, 8);
    lines = frame (0.0f, 1.0f);
    EXPECT_TRUE (lines.contains ("rect 0 0 3 8"));
}

TEST_F (BarFixture, StoppingDropsThePictureAndStartingAgainRemakesIt)
{
    start();
    frame (0.5f);
    vg.clear();
    bar().stopRendering (context);
    EXPECT_EQ (vg.describe(), seq ({"deleteImage #1"}));
    EXPECT_EQ (bar().getMeterImage(), nullptr);
    EXPECT_FALSE (bar().isRendering());

    // Without a picture record: background only, no clip strip.
    EXPECT_EQ (frame (0.5f, 1.0f).size(), 4);

    start();
    const auto again = frame (0.5f);
    EXPECT_TRUE (again.contains ("createImage 96 8 #2"));

    // Without a vector context nothing starts and nothing is drawn.
    cmn::RenderContext none;
    bar().stopRendering (context);
    bar().startRendering (none);
    EXPECT_FALSE (bar().isRendering());
    bar().render (none, {});
}

TEST_F (VerticalBarFixture, AVerticalBarFillsFromTheBottomWithTheStripOnTop)
{
    // 28 x 120 fader: the thumb is the slider's width long, so the bar area is (3, 14, 22, 92).
    ASSERT_EQ (fader.getNumBars(), 2);
    const auto bounds = bar().getBounds();
    EXPECT_EQ (bounds, juce::Rectangle<int> (5, 14, 8, 92));

    start();
    ASSERT_EQ (bar().getMeterImage()->source.getHeight(), 540);
    const auto lines = frame (0.25f, 1.0f);
    EXPECT_TRUE (lines.contains ("intersectScissor 0 69 8 23"));
    EXPECT_TRUE (lines.contains ("createImage 8 92 #1"));
    EXPECT_EQ (lines[lines.size() - 3], "rect 0 0 8 4");
}

TEST_F (BarFixture, ThePaintLeavesTheInsideToTheRenderThreadWhileItDraws)
{
    auto& b = bar();
    // Painted over a transparent image: what the component layer puts on top of the vector layer.
    auto paintBar = [&b]
    {
        juce::Image image (juce::Image::ARGB, b.getWidth(), b.getHeight(), true);
        juce::Graphics g (image);
        b.paintEntireComponent (g, false);
        return image;
    };
    auto image = paintBar();
    EXPECT_EQ (image.getPixelAt (10, 4), meterColour);
    EXPECT_EQ (image.getPixelAt (0, 4), meterColour.darker (0.5f));
    EXPECT_EQ (image.getPixelAt (95, 4), meterColour.brighter (0.1f));

    start();
    image = paintBar();
    EXPECT_EQ (image.getPixelAt (10, 4).getAlpha(), 0); // untouched
    EXPECT_EQ (image.getPixelAt (10, 0), meterColour.darker (0.5f));
    EXPECT_EQ (image.getPixelAt (10, 7), meterColour.brighter (0.1f));
}
