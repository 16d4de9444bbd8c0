#include "editor/FuzzMarlinEditor.h"

#include "chain/FuzzMarlinProcessor.h"
#include "core/ProductInfo.h"

FuzzMarlinEditor::FuzzMarlinEditor (FuzzMarlinProcessor& p)
    : cmn::PluginEditor (p)
{
}

void FuzzMarlinEditor::paint (juce::Graphics& g)
{
    cmn::PluginEditor::paint (g);
    g.setColour (juce::Colour (0xffe8e4dc));
    g.setFont (juce::Font (28.0f, juce::Font::bold));
    g.drawText (cmn::ProductInfo::title, getLocalBounds().removeFromTop (80), juce::Justification::centred);
}
