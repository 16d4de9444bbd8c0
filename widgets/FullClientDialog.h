#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace cmn
{
/** A modal overlay inside a parent component (normally the editor): dims the parent and shows one content
    component on a rounded panel, with an optional Dismiss button. Owned by its modal callback, so callers
    may drop the returned pointer. Message thread only. */
class FullClientDialog : public juce::Component
{
public:
    struct Options
    {
        float backgroundAlpha = 0.5f;
        bool dismissable = true;
        bool closeOnClickOutside = false;
    };

    /** Posting this command to a dialog closes it. */
    static constexpr int closeCommandId = 0x3E93FE4B;

    static juce::Component::SafePointer<FullClientDialog> show (juce::Component* parent, const juce::String& title,
                                                                juce::Component* content, const Options& options);

    static juce::Component::SafePointer<FullClientDialog> show (juce::Component* parent, const juce::String& title,
                                                                juce::Component* content, bool dismissable,
                                                                bool closeOnClickOutside, float backgroundAlpha)
    {
        return show (parent, title, content, Options{backgroundAlpha, dismissable, closeOnClickOutside});
    }

    /** A one-button message box titled with the product title; the button reports 1 to the callback. */
    static void showMessage (juce::Component* parent, const juce::String& message,
                             juce::ModalComponentManager::Callback* callback, const juce::String& buttonText);

    /** A question box: the confirm button reports 1, "Cancel" reports 0. */
    static void askUser (juce::Component* parent, const juce::String& question,
                         juce::ModalComponentManager::Callback* callback, const juce::String& confirmText);

    ~FullClientDialog() override;

    void paint (juce::Graphics& g) override;
    void resized() override;
    void mouseDown (const juce::MouseEvent& e) override;
    bool keyPressed (const juce::KeyPress& key) override;
    void handleCommandMessage (int commandId) override;
    void inputAttemptWhenModal() override;

    juce::Component* getContent() const noexcept { return content.get(); }

private:
    FullClientDialog (juce::Component* parent, const juce::String& title, juce::Component* content,
                      const Options& options);

    juce::Rectangle<int> getPanelBounds() const;

    class Callback;
    juce::Component* parent;
    std::unique_ptr<juce::Component> content;
    std::unique_ptr<juce::TextButton> dismissButton;
    Options options;
    bool armed = false;

    JUCE_DECLARE_NON_COPYABLE (FullClientDialog)
};
} // namespace cmn
