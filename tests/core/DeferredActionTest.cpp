/*
 * Checks a queue that carries jobs from other threads to the message thread. The tests run on the
 * message thread themselves, so queued jobs wait until a test pumps messages, which makes the
 * state before and after delivery observable.
 */
#include <gtest/gtest.h>

#include "core/DeferredAction.h"
#include "support/JuceTestEnvironment.h"

#include <thread>
#include <vector>

TEST (DeferredAction, RunsAtOnceOnTheMessageThreadWithoutSettingPending)
{
    krm::DeferredAction action (32);
    int runs = 0;

    action.callOnMessageThread ([&runs] { ++runs; });

    EXPECT_EQ (runs, 1);
    EXPECT_FALSE (action.isPending());
}

TEST (DeferredAction, RequestsFromAnotherThreadRunOnceEachInOrderOnTheMessageThread)
{
    krm::DeferredAction action (32);
    // Both vectors are touched only on the message thread, by the jobs and by the checks, so they
    // need no lock.
    std::vector<int> order;
    std::vector<bool> onMessageThread;

    std::thread producer (
        [&]
        {
            for (int i = 0; i < 2; ++i)
                action.callOnMessageThread (
                    [&order, &onMessageThread, i]
                    {
                        order.push_back (i);
                        onMessageThread.push_back (juce::MessageManager::getInstance()->isThisTheMessageThread());
                    });
        });
    // Both requests are queued once the thread has ended, and nothing has pumped messages yet, so
    // the two checks below do not depend on timing.
    producer.join();

    EXPECT_TRUE (action.isPending());
    EXPECT_TRUE (order.empty());

    ASSERT_TRUE (fmtest::pumpUntil ([&] { return order.size() == 2; }));
    fmtest::drainMessages();

    EXPECT_EQ (order, (std::vector<int>{0, 1}));
    EXPECT_EQ (onMessageThread, (std::vector<bool>{true, true}));
    EXPECT_FALSE (action.isPending());
}

TEST (DeferredAction, ManyProducersBeyondTheInitialCapacityAllRun)
{
    // Four threads queue 100 jobs each before any message is pumped, so 400 jobs meet an initial
    // capacity of 4.
    krm::DeferredAction action (4);
    std::atomic<int> runs{0};
    constexpr int threads = 4, perThread = 100;

    std::vector<std::thread> producers;
    for (int t = 0; t < threads; ++t)
        producers.emplace_back (
            [&]
            {
                for (int i = 0; i < perThread; ++i)
                    action.callOnMessageThread ([&runs] { ++runs; });
            });
    for (auto& p : producers)
        p.join();

    EXPECT_TRUE (fmtest::pumpUntil ([&] { return runs.load() == threads * perThread; }));
}

TEST (DeferredAction, AJobMayQueueAnotherThatRunsLater)
{
    krm::DeferredAction action (8);
    int second = 0;

    // callOnMessageThread() would run the job at once on this thread; enqueue() makes it wait, so
    // the inner job is added while the outer one is being delivered.
    action.enqueue ([&action, &second] { action.enqueue ([&second] { ++second; }); });

    EXPECT_TRUE (fmtest::pumpUntil ([&] { return second == 1; }));
}

TEST (DeferredAction, DestructionDiscardsQueuedJobsWithoutRunningThem)
{
    auto runs = std::make_shared<int> (0);
    auto captured = std::make_shared<int> (0);
    {
        krm::DeferredAction action (8);
        std::thread producer (
            [&]
            {
                action.callOnMessageThread ([runs, captured] { ++*runs; });
                action.callOnMessageThread ([runs] { ++*runs; });
            });
        producer.join();
        // One owner is the local variable and the other is the copy held by the queued job.
        EXPECT_EQ (captured.use_count(), 2);
    }

    // Gives a message posted for the destroyed action the chance to arrive before the count is
    // checked.
    fmtest::drainMessages();
    EXPECT_EQ (*runs, 0);
    // The discarded job's captured state was released with it.
    EXPECT_EQ (captured.use_count(), 1);
}
