#pragma once

#include "core/Semaphore.h"
#include "effects/SettledStates.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

namespace pdb
{
/** Keeps the settled states (SettledStates) of a chain's nodes current, so that the audio thread, when the
    oversampling factor changes, only copies the state each node's warm-up reaches at the new rate.

    Only the state of the factor the chain runs at is computed on the calling thread, when the chain is prepared and
    when a node with a warm-up joins a prepared chain: it is there before the audio thread can need it, and a preset
    load pays for one warm-up per node, not five. A load can even have it computed before it takes the state lock
    (prewarm). The other factors' states are computed on a background thread of the keeper's own, without the state
    lock: the factor the audio thread asks for at once (until every node has its state, the audio thread stays at the
    factor it runs, so it never warms anything up itself), the others once the chain has been still for a quarter of
    a second, so that a run of program changes does not keep a core busy warming up nodes that are gone again.

    What a warm-up reaches depends on the node's settings, so after any change of a node's parameters
    (settingsChanged), once the settings have been still for a quarter of a second, the background thread computes
    them again for every node whose settings differ from those its states were computed with. A change that arrives
    while that thread computes counts for the next pass: the running computation finishes and publishes (its states
    are for settings at most one pass old), then the thread computes again with the newest settings. A factor change
    meanwhile takes the newest state published; the node then follows its current settings from there as after any
    move of a control, through its own ramps.

    The states of a node that leaves are kept aside (a few dozen, without their twins): a node of the same type and
    settings that joins later (the same node when its removal is undone, a preset loaded again) takes them over and
    warms nothing up.

    A mutex covers the list of nodes, the states kept aside, the rate and the length; each node's states have a lock
    of their own for a computation, which the list's mutex is never held across on the background thread, so a node
    joins or leaves without waiting for the background thread. The audio thread takes neither.
*/
class SettledStateKeeper
{
public:
    SettledStateKeeper();
    ~SettledStateKeeper();

    /** For a prepared chain at this rate and block length that runs at factor 2^factorIndex: computes that factor's
        states of every listed node with a warm-up (making the states where missing) on the calling thread, and from
        then on keeps every factor's current. Not the audio thread. */
    void prepare (double sampleRate, int maximumBlockLength, int factorIndex);

    /** Lists a node that joins the chain (a node listed already stays listed once). When the chain is prepared and
        the node has a warm-up, its state at factor 2^factorIndex is computed here unless it is there already; the
        other factors' follow on the background thread. Message thread, before the node is prepared at that
        factor. */
    void add (EffectBase& node, int factorIndex);

    /** Takes a node that leaves the chain off the list. Its states are kept aside for a while (a computation of them
        under way finishes on its own): a node of the same type and settings that joins later (the same node when a
        removal is undone, a preset loaded again) takes them over instead of warming up. Message thread. */
    void remove (EffectBase& node);

    /** Computes, on the calling thread and without any lock of the chain's, the state at factor 2^factorIndex of a
        node that is about to join with these settings (a node made from the state about to be loaded), and keeps it
        aside for the node that will join: the load, inside the state lock, then warms nothing up. Does nothing
        for a node without a warm-up, before the chain is prepared, or when such a state is aside already or held
        by a node in the chain (which gives it over when the load takes that node out). Message thread. */
    void prewarm (const EffectBase& node, int factorIndex);

    /** A parameter of some node changed. Any thread: no lock, no allocation. */
    void settingsChanged() noexcept;

    /** The audio thread waits for the states of factor 2^factorIndex (it was asked to change to it): they are
        computed at once, before any other. Any thread, the audio thread included: no lock, no allocation. */
    void requestFactor (int factorIndex) noexcept;

    /** Stops the background thread; nothing is computed after this. */
    void stop();

    /** Whether the states of every listed node with a warm-up, at every factor, are those of its current settings
        (tests). */
    bool areStatesCurrent();

private:
    class Worker;

    enum class Work
    {
        requested, // the states of the factor the audio thread waits for
        missing,   // states not computed yet at the prepared rate and length
        stale,     // states computed for settings the node no longer has
    };

    /** Computes one state of that kind (or of a more urgent kind, which always comes first); false when there was
        none left. Background thread. */
    bool computeNext (Work upTo);
    void wakeWorker();
    /** The kept-aside states made for a node of this type and settings at factor 2^factorIndex, taken out of the
        list; null when there are none. The caller holds the mutex. */
    std::shared_ptr<SettledStates> takeSpare (const EffectBase& node, std::uint64_t settings, int factorIndex);
    /** Keeps states aside, newest first, at most maxSpares. The caller holds the mutex. */
    void keepSpare (const EffectBase& node, std::shared_ptr<SettledStates> states);

    struct Spare
    {
        juce::String typeUid;
        std::shared_ptr<SettledStates> states;
    };

    // Enough for an undo of a load and for the presets of a library loaded in turn; without their twins each is a few
    // kilobytes.
    static constexpr size_t maxSpares = 32;

    std::mutex mutex;
    std::vector<EffectBase*> nodes;
    std::vector<Spare> spares;
    double sampleRate = 0.0;
    int blockLength = 0;
    std::atomic<int> requestedFactor{-1};
    std::atomic<bool> stopping{false};
    krm::Semaphore wake;
    std::unique_ptr<Worker> worker;

    JUCE_DECLARE_NON_COPYABLE (SettledStateKeeper)
};
} // namespace pdb
