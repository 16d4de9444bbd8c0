#pragma once

#include "look/StackShadow.h"
#include "widgets/ReadingTime.h"
#include "widgets/SmallButtons.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <utility>
#include <vector>

namespace cmn
{
class KrLook;

/** Marks a component that may take mouse events while an overlay dialog is modal. */
class IDraggableComponent
{
public:
    virtual ~IDraggableComponent() = default;
};

/** A modal overlay inside a parent component (normally the editor) instead of a separate window: it covers the
    parent, dims it, draws a shadowed rounded panel behind one content component, optionally offers a Dismiss
    button, may close on Escape or on a click outside the panel, lets the user drag the panel, and enlarges the
    parent while the content does not fit (restoring it when it closes).

    Shown only through show(); the dialog lives inside its modal callback, so callers may drop the returned
    pointer, and closing (post closeCommandId) ends the modal state with result 0. Content that needs an answer
    reports it itself (MessageBox). The parent is watched: a dialog whose parent is gone restores nothing.
    It is modal over the window it lies in only: in another instance's editor window (a host shows several in one
    process) presses and keys go where they would go without it. Message thread only.
*/
class FullClientDialog : public juce::Component, private juce::KeyListener
{
public:
    struct Options
    {
        /** Opacity of the black layer over the parent; 0 or less draws none. */
        float backgroundAlpha = 0.5f;
        /** Shows the Dismiss button; also needed for closing by Escape or an outside click. */
        bool dismissable = true;
        /** Clicks outside the panel close the dialog from 2000 ms after it opened, and Escape closes it from the
            start. */
        bool closeOnClickOutside = false;
    };

    /** Posting this command to a dialog closes it. */
    static constexpr int closeCommandId = 0x3E93FE4B;

    /** Outside clicks close a dialog that allows it only after this long (Escape needs no wait). */
    static constexpr int armingDelayMs = 2000;

    /** The content plus this on every side is the panel that starts a drag and carries the shadow. */
    static constexpr int panelMargin = 20;

    /** Shows the content (owned by the dialog from then on) modally inside the parent. An empty pointer, and
        nothing shown, when the content or the parent is null (the content is then deleted).
    */
    static juce::Component::SafePointer<FullClientDialog> show (juce::Component* parent, const juce::String& title,
                                                                juce::Component* content, const Options& options);

    static juce::Component::SafePointer<FullClientDialog> show (juce::Component* parent, const juce::String& title,
                                                                juce::Component* content, bool dismissable,
                                                                bool closeOnClickOutside, float backgroundAlpha)
    {
        return show (parent, title, content, Options{backgroundAlpha, dismissable, closeOnClickOutside});
    }

    /** A one-button message box titled with the product title; the button reports 1 to the callback (owned,
        may be null). With a null parent nothing is shown and the callback is deleted uncalled.
    */
    static void showMessage (juce::Component* parent, const juce::String& message,
                             juce::ModalComponentManager::Callback* callback, const juce::String& buttonText);

    /** A question box: the confirm button reports 1, "Cancel" reports 0; otherwise as showMessage. */
    static void askUser (juce::Component* parent, const juce::String& question,
                         juce::ModalComponentManager::Callback* callback, const juce::String& confirmText);

    /** Ends every overlay shown inside the parent at once: the modal state ends, the dialog leaves the parent
        without touching its size, and its content (with a message box's callback, uncalled) is deleted now.
        For a parent about to be destroyed: its content may refer to things that go with the parent.
    */
    static void closeAll (juce::Component& parent);

    ~FullClientDialog() override;

    //==============================================================================
    void mouseExit (const juce::MouseEvent& e) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void paint (juce::Graphics& g) override;
    /** A key that reaches the dialog while the focus is not inside it (the focused control went, the editor
        behind took the focus) is taken to the content first, see takeKeysBack; Escape that nothing inside took
        closes the dialog when the options allow closing from outside, armed or not. */
    bool keyPressed (const juce::KeyPress& key) override;
    void resized() override;
    void childBoundsChanged (juce::Component* child) override;
    void parentSizeChanged() override;
    void handleCommandMessage (int commandId) override;
    bool canModalEventBeSentToComponent (const juce::Component* target) override;
    void inputAttemptWhenModal() override;
    /** The dialog hands the keys on to its content (the content's first control when the content itself takes
        none); it keeps them only when nothing inside takes them. */
    void focusGained (FocusChangeType cause) override;

    //==============================================================================
    juce::Component* getContent() const noexcept { return content.get(); }
    DismissButton* getDismissButton() const noexcept { return dismissButton.get(); }
    juce::Component* getDialogParent() const noexcept { return parent.getComponent(); }

    /** The content's bounds grown by panelMargin on every side. */
    juce::Rectangle<int> getPanelArea() const;
    const juce::Path& getOutline() const noexcept { return outline; }
    float getBackgroundAlpha() const noexcept { return backgroundAlpha; }
    bool isArmed() const noexcept { return armed; }
    bool isDragging() const noexcept { return dragging; }

    /** Keeps the panel below a strip of this height along the dialog's top, where the parent shows something that
        stays in view over its overlays (the stand-alone window's own buttons): the content is placed and dragged
        no higher than this plus panelMargin. */
    void setReservedTop (int height);
    int getReservedTop() const noexcept { return reservedTop; }

    /** The parent size this dialog restores when it closes; -1 each when it saved none. */
    juce::Point<int> getSavedParentSize() const noexcept { return {savedParentWidth, savedParentHeight}; }

    /** The panel's cached drop shadow. */
    const BlurredShadow& getShadow() const noexcept { return shadow; }

    //==============================================================================
    class Callback;
    class MessageBox;

private:
    FullClientDialog (juce::Component* parent, const juce::String& title, juce::Component* content,
                      const Options& options);

    void applyContentPositionRule();
    void placeDismissButton();
    void rebuildOutline();
    void closeFromOutside();
    /** No modal component in front of this one but another instance's (see canModalEventBeSentToComponent). */
    bool isFrontInItsWindow() const;
    void passOnKeyOfAnotherWindow (const juce::KeyPress& key, juce::Component& source);

    /** While the dialog is on top, every key is its content's: a key that reaches the parent (the focus was left
        in the editor behind the dialog: a click on a list's menu, which opens in the editor, hands it there) gives
        the focus back to the content and goes to the control that has it, up to the dialog itself. */
    bool keyPressed (const juce::KeyPress& key, juce::Component* parentComponent) override;
    bool takeKeysBack (const juce::KeyPress& key);

    juce::Component::SafePointer<juce::Component> parent;
    /** The parent whose keys the dialog listens to (the stored parent is cleared when it is about to go). */
    juce::Component::SafePointer<juce::Component> keySource;
    std::unique_ptr<juce::Component> content;
    juce::Rectangle<int> lastLocalBounds;
    std::unique_ptr<DismissButton> dismissButton;
    float backgroundAlpha;
    bool dismissable;
    bool closesOnEscape;
    bool armed = false;
    juce::Path outline;
    BlurredShadow shadow;
    bool dragging = false;
    juce::ComponentDragger dragger;
    juce::ComponentBoundsConstrainer constrainer;
    int savedParentHeight = -1;
    int savedParentWidth = -1;
    int reservedTop = 0;
    /** Judged last: a press in another instance's window that the modal component behind this one blocks. */
    juce::WeakReference<juce::Component> attemptGoesTo;

    JUCE_DECLARE_NON_COPYABLE (FullClientDialog)
};

/** The body of a message or question box: an icon glyph, the wrapped message and a column of buttons, each with
    the result it reports to the callback (1 for a confirm, 0 for "Cancel"). A click closes the surrounding
    overlay dialog and reports its result once; closing the dialog any other way reports nothing.

    Escape is the box's own key, whatever the overlay allows for outside clicks: it answers as the button that
    reports 0 does ("Cancel"), and a box without one (a message) is simply closed, as its Dismiss button does.
    Return presses the focused button, the top one when the box opens, but only once the box has been on screen
    for its reading time (ReadingTime): until then every key but Escape is taken and dropped. The focused button
    shows the focus mark from the box's first picture on, so Return never presses a button unseen.
*/
class FullClientDialog::MessageBox : public juce::Component
{
public:
    class MsgTextButton : public juce::TextButton
    {
    public:
        using juce::TextButton::TextButton;
        ~MsgTextButton() override = default;

        /** Return presses the button only once its box takes keys. */
        bool keyPressed (const juce::KeyPress& key) override;

        int result = -1;

    protected:
        void paintButton (juce::Graphics& g, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    };

    /** The buttons are given top to bottom as (text, result). */
    MessageBox (const juce::String& text, const std::vector<std::pair<juce::String, int>>& buttons,
                const juce::String& icon);
    ~MessageBox() override;

    void paint (juce::Graphics& g) override;
    void resized() override;
    /** Escape cancels (see cancel); other keys are dropped during the reading time, else they go on. */
    bool keyPressed (const juce::KeyPress& key) override;

    /** Whether keys other than Escape act: the box has been on screen for its reading time. */
    bool takesKeys() const { return readingTime.isOver(); }

    /** What a button click does: posted, so the callback never runs inside the click itself. */
    void exitMessageBox (MsgTextButton* button);

    /** The answer to Escape: the "Cancel" button's click, or for a box without one, closing it unanswered. */
    void cancel();

    const juce::TextLayout& getTextLayout() const noexcept { return textLayout; }
    juce::Rectangle<float> getTextArea() const noexcept { return textArea; }
    const juce::OwnedArray<MsgTextButton>& getButtons() const noexcept { return buttons; }

    static constexpr int boxWidth = 270;
    static constexpr int textWidth = 238;

    /** Receives the clicked button's result; owned; set by whoever shows the box. */
    std::unique_ptr<juce::ModalComponentManager::Callback> callback;

private:
    juce::TextLayout textLayout;
    int buttonHeight = 28;
    juce::String icon;
    juce::Rectangle<float> textArea;
    juce::OwnedArray<MsgTextButton> buttons;
    std::shared_ptr<KrLook> lookHolder;
    ReadingTime readingTime;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MessageBox)
};
} // namespace cmn
