#include "standalone/StndlPluginFrameWnd.h"

#include "core/AppAdapter.h"
#include "core/NativeWindow.h"
#include "standalone/NativeTitleBar.h"
#include "standalone/StndlPluginHolder.h"

namespace cmn
{
//==============================================================================
StndlPluginClientWnd::StndlPluginClientWnd (StndlPluginFrameWnd& ownerWindow)
    : owner (ownerWindow)
{
    editor = owner.pluginHolder.processor->createEditorIfNeeded();

    if (auto* e = editor.getComponent())
    {
        editorConstrainer = e->getConstrainer();
        e->addComponentListener (this);
        componentMovedOrResized (*e, false, true);
        addAndMakeVisible (e);
        e->setAlwaysOnTop (true);
    }
}

StndlPluginClientWnd::~StndlPluginClientWnd()
{
    if (auto* e = editor.getComponent())
    {
        e->removeComponentListener (this);
        releaseEditorConstrainer();
        if (auto* processor = owner.pluginHolder.processor.get())
            processor->editorBeingDeleted (e);
        delete e;
    }
}

void StndlPluginClientWnd::componentBeingDeleted (juce::Component&)
{
    // The editor was deleted elsewhere (the processor deletes its editor when it goes). By now only its
    // Component part is left: its constrainer is gone already.
    releaseEditorConstrainer();
}

void StndlPluginClientWnd::releaseEditorConstrainer()
{
    if (editorConstrainer != nullptr && owner.getConstrainer() == editorConstrainer)
        owner.setConstrainer (nullptr);
    editorConstrainer = nullptr;
}

void StndlPluginClientWnd::componentMovedOrResized (juce::Component&, bool, bool)
{
    const juce::ScopedValueSetter<bool> following (resizingFromEditor, true);

    if (auto* e = editor.getComponent())
    {
        // The editor may be scaled by a transform: this component takes the size it shows at.
        const auto shown = getLocalArea (e, e->getLocalBounds());
        setSize (juce::jmax (0, shown.getWidth()), juce::jmax (0, shown.getHeight()));
    }
}

void StndlPluginClientWnd::resized()
{
    if (auto* e = editor.getComponent())
    {
        const auto inverse = e->getTransform().inverted();

        if (resizingFromEditor)
        {
            e->setTopLeftPosition (juce::Point<float> (0.0f, 0.0f).transformedBy (inverse).roundToInt());
        }
        else
        {
            e->setBoundsConstrained ({0, 0, juce::jmax (0, getWidth()), juce::jmax (0, getHeight())});
        }

        if (auto* top = getTopLevelComponent())
            top->repaint();
    }

    repaint();
}

//==============================================================================
StndlPluginFrameWnd::StndlPluginFrameWnd (StndlPluginHolder& holder)
    : juce::DocumentWindow (
          IAppAdapter::getInstance()->getProductTitle(),
          juce::LookAndFeel::getDefaultLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId),
          juce::DocumentWindow::allButtons, false)
    , pluginHolder (holder)
{
    // Resizable until the editor decides otherwise (a shell editor's compact view keeps one size).
    setResizable (true, false);

    // Added here rather than by the base class, so the desktop window gets this window's style flags.
    addToDesktop();
    setTitleBarHeight (0);

    settingsFile = SettingsFile::getInstance();
    settingsFile->addListener (this);

    clientWnd = new StndlPluginClientWnd (*this);
    setContentOwned (clientWnd, true);

    setNativeTitleBarTransparent (*this, true);

    parentHierarchyChanged();
}

StndlPluginFrameWnd::~StndlPluginFrameWnd()
{
    settingsFile->removeListener (this);
    clearContentComponent();
    clientWnd = nullptr;
}

void StndlPluginFrameWnd::parentHierarchyChanged()
{
    juce::DocumentWindow::parentHierarchyChanged();

    // Switching the title bar re-creates the desktop window, which reports a hierarchy change again
    // from inside this call; the outer call finishes the job.
    if (applyingStyle)
        return;

    const juce::ScopedValueSetter<bool> applying (applyingStyle, true);
    const auto native = isNativeWindow();

    if (clientWnd == nullptr)
        return;

    auto* e = clientWnd->getEditor();

    // Whether the window can be resized is the editor's choice (its normal view can, its compact view not).
    setUsingNativeTitleBar (native);

    if (e != nullptr && getConstrainer() != e->getConstrainer())
        setConstrainer (e->getConstrainer());

    setNativeTitleBarTransparent (*this, !native && !isFullScreen());

    lookAndFeelChanged();

    if (e != nullptr)
        e->resized();

    resized();
}

void StndlPluginFrameWnd::lookAndFeelChanged()
{
    juce::DocumentWindow::lookAndFeelChanged();

    // New title-bar buttons: the editor shows or hides them for its view.
    if (clientWnd != nullptr)
        if (auto* e = clientWnd->getEditor())
            e->resized();
}

bool StndlPluginFrameWnd::keyStateChanged (bool)
{
    // Command+W alone is the system's close-window shortcut; it must not reach the editor's key
    // listeners. (On Linux the command key is Control.)
    constexpr auto relevant = juce::ModifierKeys::shiftModifier | juce::ModifierKeys::ctrlModifier |
                              juce::ModifierKeys::altModifier | juce::ModifierKeys::commandModifier;
    const auto held = juce::ModifierKeys::currentModifiers.getRawFlags() & relevant;

    return juce::KeyPress::isKeyCurrentlyDown ('W') && held == juce::ModifierKeys::commandModifier;
}

void StndlPluginFrameWnd::resized()
{
    juce::ResizableWindow::resized();

    const auto fullScreen = isFullScreen();

    if (!isNativeWindow() && wasFullScreen && !fullScreen)
    {
        // Leaving full screen restores the system's titled frame; put the own style back once the
        // system has finished its transition.
        juce::Timer::callAfterDelay (800,
                                     [safe = juce::Component::SafePointer<StndlPluginFrameWnd> (this)]
                                     {
                                         if (safe != nullptr)
                                             safe->parentHierarchyChanged();
                                     });
    }

    wasFullScreen = fullScreen;
    updateResizableFlag();

    getLookAndFeel().positionDocumentWindowButtons (*this, 0, 7, getWidth() - 6, 23, getMinimiseButton(),
                                                    getMaximiseButton(), getCloseButton(), false);

    if (clientWnd != nullptr)
    {
        clientWnd->resized();
        clientWnd->repaint();

        juce::MessageManager::callAsync (
            [safe = juce::Component::SafePointer<juce::Component> (clientWnd)]
            {
                if (safe != nullptr && safe->isShowing())
                    safe->grabKeyboardFocus();
            });
    }
}

void StndlPluginFrameWnd::activeWindowStatusChanged()
{
    repaint();
}

int StndlPluginFrameWnd::getDesktopWindowStyleFlags() const
{
    auto styleFlags = ownTitleBarStyleFlags | (isNativeWindow() ? nativeTitleBarFlag : 0);

    // A window the editor keeps at one size (its compact view) tells the window manager so.
    if (!isResizable())
        styleFlags &= ~juce::ComponentPeer::windowIsResizable;

    return styleFlags;
}

void StndlPluginFrameWnd::updateResizableFlag()
{
    // The framework re-creates a natively titled window when its resizability changes; the own-titled one
    // gets the same here, once the change that asked for it has finished.
    auto* peer = getPeer();
    if (peer == nullptr || applyingStyle || isUsingNativeTitleBar())
        return;

    if (((peer->getStyleFlags() ^ getDesktopWindowStyleFlags()) & juce::ComponentPeer::windowIsResizable) == 0)
        return;

    juce::MessageManager::callAsync (
        [safe = juce::Component::SafePointer<StndlPluginFrameWnd> (this)]
        {
            auto* window = safe.getComponent();
            if (window == nullptr || window->getPeer() == nullptr)
                return;

            const auto wanted = window->getDesktopWindowStyleFlags();
            if (((window->getPeer()->getStyleFlags() ^ wanted) & juce::ComponentPeer::windowIsResizable) != 0)
                window->juce::Component::addToDesktop (wanted);
        });
}

juce::BorderSize<int> StndlPluginFrameWnd::getBorderThickness()
{
    return {};
}

void StndlPluginFrameWnd::closeButtonPressed()
{
    auto* e = clientWnd != nullptr ? clientWnd->getEditor() : nullptr;

    // Without an editor there is nothing to hand back, but the user still asked to quit.
    if (e == nullptr)
    {
        endMessageLoop();
        return;
    }

    auto& processor = e->processor;

    if (processor.getActiveEditor() == e)
    {
        processor.editorBeingDeleted (e);
        endMessageLoop();
    }
}

void StndlPluginFrameWnd::maximiseButtonPressed()
{
    setFullScreen (!isFullScreen());
    parentHierarchyChanged();
    resized();

    // A window manager may still answer the move-and-resize with a geometry it had queued before (the new place
    // with the old size), which the peer then takes over. Once that has settled, the full-screen area is asked
    // for again if the window is not filling it.
    if (isFullScreen())
        juce::Timer::callAfterDelay (
            300,
            [safe = juce::Component::SafePointer<StndlPluginFrameWnd> (this)]
            {
                auto* window = safe.getComponent();
                auto* peer = window != nullptr ? window->getPeer() : nullptr;
                if (peer == nullptr || !window->isFullScreen())
                    return;

                const auto area =
                    juce::Desktop::getInstance().getDisplays().getDisplayForRect (window->getScreenBounds())->userArea;
                if (window->getScreenBounds() != area)
                    peer->setBounds (area, true);
            });
}

void StndlPluginFrameWnd::settingChanged (const juce::Identifier& name, const juce::var&)
{
    if (name == juce::Identifier ("native_window") && isOnDesktop())
    {
        juce::Component::addToDesktop (getDesktopWindowStyleFlags());
        toFront (true);
    }
}
} // namespace cmn
