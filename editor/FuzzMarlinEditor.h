#pragma once

#include "editor/PluginEditor.h"

#include <memory>

class FuzzMarlinProcessor;
class FuzzMarlinCtrlPanel;

namespace cmn
{
class SpectrumPanel;
}

/** The product editor: the product title, the spectrum display, and under it the knob panel, centred and scaled
    with the window. */
class FuzzMarlinEditor : public cmn::PluginEditor
{
public:
    explicit FuzzMarlinEditor (FuzzMarlinProcessor& processor);
    ~FuzzMarlinEditor() override;

    juce::Point<int> getDefaultSize() const override { return {1200, 800}; }

    void paint (juce::Graphics& g) override;
    void resized() override;

    FuzzMarlinCtrlPanel* getControlPanel() const noexcept { return controlPanel.get(); }
    cmn::SpectrumPanel* getSpectrumPanel() const noexcept { return spectrumPanel.get(); }

    /** The colours of the output curve and the oscilloscope's trace, and of the input curve. */
    const juce::Colour waveformColour{0x80a1292a};
    const juce::Colour analyserColour{juce::Colours::grey.withAlpha ((juce::uint8) 0x80)};

    /** The panel's natural size at the default editor width; it scales with the window width from there. */
    static constexpr int panelWidth = 1024, panelHeight = 256;

private:
    juce::Rectangle<int> getPanelFrame() const;
    void createMainPanel();

    std::unique_ptr<cmn::SpectrumPanel> spectrumPanel;
    std::unique_ptr<FuzzMarlinCtrlPanel> controlPanel;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FuzzMarlinEditor)
};
