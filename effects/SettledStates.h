#pragma once

#include "effects/EffectBase.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

namespace pdb
{
/** The states a node's warm-up settles in at each oversampling factor (1x to 16x) of the prepared rate and block
    length, so that a change of factor on the audio thread copies a state in instead of simulating the warm-up.

    compute() runs the node's own warm-up, whatever it is (its prepare() through prepareNode()), on a twin of the
    node: a second instance of the same type, given the node's parameter values first (takeSettingsFrom), for one
    factor or for each, never on the audio thread, and publishes each result. The audio thread reads the newest
    result of a factor through latest(), without a lock or an allocation: each factor is a triple buffer (the reader
    keeps one, the writer fills one, the third passes the newest between them), so neither side ever waits for the
    other.

    The writer's side (takeSettingsFrom, compute) may be used from several threads: one at a time gets in, the others
    wait for it. What the states were computed for (hasState, isCurrent) can be asked on any thread but the audio
    thread without waiting for a computation. The reader's side (latest) is used by one thread at a time: whoever
    prepares the node.

    States kept aside, away from any node, can let their twin go (releaseTwin) and keep only what was computed; the
    next takeSettingsFrom makes a twin again from the node it is given.
*/
class SettledStates
{
public:
    static constexpr int numFactors = 5;

    /** Makes the twin and the buffers. Not the audio thread. */
    explicit SettledStates (const EffectBase& node);
    ~SettledStates();

    /** Identifies a node's settings: its parameters' values and modulation amounts. Any thread but the audio thread
        of a host that is changing them (then it is only out of date). */
    static std::uint64_t fingerprint (const EffectBase& node) noexcept;

    /** Gives the twin the node's parameter values and modulation amounts (making the twin from the node when it was
        let go). */
    void takeSettingsFrom (const EffectBase& node);

    /** Lets the twin go, unless a computation is under way: what was computed stays. Never waits. */
    void releaseTwin();

    /** Runs the warm-up on the twin at factor 2^factorIndex of (sampleRate, blockLength), with the settings it was
        last given, and publishes the state. Its renders stay on this thread. */
    void compute (double sampleRate, int blockLength, int factorIndex);

    /** compute() for every factor, publishing each state as soon as it is ready. */
    void compute (double sampleRate, int blockLength);

    /** Whether a state has been computed for factor 2^factorIndex of this rate and length, whatever the settings. */
    bool hasState (double sampleRate, int blockLength, int factorIndex) const;

    /** Whether the newest state of factor 2^factorIndex was computed for these settings (the fingerprint of the node
        they were taken from), rate and length. */
    bool isCurrent (std::uint64_t settings, double sampleRate, int blockLength, int factorIndex) const;

    /** isCurrent() for every factor. */
    bool isCurrent (std::uint64_t settings, double sampleRate, int blockLength) const;

    /** False for a node whose type makes no twin: nothing is ever computed. */
    bool canCompute() const noexcept { return computable; }

    /** The newest state published for factor 2^factorIndex; a state whose rate is 0 before the first. It stays
        valid until the next call for the same factor. Audio thread: no lock, no allocation. */
    const EffectBase::SettledState* latest (int factorIndex) noexcept;

private:
    struct Slot
    {
        static constexpr int freshBit = 4;

        std::array<std::unique_ptr<EffectBase::SettledState>, 3> buffers;
        std::atomic<int> middle{0}; // buffer index, with freshBit while the reader has not taken it
        int back = 1;               // the writer's
        int front = 2;              // the reader's

        // What the newest published state was computed for, under recordLock.
        std::uint64_t settings = 0;
        double sampleRate = 0.0;
        int blockLength = 0;
    };

    std::mutex writer;             // held across a computation
    mutable std::mutex recordLock; // held only while the records are read or written
    std::unique_ptr<EffectBase> twin;
    std::array<Slot, numFactors> slots;
    std::uint64_t twinSettings = 0;
    bool computable = false;

    JUCE_DECLARE_NON_COPYABLE (SettledStates)
};
} // namespace pdb
