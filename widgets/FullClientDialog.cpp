#include "widgets/FullClientDialog.h"

#include "core/ProductInfo.h"

namespace cmn
{
class FullClientDialog::Callback : public juce::ModalComponentManager::Callback
{
public:
    Callback (juce::Component* parent, const juce::String& title, juce::Component* content, const Options& options)
        : dialog (parent, title, content, options)
    {
    }

    void modalStateFinished (int) override {}

    FullClientDialog dialog;
};

FullClientDialog::FullClientDialog (juce::Component* p, const juce::String& title, juce::Component* c, const Options& o)
    : parent (p)
    , content (c)
    , options (o)
{
    setName (title);
    setOpaque (false);

    if (options.closeOnClickOutside)
    {
        juce::Component::SafePointer<FullClientDialog> safe (this);
        juce::Timer::callAfterDelay (2000,
                                     [safe]
                                     {
                                         if (auto* d = safe.getComponent())
                                             d->armed = true;
                                     });
    }

    parent->addChildComponent (this);

    if (options.dismissable)
    {
        dismissButton = std::make_unique<juce::TextButton> (juce::String::charToString (0x00d7));
        dismissButton->setTooltip ("Dismiss");
        dismissButton->setWantsKeyboardFocus (false);
        dismissButton->onClick = [this] { postCommandMessage (closeCommandId); };
        dismissButton->setAlwaysOnTop (true);
        addAndMakeVisible (*dismissButton);
    }
}

FullClientDialog::~FullClientDialog()
{
    giveAwayKeyboardFocus();
    setVisible (false);
    if (auto* p = getParentComponent())
        p->removeChildComponent (this);
    dismissButton.reset();
    content.reset();
}

juce::Component::SafePointer<FullClientDialog> FullClientDialog::show (juce::Component* parent,
                                                                       const juce::String& title,
                                                                       juce::Component* content, const Options& options)
{
    if (content == nullptr || parent == nullptr)
        return {};

    auto effective = options;
    for (auto* child : parent->getChildren())
        if (dynamic_cast<FullClientDialog*> (child) != nullptr)
            effective.backgroundAlpha = 0.0f;

    auto* callback = new Callback (parent, title, content, effective);
    auto& dialog = callback->dialog;

    dialog.addAndMakeVisible (content);
    dialog.setBounds (parent->getLocalBounds());
    content->setCentrePosition (dialog.getLocalBounds().getCentre());
    dialog.resized();
    dialog.setAlwaysOnTop (true);
    dialog.setVisible (true);
    dialog.enterModalState (true, callback, false);
    content->grabKeyboardFocus();
    return &dialog;
}

juce::Rectangle<int> FullClientDialog::getPanelBounds() const
{
    return content != nullptr ? content->getBounds().expanded (20) : juce::Rectangle<int>();
}

void FullClientDialog::paint (juce::Graphics& g)
{
    if (options.backgroundAlpha > 0.0f)
        g.fillAll (juce::Colours::black.withAlpha (options.backgroundAlpha));

    if (content == nullptr)
        return;

    const auto outline = content->getBounds().toFloat().expanded (4.5f);
    juce::Path path;
    path.addRoundedRectangle (outline, 9.0f);
    juce::DropShadow (juce::Colours::black.withAlpha (0.5f), 10, {0, 2}).drawForPath (g, path);
    g.setColour (juce::Colour (0xff2a2e34));
    g.fillPath (path);
    g.setColour (juce::Colour (0xff4a505a));
    g.strokePath (path, juce::PathStrokeType (1.0f));
}

void FullClientDialog::resized()
{
    if (content == nullptr)
        return;

    content->setCentrePosition (getLocalBounds().getCentre());
    content->setTopLeftPosition (juce::jmax (20, content->getX()), juce::jmax (20, content->getY()));

    if (dismissButton != nullptr)
        dismissButton->setBounds (content->getRight() - 28, content->getY(), 28, 28);
}

void FullClientDialog::mouseDown (const juce::MouseEvent& e)
{
    if (!getPanelBounds().contains (e.getPosition()))
        inputAttemptWhenModal();
}

bool FullClientDialog::keyPressed (const juce::KeyPress& key)
{
    if (key.getKeyCode() == juce::KeyPress::escapeKey)
    {
        inputAttemptWhenModal();
        return true;
    }
    return false;
}

void FullClientDialog::inputAttemptWhenModal()
{
    if (options.dismissable && armed)
        postCommandMessage (closeCommandId);
    else
        juce::ModalComponentManager::getInstance()->bringModalComponentsToFront (true);
}

void FullClientDialog::handleCommandMessage (int commandId)
{
    if (commandId == closeCommandId)
    {
        exitModalState (0);
        setVisible (false);
    }
}

//==============================================================================
namespace
{
/** The body of a message or question box: text and one or two buttons; reports the button's result
    to the caller's callback, then closes its dialog. */
class MessageBoxContent : public juce::Component
{
public:
    MessageBoxContent (const juce::String& text, juce::ModalComponentManager::Callback* cb,
                       const juce::String& confirmText, bool withCancel)
        : callback (cb)
    {
        message.setText (text, juce::dontSendNotification);
        message.setJustificationType (juce::Justification::centred);
        message.setColour (juce::Label::textColourId, juce::Colour (0xffe8e4dc));
        addAndMakeVisible (message);

        confirm.setButtonText (confirmText);
        confirm.onClick = [this] { finish (1); };
        addAndMakeVisible (confirm);

        if (withCancel)
        {
            cancel.setButtonText ("Cancel");
            cancel.onClick = [this] { finish (0); };
            addAndMakeVisible (cancel);
        }

        setSize (420, 160);
    }

    void resized() override
    {
        auto area = getLocalBounds().reduced (16);
        auto buttons = area.removeFromBottom (30);
        message.setBounds (area);
        if (cancel.isVisible())
        {
            cancel.setBounds (buttons.removeFromRight (100));
            buttons.removeFromRight (10);
        }
        confirm.setBounds (buttons.removeFromRight (100));
    }

private:
    void finish (int result)
    {
        if (callback != nullptr)
            callback->modalStateFinished (result);
        callback.reset();
        if (auto* dialog = findParentComponentOfClass<FullClientDialog>())
            dialog->postCommandMessage (FullClientDialog::closeCommandId);
    }

    std::unique_ptr<juce::ModalComponentManager::Callback> callback;
    juce::Label message;
    juce::TextButton confirm, cancel;
};
} // namespace

void FullClientDialog::showMessage (juce::Component* parent, const juce::String& message,
                                    juce::ModalComponentManager::Callback* callback, const juce::String& buttonText)
{
    if (parent == nullptr)
    {
        delete callback;
        return;
    }
    show (parent, ProductInfo::title, new MessageBoxContent (message, callback, buttonText, false),
          {0.5f, true, false});
}

void FullClientDialog::askUser (juce::Component* parent, const juce::String& question,
                                juce::ModalComponentManager::Callback* callback, const juce::String& confirmText)
{
    if (parent == nullptr)
    {
        delete callback;
        return;
    }
    show (parent, ProductInfo::title, new MessageBoxContent (question, callback, confirmText, true),
          {0.5f, true, false});
}
} // namespace cmn
