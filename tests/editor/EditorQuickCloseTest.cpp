#include "editor/EditorTestFixture.h"

#include <fstream>
#include <functional>
#include <unistd.h>

namespace
{
double residentMegabytes()
{
    std::ifstream statm ("/proc/self/statm");
    long size = 0, resident = 0;
    statm >> size >> resident;
    return (double) resident * (double) sysconf (_SC_PAGESIZE) / (1024.0 * 1024.0);
}

/** Waits for the condition without handling a single message, as a message thread busy with something else does;
    the limit only bounds a failing wait. */
bool waitWithoutMessages (const std::function<bool()>& condition, int timeoutMs = 60000)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;
    while (!condition())
    {
        if (juce::Time::getMillisecondCounter() > end)
            return false;
        juce::Thread::sleep (1);
    }
    return true;
}

std::unique_ptr<FuzzMarlinProcessor> makeProcessor()
{
    auto p = std::make_unique<FuzzMarlinProcessor>();
    auto xml = fmtest::makeDefaultChainState();
    p->getChain().getStateHelper().loadChainState (nullptr, *xml, {1, 0, 0}, false);
    p->setPlayConfigDetails (2, 2, 48000.0, 512);
    p->prepareToPlay (48000.0, 512);
    return p;
}
} // namespace

// A host whose user opens the editor and closes it again before it has drawn: the editor's render thread has made
// its OpenGL context and waits for the message thread, which is busy closing the window. The render thread used to
// keep that context current when its first frame gave way to the close, and the framework then made it current on
// the message thread as well to close it: Mesa's software renderer kept the window's buffers for good (2 MB a cycle
// at this editor's size; the test failed by 400 MB), and the next frame of another editor on the same render thread
// crashed on what had been freed.
TEST (EditorQuickClose, ManyEditorsClosedBeforeTheirFirstFrameLeaveMemoryFlat)
{
    fmtest::ScopedTempHome home;
    auto processor = makeProcessor(), otherProcessor = makeProcessor();
    // Another instance's editor, never shown, keeps the images that every editor shares decoded, so that a cycle
    // costs little more than the window and its context.
    std::unique_ptr<juce::AudioProcessorEditor> other (otherProcessor->createEditor());

    const auto cycle = [&]
    {
        std::unique_ptr<juce::AudioProcessorEditor> editor (processor->createEditor());
        editor->setTopLeftPosition (40, 40);
        editor->addToDesktop (0);
        editor->setVisible (true);
        auto& manager = dynamic_cast<FuzzMarlinEditor&> (*editor).getRenderManager();
        const auto contextCame = waitWithoutMessages ([&] { return manager.isContextAlive(); });
        editor.reset();
        EXPECT_TRUE (fmtest::drainMessages());
        return contextCame;
    };

    // Measured with the mend over 250 cycles after the warm-up: the resident size stays within a few megabytes
    // (allocator arenas, the software renderer's caches); the fault added 0.5 to 2 MB every cycle.
    constexpr int warmUpCycles = 20, measuredCycles = 200;
    constexpr double allowedGrowthMB = 40.0;

    for (int i = 0; i < warmUpCycles; ++i)
        if (!cycle())
            GTEST_SKIP() << "no OpenGL context on this display";

    const auto before = residentMegabytes();
    for (int i = 0; i < measuredCycles; ++i)
        ASSERT_TRUE (cycle());

    EXPECT_LT (residentMegabytes() - before, allowedGrowthMB) << "from " << before << " MB";

    other.reset();
    fmtest::drainMessages();
    processor->releaseResources();
    otherProcessor->releaseResources();
}
