#include "editor/PluginEditor.h"

#include "plugin/PluginProcessor.h"

namespace cmn
{
PluginEditor::PluginEditor (PluginProcessor& p)
    : juce::AudioProcessorEditor (p)
    , pluginProcessor (p)
{
    constrainer.setMinimumSize (minimumWidth, minimumHeight);
    setConstrainer (&constrainer);
    setResizable (true, false);
}

PluginEditor::~PluginEditor()
{
    setConstrainer (nullptr);
}

void PluginEditor::updateViewMode()
{
    auto* ui = pluginProcessor.getUIState();
    viewMode = ui != nullptr ? ui->getIntValue ("view_mode", 0) : 0;
    resized();
    repaint();
}

void PluginEditor::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff1d2024));
}
} // namespace cmn
