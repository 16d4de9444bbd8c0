#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace cmn
{
/** What the processor asks of its editor when something must be shown to the user: the editor shell
    implements it with its overlay dialogs, so the processor never needs to know a dialog class.
    Message thread only. */
class IDialogHost
{
public:
    virtual ~IDialogHost() = default;

    /** Shows the content (owned by the dialog from then on) as a modal overlay. */
    virtual void showOverlayDialog (const juce::String& title, juce::Component* content, bool showDismissButton,
                                    bool closeOnClickOutside) = 0;

    /** A one-button message box; the callback (owned from then on, may be null) hears 1. */
    virtual void showMessageBox (const juce::String& message, juce::ModalComponentManager::Callback* callback,
                                 const juce::String& buttonText) = 0;

    /** A question box; the callback (owned from then on, may be null) hears 1 for confirm, 0 otherwise. */
    virtual void showQuestionBox (const juce::String& question, juce::ModalComponentManager::Callback* callback,
                                  const juce::String& confirmText) = 0;
};

/** How controls bind to the processor's parameters: the processor makes the attachment, so a product can
    route some ids elsewhere (the product's panel ids go to forwarded effect parameters). The caller owns
    what is returned; an id the processor does not have gives an attachment to nothing. Message thread. */
class IParamAttachmentFactory
{
public:
    virtual ~IParamAttachmentFactory() = default;

    virtual juce::AudioProcessorValueTreeState::SliderAttachment* createSliderAttachment (const juce::String& id,
                                                                                          juce::Slider& slider) = 0;
    virtual juce::AudioProcessorValueTreeState::ButtonAttachment* createButtonAttachment (const juce::String& id,
                                                                                          juce::Button& button) = 0;
};
} // namespace cmn
