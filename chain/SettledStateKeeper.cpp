#include "chain/SettledStateKeeper.h"

#include <algorithm>

namespace pdb
{
/** Sleeps until settings change, then brings the states up to date. Low priority: its results only have to be there
    before the player's next change of factor. */
class SettledStateKeeper::Worker : public juce::Thread
{
public:
    explicit Worker (SettledStateKeeper& k)
        : juce::Thread ("SettledStates")
        , keeper (k)
    {
    }

    void run() override
    {
        while (!threadShouldExit())
        {
            keeper.wake.wait();

            // Settings that keep changing (a control being dragged) are let come to rest first: a pass costs tens of
            // milliseconds of warm-ups at the higher factors, and the states only have to be there by the player's
            // next change of factor. Every change so far is seen by the pass below.
            do
                keeper.wake.drain();
            while (!threadShouldExit() && keeper.wake.waitFor (quietMilliseconds));

            if (threadShouldExit())
                return;
            keeper.runPasses();
        }
    }

    static constexpr int quietMilliseconds = 250;

private:
    SettledStateKeeper& keeper;
};

SettledStateKeeper::SettledStateKeeper() = default;

SettledStateKeeper::~SettledStateKeeper()
{
    stop();
}

void SettledStateKeeper::stop()
{
    stopping = true;
    if (worker != nullptr)
    {
        worker->signalThreadShouldExit();
        wake.post();
        worker->stopThread (-1); // a computation under way ends on its own
        worker.reset();
    }
}

void SettledStateKeeper::prepare (double newSampleRate, int maximumBlockLength)
{
    {
        const std::lock_guard<std::mutex> lock (mutex);
        sampleRate = newSampleRate;
        blockLength = maximumBlockLength;

        for (auto* node : nodes)
            refresh (*node);
    }

    if (worker == nullptr && !stopping)
    {
        worker = std::make_unique<Worker> (*this);
        worker->startThread (juce::Thread::Priority::low);
    }
}

void SettledStateKeeper::add (EffectBase& node)
{
    const std::lock_guard<std::mutex> lock (mutex);
    if (std::find (nodes.begin(), nodes.end(), &node) == nodes.end())
        nodes.push_back (&node);
    refresh (node);
}

void SettledStateKeeper::remove (EffectBase& node)
{
    const std::lock_guard<std::mutex> lock (mutex);
    nodes.erase (std::remove (nodes.begin(), nodes.end(), &node), nodes.end());
    node.setSettledStates (nullptr);
    changes.fetch_add (1); // a pass under way may skip a node when the list shifts: it makes another
}

void SettledStateKeeper::settingsChanged() noexcept
{
    changes.fetch_add (1);
    wake.post();
}

void SettledStateKeeper::refresh (EffectBase& node)
{
    if (!node.hasWarmUp() || sampleRate <= 0.0 || blockLength <= 0)
        return;

    if (node.getSettledStates() == nullptr)
        node.setSettledStates (std::make_shared<SettledStates> (node));

    auto& states = *node.getSettledStates();
    if (states.isCurrent (SettledStates::fingerprint (node), sampleRate, blockLength))
        return;

    states.takeSettingsFrom (node);
    states.compute (sampleRate, blockLength);
}

void SettledStateKeeper::runPasses()
{
    for (;;)
    {
        const auto seen = changes.load();

        // One node at a time, so that the message thread never waits longer than one node's computation.
        for (size_t i = 0;; ++i)
        {
            const std::lock_guard<std::mutex> lock (mutex);
            if (stopping || i >= nodes.size())
                break;
            refresh (*nodes[i]);
        }

        if (stopping || changes.load() == seen)
            return;
    }
}

bool SettledStateKeeper::areStatesCurrent()
{
    const std::lock_guard<std::mutex> lock (mutex);
    return std::all_of (nodes.begin(), nodes.end(),
                        [this] (EffectBase* node)
                        {
                            const auto& states = node->getSettledStates();
                            return !node->hasWarmUp() || sampleRate <= 0.0 ||
                                   (states != nullptr &&
                                    states->isCurrent (SettledStates::fingerprint (*node), sampleRate, blockLength));
                        });
}
} // namespace pdb
