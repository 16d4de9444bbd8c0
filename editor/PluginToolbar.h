#pragma once

#include "look/KrLook.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace cmn
{
class MainToolbarButton;
class PluginEditor;

/** Moves a desktop window so that the point grabbed at mouse-down (dragStart, in the window's coordinates)
    stays under the pointer. Nothing happens without a window or while something holds the window still (a
    toolbar button under the pointer). Message thread only. */
void dragWindowByMouse (juce::Point<int> dragStart, juce::Component* window, const juce::MouseEvent& e);

/** The bar across the top of the editor.

    From left to right: the main-menu button, undo and redo, the A and B state buttons with the button that
    copies the active state into the other one, the preset bar in the middle, and at the right the view toggle
    (compact or normal view) with the compact view's scale button. In the stand-alone application its empty
    parts move the window (with the application's own title bar) and a double click on them zooms the window
    to the screen's work area and back.

    The undo, redo and A/B buttons follow the processor's undo manager, through which every preset load, A/B
    switch and A/B copy goes. Message thread only.
*/
class PluginToolbar : public juce::Component, private juce::ChangeListener
{
public:
    /** The input-muted indicator's look: a red rounded box, darker while pressed, brighter under the pointer. */
    class InputMutedButtonLF : public LookWithCurrentTheme
    {
    public:
        void drawDrawableButton (juce::Graphics& g, juce::DrawableButton& button, bool highlighted, bool down) override;
    };

    explicit PluginToolbar (PluginEditor& editor);
    ~PluginToolbar() override;

    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void paint (juce::Graphics& g) override;
    void resized() override;

    /** Shows the compact-view scale menu ("75%" to "150%", the current one ticked, those whose window would not fit
        the work area greyed out). */
    void showScaleMenu();
    /** What choosing menu entry `result` (1 to 4) does when the scale was `scaleWhenShown`. */
    void applyScaleMenuResult (int result, float scaleWhenShown);

    /** Refreshes the undo, redo and A/B buttons. */
    void updateButtons();

    MainToolbarButton& getMainMenuButton() noexcept { return *mainMenuButton; }
    MainToolbarButton& getUndoButton() noexcept { return *undoButton; }
    MainToolbarButton& getRedoButton() noexcept { return *redoButton; }
    MainToolbarButton& getStateAButton() noexcept { return *stateAButton; }
    MainToolbarButton& getStateBButton() noexcept { return *stateBButton; }
    MainToolbarButton& getCopyAButton() noexcept { return *copyAButton; }
    MainToolbarButton& getCopyBButton() noexcept { return *copyBButton; }
    MainToolbarButton& getCompactViewButton() noexcept { return *compactViewButton; }
    MainToolbarButton& getNormalViewButton() noexcept { return *normalViewButton; }
    MainToolbarButton& getScaleButton() noexcept { return *scaleButton; }
    juce::DrawableButton& getInputMutedIndicator() noexcept { return *inputMutedIndicator; }
    juce::Component& getPresetBar() noexcept { return *presetBar; }
    bool isZoomed() const noexcept { return zoomed; }

    /** The toolbar's height in this editor. */
    static constexpr int height = 32;

private:
    void changeListenerCallback (juce::ChangeBroadcaster* source) override;
    MainToolbarButton& addButton (std::unique_ptr<MainToolbarButton>& button, const juce::String& glyph,
                                  const juce::String& tooltip, float glyphScale);
    bool isCompactView() const;
    bool isWindowFullScreen() const;

    PluginEditor& editor;
    std::unique_ptr<MainToolbarButton> mainMenuButton, undoButton, redoButton, stateAButton, stateBButton, copyAButton,
        copyBButton;
    std::unique_ptr<juce::Component> presetBar;
    std::unique_ptr<MainToolbarButton> compactViewButton, normalViewButton, scaleButton;
    std::unique_ptr<InputMutedButtonLF> indicatorLook;
    std::unique_ptr<juce::DrawableButton> inputMutedIndicator;
    juce::Point<int> dragStart;
    bool dragging = false;
    juce::Rectangle<int> savedWindowBounds;
    bool zoomed = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PluginToolbar)
};
} // namespace cmn
