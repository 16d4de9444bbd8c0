/*
 * Disposes of dialogs in a component tree and works out which plug-in editor a component belongs
 * to when several share one process. belongsTo goes from the surest evidence to the weakest:
 * ancestry, then a shared top-level window, then a search of the desktop for other editors.
 * endModalComponentsOf applies it to each modal component it looks at.
 */
#include "look/Dialog.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace cmn
{
void deleteChildDialogs (juce::Component* parent)
{
    if (parent == nullptr)
        return;

    // A copy, so removing children does not disturb the walk.
    const auto children = parent->getChildren();

    for (auto* child : children)
    {
        if (auto* dialog = dynamic_cast<Dialog*> (child))
        {
            parent->removeChildComponent (dialog);
            delete dialog;
        }
        else
        {
            deleteChildDialogs (child);
        }
    }
}

namespace
{
// Depth-first search that counts the component itself, so an editor placed directly on the desktop
// is found too.
bool holdsEditor (const juce::Component& c)
{
    if (dynamic_cast<const juce::AudioProcessorEditor*> (&c) != nullptr)
        return true;
    for (auto* child : c.getChildren())
        if (holdsEditor (*child))
            return true;
    return false;
}

/** The window the component lies in holds that editor or the component lies in it. */
bool liesWith (const juce::Component& c, const juce::Component& editor)
{
    return &c == &editor || editor.isParentOf (&c) || c.getTopLevelComponent() == editor.getTopLevelComponent();
}

bool anotherEditorOnDesktop (const juce::Component& editor)
{
    auto& desktop = juce::Desktop::getInstance();
    for (int i = 0; i < desktop.getNumComponents(); ++i)
        if (auto* window = desktop.getComponent (i);
            window != nullptr && !liesWith (*window, editor) && holdsEditor (*window))
            return true;
    return false;
}

bool belongsTo (const juce::Component& c, const juce::Component& editor)
{
    if (&c == &editor || editor.isParentOf (&c))
        return true;
    // This has to come before the window test: two editors inside one top-level window would both
    // pass liesWith.
    if (dynamic_cast<const juce::AudioProcessorEditor*> (&c) != nullptr ||
        c.findParentComponentOfClass<juce::AudioProcessorEditor>() != nullptr)
        return false; // another editor's
    if (liesWith (c, editor))
        return true;
    // With two editors in separate windows, a menu in a window of its own is claimed by neither
    // and stays open.
    return !holdsEditor (*c.getTopLevelComponent()) && !anotherEditorOnDesktop (editor);
}
} // namespace

bool liesInAnotherEditorsWindow (const juce::Component& component, const juce::Component& own)
{
    const auto* window = component.getTopLevelComponent();
    if (window == own.getTopLevelComponent())
        return false;

    // Most presses land inside an editor: only a press on a window's own frame needs the window searched.
    if (auto* editor = component.findParentComponentOfClass<juce::AudioProcessorEditor>())
        return editor->getTopLevelComponent() == window;
    return holdsEditor (*window);
}

void endModalComponentsOf (juce::Component& editor)
{
    auto& modal = *juce::ModalComponentManager::getInstance();
    // The count taken at the start bounds the rounds, so a component that stayed modal could not
    // keep the loop running forever.
    for (int guard = modal.getNumModalComponents(); guard > 0; --guard)
    {
        // The search starts again from the front each round, as ending one modal state changes the
        // list and its indices.
        juce::Component* front = nullptr;
        for (int i = 0; i < modal.getNumModalComponents() && front == nullptr; ++i)
            if (auto* c = modal.getModalComponent (i); c != nullptr && belongsTo (*c, editor))
                front = c;

        if (front == nullptr)
            return;
        front->exitModalState (0);
    }
}
} // namespace cmn
