#pragma once

#include "widgets/DisplayHost.h"
#include "widgets/StatusBarButton.h"
#include "widgets/render/RenderManager.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>
#include <functional>
#include <vector>

namespace cmn
{
class PluginProcessor;

/** The status-bar button that shows how much of the audio time budget the processor uses.

    Twice a second it samples the processor's smoothed load into a short history (256 values, about two
    minutes), once a second it copies the newest sample into a long history (512 values, eight and a half
    minutes) and shows it as a whole percentage ("12%") next to the processor glyph. A click opens a call-out
    with both histories as area graphs ("CPU usage recent", "CPU usage last 5 minutes"). The histories keep
    filling while the call-out is closed, so a reopened call-out continues where the last one stopped.

    The call-out's content refers to the meter weakly: it can outlive the meter for the few messages the box
    takes to close after the meter dismissed it (an editor closed with the call-out open), and then draws no
    curve and calls nothing back. Everything here runs on the message thread; only the load value itself
    comes from the audio thread, as an atomic. A meter made for an editor rests while the editor's window is not
    shown (hidden or minimised): neither step runs then, and both start again when it shows.
*/
class CPUMeter : public StatusBarButton, private juce::Timer, private RenderManager::Listener
{
public:
    /** A ring of load values in percent; the capacity is a power of two, so a count masked with capacity - 1
        is a slot. Slots never written read 0. */
    struct LoadHistory
    {
        explicit LoadHistory (uint64_t capacityToUse);

        void push (float value) noexcept;
        /** The newest value (the last slot, 0, before anything was written). */
        float newest() const noexcept;
        /** The value written as number `count` (0 = the first ever), masked into the ring. */
        float at (uint64_t count) const noexcept;

        const uint64_t capacity;
        std::vector<float> values;
        uint64_t writeCount = 0;
    };

    /** The 500 ms sampler. */
    class UpdateTimer : public juce::Timer
    {
    public:
        UpdateTimer (std::function<double()> readLoad, CPUMeter& owner);
        void timerCallback() override;

    private:
        std::function<double()> readLoad;
        CPUMeter& owner;
    };

    /** One history as an area graph over the theme's level-meter colours. */
    class CPUHistoryGraph : public juce::Component
    {
    public:
        CPUHistoryGraph (CPUMeter& meter, LoadHistory CPUMeter::*history, int numPoints);

        void paint (juce::Graphics& g) override;
        void resized() override;

        juce::Rectangle<int> getPlotArea() const noexcept { return plotArea; }
        const juce::Path& getOutline() const noexcept { return outline; }
        /** The curve through the newest numPoints values, oldest at the left, starting at 0 % on the left
            edge; empty once the meter is gone. */
        juce::Path buildCurve() const;

        const int numPoints;

    private:
        juce::WeakReference<CPUMeter> meter;
        LoadHistory CPUMeter::*const history;
        juce::Rectangle<int> plotArea;
        juce::Path outline;
    };

    /** The call-out content: two labels and two graphs, 212 x 150. */
    class CPUMeterPopup : public juce::Component
    {
    public:
        explicit CPUMeterPopup (CPUMeter& meter);
        /** Calls onClose first, so the meter stops calling into the graphs before they go. */
        ~CPUMeterPopup() override;

        void resized() override;

        std::function<void()> getUpdateFunc();
        std::function<void()> getUpdateFuncLongHistory();

        std::function<void()> onClose = [] {};
        juce::Label recentLabel, longLabel;
        std::unique_ptr<CPUHistoryGraph> recentGraph, longGraph;
    };

    static constexpr int sampleIntervalMs = 500;
    static constexpr int displayIntervalMs = 1000;
    static constexpr int popupWidth = 212, popupHeight = 150;

    /** Shows the load of the editor's processor; the call-out opens inside the editor. */
    explicit CPUMeter (DisplayHost& editor);
    /** Shows the load of the processor the editor edits. */
    CPUMeter (juce::Component& editor, const PluginProcessor& processor);
    /** Shows the load (1.0 = the whole time budget) that readLoad returns. */
    CPUMeter (juce::Component& editor, std::function<double()> readLoad);
    ~CPUMeter() override;

    std::unique_ptr<juce::Component> createButtonCallOut() override;

    /** The 500 ms sample: the load clamped to 0..1, in percent, into the recent history. */
    void sampleLoad (double proportion);
    /** The 1000 ms step: the newest recent value into the long history and onto the button. */
    void timerCallback() override;

    const LoadHistory& getRecentHistory() const noexcept { return recentHistory; }
    const LoadHistory& getLongHistory() const noexcept { return longHistory; }
    UpdateTimer& getUpdateTimer() noexcept { return *updateTimer; }
    bool isTimerRunning() const noexcept { return juce::Timer::isTimerRunning(); }
    int getTimerInterval() const noexcept { return juce::Timer::getTimerInterval(); }

private:
    void renderingActiveChanged (bool isActive) override;

    RenderManager* renderManager = nullptr; // the editor's, when the meter was made for one
    std::unique_ptr<UpdateTimer> updateTimer;
    std::function<void()> updateCPUGraph = [] {};
    std::function<void()> updateCPUGraphLong = [] {};
    juce::CriticalSection historyLock;
    LoadHistory recentHistory{256};
    LoadHistory longHistory{512};

    JUCE_DECLARE_WEAK_REFERENCEABLE (CPUMeter)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CPUMeter)
};
} // namespace cmn
