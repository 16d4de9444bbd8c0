#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace cmn
{
class DisplayHost;

/** Base of the editor's main panels: a plain area in the theme's "Toolbar background" colour (colour id 0)
    that the editor builds for the current view, calls initialise() on once, and lays out.
*/
class PluginPanel : public juce::Component
{
public:
    explicit PluginPanel (DisplayHost* owner)
        : editor (owner)
    {
    }

    void paint (juce::Graphics& g) override { g.fillAll (findColour (0, false)); }
    void resized() override {}

    /** Called by the editor once, right after it made the panel. */
    virtual bool initialise() { return true; }

    DisplayHost* getEditor() const noexcept { return editor; }

private:
    DisplayHost* editor;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PluginPanel)
};
} // namespace cmn
