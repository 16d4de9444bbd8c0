#pragma once

#include "core/SettingsFile.h"
#include "standalone/WindowManagerHints.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>
#include <memory>
#include <optional>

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
    it; on, the window manager decorates it. A change of the setting re-creates the desktop window; nothing
    else does, so the window and the editor's OpenGL context live as long as the window does.

    The window's size limits are the editor's (its constrainer); the window manager is kept told them
    (WindowManagerSizeLimits), and a size it gives against them is taken back. A shell editor whose view keeps
    one size (the compact view) keeps the window at that size. The style flags stay the same whatever the view:
    the editor's own border resizer and the window manager do the resizing within those limits. A size change
    that comes from the editor (a view or scale change, an overlay that needs room) keeps the window on the
    work area of its display.

    Closing makes the processor forget its editor and ends the message loop; the application deletes the
    window afterwards.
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

    /** Moves the window into the work area of the display it overlaps most, where it is not wholly inside it
        already (a shown window that is neither full screen nor minimised). */
    void keepOnScreen();

    /** Gives the window manager the window's size limits: the constrainer's, or the present size while the
        editor's view keeps one size. */
    void updateWindowManagerSizeLimits();
    const WindowManagerSizeLimits& getWindowManagerSizeLimits() const noexcept { return sizeLimits; }

    /** Ends the message loop after a close; tests replace it to keep their own loop running. */
    std::function<void()> endMessageLoop = [] { juce::JUCEApplicationBase::quit(); };

    /** Runs a job on the message thread after a delay (the re-style after leaving full screen, the second look
        after a zoom); tests replace it to run the job when they choose. */
    std::function<void (int, std::function<void()>)> callAfterDelay = [] (int milliseconds, std::function<void()> job)
    { juce::Timer::callAfterDelay (milliseconds, std::move (job)); };

    /** Whether a key is held now; tests replace it to hold keys without a keyboard. */
    std::function<bool (int)> isKeyCurrentlyDown = [] (int keyCode)
    { return juce::KeyPress::isKeyCurrentlyDown (keyCode); };

    /** After leaving full screen with the own title bar, the own style comes back this much later, once the
        system has finished its own transition. */
    static constexpr int restyleDelayMs = 800;

    StndlPluginHolder& pluginHolder;

private:
    friend class StndlPluginClientWnd;

    /** What the title-bar buttons stand for: the look that made them, and whether the native title bar (which has
        none of its own) is used and asked for. */
    struct ButtonStyle
    {
        const juce::LookAndFeel* look = nullptr;
        bool nativeTitleBar = false;
        bool nativeSetting = false;

        bool operator== (const ButtonStyle& other) const noexcept
        {
            return look == other.look && nativeTitleBar == other.nativeTitleBar && nativeSetting == other.nativeSetting;
        }
    };

    /** Watches the title-bar button a press is held on while new buttons wait for its release. */
    struct HeldButtonWatcher : juce::MouseListener
    {
        explicit HeldButtonWatcher (StndlPluginFrameWnd& w)
            : window (w)
        {
        }
        ~HeldButtonWatcher() override;
        void watch (juce::Button& button);
        void mouseUp (const juce::MouseEvent&) override;

        StndlPluginFrameWnd& window;
        juce::Component::SafePointer<juce::Button> watched;
    };

    ButtonStyle wantedButtonStyle() const;
    std::array<juce::Button*, 3> getTitleBarButtons() const; // minimise, maximise, close; null where none
    juce::Button* heldTitleBarButton() const;

    std::shared_ptr<SettingsFile> settingsFile;
    std::optional<ButtonStyle> builtButtonStyle; // none until this class has built them (the base class's are not)
    HeldButtonWatcher heldButtonWatcher{*this};
    WindowManagerSizeLimits sizeLimits{*this};
    bool wasFullScreen = false;
    bool applyingStyle = false;
    StndlPluginClientWnd* clientWnd = nullptr;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StndlPluginFrameWnd)
};
} // namespace cmn
