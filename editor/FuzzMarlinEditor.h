#pragma once

#include "editor/PluginEditor.h"

class FuzzMarlinProcessor;
class FuzzMarlinCtrlPanel;

namespace cmn
{
class PluginControlPanelFrame;
class SpectrumPanel;
} // namespace cmn

/** The product editor: the spectrum display fills the main area, the knob panel floats over it in its
    collapsible frame, all between the shell's toolbar and status bar. */
class FuzzMarlinEditor : public cmn::PluginEditor
{
public:
    explicit FuzzMarlinEditor (FuzzMarlinProcessor& processor);
    ~FuzzMarlinEditor() override;

    juce::Point<int> getDefaultSize() const override { return {1200, 800}; }

    void paint (juce::Graphics& g) override;

    juce::Component* createMainPanel() override;
    juce::Component* createControlPanel() override;
    /** The compact strip with a reduced knob panel (983 x 246) in its middle. */
    juce::Component* createCompactViewCtrlPanel() override;

    /** The knob panel of the normal view, or null. */
    FuzzMarlinCtrlPanel* getControlPanel() const noexcept;
    /** The knob panel's frame in the normal view, or null. */
    cmn::PluginControlPanelFrame* getControlPanelFrame() const noexcept;
    /** The spectrum panel of the normal view, or null. */
    cmn::SpectrumPanel* getSpectrumPanel() const noexcept;

    /** The input spectrum's colour, and the accent: the output spectrum and, opaque, the knobs' value bubbles. */
    const juce::Colour spectrumColour{juce::Colours::grey.withAlpha ((juce::uint8) 0x80)};
    const juce::Colour accentColour{0x80a1292a};

    /** Where the compact strip puts its reduced knob panel (pw x ph) on a W x H strip: centred in the strip's
        middle, nearest integer with ties to even. */
    static juce::Point<int> getCompactPanelPosition (int W, int H, int pw, int ph);

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FuzzMarlinEditor)
};
