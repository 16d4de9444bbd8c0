/*
 * Connects the product's parameters to the effects in the chain and feeds the oscilloscope
 * displays. When an effect is added, the map decides which forwarding slots point at its
 * parameters, and controls with a forwarded id attach to the forwarding tree instead of the base
 * processor's parameters. The fuzz clipper's switch also drives the output offset. For the scope,
 * prepareHook must have sized the buffers before postProcessHook can mix each block to mono,
 * collect it in a ring, cut out a triggered window and hand that to the registered clients.
 */
#include "plugin/FuzzMarlinProcessor.h"

#include "chain/EffectsChain.h"
#include "editor/EditorFactory.h"
#include "effects/EffectBase.h"
#include "effects/EffectUids.h"

#include <algorithm>

namespace
{
const juce::String rampageId{"rampage_on"};
} // namespace

namespace EffectUids = pdb::EffectUids;

// The row index is also the index into forwardingParameters, so moving a row moves its parameter
// to another slot. Type uid and instance together pick the effect: the two stateVariableFilter
// instances differ only by 0 (HPF) and 1 (LPF).
const std::array<FuzzMarlinProcessor::ProductParamMapEntry, 14> FuzzMarlinProcessor::productParamMap{{
    {EffectUids::diodeDrive, 0, "gain", "gain", "Gain", 1},
    {EffectUids::fuzzDrive, 0, "sustain", "sustain", "Sustain", 1},
    {EffectUids::fuzzDrive, 0, "n_stages", "mode", "Mode", 1},
    {EffectUids::fuzzClipper, 0, "on_off", "rampage_on", "Rampage", 1},
    {EffectUids::trebleBooster, 0, "boost", "high_boost", "Clang", 1},
    {EffectUids::diodeDrive, 0, "voice", "voice", "Voice", 1},
    {EffectUids::fuzzToneStack, 0, "mids", "attraction", "Sharpness", 1},
    {EffectUids::fuzzToneStack, 0, "type", "mid_boost", "Mid Boost", 1},
    {EffectUids::stateVariableFilter, 0, "on_off", "hpf_on", "HPF On/Off", 1},
    {EffectUids::stateVariableFilter, 0, "freq", "hpf_freq", "HPF Freq", 1},
    {EffectUids::stateVariableFilter, 1, "on_off", "lpf_on", "LPF On/Off", 1},
    {EffectUids::stateVariableFilter, 1, "freq", "lpf_freq", "LPF Freq", 1},
    {EffectUids::baxandallEQ, 0, "on_off", "bright_on", "Bright", 1},
    {EffectUids::cleanGain, 0, "gain", "level", "MakeUp", 1},
}};

//==============================================================================
FuzzMarlinProcessor::ScopeFifo::ScopeFifo (int s)
    : storage ((size_t) juce::jmax (1, s))
    , size (juce::jmax (1, s))
{
}

int FuzzMarlinProcessor::ScopeFifo::getFreeSpace() const noexcept
{
    // The extra 1 keeps a slot free, so that equal indices can only mean empty. With size 5,
    // writeIndex 3 and readIndex 1, this is (-3 + 5) % 5 = 2 free, and 2 are ready. Adding size is
    // needed because % keeps the sign of a negative difference.
    return ((readIndex - writeIndex - 1) % size + size) % size;
}

int FuzzMarlinProcessor::ScopeFifo::getNumReady() const noexcept
{
    return ((writeIndex - readIndex) % size + size) % size;
}

// There is no check for space here: a count above getFreeSpace() would overwrite unread samples,
// so the caller limits it first. Likewise read() relies on the caller having checked
// getNumReady().
void FuzzMarlinProcessor::ScopeFifo::write (const float* data, int count) noexcept
{
    for (int i = 0; i < count; ++i)
    {
        storage[(size_t) writeIndex] = data[i];
        writeIndex = (writeIndex + 1) % size;
    }
}

void FuzzMarlinProcessor::ScopeFifo::read (float* dest, int count) noexcept
{
    for (int i = 0; i < count; ++i)
    {
        dest[i] = storage[(size_t) readIndex];
        readIndex = (readIndex + 1) % size;
    }
}

//==============================================================================
FuzzMarlinProcessor::ParamForwardManager::ParamForwardManager (FuzzMarlinProcessor& p)
    : pdb::ParamForwardManager (p, (int) productParamMap.size(),
                                [] (int slot)
                                {
                                    const auto& row = productParamMap[(size_t) slot];
                                    return juce::ParameterID{row.productParamId, row.versionHint};
                                })
    , fuzzProcessor (p)
{
}

void FuzzMarlinProcessor::ParamForwardManager::processorAdded (pdb::EffectBase* effect)
{
    if (effect == nullptr)
        return;

    const auto uid = effect->getTypeUid();
    for (size_t i = 0; i < productParamMap.size(); ++i)
    {
        const auto& row = productParamMap[i];
        if (uid != row.effectUid || effect->getInstanceIndex() != row.instance)
            continue;

        // The qualified call reaches JUCE's parameter list, since EffectBase has a getParameters()
        // of its own, used below for raw values.
        for (auto* p : effect->juce::AudioProcessor::getParameters())
            if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p))
                if (ranged->getParameterID() == row.effectParamId)
                {
                    forwardingParameters[i]->setTarget (ranged, row.displayName);
                    notifyHostOfParameterInfoChange();
                }
    }

    if (uid == EffectUids::fuzzClipper)
    {
        // The flag keeps the processor registered at most once, however often a clipper is added.
        if (!fuzzProcessor.listeningToRampage)
        {
            forwardingTree->addParameterListener (rampageId, &fuzzProcessor);
            fuzzProcessor.listeningToRampage = true;
        }

        // The listener hears only later changes, so the clipper's present state is passed on by
        // hand. A missing "on_off" counts as off.
        const auto* onOff = effect->getParameters().getRawParameterValue ("on_off");
        fuzzProcessor.parameterChanged (rampageId, onOff != nullptr && onOff->load() != 0.0f ? 1.0f : 0.0f);
    }
}

void FuzzMarlinProcessor::ParamForwardManager::processorRemoved (const pdb::EffectBase* effect)
{
    if (effect != nullptr && effect->getTypeUid() == EffectUids::fuzzClipper && fuzzProcessor.listeningToRampage)
    {
        forwardingTree->removeParameterListener (rampageId, &fuzzProcessor);
        fuzzProcessor.listeningToRampage = false;
    }

    // The removed effect is not matched against the map: all slots lose their target, and they get
    // one again in processorAdded.
    for (auto* slot : forwardingParameters)
        slot->setTarget (nullptr, {});

    notifyHostOfParameterInfoChange();
}

//==============================================================================
FuzzMarlinProcessor::FuzzMarlinProcessor()
    : cmn::PluginProcessor ([] (cmn::PluginProcessor& p)
                            { return new ParamForwardManager (static_cast<FuzzMarlinProcessor&> (p)); })
{
    // Only now is this object whole: the forwarding manager and the default preset's effects call back into it.
    completeConstruction();
}

// The forwarding manager is inherited and still alive here, so the listener is taken off before
// the tree could call a destroyed object.
FuzzMarlinProcessor::~FuzzMarlinProcessor()
{
    if (listeningToRampage && forwardingManager != nullptr)
        forwardingManager->forwardingTree->removeParameterListener (rampageId, this);
    listeningToRampage = false;
}

juce::AudioProcessorEditor* FuzzMarlinProcessor::createEditor()
{
    return createFuzzMarlinEditor (*this);
}

void FuzzMarlinProcessor::parameterChanged (const juce::String& parameterID, float newValue)
{
    // Any value above 0 counts as on and stores -3; otherwise the offset returns to 0. The base
    // class hears this id as well.
    if (parameterID == rampageId)
        chain->getIOStage().outputOffset.store (newValue > 0.0f ? -3.0f : 0.0f);

    cmn::PluginProcessor::parameterChanged (parameterID, newValue);
}

// Without a forwarding manager no id counts as forwarded, and attachments go to the base class.
bool FuzzMarlinProcessor::isForwardingParameter (const juce::String& id) const
{
    if (forwardingManager == nullptr)
        return false;
    for (auto* p : forwardingManager->forwardingParameters)
        if (p->getParameterID() == id)
            return true;
    return false;
}

juce::AudioProcessorValueTreeState::SliderAttachment*
FuzzMarlinProcessor::createSliderAttachment (const juce::String& id, juce::Slider& slider)
{
    if (isForwardingParameter (id))
        return new juce::AudioProcessorValueTreeState::SliderAttachment (*forwardingManager->forwardingTree, id,
                                                                         slider);
    return cmn::PluginProcessor::createSliderAttachment (id, slider);
}

juce::AudioProcessorValueTreeState::ButtonAttachment*
FuzzMarlinProcessor::createButtonAttachment (const juce::String& id, juce::Button& button)
{
    if (isForwardingParameter (id))
        return new juce::AudioProcessorValueTreeState::ButtonAttachment (*forwardingManager->forwardingTree, id,
                                                                         button);
    return cmn::PluginProcessor::createButtonAttachment (id, button);
}

//==============================================================================
void FuzzMarlinProcessor::prepareHook (double sampleRate, int)
{
    // At 48000 Hz, n is 960, the display length 959, the search length 960, the window 1919 and
    // the ring 8 * 1919 + 1 = 15353 slots. The added slot is the one the ring keeps free, so eight
    // whole windows fit.
    const auto n = (int) std::floor (0.02 * sampleRate);
    scopeDisplayLength = juce::jmax (0, n - 1);
    scopeSearchLength = (int) std::floor (sampleRate / 50.0);

    if (scopeDisplayBuffer.getNumChannels() != 1 || scopeDisplayBuffer.getNumSamples() != scopeDisplayLength)
        scopeDisplayBuffer.setSize (1, scopeDisplayLength);
    scopeDisplayBuffer.clear();

    scopeWindowLength = scopeDisplayLength + scopeSearchLength;
    // This frees the previous ring, so it must not run while postProcessHook is using it.
    scopeFifo = std::make_unique<ScopeFifo> (8 * scopeWindowLength + 1);

    // Room for the mix of a prepared block and one window, so the feed does not allocate later.
    scopeMixBuffer.setSize (1, juce::jmax (scopeWindowLength, scopeSearchLength, blockSizeSeen), false, false, true);

    // Lock order is the client list first, then a client's own lock, as in postProcessHook. A
    // display must therefore not register or unregister while holding its own lock, or the two
    // threads could wait for each other.
    const juce::ScopedLock sl (scopeClientLock);
    for (auto* client : scopeClients)
        if (sizeScopeClientBuffer (*client))
            client->windowChanged(); // the window of the old rate is gone from the picture at once
}

// Searches backwards: first for the newest positive sample, then on through that positive run to
// the sample before it. For -1, -1, -1, 1, 1, -1 with s = 6, p is 4, the run ends at i = 2 and the
// result is 1. Index 0 is never tested. With nothing positive, or a run reaching down to index 1,
// the window starts at 0.
int FuzzMarlinProcessor::findTriggerStart (const float* w, int s) noexcept
{
    int p = -1;
    for (int i = s - 1; i >= 1; --i)
        if (w[i] > 0.0f)
        {
            p = i;
            break;
        }

    if (p == -1 || p == 1)
        return 0;

    for (int i = p - 1; i >= 1; --i)
        if (!(w[i] > 0.0f))
            return i - 1;

    return 0;
}

void FuzzMarlinProcessor::postProcessHook (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    if (scopeFifo == nullptr)
        return;

    const auto c = buffer.getNumChannels();
    const auto n = buffer.getNumSamples();
    if (c == 0)
        return;

    // The mix buffer is used twice, for the block and then for the window read back from the ring,
    // so it must hold the longer of them. It grows here only for a block larger than was prepared
    // for.
    const auto needed = juce::jmax (n, scopeWindowLength, scopeSearchLength);
    if (scopeMixBuffer.getNumChannels() < 1 || scopeMixBuffer.getNumSamples() < needed)
        scopeMixBuffer.setSize (1, needed, false, false, true);

    auto* mix = scopeMixBuffer.getWritePointer (0);
    juce::FloatVectorOperations::copy (mix, buffer.getReadPointer (0), n);
    if (c >= 2)
    {
        // A buffer marked as cleared holds only zeros, so there is nothing to add.
        if (!buffer.hasBeenCleared() && n > 0)
            juce::FloatVectorOperations::add (mix, buffer.getReadPointer (1), n);
        // Scales the sum of two channels by about 1/sqrt(2): 0.5 in both gives roughly 0.707.
        // Further channels are ignored.
        juce::FloatVectorOperations::multiply (mix, 0.70710677f, n);
    }

    // When the ring is nearly full, the end of the block is dropped and the unread samples stay
    // intact.
    scopeFifo->write (mix, juce::jmin (scopeFifo->getFreeSpace(), n));

    // At most one window is taken per block. With blocks of 512 and a window of 1919, the fourth
    // block brings 2048 samples, and 129 stay behind for the next window.
    if (scopeWindowLength <= 0 || scopeFifo->getNumReady() < scopeWindowLength)
        return;

    scopeFifo->read (mix, scopeWindowLength);
    const auto start = findTriggerStart (mix, scopeSearchLength);

    // The start is below scopeSearchLength and the window is search plus display length, so this
    // copy stays inside the samples just read.
    scopeDisplayBuffer.copyFrom (0, 0, mix + start, scopeDisplayLength);

    // The audio thread never waits for a display: while one is registering or painting, its frame is skipped.
    // Client buffers are sized off the audio thread (on registration and on prepare).
    const juce::ScopedTryLock sl (scopeClientLock);
    if (!sl.isLocked())
        return;

    for (auto* client : scopeClients)
    {
        {
            const juce::ScopedTryLock cl (client->lock);
            if (!cl.isLocked() || client->buffer.getNumChannels() != 1 ||
                client->buffer.getNumSamples() != scopeDisplayLength)
                continue;

            // A window like the last (steady silence) leaves the display's picture as it is.
            const auto* window = scopeDisplayBuffer.getReadPointer (0);
            if (std::equal (window, window + scopeDisplayLength, client->buffer.getReadPointer (0)))
                continue;
            client->buffer.copyFrom (0, 0, scopeDisplayBuffer, 0, 0, scopeDisplayLength);
        }
        // The client's lock is released by now, but the list lock is still held, so the client
        // can't be unregistered during the call.
        client->windowChanged();
    }
}

bool FuzzMarlinProcessor::sizeScopeClientBuffer (OscilloscopeClient& client)
{
    const juce::ScopedLock cl (client.lock);
    // An unchanged length keeps the picture and tells prepareHook that no notification is needed.
    if (client.buffer.getNumChannels() == 1 && client.buffer.getNumSamples() == scopeDisplayLength)
        return false;

    // Exactly one window of the current rate: the display spreads the whole buffer over its width, so a longer
    // one left from a higher rate would squeeze each new window into its start, with the old rate's samples
    // after it. Memory kept from a longer window is reused. Cleared: until the first window the display shows
    // silence, not what the old rate or the new memory held.
    client.buffer.setSize (1, scopeDisplayLength, false, true, true);
    client.buffer.clear();
    return true;
}

void FuzzMarlinProcessor::addOscilloscopeClient (OscilloscopeClient& client)
{
    // Sizing comes before registering, so the audio thread finds a buffer ready to fill, and the
    // client's lock is free again before the list lock is taken.
    sizeScopeClientBuffer (client);
    const juce::ScopedLock sl (scopeClientLock);
    scopeClients.add (&client);
}

// The list holds plain pointers, so a client must be removed before it is destroyed. Taking the
// lock waits for a frame being delivered to finish.
void FuzzMarlinProcessor::removeOscilloscopeClient (OscilloscopeClient& client)
{
    const juce::ScopedLock sl (scopeClientLock);
    scopeClients.removeFirstMatchingValue (&client);
}
