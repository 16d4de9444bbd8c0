#pragma once

#include "chain/ChainActions.h"
#include "chain/DelayLine.h"
#include "chain/FftAnalyser.h"
#include "chain/LevelMeasurer.h"
#include "chain/MidiDeviceManager.h"
#include "core/FlaggedAsyncUpdater.h"
#include "core/UIState.h"
#include "plugin/EditorServices.h"
#include "plugin/PluginBase.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace pdb
{
class EffectsChain;
class ParamForwardManager;
} // namespace pdb

namespace cmn
{
class SettingsFile;

/** The plug-in processor: plug-in-wide parameters, the effect chain with its signal path, the forwarding
    parameters, presets, meters, analysers and the saved state. Products derive from it and fill in the
    hooks.

    The saved state, from any thread: a save returns a state that some moment of the message thread's history
    really had, and that already includes every change whose call has returned. One lock, the chain's graph lock
    (the state lock), makes it so: the message thread holds it across each whole change of the state
    (krm::ScopedStateChange: a restore, a preset load and its undo and redo, an A/B switch, a chain edit with the
    modified flag it sets), and a save holds it for its whole read. The audio thread never takes it, and nothing
    calls out of the plug-in (to the host, to listeners) while it is held: such calls wait for the end of the
    change (krm::callAfterStateChange). A restore and a program change from a host thread run on the message
    thread and are waited for (at most stateWaitMs), so they are in effect when the call returns; what they tell
    the host is told on the waiting thread (krm::callHostAfterStateChange). */
class PluginProcessor : public krm::PluginBase<PluginProcessor>,
                        public IParamAttachmentFactory,
                        public juce::AudioProcessorValueTreeState::Listener,
                        public FlaggedAsyncUpdater
{
public:
    using ForwardingManagerFactory = std::function<pdb::ParamForwardManager*(PluginProcessor&)>;

    struct ChainEditCallbacks : pdb::ChainEditCallbacks
    {
        juce::UndoManager* undoManager = nullptr;
    };

    struct ParamRampEntry
    {
        std::atomic<bool> changed{false};
        float current = 0.0f;
        float target = 0.0f;
        int remainingSteps = 0;
        float stepSize = 0.0f;
        int rampLength = 0;
    };

    /** Per-instance state that is no host parameter: the "ui_state" tree and the editor's size. */
    struct NonParamsHolder : private juce::ValueTree::Listener
    {
        NonParamsHolder (juce::AudioProcessorValueTreeState& params, pdb::EffectsChain& chain,
                         std::unique_ptr<krm::PresetManager>& presets, int wrapper);
        ~NonParamsHolder() override;

        /** The non-parameter tree as XML, for a state saved on any thread: the tree changes on the message
            thread only, which keeps this copy up to date with every change. */
        std::unique_ptr<juce::XmlElement> copyStateXml() const;

        /** Inside a restore's state change: the copy a save reads is the restored tree at once; the tree itself,
            and whoever listens to it (the editor), takes it over once the change is over. */
        void restore (const juce::XmlElement& saved);

        juce::AudioProcessorValueTreeState* parameters;
        krm::NonParamsValueTreeState nonParams;
        pdb::EffectsChain* chain;
        std::unique_ptr<krm::PresetManager>* presetManager;
        std::unique_ptr<krm::UIState> uiState;
        int wrapperType;

    private:
        void refreshCopy();
        void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier&) override { refreshCopy(); }
        void valueTreeChildAdded (juce::ValueTree&, juce::ValueTree&) override { refreshCopy(); }
        void valueTreeChildRemoved (juce::ValueTree&, juce::ValueTree&, int) override { refreshCopy(); }
        void valueTreeChildOrderChanged (juce::ValueTree&, int, int) override { refreshCopy(); }
        void valueTreeRedirected (juce::ValueTree&) override { refreshCopy(); }

        mutable juce::SpinLock copyLock;
        std::shared_ptr<const juce::XmlElement> copy;
    };

    static constexpr int defaultEditorWidth = 1024, defaultEditorHeight = 800;
    static constexpr int maxHostBypassDelay = 1024;

    /** Builds the parameters, the chain (still empty), the meters and the analysers. The product's constructor
        ends with completeConstruction(), which makes the forwarding manager and the presets. */
    explicit PluginProcessor (ForwardingManagerFactory factory);
    ~PluginProcessor() override;

    //==============================================================================
    void prepareToPlay (double sampleRate, int maximumBlockSize) override;
    void releaseResources() override;
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    void processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    using juce::AudioProcessor::processBlock;
    using juce::AudioProcessor::processBlockBypassed;
    void processAudioBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}

    /** Saves the state; from any thread, without waiting for the message thread (a host may save on a worker
        while its message thread waits for that worker), but for the end of a state change under way. Reads, under
        the state lock, the parameters' own values, the chain, and the copies of the UI state and of the current
        preset that the message thread keeps. */
    void getStateInformation (juce::MemoryBlock& destination) override;
    /** Restores a state from any thread: parsed and checked here, applied on the message thread as one state
        change, waited for at most stateWaitMs. A program request still pending is dropped. */
    void setStateInformation (const void* data, int sizeInBytes) override;

    void memoryWarningReceived() override;
    void reset() override { resetHook(); }
    juce::AudioProcessorParameter* getBypassParameter() const override;
    /** From any thread: the load runs on the message thread (at once there) and is waited for, at most
        stateWaitMs; on the audio thread it is only posted. Requests that come faster than loads land: the
        newest is loaded. */
    void setCurrentProgram (int index) override;
    /** From any thread; a program whose load is still on the way counts as current. */
    int getCurrentProgram() override;

    /** How long a host thread waits for the message thread to apply its restore or program change. */
    static constexpr int stateWaitMs = 5000;

    //==============================================================================
    void parameterChanged (const juce::String& parameterID, float newValue) override;
    void handleAsyncUpdate() override;

    virtual void prepareHook (double sampleRate, int maximumBlockSize) = 0;
    virtual void releaseHook() = 0;
    virtual void resetHook() {}
    virtual void postProcessHook (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) = 0;
    virtual void bypassedBlockHook (juce::AudioBuffer<float>&, juce::MidiBuffer&) {}
    virtual float getRampTarget (const juce::String& parameterID, float value);

    /** Caller-owned attachments; an id the processor does not have gives an unbound control. */
    juce::AudioProcessorValueTreeState::SliderAttachment* createSliderAttachment (const juce::String& id,
                                                                                  juce::Slider& slider) override;
    juce::AudioProcessorValueTreeState::ButtonAttachment* createButtonAttachment (const juce::String& id,
                                                                                  juce::Button& button) override;

    /** Shows the content as a modal overlay in the active editor; false (nothing shown) without one. */
    virtual bool showDialog (const juce::String& title, juce::Component* content, bool showDismissButton,
                             bool closeOnClickOutside);
    /** From any thread: asks the user in the active editor, later, on the message thread. */
    virtual void showAskUser (const juce::String& text, juce::ModalComponentManager::Callback* callback,
                              const juce::String& confirmText);
    /** From any thread: shows a failed result's message in the active editor. Successes show nothing. */
    virtual void showErrorMessage (const juce::Result& result, juce::ModalComponentManager::Callback* callback);

    /** The active editor's dialogs, or null without an editor. Message thread. */
    IDialogHost* getDialogHost();

    //==============================================================================
    void setViewScale (float scale);
    void setViewMode (int mode);

    /** ("wnd_width", "wnd_height") of the UI state; -1 for each missing value. */
    std::pair<int, int> getSavedWindowSize();

    /** The smoothed share of the block time the processing takes (1.0 = all of it). */
    double getCpuLoad() const { return loadMeasurer.getLoadAsProportion(); }

    pdb::EffectsChain& getChain() noexcept { return *chain; }
    pdb::ParamForwardManager* getForwardingManager() noexcept { return forwardingManager.get(); }
    krm::UIState* getUIState() noexcept { return nonParams != nullptr ? nonParams->uiState.get() : nullptr; }
    juce::ValueTree getUIStateTree();
    int getHostBypassDelay() const noexcept { return hostBypassLatency.load(); }

    /** Writes every parameter value that a parameter state (the processor's or an effect's) has not yet put into
        its tree there now, through the undo manager, into the undo step open now: the states write on a timer,
        which would let an edit land in the step of the next gesture, or after an undo. Message thread; nothing
        while the undo manager takes a step. */
    void flushParameterEdits();

    /** Takes back the last undo step (redo = false) or makes the next one again, with every value changed so far
        counted in. Message thread. */
    bool undoOrRedo (bool redo);

    /** The slot identifiers of the default forwarding manager: "forward_param_" + index, version 100. */
    static juce::ParameterID makeDefaultForwardingId (int index);

    static juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();

    //==============================================================================
    /** A unit is about a byte (a parameter edit takes some 70, a load or an A/B switch some 25 000 for the chain it
        keeps): four megabytes hold an hour of play, edits, switches and loads; older steps go. */
    juce::UndoManager undoManager{4 << 20, 30};
    LevelMeasurer::Ptr inputLevelMeasurer, outputLevelMeasurer;
    FftAnalyser<float>::Ptr inputAnalyser, outputAnalyser;

protected:
    /** The last step of construction, for the product's constructor to call once everything of its own exists:
        makes the forwarding manager (from the factory), then the preset manager, which loads the default preset
        (its effects join the chain and are bound to the product's parameters) and scans the user preset folder.
        Nothing calls back into the product class before this. */
    void completeConstruction();

    double sampleRateSeen = 0.0;
    int blockSizeSeen = 1024;
    std::map<juce::String, ParamRampEntry> parameterRamps;
    ChainEditCallbacks chainEditCallbacks;
    std::unique_ptr<pdb::EffectsChain> chain;
    ForwardingManagerFactory forwardingManagerFactory;
    std::unique_ptr<pdb::ParamForwardManager> forwardingManager;
    juce::AudioBuffer<float> hostBypassFeed;
    krm::DelayLine<float, krm::DelayLineInterpolationTypes::None, float> hostBypassDelay{maxHostBypassDelay};
    juce::AudioProcessLoadMeasurer loadMeasurer;
    std::unique_ptr<NonParamsHolder> nonParams;
    // The wrapper type is recorded in the product adapter before the MIDI device manager exists: the manager
    // publishes the application's virtual MIDI ports only when it sees the stand-alone wrapper type.
    bool wrapperTypeRecorded = recordWrapperType();
    MidiDeviceManager midiDeviceManager;
    std::shared_ptr<SettingsFile> settingsRef;

private:
    // Held from the constructor to the end of completeConstruction when constructed off the message thread.
    std::unique_ptr<juce::MessageManagerLock> constructionLock;

    struct GestureSteps;
    std::unique_ptr<GestureSteps> gestureSteps;

    static bool recordWrapperType();
    /** A restore on the message thread: one state change. */
    void applyState (const juce::XmlElement& state);
    /** Warms up, outside the state lock, what loading this "effect_chain" element will warm up. Message thread. */
    void prewarm (const juce::XmlElement& chainState);
    /** The processor's own parameters as the "Parameters" element, from their values (any thread). */
    std::unique_ptr<juce::XmlElement> createParametersXml() const;
    void loadRequestedProgram();
    void latencyChanged (int newLatency);
    void safetyMute (juce::AudioBuffer<float>& buffer);
    void processSlice (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi);

    // Written by latencyChanged (message thread), applied by the audio thread before it uses the delay.
    std::atomic<int> hostBypassLatency{0};
    std::atomic<bool> recoveryPending{false};

    static constexpr int noProgramRequested = -1;
    std::atomic<int> requestedProgram{noProgramRequested};
    // The thread that ran the last block: a program change there is posted, never waited for.
    std::atomic<juce::Thread::ThreadID> audioThread{nullptr};
    // The parameters of the "Parameters" tree, in its order (fixed at construction).
    std::vector<juce::RangedAudioParameter*> treeParameters;

    JUCE_DECLARE_WEAK_REFERENCEABLE (PluginProcessor)
    JUCE_DECLARE_NON_COPYABLE (PluginProcessor)
};

/** Sets one property of the processor's UI-state tree, without undo (listeners are told). */
void setUIStateProperty (PluginProcessor& processor, const juce::Identifier& name, const juce::var& value);
} // namespace cmn
