#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

namespace cmn
{
class PluginProcessor;

/** The editor shell product editors derive from: size limits (at least 800 x 600) through its own
    bounds constrainer, a tooltip window, and the view built for the stored view mode. */
class PluginEditor : public juce::AudioProcessorEditor
{
public:
    explicit PluginEditor (PluginProcessor& processor);
    ~PluginEditor() override;

    /** The editor's size when the processor has none stored. */
    virtual juce::Point<int> getDefaultSize() const { return {1200, 800}; }

    /** (Re)builds the content for the stored "view_mode" (0 normal, 1 compact). */
    virtual void updateViewMode();

    int getViewMode() const noexcept { return viewMode; }

    void paint (juce::Graphics& g) override;

    PluginProcessor& getPluginProcessor() noexcept { return pluginProcessor; }

    static constexpr int minimumWidth = 800, minimumHeight = 600;

protected:
    PluginProcessor& pluginProcessor;
    juce::ComponentBoundsConstrainer constrainer;
    juce::TooltipWindow tooltipWindow{this};
    int viewMode = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PluginEditor)
};
} // namespace cmn
