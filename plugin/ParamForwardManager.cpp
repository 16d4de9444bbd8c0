/*
 * Keeps a fixed list of host-visible parameters pointed at the parameters of the effects now in
 * the chain. An added effect gets a group of consecutive slots and stores the group's index;
 * removal reads that index back to clear the same slots, while slotUsed records which groups are
 * taken. The host is told once after a whole group has changed, not per slot. A global setting can
 * hold these notices back through deferHostNotifications, whose earlier value is kept until the
 * hold ends.
 */
#include "plugin/ParamForwardManager.h"

#include "chain/EffectsChain.h"
#include "core/Identifiers.h"
#include "core/SettingsFile.h"
#include "effects/EffectBase.h"

namespace pdb
{
namespace
{
const juce::Array<juce::AudioProcessorParameter*>& parametersOf (const EffectBase& effect)
{
    // EffectBase::getParameters() names the node's parameter state; the processor's list is meant here.
    return static_cast<const juce::AudioProcessor&> (effect).getParameters();
}
} // namespace

ParamForwardManager::ParamForwardManager (juce::AudioProcessor& processorToUse, int numSlots,
                                          const IdFunction& idForSlot)
    : krm::ForwardingParametersManager (processorToUse, numSlots, idForSlot)
    , settings (cmn::SettingsFile::getInstance())
    , owner (&processorToUse)
{
    // Under AUv3 an unset property is stored as true, so notices are held there only if the
    // setting was already saved as false. The write comes before the connection below, so it does
    // not call back into this object.
    if (processorToUse.wrapperType == juce::AudioProcessor::wrapperType_AudioUnitv3 &&
        !settings->getTree().hasProperty (cmn::refreshParamTreeSettingName))
        settings->setValue (cmn::refreshParamTreeSettingName, true);

    settingsConnection = settings->connectSettingSlot (
        cmn::refreshParamTreeSettingName, this, &ParamForwardManager::deferHostNotificationsGlobalSettingChanged);
    deferHostNotificationsGlobalSettingChanged (cmn::refreshParamTreeSettingName);
}

ParamForwardManager::ParamForwardManager (juce::AudioProcessor& processorToUse, EffectsChain* effectsChain,
                                          int numSlots, const IdFunction& idForSlot)
    : ParamForwardManager (processorToUse, numSlots, idForSlot)
{
    chain = effectsChain;
    // With a null chain nothing is connected yet; connectToChain can still be called later, as
    // PluginProcessor::completeConstruction does.
    if (chain != nullptr)
        connectToChain (chain->effectAdded, chain->effectRemoved);
}

ParamForwardManager::~ParamForwardManager()
{
    // Must run in this destructor, so the base's own teardown finds the flag as it was before the
    // hold.
    if (notificationHold.has_value())
        releaseHold();

    settingsConnection.disconnect();
    settings.reset();

    // The connected lambdas capture this, so they must be cut before the object goes.
    for (auto& disconnect : chainConnections)
        disconnect();
    chainConnections.clear();

    // The base unbinds every slot, tells the host once and deletes the slot tree.
}

juce::String ParamForwardManager::makeSlotName (const EffectBase& effect,
                                                const juce::AudioProcessorParameter& parameter)
{
    auto name = effect.getName();
    // Index 0 adds no number: effect "Delay" with parameter "Mix" gives "Delay: Mix", and at index
    // 2 "Delay2: Mix".
    if (effect.getInstanceIndex() > 0)
        name << juce::String (effect.getInstanceIndex());
    return name + ": " + parameter.getName (std::numeric_limits<int>::max());
}

void ParamForwardManager::unbindSlot (int index)
{
    if (index >= 0 && index < (int) forwardingParameters.size())
        forwardingParameters[(size_t) index]->setTarget (nullptr, {});
}

void ParamForwardManager::processorAdded (EffectBase* effect)
{
    if (effect == nullptr)
        return;

    const auto& params = parametersOf (*effect);
    auto group = effect->getForwardingSlotIndex();

    // An index from a saved state that names no group counts as unassigned.
    if (group < 0 || group >= numGroups)
    {
        group = -1;
        for (int g = 0; g < numGroups; ++g)
        {
            // The lowest free group wins, so a group freed by a removal is reused before higher
            // ones.
            if (!slotUsed[(size_t) g])
            {
                group = g;
                break;
            }
        }

        // With all 40 groups taken the effect stays unbound and the host is not notified.
        if (group < 0)
            return;

        // Stored in the effect because processorRemoved relies on it to find these slots again.
        effect->setForwardingSlotIndex (group);
    }

    slotUsed[(size_t) group] = true;

    // Group 3 covers slots 36 to 47; parameters after an effect's twelfth get no slot.
    for (int k = 0; k < juce::jmin (params.size(), slotsPerGroup); ++k)
    {
        const auto index = group * slotsPerGroup + k;
        if (index >= (int) forwardingParameters.size())
            break;

        // A parameter that is not ranged leaves its slot empty rather than shifting the later
        // ones, so k stays the parameter's own index.
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (params[k]))
            forwardingParameters[(size_t) index]->setTarget (ranged, makeSlotName (*effect, *ranged));
        else
            forwardingParameters[(size_t) index]->setTarget (nullptr, {});
    }

    notifyHostOfParameterInfoChange();
}

void ParamForwardManager::processorRemoved (const EffectBase* effect)
{
    if (effect == nullptr)
        return;

    const auto& params = parametersOf (*effect);
    const auto n = params.size();
    const auto group = effect->getForwardingSlotIndex();

    if (group >= 0 && group < numGroups)
    {
        slotUsed[(size_t) group] = false;

        // Only the effect's own group: a slot beyond it belongs to the next effect.
        for (int k = 0; k < juce::jmin (n, slotsPerGroup); ++k)
            unbindSlot (group * slotsPerGroup + k);

        notifyHostOfParameterInfoChange();
        return;
    }

    // Without a valid group index the slots are found by target: the one bound to the effect's
    // first parameter starts a run of n slots.
    int first = -1;
    const auto* firstParameter = n > 0 ? params[0] : nullptr;

    for (int i = 0; i < (int) forwardingParameters.size(); ++i)
    {
        if (forwardingParameters[(size_t) i]->getTarget() == firstParameter)
        {
            first = i;
            break;
        }
    }

    if (first < 0)
        return;

    for (int i = first; i < first + n; ++i)
        unbindSlot (i);

    notifyHostOfParameterInfoChange();

    // The run may touch several groups, so each is freed only when no slot in it has a target.
    // With first 30 and n 10, slots 30 to 39 are cleared and groups 2 and 3 are checked.
    for (int g = first / slotsPerGroup; g <= (first + n) / slotsPerGroup && g < numGroups; ++g)
    {
        bool allUnbound = true;
        for (int k = 0; k < slotsPerGroup; ++k)
        {
            const auto index = g * slotsPerGroup + k;
            if (index < (int) forwardingParameters.size() &&
                forwardingParameters[(size_t) index]->getTarget() != nullptr)
                allUnbound = false;
        }

        if (allUnbound)
            slotUsed[(size_t) g] = false;
    }
}

void ParamForwardManager::deferHostNotificationsGlobalSettingChanged (const juce::String& name)
{
    if (name != cmn::refreshParamTreeSettingName || settings == nullptr)
        return;

    const bool refresh = settings->getValue (cmn::refreshParamTreeSettingName);

    if (!refresh)
    {
        // An existing hold is ended first, so the new one saves the original flag and not the true
        // set by the old hold.
        if (notificationHold.has_value())
            releaseHold();

        notificationHold = NotificationHold{deferHostNotifications};
        deferHostNotifications = true;
    }
    else if (notificationHold.has_value())
    {
        releaseHold();
    }
}

void ParamForwardManager::releaseHold()
{
    // The flag goes back before the notice, so the host hears of changes made during the hold.
    deferHostNotifications = notificationHold->savedDeferHostNotifications;
    notificationHold.reset();
    notifyHostOfParameterInfoChange();
}
} // namespace pdb
