/*
 * Checks the editor as a whole: what a snapshot of it shows, where the knob panel stays as the
 * window is resized, what the oscilloscope and spectrum displays are connected to, and how the
 * compact view swaps in a smaller panel. Each fixture test gets a processor with the default chain
 * and a new editor. The oscilloscope is fed by running blocks through the processor, and its
 * drawing is checked as a recorded list of calls.
 */
#include <gtest/gtest.h>

#include "editor/EditorTestFixture.h"
#include "editor/PluginControlPanelCompact.h"
#include "widgets/Oscilloscope.h"
#include "widgets/SpectrumComp.h"
#include "widgets/render/RecordingVectorGraphics.h"

using fmtest::EditorFixture;

// Set FM_EDITOR_SNAPSHOT to a .png path to keep the rendered editor for a look.
TEST_F (EditorFixture, RendersThePanelPictureWithItsControls)
{
    // At scale 1 one image pixel is one editor unit, so panelArea, converted into the editor's
    // coordinates, can index the image directly.
    const auto image = editor->createComponentSnapshot (editor->getLocalBounds(), true, 1.0f);
    const auto panelArea = editor->getLocalArea (&panel(), panel().getLocalBounds());
    const auto plain = image.getPixelAt (5, 5);

    // Inside the panel the picture is drawn, not the editor's background.
    int pictured = 0;
    for (int y = panelArea.getY(); y < panelArea.getBottom(); y += 16)
        for (int x = panelArea.getX(); x < panelArea.getRight(); x += 16)
            pictured += image.getPixelAt (x, y) != plain ? 1 : 0;
    // For a 1024 by 256 panel the grid has 64 * 16 = 1024 samples and the limit is 1024 * 9 / 10 =
    // 921, so some picture pixels may match the background colour.
    EXPECT_GT (pictured, (panelArea.getWidth() / 16) * (panelArea.getHeight() / 16) * 9 / 10);

    // No control fell back to the blue box of a missing picture.
    for (int y = 0; y < image.getHeight(); y += 2)
        for (int x = 0; x < image.getWidth(); x += 2)
            ASSERT_NE (image.getPixelAt (x, y), juce::Colour (juce::Colours::blue)) << x << "," << y;

    if (const auto path = juce::SystemStats::getEnvironmentVariable ("FM_EDITOR_SNAPSHOT", {}); path.isNotEmpty())
    {
        juce::File file (path);
        // FileOutputStream appends to a file that exists, so an earlier picture has to go first.
        file.deleteFile();
        juce::FileOutputStream out (file);
        EXPECT_TRUE (juce::PNGImageFormat().writeImageToStream (image, out));
    }
}

TEST_F (EditorFixture, PanelKeepsItsSizeAndItsPlaceInTheMainPanelAsTheEditorResizes)
{
    struct Size
    {
        int w, h;
    };
    auto& shell = dynamic_cast<cmn::PluginEditor&> (*editor);
    auto* frame = shell.getControlPanelFrame();
    ASSERT_NE (frame, nullptr);
    for (const auto size : {Size{1200, 800}, Size{1144, 456}, Size{1920, 1080}, Size{2400, 500}})
    {
        editor->setSize (size.w, size.h);
        const auto b = editor->getLocalArea (&panel(), panel().getLocalBounds());
        const auto main = shell.getMainPanel()->getBounds();
        EXPECT_EQ (b.getWidth(), 1024) << size.w << "x" << size.h;
        EXPECT_EQ (b.getHeight(), 256) << size.w << "x" << size.h;
        // The frame centred at the top of the main panel, the place a fresh state names.
        EXPECT_LE (std::abs (frame->getBounds().getCentreX() - main.getCentreX()), 1) << size.w << "x" << size.h;
        EXPECT_EQ (frame->getY(), main.getY()) << size.w << "x" << size.h;
        EXPECT_TRUE (main.contains (frame->getBounds())) << size.w << "x" << size.h;

        // Resizing must not rescale the panel's contents either; one control stands for its inner
        // layout.
        EXPECT_EQ (panel().getControls()[0]->getBounds(), juce::Rectangle<int> (405, 46, 86, 86)) << "gain";
    }
}

TEST_F (EditorFixture, OscilloscopeShowsTheProcessedSignal)
{
    auto* scope = panel().getOscilloscope();
    ASSERT_NE (scope, nullptr);
    EXPECT_FALSE (scope->isAnalyserMode()) << "the normal view shows the waveform";
    EXPECT_EQ (scope->getBounds(), juce::Rectangle<int> (99, 68, 271, 103));
    auto& fmEditor = dynamic_cast<FuzzMarlinEditor&> (*editor);
    EXPECT_TRUE (fmEditor.getRenderManager().isRegistered (scope));
    {
        // The code that fills the buffer can run on the audio thread, so the reads here hold the
        // scope's lock.
        const juce::ScopedLock sl (scope->lock);
        EXPECT_EQ (scope->buffer.getNumSamples(), 0) << "nothing played yet";
    }

    processor->setPlayConfigDetails (2, 2, 48000.0, 512);
    processor->prepareToPlay (48000.0, 512);
    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;
    for (int block = 0, offset = 0; block < 20; ++block, offset += 512)
    {
        // offset + i runs on across blocks, so the sine has no jump at block edges. The 20 blocks
        // make 10240 samples, more than ten windows of 959, and the buffer still holds just one
        // window.
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 512; ++i)
                buffer.setSample (
                    ch, i,
                    0.3f * std::sin (juce::MathConstants<float>::twoPi * 110.0f * (float) (offset + i) / 48000.0f));
        processor->processBlock (buffer, midi);
    }

    {
        const juce::ScopedLock sl (scope->lock);
        ASSERT_EQ (scope->buffer.getNumSamples(), 959) << "one 20 ms window at 48 kHz";
        EXPECT_GT (scope->buffer.findMinMax (0, 0, 959).getEnd(), 0.01f);
    }

    // What a frame draws of it: the background, then the trace stroked three times.
    cmn::RecordingVectorGraphics vg;
    // The recorder takes the place of the real drawing backend and keeps the names of the calls,
    // so this needs no OpenGL context.
    cmn::RenderContext context{&vg, nullptr};
    scope->render (context, scope->getLocalBounds());
    const auto ops = vg.ops();
    // 6 opening calls, 271 line segments and 3 strokes of 3 calls each add up to 286.
    ASSERT_EQ (ops.size(), 6 + 271 + 9) << "one segment per pixel column of the 271 px display";
    EXPECT_EQ (juce::StringArray (ops.begin(), 6).joinIntoString (" "),
               "beginPath rect fillColour fill beginPath moveTo");
    EXPECT_EQ (juce::StringArray (ops.end() - 9, 9).joinIntoString (" "),
               "strokeColour strokeWidth stroke strokeColour strokeWidth stroke strokeColour strokeWidth stroke");
    processor->releaseResources();
}

TEST_F (EditorFixture, SpectrumDisplayShowsBothAnalysersInTheProductsStyle)
{
    auto& fmEditor = dynamic_cast<FuzzMarlinEditor&> (*editor);
    auto* panel = fmEditor.getSpectrumPanel();
    ASSERT_NE (panel, nullptr);
    auto* display = panel->getDisplay();
    ASSERT_NE (display, nullptr);

    EXPECT_TRUE (fmEditor.getRenderManager().isRegistered (display));
    EXPECT_EQ (fmEditor.getRenderManager().getNumRenderers(), 2) << "the spectrum display and the oscilloscope";
    EXPECT_EQ (processor->inputAnalyser->getNumClients(), 1);
    EXPECT_EQ (processor->outputAnalyser->getNumClients(), 1);

    // false asks for the input curve and true for the output curve. Colours are ARGB: 0xbf808080
    // is a grey with alpha 191 of 255, about 75 %.
    const auto input = display->getCurveStyle (false);
    EXPECT_EQ (input.strokeColour, juce::Colour (0xbf808080));
    EXPECT_EQ (input.fillColour, juce::Colour (0x80808080));
    EXPECT_FLOAT_EQ (input.strokeWidth, 2.0f);
    EXPECT_EQ (input.flags, 10);
    const auto output = display->getCurveStyle (true);
    EXPECT_EQ (output.strokeColour, juce::Colour (0x80a1292a));
    EXPECT_FLOAT_EQ (output.strokeWidth, 4.0f);
    EXPECT_EQ (output.flags, 0);

    // At the default size the plot is tall enough for a label every 6 dB.
    EXPECT_GT (display->getPlotArea().getHeight(), 360);
    EXPECT_LE (display->getPlotArea().getHeight(), 720);

    // Destroying the editor here, ahead of TearDown, shows that the display signs off from both
    // analysers, which the processor keeps. The pointers panel and display must not be used from
    // here on.
    editor.reset();
    EXPECT_EQ (processor->inputAnalyser->getNumClients(), 0);
    EXPECT_EQ (processor->outputAnalyser->getNumClients(), 0);
}

// The position is a static calculation, so no editor is built. (1200 - 983) / 2 is 108.5 on paper
// and has to come out as 108, not 109. Vertically the panel sits 7 pixels above the middle: (300 -
// 246) / 2 = 27 against 20, and (302 - 246) / 2 = 28 against 21.
TEST (FuzzMarlinEditorLayout, TheCompactStripCentresItsReducedKnobPanel)
{
    // Computed in double precision: 108.4999... and 173.4999... round down.
    EXPECT_EQ (FuzzMarlinEditor::getCompactPanelPosition (1200, 300, 983, 246), juce::Point<int> (108, 20));
    EXPECT_EQ (FuzzMarlinEditor::getCompactPanelPosition (1330, 302, 983, 246), juce::Point<int> (173, 21));
}

TEST_F (EditorFixture, TheCompactViewCarriesTheReducedKnobPanelInTheStripsMiddle)
{
    auto& e = productEditor();
    e.setCompactView (true);
    // The qualified call takes the base class's control panel, which in the compact view is the
    // strip; FuzzMarlinEditor's own getControlPanel gives the knob panel.
    auto* strip = dynamic_cast<cmn::PluginControlPanelCompact*> (e.cmn::PluginEditor::getControlPanel());
    ASSERT_NE (strip, nullptr);
    ASSERT_EQ (strip->getWidth(), 1330);
    ASSERT_EQ (strip->getHeight(), 302);

    auto* knobs = dynamic_cast<FuzzMarlinCtrlPanel*> (strip->getEmbeddedPanel());
    ASSERT_NE (knobs, nullptr);
    EXPECT_EQ (knobs->getBounds(), juce::Rectangle<int> (173, 21, 983, 246));
    EXPECT_EQ (knobs->getControls().size(), 16);
    ASSERT_NE (knobs->getOscilloscope(), nullptr);
    EXPECT_TRUE (knobs->getOscilloscope()->isAnalyserMode());
    EXPECT_EQ (e.getControlPanelFrame(), nullptr) << "no frame in the compact view";

    // The panel leaves clicks on its background to the strip; its controls take their own.
    bool self = true, children = false;
    // Both flags start at the opposite of what is expected, so a call that left them alone would
    // fail.
    knobs->getInterceptsMouseClicks (self, children);
    EXPECT_FALSE (self);
    EXPECT_TRUE (children);

    // Back in the normal view the panel is the full-size one in its frame again.
    e.setCompactView (false);
    ASSERT_NE (e.getControlPanelFrame(), nullptr);
    EXPECT_EQ (e.getControlPanel()->getWidth(), 1024);
}
