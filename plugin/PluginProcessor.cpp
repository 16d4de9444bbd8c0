#include "plugin/PluginProcessor.h"

#include "chain/EffectsChain.h"
#include "chain/EffectsChainStateHelper.h"
#include "core/AppAdapter.h"
#include "core/ForwardingParameter.h"
#include "core/OutsideXml.h"
#include "core/Parameters.h"
#include "core/RunningStandalone.h"
#include "core/SettingsFile.h"
#include "core/StateChange.h"
#include "plugin/ParamForwardManager.h"

#include <cmath>
#include <optional>

namespace cmn
{
namespace
{
juce::AudioProcessorValueTreeState::ParameterLayout makeLayout()
{
    using namespace OversamplingIds;
    const auto id = [] (const juce::String& s) { return juce::ParameterID{s, 100}; };

    krm::ParamUtils::ParameterList list;
    list.push_back (std::make_unique<krm::BoolParameter> (id (ParamIds::bypass), "Bypass", false));
    list.push_back (std::make_unique<juce::AudioParameterChoice> (
        id (ParamIds::inMode), "Mode", juce::StringArray{"Stereo", "Left", "Right", "Mono"}, 3));
    krm::ParamUtils::addVolumeFaderParameter (list, id (ParamIds::inLevel), "In Gain");
    krm::ParamUtils::addVolumeFaderParameter (list, id (ParamIds::outLevel), "Out Gain");
    krm::ParamUtils::addPercentParameter (list, id (ParamIds::dryWet), "Dry/Wet Proportion", 1.0f);

    // The default of a list is where value 0 ("Off", "Min. Phase") stands.
    const auto factorDefault = factorChoices.indexOf (factorOff);
    const auto modeDefault = modeChoices.indexOf (modeMinPhase);
    list.push_back (std::make_unique<juce::AudioParameterChoice> (id (ParamIds::osFactor), "Oversampling Factor",
                                                                  factorChoices, factorDefault));
    list.push_back (std::make_unique<juce::AudioParameterChoice> (id (ParamIds::osMode), "Oversampling Mode",
                                                                  modeChoices, modeDefault));
    list.push_back (
        std::make_unique<juce::AudioParameterBool> (id (ParamIds::osRenderSame), "Same settings for rendering", true));
    list.push_back (std::make_unique<juce::AudioParameterChoice> (id (ParamIds::osRenderFactor), "Rendering Factor",
                                                                  factorChoices, factorDefault));
    list.push_back (std::make_unique<juce::AudioParameterChoice> (id (ParamIds::osRenderMode), "Rendering Mode",
                                                                  modeChoices, modeDefault));

    return {std::make_move_iterator (list.begin()), std::make_move_iterator (list.end())};
}

/** A saved parameter tree with every value that is not a finite number ("nan", "inf") replaced by its
    parameter's default, as the effects' own states are restored: such a value would otherwise stick (a NaN
    "dry_wet" mutes the output and is saved again). */
juce::ValueTree withFiniteParameterValues (juce::ValueTree tree, juce::AudioProcessorValueTreeState& parameters)
{
    static const juce::Identifier idProperty{"id"}, valueProperty{"value"};

    for (auto child : tree)
    {
        auto* param = parameters.getParameter (child.getProperty (idProperty).toString());
        const auto* value = child.getPropertyPointer (valueProperty);
        if (param == nullptr || value == nullptr)
            continue;

        if (!std::isfinite ((double) *value))
            child.setProperty (valueProperty, param->convertFrom0to1 (param->getDefaultValue()), nullptr);
    }

    return tree;
}
} // namespace

juce::AudioProcessorValueTreeState::ParameterLayout PluginProcessor::createParameterLayout()
{
    return makeLayout();
}

juce::ParameterID PluginProcessor::makeDefaultForwardingId (int index)
{
    return {"forward_param_" + juce::String (index), 100};
}

PluginProcessor::NonParamsHolder::NonParamsHolder (juce::AudioProcessorValueTreeState& params, pdb::EffectsChain& c,
                                                   std::unique_ptr<krm::PresetManager>& presets, int wrapper)
    : parameters (&params)
    , chain (&c)
    , presetManager (&presets)
    , wrapperType (wrapper)
{
    if (!nonParams.state.isValid())
        nonParams.state = juce::ValueTree (krm::UIStateIds::uiState);
    uiState = std::make_unique<krm::UIState> (nonParams, defaultEditorWidth, defaultEditorHeight);

    nonParams.state.addListener (this);
    refreshCopy();
}

PluginProcessor::NonParamsHolder::~NonParamsHolder()
{
    nonParams.state.removeListener (this);
}

void PluginProcessor::NonParamsHolder::refreshCopy()
{
    std::shared_ptr<const juce::XmlElement> fresh = nonParams.state.isValid() ? nonParams.state.createXml() : nullptr;
    const juce::SpinLock::ScopedLockType sl (copyLock);
    std::swap (copy, fresh);
}

void PluginProcessor::NonParamsHolder::restore (const juce::XmlElement& saved)
{
    const auto tree = juce::ValueTree::fromXml (saved);
    std::shared_ptr<const juce::XmlElement> fresh = tree.isValid() ? tree.createXml() : nullptr;
    {
        const juce::SpinLock::ScopedLockType sl (copyLock);
        std::swap (copy, fresh);
    }

    krm::callAfterStateChange (
        [this, tree]
        {
            if (tree.isValid())
                nonParams.replaceState (tree);
        });
}

std::unique_ptr<juce::XmlElement> PluginProcessor::NonParamsHolder::copyStateXml() const
{
    std::shared_ptr<const juce::XmlElement> current;
    {
        const juce::SpinLock::ScopedLockType sl (copyLock);
        current = copy;
    }
    return current != nullptr ? std::make_unique<juce::XmlElement> (*current) : nullptr;
}

//==============================================================================
/** One undo step for each gesture made on a parameter inside the plug-in (a knob's drag, a switch's click, a
    fader's drag). The value-tree-state attachments of the processor's own parameters begin their step themselves
    (the oversampling selectors, which are no undo steps, begin none); the forwarding slots' state keeps no undo
    history (the effect parameters they pass values to record them), so a gesture on a slot begins its step here,
    after what came before has gone into the step before. When a gesture ends its values go into its step at once.

    Hosts set values without gestures, so their automation begins no step. A gesture heard off the message thread
    (one relayed to a waiting host thread) changes nothing here: the trees and the history are the message
    thread's. */
struct PluginProcessor::GestureSteps : private juce::AudioProcessorParameter::Listener
{
    explicit GestureSteps (PluginProcessor& p)
        : processor (p)
    {
        for (auto* parameter : processor.getParameters())
            parameter->addListener (this);
    }

    ~GestureSteps() override
    {
        for (auto* parameter : processor.getParameters())
            parameter->removeListener (this);
    }

private:
    void parameterValueChanged (int, float) override {}

    void parameterGestureChanged (int index, bool starting) override
    {
        if (!krm::isMessageThread())
            return;

        if (!starting)
        {
            processor.flushParameterEdits();
        }
        else if (dynamic_cast<krm::ForwardingParameter*> (processor.getParameters()[index]) != nullptr)
        {
            processor.flushParameterEdits();
            processor.undoManager.beginNewTransaction();
        }
    }

    PluginProcessor& processor;
};

//==============================================================================
PluginProcessor::PluginProcessor (ForwardingManagerFactory factory)
    : krm::PluginBase<PluginProcessor> (BusesProperties()
                                            .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                                            .withOutput ("Output", juce::AudioChannelSet::stereo(), true),
                                        &undoManager, makeLayout())
{
    // A host may construct the processor off the message thread (a VST3 host without a run loop, whose plug-in
    // then runs a message thread of its own). What construction changes (settings, the default preset) queues
    // work for the message thread that reads the same objects: the lock holds that work back until the product's
    // constructor has finished (completeConstruction lets it go).
    if (auto* mm = juce::MessageManager::getInstanceWithoutCreating();
        mm != nullptr && wrapperType != wrapperType_AAX && !mm->currentThreadHasLockedMessageManager())
        constructionLock = std::make_unique<juce::MessageManagerLock>();

    settingsRef = SettingsFile::getInstance();

    chainEditCallbacks.undoManager = &undoManager;
    chain = std::make_unique<pdb::EffectsChain> (&undoManager);
    chain->getActionHelper().installInto (chainEditCallbacks);
    chain->getIOStage().latencyCallback = [this] (int latency) { latencyChanged (latency); };
    chain->attachParameters (parameters, *this);

    forwardingManagerFactory = std::move (factory);

    nonParams = std::make_unique<NonParamsHolder> (parameters, *chain, presetManager, (int) wrapperType);

    const auto mode = settingsRef->getValue ("view_mode");
    setViewMode (mode.isVoid() ? 0 : (int) mode);
    const auto scale = settingsRef->getValue ("view_scale");
    setViewScale (scale.isVoid() ? 1.0f : (float) (double) scale);

    for (const auto child : parameters.state)
    {
        const auto paramId = child.getProperty ("id").toString();
        if (paramId.isEmpty())
            continue;

        if (auto* param = parameters.getParameter (paramId))
            treeParameters.push_back (param);
        parameters.addParameterListener (paramId, this);
        auto& entry = parameterRamps[paramId];
        entry.changed = false;
        entry.current = entry.target = entry.stepSize = 0.0f;
        entry.remainingSteps = entry.rampLength = 0;
    }

    inputLevelMeasurer = new LevelMeasurer();
    outputLevelMeasurer = new LevelMeasurer();
    inputAnalyser = new FftAnalyser<float>();
    outputAnalyser = new FftAnalyser<float>();
}

void PluginProcessor::completeConstruction()
{
    jassert (forwardingManager == nullptr && presetManager == nullptr); // called once, by the product's constructor

    if (forwardingManagerFactory)
        forwardingManager.reset (forwardingManagerFactory (*this));
    else
        forwardingManager = std::make_unique<pdb::ParamForwardManager> (*this, 500, makeDefaultForwardingId);
    forwardingManagerFactory = nullptr;
    forwardingManager->connectToChain (chain->effectAdded, chain->effectRemoved);

    chain->getStateHelper().setForwardingManager (forwardingManager.get());

    // Each ramp starts at its parameter's value. Set here rather than through an asynchronous update: a host may
    // construct the processor off the message thread, where that update's handler would walk this table while
    // the constructor still fills it.
    for (auto& [paramId, entry] : parameterRamps)
        if (auto* raw = parameters.getRawParameterValue (paramId))
            entry.current = entry.target = getRampTarget (paramId, raw->load());

    // The default preset's effects join the chain here, and each one reaches the product's forwarding manager.
    auto presets = std::make_unique<pdb::PresetManager> (parameters, *this, *chain);
    presetManager = std::move (presets);
    presetManager->onLoadRefused = [this] (const juce::Result& why) { showErrorMessage (why, nullptr); };
    presetManager->onUndoStepStarting = [this] { flushParameterEdits(); };
    presetManager->onBeforeLoad = [this] (const juce::XmlElement& state) { prewarm (state); };
    chain->setModifiedFlag (&presetManager->getModifiedFlag());

    // Every parameter exists now, the forwarding slots among them.
    gestureSteps = std::make_unique<GestureSteps> (*this);

    constructionLock.reset(); // the object is whole: queued work may run
}

PluginProcessor::~PluginProcessor()
{
    juce::AudioProcessorEditor* editor = nullptr;
    {
        const juce::ScopedLock sl (getCallbackLock());
        editor = getActiveEditor();
    }
    delete editor;

    cancelPendingUpdate();

    for (auto* m : {&inputLevelMeasurer, &outputLevelMeasurer})
    {
        auto held = *m;
        *m = nullptr;
    }
    for (auto* a : {&inputAnalyser, &outputAnalyser})
    {
        auto held = *a;
        *a = nullptr;
        if (held != nullptr)
            held->stopThread (1000);
    }

    for (auto& [paramId, entry] : parameterRamps)
        parameters.removeParameterListener (paramId, this);

    gestureSteps.reset();
    chain->getStateHelper().setForwardingManager (nullptr);
    forwardingManager.reset();
    nonParams.reset();
    chain.reset();
    masterReference.clear();
}

//==============================================================================
bool PluginProcessor::recordWrapperType()
{
    auto adapter = IAppAdapter::getInstance();
    const juce::ScopedLock sl (adapter->lock);
    adapter->wrapperType = isRunningStandalone ? (int) juce::AudioProcessor::wrapperType_Standalone : 0;
    return true;
}

void PluginProcessor::latencyChanged (int newLatency)
{
    setLatencySamples (newLatency);
    hostBypassLatency.store (juce::jlimit (0, maxHostBypassDelay, newLatency));
}

juce::AudioProcessorParameter* PluginProcessor::getBypassParameter() const
{
    return chain != nullptr ? parameters.getParameter (ParamIds::bypass) : nullptr;
}

void PluginProcessor::setCurrentProgram (int index)
{
    // A program load rebuilds the chain, which only the message thread does. A host expects the program to be
    // in effect when the call returns (its next save must hold it), so a host thread waits for the load, as a
    // restore does; the wait is bounded, for a host whose message thread waits for the calling thread. The audio
    // thread never waits. Only the newest request is loaded: a host that switches faster than loads land, or that
    // echoes the program back, must not queue up a run of stale loads. The job goes with the chain's queue, which
    // never outlives this processor.
    requestedProgram = index;

    // The audio thread only posts, without allocating.
    if (wrapperType == wrapperType_AAX || audioThread.load() == juce::Thread::getCurrentThreadId())
    {
        chain->getDeferredAction().callOnMessageThread ([this] { loadRequestedProgram(); });
        return;
    }

    krm::callOnMessageThreadForHost (
        chain->getDeferredAction(), [this] { loadRequestedProgram(); }, stateWaitMs);
}

void PluginProcessor::loadRequestedProgram()
{
    // The request stays visible until its load has landed; a newer one that came meanwhile stays for the job its
    // own call queued. A restore drops the request: its job then finds none.
    auto latest = requestedProgram.load();
    if (latest == noProgramRequested)
        return;

    const krm::ScopedHostRequest hostRequest;

    krm::PluginBase<PluginProcessor>::setCurrentProgram (latest);
    requestedProgram.compare_exchange_strong (latest, noProgramRequested);
}

int PluginProcessor::getCurrentProgram()
{
    // A requested program counts as current while its load is on the way.
    const auto requested = requestedProgram.load();
    return requested != noProgramRequested ? requested : krm::PluginBase<PluginProcessor>::getCurrentProgram();
}

void PluginProcessor::flushParameterEdits()
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (chain == nullptr || undoManager.isPerformingUndoRedo())
        return;

    // A copy of a state is made from its tree after the pending values have gone in; the copy is not needed.
    const auto flush = [] (juce::AudioProcessorValueTreeState& state) { (void) state.copyState(); };
    flush (parameters);
    flush (chain->getInputNode().getParameters());
    for (auto* node : chain->getNodes())
        flush (node->getParameters());
    flush (chain->getOutputNode().getParameters());
}

bool PluginProcessor::undoOrRedo (bool redo)
{
    // Whatever is written into the history drops the steps to redo, so nothing is, before a redo. Before an undo,
    // a value still on its way goes into the step that is taken back rather than become a step of its own after
    // it.
    if (redo)
        return undoManager.redo();

    flushParameterEdits();
    return undoManager.undo();
}

void PluginProcessor::memoryWarningReceived()
{
    const juce::MessageManagerLock mml;
    undoManager.clearUndoHistory();
}

//==============================================================================
void PluginProcessor::prepareToPlay (double sampleRate, int maximumBlockSize)
{
    sampleRateSeen = sampleRate;
    blockSizeSeen = maximumBlockSize;

    if (inputAnalyser != nullptr)
        inputAnalyser->prepare (maximumBlockSize, sampleRate);
    if (outputAnalyser != nullptr)
        outputAnalyser->prepare (maximumBlockSize, sampleRate);

    const auto rampLength = (int) std::floor (0.05 * sampleRate);
    for (auto& [paramId, entry] : parameterRamps)
    {
        entry.rampLength = rampLength;
        entry.current = entry.target;
        entry.remainingSteps = 0;
    }

    midiDeviceManager.prepare (sampleRate);
    setRateAndBufferSizeDetails (sampleRate, maximumBlockSize);

    chain->prepareToPlay (sampleRate, maximumBlockSize);

    loadMeasurer.reset (sampleRate, maximumBlockSize);

    hostBypassDelay.prepare ({sampleRate, (juce::uint32) juce::jmax (1, maximumBlockSize), 2});
    hostBypassDelay.setDelay ((float) hostBypassLatency.load());
    hostBypassFeed.setSize (2, juce::jmax (1, maximumBlockSize));
    recoveryPending = false;

    prepareHook (sampleRate, maximumBlockSize);
}

void PluginProcessor::releaseResources()
{
    releaseHook();

    for (auto* m : {inputLevelMeasurer.get(), outputLevelMeasurer.get()})
        if (m != nullptr)
            m->reset();

    // The displays show silence, not the last sound: nothing plays until the next preparation.
    for (auto* a : {inputAnalyser.get(), outputAnalyser.get()})
        if (a != nullptr)
        {
            a->stopThread (1000);
            a->clear();
        }
}

//==============================================================================
void PluginProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    const juce::ScopedNoDenormals noDenormals;
    audioThread.store (juce::Thread::getCurrentThreadId(), std::memory_order_relaxed);

    // A host may send more samples than it prepared for: work through the block in prepared-size slices.
    const auto total = buffer.getNumSamples();
    const auto slice = juce::jmax (1, blockSizeSeen);
    if (total <= slice || buffer.getNumChannels() == 0)
    {
        processSlice (buffer, midi);
        return;
    }

    for (int start = 0; start < total; start += slice)
    {
        const auto n = juce::jmin (slice, total - start);
        juce::AudioBuffer<float> view (buffer.getArrayOfWritePointers(), buffer.getNumChannels(), start, n);
        juce::MidiBuffer sliceMidi; // events move with their slice; only the first slice gets MIDI here
        processSlice (view, start == 0 ? midi : sliceMidi);
    }
}

void PluginProcessor::processSlice (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    const auto numSamples = buffer.getNumSamples();
    const auto numChannels = buffer.getNumChannels();

    // Nothing to measure or process in an empty block; a 0-sample block would turn the load into NaN.
    if (numSamples == 0 || numChannels == 0)
        return;

    std::optional<juce::AudioProcessLoadMeasurer::ScopedTimer> timer;
    timer.emplace (loadMeasurer, numSamples);

    double tempo = 120.0;
    if (auto* head = getPlayHead())
        if (const auto position = head->getPosition())
            if (const auto bpm = position->getBpm())
                tempo = *bpm;
    chain->getHostTempo().store (tempo);

    const auto bypassDelay = (float) hostBypassLatency.load();
    if (hostBypassDelay.getDelay() != bypassDelay)
        hostBypassDelay.setDelay (bypassDelay);

    if (hostBypassFeed.getNumChannels() >= numChannels && hostBypassFeed.getNumSamples() >= numSamples)
    {
        for (int ch = 0; ch < numChannels; ++ch)
            hostBypassFeed.copyFrom (ch, 0, buffer, ch, 0, numSamples);
        juce::dsp::AudioBlock<float> block (hostBypassFeed.getArrayOfWritePointers(), (size_t) numChannels,
                                            (size_t) numSamples);
        hostBypassDelay.process (juce::dsp::ProcessContextReplacing<float> (block));
    }

    if (recoveryPending.exchange (false) && !chain->recoverNodes())
        recoveryPending = true; // an edit holds the chain: the chain sits this block out, recover with the next

    const auto inputMeterCallback = [this] (juce::AudioBuffer<float>& input)
    {
        if (inputAnalyser != nullptr && inputAnalyser->getNumClients() != 0)
            inputAnalyser->pushSamples (input, input.getNumChannels());
        if (inputLevelMeasurer != nullptr)
            inputLevelMeasurer->measureBlock (input, input.getNumSamples());
    };
    chain->processBlock (buffer, midi, inputMeterCallback);

    safetyMute (buffer);
    postProcessHook (buffer, midi);

    if (outputAnalyser != nullptr && outputAnalyser->getNumClients() != 0)
        outputAnalyser->pushSamples (buffer, numChannels);
    if (outputLevelMeasurer != nullptr)
        outputLevelMeasurer->measureBlock (buffer, numSamples);
}

void PluginProcessor::safetyMute (juce::AudioBuffer<float>& buffer)
{
    const auto n = buffer.getNumSamples();
    bool runaway = false;

    for (int ch = 0; ch < buffer.getNumChannels() && !runaway; ++ch)
    {
        const auto* data = buffer.getReadPointer (ch);
        const auto range = juce::FloatVectorOperations::findMinAndMax (data, n);
        const auto peak = juce::jmax (std::abs (range.getStart()), std::abs (range.getEnd()));

        // Count samples whose exponent bits are all ones (inf and NaN) without branching per sample.
        int nonFinite = 0;
        for (int i = 0; i < n; ++i)
        {
            uint32_t bits;
            std::memcpy (&bits, data + i, sizeof (bits));
            nonFinite += (int) ((bits & 0x7f800000u) == 0x7f800000u);
        }

        runaway = nonFinite != 0 || !(peak < 100.0f);
    }

    if (!runaway)
        return;

    buffer.clear();
    chain->resetAfterRunaway();

    // The effects' own filter and circuit states may hold the NaN: next block they go back to the state their
    // preparation (and warm-up) left them in, copied, not simulated again.
    recoveryPending = true;
}

void PluginProcessor::processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    audioThread.store (juce::Thread::getCurrentThreadId(), std::memory_order_relaxed);
    const auto numSamples = buffer.getNumSamples();
    std::optional<juce::AudioProcessLoadMeasurer::ScopedTimer> timer;
    if (numSamples > 0)
        timer.emplace (loadMeasurer, numSamples);

    const auto bypassDelay = (float) hostBypassLatency.load();
    if (hostBypassDelay.getDelay() != bypassDelay)
        hostBypassDelay.setDelay (bypassDelay);

    const auto channels = juce::jmin (buffer.getNumChannels(), hostBypassDelay.getNumChannels());
    if (numSamples > 0 && channels > 0)
    {
        juce::dsp::AudioBlock<float> block (buffer.getArrayOfWritePointers(), (size_t) channels, (size_t) numSamples);
        hostBypassDelay.process (juce::dsp::ProcessContextReplacing<float> (block));
    }

    bypassedBlockHook (buffer, midi);
}

//==============================================================================
void PluginProcessor::parameterChanged (const juce::String& parameterID, float)
{
    const auto it = parameterRamps.find (parameterID);
    if (it == parameterRamps.end())
        return;

    it->second.changed = true;
    triggerAsyncUpdate();
}

void PluginProcessor::handleAsyncUpdate()
{
    for (auto& [paramId, entry] : parameterRamps)
    {
        if (!entry.changed.exchange (false))
            continue;

        auto* raw = parameters.getRawParameterValue (paramId);
        if (raw == nullptr)
            continue;

        const auto v = getRampTarget (paramId, raw->load());
        if (krm::approximatelyEqual (v, entry.target))
            continue;

        if (entry.rampLength < 1)
        {
            entry.current = entry.target = v;
            entry.remainingSteps = 0;
        }
        else
        {
            entry.target = v;
            entry.remainingSteps = entry.rampLength;
            entry.stepSize = (v - entry.current) / (float) entry.rampLength;
        }
    }
}

float PluginProcessor::getRampTarget (const juce::String& parameterID, float value)
{
    // The ramps fade to true silence at the fader's end stop, where the block's gain keeps -96 dB.
    if (parameterID == ParamIds::inLevel || parameterID == ParamIds::outLevel)
        return value > 0.0f ? krm::ParamUtils::volumeFaderToGain (value) : 0.0f;
    return value;
}

juce::AudioProcessorValueTreeState::SliderAttachment* PluginProcessor::createSliderAttachment (const juce::String& id,
                                                                                               juce::Slider& slider)
{
    return new juce::AudioProcessorValueTreeState::SliderAttachment (parameters, id, slider);
}

juce::AudioProcessorValueTreeState::ButtonAttachment* PluginProcessor::createButtonAttachment (const juce::String& id,
                                                                                               juce::Button& button)
{
    return new juce::AudioProcessorValueTreeState::ButtonAttachment (parameters, id, button);
}

//==============================================================================
IDialogHost* PluginProcessor::getDialogHost()
{
    // Not under the callback lock, which hosts hold around every block: JUCE guards the editor pointer itself.
    return dynamic_cast<IDialogHost*> (getActiveEditor());
}

bool PluginProcessor::showDialog (const juce::String& title, juce::Component* content, bool showDismissButton,
                                  bool closeOnClickOutside)
{
    auto* host = getDialogHost();
    if (host == nullptr)
        return false;

    host->showOverlayDialog (title, content, showDismissButton, closeOnClickOutside);
    return true;
}

void PluginProcessor::showAskUser (const juce::String& text, juce::ModalComponentManager::Callback* callback,
                                   const juce::String& confirmText)
{
    std::unique_ptr<juce::ModalComponentManager::Callback> owned (callback);
    if (text.isEmpty())
        return;

    // Always posted, also from the message thread: the caller may be in the middle of an edit.
    juce::WeakReference<PluginProcessor> weak (this);
    auto shared = std::make_shared<std::unique_ptr<juce::ModalComponentManager::Callback>> (std::move (owned));
    chain->getDeferredAction().enqueue (
        [weak, text, shared, confirmText]
        {
            if (auto* self = weak.get())
                if (auto* host = self->getDialogHost())
                    host->showQuestionBox (text, shared->release(), confirmText);
        });
}

void PluginProcessor::showErrorMessage (const juce::Result& result, juce::ModalComponentManager::Callback* callback)
{
    std::unique_ptr<juce::ModalComponentManager::Callback> owned (callback);
    if (result.getErrorMessage().isEmpty())
        return;

    juce::WeakReference<PluginProcessor> weak (this);
    auto shared = std::make_shared<std::unique_ptr<juce::ModalComponentManager::Callback>> (std::move (owned));
    const auto message = result.getErrorMessage();
    chain->getDeferredAction().enqueue (
        [weak, message, shared]
        {
            if (auto* self = weak.get())
                if (auto* host = self->getDialogHost())
                    host->showMessageBox (message, shared->release(), "Okay");
        });
}

//==============================================================================
juce::ValueTree PluginProcessor::getUIStateTree()
{
    return nonParams != nullptr && nonParams->uiState != nullptr ? nonParams->uiState->getChild() : juce::ValueTree();
}

void setUIStateProperty (PluginProcessor& processor, const juce::Identifier& name, const juce::var& value)
{
    auto tree = processor.getUIStateTree();
    if (tree.isValid())
        tree.setProperty (name, value, nullptr);
}

void PluginProcessor::setViewScale (float scale)
{
    setUIStateProperty (*this, "view_scale", (double) scale);
    settingsRef->setValue ("view_scale", (double) scale);
}

void PluginProcessor::setViewMode (int mode)
{
    setUIStateProperty (*this, "view_mode", mode);
    settingsRef->setValue ("view_mode", mode);
}

std::pair<int, int> PluginProcessor::getSavedWindowSize()
{
    auto* ui = getUIState();
    if (ui == nullptr)
        return {-1, -1};
    return {ui->getIntValue ("wnd_width", -1), ui->getIntValue ("wnd_height", -1)};
}

//==============================================================================
std::unique_ptr<juce::XmlElement> PluginProcessor::createParametersXml() const
{
    // JUCE's own form of the tree, from the parameters themselves: a restore sets them before the tree follows,
    // and copying the tree from another thread would flush pending values into it through the undo manager.
    static const juce::Identifier paramType{"PARAM"}, idProperty{"id"}, valueProperty{"value"};

    auto xml = std::make_unique<juce::XmlElement> (krm::PresetIds::parameters);
    for (const auto* param : treeParameters)
    {
        auto* child = xml->createNewChildElement (paramType);
        child->setAttribute (idProperty, param->getParameterID());
        child->setAttribute (valueProperty, (double) param->convertFrom0to1 (param->getValue()));
    }
    return xml;
}

void PluginProcessor::getStateInformation (juce::MemoryBlock& destination)
{
    juce::XmlElement state ("state");

    {
        // One moment of the state: every change of it holds this lock from its start to its end.
        const juce::ScopedLock whole (chain->getGraphLock());

        if (nonParams != nullptr)
            if (auto xml = nonParams->copyStateXml())
                state.addChildElement (xml.release());

        state.addChildElement (createParametersXml().release());

        if (auto chainXml = chain->getStateHelper().saveChainState (false))
            state.addChildElement (chainXml.release());

        if (presetManager != nullptr)
        {
            const auto current = presetManager->getCurrentPresetRecord();
            if (current.exists)
            {
                auto* presetState = state.createNewChildElement (krm::PresetIds::presetState);
                presetState->setAttribute (krm::PresetIds::presetDirty, presetManager->isPresetDirty() ? "1" : "0");
                if (current.xml != nullptr)
                    presetState->addChildElement (new juce::XmlElement (*current.xml));
            }
        }
    }

    state.setAttribute ("state_version", "1.0.0");

    destination.reset();
    krm::Preset::encodeXml (state, destination);
}

void PluginProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    const auto notifyAUv3 = [this]
    {
        if (wrapperType != wrapperType_AudioUnitv3)
            return;
        juce::WeakReference<PluginProcessor> weak (this);
        juce::Timer::callAfterDelay (500,
                                     [weak]
                                     {
                                         if (auto* self = weak.get())
                                             self->updateHostDisplay (ChangeDetails().withParameterInfoChanged (true));
                                     });
    };

    if (data == nullptr || sizeInBytes <= 0)
    {
        notifyAUv3();
        return;
    }

    const juce::MemoryBlock block (data, (size_t) sizeInBytes);
    std::shared_ptr<const juce::XmlElement> xml = krm::parsePresetXml (krm::PresetManager::decodePresetData (block));
    if (xml == nullptr)
    {
        notifyAUv3();
        return;
    }

    // A chain too large to load refuses the whole state: nothing of it is taken over, the UI state neither.
    if (const auto* chainXml = xml->getChildByName ("effect_chain"))
        if (auto check = pdb::EffectsChainStateHelper::checkChainState (*chainXml); check.failed())
        {
            showErrorMessage (check, nullptr);
            notifyAUv3();
            return;
        }

    // A program requested before this restore must not land after it.
    requestedProgram = noProgramRequested;

    // Only the message thread changes the state; a host thread waits for it (bounded, for a host whose message
    // thread waits for this one: the restore then lands later). Without waiting with AAX.
    const auto wait = wrapperType != wrapperType_AAX;
    krm::callOnMessageThreadForHost (
        chain->getDeferredAction(), [this, xml] { applyState (*xml); }, wait ? stateWaitMs : 0);

    notifyAUv3();
}

void PluginProcessor::prewarm (const juce::XmlElement& chainState)
{
    krm::VersionNumber version;
    if (!krm::tryParseVersion (chainState.getStringAttribute ("state_version", "1.0.0").toStdString(), version))
        version = {};
    chain->getStateHelper().prewarmChainState (chainState, version);
}

void PluginProcessor::applyState (const juce::XmlElement& xml)
{
    // The nodes the restore makes are warmed up before it takes the state lock: the preset's, which its load makes
    // first, and the saved chain's.
    if (const auto* chainXml = xml.getChildByName ("effect_chain"); chainXml != nullptr && presetManager != nullptr)
    {
        if (const auto* presetState = xml.getChildByName (krm::PresetIds::presetState))
        {
            const krm::Preset restored (presetState->getChildByName (krm::PresetIds::preset));
            if (const auto* state = restored.hasState() ? restored.getState() : nullptr)
                prewarm (*state);
        }
        prewarm (*chainXml);
    }

    // The whole restore is one change of the state: a save on another thread sees the state before it or after
    // it. Whoever listens (the host among them) hears of it once it is over.
    const krm::ScopedHostRequest hostRequest;
    const krm::ScopedStateChange change (chain->getGraphLock());

    if (nonParams != nullptr && nonParams->uiState != nullptr)
        if (auto* ui = xml.getChildByName (krm::UIStateIds::uiState);
            ui != nullptr && krm::isXmlWithinSize (*ui, krm::UIState::maxRestoredSize))
            nonParams->restore (*ui);

    // Without parameters or chain the state restores the UI state only.
    const auto* paramsXml = xml.getChildByName (krm::PresetIds::parameters);
    const auto* chainXml = xml.getChildByName ("effect_chain");
    if (paramsXml == nullptr || chainXml == nullptr)
        return;

    bool dirty = false;
    if (presetManager != nullptr)
    {
        if (const auto* presetState = xml.getChildByName (krm::PresetIds::presetState))
        {
            auto restored = std::make_unique<krm::Preset> (presetState->getChildByName (krm::PresetIds::preset));
            const bool usable = restored->hasState();
            presetManager->setHeldPreset (std::move (restored));

            // A preset the title check refused has no state: keep the current selection then.
            if (usable)
                presetManager->loadPreset (*presetManager->getHeldPreset(), nullptr);

            presetManager->setPresetDirty (
                presetState->getStringAttribute (krm::PresetIds::presetDirty).getIntValue() != 0);
        }
        else if (const auto* initial = presetManager->getDefaultPreset())
        {
            presetManager->loadPreset (*initial, nullptr);
        }

        dirty = presetManager->isPresetDirty();
    }

    krm::VersionNumber version;
    if (!krm::tryParseVersion (xml.getStringAttribute ("state_version", "1.0.0").toStdString(), version))
        version = {};

    // The values go into the parameters now, for a save to read with the rest; the tree takes them over (under its
    // own lock) and tells its listeners and the host once the change is over.
    const auto tree = withFiniteParameterValues (juce::ValueTree::fromXml (*paramsXml), parameters);
    for (const auto& child : tree)
        if (auto* param = parameters.getParameter (child.getProperty ("id").toString()))
            if (const auto* value = child.getPropertyPointer ("value"))
                param->setValue (param->convertTo0to1 ((float) (double) *value));
    krm::callAfterStateChange ([this, tree] { parameters.replaceState (tree); });

    chain->getStateHelper().loadChainState (&undoManager, *chainXml, version, false);

    // The saved flag, whatever the loads made of it; and again after the tree's listeners have heard of the
    // values, which a preset manager may take for an edit.
    if (presetManager != nullptr)
    {
        presetManager->setPresetDirty (dirty);
        krm::callAfterStateChange ([this, dirty] { presetManager->setPresetDirty (dirty); });
    }

    // No step of a restore can be undone.
    undoManager.clearUndoHistory();
}
} // namespace cmn
