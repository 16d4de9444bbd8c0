#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_core/juce_core.h>
#include <juce_graphics/juce_graphics.h>

#include <atomic>
#include <functional>
#include <vector>

/** Measures the level of every audio block per channel on the audio thread and hands it to any number
    of meters, each through its own Client record, without making the audio thread wait for them.

    Each block raises a record's channel levels (never lowers them); a meter reads and lowers them at its
    own pace under the record's spin lock. -100 dB means "nothing since the last read"; silence reads as
    getSilenceDb() (-96 dB).
*/
class LevelMeasurer : public juce::ReferenceCountedObject
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<LevelMeasurer>;

    static constexpr int maxChannels = 6;
    static constexpr float noLevelDb = -100.0f;
    static constexpr float maxOverallDb = 24.0f;

    enum Mode
    {
        peakMode = 0,
        rmsMode = 1
    };

    struct Slot
    {
        juce::int32 timeMs = 0;
        float levelDb = noLevelDb;
        float linear = 0.0f;
    };

    /** A meter's record. Meters inherit it (no virtual functions) and register it with addClient();
        every access goes through `spin`. */
    struct Client
    {
        Client() noexcept;

        /** All slots to {0, -100 dB, 0}, clip flags off, resetFlag on; channelCount stays. Takes `spin`. */
        void resetLevels() noexcept;

        /** The highest level among the measured channels since the previous call (at least -100 dB),
            then every slot is lowered to -100 dB. Takes `spin`. */
        float readPeakAndReset() noexcept;

        Slot channels[maxChannels];
        juce::uint8 clipped[maxChannels]{};
        Slot overall;
        int channelCount = 0;
        juce::uint8 resetFlag = 1;
        juce::SpinLock spin;
    };

    /** A Client that registers itself with a measurer (which may be null) for its own lifetime. */
    class ClientHolder : public Client
    {
    public:
        explicit ClientHolder (LevelMeasurer* measurerToUse);
        ~ClientHolder();

        /** The level source of a timeline: the peak since the previous call, or -100 dB. */
        float readLevel() noexcept { return readPeakAndReset(); }

        LevelMeasurer::Ptr measurer;

        JUCE_DECLARE_NON_COPYABLE (ClientHolder)
    };

    // The displays' name for a holder.
    using LevelReader = ClientHolder;

    LevelMeasurer();
    ~LevelMeasurer() override;

    /** Audio thread. Never allocates; if a meter is being added or removed at this moment the block is
        skipped rather than waited for. */
    void measureBlock (const juce::AudioBuffer<float>& buffer, int numSamples);

    /** Returns every record and the overall level to -100 dB. */
    void reset();

    /** No duplicate check: remove a record before adding it again. */
    void addClient (Client* client);
    /** Removes the first matching entry; does nothing when the record is not registered. */
    void removeClient (Client* client);
    int getNumClients() const;

    int getMode() const noexcept { return mode.load(); }
    /** Resets every record and the overall level, then measures in the new mode. */
    void setMode (int newMode);

    /** Held maximum over all channels, -100..+24 dB: jumps up at once, falls 2 % of its scale per block. */
    float getOverallLevelDb() const noexcept { return overallLevelDb.load(); }
    float getSilenceDb() const noexcept { return silenceDb; }
    bool getWasReset() const noexcept { return wasReset.load() != 0; }

private:
    static float toScale (float db) noexcept;

    float silenceDb = -96.0f;
    std::atomic<int> mode{peakMode};
    std::atomic<int> wasReset{1};
    std::atomic<float> overallLevelDb{noLevelDb};
    juce::Array<Client*> clients;
    juce::CriticalSection lock;

    JUCE_DECLARE_WEAK_REFERENCEABLE (LevelMeasurer)
    JUCE_DECLARE_NON_COPYABLE (LevelMeasurer)
};

namespace cmn
{
/** The level-over-time line of a display: polls a level source and keeps a history (newest first) that
    buildPath() turns into a line, newest at the left edge, moving right at pixelsPerSecond. */
class LevelMeterTimeline
{
public:
    struct Point
    {
        double timeSeconds = 0.0; // double: the clock counts from boot, and float seconds would step visibly
        float levelDb = 0.0f;
    };

    explicit LevelMeterTimeline (std::function<float()> levelSourceToUse);
    virtual ~LevelMeterTimeline();

    /** Stores the drawing area and the level range; a wider area lengthens the history (never shortens). */
    void setArea (juce::Rectangle<int> newArea, juce::Range<float> newRange);

    /** Polls the level source, shifts it into the history and rebuilds the line; returns its point count. */
    int buildPath (double nowSeconds);

    const juce::Path& getPath() const noexcept { return path; }
    juce::Path& getPath() noexcept { return path; }
    const std::vector<Point>& getHistory() const noexcept { return history; }
    juce::Rectangle<int> getArea() const;
    juce::Range<float> getRange() const;

    // Drawing-side state (the render step polls at most every minIntervalMs).
    double minIntervalMs = 4.0;
    double pixelsPerSecond = 250.0;
    double lastPollMs = 0.0;
    float smoothingRadius = 10.0f;

private:
    std::vector<Point> history{Point{}};
    float bottomDb = -100.0f;
    float topDb = 12.0f;
    juce::Path path;
    juce::CriticalSection lock;
    juce::Rectangle<int> area;
    std::function<float()> levelSource;

    JUCE_DECLARE_NON_COPYABLE (LevelMeterTimeline)
};
} // namespace cmn
