#include "core/ForwardingParameter.h"

#include "core/FloatCompare.h"
#include "core/StateChange.h"

#include <cmath>
#include <thread>

namespace krm
{
/** Registers a host-side read of the target. A binding publishes the new target first and then waits until
    no reader is left, so a reader either sees the new target or finishes with the old one before the
    binding returns (sequentially consistent counter and pointer make the two sides agree). */
class ForwardingParameter::ReadScope
{
public:
    explicit ReadScope (const ForwardingParameter& p)
        : owner (p)
    {
        owner.activeReaders.fetch_add (1);
        boundTarget = owner.target.load();
        mixin = owner.targetMixin.load();
    }

    ~ReadScope() { owner.activeReaders.fetch_sub (1); }

    ReadScope (const ReadScope&) = delete;
    ReadScope& operator= (const ReadScope&) = delete;

    juce::RangedAudioParameter* boundTarget = nullptr;
    ParamUtils::ModParameterMixin* mixin = nullptr;

private:
    const ForwardingParameter& owner;
};

//==============================================================================
ForwardingParameter::ForwardingParameter (const juce::ParameterID& parameterID, const juce::String& slotName)
    : juce::RangedAudioParameter (parameterID, slotName,
                                  juce::AudioProcessorParameterWithIDAttributes()
                                      .withCategory (juce::AudioProcessorParameter::genericParameter)
                                      .withAutomatable (true)
                                      .withMeta (false)
                                      .withInverted (false))
    , unboundName ("Unused")
    , displayName (std::make_shared<const juce::String>())
{
}

ForwardingParameter::~ForwardingParameter()
{
    attachment.reset();
}

const juce::NormalisableRange<float>& ForwardingParameter::getUnboundRange()
{
    static const juce::NormalisableRange<float> range (0.0f, 1.0f, 0.01f, 1.0f, false);
    return range;
}

void ForwardingParameter::setTarget (juce::RangedAudioParameter* newTarget, const juce::String& newName)
{
    const juce::SpinLock::ScopedLockType sl (bindLock);

    attachment.reset();

    ParamUtils::ModParameterMixin* newMixin = nullptr;
    if (newTarget != nullptr)
        newMixin = dynamic_cast<ParamUtils::ModParameterMixin*> (newTarget);

    targetMixin.store (newMixin);
    target.store (newTarget);
    std::atomic_store (&displayName, std::make_shared<const juce::String> (newName));

    // Readers that picked up the old target finish before the caller may delete it.
    while (activeReaders.load() != 0)
        std::this_thread::yield();

    if (newTarget != nullptr)
    {
        attachment = std::make_unique<ForwardingAttachment> (*newTarget, *this);

        // The host hears the bound value (a binding is part of a state change: once the change is over, and
        // only while the slot is still bound then).
        callHostAfterStateChange (
            [this]
            {
                if (getTarget() != nullptr)
                    sendValueChangedMessageToListeners (getValue());
            });
    }
}

float ForwardingParameter::getValue() const
{
    ReadScope read (*this);
    return read.boundTarget != nullptr ? read.boundTarget->getValue() : 0.0f;
}

void ForwardingParameter::setValue (float newValue)
{
    const juce::SpinLock::ScopedTryLockType sl (bindLock);
    if (!sl.isLocked())
        return; // a binding is in progress, or this is our own notification coming back: drop it

    auto* bound = target.load();
    if (bound == nullptr || attachment == nullptr)
        return;

    // Hosts do send garbage now and then; the effect must never see it.
    if (!std::isfinite (newValue))
        return;
    newValue = juce::jlimit (0.0f, 1.0f, newValue);

    // The newest value from the host wins, also over one still queued for the message thread: a host that
    // sends a value and then the current one again must not see the older one land afterwards.
    attachment->pendingValue.store (newValue);
    if (krm::approximatelyEqual (newValue, bound->getValue()))
        return;

    if (isMessageThread())
    {
        attachment->cancelPendingUpdate();
        attachment->handleAsyncUpdate();
    }
    else
    {
        attachment->triggerAsyncUpdate();
    }
}

float ForwardingParameter::getDefaultValue() const
{
    ReadScope read (*this);
    return read.boundTarget != nullptr ? read.boundTarget->getDefaultValue() : 0.0f;
}

juce::String ForwardingParameter::getName (int maximumStringLength) const
{
    const auto shown = std::atomic_load (&displayName);
    if (shown != nullptr && shown->isNotEmpty())
        return *shown;

    ReadScope read (*this);
    return read.boundTarget != nullptr ? read.boundTarget->getName (maximumStringLength) : unboundName;
}

juce::String ForwardingParameter::getText (float normalisedValue, int maximumStringLength) const
{
    ReadScope read (*this);
    return read.boundTarget != nullptr ? read.boundTarget->getText (normalisedValue, maximumStringLength)
                                       : juce::String();
}

float ForwardingParameter::getValueForText (const juce::String& text) const
{
    ReadScope read (*this);
    return read.boundTarget != nullptr ? read.boundTarget->getValueForText (text) : 0.0f;
}

const juce::NormalisableRange<float>& ForwardingParameter::getNormalisableRange() const
{
    ReadScope read (*this);
    return read.boundTarget != nullptr ? read.boundTarget->getNormalisableRange() : getUnboundRange();
}

bool ForwardingParameter::isModulatable() const
{
    ReadScope read (*this);
    return read.mixin != nullptr && read.mixin->isModulatable();
}

std::intptr_t ForwardingParameter::reservedQuery()
{
    ReadScope read (*this);
    return read.mixin != nullptr ? read.mixin->reservedQuery() : 0;
}

void ForwardingParameter::setModulationAmount (double amount)
{
    ReadScope read (*this);
    if (read.mixin != nullptr)
        read.mixin->setModulationAmount (amount);
}

void ForwardingParameter::reservedNotify (std::intptr_t a, std::int16_t b, std::int16_t c, std::int16_t d)
{
    ReadScope read (*this);
    if (read.mixin != nullptr)
        read.mixin->reservedNotify (a, b, c, d);
}

//==============================================================================
ForwardingParameter::ForwardingAttachment::ForwardingAttachment (juce::RangedAudioParameter& t, ForwardingParameter& o)
    : target (t)
    , owner (o)
{
    target.addListener (this);
}

ForwardingParameter::ForwardingAttachment::~ForwardingAttachment()
{
    target.removeListener (this);
    cancelPendingUpdate();
}

void ForwardingParameter::ForwardingAttachment::parameterValueChanged (int, float newValue)
{
    // The host already knows a value it set itself.
    if (!applying.load())
        callHostAfterStateChange ([slot = &owner, newValue] { slot->sendValueChangedMessageToListeners (newValue); });
}

void ForwardingParameter::ForwardingAttachment::parameterGestureChanged (int, bool gestureIsStarting)
{
    callHostAfterStateChange (
        [slot = &owner, gestureIsStarting]
        {
            if (gestureIsStarting)
                slot->beginChangeGesture();
            else
                slot->endChangeGesture();
        });
}

void ForwardingParameter::ForwardingAttachment::handleAsyncUpdate()
{
    const auto value = pendingValue.load();
    if (krm::approximatelyEqual (value, target.getValue()))
        return;

    const auto wasApplying = applying.exchange (true);
    target.setValueNotifyingHost (value);
    applying.store (wasApplying);
}

//==============================================================================
ForwardingParametersManager::ForwardingParametersManager (juce::AudioProcessor& p, int numSlots,
                                                          const IdFunction& idForSlot)
    : processor (&p)
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;

    for (int i = 0; i < numSlots; ++i)
    {
        auto slot = std::make_unique<ForwardingParameter> (idForSlot (i), "Unused");
        forwardingParameters.push_back (slot.get());
        layout.add (std::move (slot));
    }

    forwardingTree =
        std::make_unique<juce::AudioProcessorValueTreeState> (p, nullptr, "fwd_params", std::move (layout));
}

ForwardingParametersManager::~ForwardingParametersManager()
{
    for (auto* slot : forwardingParameters)
        slot->setTarget (nullptr, {});

    notifyHostOfParameterInfoChange();

    forwardingTree.reset();
    forwardingParameters.clear();
}

void ForwardingParametersManager::notifyHostOfParameterInfoChange()
{
    if (!deferHostNotifications && processor != nullptr)
        callHostDisplayAfterStateChange (
            [p = processor]
            { p->updateHostDisplay (juce::AudioProcessor::ChangeDetails().withParameterInfoChanged (true)); });
}
} // namespace krm
