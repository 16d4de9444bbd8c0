/*
 * Supplies the test processor, its editor and a guard for process-wide state, used by the holder
 * and window tests. The processor records what its host does to it, such as preparing, sending
 * blocks and applying state, so tests can read the results from public fields. The guard must be
 * made before a holder and destroyed after it.
 */
#pragma once

#include "core/AppAdapter.h"
#include "core/RunningStandalone.h"
#include "core/SettingsFile.h"
#include "support/JuceTestEnvironment.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>

namespace fmtest
{
/** An editor with the product editor's size limits (at least 800 x 600). */
class StndlTestEditor : public juce::AudioProcessorEditor
{
public:
    explicit StndlTestEditor (juce::AudioProcessor& p)
        : juce::AudioProcessorEditor (p)
    {
        limits.setMinimumSize (800, 600);
        setConstrainer (&limits);
        // Above the minimum on both sides, so a test can shrink the editor before it meets the
        // limit.
        setSize (900, 650);
    }

private:
    // The editor holds only a pointer to this object, so it has to live as long as the editor.
    juce::ComponentBoundsConstrainer limits;
};

/** A processor that halves its input, counts its blocks and keeps its state as raw bytes. */
class StndlTestProcessor : public juce::AudioProcessor
{
public:
    struct Layout
    {
        int inputs = 2, outputs = 2;
        bool midiEffect = false;
    };

    StndlTestProcessor()
        : StndlTestProcessor (Layout{})
    {
    }

    explicit StndlTestProcessor (Layout layout)
        : juce::AudioProcessor (makeBuses (layout))
        , isMidiFx (layout.midiEffect)
        , sawStandaloneFlag (cmn::isRunningStandalone)
    {
    }

    // Adds the main input before the side-chain, so the main bus has index 0. Without inputs the
    // side-chain is left out too, as it would otherwise become the main bus. A layout of 0 and 0
    // gives no buses.
    static BusesProperties makeBuses (Layout layout)
    {
        BusesProperties buses;
        if (layout.inputs > 0)
            buses = buses.withInput ("Input", juce::AudioChannelSet::canonicalChannelSet (layout.inputs));
        if (layout.outputs > 0)
            buses = buses.withOutput ("Output", juce::AudioChannelSet::canonicalChannelSet (layout.outputs));
        // A side-chain the holder must switch off.
        if (layout.inputs > 0)
            buses = buses.withInput ("Sidechain", juce::AudioChannelSet::stereo(), true);
        return buses;
    }

    const juce::String getName() const override { return "StndlTest"; }
    void prepareToPlay (double, int) override { ++prepares; }
    void releaseResources() override {}
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&) override
    {
        buffer.applyGain (0.5f);
        ++blocks;
    }
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return isMidiFx; }
    bool producesMidi() const override { return isMidiFx; }
    bool isMidiEffect() const override { return isMidiFx; }
    juce::AudioProcessorEditor* createEditor() override { return new StndlTestEditor (*this); }
    bool hasEditor() const override { return true; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}
    void getStateInformation (juce::MemoryBlock& dest) override { dest = state; }
    void setStateInformation (const void* data, int size) override
    {
        // Copies the bytes, since the caller's data need not outlive the call.
        state = juce::MemoryBlock (data, (size_t) size);
        ++stateApplications;
    }

    const bool isMidiFx;
    const bool sawStandaloneFlag;
    // Seven bytes, without the closing zero. A processor that gets no stored state keeps them.
    juce::MemoryBlock state{"initial", 7};
    int stateApplications = 0;
    // Atomic because a device may drive these calls on its audio thread while the test reads them.
    std::atomic<int> blocks{0}, prepares{0};
};

/** Puts back the process-wide state that the stand-alone host changes. */
class StndlGlobalsGuard
{
public:
    // Only the flag is remembered. The other two globals are reset to fixed values, not to what
    // they were.
    StndlGlobalsGuard()
        : wasStandalone (cmn::isRunningStandalone)
    {
    }
    ~StndlGlobalsGuard()
    {
        cmn::isRunningStandalone = wasStandalone;
        // Leaves no pointer to a device manager whose holder has gone.
        cmn::IAppAdapter::getInstance()->deviceManager = nullptr;
        cmn::SettingsFile::getInstance()->setValue ("native_window", juce::var());
    }

private:
    bool wasStandalone;
};
} // namespace fmtest
