#pragma once

#include "core/SettingsFile.h"
#include "plugin/EditorServices.h"
#include "widgets/DisplayHost.h"
#include "widgets/render/RenderManager.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace cmn
{
class KrLook;
class PluginProcessor;

/** The editor shell product editors derive from: the shared look-and-feel with the stored colour theme, size
    limits (at least 800 x 600) through its own bounds constrainer, a tooltip window, the view built for the
    stored view mode, and the render manager that draws the live displays, attached while the editor is in a
    window on the desktop.

    The editor holds the process-wide cmn::KrLook for its whole life and installs it as JUCE's default
    look-and-feel, so every widget draws through it; it applies the theme named by "theme_name" when it is
    built and whenever that setting changes.
*/
class PluginEditor : public juce::AudioProcessorEditor,
                     public IDialogHost,
                     public DisplayHost,
                     public SettingsFile::Listener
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
    void parentHierarchyChanged() override;

    PluginProcessor& getPluginProcessor() noexcept override { return pluginProcessor; }
    RenderManager& getRenderManager() noexcept override { return *renderManager; }
    juce::Component& getDisplayRoot() noexcept override { return *this; }

    // The processor's messages, questions and dialogs, shown as overlays over the whole editor.
    void showOverlayDialog (const juce::String& title, juce::Component* content, bool showDismissButton,
                            bool closeOnClickOutside) override;
    void showMessageBox (const juce::String& message, juce::ModalComponentManager::Callback* callback,
                         const juce::String& buttonText) override;
    void showQuestionBox (const juce::String& question, juce::ModalComponentManager::Callback* callback,
                          const juce::String& confirmText) override;

    /** Applies the stored theme of that name to the shared look, sets the default font and tells the
        editor's components. A name without stored theme is replaced by the first active theme's. Without
        force nothing happens when the theme equals the current one. Message thread only.
    */
    void setTheme (juce::String& themeName, bool force);

    /** Applies a changed "theme_name". */
    void settingChanged (const juce::Identifier& name, const juce::var& value) override;

    static constexpr int minimumWidth = 800, minimumHeight = 600;

protected:
    /** Attaches the render manager to the editor, or in the stand-alone application to its window (so the
        context covers the whole window); detaches it once the editor is in no window on the desktop. */
    void updateRenderManagerAttachment();

    std::shared_ptr<KrLook> sharedLook;
    PluginProcessor& pluginProcessor;
    // Before every display: they unregister from it when they go.
    std::unique_ptr<RenderManager> renderManager = std::make_unique<RenderManager>();
    juce::ComponentBoundsConstrainer constrainer;
    juce::TooltipWindow tooltipWindow{this};
    int viewMode = 0;

private:
    void applyStoredTheme();

    std::shared_ptr<SettingsFile> settingsFile;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PluginEditor)
};
} // namespace cmn
