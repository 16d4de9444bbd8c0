/*
 * Turns the effect graph into a flat list of steps and routes, then sends audio blocks through
 * that list. build() numbers the nodes, collects the connections as they will be after the edit,
 * orders the nodes behind their feeders and decides whether a target gets the source's buffer
 * itself, a copy or a sum. run() walks the steps in order, processing a node and then carrying out
 * its routes. Both rely on step indices: a route names its target by index, and `passed` has one
 * slot per step.
 */
#include "chain/GraphSchedule.h"

#include <algorithm>
#include <deque>
#include <unordered_map>

namespace pdb
{
namespace
{
// A connection whose ends are node numbers, so the later passes index vectors instead of looking
// up pointers.
struct Edge
{
    int source, sourcePort, target, targetPort;
};
} // namespace

std::unique_ptr<GraphSchedule> GraphSchedule::build (EffectBase& input, EffectBase& output,
                                                     const juce::OwnedArray<EffectBase>& nodes, const Edit& edit)
{
    // Every node gets a number: 0 Input, 1 Output, then the list.
    std::vector<EffectBase*> all;
    // The three extra places are for Input, Output and a joining node.
    all.reserve ((size_t) nodes.size() + 3);
    all.push_back (&input);
    all.push_back (&output);
    for (auto* node : nodes)
        if (node != edit.leaving)
            all.push_back (node);
    if (edit.joining != nullptr)
        all.push_back (edit.joining);

    std::unordered_map<const EffectBase*, int> numberOf;
    numberOf.reserve (all.size());
    for (size_t i = 0; i < all.size(); ++i)
        numberOf.emplace (all[i], (int) i);

    const auto n = all.size();
    std::vector<std::vector<Edge>> outgoing (n);
    std::vector<int> incoming (n, 0);
    std::vector<bool> feedsModulation (n, false);

    // Drops a connection whose target has no number, such as the leaving node, or whose port is
    // out of range. This happens before `incoming` is raised, so a dropped connection cannot keep
    // its target waiting. The target is looked up before it is dereferenced.
    const auto addEdge = [&] (size_t s, const ConnectionInfo& c)
    {
        const auto found = numberOf.find (c.target);
        if (found == numberOf.end() || !juce::isPositiveAndBelow (c.targetPort, c.target->getNumInputPortBuffers()))
            return;

        outgoing[s].push_back ({(int) s, c.sourcePort, found->second, c.targetPort});
        ++incoming[(size_t) found->second];
        if (all[s]->getOutputPortType (c.sourcePort) == PortType::Modulation)
            feedsModulation[s] = true;
    };

    // A port's connections are visited from the last added to the first.
    for (size_t s = 0; s < n; ++s)
    {
        auto* node = all[s];
        for (int port = 0; port < node->getNumOutputPorts(); ++port)
        {
            // The new connection will stand last in the source's list, so it comes first in this
            // backward visit.
            if (edit.adding != nullptr && edit.adding->source == node && edit.adding->sourcePort == port)
                addEdge (s, *edit.adding);

            const auto& connections = node->getConnections (port);
            bool removed = false;
            for (auto c = connections.rbegin(); c != connections.rend(); ++c)
            {
                // Skips a single match, the last added one; an equal connection elsewhere in the
                // list stays in the schedule.
                if (!removed && edit.removing != nullptr && *c == *edit.removing)
                {
                    removed = true;
                    continue;
                }
                addEdge (s, *c);
            }
        }
    }

    // Kahn's order from the sources: a node is decided once every node feeding it is.
    std::vector<bool> isSource (n, false);
    // undecidedInputs falls for each feeder that has been decided, whether it runs or not;
    // activeInputs rises only for those that run. The first tells when a node can be judged, the
    // second how.
    std::vector<int> undecidedInputs (incoming), activeInputs (n, 0);
    std::deque<int> ready;

    for (size_t i = 2; i < n; ++i)
        if (all[i]->getCategory() == 5 && incoming[i] == 0 && feedsModulation[i])
        {
            isSource[i] = true;
            ready.push_back ((int) i);
        }
    isSource[0] = true;
    ready.push_back (0);
    // Nodes without input that are not sources will not run, but they still have to be decided, or
    // their targets would wait for them.
    for (size_t i = 1; i < n; ++i)
        if (incoming[i] == 0 && !isSource[i])
            ready.push_back ((int) i);

    auto schedule = std::make_unique<GraphSchedule>();
    std::vector<int> stepOf (n, -1);

    while (!ready.empty())
    {
        const auto i = (size_t) ready.front();
        ready.pop_front();
        auto* node = all[i];

        // Take two connections, one from a running node and one from a node left out: a node with
        // one input port is reached (1 > 0), a node with two ports is not (1 of 2).
        const auto reached =
            isSource[i] ||
            (node->getNumInputPorts() <= 1 ? activeInputs[i] > 0 : incoming[i] > 0 && activeInputs[i] == incoming[i]);

        // With no Audio port at all, a node runs even when unconnected. Otherwise a connection is
        // enough, whether or not its target will run, since targets are decided later.
        int audioOutputs = 0;
        for (int port = 0; port < node->getNumOutputPorts(); ++port)
            if (node->getOutputPortType (port) == PortType::Audio)
                ++audioOutputs;

        // A node whose audio output leads nowhere is not computed.
        const auto runs =
            reached && (i == 1 || node->getNumOutputPorts() == 0 || !outgoing[i].empty() || audioOutputs == 0);

        if (runs)
        {
            stepOf[i] = (int) schedule->steps.size();
            // The route fields stay 0 until all steps exist, because a route needs its target's
            // step index.
            schedule->steps.push_back ({node, i == 1, isSource[i] ? fromGraphBuffer : fromPassedBuffer, 0, 0});
        }

        // Counts down even when this node is left out. Nodes on a cycle never get to 0, so they
        // are not queued and keep step -1.
        for (const auto& e : outgoing[i])
        {
            if (runs)
                ++activeInputs[(size_t) e.target];
            if (--undecidedInputs[(size_t) e.target] == 0)
                ready.push_back (e.target);
        }
    }

    // Routes, in step order, so that the first delivery into a port copies and later ones add; a node processes
    // the port buffer of its last delivery.
    std::vector<std::vector<bool>> portFilled (n);
    for (size_t i = 0; i < n; ++i)
        portFilled[i].assign ((size_t) all[i]->getNumInputPortBuffers(), false);

    for (size_t s = 0; s < schedule->steps.size(); ++s)
    {
        auto& step = schedule->steps[s];
        const auto i = (size_t) numberOf.at (step.node);
        step.firstRoute = (int) schedule->routes.size();

        const auto& edges = outgoing[i];
        for (size_t k = 0; k < edges.size(); ++k)
        {
            const auto& e = edges[k];
            const auto targetStep = stepOf[(size_t) e.target];
            if (targetStep < 0)
                continue;

            auto& target = schedule->steps[(size_t) targetStep];
            auto* targetNode = target.node;

            // The last connection of all hands the buffer on, when nothing else feeds its target.
            const auto isLast = k + 1 == edges.size();
            Delivery delivery;
            // Only one target may take the buffer itself, since a second would see what the first
            // made of it; a sole connection also means nothing has to be added to it. With edges
            // to A and then B, each having one input port and no other feeder, A gets a copy and B
            // the buffer.
            if (isLast && targetNode->getNumInputPorts() == 1 && incoming[(size_t) e.target] == 1)
            {
                delivery = Delivery::pass;
                target.inputPort = fromPassedBuffer;
            }
            else
            {
                // Three connections into one port become copy, add, add; the copy also replaces
                // what the previous block left there.
                auto filled = portFilled[(size_t) e.target][(size_t) e.targetPort];
                delivery = filled ? Delivery::add : Delivery::copy;
                portFilled[(size_t) e.target][(size_t) e.targetPort] = true;
                target.inputPort = e.targetPort;
            }

            schedule->routes.push_back ({targetStep, e.sourcePort, e.targetPort, delivery});
        }

        step.numRoutes = (int) schedule->routes.size() - step.firstRoute;
    }

    // Sized here so that run() only has to overwrite the entries.
    schedule->passed.assign (schedule->steps.size(), nullptr);
    return schedule;
}

void GraphSchedule::run (juce::AudioBuffer<float>& graphBuffer, bool& outputReached) noexcept
{
    // Clears the previous block's pointers, so a step that is handed nothing this time finds null
    // and is skipped, its routes included.
    std::fill (passed.begin(), passed.end(), nullptr);

    for (size_t s = 0; s < steps.size(); ++s)
    {
        const auto& step = steps[s];
        auto* node = step.node;

        auto* buffer = step.inputPort == fromGraphBuffer    ? &graphBuffer
                       : step.inputPort == fromPassedBuffer ? passed[s]
                                                            : &node->getInputPortBuffer (step.inputPort);
        if (buffer == nullptr)
            continue;

        node->processNode (*buffer);

        if (step.isOutput)
            outputReached = true;

        for (int r = step.firstRoute; r < step.firstRoute + step.numRoutes; ++r)
        {
            const auto& route = routes[(size_t) r];

            // A port without a result of its own sends on the buffer the node has just processed.
            auto* result = route.sourcePort < node->getNumOutputPortResults()
                               ? node->getOutputPortResult (route.sourcePort)
                               : nullptr;
            auto& source = result != nullptr ? *result : *buffer;
            auto* target = steps[(size_t) route.targetStep].node;

            switch (route.delivery)
            {
            case Delivery::pass:
                // The target's step lies further on in the list, so the pointer is set before it
                // is read.
                passed[(size_t) route.targetStep] = &source;
                break;

            case Delivery::copy:
                // Takes the source's dimensions; `true` makes JUCE keep the port's storage where
                // it is large enough.
                target->getInputPortBuffer (route.targetPort).makeCopyOf (source, true);
                break;

            case Delivery::add:
            {
                auto& sum = target->getInputPortBuffer (route.targetPort);
                // The port has the shape of its first delivery: after a mono copy, a stereo source
                // adds its channel 0 only.
                const auto channels = juce::jmin (sum.getNumChannels(), source.getNumChannels());
                const auto samples = juce::jmin (sum.getNumSamples(), source.getNumSamples());
                for (int ch = 0; ch < channels; ++ch)
                    sum.addFrom (ch, 0, source, ch, 0, samples);
                break;
            }
            }
        }
    }
}

bool GraphSchedule::contains (const EffectBase* node) const noexcept
{
    return std::any_of (steps.begin(), steps.end(), [node] (const Step& s) { return s.node == node; });
}
} // namespace pdb
