/*
 * Measures audio blocks into meter records and turns a polled level into a scrolling line.
 * measureBlock() works out each channel's level once and raises the slots of the registered
 * records, which meters read and lower at their own pace. The client list has its own lock, taken
 * before a record's spin lock; measureBlock() merely tries it. The timeline gets its level from a
 * function and rebuilds its path from the history at each poll.
 */
#include "chain/LevelMeasurer.h"

#include "core/FloatCompare.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr float clipThreshold = 0.999f;
constexpr float overallFallFactor = 0.98f;

// The caller holds `spin`, or is the constructor, where nobody else knows the record yet. JUCE's
// SpinLock is not re-entrant, so this must not take it again.
void resetRecordUnlocked (LevelMeasurer::Client& c) noexcept
{
    for (auto& slot : c.channels)
        slot = {};
    for (auto& flag : c.clipped)
        flag = 0;
    c.overall = {};
    c.resetFlag = 1;
}
} // namespace

//==============================================================================
LevelMeasurer::Client::Client() noexcept
{
    resetRecordUnlocked (*this);
}

void LevelMeasurer::Client::resetLevels() noexcept
{
    const juce::SpinLock::ScopedLockType sl (spin);
    resetRecordUnlocked (*this);
}

float LevelMeasurer::Client::readPeakAndReset() noexcept
{
    const juce::SpinLock::ScopedLockType sl (spin);

    auto result = noLevelDb;
    const auto count = juce::jmin (channelCount, maxChannels);
    for (int c = 0; c < count; ++c)
        result = juce::jmax (result, channels[c].levelDb);

    // Lowers all slots, not just the measured ones, so no stale level shows up when the channel
    // count grows. Clip flags stay set until resetLevels().
    for (auto& slot : channels)
    {
        slot.levelDb = noLevelDb;
        slot.linear = 0.0f;
    }
    return result;
}

//==============================================================================
LevelMeasurer::ClientHolder::ClientHolder (LevelMeasurer* measurerToUse)
    : measurer (measurerToUse)
{
    if (measurer != nullptr)
        measurer->addClient (this);
}

LevelMeasurer::ClientHolder::~ClientHolder()
{
    if (measurer != nullptr)
        measurer->removeClient (this);
}

//==============================================================================
LevelMeasurer::LevelMeasurer()
{
    reset();
}

LevelMeasurer::~LevelMeasurer() = default;

void LevelMeasurer::addClient (Client* client)
{
    if (client == nullptr)
        return;
    const juce::ScopedLock sl (lock);
    clients.add (client);
}

void LevelMeasurer::removeClient (Client* client)
{
    // measureBlock() holds this lock while it writes to records, so once this returns the record
    // can be destroyed.
    const juce::ScopedLock sl (lock);
    clients.removeFirstMatchingValue (client);
}

int LevelMeasurer::getNumClients() const
{
    const juce::ScopedLock sl (lock);
    return clients.size();
}

void LevelMeasurer::reset()
{
    const juce::ScopedLock sl (lock);
    for (auto* c : clients)
        c->resetLevels();
    overallLevelDb.store (noLevelDb);
    wasReset.store (1);
}

void LevelMeasurer::setMode (int newMode)
{
    // Held over both steps, so no block is measured between the reset and the new mode. reset()
    // takes the lock again, which JUCE's CriticalSection allows on the same thread.
    const juce::ScopedLock sl (lock);
    reset();
    mode.store (newMode);
}

// Maps -120..24 dB linearly to 0..1: 0 dB gives 120 / 144 = 0.833, and anything above 24 dB gives
// 1.
float LevelMeasurer::toScale (float db) noexcept
{
    if (db < -120.0f)
        return 0.0f;
    return (juce::jmin (db, maxOverallDb) + 120.0f) / 144.0f;
}

void LevelMeasurer::measureBlock (const juce::AudioBuffer<float>& buffer, int numSamples)
{
    // The meters hold the lock only to join or leave; skipping one block then is better than waiting.
    const juce::ScopedTryLock sl (lock);
    // Without records the overall level is not updated either; it keeps its last value.
    if (!sl.isLocked() || clients.isEmpty())
        return;

    const auto now = (juce::int32) juce::Time::getApproximateMillisecondCounter();
    const auto numChannels = juce::jmin (buffer.getNumChannels(), maxChannels);
    const auto n = juce::jmin (numSamples, buffer.getNumSamples());
    const auto cleared = buffer.hasBeenCleared();
    const auto rms = mode.load() == rmsMode;

    auto maxLevel = noLevelDb;

    for (int c = numChannels - 1; c >= 0; --c)
    {
        auto peak = 0.0f;
        if (!cleared && n > 0)
        {
            if (rms)
            {
                peak = buffer.getRMSLevel (c, 0, n);
            }
            else
            {
                const auto range = juce::FloatVectorOperations::findMinAndMax (buffer.getReadPointer (c), n);
                // The largest absolute sample: a range of -0.8 to 0.5 gives 0.8.
                peak = juce::jmax (-range.getStart(), range.getEnd());
            }
        }

        // The logarithm of 0 is minus infinity, so silence gets a fixed level. A peak of 0.5 gives
        // about -6 dB.
        const auto level = peak > 0.0f ? 20.0f * std::log10 (peak) : silenceDb;
        const auto clip = peak > clipThreshold;

        for (auto* client : clients)
        {
            const juce::SpinLock::ScopedLockType cl (client->spin);
            auto& slot = client->channels[c];
            // An equal level also replaces the slot, which renews its time.
            if (level >= slot.levelDb)
                slot = {now, level, peak};
            if (clip)
                client->clipped[c] = 1;
        }

        maxLevel = juce::jmax (maxLevel, level);
    }

    for (auto* client : clients)
    {
        const juce::SpinLock::ScopedLockType cl (client->spin);
        client->channelCount = numChannels;
    }

    const auto newScale = toScale (maxLevel);
    const auto oldScale = toScale (overallLevelDb.load());
    // The fall works on the 0..1 scale, not on decibels: from 0 dB, a quieter block gives 0.98 *
    // 0.833 = 0.817, which is -2.4 dB.
    const auto scale = newScale > oldScale ? newScale : (oldScale > 0.0f ? overallFallFactor * oldScale : 0.0f);
    // Scale 0 converts to -120 dB; the limit lifts it to -100.
    const auto db = juce::jlimit (noLevelDb, maxOverallDb, juce::jmin (scale, 1.0f) * 144.0f - 120.0f);
    overallLevelDb.exchange (db);
}

//==============================================================================
namespace cmn
{
LevelMeterTimeline::LevelMeterTimeline (std::function<float()> levelSourceToUse)
    : levelSource (std::move (levelSourceToUse))
{
}

LevelMeterTimeline::~LevelMeterTimeline() = default;

juce::Rectangle<int> LevelMeterTimeline::getArea() const
{
    const juce::ScopedLock sl (lock);
    return area;
}

juce::Range<float> LevelMeterTimeline::getRange() const
{
    const juce::ScopedLock sl (lock);
    return {bottomDb, topDb};
}

void LevelMeterTimeline::setArea (juce::Rectangle<int> newArea, juce::Range<float> newRange)
{
    const juce::ScopedLock sl (lock);
    area = newArea;
    bottomDb = newRange.getStart();
    topDb = newRange.getEnd();

    if ((int) history.size() < newArea.getWidth())
    {
        // One entry per pixel column is the most buildPath() can draw. New places repeat the
        // oldest entry; before the first poll that is the default point with time 0, where
        // buildPath() stops.
        history.resize ((size_t) newArea.getWidth(), history.back());
        path.clear();
        path.preallocateSpace (3 * (int) history.size() + 12);
    }
}

int LevelMeterTimeline::buildPath (double nowSeconds)
{
    path.clear();
    if (!levelSource)
        return 0;

    const auto level = levelSource();
    // Shifts everything one place and drops the oldest entry. It runs before the area is checked,
    // so the history goes on while nothing can be drawn.
    std::move_backward (history.begin(), history.end() - 1, history.end());
    history.front() = {nowSeconds, level};

    juce::Rectangle<int> a;
    float minDb = 0.0f, maxDb = 0.0f;
    {
        const juce::ScopedLock sl (lock);
        a = area;
        minDb = bottomDb;
        maxDb = topDb;
    }

    // An empty level range would make yOf divide by zero.
    if (a.getWidth() <= 0 || a.getHeight() <= 0 || krm::approximatelyEqual (minDb, maxDb))
        return 0;

    const auto bottom = (double) a.getBottom();
    const auto right = a.getRight();
    // At 250 pixels per second, a point 0.1 s old lies 25 pixels right of the left edge.
    const auto xOf = [&] (double t) { return juce::roundToInt ((nowSeconds - t) * pixelsPerSecond + a.getX()); };
    // minDb lies on the bottom edge and maxDb on the top: with -100..12 dB over 112 pixels, -6 dB
    // is 94 pixels above the bottom.
    const auto yOf = [&] (float l)
    { return juce::roundToInt (bottom - (double) (l - minDb) * a.getHeight() / (double) (maxDb - minDb)); };

    auto lastY = yOf (history.front().levelDb);
    auto lastX = a.getX();
    path.startNewSubPath ((float) lastX, (float) lastY);
    int points = 1;

    const auto newestX = xOf (history.front().timeSeconds);
    if (newestX != lastX)
    {
        path.lineTo ((float) newestX, (float) lastY);
        lastX = newestX;
        ++points;
    }

    // Tests the previous x, so the first point beyond the right edge is still drawn and the line
    // reaches it.
    for (size_t i = 1; lastX <= right && i < history.size() && history[i].timeSeconds > 0.0; ++i)
    {
        const auto x = xOf (history[i].timeSeconds);
        // Of several points in one column the newest is kept, as the history runs from new to old.
        if (x == lastX)
            continue;
        lastY = yOf (history[i].levelDb);
        path.lineTo ((float) x, (float) lastY);
        lastX = x;
        ++points;
    }

    path.lineTo ((float) right, (float) lastY);
    return points + 1;
}
} // namespace cmn
