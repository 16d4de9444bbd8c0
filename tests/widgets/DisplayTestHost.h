#pragma once

#include "plugin/FuzzMarlinProcessor.h"
#include "support/ScopedTempHome.h"
#include "widgets/DisplayHost.h"
#include "widgets/render/RenderManager.h"

#include <memory>

namespace fmtest
{
/** Stands in for the editor: the product's processor, a render manager that is never attached (so nothing is
    drawn on its own; tests call render() with a recording context), and an empty root component. */
struct DisplayTestHost : cmn::DisplayHost
{
    cmn::RenderManager& getRenderManager() override { return manager; }
    cmn::PluginProcessor& getPluginProcessor() override { return *processor; }
    juce::Component& getDisplayRoot() override { return root; }

    ScopedTempHome home;
    std::unique_ptr<FuzzMarlinProcessor> processor = std::make_unique<FuzzMarlinProcessor>();
    cmn::RenderManager manager;
    juce::Component root;
};
} // namespace fmtest
