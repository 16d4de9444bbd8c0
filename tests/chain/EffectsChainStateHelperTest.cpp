/*
 * Builds saved chains as XML, loads them through the chain's state helper and checks the wiring,
 * parameters, undo history and sound that come out. The helpers addEffect(), addParameters() and
 * addPort() write the XML; ChainState::load() applies it, graph() turns the result into sorted
 * edges between list positions, and runSine() measures whether a signal gets through. Because
 * edges use positions and not pointers, graphs can be compared across loads that replace the
 * nodes. The host notice test stands apart from the fixture, since it needs a processor and a
 * forwarding manager with a lifetime of their own.
 */
#include <gtest/gtest.h>

#include "chain/ChainTestNodes.h"
#include "chain/EffectRegistry.h"
#include "chain/EffectsChain.h"
#include "chain/EffectsChainStateHelper.h"
#include "core/AppAdapter.h"
#include "core/DummyProcessor.h"
#include "core/ForwardingParameter.h"
#include "core/Identifiers.h"
#include "core/SettingsFile.h"
#include "presets/Preset.h"
#include "support/JuceTestEnvironment.h"
#include "support/ScopedTempHome.h"

#include <cmath>
#include <map>
#include <memory>
#include <thread>
#include <utility>
#include <vector>

namespace
{
using Edges = std::vector<juce::String>;
namespace uids = pdb::EffectUids;

// The value is in the parameter's own units, such as 14001.9 for a frequency, and not normalised
// to 0..1.
struct Param
{
    const char* id;
    double value;
};

struct SavedEffect
{
    juce::String uid;
    int inst;
    std::vector<Param> params;
    int next; // list position fed by port 0; -1 = output node
};

// The factory "Default" chain: gate, treble booster, diode drive, fuzz drive, clipper, tone stack,
// Baxandall stage, high-pass, low-pass, clean gain; saved in this (list) order.
// clang-format off
const std::vector<SavedEffect> defaultChain = {
    { uids::stateVariableFilter, 0, { { "on_off", 0.0 }, { "freq", 38.9530029296875 }, { "mode", 1.0 }, { "multi_mode", 0.0 }, { "multi_mode_type", 0.0 }, { "q_value", 0.707099974155426 } }, 5 },
    { uids::fuzzDrive, 0, { { "on_off", 1.0 }, { "harmonics", 0.9007999300956726 }, { "high_q", 1.0 }, { "level", 0.7565873861312866 }, { "n_stages", 1.0 }, { "smoothing", -0.308800220489502 }, { "sustain", 0.5 } }, 3 },
    { uids::fuzzToneStack, 0, { { "on_off", 1.0 }, { "mids", 0.5 }, { "tone", 0.6055998802185059 }, { "type", 3.0 } }, 4 },
    { uids::fuzzClipper, 0, { { "on_off", 0.0 }, { "clip1", -0.184906005859375 }, { "clip2", -0.1773583889007568 }, { "harmonics", 0.860377311706543 }, { "high_q", 1.0 }, { "level", 0.6566035151481628 }, { "smoothing", -0.1169813871383667 }, { "sustain", 0.4075469970703125 } }, 2 },
    { uids::baxandallEQ, 0, { { "on_off", 0.0 }, { "bass", 0.9488004446029663 }, { "treble", 0.9223999381065369 } }, 0 },
    { uids::stateVariableFilter, 1, { { "on_off", 0.0 }, { "freq", 14001.9052734375 }, { "mode", 0.0 }, { "multi_mode", 0.0 }, { "multi_mode_type", 0.0 }, { "q_value", 0.707099974155426 } }, 9 },
    { uids::diodeDrive, 0, { { "on_off", 1.0 }, { "gain", 0.300000011920929 }, { "voice", 0.5 } }, 1 },
    { uids::gate, 0, { { "on_off", 0.0 }, { "attack", 1.0 }, { "hold", 10.0 }, { "makeup", 0.0 }, { "release", 208.0114288330078 }, { "thresh", -60.0 } }, 8 },
    { uids::trebleBooster, 0, { { "on_off", 1.0 }, { "boost", 0.25 } }, 6 },
    { uids::cleanGain, 0, { { "on_off", 1.0 }, { "extend", 0.0 }, { "gain", 0.0 }, { "gain_extended", 0.0 }, { "invert", 0.0 } }, -1 },
};
// clang-format on

juce::XmlElement* addParameters (juce::XmlElement& effect, const std::vector<Param>& params, float x = 0.25f,
                                 float y = 0.5f)
{
    // The position sits in attributes of the same element that holds the PARAM children, so an
    // empty parameter list still saves a position.
    auto* state = effect.createNewChildElement ("Parameters");
    state->setAttribute ("x_pos", x);
    state->setAttribute ("y_pos", y);
    for (const auto& p : params)
    {
        auto* param = state->createNewChildElement ("PARAM");
        param->setAttribute ("id", p.id);
        param->setAttribute ("value", p.value);
    }
    return state;
}

juce::XmlElement& addEffect (juce::XmlElement& root, const juce::String& uid, int inst = 0)
{
    auto* effect = root.createNewChildElement ("effect");
    effect->setAttribute ("uid", uid);
    effect->setAttribute ("inst", inst);
    effect->setAttribute ("name", "");
    return *effect;
}

// Writes each target as a pair: connection_j is the list position, with a negative number for the
// output node, and connection_end_j is the input port there. For example {{0, 0}, {-1, 0}} gives
// connection_0=0, connection_end_0=0, connection_1=-1, connection_end_1=0.
void addPort (juce::XmlElement& effect, int port, std::vector<std::pair<int, int>> targets)
{
    auto* element = effect.createNewChildElement ("port_" + juce::String (port));
    for (size_t j = 0; j < targets.size(); ++j)
    {
        element->setAttribute ("connection_" + juce::String ((int) j), targets[j].first);
        element->setAttribute ("connection_end_" + juce::String ((int) j), targets[j].second);
    }
}

std::unique_ptr<juce::XmlElement> makeDefaultChain()
{
    auto root = std::make_unique<juce::XmlElement> ("effect_chain");
    for (const auto& e : defaultChain)
    {
        auto& effect = addEffect (*root, e.uid, e.inst);
        addParameters (effect, e.params);
        addPort (effect, 0, {{e.next, 0}});
    }
    auto& in = addEffect (*root, uids::inputNode, -1);
    addParameters (in, {{"on_off", 1.0}, {"test_noise", 0.0}}, 0.03f, 0.3f);
    // List order is not signal order. From the gate at 7 the signal runs 7, 8, 6, 1, 3, 2, 4, 0,
    // 5, 9 and then to the output node.
    addPort (in, 0, {{7, 0}});
    addParameters (addEffect (*root, uids::outputNode, -1), {{"on_off", 1.0}}, 0.9f, 0.3f);
    return root;
}

bool allRegistered (const std::vector<juce::String>& kinds)
{
    for (const auto& uid : kinds)
        if (pdb::EffectRegistry::getInstance().find (uid) == nullptr)
            return false;
    return true;
}

class ChainState : public ::testing::Test
{
protected:
    ChainState() { chain.prepareToPlay (48000.0, blockSize); }

    void load (const juce::XmlElement& state, bool fromPreset, krm::VersionNumber version = {1, 0, 5})
    {
        // Opens a transaction of its own, so that one undo() takes back just this preset load.
        // Plain loads are one step each without it, as the first test checks.
        if (fromPreset)
            undoManager.beginNewTransaction();
        helper.loadChainState (&undoManager, state, version, fromPreset);
    }

    pdb::EffectBase* in() { return &chain.getInputNode(); }
    pdb::EffectBase* out() { return &chain.getOutputNode(); }

    /** Edges named by list position ("0", "1", ...), "In" and "Out". */
    Edges graph()
    {
        return chaintest::edges (chain,
                                 [this] (const pdb::EffectBase* n) -> juce::String
                                 {
                                     if (n == in())
                                         return "In";
                                     if (n == out())
                                         return "Out";
                                     // A node missing from the list would appear as "-1", so a
                                     // connection to a removed node shows up in the comparison.
                                     return juce::String (chain.getNodes().indexOf (n));
                                 });
    }

    juce::StringArray listedUids()
    {
        juce::StringArray result;
        for (auto* n : chain.getNodes())
            result.add (n->getTypeUid());
        return result;
    }

    /** Runs blocks of a sine and returns the largest output magnitude (NaN when any sample is not finite). */
    float runSine (int blocks = 8)
    {
        // The sine starts at phase 0 on each call and runs on across the blocks, so peaks from two
        // calls with the same block count can be compared.
        float peak = 0.0f;
        for (int b = 0; b < blocks; ++b)
        {
            juce::AudioBuffer<float> buffer (2, blockSize);
            for (int i = 0; i < blockSize; ++i)
                for (int ch = 0; ch < 2; ++ch)
                    buffer.setSample (ch, i, 0.3f * std::sin (0.05f * (float) (b * blockSize + i)));
            juce::MidiBuffer midi;
            // A fatal gtest check cannot be used in a function that returns a value, so a failure
            // is recorded and the run goes on.
            EXPECT_TRUE (chain.processBlock (buffer, midi));
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < blockSize; ++i)
                {
                    const auto s = buffer.getSample (ch, i);
                    // NaN has to be caught here: std::max (peak, NaN) returns peak, and the bad
                    // sample would go unnoticed.
                    if (!std::isfinite (s))
                        return std::numeric_limits<float>::quiet_NaN();
                    peak = std::max (peak, std::abs (s));
                }
        }
        return peak;
    }

    static constexpr int blockSize = 256;
    // Declaration order matters. The chain takes a pointer to the undo manager and is destroyed
    // before it, and the helper is a reference obtained from the chain.
    juce::UndoManager undoManager;
    pdb::EffectsChain chain{&undoManager};
    pdb::EffectsChainStateHelper& helper = chain.getStateHelper();
};
} // namespace

TEST_F (ChainState, EdgeCasesOfTheSavedConnections)
{
    // 0: clean gain, 1: lower-case uid (skipped), 2: gate (now at 1), 3: tone stack (now at 2).
    juce::XmlElement root ("effect_chain");
    auto& gain = addEffect (root, uids::cleanGain);
    addPort (gain, 0, {{-7, 0}, {0, 0}, {1, 0}}); // output node, itself (dropped), the gate
    // The skipped element takes its own connection with it and uses up no list position, which is
    // why target 1 above means the gate.
    addPort (addEffect (root, juce::String (uids::gate).toLowerCase()), 0, {{-1, 0}});
    auto& gate = addEffect (root, uids::gate);
    addPort (gate, 0, {{2, 0}, {2, 5}, {2, -1}}); // the tone stack; ports 5 and -1 don't exist
    addPort (gate, 3, {{-1, 0}});                 // no such output port
    auto& tone = addEffect (root, uids::fuzzToneStack);
    auto* upperCase = tone.createNewChildElement ("PORT_0"); // the port tag is read ignoring case
    upperCase->setAttribute ("connection_0", 7);             // outside the list: dropped
    upperCase->setAttribute ("connection_end_0", 0);
    addEffect (root, "");
    // The registry has no DC blocker kind, and the next element has a valid uid but the wrong tag
    // name, so neither becomes a node.
    addEffect (root, uids::dcBlocker);
    root.createNewChildElement ("not_an_effect")->setAttribute ("uid", uids::cleanGain);
    auto& input = addEffect (root, uids::inputNode, -1);
    // Pairs are read only when complete. If connection_1 were used without its end port, an edge
    // In:0->Out:0 would appear in the graph below.
    auto* threeAttributes = input.createNewChildElement ("port_0");
    threeAttributes->setAttribute ("connection_0", 0);
    threeAttributes->setAttribute ("connection_end_0", 0);
    threeAttributes->setAttribute ("connection_1", -1); // half a pair: ignored

    load (root, false);

    EXPECT_EQ (listedUids(), juce::StringArray (uids::cleanGain, uids::gate, uids::fuzzToneStack));
    EXPECT_EQ (graph(), (Edges{"0:0->1:0", "0:0->Out:0", "1:0->2:0", "In:0->0:0"}));
    EXPECT_EQ (chain.getNodes()[0]->getInstanceIndex(), 0);

    // An empty chain: no effects, the end points unconnected.
    load (juce::XmlElement ("effect_chain"), false);
    EXPECT_EQ (chain.getNodes().size(), 0);
    EXPECT_EQ (graph(), Edges{});
    EXPECT_TRUE (chain.getOutputNode().getConnectedInputs().empty());

    // Both loads are in the history, one step each.
    ASSERT_TRUE (undoManager.undo());
    EXPECT_EQ (graph(), (Edges{"0:0->1:0", "0:0->Out:0", "1:0->2:0", "In:0->0:0"}));
    ASSERT_TRUE (undoManager.undo());
    EXPECT_EQ (chain.getNodes().size(), 0);
    // Two loads and two undos must empty the history; a step left over would mean that a load had
    // been split.
    EXPECT_FALSE (undoManager.canUndo());
}

TEST_F (ChainState, ASavedCycleIsBrokenAndBlocksKeepComing)
{
    juce::XmlElement root ("effect_chain");
    addPort (addEffect (root, uids::cleanGain), 0, {{1, 0}});
    // The target 0 closes a loop with the edge saved just before, while -1 on the same port is a
    // legal connection to the output.
    addPort (addEffect (root, uids::cleanGain, 1), 0, {{0, 0}, {-1, 0}});
    addPort (addEffect (root, uids::inputNode, -1), 0, {{0, 0}});

    load (root, false);
    EXPECT_EQ (chain.getNodes().size(), 2);
    // Only the edge from 1 back to 0 is dropped. The other target of that port is still connected,
    // so the chain stays audible.
    EXPECT_EQ (graph(), (Edges{"0:0->1:0", "1:0->Out:0", "In:0->0:0"}));
    // 40 blocks of 256 samples are about 0.21 s at 48 kHz.
    const auto peak = runSine (40);
    EXPECT_TRUE (std::isfinite (peak));
    EXPECT_GT (peak, 0.1f);
}

TEST_F (ChainState, APresetLoadMovesTheEndPointsButKeepsTheirParameters)
{
    juce::XmlElement root ("effect_chain");
    addPort (addEffect (root, uids::cleanGain), 0, {{-1, 0}});
    auto& input = addEffect (root, uids::inputNode, -1);
    // 0.125 and 0.75 are exact in binary, so the position can be compared without a tolerance.
    addParameters (input, {{"on_off", 0.0}}, 0.125f, 0.75f);
    addPort (input, 0, {{0, 0}});

    load (root, true);
    EXPECT_EQ (in()->getPosition(), juce::Point<float> (0.125f, 0.75f));
    // The saved on_off of 0 is passed over in a preset load. The plain load of the same XML below
    // does apply it and switches the input off.
    EXPECT_TRUE (in()->isOn());

    load (root, false);
    EXPECT_FALSE (in()->isOn());
}

TEST_F (ChainState, RoundTripsInEveryCombinationOfFlags)
{
    const std::vector<juce::String> kinds{uids::stateVariableFilter, uids::gate, uids::fuzzToneStack, uids::baxandallEQ,
                                          uids::cleanGain};
    // An unregistered kind would be skipped on load and shift the list positions that the rest of
    // this test relies on.
    ASSERT_TRUE (allRegistered (kinds));

    // A chain with two filters (instances 0 and 1), a fork and non-default values everywhere.
    juce::XmlElement root ("effect_chain");
    float x = 0.1f;
    // The first filter gets instance 1 and the one added last gets 0, so a loader that renumbered
    // by list order would fail the checks on nodes[0] and nodes[5].
    for (const auto& uid : kinds)
        addParameters (addEffect (root, uid, uid == uids::stateVariableFilter ? 1 : 0), {}, x += 0.1f, 0.3f);
    addParameters (addEffect (root, uids::stateVariableFilter, 0), {}, 0.9f, 0.6f);
    load (root, false);
    // A reference to the chain's own list, not a copy, so after each load below the same name
    // shows the new nodes.
    auto& nodes = chain.getNodes();
    ASSERT_EQ (nodes.size(), 6);
    int slot = 3;
    for (auto* n : nodes)
    {
        n->setForwardingSlotIndex (slot++);
        // 0.7 is a normalised value, so it can be given to each parameter whatever its range or
        // type.
        for (auto* p : n->getParameters().processor.getParameters())
            p->setValueNotifyingHost (0.7f);
    }
    // A negative number means the input node as a source and the output node as a target.
    const auto connect = [this, &nodes] (int from, int to) {
        ASSERT_TRUE (chain.addConnection ({from < 0 ? in() : nodes[from], 0, to < 0 ? out() : nodes[to], 0}));
    };
    // The wiring forks at 1 into 2 and 5. One branch goes 2, 0, 3, the other 5, 3, and after they
    // join the signal leaves through 4, which makes eight edges.
    connect (-1, 1);
    connect (1, 2);
    connect (1, 5);
    connect (2, 0);
    connect (5, 3);
    connect (0, 3);
    connect (3, 4);
    connect (4, -1);
    const auto edgesBefore = graph();
    ASSERT_EQ (edgesBefore.size(), 8u);

    for (bool forPreset : {false, true})
        for (bool fromPreset : {false, true})
        {
            SCOPED_TRACE (juce::String ("forPreset ") + (forPreset ? "on" : "off") + ", fromPreset " +
                          (fromPreset ? "on" : "off"));
            const auto saved = helper.saveChainState (forPreset);
            load (*saved, fromPreset);

            EXPECT_EQ (graph(), edgesBefore);
            ASSERT_EQ (nodes.size(), 6);
            EXPECT_EQ (nodes[0]->getInstanceIndex(), 1);
            EXPECT_EQ (nodes[5]->getInstanceIndex(), 0);
            for (int i = 0; i < nodes.size(); ++i)
            {
                // A preset save carries no slot numbers, so its nodes come back with -1; otherwise
                // node i gets slot 3 + i back.
                EXPECT_EQ (nodes[i]->getForwardingSlotIndex(), forPreset ? -1 : 3 + i);
                nodes[i]->setForwardingSlotIndex (3 + i); // for the next round
            }

            const auto again = helper.saveChainState (forPreset);
            // With false as the second argument the order of attributes counts too, so the second
            // save must repeat the first one closely.
            EXPECT_TRUE (again->isEquivalentTo (saved.get(), false)) << saved->toString() << "\n-----\n"
                                                                     << again->toString();
        }

    // The last load is one undoable step that brings back the same graph.
    ASSERT_TRUE (undoManager.undo());
    EXPECT_EQ (graph(), edgesBefore);
}

TEST_F (ChainState, LoadXThenYThenUndoGivesXBackWithItsConnectionsAndSound)
{
    juce::XmlElement x ("effect_chain");
    auto& a = addEffect (x, uids::cleanGain);
    addParameters (a, {{"gain", 6.0}});
    addPort (a, 0, {{1, 0}});
    addPort (addEffect (x, uids::cleanGain, 1), 0, {{-1, 0}});
    addPort (addEffect (x, uids::inputNode, -1), 0, {{0, 0}});

    juce::XmlElement y ("effect_chain");
    addPort (addEffect (y, uids::gate), 0, {{-1, 0}});
    // The input feeds the output directly as well as the gate, so the second graph shares no
    // wiring pattern with the first.
    addPort (addEffect (y, uids::inputNode, -1), 0, {{-1, 0}, {0, 0}});

    load (x, true);
    const auto xEdges = graph();
    // Kept across the next load to tell a restored node from a rebuilt one.
    auto* firstOfX = chain.getNodes()[0];
    const auto xPeak = runSine (20);

    load (y, true);
    EXPECT_EQ (graph(), (Edges{"0:0->Out:0", "In:0->0:0", "In:0->Out:0"}));

    ASSERT_TRUE (undoManager.undo());
    EXPECT_EQ (listedUids(), juce::StringArray (uids::cleanGain, uids::cleanGain));
    // Undo puts the same object back. This relies on the history keeping removed nodes alive for
    // as long as they can return.
    EXPECT_EQ (chain.getNodes()[0], firstOfX);
    EXPECT_EQ (graph(), xEdges);
    EXPECT_NEAR (runSine (20), xPeak, 1.0e-3);
    // 6 dB is a factor of about 2, so the peak should be near 0.6; without the boost it would stay
    // near 0.3 and fail.
    EXPECT_GT (xPeak, 0.5f); // +6 dB on a 0.3 sine
}

TEST_F (ChainState, LoadActionsLeaveThePresetFlagToTheCaller)
{
    // A chain without a preset manager counts as modified; with one, a load must leave it alone.
    juce::XmlElement root ("effect_chain");
    addPort (addEffect (root, uids::cleanGain), 0, {{-1, 0}});
    addPort (addEffect (root, uids::inputNode, -1), 0, {{0, 0}});

    krm::ModifiedFlag flag;
    chain.setModifiedFlag (&flag);

    load (root, false);
    EXPECT_FALSE (flag.get());
    ASSERT_TRUE (undoManager.undo());
    EXPECT_FALSE (flag.get());
    // The flag is a local and goes away before the fixture's chain does, so the chain must let go
    // of it first.
    chain.setModifiedFlag (nullptr);
}

TEST_F (ChainState, ALoadAskedForOffTheMessageThreadRunsThereAndIsWaitedFor)
{
    auto root = std::make_unique<juce::XmlElement> ("effect_chain");
    addPort (addEffect (*root, uids::cleanGain), 0, {{-1, 0}});
    addPort (addEffect (*root, uids::inputNode, -1), 0, {{0, 0}});

    std::atomic<bool> finished{false}, ranInTime{false};
    std::thread restorer (
        [&]
        {
            // Ownership of the XML moves into the call, so the load does not depend on this
            // thread's data. The captured locals stay valid because the thread is joined within
            // the test.
            ranInTime = helper.loadChainStateOnMessageThread (&undoManager, std::move (root), {1, 0, 0}, false, true);
            finished = true;
        });
    // The test thread is the message thread and has to keep pumping until the load is done.
    // Joining first would block the very messages the restorer is waiting for.
    EXPECT_TRUE (fmtest::pumpUntil ([&] { return finished.load(); }));
    restorer.join();
    EXPECT_TRUE (ranInTime);
    EXPECT_EQ (graph(), (Edges{"0:0->Out:0", "In:0->0:0"}));

    // A restorer that gives up does not leave the job with a dangling waiter.
    auto second = std::make_unique<juce::XmlElement> ("effect_chain");
    std::thread impatient (
        [&] {
            // The last argument limits the wait. Nobody pumps messages while this thread runs, so
            // the load cannot start in time and the call returns false.
            ranInTime =
                helper.loadChainStateOnMessageThread (&undoManager, std::move (second), {1, 0, 0}, false, true, 1);
        });
    // Joining before pumping is fine here, because the wait ends by itself.
    impatient.join();
    EXPECT_FALSE (ranInTime);
    // Giving up does not cancel the job. It is still queued, and once messages are pumped it loads
    // the empty state, which removes the node left by the first load.
    EXPECT_TRUE (fmtest::pumpUntil ([&] { return chain.getNodes().isEmpty(); }));
}

TEST_F (ChainState, TheDefaultChainLoadsRoundTripsAndSounds)
{
    const auto state = makeDefaultChain();
    load (*state, true);

    ASSERT_EQ (chain.getNodes().size(), 10);
    for (int i = 0; i < 10; ++i)
    {
        const auto& saved = defaultChain[(size_t) i];
        auto* node = chain.getNodes()[i];
        EXPECT_EQ (node->getTypeUid(), saved.uid) << i;
        EXPECT_EQ (node->getInstanceIndex(), saved.inst) << i;
        // The raw value is in the parameter's own units, like the saved one; the tolerance allows
        // for the step from double to float.
        for (const auto& p : saved.params)
            EXPECT_NEAR (node->getParameters().getRawParameterValue (p.id)->load(), p.value, 1.0e-4)
                << i << " " << p.id;
    }
    // input, gate, treble booster, diode drive, fuzz drive, clipper, tone stack, Baxandall, HPF, LPF, gain, output
    EXPECT_EQ (graph(), (Edges{"0:0->5:0", "1:0->3:0", "2:0->4:0", "3:0->2:0", "4:0->0:0", "5:0->9:0", "6:0->1:0",
                               "7:0->8:0", "8:0->6:0", "9:0->Out:0", "In:0->7:0"}));
    const auto peak = runSine (20);
    EXPECT_TRUE (std::isfinite (peak));
    EXPECT_GT (peak, 0.01f);

    const auto edges = graph();
    for (bool forPreset : {false, true})
        for (bool fromPreset : {false, true})
        {
            // Each round saves what the previous round loaded, so a small loss in any combination
            // would carry over and show up.
            const auto saved = helper.saveChainState (forPreset);
            load (*saved, fromPreset);
            EXPECT_EQ (graph(), edges);
            const auto again = helper.saveChainState (forPreset);
            EXPECT_TRUE (again->isEquivalentTo (saved.get(), false));
        }
}

TEST_F (ChainState, EveryFactoryPresetLoadsIntoTheProductGraphAndSounds)
{
    std::vector<krm::Preset> presets;
    ASSERT_TRUE (cmn::IAppAdapter::getInstance()->getFactoryPresets (presets));
    ASSERT_EQ (presets.size(), 21u);

    // Each factory preset must give the wiring of the default chain, with the ten effects at the
    // same list positions.
    const Edges productGraph{"0:0->5:0", "1:0->3:0", "2:0->4:0", "3:0->2:0",   "4:0->0:0", "5:0->9:0",
                             "6:0->1:0", "7:0->8:0", "8:0->6:0", "9:0->Out:0", "In:0->7:0"};
    for (const auto& preset : presets)
    {
        SCOPED_TRACE (preset.name);
        ASSERT_TRUE (preset.hasState());
        krm::VersionNumber version;
        EXPECT_TRUE (krm::tryParseVersion (preset.state->getStringAttribute ("state_version").toStdString(), version));

        // The version stored in the preset is passed on in place of the fixture's default of
        // 1.0.5, so the state is loaded as what it says it is.
        load (*preset.state, true, version);
        EXPECT_EQ (chain.getNodes().size(), 10);
        EXPECT_EQ (graph(), productGraph);
        const auto peak = runSine (8);
        EXPECT_TRUE (std::isfinite (peak));
        // 1.0e-3 is -60 dB, so this asks only that some signal gets through and not for a certain
        // level.
        EXPECT_GT (peak, 1.0e-3f);
    }

    // Each preset load is one step: undo goes back to the previous preset's nodes.
    auto* const lastFirstNode = chain.getNodes()[0];
    ASSERT_TRUE (undoManager.undo());
    EXPECT_NE (chain.getNodes()[0], lastFirstNode);
    EXPECT_EQ (graph(), productGraph);
}

namespace
{
// Listens to its own notifications and counts those a host would take as changed parameter
// information.
class HostProcessor : public krm::DummyProcessor, private juce::AudioProcessorListener
{
public:
    HostProcessor() { addListener (this); }
    ~HostProcessor() override { removeListener (this); }

    int infoNotices = 0;

private:
    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
    void audioProcessorChanged (juce::AudioProcessor*, const juce::AudioProcessorListener::ChangeDetails& d) override
    {
        // Other kinds of change, such as a new latency, arrive through the same callback and must
        // not be counted.
        if (d.parameterInfoChanged)
            ++infoNotices;
    }
};
} // namespace

TEST (ChainStateHostNotices, ALoadTellsTheHostOnceAndNothingWhileHeldBack)
{
    fmtest::ScopedTempHome home;
    auto settings = cmn::SettingsFile::getInstance();
    // With this setting on, the manager starts with deferHostNotifications off, which is asserted
    // below; otherwise the single notice could not be observed.
    settings->setValue (cmn::refreshParamTreeSettingName, true);

    HostProcessor host;
    juce::UndoManager undoManager;
    pdb::EffectsChain chain (&undoManager);
    std::unique_ptr<krm::ForwardingParametersManager> forwarding;

    juce::XmlElement root ("effect_chain");
    addPort (addEffect (root, uids::cleanGain), 0, {{-1, 0}});
    addEffect (root, uids::gate);
    addPort (addEffect (root, uids::inputNode, -1), 0, {{0, 0}});

    // No manager yet (during the processor's construction) is fine.
    chain.getStateHelper().loadChainState (&undoManager, root, {1, 0, 5}, false);
    EXPECT_EQ (chain.getNodes().size(), 2);

    forwarding =
        std::make_unique<krm::ForwardingParametersManager> (host, 48,
                                                            [] (int i) {
                                                                return juce::ParameterID{"s" + juce::String (i), 1};
                                                            });
    chain.getStateHelper().setForwardingManager (forwarding.get());
    ASSERT_FALSE (forwarding->deferHostNotifications);

    // Cleared so that notices from building and attaching the manager are not counted as coming
    // from the load.
    host.infoNotices = 0;
    chain.getStateHelper().loadChainState (&undoManager, root, {1, 0, 5}, false);
    // Two effects are replaced, yet the host hears of it once: notices are held back during the
    // load and sent together at its end.
    EXPECT_EQ (host.infoNotices, 1);
    EXPECT_FALSE (forwarding->deferHostNotifications);

    // Nested in an outer hold (another load, or "refresh_param_tree" off): nothing is said.
    forwarding->deferHostNotifications = true;
    host.infoNotices = 0;
    chain.getStateHelper().loadChainState (&undoManager, root, {1, 0, 5}, false);
    EXPECT_EQ (host.infoNotices, 0);
    // The load must put back the value it found, not simply false, or it would end the outer hold
    // too early.
    EXPECT_TRUE (forwarding->deferHostNotifications);

    // The helper was given a raw pointer, so it is cleared before the manager is destroyed.
    chain.getStateHelper().setForwardingManager (nullptr);
    forwarding.reset();
    // The settings instance is shared, so the value is removed to keep it from reaching later
    // tests.
    settings->getTree().removeProperty (cmn::refreshParamTreeSettingName, nullptr);
}
