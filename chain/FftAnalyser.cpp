#include "chain/FftAnalyser.h"

#include <algorithm>
#include <cmath>

namespace cmn
{
namespace
{
constexpr int averagerSlots = 6; // the running sum plus the last five frames
constexpr int stopTimeoutMs = 1000;
constexpr int idleWaitMs = 100;
} // namespace

//==============================================================================
FftAnalyser<float>::SpectrumAverager::SpectrumAverager()
{
    setSize (averagerSlots, 1);
}

void FftAnalyser<float>::SpectrumAverager::setSize (int numSlots, int newLength)
{
    jassert (numSlots >= 2 && newLength >= 0);
    slots.resize ((size_t) numSlots);
    for (auto& s : slots)
        s.assign ((size_t) newLength, 0.0f);
    length = newLength;
    currentSlot = 1;
}

void FftAnalyser<float>::SpectrumAverager::clear() noexcept
{
    for (auto& s : slots)
        std::fill (s.begin(), s.end(), 0.0f);
    currentSlot = 1;
}

void FftAnalyser<float>::SpectrumAverager::add (const float* frame)
{
    const auto numSlots = (int) slots.size();
    const auto factor = 1.0f / ((float) length * (float) (numSlots - 1));
    auto* sum = slots[0].data();
    auto* slot = slots[(size_t) currentSlot].data();

    juce::FloatVectorOperations::subtract (sum, slot, length);
    juce::FloatVectorOperations::multiply (slot, frame, factor, length);
    juce::FloatVectorOperations::add (sum, slot, length);

    currentSlot = currentSlot + 1 < numSlots ? currentSlot + 1 : 1;
}

//==============================================================================
FftAnalyser<float>::Client::Client (FftAnalyser* analyserToUse, std::function<void()> onNewDataToUse)
    : analyserRef (analyserToUse)
    , onNewData (std::move (onNewDataToUse))
{
    if (analyserToUse != nullptr)
    {
        analyserToUse->addClient (*this);
        analyser = analyserToUse;
    }
}

FftAnalyser<float>::Client::~Client()
{
    // A display that forgot to unregister must not leave a dangling pointer in the analyser's list.
    if (analyser != nullptr)
        analyser->removeClient (*this);
}

//==============================================================================
FftAnalyser<float>::FftAnalyser()
    : juce::Thread ("analyzer")
{
    addListener (this);
}

FftAnalyser<float>::~FftAnalyser()
{
    stopThread (stopTimeoutMs);
    removeListener (this);
}

void FftAnalyser<float>::exitSignalSent()
{
    // Whoever stops the thread (prepare, the processor, the destructor) ends its wait at once.
    wakeEvent.signal();
}

juce::int64 FftAnalyser<float>::nowMs() noexcept
{
    // Monotonic, so a wall-clock change cannot stall or flood the silence feed.
    return (juce::int64) juce::Time::getMillisecondCounterHiRes();
}

void FftAnalyser<float>::buildWindow (int n)
{
    window.resize ((size_t) n);
    double sum = 0.0;
    const auto denominator = (double) juce::jmax (1, n - 1);
    for (int j = 0; j < n; ++j)
    {
        const auto w = 0.5 - 0.5 * std::cos (juce::MathConstants<double>::twoPi * (double) j / denominator);
        window[(size_t) j] = (float) w;
        sum += w;
    }
    if (sum > 0.0)
        juce::FloatVectorOperations::multiply (window.data(), (float) ((double) n / sum), n);
}

void FftAnalyser<float>::prepare (int blockSize, double newSampleRate)
{
    stopThread (stopTimeoutMs);

    const auto n = fftSizeForRate (newSampleRate);
    const auto block = juce::jmax (1, blockSize);

    if ((analysisFlags & computeSpectrum) != 0)
        fft.prepare ((std::uint64_t) n);

    {
        // The displays may be reading on their own threads while the buffers change size.
        const juce::ScopedLock sl (spectrumLock);

        fftSize = n;
        if (frameBuffer.size() != (size_t) (2 * n))
            frameBuffer.assign ((size_t) (2 * n), 0.0f);
        if (magnitudes.size() != (size_t) n)
            magnitudes.assign ((size_t) n, 0.0f);
        averager.setSize (averagerSlots, n);
        previousAverage.clear(); // the first analysis is always reported
        // A held peak survives a preparation at an unchanged FFT size.
        if ((analysisFlags & keepPeakHold) != 0 && peakHold.size() != (size_t) n)
            peakHold.assign ((size_t) n, 0.0f);
        buildWindow (n);
        sampleRate = (float) newSampleRate;
    }

    lastUpdateMs = nowMs();
    updateIntervalMs = 100;
    if (newSampleRate > 0.0)
        updateIntervalMs = juce::jmax (100, juce::roundToInt ((double) block * 1000.0 / newSampleRate));
    silenceBlock.assign ((size_t) block, 0.0f);
    skipFirstFrame = true;

    // One second of audio, but never less than a frame plus two blocks: with less, a frame's worth of
    // leftovers can leave no room for the next block, and then every block would be dropped.
    const auto capacity = juce::jmax (newSampleRate > 0.0 ? (int) newSampleRate : 0, n + 2 * block + 1);
    fifoStorage.assign ((size_t) capacity, 0.0f);
    fifoCapacity = capacity;
    fifoRead.store (0);
    fifoWrite.store (0);

    startThread (juce::Thread::Priority::normal);
}

//==============================================================================
int FftAnalyser<float>::getFifoFill() const noexcept
{
    auto fill = fifoWrite.load (std::memory_order_acquire) - fifoRead.load (std::memory_order_acquire);
    if (fill < 0)
        fill += fifoCapacity;
    return fill;
}

bool FftAnalyser<float>::writeFifo (const float* const* channels, int numChannels, int numSamples, bool wakeUp) noexcept
{
    if (numChannels <= 0 || numSamples <= 0)
        return false;

    // Only one writer at a time. Nobody waits for the flag: the loser of a race drops its block, which can
    // only happen while the silence feed and the first block after a gap meet.
    bool expected = false;
    if (!fifoWriterBusy.compare_exchange_strong (expected, true, std::memory_order_acquire))
        return false;

    const auto capacity = fifoCapacity;
    bool written = false;

    if ((int) fifoStorage.size() >= capacity && capacity > 0)
    {
        const auto w = fifoWrite.load (std::memory_order_relaxed);
        auto fill = w - fifoRead.load (std::memory_order_acquire);
        if (fill < 0)
            fill += capacity;

        if (capacity - fill - 1 >= numSamples)
        {
            auto* storage = fifoStorage.data();
            const auto first = juce::jmin (numSamples, capacity - w);
            const auto second = numSamples - first;

            juce::FloatVectorOperations::copy (storage + w, channels[0], first);
            if (second > 0)
                juce::FloatVectorOperations::copy (storage, channels[0] + first, second);

            for (int c = 1; c < numChannels; ++c)
            {
                juce::FloatVectorOperations::add (storage + w, channels[c], first);
                if (second > 0)
                    juce::FloatVectorOperations::add (storage, channels[c] + first, second);
            }

            fifoWrite.store ((w + numSamples) % capacity, std::memory_order_release);
            written = true;
        }
    }

    fifoWriterBusy.store (false, std::memory_order_release);

    if (written && wakeUp)
        wakeEvent.signal();

    return written;
}

bool FftAnalyser<float>::pushSamples (const juce::AudioBuffer<float>& buffer, int numChannels)
{
    const auto channelsToSum = juce::jmin (numChannels, buffer.getNumChannels());
    return writeFifo (buffer.getArrayOfReadPointers(), channelsToSum, buffer.getNumSamples(), true);
}

//==============================================================================
void FftAnalyser<float>::addClient (Client& client)
{
    {
        const juce::ScopedLock sl (clientLock);
        clients.add (&client);
        numClients.store (clients.size(), std::memory_order_release);
    }

    // The thread may be sleeping for want of a client.
    wakeEvent.signal();
}

void FftAnalyser<float>::removeClient (Client& client)
{
    const juce::ScopedLock sl (clientLock);
    clients.removeFirstMatchingValue (&client);
    client.analyser = nullptr;
    numClients.store (clients.size(), std::memory_order_release);

    if (clients.isEmpty())
    {
        // Empty the ring; wait out a writer that is in the middle of a block (a few microseconds).
        bool expected = false;
        while (!fifoWriterBusy.compare_exchange_weak (expected, true, std::memory_order_acquire))
        {
            expected = false;
            juce::Thread::yield();
        }
        fifoWrite.store (0, std::memory_order_release);
        fifoRead.store (0, std::memory_order_release);
        fifoWriterBusy.store (false, std::memory_order_release);
    }
}

//==============================================================================
bool FftAnalyser<float>::analyseFrame()
{
    const auto n = fftSize;
    const auto numBins = n / 2 + 1;
    auto* frame = frameBuffer.data();
    auto* re = fft.real.data();
    auto* im = fft.imag.data();
    auto* mags = magnitudes.data();

    juce::FloatVectorOperations::multiply (frame, window.data(), n);
    fft.engine->forward (frame, re, im);

    juce::FloatVectorOperations::multiply (mags, re, re, numBins);
    juce::FloatVectorOperations::addWithMultiply (mags, im, im, numBins);
    for (int k = 0; k < numBins; ++k)
        mags[k] = std::sqrt (mags[k]);

    const juce::ScopedLock sl (spectrumLock);
    averager.add (mags);
    if ((analysisFlags & keepPeakHold) != 0)
        juce::FloatVectorOperations::max (peakHold.data(), peakHold.data(), averager.getSum(), n);

    // The peak hold follows the average, so the average alone says whether anything changed.
    const auto* sum = averager.getSum();
    if (previousAverage.size() == (size_t) n && std::equal (sum, sum + n, previousAverage.begin()))
        return false;
    previousAverage.assign (sum, sum + n);
    return true;
}

void FftAnalyser<float>::tellClients()
{
    const juce::ScopedLock sl (clientLock);
    for (auto* c : clients)
    {
        c->newData.store (true);
        if (c->onNewData)
            c->onNewData();
    }
}

void FftAnalyser<float>::clear()
{
    {
        const juce::ScopedLock sl (spectrumLock);
        averager.clear();
        previousAverage.clear(); // the next analysis is reported, whatever it finds
    }

    tellClients();
}

bool FftAnalyser<float>::processNextFrame()
{
    const auto n = fftSize;
    const auto capacity = fifoCapacity;
    if (n <= 0 || getFifoFill() < n)
        return false;

    const auto r = fifoRead.load (std::memory_order_relaxed) % capacity;
    const auto first = juce::jmin (n, capacity - r);
    juce::FloatVectorOperations::copy (frameBuffer.data(), fifoStorage.data() + r, first);
    if (first < n)
        juce::FloatVectorOperations::copy (frameBuffer.data() + first, fifoStorage.data(), n - first);

    // Consecutive frames overlap by half.
    fifoRead.store ((r + n / 2) % capacity, std::memory_order_release);

    if (skipFirstFrame)
    {
        skipFirstFrame = false;
    }
    else
    {
        const auto changed = (analysisFlags & computeSpectrum) == 0 || analyseFrame();

        if (analysisFlags != 0 && changed)
            tellClients();
    }

    lastUpdateMs = nowMs();
    return true;
}

void FftAnalyser<float>::run()
{
    while (!threadShouldExit())
    {
        processNextFrame();

        const auto n = fftSize;
        if (n > 0 && getFifoFill() >= n)
            continue;

        // Nobody looks: nothing arrives and nothing needs to fall, so sleep until a client comes (or a stop).
        // The first pass after waking finds the input stopped and feeds silence as below.
        if (getNumClients() == 0)
        {
            wakeEvent.wait (-1);
            continue;
        }

        // While the input has stopped, feed silence so the spectrum falls instead of freezing. When the ring
        // has no room for it, wait like any other pass rather than retrying at once.
        if (n > 0 && nowMs() - lastUpdateMs > updateIntervalMs)
        {
            const float* silence[] = {silenceBlock.data()};
            if (writeFifo (silence, 1, (int) silenceBlock.size(), true))
                continue;
        }

        wakeEvent.wait (idleWaitMs);
    }
}
} // namespace cmn
