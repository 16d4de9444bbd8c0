#pragma once

#include "plugin/FuzzMarlinProcessor.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

/** The oscilloscope window of the knob panel, painted with plain JUCE graphics: the processor's triggered
    output window, fetched on a timer and drawn over the panel's screen artwork.
*/
class FuzzMarlinScopeView : public juce::Component, private juce::Timer
{
public:
    explicit FuzzMarlinScopeView (FuzzMarlinProcessor& processor);
    ~FuzzMarlinScopeView() override;

    void paint (juce::Graphics& g) override;

    /** Copies the latest window from the processor; true when it differs from the one shown. */
    bool fetch();

    const std::vector<float>& getShownSamples() const noexcept { return shown; }

private:
    void timerCallback() override;

    FuzzMarlinProcessor& processor;
    FuzzMarlinProcessor::OscilloscopeClient client;
    std::vector<float> shown;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FuzzMarlinScopeView)
};
