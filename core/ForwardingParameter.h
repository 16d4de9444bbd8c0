#pragma once

#include "core/DeferredAction.h"
#include "core/Parameters.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

namespace krm
{
/** A host-visible parameter slot that, once bound to a parameter of an effect, shows that parameter's value,
    range, text and name to the host and passes the host's values on to it. Unbound it reads "Unused", 0,
    and a 0..1 range in steps of 0.01.

    Binding runs on the message thread. Host calls arrive on any thread and never wait: setValue tries the
    bind lock once, and the read-only operations register as readers so that a binding waits until no
    thread still looks at the old target (the effect may be deleted right after it is unbound).
*/
class ForwardingParameter : public juce::RangedAudioParameter, public ParamUtils::ModParameterMixin
{
public:
    ForwardingParameter (const juce::ParameterID& parameterID, const juce::String& name);
    ~ForwardingParameter() override;

    /** Binds the slot to newTarget (null unbinds) and shows displayName as its name. Message thread only. Its
        listeners (the host among them) hear the bound value once the state change around the binding is over. */
    void setTarget (juce::RangedAudioParameter* newTarget, const juce::String& displayName);

    /** The bound parameter, or null. Only meaningful on the message thread, where bindings change. */
    juce::RangedAudioParameter* getTarget() const noexcept { return target.load(); }

    // juce::AudioProcessorParameter
    float getValue() const override;
    void setValue (float newValue) override;
    float getDefaultValue() const override;
    juce::String getName (int maximumStringLength) const override;
    juce::String getText (float normalisedValue, int maximumStringLength) const override;
    float getValueForText (const juce::String& text) const override;
    const juce::NormalisableRange<float>& getNormalisableRange() const override;

    // ParamUtils::ModParameterMixin
    bool isModulatable() const override;
    std::intptr_t reservedQuery() override;
    void setModulationAmount (double amount) override;
    void reservedNotify (std::intptr_t a, std::int16_t b, std::int16_t c, std::int16_t d) override;

    /** The range an unbound slot reports. */
    static const juce::NormalisableRange<float>& getUnboundRange();

    /** Follows the bound target on behalf of the slot: passes its changes and gestures on to the slot's
        listeners and applies the host's values to it on the message thread (a host that automates the slot
        sets it on its audio thread, so the hand-over takes no lock and allocates nothing). */
    class ForwardingAttachment : public juce::AudioProcessorParameter::Listener, public RealtimeAsyncUpdater
    {
    public:
        ForwardingAttachment (juce::RangedAudioParameter& target, ForwardingParameter& owner);
        ~ForwardingAttachment() override;

        void parameterValueChanged (int parameterIndex, float newValue) override;
        void parameterGestureChanged (int parameterIndex, bool gestureIsStarting) override;
        void handleAsyncUpdate() override;

        juce::RangedAudioParameter& target;
        ForwardingParameter& owner;
        std::atomic<float> pendingValue{0.0f};
        std::atomic<bool> applying{false};
    };

private:
    class ReadScope;

    std::atomic<juce::RangedAudioParameter*> target{nullptr};
    std::atomic<ParamUtils::ModParameterMixin*> targetMixin{nullptr};
    std::unique_ptr<ForwardingAttachment> attachment;
    juce::SpinLock bindLock;
    const juce::String unboundName;
    std::shared_ptr<const juce::String> displayName; // read and replaced with std::atomic_load/store
    mutable std::atomic<int> activeReaders{0};

    JUCE_DECLARE_NON_COPYABLE (ForwardingParameter)
};

/** Owns the tree of forwarding slots of one processor and tells the host when their names, ranges or
    texts change. The processor owns the slot objects themselves.
*/
class ForwardingParametersManager
{
public:
    using IdFunction = std::function<juce::ParameterID (int)>;

    /** Creates numSlots slots named "Unused" and registers them with the processor (tree type "fwd_params"). */
    ForwardingParametersManager (juce::AudioProcessor& processor, int numSlots, const IdFunction& idForSlot);
    virtual ~ForwardingParametersManager();

    /** Tells the host that parameter information changed, unless notifications are held back. */
    void notifyHostOfParameterInfoChange();

    std::vector<ForwardingParameter*> forwardingParameters;
    std::unique_ptr<juce::AudioProcessorValueTreeState> forwardingTree;
    juce::AudioProcessor* processor = nullptr;
    bool deferHostNotifications = false;

private:
    JUCE_DECLARE_NON_COPYABLE (ForwardingParametersManager)
};
} // namespace krm
