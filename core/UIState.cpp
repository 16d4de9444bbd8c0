/*
 * Keeps an editor's width and height in a child of a value tree, so that a later editor opens at
 * the size last recorded. Attaching applies the stored size, held within limits, and registers
 * this object as a listener; the resize callback then writes new sizes back. One component is
 * followed at a time, and its deletion frees the slot for the next.
 */
#include "core/UIState.h"

#include "core/Identifiers.h"

namespace krm
{
UIState::UIState (NonParamsValueTreeState& state, int defaultW, int defaultH)
    : treeState (&state)
    , defaultWidth (defaultW)
    , defaultHeight (defaultH)
{
}

UIState::~UIState()
{
    // Null once the component has been deleted, so a dead editor is not touched here.
    if (auto* c = component.getComponent())
        c->removeComponentListener (this);
}

juce::ValueTree UIState::getChild()
{
    return treeState->state.getOrCreateChildWithName (UIStateIds::uiState, nullptr);
}

int UIState::getIntValue (const juce::Identifier& name, int defaultValue)
{
    const auto child = getChild();
    return child.hasProperty (name) ? static_cast<int> (child[name]) : defaultValue;
}

void UIState::attachToComponent (juce::Component& editor)
{
    if (component != nullptr)
        return;

    component = &editor;
    // Listening starts before setBounds below, so if that call resizes the editor, the limited
    // size replaces an out-of-range one in the tree.
    editor.addComponentListener (this);

    const auto child = getChild();
    juce::Rectangle<int> bounds (defaultWidth, defaultHeight);

    if (child.hasProperty (UIStateIds::width) && child.hasProperty (UIStateIds::height))
        bounds = limitToEditor (editor, (int) child[UIStateIds::width], (int) child[UIStateIds::height]);

    editor.setBounds (bounds);
}

juce::Rectangle<int> UIState::limitToEditor (juce::Component& editor, int width, int height) const
{
    int minW = minimumWidth, minH = minimumHeight, maxW = maximumSide, maxH = maximumSide;

    if (auto* pluginEditor = dynamic_cast<juce::AudioProcessorEditor*> (&editor))
    {
        if (auto* constrainer = pluginEditor->getConstrainer())
        {
            minW = juce::jlimit (1, maximumSide, constrainer->getMinimumWidth());
            minH = juce::jlimit (1, maximumSide, constrainer->getMinimumHeight());
            // Each maximum is limited from below by the minimum just found, so the range cannot be
            // inverted: a minimum of 900 with a maximum of 700 gives 900 for both.
            maxW = juce::jlimit (minW, maximumSide, constrainer->getMaximumWidth());
            maxH = juce::jlimit (minH, maximumSide, constrainer->getMaximumHeight());
        }
    }

    // Without a constrainer, a stored 500 x 20000 becomes 800 x 16384.
    return {juce::jlimit (minW, maxW, width), juce::jlimit (minH, maxH, height)};
}

void UIState::componentMovedOrResized (juce::Component& c, bool, bool wasResized)
{
    if (!wasResized)
        return;

    auto child = getChild();
    child.setProperty (UIStateIds::width, c.getWidth(), nullptr);
    child.setProperty (UIStateIds::height, c.getHeight(), nullptr);
}

void UIState::componentBeingDeleted (juce::Component& c)
{
    c.removeComponentListener (this);
    if (component.getComponent() == &c)
        component = nullptr;
}
} // namespace krm
