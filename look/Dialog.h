#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace cmn
{
/** Marks a component as a dialog that deleteChildDialogs() disposes of. */
class Dialog : public juce::Component
{
public:
    Dialog() = default;
    ~Dialog() override = default;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Dialog)
};

/** Removes every cmn::Dialog below the parent (at any depth) and deletes it; other components stay. */
void deleteChildDialogs (juce::Component* parent);

/** The component lies in a window of its own other than the one `own` lies in, and that window holds a plug-in
    editor: it is another instance's, as a host shows several instances of the plug-in in one process. */
bool liesInAnotherEditorsWindow (const juce::Component& component, const juce::Component& own);

/** Ends the modal state of every modal component that belongs to the editor, the front one first: what lies in
    its window (its overlays, popup menus, call-out boxes), and a window of its own that holds no editor (a text
    field's menu, the new-version window) when no other editor is on the desktop, as such a window does not say
    which editor opened it. Another editor's dialogs and menus stay. */
void endModalComponentsOf (juce::Component& editor);
} // namespace cmn
