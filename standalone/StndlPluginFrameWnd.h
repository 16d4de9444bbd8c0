#pragma once

#include "core/SettingsFile.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

namespace cmn
{
class StndlPluginHolder;
class StndlPluginFrameWnd;

/** The main window's content: holds the processor's editor, keeps the two the same size and owns the
    editor (the processor only remembers it weakly).
*/
class StndlPluginClientWnd : public juce::Component, private juce::ComponentListener
{
public:
    explicit StndlPluginClientWnd (StndlPluginFrameWnd& ownerWindow);
    ~StndlPluginClientWnd() override;

    void resized() override;

    /** The editor, or null once it has been deleted elsewhere. */
    juce::AudioProcessorEditor* getEditor() const noexcept { return editor.getComponent(); }

private:
    void componentMovedOrResized (juce::Component& component, bool wasMoved, bool wasResized) override;
    void componentBeingDeleted (juce::Component& component) override;

    /** The window borrows the editor's size limits; it gives them back when the editor goes. */
    void releaseEditorConstrainer();

    StndlPluginFrameWnd& owner;
    juce::Component::SafePointer<juce::AudioProcessorEditor> editor;
    juce::ComponentBoundsConstrainer* editorConstrainer = nullptr; // compared only: it dies with the editor
    bool resizingFromEditor = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StndlPluginClientWnd)
};

/** The stand-alone application's only top-level window, showing the processor's editor.

    Two title-bar styles, chosen by the global setting "native_window" (read through isNativeWindow):
    off (the default), the window has no framework title bar and no system frame and the editor fills
    it; on, the window manager decorates it. A change of the setting re-creates the desktop window.
    The window's size limits are the editor's, and so is the choice whether it can be resized at all. Closing makes the
   processor forget its editor and ends the message loop; the application deletes the window afterwards.
*/
class StndlPluginFrameWnd : public juce::DocumentWindow, public SettingsFile::Listener
{
public:
    explicit StndlPluginFrameWnd (StndlPluginHolder& holder);
    ~StndlPluginFrameWnd() override;

    void parentHierarchyChanged() override;
    void lookAndFeelChanged() override;
    bool keyStateChanged (bool isKeyDown) override;
    void resized() override;
    void activeWindowStatusChanged() override;
    int getDesktopWindowStyleFlags() const override;
    juce::BorderSize<int> getBorderThickness() override;
    void closeButtonPressed() override;
    void maximiseButtonPressed() override;

    void settingChanged (const juce::Identifier& name, const juce::var& value) override;

    StndlPluginClientWnd* getClientWnd() const noexcept { return clientWnd; }

    /** Style flags without the title bar, and the flag the native style adds. */
    static constexpr int ownTitleBarStyleFlags = 497;
    static constexpr int nativeTitleBarFlag = juce::ComponentPeer::windowHasTitleBar;

    /** Ends the message loop after a close; tests replace it to keep their own loop running. */
    std::function<void()> endMessageLoop = [] { juce::JUCEApplicationBase::quit(); };

    StndlPluginHolder& pluginHolder;

private:
    friend class StndlPluginClientWnd;

    /** Re-creates the desktop window when its resizable flag no longer matches the window's state. */
    void updateResizableFlag();

    std::shared_ptr<SettingsFile> settingsFile;
    bool wasFullScreen = false;
    bool applyingStyle = false;
    StndlPluginClientWnd* clientWnd = nullptr;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StndlPluginFrameWnd)
};
} // namespace cmn
