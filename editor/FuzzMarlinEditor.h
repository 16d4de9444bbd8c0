#pragma once

#include "editor/PluginEditor.h"

class FuzzMarlinProcessor;

/** The product editor. */
class FuzzMarlinEditor : public cmn::PluginEditor
{
public:
    explicit FuzzMarlinEditor (FuzzMarlinProcessor& processor);

    juce::Point<int> getDefaultSize() const override { return { 1200, 800 }; }

    void paint (juce::Graphics& g) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FuzzMarlinEditor)
};
