#pragma once

#include "plugin/ParamForwardManager.h"
#include "plugin/PluginProcessor.h"

#include <array>
#include <memory>
#include <vector>

/** The product's processor: fourteen product parameters forwarded to the effects of the chain, the
    "Rampage" output trim, the oscilloscope feed and the product editor. */
class FuzzMarlinProcessor : public cmn::PluginProcessor
{
public:
    /** One row of the product parameter map; the row number is the forwarding slot. */
    struct ProductParamMapEntry
    {
        const char* effectUid;
        int instance;
        const char* effectParamId;
        const char* productParamId;
        const char* displayName;
        int versionHint;
    };

    static const std::array<ProductParamMapEntry, 14> productParamMap;

    /** What an oscilloscope display embeds and registers; the processor writes the buffer under the lock, and
        skips a frame rather than wait while the display holds it. */
    struct OscilloscopeClient
    {
        virtual ~OscilloscopeClient() = default;

        /** After the buffer changed, with its lock released: on the audio thread for a window that differs from
            the last one, on the preparing thread when a new rate gave the buffer another length. Must neither wait
            nor allocate. */
        virtual void windowChanged() noexcept {}

        juce::CriticalSection lock;
        juce::AudioBuffer<float> buffer;
    };

    class ParamForwardManager : public pdb::ParamForwardManager
    {
    public:
        explicit ParamForwardManager (FuzzMarlinProcessor& processor);

        void processorAdded (pdb::EffectBase* effect) override;
        void processorRemoved (const pdb::EffectBase* effect) override;

    private:
        FuzzMarlinProcessor& fuzzProcessor;
    };

    /** Single-producer, single-consumer ring of samples; one slot always stays free. */
    class ScopeFifo
    {
    public:
        explicit ScopeFifo (int size);

        int getFreeSpace() const noexcept;
        int getNumReady() const noexcept;
        void write (const float* data, int count) noexcept;
        void read (float* dest, int count) noexcept;
        int getSize() const noexcept { return size; }

    private:
        std::vector<float> storage;
        int writeIndex = 0, readIndex = 0;
        const int size;
    };

    FuzzMarlinProcessor();
    ~FuzzMarlinProcessor() override;

    juce::AudioProcessorEditor* createEditor() override;

    void parameterChanged (const juce::String& parameterID, float newValue) override;
    void prepareHook (double sampleRate, int maximumBlockSize) override;
    void releaseHook() override {}
    void postProcessHook (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;

    juce::AudioProcessorValueTreeState::SliderAttachment* createSliderAttachment (const juce::String& id,
                                                                                  juce::Slider& slider) override;
    juce::AudioProcessorValueTreeState::ButtonAttachment* createButtonAttachment (const juce::String& id,
                                                                                  juce::Button& button) override;

    void addOscilloscopeClient (OscilloscopeClient& client);
    void removeOscilloscopeClient (OscilloscopeClient& client);

    int getScopeDisplayLength() const noexcept { return scopeDisplayLength; }
    int getScopeSearchLength() const noexcept { return scopeSearchLength; }
    int getScopeWindowLength() const noexcept { return scopeWindowLength; }
    const ScopeFifo* getScopeFifo() const noexcept { return scopeFifo.get(); }

    /** Where the display window starts in a window of samples (the most recent upward zero crossing in the
        first searchLength samples, one sample early). */
    static int findTriggerStart (const float* window, int searchLength) noexcept;

private:
    bool isForwardingParameter (const juce::String& id) const;
    /** Gives the client's buffer the length of one display window at the prepared rate; true when it changed. */
    bool sizeScopeClientBuffer (OscilloscopeClient& client);

    juce::AudioBuffer<float> scopeMixBuffer{1, 0};
    juce::AudioBuffer<float> scopeDisplayBuffer{1, 0};
    std::unique_ptr<ScopeFifo> scopeFifo;
    int scopeDisplayLength = 0;
    int scopeSearchLength = 0;
    int scopeWindowLength = 0;
    juce::CriticalSection scopeClientLock;
    juce::Array<OscilloscopeClient*> scopeClients;
    bool listeningToRampage = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FuzzMarlinProcessor)
};
