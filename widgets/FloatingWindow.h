#pragma once

#include "look/SecondPress.h"
#include "widgets/SmallButtons.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <utility>

namespace cmn
{
/** Marks a floating window, so the editor can find and hide them all when its view changes. */
class IFloatingWindow : public juce::Component
{
public:
    /** Keeps the window below a strip of this height along its parent's top, where the parent shows something that
        stays in view over it (the stand-alone window's own buttons): it is placed and dragged no higher. */
    virtual void setReservedTop (int height) = 0;
};

/** Hides every floating window shown in the parent: its direct children, and the windows inside the overlays of
    modal ones (hiding such a window hides its overlay too). */
void hideFloatingWindows (juce::Component& parent);

/** Brings the floating windows shown in the parent (and the overlays of modal ones) back in front of their
    siblings, in the order they were: for a panel that comes to the front when pressed, which must not cover them. */
void keepFloatingWindowsInFront (juce::Component& parent);

namespace FloatingWindowDetail
{
/** Keeps a dragged window inside its parent: a move past the left or top edge is refused, one past the
    right or bottom edge pins the window to that edge. */
class DragMoveConstrainer : public juce::ComponentBoundsConstrainer
{
public:
    /** The top edge's limit lies this far below the parent's. */
    int reservedTop = 0;

    void checkBounds (juce::Rectangle<int>& bounds, const juce::Rectangle<int>& previousBounds,
                      const juce::Rectangle<int>& limits, bool isStretchingTop, bool isStretchingLeft,
                      bool isStretchingBottom, bool isStretchingRight) override;
};

/** Dims the whole editor beneath a modal window; catches the clicks meant for the editor behind it. */
class ModalOverlay : public juce::Component
{
public:
    explicit ModalOverlay (juce::Component* w)
        : window (w)
    {
    }

    void paint (juce::Graphics& g) override;
    void parentSizeChanged() override;

    static constexpr juce::uint32 dimColour = 0xbf000000;

private:
    juce::Component* window;
};

/** The window's shadowed, rounded panel and its title. */
void paintFrame (juce::Component& window, juce::Graphics& g, const juce::String& title, int shadowMargin,
                 int titleHeight);
} // namespace FloatingWindowDetail

/** A light, draggable panel drawn inside the plug-in editor instead of a desktop window of its own: a shadowed
    rounded panel with the content's name as its title, a close button, and the content below the title. It
    never leaves the editor while dragged; the modal form lays a dark overlay over the whole editor beneath it.

    The window is created hidden with its owner (the component that opens it) and follows the owner into the
    editor above it: whenever the owner's parents change, the window re-attaches itself to that editor. It owns
    its content by value; the content sets its own size, and the window grows and shrinks with it.
*/
template <typename Content, bool isModal>
class FloatingWindow : public IFloatingWindow, public juce::ComponentListener, private juce::FocusChangeListener
{
public:
    using ModalOverlay = FloatingWindowDetail::ModalOverlay;
    using DragMoveConstrainer = FloatingWindowDetail::DragMoveConstrainer;

    /** The content is built from the remaining arguments. */
    template <typename... ContentArgs>
    explicit FloatingWindow (juce::Component* ownerComponent, ContentArgs&&... contentArgs)
        : owner (ownerComponent)
        , content (std::forward<ContentArgs> (contentArgs)...)
    {
        initialise();
    }

    ~FloatingWindow() override
    {
        stopWatchingFocus();
        if (auto* o = owner.get())
            o->removeComponentListener (this);
        if (auto* parent = getParentComponent())
            parent->removeChildComponent (this);
        overlay.reset();
    }

    /** Second construction step: the dismiss button, the window as a hidden child of the owner, the content,
        and the overlay of the modal form. Nothing without an owner. */
    void initialise()
    {
        auto* o = owner.get();
        if (o == nullptr)
            return;

        dismissButton = std::make_unique<DismissButton>();
        addAndMakeVisible (*dismissButton);
        dismissButton->setAlwaysOnTop (true);
        dismissButton->onClick = [this] { setVisible (false); };

        o->addChildComponent (this);
        o->addComponentListener (this);

        // Presses on the content itself (not on its controls) drag the window.
        content.setInterceptsMouseClicks (false, true);
        addAndMakeVisible (content);
        setName (content.getName());

        if constexpr (isModal)
        {
            overlay = std::make_unique<ModalOverlay> (this);
            overlay->setAlwaysOnTop (true);
        }
    }

    /** Attaches to the editor, takes the content's size, centres itself in the editor (its top-left corner
        kept inside) and shows itself in front, with its overlay. */
    void showCentred()
    {
        componentParentHierarchyChanged (*this);
        applyContentSize();

        if (auto* parent = getParentComponent())
        {
            setCentrePosition (parent->getWidth() / 2, parent->getHeight() / 2);
            setTopLeftPosition (juce::jmax (getX(), 0), juce::jmax (getY(), constrainer.reservedTop));
        }

        toFront (true);
        setVisible (true);
        if (overlay != nullptr)
            overlay->setVisible (true);

        // Opened by a press (a popup's button, say): a double click's second press lands on nothing, not on
        // whatever lies under the button that went.
        catchSecondPress (*this);
    }

    /** As showCentred, and gives the keyboard focus to a component of the content. The editor's own window may
        not be the focused one yet (a popup menu is still closing, say), and when the window manager hands the
        focus back the framework gives it to whatever had it before: the focus then goes on to the target, unless
        it has gone into this window meanwhile. The modal form keeps the focus inside for as long as it is shown:
        nothing behind its overlay can be reached anyway.
    */
    void showCentred (juce::Component& focusTarget)
    {
        showCentred();
        stopWatchingFocus();
        focusTarget.grabKeyboardFocus();
        if (isModal || !focusTarget.hasKeyboardFocus (false))
        {
            focusTargetShown = &focusTarget;
            watchingFocus = true;
            juce::Desktop::getInstance().addFocusChangeListener (this);
        }
    }

    void setReservedTop (int height) override
    {
        constrainer.reservedTop = juce::jmax (height, 0);
        if (getY() < constrainer.reservedTop)
            setTopLeftPosition (getX(), constrainer.reservedTop);
    }

    Content& getContent() noexcept { return content; }
    const Content& getContent() const noexcept { return content; }
    DismissButton* getDismissButton() const noexcept { return dismissButton.get(); }
    ModalOverlay* getOverlay() const noexcept { return overlay.get(); }
    juce::Component* getOwner() const noexcept { return owner.get(); }

    static constexpr int shadowMargin = 6;
    static constexpr int titleHeight = 22;

    /** The window around a content of this size. */
    static juce::Point<int> sizeFor (int contentWidth, int contentHeight) noexcept
    {
        return {contentWidth + 2 * shadowMargin + 24, contentHeight + 2 * shadowMargin + 24 + titleHeight};
    }

    //==============================================================================
    void mouseDown (const juce::MouseEvent& e) override { dragger.startDraggingComponent (this, e); }
    void mouseDrag (const juce::MouseEvent& e) override { dragger.dragComponent (this, e, &constrainer); }

    /** Escape closes the window, as its close button does, from wherever inside it the key comes. */
    bool keyPressed (const juce::KeyPress& key) override
    {
        if (key != juce::KeyPress::escapeKey)
            return false;
        setVisible (false);
        return true;
    }

    void visibilityChanged() override
    {
        if (overlay != nullptr)
            overlay->setVisible (isVisible());
        if (isVisible())
            return;

        stopWatchingFocus();
        // Closed by a press on it (its close button, a button of its content): a double click's second press lands
        // on nothing in what the window uncovered.
        if (auto* parent = getParentComponent())
            catchSecondPressAfterClose (*this, *parent);
    }

    void lookAndFeelChanged() override
    {
        content.lookAndFeelChanged();
        repaint();
    }

    void paint (juce::Graphics& g) override
    {
        FloatingWindowDetail::paintFrame (*this, g, content.getName(), shadowMargin, titleHeight);
    }

    void resized() override
    {
        const auto t = juce::jmin (getHeight(), titleHeight);
        content.setCentrePosition (getWidth() / 2, t + (getHeight() - t) / 2);
        if (dismissButton != nullptr)
            dismissButton->setBounds (getWidth() - 35, 8, 28, 28);
    }

    void childBoundsChanged (juce::Component* child) override
    {
        if (child == &content)
            applyContentSize();
    }

    void parentSizeChanged() override
    {
        if (auto* parent = getParentComponent(); parent != nullptr && parent->getWidth() > 0 && parent->getHeight() > 0)
        {
            constrainer.setSizeLimits (1, 1, juce::jmax (parent->getWidth(), 1), parent->getHeight());
            constrainer.setBoundsForComponent (this, getBounds(), false, false, false, false);
        }
    }

    /** Follows the owner into the editor above it. A window already in that editor stays where it is, and
        so does one in an editor while its owner is in none (on its way from one parent to another). */
    void componentParentHierarchyChanged (juce::Component&) override
    {
        auto* o = owner.get();
        if (o == nullptr)
            return;

        auto* editor = o->findParentComponentOfClass<juce::AudioProcessorEditor>();
        auto* holder = overlay != nullptr ? overlay->getParentComponent() : getParentComponent();
        if (isEditor (holder) && (editor == nullptr || editor == holder))
            return;

        if (editor != nullptr)
        {
            if (auto* parent = getParentComponent())
                parent->removeChildComponent (this);

            if (overlay != nullptr)
            {
                if (auto* parent = overlay->getParentComponent())
                    parent->removeChildComponent (overlay.get());
                overlay->addChildComponent (this);
                editor->addChildComponent (*overlay);
                overlay->setBounds (editor->getLocalBounds());
            }
            else
            {
                editor->addChildComponent (this);
            }
        }

        parentSizeChanged();
    }

private:
    static bool isEditor (juce::Component* c) { return dynamic_cast<juce::AudioProcessorEditor*> (c) != nullptr; }

    void globalFocusChanged (juce::Component* focused) override
    {
        auto* target = focusTargetShown.getComponent();
        if (target == nullptr || !isShowing())
        {
            stopWatchingFocus();
            return;
        }

        // Another window's, or on its way back to ours. Nothing focused in a window that has the focus is a
        // focused control gone (a message box over this window closed): the focus comes back then.
        if (focused != nullptr && focused->getTopLevelComponent() != getTopLevelComponent())
            return;
        if (auto* peer = getPeer(); focused == nullptr && (peer == nullptr || !peer->isFocused()))
            return;

        // A message box over this window has the keys until it closes.
        if (isCurrentlyBlockedByAnotherModalComponent())
            return;

        if (focused != nullptr && (focused == this || isParentOf (focused)))
        {
            if (!isModal)
                stopWatchingFocus();
            return;
        }

        target->grabKeyboardFocus();
        if (!isModal && target->hasKeyboardFocus (false))
            stopWatchingFocus();
    }

    void stopWatchingFocus()
    {
        if (!watchingFocus)
            return;
        watchingFocus = false;
        focusTargetShown = nullptr;
        juce::Desktop::getInstance().removeFocusChangeListener (this);
    }

    void applyContentSize()
    {
        const auto size = sizeFor (content.getWidth(), content.getHeight());
        setSize (size.x, size.y);
    }

    juce::WeakReference<juce::Component> owner;
    Content content;
    std::unique_ptr<DismissButton> dismissButton;
    juce::ComponentDragger dragger;
    std::unique_ptr<ModalOverlay> overlay;
    DragMoveConstrainer constrainer;
    juce::Component::SafePointer<juce::Component> focusTargetShown;
    bool watchingFocus = false;

    JUCE_DECLARE_NON_COPYABLE (FloatingWindow)
};
} // namespace cmn
