#pragma once

#include "chain/FftImpl.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_core/juce_core.h>

#include <atomic>
#include <functional>
#include <vector>

namespace cmn
{
template <typename FloatType>
class FftAnalyser;

/** Turns a stream of audio blocks into a smoothed magnitude spectrum on a thread of its own ("analyzer").

    The audio thread only copies samples into a mono ring (pushSamples); the thread cuts frames of N samples
    with half overlap, windows and transforms them, and keeps the mean of the last five magnitude frames
    (divided by N, so a full-scale sine on a bin centre reads about 0.5) and its running maximum.

    Displays register a Client, watch its newData flag and read the results under getSpectrumLock().
    A frame whose analysis leaves the averaged spectrum exactly as it was (silence after silence) is not
    reported: nothing new is there to draw. Feed the analyser only while getNumClients() > 0; that count is
    lock-free. Without clients the thread sleeps until a client arrives or the thread is asked to stop.
*/
template <>
class FftAnalyser<float> : public juce::Thread, public juce::ReferenceCountedObject, private juce::Thread::Listener
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<FftAnalyser>;

    enum AnalysisFlags
    {
        computeSpectrum = 4,
        keepPeakHold = 8
    };

    /** Keeps the last S - 1 frames (each already scaled by 1 / (L (S - 1))) and their sum in channel 0. */
    class SpectrumAverager
    {
    public:
        SpectrumAverager();

        void setSize (int numSlots, int length);
        void add (const float* frame);
        /** Every frame back to silence. */
        void clear() noexcept;

        const float* getSum() const noexcept { return slots.empty() ? nullptr : slots[0].data(); }
        int getLength() const noexcept { return length; }
        int getNumSlots() const noexcept { return (int) slots.size(); }

    private:
        std::vector<std::vector<float>> slots; // slot 0 is the running sum
        int length = 0;
        int currentSlot = 1;
    };

    /** A display's registration. Constructing it registers with the analyser (which may be null);
        removeClient() undoes that, and so does the destructor if nobody did it before. onNewData, when given,
        is called on the analyser's thread right after newData was set (under the analyser's client lock, so
        never after removeClient() returned): a display asks for a frame there. */
    class Client
    {
    public:
        explicit Client (FftAnalyser* analyserToUse, std::function<void()> onNewData = {});
        ~Client();

        FftAnalyser* analyser = nullptr;
        std::atomic<bool> newData{false};
        Ptr analyserRef;
        const std::function<void()> onNewData;

        JUCE_DECLARE_NON_COPYABLE (Client)
    };

    FftAnalyser();
    ~FftAnalyser() override;

    /** Stops the thread, rebuilds everything for the rate and restarts. Not while audio is being pushed. */
    void prepare (int blockSize, double sampleRate);

    /** Forgets the frames of the averaged spectrum (the held peaks stay) and tells the clients, so that a display
        shows silence rather than the last sound it was given: the audio has stopped. Not while audio is being
        pushed; any thread but the audio thread. */
    void clear();

    /** Audio thread: sums the first numChannels channels into the ring. Never blocks or allocates;
        a block that does not fit is dropped whole. Returns whether the block was taken. */
    bool pushSamples (const juce::AudioBuffer<float>& buffer, int numChannels);

    void removeClient (Client& client);
    int getNumClients() const noexcept { return numClients.load (std::memory_order_acquire); }

    //==============================================================================
    // What the displays read, under getSpectrumLock().
    const juce::CriticalSection& getSpectrumLock() const noexcept { return spectrumLock; }
    int getAnalysisFlags() const noexcept { return analysisFlags; }
    int getFftSize() const noexcept { return fftSize; }
    /** Number of meaningful spectrum values (bins 0..N/2). */
    int getNumSpectrumValues() const noexcept { return fftSize > 0 ? fftSize / 2 + 1 : 0; }
    float getSampleRate() const noexcept { return sampleRate; }
    /** Mean magnitude per bin over the last five frames, divided by N (N values). */
    const float* getAverage() const noexcept { return averager.getSum(); }
    /** Largest average seen per bin since the FFT size last changed (N values). */
    const float* getPeakHold() const noexcept { return peakHold.empty() ? nullptr : peakHold.data(); }

    //==============================================================================
    int getFifoCapacity() const noexcept { return fifoCapacity; }
    int getFifoFill() const noexcept;
    int getUpdateIntervalMs() const noexcept { return updateIntervalMs; }

    static int fftSizeForRate (double sampleRate) noexcept { return sampleRate > 48000.0 ? 12000 : 4096; }

    void run() override;

    /** One pass of the analysis loop without the wait: takes one frame from the ring if a whole one is
        there, analyses it and flags the clients. Returns whether it took a frame. run() calls this; with the
        thread stopped, benchmarks may call it to measure the analysis alone. */
    bool processNextFrame();

private:
    bool writeFifo (const float* const* channels, int numChannels, int numSamples, bool wakeUp) noexcept;
    void exitSignalSent() override;
    /** True when the averaged spectrum changed. */
    bool analyseFrame();
    void tellClients();
    void buildWindow (int n);
    static juce::int64 nowMs() noexcept;

    bool skipFirstFrame = true;
    int analysisFlags = computeSpectrum | keepPeakHold;
    juce::WaitableEvent wakeEvent{false};
    juce::CriticalSection spectrumLock;
    FftImpl fft;
    std::vector<float> magnitudes;

    int fifoCapacity = 9600;
    std::atomic<int> fifoRead{0};
    std::atomic<int> fifoWrite{0};
    std::vector<float> fifoStorage;
    // Set while one of the writers (audio thread, silence feed, client removal) moves the write index.
    std::atomic<bool> fifoWriterBusy{false};

    std::vector<float> frameBuffer;
    int fftSize = 0;
    SpectrumAverager averager;
    std::vector<float> previousAverage;
    std::vector<float> peakHold;
    std::vector<float> window;
    juce::int64 lastUpdateMs = 0;
    int updateIntervalMs = 0;
    std::vector<float> silenceBlock;
    float sampleRate = 0.0f;

    juce::Array<Client*> clients;
    std::atomic<int> numClients{0};
    juce::CriticalSection clientLock;

    void addClient (Client& client);

    JUCE_DECLARE_WEAK_REFERENCEABLE (FftAnalyser)
    JUCE_DECLARE_NON_COPYABLE (FftAnalyser)
};
} // namespace cmn
