#pragma once

#include "effects/EffectBase.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <memory>
#include <vector>

namespace pdb
{
/** The order in which one block runs through the effect graph: every node that takes part, once, after all the
    nodes that feed it, with where its input comes from and where its result goes.

    Built on the message thread whenever the graph changes (build() allocates), handed to the audio thread by the
    chain, and run there once per block (run() allocates nothing and never waits). It keeps what it needs of the
    connections, so the audio thread reads no connection list.

    A node takes part when the block reaches it: the Input node and the modulation sources (category 5, no
    input, a Modulation connection) always; a node with one input port when at least one connection into it
    comes from a node that takes part; a node with several input ports when every connection into it does. A
    node whose Audio output leads nowhere is left out, as are nodes on a cycle (the chain refuses connections
    that close one). Several connections into one input port are summed; a node's result goes to its targets in
    the order the connections were made, last first, the last of them taking the buffer itself when it is its
    target's only input.
*/
class GraphSchedule
{
public:
    /** One change the graph is about to undergo: the schedule is made for the graph after it, so that the change
        and the new schedule reach the audio thread together. */
    struct Edit
    {
        EffectBase* joining = nullptr;          // a node about to be appended to the list
        const EffectBase* leaving = nullptr;    // a listed node about to leave it
        const ConnectionInfo* adding = nullptr; // a connection about to be added (after the source's others)
        const ConnectionInfo* removing = nullptr;
    };

    /** The schedule of the graph between `input` and `output` over the listed nodes, as it will stand after
        `edit`. */
    static std::unique_ptr<GraphSchedule> build (EffectBase& input, EffectBase& output,
                                                 const juce::OwnedArray<EffectBase>& nodes, const Edit& edit);

    /** The schedule of the graph as it stands. */
    static std::unique_ptr<GraphSchedule> build (EffectBase& input, EffectBase& output,
                                                 const juce::OwnedArray<EffectBase>& nodes)
    {
        return build (input, output, nodes, Edit());
    }

    /** Runs one block: the sources get `graphBuffer`; `outputReached` is set when the Output node ran. */
    void run (juce::AudioBuffer<float>& graphBuffer, bool& outputReached) noexcept;

    /** Whether the node runs in a block (tests and checks). */
    bool contains (const EffectBase* node) const noexcept;

    int getNumSteps() const noexcept { return (int) steps.size(); }

private:
    enum class Delivery
    {
        pass, // the target processes this very buffer
        copy, // the first delivery into a target's input port
        add   // a further one into the same port
    };

    struct Route
    {
        int targetStep;
        int sourcePort;
        int targetPort;
        Delivery delivery;
    };

    static constexpr int fromGraphBuffer = -1;
    static constexpr int fromPassedBuffer = -2;

    struct Step
    {
        EffectBase* node;
        bool isOutput;
        int inputPort; // fromGraphBuffer, fromPassedBuffer or the input port whose buffer the node processes
        int firstRoute, numRoutes;
    };

    std::vector<Step> steps;
    std::vector<Route> routes;
    std::vector<juce::AudioBuffer<float>*> passed; // per step, set during a block
};
} // namespace pdb
