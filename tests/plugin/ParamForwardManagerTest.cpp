/*
 * Exercises the binding of effect parameters to a fixed pool of host parameters, the slots. The
 * fixture stands in for the chain: firing effectAdded binds an effect to a group of twelve
 * consecutive slots, and effectRemoved clears them again. Values then travel both ways, from host
 * to slot to target and from target to slot to host, while HostProcessor counts the notices that
 * parameter info changed. The refresh setting decides whether those notices go out or are held, so
 * a test that wants them sets it before makeManager. Effects declared inside a test die before the
 * fixture's manager, so they are removed, or the manager reset, before the test ends.
 */
#include "plugin/ParamForwardManager.h"
#include "chain/EffectsChain.h"
#include "core/DummyProcessor.h"
#include "core/Identifiers.h"
#include "core/Parameters.h"
#include "core/SettingsFile.h"
#include "effects/EffectBase.h"
#include "support/JuceTestEnvironment.h"
#include "support/ScopedTempHome.h"

#include <thread>

namespace
{
// A minimal effect with one on/off parameter and a chosen number of floats. It processes no audio;
// the tests need its parameters, name and instance index.
class TestEffect : public pdb::EffectBase
{
public:
    TestEffect (const juce::String& effectName, int numFloats)
        : pdb::EffectBase (effectName, makeLayout (numFloats), nullptr)
    {
    }

    int getCategory() const override { return 0; }
    juce::String getTypeUid() const override { return "00000000-0000-0000-0000-000000000001"; }
    void prepare (double, int) override {}
    void process (juce::AudioBuffer<float>&) override {}

    // Index 0 is the on/off parameter and the floats start at 1. The cast to AudioProcessor
    // selects JUCE's parameter list instead of EffectBase's own getParameters. The result is
    // dereferenced unchecked, so the index must exist.
    juce::RangedAudioParameter& param (int index)
    {
        return *dynamic_cast<juce::RangedAudioParameter*> (
            static_cast<juce::AudioProcessor&> (*this).getParameters()[index]);
    }

private:
    // Static because it runs while the base class is still being constructed.
    static juce::AudioProcessorValueTreeState::ParameterLayout makeLayout (int numFloats)
    {
        juce::AudioProcessorValueTreeState::ParameterLayout layout;
        // Added first, so it takes index 0 and lands in the first slot of the effect's group.
        layout.add (pdb::makeOnOffParameter (true));
        const char* names[] = {"Attack", "Release", "Threshold", "Depth"};
        // Names repeat after four floats, but the ids p0, p1 and so on stay unique. The range 0 to
        // 100 with default 10 gives a normalised default of 0.1, and normalised 0.5 reads as "50.0
        // ms".
        for (int i = 0; i < numFloats; ++i)
            layout.add (std::make_unique<krm::FloatParameter> (
                juce::ParameterID{"p" + juce::String (i), 1}, names[i % 4],
                juce::NormalisableRange<float> (0.0f, 100.0f, 0.5f), 10.0f,
                [] (float v) { return juce::String (v, 1) + " ms"; },
                [] (const juce::String& t) { return t.getFloatValue(); }));
        return layout;
    }
};

// Plays the host by listening to itself, so a notice sent through the processor can be counted.
class HostProcessor : public krm::DummyProcessor, private juce::AudioProcessorListener
{
public:
    HostProcessor() { addListener (this); }
    ~HostProcessor() override { removeListener (this); }

    int infoNotices = 0;

private:
    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
    void audioProcessorChanged (juce::AudioProcessor*,
                                const juce::AudioProcessorListener::ChangeDetails& details) override
    {
        // Other kinds of processor change are left out, so the counter moves just for renamed or
        // rebound slots.
        if (details.parameterInfoChanged)
            ++infoNotices;
    }
};

// Records normalised values and gesture edges (true for begin, false for end) in order of arrival.
// The vectors have no lock, so read them when no other thread can be notifying.
struct ValueSpy : public juce::AudioProcessorParameter::Listener
{
    void parameterValueChanged (int, float v) override { values.push_back (v); }
    void parameterGestureChanged (int, bool starting) override { gestures.push_back (starting); }
    std::vector<float> values;
    std::vector<bool> gestures;
};

class ForwardingTest : public ::testing::Test
{
protected:
    ForwardingTest()
    {
        settings = cmn::SettingsFile::getInstance();
        // The settings object is shared, so a value left by an earlier test is removed. Tests
        // therefore start with the setting absent, which makes a new manager hold its notices.
        settings->getTree().removeProperty (cmn::refreshParamTreeSettingName, nullptr);
    }

    ~ForwardingTest() override
    {
        // The manager reacts to changes of this setting, so it goes before the property is
        // removed.
        manager.reset();
        settings->getTree().removeProperty (cmn::refreshParamTreeSettingName, nullptr);
    }

    // Choose the refresh setting before calling this, since the manager takes its holding state
    // from it at construction.
    void makeManager (int numSlots = 500)
    {
        manager = std::make_unique<pdb::ParamForwardManager> (
            host, numSlots,
            [] (int i) {
                return juce::ParameterID{"forward_param_" + juce::String (i), 100};
            });
        // Connects to the fixture's two signals, so tests can add and remove effects without
        // building a chain.
        manager->connectToChain (effectAdded, effectRemoved);
    }

    void refreshParamTree (bool on) { settings->setValue (cmn::refreshParamTreeSettingName, on); }

    krm::ForwardingParameter& slot (int i) { return *manager->forwardingParameters[(size_t) i]; }

    // Declared first so that the temporary home exists before the constructor body asks for the
    // settings.
    fmtest::ScopedTempHome home;
    std::shared_ptr<cmn::SettingsFile> settings;
    // Owns the slots once they are registered, so they outlive the manager.
    HostProcessor host;
    krm::Signal<pdb::EffectBase*> effectAdded;
    krm::Signal<const pdb::EffectBase*> effectRemoved;
    std::unique_ptr<pdb::ParamForwardManager> manager;
};

TEST_F (ForwardingTest, SlotsAreRegisteredWithTheProcessorAndStartUnbound)
{
    makeManager();
    ASSERT_EQ (manager->forwardingParameters.size(), 500u);
    EXPECT_EQ (host.getParameters().size(), 500);
    EXPECT_EQ (manager->forwardingTree->state.getType().toString(), juce::String ("fwd_params"));
    EXPECT_EQ (manager->forwardingTree->getParameter ("forward_param_7"), &slot (7));
    EXPECT_EQ (slot (7).getVersionHint(), 100);

    auto& s = slot (0);
    EXPECT_EQ (s.getName (100), juce::String ("Unused"));
    EXPECT_EQ (s.getText (0.5f, 100), juce::String());
    EXPECT_EQ (s.getValue(), 0.0f);
    EXPECT_EQ (s.getDefaultValue(), 0.0f);
    EXPECT_EQ (s.getValueForText ("3"), 0.0f);
    EXPECT_FALSE (s.isModulatable());
    const auto& range = s.getNormalisableRange();
    EXPECT_EQ (range.start, 0.0f);
    EXPECT_EQ (range.end, 1.0f);
    EXPECT_FLOAT_EQ (range.interval, 0.01f);
    EXPECT_EQ (range.skew, 1.0f);
    EXPECT_TRUE (s.isAutomatable());

    s.setValue (0.7f); // unbound: nothing
    EXPECT_EQ (s.getValue(), 0.0f);
}

// Needs no manager, because makeSlotName works from the effect and parameter alone. An instance
// number above zero is appended to the effect name; zero and negative numbers are left out.
TEST (ForwardingSlotNames, FollowTheGenericRule)
{
    struct Case
    {
        const char* effect;
        int instance;
        const char* expected;
    };
    const Case cases[] = {
        {"Gate", 1, "Gate1: Attack"}, {"Gate", 0, "Gate: Attack"}, {"", 2, "2: Attack"}, {"Gate", -1, "Gate: Attack"}};

    for (const auto& c : cases)
    {
        TestEffect effect (c.effect, 1);
        effect.setInstanceIndex (c.instance);
        EXPECT_EQ (pdb::ParamForwardManager::makeSlotName (effect, effect.param (1)), juce::String (c.expected));
    }
}

TEST_F (ForwardingTest, EffectsTakeGroupsAndKeepThemWhenAddedBack)
{
    refreshParamTree (true);
    makeManager();
    TestEffect gate ("Gate", 2), drive ("Drive", 1);
    gate.setInstanceIndex (1);

    ValueSpy spy;
    slot (1).addListener (&spy);
    // Set before binding, so the value that the spy later receives can only have come from the
    // bind itself.
    gate.param (1).setValueNotifyingHost (0.25f);

    const auto noticesBefore = host.infoNotices;
    effectAdded (&gate);
    effectAdded (&drive);
    // One notice per effect, however many slots it fills.
    EXPECT_EQ (host.infoNotices, noticesBefore + 2);

    EXPECT_EQ (gate.getForwardingSlotIndex(), 0);
    EXPECT_EQ (drive.getForwardingSlotIndex(), 1);
    EXPECT_EQ (slot (0).getName (100), juce::String ("Gate1: On/Off"));
    EXPECT_EQ (slot (1).getName (100), juce::String ("Gate1: Attack"));
    EXPECT_EQ (slot (2).getName (100), juce::String ("Gate1: Release"));
    EXPECT_EQ (slot (3).getName (100), juce::String ("Unused"));
    // Drive has group 1, which starts at slot 12, so its Attack (index 1) is slot 13. Gate fills
    // slots 0 to 2 and leaves the rest of its group unused.
    EXPECT_EQ (slot (13).getName (100), juce::String ("Drive: Attack"));

    // The slot shows the target: value, range, text; binding told the host the current value.
    ASSERT_EQ (spy.values.size(), 1u);
    EXPECT_FLOAT_EQ (spy.values[0], 0.25f);
    EXPECT_FLOAT_EQ (slot (1).getValue(), 0.25f);
    // Compares addresses: a bound slot hands out the target's own range object, not a copy.
    EXPECT_EQ (&slot (1).getNormalisableRange(), &gate.param (1).getNormalisableRange());
    EXPECT_EQ (slot (1).getText (0.5f, 100), juce::String ("50.0 ms"));
    EXPECT_FLOAT_EQ (slot (1).getValueForText ("20"), 0.2f);
    EXPECT_FLOAT_EQ (slot (1).getDefaultValue(), 0.1f);
    EXPECT_TRUE (slot (1).isModulatable());
    EXPECT_FALSE (slot (0).isModulatable()); // bound to a plain JUCE bool

    effectRemoved (&gate);
    EXPECT_EQ (spy.values.size(), 1u); // unbinding sends no value
    EXPECT_EQ (slot (1).getName (100), juce::String ("Unused"));
    EXPECT_EQ (slot (1).getValue(), 0.0f);
    EXPECT_FALSE (manager->isGroupUsed (0));
    // The index stays on the effect after removal, and that is how it finds its old group when
    // added back.
    EXPECT_EQ (gate.getForwardingSlotIndex(), 0);

    TestEffect third ("Third", 1);
    effectAdded (&gate); // back (undo): same group
    effectAdded (&third);
    EXPECT_EQ (slot (1).getName (100), juce::String ("Gate1: Attack"));
    // Gate has reclaimed group 0 and Drive still holds 1, so 2 is the first free group.
    EXPECT_EQ (third.getForwardingSlotIndex(), 2);
    // The slot belongs to the host and outlives this local spy, so the spy must be detached.
    slot (1).removeListener (&spy);

    // The binder goes while the effects it is bound to still exist, as in the product.
    manager.reset();
}

TEST_F (ForwardingTest, AnOutOfRangeSavedSlotIndexCountsAsUnassigned)
{
    makeManager();
    // With 500 slots the groups run from 0 to 39, so 40 is the first index past the end. Removing
    // the effect in each round frees group 0 for the next.
    for (int saved : {40, 1000, -7})
    {
        TestEffect effect ("Fx", 1);
        effect.setForwardingSlotIndex (saved);
        effectAdded (&effect);
        EXPECT_EQ (effect.getForwardingSlotIndex(), 0) << saved;
        EXPECT_EQ (slot (1).getTarget(), &effect.param (1));
        effectRemoved (&effect);
        EXPECT_EQ (slot (1).getTarget(), nullptr);
        EXPECT_FALSE (manager->isGroupUsed (0));
    }
}

TEST_F (ForwardingTest, NoSlotsAndNoNoticeWhenAllGroupsAreTaken)
{
    refreshParamTree (true);
    makeManager();
    std::vector<std::unique_ptr<TestEffect>> effects;
    for (int i = 0; i < 40; ++i)
    {
        effects.push_back (std::make_unique<TestEffect> ("Fx", 1));
        effectAdded (effects.back().get());
    }

    const auto notices = host.infoNotices;
    TestEffect extra ("Extra", 1);
    effectAdded (&extra);
    // With 40 groups taken the effect stays unbound and its index stays -1. No slot changed, so no
    // notice follows.
    EXPECT_EQ (extra.getForwardingSlotIndex(), -1);
    EXPECT_EQ (host.infoNotices, notices);

    // Unknown group: found by its first parameter, group freed once all its slots are unbound.
    effects[5]->setForwardingSlotIndex (-1);
    effectRemoved (effects[5].get());
    // Slot 60 is the first of group 5 (5 * 12).
    EXPECT_EQ (slot (60).getTarget(), nullptr);
    EXPECT_FALSE (manager->isGroupUsed (5));
    effectAdded (&extra);
    EXPECT_EQ (extra.getForwardingSlotIndex(), 5);

    for (auto& e : effects)
        effectRemoved (e.get());
    effectRemoved (&extra);
}

TEST_F (ForwardingTest, HostValuesReachTheTargetOnTheMessageThread)
{
    makeManager();
    TestEffect effect ("Fx", 1);
    effectAdded (&effect);
    auto& target = effect.param (1);

    ValueSpy targetSpy, hostSpy;
    target.addListener (&targetSpy);
    slot (1).addListener (&hostSpy);

    // Same value (within float epsilon): nothing happens.
    slot (1).setValue (target.getValue() * (1.0f + 1.0e-8f));
    fmtest::drainMessages();
    EXPECT_TRUE (targetSpy.values.empty());

    // Three values from another thread before the message thread runs: the last one, once.
    std::thread audio (
        [&]
        {
            slot (1).setValue (0.3f);
            slot (1).setValue (0.4f);
            slot (1).setValue (0.5f);
        });
    audio.join();
    EXPECT_TRUE (targetSpy.values.empty());
    // The worker's values wait until the message loop runs. The drain that follows gives a second,
    // unwanted delivery the chance to show up before the count is checked.
    ASSERT_TRUE (fmtest::pumpUntil ([&] { return !targetSpy.values.empty(); }));
    fmtest::drainMessages();
    ASSERT_EQ (targetSpy.values.size(), 1u);
    EXPECT_FLOAT_EQ (target.getValue(), 0.5f);
    EXPECT_TRUE (hostSpy.values.empty()); // the host knows the value it set

    // A value queued from another thread, then the current value again: the newer one wins, nothing changes.
    targetSpy.values.clear();
    std::thread echo (
        [&]
        {
            // 0.5 equals the target's current value, yet it still has to replace the queued 0.8.
            // If it were skipped as unchanged, 0.8 would arrive late and overwrite the newer
            // value.
            slot (1).setValue (0.8f);
            slot (1).setValue (0.5f);
        });
    echo.join();
    fmtest::drainMessages();
    EXPECT_FLOAT_EQ (target.getValue(), 0.5f);
    EXPECT_TRUE (targetSpy.values.empty());

    // Damaged host values: non-finite dropped, the rest clamped.
    targetSpy.values.clear();
    slot (1).setValue (std::numeric_limits<float>::quiet_NaN());
    slot (1).setValue (std::numeric_limits<float>::infinity());
    EXPECT_TRUE (targetSpy.values.empty());
    // Called on the message thread, so the target changes at once and no pumping is needed before
    // the check.
    slot (1).setValue (7.0f);
    EXPECT_FLOAT_EQ (target.getValue(), 1.0f);
    slot (1).setValue (-2.0f);
    EXPECT_FLOAT_EQ (target.getValue(), 0.0f);

    // Host sets the slot with notification: target changes, the slot's listeners hear it once.
    hostSpy.values.clear();
    slot (1).setValueNotifyingHost (0.6f);
    EXPECT_FLOAT_EQ (target.getValue(), 0.6f);
    // The target's own change notification must not be echoed to the slot's listeners, or this
    // count would be 2.
    EXPECT_EQ (hostSpy.values.size(), 1u);

    // The editor moves the target: the host follows, with gestures.
    hostSpy.values.clear();
    target.beginChangeGesture();
    target.setValueNotifyingHost (0.9f);
    target.endChangeGesture();
    ASSERT_EQ (hostSpy.values.size(), 1u);
    EXPECT_FLOAT_EQ (hostSpy.values[0], 0.9f);
    EXPECT_EQ (hostSpy.gestures, (std::vector<bool>{true, false}));

    target.removeListener (&targetSpy);
    slot (1).removeListener (&hostSpy);
    effectRemoved (&effect);
}

TEST_F (ForwardingTest, RefreshParamTreeHoldsHostNoticesBack)
{
    makeManager(); // setting absent: held from the start
    EXPECT_TRUE (manager->isHoldingNotifications());
    TestEffect a ("A", 1), b ("B", 1), c ("C", 1);

    auto notices = host.infoNotices;
    effectAdded (&a);
    EXPECT_EQ (host.infoNotices, notices);
    EXPECT_EQ (slot (1).getName (100), juce::String ("A: Attack")); // slots still change

    refreshParamTree (false); // false while false: released (one notice), held again
    EXPECT_EQ (host.infoNotices, notices + 1);
    EXPECT_TRUE (manager->isHoldingNotifications());
    effectAdded (&b);
    EXPECT_EQ (host.infoNotices, notices + 1);

    refreshParamTree (true);
    // The notice held back since b was added goes out when the setting turns true.
    EXPECT_EQ (host.infoNotices, notices + 2);
    EXPECT_FALSE (manager->isHoldingNotifications());
    effectAdded (&c);
    EXPECT_EQ (host.infoNotices, notices + 3);

    settings->setValue ("view_mode", 1); // other keys are ignored
    EXPECT_EQ (host.infoNotices, notices + 3);

    // These effects are destroyed before the fixture's manager, so they are unbound first.
    for (auto* e : {&a, &b, &c})
        effectRemoved (e);
}

TEST_F (ForwardingTest, AnAudioUnitV3InstanceSwitchesRefreshOnWhenMissing)
{
    // JUCE reads this type when a processor is constructed, so it is set just before auv3 and put
    // back straight after, leaving later processors unaffected.
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_AudioUnitv3);
    HostProcessor auv3;
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);
    ASSERT_EQ (auv3.wrapperType, juce::AudioProcessor::wrapperType_AudioUnitv3);

    pdb::ParamForwardManager auv3Manager (auv3, 14,
                                          [] (int i) {
                                              return juce::ParameterID{"p" + juce::String (i), 1};
                                          });
    // The manager's constructor wrote the setting itself, as the fixture had removed it.
    EXPECT_TRUE ((bool) settings->getValue (cmn::refreshParamTreeSettingName));
    EXPECT_FALSE (auv3Manager.isHoldingNotifications());
}

TEST_F (ForwardingTest, DestructionUnbindsCutsConnectionsAndNotifiesOnce)
{
    refreshParamTree (true);
    makeManager();
    TestEffect effect ("Fx", 1);
    effectAdded (&effect);
    // Fetched now because slot() goes through the manager, which is about to be destroyed. The
    // parameter itself lives on in the host.
    auto* s = &slot (1);

    const auto notices = host.infoNotices;
    manager.reset();
    EXPECT_EQ (host.infoNotices, notices + 1);
    EXPECT_EQ (s->getTarget(), nullptr);
    EXPECT_EQ (effectAdded.getNumConnections(), 0u);
    EXPECT_EQ (effectRemoved.getNumConnections(), 0u);

    // A listener left behind on the parameter or the settings would be called on a freed manager
    // here.
    effect.param (1).setValueNotifyingHost (0.4f); // nobody listens any more
    refreshParamTree (false);
}

// One thread reads a slot without pause while this one binds and unbinds short-lived effects. The
// reads cover value, text, name and range, which come from the target while the slot is bound.
TEST_F (ForwardingTest, HostReadsDuringUnbindingNeverTouchADeletedEffect)
{
    refreshParamTree (true);
    makeManager (24);
    std::atomic<bool> stop{false};
    std::thread hostThread (
        [&]
        {
            while (!stop.load())
            {
                auto& s = *manager->forwardingParameters[1];
                juce::ignoreUnused (s.getValue(), s.getText (s.getValue(), 64), s.getName (64),
                                    s.getNormalisableRange().end);
            }
        });

    for (int i = 0; i < 300; ++i)
    {
        // The effect is freed as the round ends, straight after effectRemoved returns. A reader
        // still inside the target at that moment would touch freed memory, so 300 rounds give such
        // an overlap many chances.
        auto effect = std::make_unique<TestEffect> ("Fx", 2);
        effectAdded (effect.get());
        effectRemoved (effect.get());
    }

    stop = true;
    // Joined before the fixture goes, because the reader uses the manager.
    hostThread.join();
    EXPECT_EQ (slot (1).getTarget(), nullptr);
}
TEST_F (ForwardingTest, FollowsEffectsJoiningAndLeavingARealChain)
{
    refreshParamTree (true);
    HostProcessor processor;
    pdb::EffectsChain chain (nullptr);
    // This constructor takes the chain itself, so the bindings follow its own add and remove
    // events instead of the fixture's signals.
    pdb::ParamForwardManager chainManager (processor, &chain, 48,
                                           [] (int i) {
                                               return juce::ParameterID{"s" + juce::String (i), 1};
                                           });
    EXPECT_EQ (chainManager.getChain(), &chain);

    std::unique_ptr<pdb::EffectBase> node = std::make_unique<TestEffect> ("Fx", 2);
    // Keeps a typed pointer to the effect for use after the chain has been given the node.
    auto* effect = static_cast<TestEffect*> (node.get());
    chain.addEffect (node);
    EXPECT_EQ (chainManager.forwardingParameters[1]->getTarget(), &effect->param (1));

    std::unique_ptr<pdb::EffectBase> removed;
    // The chain hands the effect back through removed, so it is still alive below and the cleared
    // target comes from the removal, not from destruction.
    chain.removeEffect (effect, removed);
    ASSERT_NE (removed, nullptr);
    EXPECT_EQ (chainManager.forwardingParameters[1]->getTarget(), nullptr);
}
} // namespace
