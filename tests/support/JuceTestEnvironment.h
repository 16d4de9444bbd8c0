#pragma once

#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include "support/ScopedTempHome.h"

#include <functional>
#include <memory>

namespace fmtest
{
// Every test process gets a message manager: value-tree states start timers, and async updaters
// and deferred actions post to the message thread. The test thread *is* the message thread.
class JuceTestEnvironment : public ::testing::Environment
{
public:
    // Code that stores preferences (settings file, product adapter) must never see the user's own files,
    // even in a test that forgets its own ScopedTempHome.
    void SetUp() override
    {
        tempHome = std::make_unique<ScopedTempHome>();
        initialiser = std::make_unique<juce::ScopedJuceInitialiser_GUI>();
    }

    void TearDown() override
    {
        initialiser.reset();
        tempHome.reset();
    }

private:
    std::unique_ptr<ScopedTempHome> tempHome;
    std::unique_ptr<juce::ScopedJuceInitialiser_GUI> initialiser;
};

// Runs the message loop for the given time so timers and async callbacks get delivered.
inline void pumpMessages (int milliseconds)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);
}

// Runs the message loop until the condition holds or the time runs out; returns the condition. The limit only
// bounds a failing test: on a machine whose every core is busy a passing one may take many times its usual time.
inline bool pumpUntil (const std::function<bool()>& condition, int timeoutMs = 30000)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;
    while (!condition())
    {
        if (juce::Time::getMillisecondCounter() > end)
            return false;
        pumpMessages (5);
    }
    return true;
}

// Runs the message loop until every message posted before the call has been delivered, and so on `rounds` times
// (a message that posts another is followed that many steps), however long that takes on a busy machine. For
// checks that something did not happen, where there is no condition to wait for.
inline bool drainMessages (int rounds = 3)
{
    for (int i = 0; i < rounds; ++i)
    {
        auto delivered = std::make_shared<bool> (false);
        juce::MessageManager::callAsync ([delivered] { *delivered = true; });
        if (!pumpUntil ([delivered] { return *delivered; }, 60000))
            return false;
    }
    return true;
}
} // namespace fmtest
