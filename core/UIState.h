#pragma once

#include "core/DummyProcessor.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace krm
{
namespace detail
{
// Constructed before the value-tree state that refers to it, destroyed after it.
struct DummyProcessorHolder
{
    DummyProcessor dummyProcessor;
};
} // namespace detail

/** A value-tree state for per-instance data that is no host parameter (above all the editor's size and view).
    Its tree (`state`) is invalid until the owner assigns one.
*/
class NonParamsValueTreeState : private detail::DummyProcessorHolder, public juce::AudioProcessorValueTreeState
{
public:
    NonParamsValueTreeState()
        : juce::AudioProcessorValueTreeState (dummyProcessor, nullptr)
    {
    }
};

/** Remembers the editor's size in the "ui_state" child of the non-parameter tree and restores it when an
    editor attaches. Message thread only.
*/
class UIState : public juce::ComponentListener
{
public:
    UIState (NonParamsValueTreeState& state, int defaultWidth, int defaultHeight);
    ~UIState() override;

    /** Restores the stored size (or the default) on the editor and follows its resizes from then on.
        Does nothing while another component is attached.
    */
    void attachToComponent (juce::Component& component);

    /** A stored integer of the "ui_state" child, or the default when absent. */
    int getIntValue (const juce::Identifier& name, int defaultValue);

    /** The "ui_state" child, created (appended, no undo) when missing. */
    juce::ValueTree getChild();

    juce::Component* getAttachedComponent() const noexcept { return component.getComponent(); }

    /** The smallest size a restored editor gets when it sets no limits of its own. */
    static constexpr int minimumWidth = 800, minimumHeight = 600;
    /** The largest size a restored editor gets; a damaged state must not ask for a giant window. */
    static constexpr int maximumSide = 16384;

    /** The largest "ui_state" a restored state may bring (krm::isXmlWithinSize): ours holds a few numbers. The
        tree is copied whole at every change of it (for saving from any thread), so a huge one from outside would
        make every later change dear; it is left out instead. */
    static constexpr size_t maxRestoredSize = 16 * 1024;

    void componentMovedOrResized (juce::Component& component, bool wasMoved, bool wasResized) override;
    void componentBeingDeleted (juce::Component& component) override;

private:
    juce::Rectangle<int> limitToEditor (juce::Component& editor, int width, int height) const;

    NonParamsValueTreeState* treeState;
    int defaultWidth;
    int defaultHeight;
    juce::Component::SafePointer<juce::Component> component;

    JUCE_DECLARE_NON_COPYABLE (UIState)
};
} // namespace krm
