#pragma once

#include "editor/PluginEditor.h"

class FuzzMarlinProcessor;
class FuzzMarlinCtrlPanel;

namespace cmn
{
class SpectrumPanel;
}

/** The product editor: the spectrum display as the main panel, the knob panel in its frame below it, on the
    shell's toolbar and status bar. */
class FuzzMarlinEditor : public cmn::PluginEditor
{
public:
    explicit FuzzMarlinEditor (FuzzMarlinProcessor& processor);
    ~FuzzMarlinEditor() override;

    juce::Point<int> getDefaultSize() const override { return {1200, 800}; }

    void paint (juce::Graphics& g) override;

    juce::Component* createMainPanel() override;
    juce::Component* createControlPanel() override;

    /** The knob panel of the normal view, or null. */
    FuzzMarlinCtrlPanel* getControlPanel() const noexcept;
    /** The spectrum panel of the normal view, or null. */
    cmn::SpectrumPanel* getSpectrumPanel() const noexcept;

    /** The input spectrum's colour, and the accent: the output spectrum and, opaque, the knobs' value bubbles. */
    const juce::Colour spectrumColour{juce::Colours::grey.withAlpha ((juce::uint8) 0x80)};
    const juce::Colour accentColour{0x80a1292a};

    /** The knob panel's size in the normal view. */
    static constexpr int panelWidth = 1024, panelHeight = 256;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FuzzMarlinEditor)
};
