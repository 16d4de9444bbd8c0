#pragma once

#include "core/ForwardingParameter.h"
#include "core/Signal.h"

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace cmn
{
class SettingsFile;
}

namespace pdb
{
class EffectBase;
class EffectsChain;

/** Binds forwarding slots to effect parameters as effects join and leave the chain (the generic rule:
    each effect takes a group of 12 consecutive slots), and holds host notices back while the global
    setting "refresh_param_tree" is false. Products replace the binding rule by overriding
    processorAdded / processorRemoved.
*/
class ParamForwardManager : public krm::ForwardingParametersManager
{
public:
    static constexpr int slotsPerGroup = 12;
    static constexpr int numGroups = 40;

    ParamForwardManager (juce::AudioProcessor& processor, int numSlots, const IdFunction& idForSlot);

    /** As above, and connected to the chain's effect-added and effect-removed signals. */
    ParamForwardManager (juce::AudioProcessor& processor, EffectsChain* chain, int numSlots,
                         const IdFunction& idForSlot);
    ~ParamForwardManager() override;

    /** Connects processorAdded / processorRemoved to the chain's effect-added and effect-removed signals.
        The connections are cut when this manager is destroyed.
    */
    template <typename AddedSignal, typename RemovedSignal>
    void connectToChain (AddedSignal& effectAdded, RemovedSignal& effectRemoved)
    {
        auto added = effectAdded.connect ([this] (auto* effect) { processorAdded (effect); });
        chainConnections.push_back ([added]() mutable { added.disconnect(); });
        auto removed = effectRemoved.connect ([this] (auto* effect) { processorRemoved (effect); });
        chainConnections.push_back ([removed]() mutable { removed.disconnect(); });
    }

    /** An effect joined the chain: bind its parameters (message thread). */
    virtual void processorAdded (EffectBase* effect);

    /** An effect is about to leave the chain: unbind its parameters (message thread). */
    virtual void processorRemoved (const EffectBase* effect);

    /** Slot for the settings signal; reacts to "refresh_param_tree" only. */
    void deferHostNotificationsGlobalSettingChanged (const juce::String& name);

    /** The slot name of the generic rule: effect name, instance index when above 0, ": ", parameter name. */
    static juce::String makeSlotName (const EffectBase& effect, const juce::AudioProcessorParameter& parameter);

    bool isGroupUsed (int group) const { return group >= 0 && group < numGroups && slotUsed[(size_t) group]; }
    bool isHoldingNotifications() const noexcept { return notificationHold.has_value(); }

    EffectsChain* getChain() const noexcept { return chain; }

protected:
    EffectsChain* chain = nullptr;

    /** Cuts each connection made by connectToChain (run on destruction). */
    std::vector<std::function<void()>> chainConnections;
    std::shared_ptr<cmn::SettingsFile> settings;
    juce::AudioProcessor* owner = nullptr;

private:
    struct NotificationHold
    {
        bool savedDeferHostNotifications = false;
    };

    void releaseHold();
    void unbindSlot (int index);

    krm::Signal<const juce::String&>::ScopedConnection settingsConnection;
    std::optional<NotificationHold> notificationHold;
    std::array<bool, numGroups> slotUsed{};
};
} // namespace pdb
