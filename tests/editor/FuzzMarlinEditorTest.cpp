#include <gtest/gtest.h>

#include "chain/EffectsChain.h"
#include "chain/EffectsChainStateHelper.h"
#include "chain/FuzzMarlinProcessor.h"
#include "editor/FuzzMarlinCtrlPanel.h"
#include "editor/FuzzMarlinEditor.h"
#include "support/DefaultChainState.h"
#include "support/JuceTestEnvironment.h"
#include "support/ScopedTempHome.h"
#include "widgets/ParamRotaryKnob.h"
#include "widgets/ParamSwitch.h"

namespace
{
struct EditorFixture : ::testing::Test
{
    fmtest::ScopedTempHome home;
    std::unique_ptr<FuzzMarlinProcessor> processor = std::make_unique<FuzzMarlinProcessor>();
    std::unique_ptr<juce::AudioProcessorEditor> editor;

    void SetUp() override
    {
        auto xml = fmtest::makeDefaultChainState();
        processor->getChain().getStateHelper().loadChainState (nullptr, *xml, { 1, 0, 0 }, false);
        editor.reset (processor->createEditor());
    }

    void TearDown() override
    {
        editor.reset();
        processor.reset();
    }

    FuzzMarlinCtrlPanel& panel() { return *dynamic_cast<FuzzMarlinEditor&> (*editor).getControlPanel(); }

    juce::RangedAudioParameter* param (const juce::String& id)
    {
        for (auto* p : processor->getParameters())
            if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p))
                if (ranged->getParameterID() == id)
                    return ranged;
        return nullptr;
    }

    template <typename Control>
    Control* control (const juce::String& id)
    {
        for (auto* c : panel().getControls())
            if (auto* typed = dynamic_cast<Control*> (c))
            {
                if constexpr (std::is_same_v<Control, FuzzMarlinCtrlPanel::ModeSwitch> || std::is_same_v<Control, FuzzMarlinCtrlPanel::MidBoostSwitch>)
                {
                    if (typed->slider.getComponentID() == id)
                        return typed;
                }
                else if (typed->paramID == id)
                    return typed;
            }
        return nullptr;
    }
};
} // namespace

TEST_F (EditorFixture, SnapshotForInspection)
{
    auto image = editor->createComponentSnapshot (editor->getLocalBounds(), true, 1.0f);
    auto file = juce::File ("/tmp/fuzzmarlin_editor.png");
    file.deleteFile();
    juce::FileOutputStream out (file);
    ASSERT_TRUE (juce::PNGImageFormat().writeImageToStream (image, out));
}
