/*
 * Checks how flags and asynchronous calls combine in FlaggedAsyncUpdater. A trigger sets a flag
 * and requests a call, and draining the message queue then runs the handler, which acts only on
 * flags it finds set and clears them.
 */
#include "core/FlaggedAsyncUpdater.h"
#include "support/JuceTestEnvironment.h"

#include <thread>

namespace
{
class CountingUpdater : public FlaggedAsyncUpdater
{
public:
    // The pending call is cancelled here, while the members the handler uses still exist.
    ~CountingUpdater() override { cancelPendingUpdate(); }

    void changed() { setFlagAndTrigger (needsRefresh); }

    void handleAsyncUpdate() override
    {
        ++calls;
        if (testAndClear (needsRefresh))
            ++refreshes;
        if (onHandle)
            onHandle();
    }

    std::atomic<bool> needsRefresh{false};
    int calls = 0, refreshes = 0;
    std::function<void()> onHandle;
};

TEST (FlaggedAsyncUpdater, ManyTriggersFromAnotherThreadGiveOneCall)
{
    CountingUpdater updater;
    std::thread audio (
        [&]
        {
            for (int i = 0; i < 1000; ++i)
                updater.changed();
        });
    // Joining before draining ensures that all 1000 triggers precede the first delivery, so
    // exactly one call is expected.
    audio.join();

    fmtest::drainMessages();
    EXPECT_EQ (updater.calls, 1);
    EXPECT_EQ (updater.refreshes, 1);
    EXPECT_FALSE (updater.needsRefresh.load());
}

TEST (FlaggedAsyncUpdater, ATriggerDuringTheHandlerGivesExactlyOneMoreCall)
{
    CountingUpdater updater;
    updater.onHandle = [&]
    {
        // Only the first call triggers again; otherwise each call would request another without
        // end.
        if (updater.calls == 1)
        {
            updater.changed();
            updater.changed();
        }
    };
    updater.changed();

    fmtest::drainMessages();
    EXPECT_EQ (updater.calls, 2);
    EXPECT_EQ (updater.refreshes, 2);
}

TEST (FlaggedAsyncUpdater, NoCallAfterDestructionAndNoActionWithoutFlags)
{
    int calls = 0;
    {
        CountingUpdater updater;
        updater.onHandle = [&] { ++calls; };
        updater.changed();
    }
    fmtest::drainMessages();
    EXPECT_EQ (calls, 0);

    CountingUpdater direct;
    direct.handleAsyncUpdate(); // a direct call with nothing flagged acts on nothing
    EXPECT_EQ (direct.refreshes, 0);
}
} // namespace
