#include "widgets/FullClientDialog.h"

#include "look/Dialog.h"
#include "look/SecondPress.h"
#include "theme/ThemeColours.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace cmn
{
namespace
{
// Each side, so the content always stays wholly inside the dialog while it is dragged.
constexpr int wholeOnScreen = 65536;

const ShadowParams panelShadow{juce::Colours::black.withAlpha ((juce::uint8) 0x80), 10, {0, 2}};

FullClientDialog* findOtherDialog (juce::Component& parent, const FullClientDialog* except)
{
    for (auto* child : parent.getChildren())
        if (auto* dialog = dynamic_cast<FullClientDialog*> (child); dialog != nullptr && dialog != except)
            return dialog;
    return nullptr;
}

/** The modal component right behind this one: the one the framework would ask if this one were not modal. */
juce::Component* modalBehind (const juce::Component& c)
{
    auto& modal = *juce::ModalComponentManager::getInstance();
    for (int i = 0; i < modal.getNumModalComponents(); ++i)
        if (modal.getModalComponent (i) == &c)
            return modal.getModalComponent (i + 1);
    return nullptr;
}

/** The framework's rule, with this modal component in front. */
bool wouldBlock (juce::Component& modal, const juce::Component& target)
{
    return &modal != &target && !modal.isParentOf (&target) && !modal.canModalEventBeSentToComponent (&target);
}

/** The component a key pressed now comes from: the focused one, or the focused window when nothing in it is. */
juce::Component* keySourceNow()
{
    if (auto* focused = juce::Component::getCurrentlyFocusedComponent())
        return focused;
    for (int i = 0; i < juce::ComponentPeer::getNumPeers(); ++i)
        if (auto* peer = juce::ComponentPeer::getPeer (i); peer != nullptr && peer->isFocused())
            return &peer->getComponent();
    return nullptr;
}
} // namespace

// The modal manager deletes its callbacks a turn of the message loop after the modal state ended; the dialog goes
// with its callback then, unless closeAll deleted it at once (the callback then finds it gone).
class FullClientDialog::Callback : public juce::ModalComponentManager::Callback
{
public:
    Callback (juce::Component* parent, const juce::String& title, juce::Component* content, const Options& options)
        : dialog (new FullClientDialog (parent, title, content, options))
    {
    }

    ~Callback() override { delete dialog.getComponent(); }

    void modalStateFinished (int) override {}

    juce::Component::SafePointer<FullClientDialog> dialog;
};

//==============================================================================
FullClientDialog::FullClientDialog (juce::Component* p, const juce::String& title, juce::Component* c,
                                    const Options& options)
    : parent (p)
    , content (c)
    , backgroundAlpha (options.backgroundAlpha)
    , dismissable (options.dismissable)
    , closesOnEscape (options.dismissable && options.closeOnClickOutside)
    , shadow (panelShadow)
{
    setName (title);

    if (options.closeOnClickOutside)
    {
        juce::Component::SafePointer<FullClientDialog> safe (this);
        juce::Timer::callAfterDelay (armingDelayMs,
                                     [safe]
                                     {
                                         if (auto* d = safe.getComponent())
                                             d->armed = true;
                                     });
    }

    setOpaque (false);
    constrainer.setMinimumOnscreenAmounts (wholeOnScreen, wholeOnScreen, wholeOnScreen, wholeOnScreen);

    // The keys stay inside while the dialog is on top (Tab goes round its controls), and the dialog takes them
    // itself when nothing inside does, so that Escape always reaches it.
    setWantsKeyboardFocus (true);
    setFocusContainerType (FocusContainerType::keyboardFocusContainer);

    p->addChildComponent (this);
    keySource = p;
    p->addKeyListener (this);

    if (dismissable)
    {
        dismissButton = std::make_unique<DismissButton>();
        dismissButton->setTooltip ("Dismiss");
        dismissButton->setWantsKeyboardFocus (false);
        dismissButton->onClick = [this] { postCommandMessage (closeCommandId); };
        dismissButton->setAlwaysOnTop (true);
        addAndMakeVisible (*dismissButton);
    }
}

FullClientDialog::~FullClientDialog()
{
    if (auto* source = keySource.getComponent())
        source->removeKeyListener (this);

    if (hasKeyboardFocus (true))
        giveAwayKeyboardFocus();

    setVisible (false);
    if (auto* current = getParentComponent())
        current->removeChildComponent (this);

    // Settle the enlarged parent: the next overlay still open takes the restore over, else restore it now.
    if (auto* p = parent.getComponent(); p != nullptr && savedParentWidth > 0 && savedParentHeight > 0)
    {
        if (auto* other = findOtherDialog (*p, this))
        {
            other->savedParentWidth = juce::jmin (other->savedParentWidth, savedParentWidth);
            other->savedParentHeight = juce::jmin (other->savedParentHeight, savedParentHeight);
        }
        else
        {
            p->setSize (savedParentWidth, savedParentHeight);
        }
    }

    outline.clear();
    dismissButton.reset();
    content.reset();
}

juce::Component::SafePointer<FullClientDialog> FullClientDialog::show (juce::Component* parent,
                                                                       const juce::String& title,
                                                                       juce::Component* content, const Options& options)
{
    if (content == nullptr)
        return {};

    if (parent == nullptr)
    {
        delete content;
        return {};
    }

    // A dialog over another one does not darken the parent a second time.
    auto effective = options;
    if (findOtherDialog (*parent, nullptr) != nullptr)
        effective.backgroundAlpha = 0.0f;

    auto* callback = new Callback (parent, title, content, effective);
    auto& dialog = *callback->dialog;

    // The parent made its reservation when the dialog joined it (in the constructor).
    const auto cw = content->getWidth(), ch = content->getHeight() + dialog.reservedTop;
    if (cw + 50 > parent->getWidth() || ch + 50 > parent->getHeight())
    {
        dialog.savedParentWidth = parent->getWidth();
        dialog.savedParentHeight = parent->getHeight();
        parent->setSize (juce::jmax (parent->getWidth(), cw + 50), juce::jmax (parent->getHeight(), ch + 50));
    }

    dialog.addAndMakeVisible (content);
    dialog.setBounds (parent->getLocalBounds());
    content->centreWithSize (content->getWidth(), content->getHeight());
    dialog.applyContentPositionRule();

    dialog.setAlwaysOnTop (true);
    dialog.setVisible (true);
    content->grabKeyboardFocus();
    dialog.setBounds (parent->getLocalBounds());
    dialog.enterModalState (true, callback, false);

    // Opened by a press (a menu row, a button): a double click's second press lands on nothing in the dialog, not
    // on whatever of it lies under the spot.
    catchSecondPress (dialog);

    return &dialog;
}

void FullClientDialog::closeAll (juce::Component& parentComponent)
{
    juce::Array<juce::Component::SafePointer<FullClientDialog>> dialogs;
    for (auto* child : parentComponent.getChildren())
        if (auto* dialog = dynamic_cast<FullClientDialog*> (child))
            dialogs.add (dialog);

    for (auto& safe : dialogs)
    {
        if (auto* dialog = safe.getComponent())
        {
            dialog->parent = nullptr;
            dialog->savedParentWidth = dialog->savedParentHeight = -1;
            dialog->exitModalState (0);
            dialog->setVisible (false);
            parentComponent.removeChildComponent (dialog);
            dialog->content.reset();

            // Gone now, not on a later message: whatever listens to it may go right after this call.
            delete dialog;
        }
    }
}

//==============================================================================
juce::Rectangle<int> FullClientDialog::getPanelArea() const
{
    return content != nullptr ? content->getBounds().expanded (panelMargin) : juce::Rectangle<int>();
}

void FullClientDialog::setReservedTop (int height)
{
    if (reservedTop == juce::jmax (0, height))
        return;

    reservedTop = juce::jmax (0, height);
    applyContentPositionRule();
}

void FullClientDialog::applyContentPositionRule()
{
    const auto top = reservedTop + panelMargin;
    if (content != nullptr && (content->getX() < panelMargin || content->getY() < top))
        content->setTopLeftPosition (juce::jmax (panelMargin, content->getX()), juce::jmax (top, content->getY()));
}

void FullClientDialog::placeDismissButton()
{
    if (dismissButton == nullptr || content == nullptr)
        return;

    constexpr int size = 28;
    const auto c = content->getBounds();
    const auto w = juce::jmax (c.getWidth(), 0), h = juce::jmax (c.getHeight(), 0);
    const juce::Rectangle<int> corner (c.getX() + w - juce::jmin (w, size), c.getY(), juce::jmin (w, size),
                                       juce::jmin (h, size));
    dismissButton->setBounds (corner.getX() + (corner.getWidth() - size) / 2,
                              corner.getY() + (corner.getHeight() - size) / 2, size, size);
}

void FullClientDialog::rebuildOutline()
{
    outline.clear();
    if (content == nullptr)
        return;

    const auto c = content->getBounds().toFloat();
    outline.addRoundedRectangle (c.getX() - 4.5f, c.getY() - 4.5f, juce::jmax (c.getWidth() + 9.0f, 0.0f),
                                 juce::jmax (c.getHeight() + 9.0f, 0.0f), 9.0f, 9.0f, true, true, true, true);
}

void FullClientDialog::resized()
{
    if (getLocalBounds() != lastLocalBounds)
    {
        // A new size brings a dragged panel back to the centre.
        lastLocalBounds = getLocalBounds();
        if (content != nullptr)
        {
            content->centreWithSize (content->getWidth(), content->getHeight());
            applyContentPositionRule();
        }
    }

    placeDismissButton();
    repaint();
    rebuildOutline();
}

void FullClientDialog::childBoundsChanged (juce::Component* child)
{
    if (child == nullptr || child != content.get())
        return;

    applyContentPositionRule();
    placeDismissButton();
    repaint();
    rebuildOutline();
}

void FullClientDialog::parentSizeChanged()
{
    if (auto* p = parent.getComponent())
        setBounds (0, 0, p->getWidth(), p->getHeight());
}

//==============================================================================
void FullClientDialog::paint (juce::Graphics& g)
{
    if (backgroundAlpha > 0.0f)
        g.fillAll (juce::Colours::black.withAlpha (backgroundAlpha));

    if (content == nullptr)
        return;

    // The blurred shadow is rendered once per panel size; moving the panel only moves the cached picture.
    const auto c = content->getBounds().toFloat();
    juce::Path shadowShape;
    shadowShape.addRoundedRectangle (c.expanded (10.0f), 12.0f);
    shadow.render (g, shadowShape);

    g.setColour (findColour (dialogBackground));
    g.fillPath (outline);
    g.setColour (findColour (popupMenuOutline));
    g.strokePath (outline, juce::PathStrokeType (1.0f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
}

//==============================================================================
void FullClientDialog::closeFromOutside()
{
    if (dismissable && armed)
    {
        postCommandMessage (closeCommandId);
    }
    else if (!isCurrentlyModal (true) && isFrontInItsWindow())
    {
        // The modal components in front are other instances': this window comes up, not theirs.
        if (auto* peer = getPeer())
        {
            peer->toFront (true);
            peer->grabFocus();
        }
    }
    else
    {
        juce::ModalComponentManager::getInstance()->bringModalComponentsToFront (true);
    }
}

bool FullClientDialog::isFrontInItsWindow() const
{
    auto& modal = *juce::ModalComponentManager::getInstance();
    for (int i = 0; i < modal.getNumModalComponents(); ++i)
    {
        auto* c = modal.getModalComponent (i);
        if (c == this)
            return true;
        if (c == nullptr || !liesInAnotherEditorsWindow (*c, *this))
            return false;
    }
    return false;
}

void FullClientDialog::mouseDown (const juce::MouseEvent& e)
{
    if (getPanelArea().contains (e.getPosition()))
    {
        if (content != nullptr)
        {
            dragger.startDraggingComponent (content.get(), e);
            dragging = true;
        }
        return;
    }

    closeFromOutside();
}

void FullClientDialog::mouseDrag (const juce::MouseEvent& e)
{
    if (dragging && content != nullptr)
        dragger.dragComponent (content.get(), e, &constrainer);
}

void FullClientDialog::mouseUp (const juce::MouseEvent&)
{
    dragging = false;
}

void FullClientDialog::mouseExit (const juce::MouseEvent&)
{
    dragging = false;
}

bool FullClientDialog::keyPressed (const juce::KeyPress& key)
{
    // The framework brings a key that something modal blocks to the modal component in front, whichever window
    // it was pressed in: a key from another instance's window goes on as if this dialog were not there.
    if (auto* source = keySourceNow(); source != nullptr && liesInAnotherEditorsWindow (*source, *this))
    {
        passOnKeyOfAnotherWindow (key, *source);
        return true;
    }

    // With the focus on nothing the framework brings the key to the dialog on top, not to its content. Escape too
    // goes to the content first: what it closes or answers there (a message box's Cancel, a search) is nearer
    // than the dialog.
    if (!hasKeyboardFocus (true) && isFrontInItsWindow() && takeKeysBack (key))
        return true;

    if (key.getKeyCode() == juce::KeyPress::escapeKey)
    {
        // The arming keeps the click that opened the dialog (its release, a double click's second press) from
        // closing it too. A key is never that click: Escape closes at once, also when it comes right after the
        // menu row that opened the dialog.
        if (closesOnEscape)
            postCommandMessage (closeCommandId);
        else
            closeFromOutside();
        return true;
    }
    return false;
}

void FullClientDialog::passOnKeyOfAnotherWindow (const juce::KeyPress& key, juce::Component& source)
{
    // Where the framework would bring it with the modal component behind this one in front: that one judges (the
    // other window's own dialog takes a key its editor behind it had the focus for).
    juce::Component* target = &source;
    if (auto* behind = modalBehind (*this); behind != nullptr && wouldBlock (*behind, source))
        target = behind;

    for (juce::WeakReference<juce::Component> c = target; c != nullptr; c = c->getParentComponent())
        if (c->keyPressed (key) || c == nullptr)
            return;

    if (key.isKeyCode (juce::KeyPress::tabKey))
        if (auto* focused = getCurrentlyFocusedComponent())
            focused->moveKeyboardFocusToSibling (!key.getModifiers().isShiftDown());
}

void FullClientDialog::inputAttemptWhenModal()
{
    // A blocked press in another instance's window is the attempt of the modal component behind that judged it.
    if (auto* other = attemptGoesTo.get())
    {
        attemptGoesTo = nullptr;
        other->inputAttemptWhenModal();
        return;
    }

    closeFromOutside();
}

bool FullClientDialog::canModalEventBeSentToComponent (const juce::Component* target)
{
    attemptGoesTo = nullptr;

    if (target == nullptr)
        return false;

    // This dialog covers its own editor's window only. In another instance's window (a host shows several in one
    // process, all sharing the framework's one modal stack) a press goes where it would go without this dialog:
    // the modal component behind it judges, which may be that window's own dialog. The framework asks the front
    // one only and tells it of a blocked press right after asking, so the judge is kept for that.
    if (liesInAnotherEditorsWindow (*target, *this))
    {
        // The window itself is asked about when it gains the focus: held, the framework would bring the modal
        // components forward, this dialog's window first and with the focus, away from the window just clicked.
        // Free, it hands the focus on inside, where that window's own dialog takes its keys back.
        if (target == target->getTopLevelComponent())
            return true;

        auto* behind = modalBehind (*this);
        if (behind == nullptr || !wouldBlock (*behind, *target))
            return true;
        attemptGoesTo = behind;
        return false;
    }

    // Once outside clicks may close the dialog, the editor behind it may hear them.
    if (dismissable && armed && dynamic_cast<const juce::AudioProcessorEditor*> (target) != nullptr)
        return true;

    // A disabled control outside the parent (the stand-alone window's own buttons, dimmed while a dialog is open)
    // takes its clicks and ignores them: a click on something shown as unavailable neither acts nor counts as a
    // click outside the dialog.
    if (!target->isEnabled() && parent != nullptr && !parent->isParentOf (target))
        return true;

    return dynamic_cast<const juce::AlertWindow*> (target) != nullptr ||
           dynamic_cast<const IDraggableComponent*> (target) != nullptr;
}

void FullClientDialog::focusGained (FocusChangeType)
{
    if (content != nullptr)
        content->grabKeyboardFocus();
}

bool FullClientDialog::keyPressed (const juce::KeyPress& key, juce::Component*)
{
    // Keys from inside the dialog that its content left pass on through the parent as they would anyway.
    if (!isShowing() || !isFrontInItsWindow() || hasKeyboardFocus (true))
        return false;
    return takeKeysBack (key);
}

bool FullClientDialog::takeKeysBack (const juce::KeyPress& key)
{
    grabKeyboardFocus(); // handed on to the content (focusGained)
    if (!hasKeyboardFocus (true))
        return false; // another window has the focus

    for (auto* c = getCurrentlyFocusedComponent(); c != nullptr && c != this; c = c->getParentComponent())
        if (c->keyPressed (key))
            return true;
    return keyPressed (key);
}

void FullClientDialog::handleCommandMessage (int commandId)
{
    if (commandId != closeCommandId)
        return;

    exitModalState (0);
    setVisible (false);

    // Closed by a press on it (a button, the background): a double click's second press lands on nothing in what
    // the dialog uncovered.
    if (auto* p = parent.getComponent())
        catchSecondPressAfterClose (*this, *p);
}
} // namespace cmn
