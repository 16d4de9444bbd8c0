/*
 * Computes warmed-up states on a private twin node and passes them to a reader through one
 * lock-free triple buffer per oversampling factor. takeSettingsFrom() has to come before
 * compute(), which prepares the twin, saves its state into the writer's buffer, swaps that buffer
 * into the middle and then records what it was computed for. latest() swaps the middle buffer out
 * only when it is fresh. The writer mutex guards the twin and its settings, while a second,
 * briefly held mutex guards the records so that queries need not wait for a warm-up.
 */
#include "effects/SettledStates.h"

#include "core/Parameters.h"
#include "effects/ChannelRenderer.h"

#include <cstring>

namespace pdb
{
namespace
{
const juce::Array<juce::AudioProcessorParameter*>& parametersOf (const EffectBase& node)
{
    // EffectBase::getParameters() names the node's parameter state; the processor's list is meant here.
    return static_cast<const juce::AudioProcessor&> (node).getParameters();
}

// Hashes the bit pattern, so even the smallest change of value counts, and 0.0 and -0.0 differ.
std::uint64_t mix (std::uint64_t hash, float value) noexcept
{
    std::uint32_t bits;
    std::memcpy (&bits, &value, sizeof (bits));
    return (hash ^ bits) * 1099511628211ull; // FNV-1a
}
} // namespace

// computable is initialised from twin, which relies on twin being declared first. It stays fixed
// afterwards, which lets takeSettingsFrom() tell a released twin from a type that has none.
SettledStates::SettledStates (const EffectBase& node)
    : twin (node.createTwin())
    , computable (twin != nullptr)
{
    jassert (twin != nullptr && node.hasWarmUp());

    // All three buffers of each factor are allocated here, so publishing and reading only exchange
    // indices.
    for (auto& slot : slots)
        for (auto& buffer : slot.buffers)
            buffer = node.createSettledState();
}

SettledStates::~SettledStates() = default;

std::uint64_t SettledStates::fingerprint (const EffectBase& node) noexcept
{
    auto hash = 14695981039346656037ull;
    for (auto* parameter : parametersOf (node))
    {
        hash = mix (hash, parameter->getValue());
        if (auto* modulated = dynamic_cast<const krm::FloatParameter*> (parameter))
            hash = mix (hash, modulated->getModulationAmount());
    }
    return hash;
}

void SettledStates::takeSettingsFrom (const EffectBase& node)
{
    // Held for the whole copy, so a computation cannot start on half-updated settings.
    const std::lock_guard<std::mutex> lock (writer);
    if (twin == nullptr && computable)
        twin = node.createTwin();
    if (twin == nullptr)
        return;

    const auto& from = parametersOf (node);
    const auto& to = parametersOf (*twin);
    for (int i = 0; i < juce::jmin (from.size(), to.size()); ++i)
    {
        // Notifying: a node may read a parameter through its tree's raw value, which only the notification sets.
        // The twin's only listener is that tree.
        to[i]->setValueNotifyingHost (from[i]->getValue());
        auto* source = dynamic_cast<const krm::FloatParameter*> (from[i]);
        auto* target = dynamic_cast<krm::FloatParameter*> (to[i]);
        if (source != nullptr && target != nullptr)
            target->setModulationAmount (source->getModulationAmount());
    }
    // The node's own fingerprint: a value set on the twin need not read back with the same bits.
    twinSettings = fingerprint (node);
}

void SettledStates::releaseTwin()
{
    // Declared outside the locked scope so that the twin is destroyed after the mutex is released.
    std::unique_ptr<EffectBase> released;
    {
        const std::unique_lock<std::mutex> lock (writer, std::try_to_lock);
        if (!lock.owns_lock())
            return;
        released = std::move (twin);
    }
}

void SettledStates::compute (double sampleRate, int blockLength, int factorIndex)
{
    const std::lock_guard<std::mutex> lock (writer);
    if (twin == nullptr || sampleRate <= 0.0 || blockLength <= 0 || !juce::isPositiveAndBelow (factorIndex, numFactors))
        return;

    const cmn::ChannelRenderer<float>::ScopedCallerOnly callerOnly;

    // Index 2 at 48000 Hz and 512 samples means factor 4, so the twin is prepared for 192000 Hz
    // and 2048 samples.
    const auto factor = 1 << factorIndex;
    const auto rate = factor * sampleRate;
    const auto length = factor * blockLength;

    twin->prepareNode (length, rate);

    auto& slot = slots[(size_t) factorIndex];
    auto& state = *slot.buffers[(size_t) slot.back];
    twin->saveSettledState (state);
    state.sampleRate = rate;
    state.blockLength = length;
    // Publishes the filled buffer and takes the old middle one for the next write. From the
    // initial indices, middle 0 becomes 1 | 4 = 5 and back becomes 0. The release ordering makes
    // the state's contents visible to the reader before its index.
    slot.back = slot.middle.exchange (slot.back | Slot::freshBit, std::memory_order_acq_rel) & ~Slot::freshBit;

    // Recorded only after publishing, so whoever sees these records can already fetch the state.
    const std::lock_guard<std::mutex> records (recordLock);
    slot.settings = twinSettings;
    slot.sampleRate = sampleRate;
    slot.blockLength = blockLength;
}

void SettledStates::compute (double sampleRate, int blockLength)
{
    // The writer mutex is taken anew for each factor, so another thread may change the settings
    // between two of them.
    for (int k = 0; k < numFactors; ++k)
        compute (sampleRate, blockLength, k);
}

bool SettledStates::hasState (double sampleRate, int blockLength, int factorIndex) const
{
    const std::lock_guard<std::mutex> lock (recordLock);
    if (!juce::isPositiveAndBelow (factorIndex, numFactors))
        return false;
    const auto& slot = slots[(size_t) factorIndex];
    return slot.sampleRate == sampleRate && slot.blockLength == blockLength;
}

bool SettledStates::isCurrent (std::uint64_t settings, double sampleRate, int blockLength, int factorIndex) const
{
    const std::lock_guard<std::mutex> lock (recordLock);
    if (!juce::isPositiveAndBelow (factorIndex, numFactors))
        return false;
    const auto& slot = slots[(size_t) factorIndex];
    return slot.sampleRate == sampleRate && slot.blockLength == blockLength && slot.settings == settings;
}

bool SettledStates::isCurrent (std::uint64_t settings, double sampleRate, int blockLength) const
{
    for (int k = 0; k < numFactors; ++k)
        if (!isCurrent (settings, sampleRate, blockLength, k))
            return false;
    return true;
}

const EffectBase::SettledState* SettledStates::latest (int factorIndex) noexcept
{
    if (!juce::isPositiveAndBelow (factorIndex, numFactors))
        return nullptr;

    auto& slot = slots[(size_t) factorIndex];
    // Without the fresh bit the reader must keep its buffer, since a swap would bring back an
    // older one. Following the example in compute(), middle 5 and front 2 become middle 2 and
    // front 1.
    if ((slot.middle.load (std::memory_order_acquire) & Slot::freshBit) != 0)
        slot.front = slot.middle.exchange (slot.front, std::memory_order_acq_rel) & ~Slot::freshBit;

    return slot.buffers[(size_t) slot.front].get();
}
} // namespace pdb
