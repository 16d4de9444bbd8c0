#pragma once

#include <gtest/gtest.h>

#include "chain/EffectsChain.h"
#include "chain/EffectsChainStateHelper.h"
#include "editor/FuzzMarlinCtrlPanel.h"
#include "editor/FuzzMarlinEditor.h"
#include "plugin/FuzzMarlinProcessor.h"
#include "support/DefaultChainState.h"
#include "support/JuceTestEnvironment.h"
#include "support/ScopedTempHome.h"
#include "widgets/ParamRotaryKnob.h"
#include "widgets/ParamSwitch.h"

#include <memory>

namespace fmtest
{
/** The parameter a control of the knob panel is bound to; empty for the lights. */
inline juce::String controlParamId (cmn::ParamControlBase& c)
{
    if (auto* knob = dynamic_cast<cmn::ParamRotaryKnob*> (&c))
        return knob->paramID;
    if (auto* sw = dynamic_cast<cmn::ParamSwitch*> (&c))
        return sw->paramID;
    if (auto* mode = dynamic_cast<FuzzMarlinCtrlPanel::ModeSwitch*> (&c))
        return mode->slider.getComponentID();
    return {};
}

/** The panel's control of that type bound to the parameter, or nullptr. */
template <typename Control>
Control* findControl (FuzzMarlinCtrlPanel& panel, const juce::String& id)
{
    for (auto* c : panel.getControls())
        if (auto* typed = dynamic_cast<Control*> (c); typed != nullptr && controlParamId (*c) == id)
            return typed;
    return nullptr;
}

/** A product processor with the factory chain and its editor, built the way a host builds them. */
struct EditorFixture : ::testing::Test
{
    ScopedTempHome home;
    std::unique_ptr<FuzzMarlinProcessor> processor = std::make_unique<FuzzMarlinProcessor>();
    std::unique_ptr<juce::AudioProcessorEditor> editor;

    void SetUp() override
    {
        auto xml = makeDefaultChainState();
        processor->getChain().getStateHelper().loadChainState (nullptr, *xml, {1, 0, 0}, false);
        editor.reset (processor->createEditor());
    }

    void TearDown() override
    {
        editor.reset();
        processor.reset();
    }

    FuzzMarlinEditor& productEditor() { return dynamic_cast<FuzzMarlinEditor&> (*editor); }
    FuzzMarlinCtrlPanel& panel() { return *productEditor().getControlPanel(); }

    juce::RangedAudioParameter* param (const juce::String& id)
    {
        for (auto* p : processor->getParameters())
            if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p))
                if (ranged->getParameterID() == id)
                    return ranged;
        return nullptr;
    }
};
} // namespace fmtest
