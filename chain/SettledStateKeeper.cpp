#include "chain/SettledStateKeeper.h"

#include <algorithm>

namespace pdb
{
/** Sleeps until there is something to compute. The factor the audio thread waits for is computed at once; the rest
    once the chain has been still for a while. Low priority: only a change of factor waits for its results. */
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

            // Nodes that keep joining and leaving (a run of program changes) and settings that keep changing (a
            // control being dragged) are let come to rest first: a pass costs tens of milliseconds of warm-ups at the
            // higher factors. Only what the audio thread waits for is computed meanwhile.
            do
            {
                keeper.wake.drain();
                while (!threadShouldExit() && keeper.computeNext (Work::requested))
                {
                }
            } while (!threadShouldExit() && keeper.wake.waitFor (quietMilliseconds));

            // Every change so far is seen below. A computation for settings that change again meanwhile is the last
            // one before the chain comes to rest again.
            while (!threadShouldExit() && keeper.computeNext (Work::stale))
                if (keeper.wake.waitFor (0))
                {
                    keeper.wake.post();
                    break;
                }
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

void SettledStateKeeper::wakeWorker()
{
    wake.post();
}

void SettledStateKeeper::requestFactor (int factorIndex) noexcept
{
    if (requestedFactor.exchange (factorIndex) != factorIndex)
        wake.post();
}

void SettledStateKeeper::prepare (double newSampleRate, int maximumBlockLength, int factorIndex)
{
    {
        const std::lock_guard<std::mutex> lock (mutex);
        if (newSampleRate != sampleRate || maximumBlockLength != blockLength)
            spares.clear();
        sampleRate = newSampleRate;
        blockLength = maximumBlockLength;

        if (sampleRate > 0.0 && blockLength > 0)
            for (auto* node : nodes)
            {
                if (!node->hasWarmUp())
                    continue;
                if (node->getSettledStates() == nullptr)
                    node->setSettledStates (std::make_shared<SettledStates> (*node));

                auto& states = *node->getSettledStates();
                if (!states.isCurrent (SettledStates::fingerprint (*node), sampleRate, blockLength, factorIndex))
                {
                    states.takeSettingsFrom (*node);
                    states.compute (sampleRate, blockLength, factorIndex);
                }
            }
    }

    if (worker == nullptr && !stopping)
    {
        worker = std::make_unique<Worker> (*this);
        worker->startThread (juce::Thread::Priority::low);
    }
    wakeWorker();
}

void SettledStateKeeper::add (EffectBase& node, int factorIndex)
{
    double rate = 0.0;
    int length = 0;
    bool listed = false;
    auto states = node.getSettledStates();
    const auto settings = node.hasWarmUp() ? SettledStates::fingerprint (node) : 0;
    {
        const std::lock_guard<std::mutex> lock (mutex);
        rate = sampleRate;
        length = blockLength;
        listed = std::find (nodes.begin(), nodes.end(), &node) != nodes.end();
        if (states == nullptr && node.hasWarmUp())
            states = takeSpare (node, settings, factorIndex);
    }

    // Computed before the node is listed, where the background thread cannot reach its states: nothing here waits
    // for a computation of that thread's.
    if (node.hasWarmUp() && rate > 0.0 && length > 0)
    {
        if (states == nullptr)
            states = std::make_shared<SettledStates> (node);

        if (!states->isCurrent (settings, rate, length, factorIndex))
        {
            states->takeSettingsFrom (node);
            states->compute (rate, length, factorIndex);
        }
    }

    {
        const std::lock_guard<std::mutex> lock (mutex);
        if (!listed)
            nodes.push_back (&node);
        if (states != node.getSettledStates())
            node.setSettledStates (std::move (states));
    }
    wakeWorker();
}

void SettledStateKeeper::remove (EffectBase& node)
{
    std::shared_ptr<SettledStates> states;
    {
        const std::lock_guard<std::mutex> lock (mutex);
        nodes.erase (std::remove (nodes.begin(), nodes.end(), &node), nodes.end());
        states = node.getSettledStates();
        if (states != nullptr)
        {
            node.setSettledStates (nullptr);
            keepSpare (node, states);
        }
    }

    if (states != nullptr)
        states->releaseTwin();
}

void SettledStateKeeper::prewarm (const EffectBase& node, int factorIndex)
{
    if (!node.hasWarmUp())
        return;

    double rate = 0.0;
    int length = 0;
    const auto settings = SettledStates::fingerprint (node);
    {
        const std::lock_guard<std::mutex> lock (mutex);
        rate = sampleRate;
        length = blockLength;
        if (rate <= 0.0 || length <= 0)
            return;
        if (auto spare = takeSpare (node, settings, factorIndex))
        {
            keepSpare (node, std::move (spare)); // the newest again
            return;
        }

        // A node in the chain with these settings gives its states over when the load takes it out (a load clears
        // the chain first), as when a preset made from the chain is loaded.
        const auto uid = node.getTypeUid();
        for (auto* listed : nodes)
            if (const auto& states = listed->getSettledStates();
                states != nullptr && listed->getTypeUid() == uid &&
                states->isCurrent (settings, sampleRate, blockLength, factorIndex))
                return;
    }

    auto states = std::make_shared<SettledStates> (node);
    states->takeSettingsFrom (node);
    states->compute (rate, length, factorIndex);

    const std::lock_guard<std::mutex> lock (mutex);
    keepSpare (node, std::move (states));
}

std::shared_ptr<SettledStates> SettledStateKeeper::takeSpare (const EffectBase& node, std::uint64_t settings,
                                                              int factorIndex)
{
    const auto uid = node.getTypeUid();
    for (auto it = spares.begin(); it != spares.end(); ++it)
        if (it->typeUid == uid && it->states->isCurrent (settings, sampleRate, blockLength, factorIndex))
        {
            auto states = std::move (it->states);
            spares.erase (it);
            return states;
        }
    return nullptr;
}

void SettledStateKeeper::keepSpare (const EffectBase& node, std::shared_ptr<SettledStates> states)
{
    spares.insert (spares.begin(), Spare{node.getTypeUid(), std::move (states)});
    if (spares.size() > maxSpares)
        spares.resize (maxSpares);
}

void SettledStateKeeper::settingsChanged() noexcept
{
    wake.post();
}

bool SettledStateKeeper::computeNext (Work upTo)
{
    std::shared_ptr<SettledStates> states;
    double rate = 0.0;
    int length = 0;
    int factorIndex = -1;
    {
        const std::lock_guard<std::mutex> lock (mutex);
        if (stopping || sampleRate <= 0.0 || blockLength <= 0)
            return false;

        const auto requested = requestedFactor.load();
        const auto find = [&] (Work kind)
        {
            for (auto* node : nodes)
            {
                const auto& candidate = node->getSettledStates();
                if (!node->hasWarmUp() || candidate == nullptr || !candidate->canCompute())
                    continue;

                const auto settings = kind == Work::stale ? SettledStates::fingerprint (*node) : 0;
                for (int k = 0; k < SettledStates::numFactors; ++k)
                {
                    const auto wanted =
                        kind == Work::requested ? (k == requested && !candidate->hasState (sampleRate, blockLength, k))
                        : kind == Work::missing ? !candidate->hasState (sampleRate, blockLength, k)
                                                : !candidate->isCurrent (settings, sampleRate, blockLength, k);
                    if (wanted)
                    {
                        // Under the mutex: the node stays listed, and alive, while its settings are read.
                        candidate->takeSettingsFrom (*node);
                        states = candidate;
                        factorIndex = k;
                        return true;
                    }
                }
            }
            return false;
        };

        if (!find (Work::requested) && (upTo == Work::requested || !find (Work::missing)) &&
            (upTo != Work::stale || !find (Work::stale)))
            return false;

        rate = sampleRate;
        length = blockLength;
    }

    states->compute (rate, length, factorIndex);
    return true;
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
