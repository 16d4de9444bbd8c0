#include <gtest/gtest.h>

#include "core/EmbeddedResources.h"
#include "look/LookTestSupport.h"
#include "support/JuceTestEnvironment.h"
#include "support/SyntheticMouse.h"
#include "widgets/CPUMeter.h"
#include "widgets/LevelFader.h"
#include "widgets/render/FrameWaits.h"
#include "widgets/render/RenderManager.h"

#include <juce_opengl/juce_opengl.h>

#include <cmath>

namespace
{
using cmn::LevelFader;

// A strip like the editor's status bar on a real OpenGL context (Mesa's software renderer under Xvfb): the input
// and output faders with live signal and the CPU meter between them, in the Default theme.
struct StatusStrip : juce::Component
{
    void paint (juce::Graphics& g) override
    {
        g.fillAll (findColour (cmn::ThemeColourId::toolbarBackground));
        g.setColour (findColour (cmn::ThemeColourId::outline));
        g.fillRect (0, getHeight() - 32, getWidth(), 1);
    }
};

struct FadersOnGL : fmtest::LookFixture, private juce::Timer
{
    static constexpr int width = 420, height = 230;

    void SetUp() override
    {
        applyStoredTheme ("Default");
        window.setBounds (60, 60, width, height);
        const auto meterColour = colour (cmn::ThemeColourId::toolbarBackground).contrasting (0.1f);
        for (auto* f : {&input, &output})
        {
            window.addAndMakeVisible (*f);
            f->setMeterColour (meterColour);
        }
        input.volumeSlider->textPrefix = "Inp: ";
        output.volumeSlider->textPrefix = "Out: ";
        input.setBounds (11, height - 30, 120, 28);
        output.setBounds (width - 131, height - 30, 120, 28);
        window.addAndMakeVisible (cpu);
        cpu.setBounds (width - 131 - 11 - 56, height - 32, 56, 32);

        input.setLevelMeasurer (inputLevels);
        output.setLevelMeasurer (outputLevels);
        output.volumeSlider->setValue (LevelFader::positionOfLevel (-4.0f)); // leaves the clip strip in view

        window.addToDesktop (0);
        window.setVisible (true);
        manager.attach (window);

        startTimer (10); // the audio side: a block every 10 ms
        if (!fmtest::pumpFramesUntil (manager,
                                      [this] { return manager.hasVectorContext() && manager.getFrameCount() > 3; }))
            GTEST_SKIP() << "no OpenGL 3.2 context on this display";
    }

    void TearDown() override
    {
        stopTimer();
        manager.detach();
        window.removeFromDesktop();
    }

    // A 220 Hz sine per channel at the given peaks.
    void timerCallback() override
    {
        auto feed = [this] (LevelMeasurer& m, float left, float right)
        {
            juce::AudioBuffer<float> block (2, 441);
            for (int i = 0; i < block.getNumSamples(); ++i)
            {
                const auto s = std::sin (phase + juce::MathConstants<float>::twoPi * 220.0f * (float) i / 44100.0f);
                block.setSample (0, i, left * s);
                block.setSample (1, i, right * s);
            }
            m.measureBlock (block, block.getNumSamples());
        };
        feed (*inputLevels, inputPeaks[0], inputPeaks[1]);
        feed (*outputLevels, outputPeaks[0], outputPeaks[1]);
        phase += juce::MathConstants<float>::twoPi * 220.0f * 441.0f / 44100.0f;
    }

    bool waitForFrames (int count) { return fmtest::waitForFrames (manager, count); }

    // The whole window as shown: the vector layer with JUCE's component layer over it.
    juce::Image grabWindow()
    {
        waitForFrames (3);
        juce::Image image (juce::Image::ARGB, width, height, true);
        manager.openGLContext.executeOnGLThread (
            [&] (juce::OpenGLContext&)
            {
                using namespace juce::gl;
                GLint viewport[4] = {};
                glGetIntegerv (GL_VIEWPORT, viewport);
                std::vector<juce::uint8> rgba ((size_t) width * (size_t) height * 4);
                glReadBuffer (GL_BACK);
                glReadPixels (0, viewport[3] - height, width, height, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
                for (int y = 0; y < height; ++y)
                    for (int x = 0; x < width; ++x)
                    {
                        const auto* p = rgba.data() + ((size_t) (height - 1 - y) * (size_t) width + (size_t) x) * 4;
                        image.setPixelAt (x, y, juce::Colour (p[0], p[1], p[2], (juce::uint8) 255));
                    }
            },
            true);
        return image;
    }

    // Saved for a look when FM_SCREENSHOT_DIR names a folder.
    static void keep (const juce::Image& image, const juce::String& name)
    {
        const auto folder = juce::SystemStats::getEnvironmentVariable ("FM_SCREENSHOT_DIR", {});
        if (folder.isEmpty())
            return;
        juce::File file (juce::File (folder).getChildFile (name));
        file.deleteFile();
        juce::FileOutputStream out (file);
        juce::PNGImageFormat().writeImageToStream (image, out);
    }

    cmn::RenderManager manager;
    StatusStrip window;
    cmn::HorzLevelFader input{&window, &manager}, output{&window, &manager};
    double load = 0.23;
    cmn::CPUMeter cpu{window, [this] { return load; }};
    LevelMeasurer::Ptr inputLevels = new LevelMeasurer(), outputLevels = new LevelMeasurer();
    float inputPeaks[2] = {0.5f, 0.25f}; // -6 and -12 dB
    float outputPeaks[2] = {0.7f, 2.2f}; // -3 dB, and +6.8 dB: the clip light
    float phase = 0.0f;
};

juce::Colour meterPictureAt (float fraction, int row)
{
    const auto picture = cmn::loadEmbeddedImage (cmn::EmbeddedImage::meterHorizontal);
    return picture.getPixelAt (juce::jlimit (0, 539, (int) (fraction * 540.0f)), row);
}

bool near (juce::Colour a, juce::Colour b, int tolerance)
{
    return std::abs (a.getRed() - b.getRed()) <= tolerance && std::abs (a.getGreen() - b.getGreen()) <= tolerance &&
           std::abs (a.getBlue() - b.getBlue()) <= tolerance;
}
} // namespace

TEST_F (FadersOnGL, BarsShowTheSignalOnTheOpenGLLayerUnderTheThumbs)
{
    ASSERT_TRUE (fmtest::pumpUntil ([&] { return input.getNumBars() == 2 && output.getNumBars() == 2; }));
    ASSERT_TRUE (
        fmtest::pumpUntil ([&] { return input.getBar (0)->isRendering() && output.getBar (1)->isRendering(); }));
    EXPECT_EQ (manager.getNumRenderers(), 4);
    // Let the CPU meter show its first value.
    ASSERT_TRUE (fmtest::pumpUntil ([&] { return cpu.getButtonText() == "23%"; }));

    const auto shot = grabWindow();
    keep (shot, "level_faders.png");

    const auto meterColour = input.getMeterColour();
    const auto leftBar = input.getBar (0)->getBounds() + input.getPosition();
    const auto level = input.getBar (0)->level.load();
    EXPECT_NEAR (level, LevelFader::positionOfLevel (-6.02f), 0.03f);

    // Inside the lit part the meter picture shows (resampled to the bar), beyond it the meter colour.
    const auto y = leftBar.getCentreY();
    const auto litX = leftBar.getX() + juce::roundToInt (level * 0.3f * (float) leftBar.getWidth());
    const auto shown = shot.getPixelAt (litX, y);
    EXPECT_PRED3 (near, shown, meterPictureAt (0.3f * level, 7), 24) << shown.toString();
    EXPECT_GT (shown.getGreen(), shown.getRed());
    const auto unlitX = leftBar.getX() + juce::roundToInt (0.95f * (float) leftBar.getWidth());
    EXPECT_PRED3 (near, shot.getPixelAt (unlitX, y), meterColour, 3);

    // The bevel is painted over the vector layer.
    EXPECT_PRED3 (near, shot.getPixelAt (leftBar.getX() + 20, leftBar.getY()), meterColour.darker (0.5f), 3);

    // The output's right channel clips: the red strip at its high end, and its picture reaches the top.
    const auto rightBar = output.getBar (1)->getBounds() + output.getPosition();
    EXPECT_EQ (output.getBar (1)->clip.load(), 1.0f);
    EXPECT_PRED3 (near, shot.getPixelAt (rightBar.getRight() - 2, rightBar.getCentreY()), juce::Colours::red, 3);
    EXPECT_GT (shot.getPixelAt (rightBar.getRight() - 8, rightBar.getCentreY()).getRed(), 180);
    EXPECT_NE (output.getBar (0)->clip.load(), 1.0f);

    // The thumbs sit over the bars: the input's at 0 dB with its cream centre line.
    const auto thumbX =
        input.getX() + juce::roundToInt (input.volumeSlider->getPositionOfValue (LevelFader::unityPosition));
    EXPECT_GT (shot.getPixelAt (thumbX, input.getBounds().getCentreY()).getBrightness(), 0.75f) << "cream line";
}

TEST_F (FadersOnGL, TheCpuCallOutShowsItsGraphsOverTheStrip)
{
    // Four minutes of a load wandering between about 10 % and 40 %.
    for (int i = 0; i < 480; ++i)
    {
        load = 0.25 + 0.12 * std::sin (i * 0.05) + 0.03 * std::sin (i * 0.7);
        cpu.getUpdateTimer().timerCallback();
        if (i % 2 == 1)
            cpu.timerCallback();
    }
    // A call-out closes itself while its application is not in front, as it does when a person switches away.
    const auto openCallOut = [&]
    {
        window.toFront (true);
        fmtest::pumpUntil ([] { return juce::Process::isForegroundProcess(); }, 10000);
        fmtest::clickMouse (cpu, {20, 16});
    };
    openCallOut();
    ASSERT_TRUE (cpu.isCallOutOpen());
    ASSERT_TRUE (fmtest::pumpUntil ([&] { return input.getNumBars() == 2; }));
    if (!cpu.isCallOutOpen())
        openCallOut();
    juce::Component::SafePointer<juce::CallOutBox> box (cpu.getCallOut());
    ASSERT_NE (box.getComponent(), nullptr);
    const auto shot = grabWindow();
    keep (shot, "cpu_call_out.png");
    ASSERT_NE (box.getComponent(), nullptr);

    const auto popupArea = box->getBounds();
    EXPECT_GE (popupArea.getWidth(), 212);
    EXPECT_TRUE (window.getLocalBounds().contains (popupArea));
    // The graph's track colour shows inside the call-out.
    auto* popup = dynamic_cast<cmn::CPUMeter::CPUMeterPopup*> (box->getChildComponent (0));
    ASSERT_NE (popup, nullptr);
    const auto graphTopLeft = window.getLocalPoint (popup->recentGraph.get(), juce::Point<int> (10, 10));
    EXPECT_PRED3 (near, shot.getPixelAt (graphTopLeft.x, graphTopLeft.y), colour (cmn::ThemeColourId::levelMeterTrack),
                  3);

    box->dismiss();
    ASSERT_TRUE (fmtest::pumpUntil ([&] { return !cpu.isCallOutOpen(); }));
}
