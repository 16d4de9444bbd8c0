#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace cmn
{
/** An icon button of the toolbars and dialogs: its text is one glyph of cmn::IconGlyphs, drawn in the icon
    font at the button height x glyphScale / 2.7, on a rounded hover background.

    While the pointer is over it the window cannot be dragged (see setNativeWindowMovable). A button that is
    hidden, taken off its parent or deleted under the pointer gets no mouse-exit, so it lets the window go
    itself then.
*/
class MainToolbarButton : public juce::TextButton
{
public:
    MainToolbarButton();
    /** The name becomes the component name and the button text. */
    explicit MainToolbarButton (const juce::String& name);
    ~MainToolbarButton() override;

    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    /** The tooltip text, else "Undo" or "Redo" for the undo and redo buttons. */
    juce::String getTooltip() override;

    /** True while this button holds its window still. */
    bool isHoldingWindow() const noexcept { return heldWindow != nullptr; }

    bool isUndoButton = false;
    bool isRedoButton = false;
    float glyphScale = 1.0f;

private:
    void visibilityChanged() override;
    void parentHierarchyChanged() override;
    void releaseWindow();

    juce::Component::SafePointer<juce::Component> heldWindow;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MainToolbarButton)
};
} // namespace cmn
