#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace cmn
{
/** A round title-bar button with a small drawn shape: the close, minimise and maximise buttons of the
    stand-alone window's own title bar (a cross, a bar and a plus).

    The default button is the close button: named "close" with the text "close" and a cross.
*/
class AppDocumentWindowButton : public juce::Button
{
public:
    AppDocumentWindowButton();
    AppDocumentWindowButton (const juce::String& name, const juce::Path& shape);
    ~AppDocumentWindowButton() override;

    void paintButton (juce::Graphics& g, bool isHighlighted, bool isDown) override;

    /** A press that begins while the button is inactive is no click, even when the button wakes before the
        release: the press that closes a popup menu reaches the button after the menu has gone. */
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void enablementChanged() override;

    /** Unit-square shapes of the three buttons: strokes 0.2 thick. */
    static juce::Path makeCrossShape();
    static juce::Path makeBarShape();
    static juce::Path makePlusShape();

    juce::Path normalShape;
    juce::Path toggledShape;

private:
    bool pressBeganInactive = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AppDocumentWindowButton)
};
} // namespace cmn
