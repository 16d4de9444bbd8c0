#include <gtest/gtest.h>

#include "presets/PresetFolder.h"
#include "support/JuceTestEnvironment.h"
#include "support/ScopedTempHome.h"

#include <atomic>
#include <thread>

namespace
{
/** A read that names itself in its one preset, and runs until it is stopped or let go. */
struct HeldRead
{
    std::atomic<bool> letGo{false};
    std::atomic<int> started{0};

    krm::BackgroundPresetReader::Read make (const juce::String& name)
    {
        return [this, name] (const std::atomic<bool>& stop)
        {
            ++started;
            while (!stop && !letGo)
                std::this_thread::sleep_for (std::chrono::milliseconds (1));
            krm::Preset p;
            p.name = name;
            return std::vector<krm::Preset>{p};
        };
    }
};

struct Delivered
{
    juce::StringArray names;

    krm::BackgroundPresetReader::Deliver to()
    {
        return [this] (std::vector<krm::Preset> presets)
        {
            for (const auto& p : presets)
                names.add (p.name);
        };
    }
};
} // namespace

// One read runs at a time and only the last request's result arrives: a newer request stops the one under way, a
// cancel drops everything, and after shutdown nothing is read or delivered, even a read that was under way. The
// thread ends when it has nothing to read and comes back for the next request.
TEST (PresetFolderReader, OnlyTheLastRequestIsDeliveredAndNothingAfterShutdown)
{
    fmtest::ScopedTempHome home;
    HeldRead held;
    Delivered delivered;
    krm::BackgroundPresetReader reader;

    reader.start (held.make ("first"), delivered.to());
    ASSERT_TRUE (fmtest::pumpUntil ([&] { return held.started == 1; }));
    reader.start (held.make ("second"), delivered.to());
    EXPECT_TRUE (reader.isBusy());
    ASSERT_TRUE (fmtest::pumpUntil ([&] { return held.started == 2; }));
    held.letGo = true;
    ASSERT_TRUE (fmtest::pumpUntil ([&] { return !reader.isBusy(); }));
    EXPECT_TRUE (fmtest::drainMessages());
    EXPECT_EQ (delivered.names, juce::StringArray ("second"));

    // The thread has ended meanwhile, or is ending: a new request is read all the same, several times over.
    for (int round = 0; round < 20; ++round)
    {
        reader.start (held.make ("again " + juce::String (round)), delivered.to());
        ASSERT_TRUE (fmtest::pumpUntil ([&] { return !reader.isBusy(); })) << round;
    }
    EXPECT_EQ (delivered.names.size(), 21);
    EXPECT_EQ (delivered.names[20], "again 19");

    // A cancel drops the read under way (it is stopped) and one not begun.
    held.letGo = false;
    delivered.names.clear();
    reader.start (held.make ("cancelled"), delivered.to());
    reader.cancel();
    EXPECT_FALSE (reader.isBusy());
    EXPECT_TRUE (fmtest::drainMessages());
    EXPECT_TRUE (delivered.names.isEmpty());

    // Shutdown stops the read under way and waits for it; nothing comes after, and later requests are ignored.
    const auto before = held.started.load();
    reader.start (held.make ("under way"), delivered.to());
    ASSERT_TRUE (fmtest::pumpUntil ([&] { return held.started == before + 1; }));
    reader.shutdown();
    reader.start (held.make ("too late"), delivered.to());
    held.letGo = true;
    EXPECT_TRUE (fmtest::drainMessages());
    EXPECT_TRUE (delivered.names.isEmpty());
    EXPECT_EQ (held.started, before + 1);
}
