#pragma once

#include "effects/EffectBase.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>

namespace pdb
{
/** The states a node's warm-up settles in at each oversampling factor (1x to 16x) of the prepared rate and block
    length, so that a change of factor on the audio thread copies a state in instead of simulating the warm-up.

    compute() runs the node's own warm-up, whatever it is (its prepare() through prepareNode()), on a twin of the
    node: a second instance of the same type, given the node's parameter values first (takeSettingsFrom), once for
    each factor, never on the audio thread, and publishes each result. The audio thread reads the newest result of a
    factor through latest(), without a lock or an allocation: each factor is a triple buffer (the reader keeps one,
    the writer fills one, the third passes the newest between them), so neither side ever waits for the other.

    The writer's side (takeSettingsFrom, compute, isCurrent) is used by one thread at a time, which the owner
    ensures; the reader's side (latest) by one thread at a time too: whoever prepares the node.
*/
class SettledStates
{
public:
    static constexpr int numFactors = 5;

    /** Makes the twin and the buffers. Message thread. */
    explicit SettledStates (const EffectBase& node);
    ~SettledStates();

    /** Identifies a node's settings: its parameters' values and modulation amounts. Any thread but the audio thread
        of a host that is changing them (then it is only out of date). */
    static std::uint64_t fingerprint (const EffectBase& node) noexcept;

    /** Gives the twin the node's parameter values and modulation amounts. */
    void takeSettingsFrom (const EffectBase& node);

    /** Runs the warm-up on the twin at every factor of (sampleRate, blockLength), with the settings it was last given,
        and publishes each state as soon as it is ready. Its renders stay on this thread. */
    void compute (double sampleRate, int blockLength);

    /** Whether the newest states were computed for these settings (the fingerprint of the node they were taken
        from), rate and length. */
    bool isCurrent (std::uint64_t settings, double sampleRate, int blockLength) const noexcept;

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
    };

    std::unique_ptr<EffectBase> twin;
    std::array<Slot, numFactors> slots;
    std::uint64_t twinSettings = 0;
    std::uint64_t computedSettings = 0;
    double computedRate = 0.0;
    int computedLength = 0;

    JUCE_DECLARE_NON_COPYABLE (SettledStates)
};
} // namespace pdb
