#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace cmn
{
/** A small glyph-and-text button of the editor's status bar that opens a call-out box with its own content
    inside the editor (the CPU meter, the oversampling and the dry/wet controls derive from it).

    It highlights while the pointer is over it or its call-out is open. A click opens the call-out at mouse-up;
    the mouse-up that follows the one that opened a box, without a left-button press between them, opens
    nothing, so the click that closes a call-out does not open it again.

    The button owns its open call-out box and the box's content: a box the user closes goes on the next message,
    and one still open when the button goes (with the editor) goes at once, with its content and every listener
    the content holds, so a host may delete the processor right after the editor. Message thread only, apart
    from setButtonTextAsync().
*/
class StatusBarButton : public juce::Component, public juce::SettableTooltipClient
{
public:
    /** The editors of the call-outs bound to parameters (a row of choice buttons, a slider); the editor
        layer defines them. */
    class ParameterChoiceSelector;
    class ParameterFloatSelector;

    /** The editor is the component inside which the call-out opens; an empty tooltip sets none. */
    StatusBarButton (juce::Component& editor, const juce::String& tooltip);
    ~StatusBarButton() override;

    /** The content of a new call-out (owned by the caller from then on), or null when there is none. */
    virtual std::unique_ptr<juce::Component> createButtonCallOut() = 0;

    /** From any thread: sets the text on the message thread, if the button still exists, and repaints. */
    void setButtonTextAsync (const juce::String& newText);

    /** Message thread: the glyph (one character of the icon font, may be empty) and the value text. */
    void setGlyph (const juce::String& newGlyph);
    void setButtonText (const juce::String& newText);
    const juce::String& getGlyph() const noexcept { return glyph; }
    const juce::String& getButtonText() const noexcept { return text; }

    /** The open call-out box, or null. */
    juce::CallOutBox* getCallOut() const noexcept;
    bool isCallOutOpen() const noexcept { return openCallOut != nullptr; }

    /** Highlighted: the pointer is over the button or its call-out is open. */
    bool isActive() const;

    void paint (juce::Graphics& g) override;
    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void lookAndFeelChanged() override {}

protected:
    juce::Component& editor;

private:
    class OpenCallOut;

    std::unique_ptr<OpenCallOut> openCallOut;
    int callOutsOpened = 0;
    bool justOpened = false;
    juce::String glyph, text;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StatusBarButton)
};
} // namespace cmn
