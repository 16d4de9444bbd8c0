#include "editor/EditorTestFixture.h"
#include "editor/PluginStatusBar.h"
#include "widgets/CPUMeter.h"
#include "widgets/render/FrameWaits.h"
#include "widgets/render/WindowManagerStandIn.h"

#include <cmath>
#include <functional>

namespace
{
// The product editor on the desktop, drawing through its render manager on a real OpenGL context (Mesa's software
// renderer under Xvfb), with its processor prepared as a host prepares it.
struct EditorOnScreen : fmtest::EditorFixture
{
    void SetUp() override
    {
        EditorFixture::SetUp();
        processor->setPlayConfigDetails (2, 2, 48000.0, 512);
        processor->prepareToPlay (48000.0, 512);
        editor->setTopLeftPosition (40, 40);
        editor->addToDesktop (0);
        editor->setVisible (true);

        auto& manager = renderManager();
        if (!fmtest::pumpFramesUntil (manager,
                                      [&] { return manager.hasVectorContext() && manager.getFrameCount() > 2; }))
            GTEST_SKIP() << "no OpenGL 3.2 context on this display";
    }

    void TearDown() override
    {
        editor.reset();
        fmtest::pumpMessages (50);
        processor->releaseResources();
        EditorFixture::TearDown();
    }

    cmn::RenderManager& renderManager() { return productEditor().getRenderManager(); }

    // A sine through the processor, block after block as the audio thread would send them: new scope windows,
    // new spectra and new meter levels for every display.
    void play (int blocks)
    {
        juce::AudioBuffer<float> block (2, 512);
        juce::MidiBuffer midi;
        for (int b = 0; b < blocks; ++b, position += 512)
        {
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < 512; ++i)
                    block.setSample (ch, i, 0.5f * (float) std::sin (0.0288 * (double) (position + i)));
            processor->processBlock (block, midi);
        }
    }

    // The timers of the status bar's displays: the two meters' ticks and the CPU meter's two steps.
    std::vector<bool> displayTimers()
    {
        auto& bar = *productEditor().getStatusBar();
        return {bar.getInputMeter().updateTimer->isTimerRunning(), bar.getOutputMeter().updateTimer->isTimerRunning(),
                bar.getCpuMeter().isTimerRunning(), bar.getCpuMeter().getUpdateTimer().isTimerRunning()};
    }

    int position = 0;
};
} // namespace

TEST_F (EditorOnScreen, AnEditorThatIsNotShownDrawsNothingAndRunsNoDisplayTimersUntilItShowsAgain)
{
    struct Way
    {
        const char* name;
        std::function<void (bool)> show;
    };
    const Way ways[] = {
        {"the editor hidden", [this] (bool shown) { editor->setVisible (shown); }},
        {"its window unmapped behind JUCE's back, as a window manager minimises it",
         [this] (bool shown) { ASSERT_TRUE (fmtest::setMappedBehindJuce (*editor, shown)); }},
    };

    auto& manager = renderManager();
    const std::vector<bool> allRunning (4, true), noneRunning (4, false);

    for (const auto& way : ways)
    {
        SCOPED_TRACE (way.name);
        ASSERT_TRUE (fmtest::pumpUntil ([&] { return manager.isRenderingActive() && displayTimers() == allRunning; }));

        way.show (false);
        ASSERT_TRUE (fmtest::pumpUntil ([&] { return !manager.isRenderingActive(); }));
        EXPECT_EQ (displayTimers(), noneRunning);

        // The displays get new data and ask for frames; none is drawn.
        fmtest::pumpMessages (100);
        const auto frames = manager.getFrameCount();
        const auto requests = manager.getNumFrameRequests();
        for (int i = 0; i < 10; ++i)
        {
            play (8);
            fmtest::pumpMessages (50);
        }
        EXPECT_GT (manager.getNumFrameRequests(), requests) << "nothing new reached the displays";
        EXPECT_EQ (manager.getFrameCount(), frames);

        // Shown again: a frame at once, and the timers run.
        way.show (true);
        ASSERT_TRUE (
            fmtest::pumpUntil ([&] { return manager.isRenderingActive() && manager.getFrameCount() > frames; }));
        EXPECT_EQ (displayTimers(), allRunning);
    }
}
