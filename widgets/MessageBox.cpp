#include "core/AppAdapter.h"
#include "look/Fonts.h"
#include "look/IconGlyphs.h"
#include "look/KrLook.h"
#include "theme/ThemeColours.h"
#include "widgets/FullClientDialog.h"

namespace cmn
{
FullClientDialog::MessageBox::MessageBox (const juce::String& text,
                                          const std::vector<std::pair<juce::String, int>>& buttonList,
                                          const juce::String& iconText)
    : icon (iconText)
{
    // The shared look carries the theme; the colours below are read through it, once.
    auto look = KrLook::createSharedInstance();
    setLookAndFeel (look.get());
    lookHolder = std::move (look);

    juce::AttributedString message;
    message.setJustification (juce::Justification::centredTop);
    message.setWordWrap (juce::AttributedString::byWord);
    message.append (text, Fonts::getFont (Fonts::bold).withHeight (14.0f), findColour (panelText));
    textLayout.createLayout (message, (float) textWidth);

    const auto buttonColour = findColour (dialogBackground).contrasting (0.05f);
    const auto buttonOnColour = findColour (dialogBackground).contrasting (0.1f);

    for (auto it = buttonList.rbegin(); it != buttonList.rend(); ++it)
    {
        auto* button = buttons.add (new MsgTextButton (it->first));
        button->setButtonText (it->first);
        button->result = it->second;
        button->setColour (juce::TextButton::buttonColourId, buttonColour);
        button->setColour (juce::TextButton::buttonOnColourId, buttonOnColour);
        button->setColour (juce::ComboBox::outlineColourId, juce::Colours::transparentBlack);
        button->onClick = [this, button] { exitMessageBox (button); };
        addAndMakeVisible (button);
    }

    setSize (boxWidth, 160 + 34 * (int) buttonList.size() + (int) textLayout.getHeight());
    setOpaque (false);
}

FullClientDialog::MessageBox::~MessageBox()
{
    callback.reset(); // closed without an answer: the callback goes uncalled
    setLookAndFeel (nullptr);
    lookHolder.reset();
    buttons.clear();
}

void FullClientDialog::MessageBox::resized()
{
    auto area = getLocalBounds().reduced (16);
    area.removeFromTop (56); // the icon
    area.removeFromTop (12);

    for (auto* button : buttons)
    {
        button->setBounds (area.removeFromBottom (buttonHeight));
        area.removeFromBottom (6);
    }

    textArea = area.toFloat();
}

void FullClientDialog::MessageBox::paint (juce::Graphics& g)
{
    readingTime.painted (*this);

    // No background: the overlay's panel lies behind the box.
    juce::AttributedString iconText;
    iconText.setJustification (juce::Justification::centred);
    iconText.append (icon, Fonts::fontFor (&Fonts::iconFont).withHeight (52.0f), findColour (panelText));
    iconText.draw (g, juce::Rectangle<int> (0, 0, getWidth(), juce::jmin (getHeight(), 90)).toFloat());

    textLayout.draw (g, textArea);
}

void FullClientDialog::MessageBox::exitMessageBox (MsgTextButton* button)
{
    juce::Component::SafePointer<MessageBox> box (this);
    juce::Component::SafePointer<MsgTextButton> clicked (button);

    juce::MessageManager::callAsync (
        [box, clicked]
        {
            if (box == nullptr || clicked == nullptr)
                return;

            auto* dialog = clicked->findParentComponentOfClass<FullClientDialog>();
            if (dialog == nullptr)
                return;

            const auto result = clicked->result;
            dialog->postCommandMessage (closeCommandId);

            // The first click answers; a second one, posted before the box closed, finds no callback.
            if (box != nullptr && box->callback != nullptr)
                box->callback->modalStateFinished (result);
            if (box != nullptr)
                box->callback.reset();
        });
}

bool FullClientDialog::MessageBox::keyPressed (const juce::KeyPress& key)
{
    // Answered here rather than by the overlay: the overlay's own Escape is an outside click's twin, which a box
    // that must be answered never allows.
    if (key.getKeyCode() == juce::KeyPress::escapeKey)
    {
        cancel();
        return true;
    }

    // A key held back is used up here: passed on, it would reach the editor behind the box.
    return !readingTime.letsThrough (key);
}

bool FullClientDialog::MessageBox::MsgTextButton::keyPressed (const juce::KeyPress& key)
{
    if (auto* box = findParentComponentOfClass<MessageBox>(); box != nullptr && !box->readingTime.letsThrough (key))
        return false; // the box drops it

    return juce::TextButton::keyPressed (key);
}

void FullClientDialog::MessageBox::MsgTextButton::paintButton (juce::Graphics& g, bool shouldDrawButtonAsHighlighted,
                                                               bool shouldDrawButtonAsDown)
{
    juce::TextButton::paintButton (g, shouldDrawButtonAsHighlighted, shouldDrawButtonAsDown);
    // Drawn from the first picture on, while the keys still wait: the player sees which button Return will press
    // before it can, and never a key that acts on an unmarked button. The framework's own sign, a more saturated
    // fill, does not show on these grey buttons.
    drawKeyboardFocusMark (g, *this, getLocalBounds().toFloat());
}

void FullClientDialog::MessageBox::cancel()
{
    for (auto* button : buttons)
    {
        if (button->result == 0)
        {
            // The same way as a click, so Escape and a click on a button still answer only once between them.
            exitMessageBox (button);
            return;
        }
    }

    if (auto* dialog = findParentComponentOfClass<FullClientDialog>())
        dialog->postCommandMessage (closeCommandId);
}

//==============================================================================
namespace
{
void showBox (juce::Component* parent, const juce::String& text, juce::ModalComponentManager::Callback* callback,
              std::vector<std::pair<juce::String, int>> buttons, const juce::String& icon)
{
    if (parent == nullptr)
    {
        delete callback;
        return;
    }

    auto* box = new FullClientDialog::MessageBox (text, buttons, icon);
    box->callback.reset (callback);
    FullClientDialog::show (parent, IAppAdapter::getInstance()->getProductTitle(), box, {0.5f, true, false});
}
} // namespace

void FullClientDialog::showMessage (juce::Component* parent, const juce::String& message,
                                    juce::ModalComponentManager::Callback* callback, const juce::String& buttonText)
{
    showBox (parent, message, callback, {{buttonText, 1}}, IconGlyphs::warning);
}

void FullClientDialog::askUser (juce::Component* parent, const juce::String& question,
                                juce::ModalComponentManager::Callback* callback, const juce::String& confirmText)
{
    showBox (parent, question, callback, {{confirmText, 1}, {"Cancel", 0}}, IconGlyphs::question);
}
} // namespace cmn
