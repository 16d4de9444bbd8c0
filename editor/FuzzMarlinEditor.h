#pragma once

#include "editor/PluginEditor.h"

#include <memory>

class FuzzMarlinProcessor;
class FuzzMarlinCtrlPanel;

/** The product editor: the knob panel, centred and scaled with the window, under the product title. */
class FuzzMarlinEditor : public cmn::PluginEditor
{
public:
    explicit FuzzMarlinEditor (FuzzMarlinProcessor& processor);
    ~FuzzMarlinEditor() override;

    juce::Point<int> getDefaultSize() const override { return {1200, 800}; }

    void paint (juce::Graphics& g) override;
    void resized() override;

    FuzzMarlinCtrlPanel* getControlPanel() const noexcept { return controlPanel.get(); }

    /** The panel's natural size at the default editor width; it scales with the window width from there. */
    static constexpr int panelWidth = 1024, panelHeight = 256;

private:
    juce::Rectangle<int> getPanelFrame() const;

    std::unique_ptr<FuzzMarlinCtrlPanel> controlPanel;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FuzzMarlinEditor)
};
