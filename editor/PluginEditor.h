#pragma once

#include "plugin/EditorServices.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

namespace cmn
{
class PluginProcessor;

/** The editor shell product editors derive from: size limits (at least 800 x 600) through its own
    bounds constrainer, a tooltip window, and the view built for the stored view mode. */
class PluginEditor : public juce::AudioProcessorEditor, public IDialogHost
{
public:
    explicit PluginEditor (PluginProcessor& processor);
    ~PluginEditor() override;

    /** The editor's size when the processor has none stored. */
    virtual juce::Point<int> getDefaultSize() const { return {1200, 800}; }

    /** (Re)builds the content for the stored "view_mode" (0 normal, 1 compact). */
    virtual void updateViewMode();

    int getViewMode() const noexcept { return viewMode; }

    void paint (juce::Graphics& g) override;

    PluginProcessor& getPluginProcessor() noexcept { return pluginProcessor; }

    // The processor's messages, questions and dialogs, shown as overlays over the whole editor.
    void showOverlayDialog (const juce::String& title, juce::Component* content, bool showDismissButton,
                            bool closeOnClickOutside) override;
    void showMessageBox (const juce::String& message, juce::ModalComponentManager::Callback* callback,
                         const juce::String& buttonText) override;
    void showQuestionBox (const juce::String& question, juce::ModalComponentManager::Callback* callback,
                          const juce::String& confirmText) override;

    static constexpr int minimumWidth = 800, minimumHeight = 600;

protected:
    PluginProcessor& pluginProcessor;
    juce::ComponentBoundsConstrainer constrainer;
    juce::TooltipWindow tooltipWindow{this};
    int viewMode = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PluginEditor)
};
} // namespace cmn
