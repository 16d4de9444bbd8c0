#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace cmn
{
class PluginProcessor;
class RenderManager;

/** What a live display needs of the editor that holds it: the render manager it registers with, the processor
    whose analysers, meters and feeds it shows, and the component under which the other live displays lie.
    The editor implements it; displays never include the editor itself. */
class DisplayHost
{
public:
    virtual ~DisplayHost() = default;

    virtual RenderManager& getRenderManager() = 0;
    virtual PluginProcessor& getPluginProcessor() = 0;
    /** The editor component: the spectrum display keeps its paint off every live display below it. */
    virtual juce::Component& getDisplayRoot() = 0;
};
} // namespace cmn
