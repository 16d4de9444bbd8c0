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

#include <memory>

namespace fmtest
{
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
