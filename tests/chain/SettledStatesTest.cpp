#include <gtest/gtest.h>

#include "chain/EffectRegistry.h"
#include "chain/EffectsChain.h"
#include "core/DummyProcessor.h"
#include "core/Identifiers.h"
#include "effects/EffectUids.h"
#include "effects/SettledStates.h"
#include "support/JuceTestEnvironment.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <mutex>
#include <thread>
#include <vector>

// A change of the oversampling factor prepares every node at the new rate in the block that sees it. A node with a
// warm-up does not simulate it there: the states its warm-up settles in at every factor are computed off the audio
// thread (when the chain is prepared, when the node joins, and again after its settings change), and the audio
// thread copies the one for the new rate in.
namespace
{
constexpr double rate = 48000.0;
constexpr int blockSize = 64;

/** A node whose warm-up settles at rate + 1000 x "target", and says on which thread each warm-up ran. */
class SettlingNode : public pdb::EffectBase
{
public:
    struct Log
    {
        std::mutex lock;
        std::vector<std::thread::id> warmUpThreads;
        std::atomic<int> warmUpMilliseconds{0}; // how long each warm-up takes
        std::atomic<int> warmUpsRunning{0};
    };

    static Log& log()
    {
        static Log l;
        return l;
    }

    SettlingNode()
        : EffectBase ({}, makeLayout(), nullptr)
    {
    }

    static juce::AudioProcessorValueTreeState::ParameterLayout makeLayout()
    {
        juce::AudioProcessorValueTreeState::ParameterLayout layout;
        layout.add (pdb::makeOnOffParameter (true));
        layout.add (
            std::make_unique<juce::AudioParameterFloat> (juce::ParameterID{"target", 1}, "", 0.0f, 1.0f, 0.25f));
        return layout;
    }

    static double settlesAt (double sampleRate, float target) { return sampleRate + 1000.0 * target; }

    void setTarget (float target) { getParameters().getParameter ("target")->setValueNotifyingHost (target); }
    float getTarget() { return getParameters().getRawParameterValue ("target")->load(); }
    double getState() const noexcept { return state; }

    int getCategory() const override { return 0; }
    juce::String getTypeUid() const override { return "settling"; }

    void prepareWithoutWarmUp (double sampleRate, int) override
    {
        preparedRate = sampleRate;
        state = 0.0;
    }

    void prepare (double sampleRate, int maximumBlockLength) override
    {
        prepareWithoutWarmUp (sampleRate, maximumBlockLength);

        auto& l = log();
        ++l.warmUpsRunning;
        {
            const std::lock_guard<std::mutex> sl (l.lock);
            l.warmUpThreads.push_back (std::this_thread::get_id());
        }
        std::this_thread::sleep_for (std::chrono::milliseconds (l.warmUpMilliseconds.load()));
        state = settlesAt (preparedRate, getTarget());
        --l.warmUpsRunning;
    }

    void process (juce::AudioBuffer<float>&) override {}

    void keepSettledState() override { settled = state; }
    void restoreSettledState() override { state = settled; }

    struct Settled : SettledState
    {
        double state = 0.0;
    };

    bool hasWarmUp() const noexcept override { return true; }
    std::unique_ptr<EffectBase> createTwin() const override { return std::make_unique<SettlingNode>(); }
    std::unique_ptr<SettledState> createSettledState() const override { return std::make_unique<Settled>(); }
    void saveSettledState (SettledState& s) const override { static_cast<Settled&> (s).state = settled; }
    void loadSettledState (const SettledState& s) noexcept override { state = static_cast<const Settled&> (s).state; }

private:
    double preparedRate = 0.0, state = 0.0, settled = 0.0;
};

/** A chain whose oversampling factor follows an "os_factor" choice, as the processor's does. */
struct OversampledChain
{
    static juce::AudioProcessorValueTreeState::ParameterLayout makeLayout()
    {
        using namespace cmn::OversamplingIds;
        juce::AudioProcessorValueTreeState::ParameterLayout layout;
        layout.add (std::make_unique<juce::AudioParameterChoice> (juce::ParameterID{processorPrefix + factor, 1}, "",
                                                                  factorChoices, 0));
        layout.add (std::make_unique<juce::AudioParameterChoice> (juce::ParameterID{processorPrefix + mode, 1}, "",
                                                                  modeChoices, 0));
        return layout;
    }

    OversampledChain() { chain.attachParameters (parameters, owner); }

    SettlingNode& add()
    {
        std::unique_ptr<pdb::EffectBase> node = std::make_unique<SettlingNode>();
        auto* settling = static_cast<SettlingNode*> (node.get());
        chain.addEffect (node);
        return *settling;
    }

    void setFactorIndex (int k)
    {
        parameters.getParameter (cmn::OversamplingIds::processorPrefix + cmn::OversamplingIds::factor)
            ->setValueNotifyingHost ((float) k / 4.0f);
    }

    /** Plays one block on a thread of its own (a host's audio thread); returns that thread's id. */
    std::thread::id playBlockOnAnotherThread()
    {
        std::thread::id id;
        std::thread audio (
            [&]
            {
                id = std::this_thread::get_id();
                juce::AudioBuffer<float> buffer (2, blockSize);
                buffer.clear();
                juce::MidiBuffer midi;
                chain.processBlock (buffer, midi);
            });
        audio.join();
        return id;
    }

    krm::DummyProcessor owner;
    juce::AudioProcessorValueTreeState parameters{owner, nullptr, "Parameters", makeLayout()};
    pdb::EffectsChain chain{nullptr};
};

int warmUpsOn (std::thread::id thread)
{
    auto& l = SettlingNode::log();
    const std::lock_guard<std::mutex> sl (l.lock);
    return (int) std::count (l.warmUpThreads.begin(), l.warmUpThreads.end(), thread);
}

int warmUpsElsewhere (std::thread::id thread)
{
    auto& l = SettlingNode::log();
    const std::lock_guard<std::mutex> sl (l.lock);
    return (int) l.warmUpThreads.size() - (int) std::count (l.warmUpThreads.begin(), l.warmUpThreads.end(), thread);
}

bool ranWarmUpOn (std::thread::id thread)
{
    return warmUpsOn (thread) > 0;
}

struct SettledStatesTest : ::testing::Test
{
    void SetUp() override
    {
        auto& l = SettlingNode::log();
        const std::lock_guard<std::mutex> sl (l.lock);
        l.warmUpThreads.clear();
        l.warmUpMilliseconds = 0;
    }
};
} // namespace

// Every factor in turn, on the audio thread: each block that sees a new factor finds the node in the state its
// warm-up reaches at that rate, and no warm-up ran on that thread. A node that joins the prepared chain has its
// states at once.
TEST_F (SettledStatesTest, AChangeOfFactorOnTheAudioThreadCopiesTheSettledStateIn)
{
    OversampledChain o;
    auto& early = o.add();
    o.chain.prepareToPlay (rate, blockSize);
    auto& late = o.add();
    late.setTarget (0.5f);
    ASSERT_TRUE (fmtest::pumpUntil ([&] { return o.chain.getSettledStateKeeper().areStatesCurrent(); }, 30000));

    for (const auto k : {3, 1, 4, 0, 2})
    {
        o.setFactorIndex (k);
        const auto audioThread = o.playBlockOnAnotherThread();
        const auto expectedRate = (1 << k) * rate;
        EXPECT_EQ (early.getState(), SettlingNode::settlesAt (expectedRate, 0.25f)) << "factor index " << k;
        EXPECT_EQ (late.getState(), SettlingNode::settlesAt (expectedRate, 0.5f)) << "factor index " << k;
        EXPECT_FALSE (ranWarmUpOn (audioThread)) << "factor index " << k;
    }

    // Recovery after a runaway block goes back to the state of the current rate too.
    late.recoverNode();
    EXPECT_EQ (late.getState(), SettlingNode::settlesAt (4 * rate, 0.5f));
}

// The settings a warm-up ran with count: after a change, the states are computed again in the background, and the
// next change of factor takes the new ones. A change that arrives while they are being computed is not lost: the
// computation under way finishes, and another one follows with the newest settings.
TEST_F (SettledStatesTest, StatesFollowTheSettingsAlsoWhenTheyChangeDuringAComputation)
{
    OversampledChain o;
    auto& node = o.add();
    o.chain.prepareToPlay (rate, blockSize);

    node.setTarget (0.75f);
    ASSERT_TRUE (fmtest::pumpUntil ([&] { return o.chain.getSettledStateKeeper().areStatesCurrent(); }, 30000));
    o.setFactorIndex (1);
    o.playBlockOnAnotherThread();
    EXPECT_EQ (node.getState(), SettlingNode::settlesAt (2 * rate, node.getTarget()));

    // Slow warm-ups, and a second change once the first one's computation is under way.
    SettlingNode::log().warmUpMilliseconds = 40;
    node.setTarget (0.5f);
    ASSERT_TRUE (fmtest::pumpUntil ([] { return SettlingNode::log().warmUpsRunning.load() > 0; }, 30000));
    node.setTarget (0.125f);
    ASSERT_TRUE (fmtest::pumpUntil ([&] { return o.chain.getSettledStateKeeper().areStatesCurrent(); }, 60000));

    EXPECT_NEAR (node.getTarget(), 0.125f, 0.01f);
    for (const auto k : {3, 0})
    {
        o.setFactorIndex (k);
        const auto audioThread = o.playBlockOnAnotherThread();
        EXPECT_EQ (node.getState(), SettlingNode::settlesAt ((1 << k) * rate, node.getTarget()))
            << "factor index " << k;
        EXPECT_FALSE (ranWarmUpOn (audioThread));
    }
}

// A node that leaves the chain gives its states up; one that comes back (an undone removal) gets them again.
TEST_F (SettledStatesTest, ANodeThatLeavesDropsItsStatesAndGetsThemBackWhenItReturns)
{
    OversampledChain o;
    auto& node = o.add();
    o.chain.prepareToPlay (rate, blockSize);
    ASSERT_NE (node.getSettledStates(), nullptr);

    ASSERT_TRUE (fmtest::pumpUntil ([&] { return o.chain.getSettledStateKeeper().areStatesCurrent(); }, 30000));

    std::unique_ptr<pdb::EffectBase> removed;
    o.chain.removeEffect (&node, removed);
    EXPECT_EQ (node.getSettledStates(), nullptr);

    // Back in the chain (an undone removal), the node takes the states it had: nothing warms up again.
    const auto warmUpsBefore = warmUpsOn (std::this_thread::get_id());
    o.chain.addEffect (removed);
    ASSERT_NE (node.getSettledStates(), nullptr);
    EXPECT_EQ (warmUpsOn (std::this_thread::get_id()), warmUpsBefore);

    o.setFactorIndex (4);
    const auto audioThread = o.playBlockOnAnotherThread();
    EXPECT_EQ (node.getState(), SettlingNode::settlesAt (16 * rate, 0.25f));
    EXPECT_FALSE (ranWarmUpOn (audioThread));
}

// A node that joins (a preset load) is warmed up where it joins only at the factor the chain runs at; the other
// factors' states follow on the keeper's own thread.
TEST_F (SettledStatesTest, ANodeThatJoinsWarmsUpOnlyAtTheFactorTheChainRunsAt)
{
    OversampledChain o;
    o.chain.prepareToPlay (rate, blockSize);
    o.setFactorIndex (2);
    o.playBlockOnAnotherThread();
    ASSERT_EQ (o.chain.getIOStage().getOversamplingFactor(), 4);

    const auto here = std::this_thread::get_id();
    auto& node = o.add();
    EXPECT_EQ (warmUpsOn (here), 1);
    EXPECT_EQ (node.getState(), SettlingNode::settlesAt (4 * rate, 0.25f));

    ASSERT_TRUE (fmtest::pumpUntil ([&] { return o.chain.getSettledStateKeeper().areStatesCurrent(); }, 30000));
    EXPECT_EQ (warmUpsOn (here), 1);
    EXPECT_EQ (warmUpsElsewhere (here), pdb::SettledStates::numFactors - 1);
}

// A change of factor that comes before the new factor's states are there waits for them: the blocks meanwhile run at
// the factor before, as they were, and nothing warms up on the audio thread; once the states are there, the next
// block runs at the new factor from the settled state.
TEST_F (SettledStatesTest, AChangeOfFactorBeforeTheStatesAreReadyWaitsAndWarmsNothingUpOnTheAudioThread)
{
    OversampledChain o;
    o.chain.prepareToPlay (rate, blockSize);
    SettlingNode::log().warmUpMilliseconds = 60;
    auto& node = o.add();
    ASSERT_EQ (node.getState(), SettlingNode::settlesAt (rate, 0.25f));

    o.setFactorIndex (3);
    std::vector<std::thread::id> audioThreads{o.playBlockOnAnotherThread()};
    const auto statesReady = o.chain.getSettledStateKeeper().areStatesCurrent();
    if (!statesReady)
    {
        EXPECT_EQ (o.chain.getIOStage().getOversamplingFactor(), 1);
        EXPECT_EQ (node.getState(), SettlingNode::settlesAt (rate, 0.25f));
    }

    EXPECT_TRUE (fmtest::pumpUntil (
        [&]
        {
            audioThreads.push_back (o.playBlockOnAnotherThread());
            return o.chain.getIOStage().getOversamplingFactor() == 8;
        },
        60000));
    EXPECT_EQ (node.getState(), SettlingNode::settlesAt (8 * rate, 0.25f));
    for (const auto& thread : audioThreads)
        EXPECT_FALSE (ranWarmUpOn (thread));
}

// A node made from the state about to be loaded is warmed up before the load, outside the state lock; the node the
// load then adds with the same settings takes that state and warms nothing up inside the lock.
TEST_F (SettledStatesTest, ANodeWarmedUpBeforeItsLoadJoinsWithoutWarmingUp)
{
    OversampledChain o;
    o.chain.prepareToPlay (rate, blockSize);
    const auto here = std::this_thread::get_id();

    SettlingNode ahead;
    ahead.setTarget (0.75f);
    o.chain.prewarmEffect (ahead);
    EXPECT_EQ (warmUpsOn (here), 1);

    std::unique_ptr<pdb::EffectBase> loaded = std::make_unique<SettlingNode>();
    auto& node = static_cast<SettlingNode&> (*loaded);
    node.setTarget (0.75f);
    {
        const juce::ScopedLock stateLock (o.chain.getGraphLock());
        o.chain.addEffect (loaded);
    }
    EXPECT_EQ (warmUpsOn (here), 1);
    EXPECT_EQ (node.getState(), SettlingNode::settlesAt (rate, 0.75f));

    // Other settings are another state: that node warms up where it joins.
    std::unique_ptr<pdb::EffectBase> other = std::make_unique<SettlingNode>();
    static_cast<SettlingNode&> (*other).setTarget (0.5f);
    o.chain.addEffect (other);
    EXPECT_EQ (warmUpsOn (here), 2);
}

namespace
{
void fillSignal (juce::AudioBuffer<float>& b, int offset)
{
    for (int ch = 0; ch < b.getNumChannels(); ++ch)
        for (int i = 0; i < b.getNumSamples(); ++i)
            b.setSample (ch, i, 0.4f * std::sin (0.031f * (float) (offset + i) + (float) ch));
}

/** Every float parameter of the node away from its default, the same way for every instance. */
void setAwayFromDefaults (pdb::EffectBase& node)
{
    for (auto* parameter : static_cast<juce::AudioProcessor&> (node).getParameters())
        if (dynamic_cast<juce::AudioParameterFloat*> (parameter) != nullptr)
            parameter->setValueNotifyingHost (0.5f * (parameter->getDefaultValue() + 0.8f));
}
} // namespace

// The product's nodes with a warm-up: prepared from a settled state computed on a twin, a node sounds bit for bit as
// a new one that ran its own warm-up there, at every factor.
TEST (ProductWarmUps, TakingTheSettledStateSoundsExactlyAsRunningTheWarmUp)
{
    auto& registry = pdb::EffectRegistry::getInstance();
    using namespace pdb::EffectUids;
    int withWarmUp = 0;

    for (const auto* uid : {cleanGain, gate, fuzzDrive, fuzzClipper, diodeDrive, fuzzToneStack, trebleBooster,
                            stateVariableFilter, baxandallEQ})
    {
        auto taking = registry.create (uid, nullptr);
        ASSERT_NE (taking, nullptr) << uid;
        if (!taking->hasWarmUp())
            continue;
        ++withWarmUp;

        setAwayFromDefaults (*taking);
        auto states = std::make_shared<pdb::SettledStates> (*taking);
        states->takeSettingsFrom (*taking);
        states->compute (rate, blockSize);
        EXPECT_TRUE (states->isCurrent (pdb::SettledStates::fingerprint (*taking), rate, blockSize));
        taking->setSettledStates (states);

        for (int k = 0; k < pdb::SettledStates::numFactors; ++k)
        {
            const auto length = (1 << k) * blockSize;
            const auto sampleRate = (1 << k) * rate;
            auto warming = registry.create (uid, nullptr);
            setAwayFromDefaults (*warming);
            warming->prepareNode (length, sampleRate);
            taking->prepareNodeAtFactor (k, length, sampleRate);

            juce::AudioBuffer<float> a (2, length), b (2, length);
            for (int block = 0; block < 3; ++block)
            {
                fillSignal (a, block * length);
                fillSignal (b, block * length);
                warming->processNode (a);
                taking->processNode (b);
                for (int ch = 0; ch < 2; ++ch)
                    for (int i = 0; i < length; ++i)
                        ASSERT_EQ (a.getSample (ch, i), b.getSample (ch, i))
                            << uid << ", factor index " << k << ", block " << block << ", channel " << ch << ", sample "
                            << i;
            }
        }
    }

    EXPECT_GT (withWarmUp, 0); // the diode drive's runs its circuit through silence
}
