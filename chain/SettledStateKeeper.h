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

    The states of every node with a warm-up are computed on the calling thread when the chain is prepared and when
    such a node joins a prepared chain: they are there before the audio thread can need them. What a warm-up
    reaches depends on the node's settings, so after any change of a node's parameters (settingsChanged), once the
    settings have been still for a quarter of a second, a background thread of the keeper's own computes them again
    for every node whose settings differ from those its states were computed with. A change that arrives while that
   thread computes counts for the next pass: the running computation finishes and publishes (its states are for settings
   at most one pass old), then the thread computes again with the newest settings. A factor change meanwhile takes the
   newest state published; the node then follows its current settings from there as after any move of a control, through
   its own ramps.

    One mutex covers the list of nodes, the rate and length, and every computation, so a node leaves (or the chain
    is prepared again) only between computations. The audio thread never takes it.
*/
class SettledStateKeeper
{
public:
    SettledStateKeeper();
    ~SettledStateKeeper();

    /** For a prepared chain at this rate and block length: computes the states of every node listed here that has
        a warm-up (making them where missing), on the calling thread, and from then on keeps them current. Not the
        audio thread. */
    void prepare (double sampleRate, int maximumBlockLength);

    /** Lists a node that joins the chain. One with a warm-up gets its states, computed here when the chain is
        prepared. Message thread, before the node is prepared. */
    void add (EffectBase& node);

    /** Takes a node that leaves the chain off the list (waiting for a computation of its states that is under way)
        and drops its states. Message thread. */
    void remove (EffectBase& node);

    /** A parameter of some node changed. Any thread: no lock, no allocation. */
    void settingsChanged() noexcept;

    /** Stops the background thread; nothing is computed after this. */
    void stop();

    /** Whether the states of every listed node with a warm-up are those of its current settings (tests). Waits for
        a computation under way. */
    bool areStatesCurrent();

private:
    class Worker;

    /** Computes the node's states unless they are current; the caller holds the mutex. */
    void refresh (EffectBase& node);
    void runPasses();

    std::mutex mutex;
    std::vector<EffectBase*> nodes;
    double sampleRate = 0.0;
    int blockLength = 0;
    std::atomic<unsigned> changes{0};
    std::atomic<bool> stopping{false};
    krm::Semaphore wake;
    std::unique_ptr<Worker> worker;

    JUCE_DECLARE_NON_COPYABLE (SettledStateKeeper)
};
} // namespace pdb
