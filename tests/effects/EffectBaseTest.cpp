/*
 * Pins down what the effect base class does around a concrete node: port names, bypass,
 * channel-count changes, connections, XML state, undo history, port buffers and input metering.
 * ProbeNode derives from the base and records the calls its overrides receive, so a test drives
 * the base through its public methods and then reads those records. Processing and port-buffer
 * tests call prepareNode first, because it sets the buffer sizes and the rate. The state tests
 * carry values from one node to another through XML text, with both nodes on the same undo
 * manager. The level detector is also run alone with simple coefficients, before the metering
 * tests use it through a node.
 */
#include <gtest/gtest.h>

#include "core/Parameters.h"
#include "effects/EffectBase.h"
#include "support/JuceTestEnvironment.h"

#include <cmath>
#include <utility>
#include <vector>

namespace
{
using pdb::PortType;

// A node that records what the base does with it.
class ProbeNode : public pdb::EffectBase
{
public:
    // The defaults give a node with one audio input and one audio output, switched on and without
    // an undo manager. Tests override just the arguments they are about.
    explicit ProbeNode (juce::UndoManager* undo = nullptr, std::vector<PortType> ins = {PortType::Audio},
                        std::vector<PortType> outs = {PortType::Audio}, bool onByDefault = true)
        : EffectBase ("probe", createLayout (onByDefault), std::move (ins), std::move (outs), undo)
    {
    }

    // Static because the constructor calls it to build an argument for EffectBase, when no member
    // of ProbeNode has been constructed yet.
    static juce::AudioProcessorValueTreeState::ParameterLayout createLayout (bool onByDefault)
    {
        krm::ParamUtils::ParameterList list;
        list.push_back (pdb::makeOnOffParameter (onByDefault));
        // The last argument of each parameter is its default: 1000 Hz, 0 dB and choice index 1.
        // The tests for ignored and non-finite state expect exactly these values, so change them
        // together.
        krm::ParamUtils::addFreqHzParameter (list, "freq", "", 20.0f, 20000.0f, 2000.0f, 1000.0f);
        krm::ParamUtils::addGainDBParameter (list, "gain", "", -60.0f, 12.0f, 0.0f);
        list.push_back (std::make_unique<juce::AudioParameterChoice> (juce::ParameterID{"mode", 1}, "Mode",
                                                                      juce::StringArray{"a", "b", "c"}, 1));
        // The list holds unique pointers, which cannot be copied, so the layout has to take them
        // through move iterators.
        return {std::make_move_iterator (list.begin()), std::make_move_iterator (list.end())};
    }

    int getCategory() const override { return 0; }
    juce::String getTypeUid() const override { return "00000000-0000-0000-0000-000000000000"; }
    // Stored as rate, then block size, the reverse of prepareNode's argument order: prepareNode
    // (512, 48000.0) is recorded as {48000.0, 512}.
    void prepare (double rate, int block) override { prepared = {rate, block}; }
    void process (juce::AudioBuffer<float>& buffer) override
    {
        // Counting shows that the base called process, and the gain shows it in the samples: 0.25
        // comes out as 0.5. The metering tests also rely on the doubling to tell a level taken
        // before processing from one taken after it.
        ++processed;
        buffer.applyGain (2.0f);
    }
    void inputConnectionChanged (int port, bool connected) override { connectionCalls.push_back ({port, connected}); }
    void copyFirstChannelToSecond() override { ++channelCopies; }

    // Takes a value in the parameter's own unit and converts it, since setValueNotifyingHost
    // expects the 0 to 1 position. The id must be one from createLayout, because the pointer is
    // used without a check.
    void setPlain (const juce::String& id, float plain)
    {
        auto* p = getParameters().getParameter (id);
        p->setValueNotifyingHost (p->convertTo0to1 (plain));
    }
    // Reads the unnormalised value, so the choice parameter gives its index: 2.0 for "c".
    float plain (const juce::String& id) { return getParameters().getRawParameterValue (id)->load(); }

    std::pair<double, int> prepared{0.0, 0};
    int processed = 0;
    int channelCopies = 0;
    std::vector<std::pair<int, bool>> connectionCalls;
};

juce::AudioBuffer<float> makeBlock (int channels, int samples, float value)
{
    // This AudioBuffer constructor leaves the samples uninitialised, so every channel is filled
    // below.
    juce::AudioBuffer<float> block (channels, samples);
    for (int ch = 0; ch < channels; ++ch)
        juce::FloatVectorOperations::fill (block.getWritePointer (ch), value, samples);
    return block;
}

//==============================================================================
TEST (EffectBase, PortNamesFollowTheirTypes)
{
    // Inputs and outputs differ in their second type, so a name looked up on the wrong side would
    // show at port 1.
    ProbeNode node (nullptr, {PortType::Audio, PortType::Level}, {PortType::Audio, PortType::Modulation});

    EXPECT_EQ (node.getPortName (0, true), "Audio Input");
    EXPECT_EQ (node.getPortName (1, true), "Level Input");
    EXPECT_EQ (node.getPortName (0, false), "Audio Output");
    EXPECT_EQ (node.getPortName (1, false), "Modulation Output");
    EXPECT_EQ (node.getNumInputPorts(), 2);
    EXPECT_EQ (node.getNumOutputPorts(), 2);
    EXPECT_EQ (node.getNumOutputPortResults(), 2);
}

TEST (EffectBase, ConstructionDefaults)
{
    ProbeNode node (nullptr, {}, {});

    EXPECT_EQ (node.getName(), "probe");
    EXPECT_EQ (node.getNumOutputPortResults(), 1); // at least one, even without output ports
    EXPECT_EQ (node.getOutputPortResult (0), nullptr);
    EXPECT_EQ (node.getPosition(), juce::Point<float>());
    EXPECT_EQ (node.getForwardingSlotIndex(), -1);
    EXPECT_EQ (node.getInstanceIndex(), -1);
    EXPECT_EQ (node.getCurrentMidi(), nullptr);
    EXPECT_EQ (node.getHostTempo(), nullptr);
    EXPECT_FALSE (node.isInputMeteringEnabled());
    // The tree's type becomes the tag of the saved XML element. The state tests rely on it: an
    // element with another tag is ignored.
    EXPECT_EQ (node.getParameters().state.getType(), juce::Identifier ("Parameters"));
}

TEST (EffectBase, SwitchedOffNodePassesItsInputOnUnchanged)
{
    ProbeNode node;
    node.prepareNode (8, 48000.0);
    auto block = makeBlock (2, 8, 0.25f);

    node.processNode (block);
    EXPECT_EQ (node.processed, 1);
    // The last sample of the second channel is read, so the gain must have reached the whole
    // block.
    EXPECT_EQ (block.getSample (1, 7), 0.5f);

    node.setPlain ("on_off", 0.0f);
    // The block still holds 0.5 from the first pass. Running the probe again would give 1.0 and
    // muting would give 0, so 0.5 shows the samples were left alone.
    node.processNode (block);
    EXPECT_EQ (node.processed, 1);
    EXPECT_EQ (block.getSample (1, 7), 0.5f);
}

// A node told of a second channel joining, once per change from one channel to two, switched on or off (its
// state must follow while it is off too); never right after preparing, when both channels' states are alike.
TEST (EffectBase, ASecondChannelJoiningIsToldOncePerChange)
{
    ProbeNode node;
    node.prepareNode (8, 48000.0);

    // channels per block, and the copies told of after it
    const std::pair<int, int> steps[] = {{2, 0}, {1, 0}, {1, 0}, {2, 1}, {2, 1}, {1, 1}, {2, 2}};
    for (const auto& [channels, copies] : steps)
    {
        // The channel count of the block handed in is what the base compares with the block
        // before. From 1 to 2 counts as a join; from 2 to 1 or no change does not.
        auto block = makeBlock (channels, 8, 0.25f);
        node.processNode (block);
        EXPECT_EQ (node.channelCopies, copies) << channels;
    }

    // One more mono to stereo change while the node is off must raise the count from 2 to 3,
    // although process is not called.
    node.setPlain ("on_off", 0.0f);
    for (const auto channels : {1, 2})
    {
        auto block = makeBlock (channels, 8, 0.25f);
        node.processNode (block);
    }
    EXPECT_EQ (node.channelCopies, 3);

    // Preparing between the mono and the stereo block makes the base forget the mono one. If it
    // still remembered it, the stereo block would count as a join and give 4.
    auto mono = makeBlock (1, 8, 0.25f), stereo = makeBlock (2, 8, 0.25f);
    node.processNode (mono);
    node.prepareNode (8, 48000.0);
    node.processNode (stereo);
    EXPECT_EQ (node.channelCopies, 3);
}

//==============================================================================
class EffectBaseConnections : public ::testing::Test
{
protected:
    // Nodes a and b serve as sources with one output each, while multi has three inputs to tell
    // ports apart. Connections hold plain pointers to these members, which live as long as the
    // fixture.
    ProbeNode a, b;
    ProbeNode multi{nullptr, {PortType::Audio, PortType::Audio, PortType::Level}, {PortType::Audio}};
};

TEST_F (EffectBaseConnections, ConnectedInputsStayAscendingAndCountEveryConnection)
{
    // A connection reads as source node, output port, target node, input port. The source is asked
    // to add it, and the target learns of it through its connected inputs and
    // inputConnectionChanged.
    a.addConnection ({&a, 0, &multi, 2});
    b.addConnection ({&b, 0, &multi, 0});
    a.addConnection ({&a, 0, &multi, 0});

    // Ports were joined in the order 2, 0, 0. The target lists them sorted and keeps duplicates,
    // one entry per connection, so that removing one of two cables into port 0 leaves that port
    // connected.
    EXPECT_EQ (multi.getConnectedInputs(), (std::vector<int>{0, 0, 2}));
    ASSERT_EQ (a.getConnections (0).size(), 2u);
    // Unlike the target's sorted list, the source keeps its connections in the order they were
    // added.
    EXPECT_EQ (a.getConnections (0)[0], (pdb::ConnectionInfo{&a, 0, &multi, 2}));
    EXPECT_EQ (a.getConnections (0)[1], (pdb::ConnectionInfo{&a, 0, &multi, 0}));
    // The target is told of each new connection, even of the second one into a port that already
    // has one.
    EXPECT_EQ (multi.connectionCalls, (std::vector<std::pair<int, bool>>{{2, true}, {0, true}, {0, true}}));

    // One of the two connections into port 0 goes: one entry stays.
    a.removeConnection ({&a, 0, &multi, 0});
    EXPECT_EQ (multi.getConnectedInputs(), (std::vector<int>{0, 2}));
    EXPECT_EQ (a.getConnections (0).size(), 1u);
    // The connection from b goes into the same input port, so it must survive: removal matches the
    // source as well as the target port.
    EXPECT_EQ (b.getConnections (0).size(), 1u);
}

TEST_F (EffectBaseConnections, RemovingTheLastConnectionIntoAPortClearsItsBuffer)
{
    multi.prepareNode (16, 48000.0);
    a.addConnection ({&a, 0, &multi, 1});
    // Writing a sample also drops the buffer's cleared flag, so finding the flag set later means
    // the removal cleared the buffer, not the earlier prepareNode. The buffer needs that
    // prepareNode for its size.
    multi.getInputPortBuffer (1).setSample (1, 5, 0.75f);
    // Forgets the call made by adding, which leaves the removal's call alone in the record.
    multi.connectionCalls.clear();

    a.removeConnection ({&a, 0, &multi, 1});

    EXPECT_TRUE (multi.getConnectedInputs().empty());
    EXPECT_TRUE (multi.getInputPortBuffer (1).hasBeenCleared());
    EXPECT_EQ (multi.getInputPortBuffer (1).getSample (1, 5), 0.0f);
    EXPECT_EQ (multi.connectionCalls, (std::vector<std::pair<int, bool>>{{1, false}}));
}

TEST_F (EffectBaseConnections, RemovingAnUnknownConnectionChangesNothing)
{
    a.addConnection ({&a, 0, &b, 0});
    b.connectionCalls.clear();

    a.removeConnection ({&a, 0, &multi, 0}); // other target
    a.removeConnection ({&a, 0, &b, 1});     // other port
    // Node a has output port 0 only, so a port number past its list has to be ignored without
    // touching anything.
    a.removeConnection ({&a, 3, &b, 0});     // no such output port

    EXPECT_EQ (a.getConnections (0).size(), 1u);
    EXPECT_EQ (b.getConnectedInputs(), (std::vector<int>{0}));
    EXPECT_TRUE (b.connectionCalls.empty());
    EXPECT_TRUE (multi.connectionCalls.empty());
}

//==============================================================================
class EffectBaseState : public ::testing::Test
{
protected:
    // Declared before the nodes so that it is destroyed after them, as they were given a pointer
    // to it.
    juce::UndoManager undo;
    ProbeNode saved{&undo};
    ProbeNode restored{&undo};

    std::unique_ptr<juce::XmlElement> savedState()
    {
        // Every value set here differs from what a new node holds, for example gain -6.5 against 0
        // and off against on. A restore that did nothing could therefore not pass as a success.
        saved.setPosition (12.5f, -3.0f);
        saved.setForwardingSlotIndex (3);
        saved.setPlain ("freq", 440.0f);
        saved.setPlain ("gain", -6.5f);
        saved.setPlain ("mode", 2.0f);
        saved.setPlain ("on_off", 0.0f);
        // What the chain state stores is text: go through it.
        return juce::parseXML (saved.createStateXml()->toString());
    }
};

TEST_F (EffectBaseState, RoundTripsPositionParametersAndSlotIndex)
{
    auto xml = savedState();
    ASSERT_NE (xml, nullptr);
    EXPECT_TRUE (xml->hasTagName ("Parameters"));
    EXPECT_EQ (xml->getIntAttribute ("forwarding_params_slot_index"), 3);

    // The last argument decides whether the position is restored along with the rest.
    restored.setStateFromXml (xml.get(), {}, true);

    EXPECT_EQ (restored.getPosition(), juce::Point<float> (12.5f, -3.0f));
    EXPECT_EQ (restored.getForwardingSlotIndex(), 3);
    // The frequency was converted to a 0 to 1 position and back on its way, so it is compared with
    // a tolerance.
    EXPECT_NEAR (restored.plain ("freq"), 440.0f, 0.01f);
    EXPECT_FLOAT_EQ (restored.plain ("gain"), -6.5f);
    EXPECT_EQ (restored.plain ("mode"), 2.0f);
    EXPECT_FALSE (restored.isOn());
}

TEST_F (EffectBaseState, WithoutPositionFlagKeepsThePositionButRestoresTheRest)
{
    auto xml = savedState();
    restored.setPosition (1.0f, 2.0f);

    restored.setStateFromXml (xml.get(), {}, false);

    EXPECT_EQ (restored.getPosition(), juce::Point<float> (1.0f, 2.0f));
    EXPECT_EQ (restored.getForwardingSlotIndex(), 3);
    EXPECT_FLOAT_EQ (restored.plain ("gain"), -6.5f);

    // restorePosition reads the position from the same element that setStateFromXml was just told
    // to leave it out of.
    restored.restorePosition (xml.get());
    EXPECT_EQ (restored.getPosition(), juce::Point<float> (12.5f, -3.0f));
}

TEST_F (EffectBaseState, MissingSlotIndexMeansNone)
{
    auto xml = savedState();
    xml->removeAttribute ("forwarding_params_slot_index");
    // A stale 7 would show if the missing attribute were merely skipped. The restore has to write
    // -1, the value of a node without a slot.
    restored.setForwardingSlotIndex (7);

    restored.setStateFromXml (xml.get(), {}, true);
    EXPECT_EQ (restored.getForwardingSlotIndex(), -1);
}

TEST_F (EffectBaseState, ElementOfAnotherTagOrNoneChangesNothing)
{
    auto xml = savedState();
    xml->setTagName ("effect");
    // Position and slot get values unlike the saved ones, while gain and the switch stay at their
    // defaults. Anything taken from the renamed element, such as gain -6.5 or the off state, would
    // show below.
    restored.setPosition (1.0f, 2.0f);
    restored.setForwardingSlotIndex (5);

    restored.setStateFromXml (xml.get(), {}, true);
    restored.setStateFromXml (nullptr, {}, true);
    restored.restorePosition (xml.get());

    EXPECT_EQ (restored.getPosition(), juce::Point<float> (1.0f, 2.0f));
    EXPECT_EQ (restored.getForwardingSlotIndex(), 5);
    EXPECT_FLOAT_EQ (restored.plain ("gain"), 0.0f);
    EXPECT_TRUE (restored.isOn());
}

TEST_F (EffectBaseState, NonFiniteRestoredValuesFallBackToTheirDefaults)
{
    auto xml = savedState();
    for (auto* child : xml->getChildIterator())
    {
        const auto id = child->getStringAttribute ("id");
        if (id == "freq")
            child->setAttribute ("value", "nan");
        else if (id == "gain")
            child->setAttribute ("value", "inf");
        else if (id == "mode")
            child->setAttribute ("value", "-inf");
    }

    // Gain is moved off its default first, so the expected 0 can only come from falling back to
    // the default, not from keeping the current value.
    restored.setPlain ("gain", 3.0f);
    restored.setStateFromXml (juce::parseXML (xml->toString()).get(), {}, true);

    EXPECT_NEAR (restored.plain ("freq"), 1000.0f, 0.01f);
    EXPECT_FLOAT_EQ (restored.plain ("gain"), 0.0f);
    EXPECT_EQ (restored.plain ("mode"), 1.0f);
    EXPECT_FALSE (restored.isOn()); // the finite values still come back
    EXPECT_EQ (restored.getPosition(), juce::Point<float> (12.5f, -3.0f));

    // The tree holds what the parameters hold, so the node saves sane values again.
    const auto resaved = restored.createStateXml()->toString();
    EXPECT_FALSE (resaved.containsIgnoreCase ("nan"));
    EXPECT_FALSE (resaved.containsIgnoreCase ("inf"));
}

TEST_F (EffectBaseState, MissingOnOffMeansOn)
{
    // With a node that starts switched off, an "on" after restoring cannot have come from the
    // parameter's default.
    ProbeNode offByDefault (nullptr, {PortType::Audio}, {PortType::Audio}, false);
    auto xml = savedState();
    auto* onOff = xml->getChildByAttribute ("id", "on_off");
    ASSERT_NE (onOff, nullptr);

    onOff->removeAttribute ("value");
    offByDefault.setStateFromXml (xml.get(), {}, true);
    EXPECT_TRUE (offByDefault.isOn());

    // Switched off again, so the second case does not pass on the result of the first.
    offByDefault.setPlain ("on_off", 0.0f);
    // Passing true deletes the element, so onOff must not be used after this. First just the value
    // was missing, now the whole entry is.
    xml->removeChildElement (onOff, true);
    offByDefault.setStateFromXml (xml.get(), {}, true);
    EXPECT_TRUE (offByDefault.isOn());
    EXPECT_FLOAT_EQ (offByDefault.plain ("gain"), -6.5f);
}

// A preset load is itself an undoable action that restores node states: restoring must neither wipe the
// history nor slip entries of its own into it.
TEST_F (EffectBaseState, RestoringKeepsTheUndoHistoryAndAddsNothingToIt)
{
    auto xml = savedState();
    // Setting up the saved state may have left entries on the shared undo manager, so the history
    // starts empty from here.
    undo.clearUndoHistory();

    // The named transaction needs an action inside it to become something that can be undone.
    undo.beginNewTransaction ("before");
    restored.getParameters().state.setProperty ("marker", 1, &undo);
    // Opens a fresh transaction. Anything the restore added would land in it and be counted,
    // instead of blending into "before".
    undo.beginNewTransaction();

    restored.setStateFromXml (xml.get(), {}, true);
    fmtest::pumpMessages (100); // the parameter tree flushes values on a timer

    // Checked only after the messages were pumped, so that an entry added late by the timer would
    // show up too.
    EXPECT_TRUE (undo.canUndo());
    EXPECT_EQ (undo.getUndoDescriptions(), juce::StringArray ("before"));
    EXPECT_EQ (undo.getNumActionsInCurrentTransaction(), 0);
    EXPECT_NEAR (restored.plain ("freq"), 440.0f, 0.01f);
}

//==============================================================================
TEST (EffectBasePrepare, SizesAndClearsPortBuffersAndResetsDetectors)
{
    ProbeNode node (nullptr, {PortType::Audio, PortType::Modulation}, {PortType::Audio});
    // A first prepare with another size and rate, then a used buffer on port 0 and a used detector
    // on port 1. The second prepareNode has to replace all of it.
    node.prepareNode (256, 44100.0);
    node.getInputPortBuffer (0).setSample (0, 0, 1.0f);
    node.getInputLevelDetector (1).setLastResult (-3.0f);

    node.prepareNode (512, 48000.0);

    EXPECT_EQ (node.prepared, (std::pair<double, int>{48000.0, 512}));
    for (int port = 0; port < 2; ++port)
    {
        const auto& buffer = node.getInputPortBuffer (port);
        EXPECT_EQ (buffer.getNumChannels(), 2);
        EXPECT_EQ (buffer.getNumSamples(), 512);
        EXPECT_TRUE (buffer.hasBeenCleared());
        EXPECT_EQ (buffer.getSample (0, 0), 0.0f);
        EXPECT_EQ (node.getInputLevel (port), -100.0f);

        auto& detector = node.getInputLevelDetector (port);
        // Minus the length of one sample in milliseconds, about -0.0208 at 48 kHz. Dividing by the
        // 15 ms attack or 150 ms release gives per-sample coefficients of about 0.00139 and
        // 0.000139.
        const float timeFactor = -1000.0f / 48000.0f;
        EXPECT_FLOAT_EQ (detector.getTimeFactor(), timeFactor);
        EXPECT_FLOAT_EQ (detector.getAttackCoefficient(), 1.0f - std::exp (timeFactor / 15.0f));
        EXPECT_FLOAT_EQ (detector.getReleaseCoefficient(), 1.0f - std::exp (timeFactor / 150.0f));
        // The detector restarts at 0 while the published level reads -100. The metering tests
        // depend on this: their levels start at 0 dB and fall from there.
        EXPECT_EQ (detector.getLevel(), 0.0f);
        EXPECT_TRUE (detector.isRising());
        EXPECT_EQ (detector.getEnvelopeBuffer().getNumSamples(), 512);
    }
}

//==============================================================================
TEST (LevelDetector, CoefficientFollowsTheDirectionOfThePreviousStep)
{
    krm::LevelDetector<float> detector;
    detector.setCoefficients (0.5f, 0.1f);

    struct Step
    {
        float input, level;
        bool rising;
    };
    // Each step moves the level by the coefficient times its distance to the input, with 0.5 for
    // attack and 0.1 for release. The third step gives 0.25 + 0.1 * (1 - 0.25) = 0.325, and the
    // fourth 0.325 + 0.5 * 0.675 = 0.6625.
    const Step steps[] = {
        {1.0f, 0.5f, true},        // attack: constructed rising
        {0.0f, 0.25f, false},      // still attack: the previous step rose
        {1.0f, 0.325f, true},      // release: the previous step fell, though the input is above
        {1.0f, 0.6625f, true},     // attack
        {0.6625f, 0.6625f, false}, // no change is not a rise
    };

    for (const auto& step : steps)
    {
        EXPECT_FLOAT_EQ (detector.process (step.input), step.level);
        EXPECT_FLOAT_EQ (detector.getLevel(), step.level);
        EXPECT_EQ (detector.isRising(), step.rising);
    }
}

class EffectBaseMetering : public ::testing::Test
{
protected:
    void SetUp() override
    {
        node.setInputMeteringEnabled (true);
        node.prepareNode (512, 48000.0);
    }

    ProbeNode node;
};

TEST_F (EffectBaseMetering, FullScaleSquareWaveReadsZeroDecibels)
{
    // The second channel alternates between 1 and -1, so a measure that kept the sign would
    // average to 0. One block is enough, since the detector starts at 0 dB and has nowhere to
    // move. A level taken after the probe's doubling would be about 6 dB.
    auto block = makeBlock (2, 512, 1.0f);
    for (int i = 1; i < 512; i += 2)
        block.setSample (1, i, -1.0f);

    node.processNode (block);
    EXPECT_FLOAT_EQ (node.getInputLevel (0), 0.0f);
}

TEST_F (EffectBaseMetering, SilenceDecaysTowardsNoLevel)
{
    juce::AudioBuffer<float> silent (2, 512);
    silent.clear();

    node.processNode (silent);
    const auto first = node.getInputLevel (0);
    EXPECT_LT (first, 0.0f);
    EXPECT_GT (first, -100.0f);

    for (int i = 0; i < 100; ++i)
        node.processNode (silent);
    // 101 blocks of 512 samples last about 1.08 s, some seven release times of 150 ms. That leaves
    // roughly 0.08 dB of the 100 dB fall, well inside the tolerance.
    EXPECT_NEAR (node.getInputLevel (0), -100.0f, 0.5f);
}

TEST_F (EffectBaseMetering, SteadyLevelSettlesOnItsDecibels)
{
    // From 0 dB the level falls, so it settles with the 150 ms release.
    for (int i = 0; i < 200; ++i)
    {
        auto block = makeBlock (2, 512, 0.5f); // the probe doubles what it processes
        node.processNode (block);
    }

    // About -6.02 dB, the level before the probe doubles it; afterwards it would read 0. 200
    // blocks are about 2.1 s, or 14 release times, so the remaining distance is far below the
    // tolerance.
    EXPECT_NEAR (node.getInputLevel (0), 20.0f * std::log10 (0.5f), 0.01f);
}

TEST_F (EffectBaseMetering, AnEmptyBlockPublishesNoLevel)
{
    auto loud = makeBlock (2, 512, 1.0f);
    node.processNode (loud);
    // Makes sure the meter reads 0 first, so that -100 below must have been written by the empty
    // block and is not an old value.
    ASSERT_FLOAT_EQ (node.getInputLevel (0), 0.0f);

    juce::AudioBuffer<float> empty (2, 0);
    node.processNode (empty);
    EXPECT_EQ (node.getInputLevel (0), -100.0f);
}

TEST (EffectBaseMeteringPorts, SeveralInputPortsAreMeteredFromTheirOwnBuffers)
{
    ProbeNode node (nullptr, {PortType::Audio, PortType::Audio}, {PortType::Audio});
    node.setInputMeteringEnabled (true);
    node.prepareNode (64, 48000.0);
    juce::FloatVectorOperations::fill (node.getInputPortBuffer (1).getWritePointer (0), 1.0f, 64);
    juce::FloatVectorOperations::fill (node.getInputPortBuffer (1).getWritePointer (1), 1.0f, 64);

    // With one input port the block itself is metered, but with two each port is metered from its
    // own buffer. The loud block must therefore not lift port 0.
    auto block = makeBlock (2, 64, 1.0f);
    node.processNode (block);

    // The bound is tight for 64 samples: one attack step takes the level to about -0.14, and 63
    // release steps bring it to about -1.01.
    EXPECT_LT (node.getInputLevel (0), -1.0f); // its buffer is silent: falling from 0 towards -100
    EXPECT_FLOAT_EQ (node.getInputLevel (1), 0.0f);
}
} // namespace
