#include "standalone/StndlPluginFrameWnd.h"

#include "core/AppAdapter.h"
#include "core/NativeWindow.h"
#include "editor/PluginEditor.h"
#include "standalone/NativeTitleBar.h"
#include "standalone/StndlPluginHolder.h"
#include "standalone/WindowPlacement.h"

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
        const auto before = getBounds();
        setSize (juce::jmax (0, shown.getWidth()), juce::jmax (0, shown.getHeight()));

        // The editor asked for a new size (a view or scale change, an overlay that needs room): the window that
        // grew with it stays on the screen. A size the window itself was given comes back here unchanged.
        if (getBounds() != before)
            owner.keepOnScreen();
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
    // No framework resizers: the editor's border resizer or the window manager's frame resizes the window, within
    // the editor's limits (set before the title-bar style, which would re-create a natively titled window).
    setResizable (false, false);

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

    // The buttons may have been built before the content came: they stand above it.
    if (auto* content = getContentComponent())
        for (auto* button : getTitleBarButtons())
            if (button != nullptr && getIndexOfChildComponent (button) < getIndexOfChildComponent (content))
                button->toFront (false);

    if (e != nullptr)
        e->resized();

    resized();
    updateWindowManagerSizeLimits();
}

void StndlPluginFrameWnd::lookAndFeelChanged()
{
    // The framework builds the title-bar buttons anew for every hierarchy change and re-style. A button replaced
    // under the pointer loses the press held on it, so they are built only when they would come out different, and
    // never while a press is held on one: the new ones come once it is released.
    const auto wanted = wantedButtonStyle();
    auto* held = builtButtonStyle == wanted ? nullptr : heldTitleBarButton();

    if (builtButtonStyle == wanted || held != nullptr)
    {
        if (held != nullptr)
            heldButtonWatcher.watch (*held);

        activeWindowStatusChanged();
        juce::ResizableWindow::lookAndFeelChanged();
        return;
    }

    juce::DocumentWindow::lookAndFeelChanged();
    builtButtonStyle = wanted;

    // New title-bar buttons: the editor shows or hides them for its view.
    if (clientWnd != nullptr)
        if (auto* e = clientWnd->getEditor())
            e->resized();
}

StndlPluginFrameWnd::ButtonStyle StndlPluginFrameWnd::wantedButtonStyle() const
{
    return {&getLookAndFeel(), isUsingNativeTitleBar(), isNativeWindow()};
}

std::array<juce::Button*, 3> StndlPluginFrameWnd::getTitleBarButtons() const
{
    return {getMinimiseButton(), getMaximiseButton(), getCloseButton()};
}

juce::Button* StndlPluginFrameWnd::heldTitleBarButton() const
{
    for (auto* button : getTitleBarButtons())
        if (button != nullptr && button->isMouseButtonDown())
            return button;
    return nullptr;
}

StndlPluginFrameWnd::HeldButtonWatcher::~HeldButtonWatcher()
{
    if (auto* button = watched.getComponent())
        button->removeMouseListener (this);
}

void StndlPluginFrameWnd::HeldButtonWatcher::watch (juce::Button& button)
{
    if (watched.getComponent() == &button)
        return;

    if (auto* previous = watched.getComponent())
        previous->removeMouseListener (this);

    watched = &button;
    button.addMouseListener (this, false);
}

void StndlPluginFrameWnd::HeldButtonWatcher::mouseUp (const juce::MouseEvent&)
{
    if (auto* button = watched.getComponent())
        button->removeMouseListener (this);
    watched = nullptr;

    // The button is still in the middle of its release (and of the click it makes): the new buttons come after it.
    juce::MessageManager::callAsync (
        [safe = juce::Component::SafePointer<StndlPluginFrameWnd> (&window)]
        {
            if (safe != nullptr)
                safe->lookAndFeelChanged();
        });
}

bool StndlPluginFrameWnd::keyStateChanged (bool)
{
    // Command+W alone is the system's close-window shortcut; it must not reach the editor's key
    // listeners. (On Linux the command key is Control.)
    constexpr auto relevant = juce::ModifierKeys::shiftModifier | juce::ModifierKeys::ctrlModifier |
                              juce::ModifierKeys::altModifier | juce::ModifierKeys::commandModifier;
    const auto held = juce::ModifierKeys::currentModifiers.getRawFlags() & relevant;

    return isKeyCurrentlyDown ('W') && held == juce::ModifierKeys::commandModifier;
}

void StndlPluginFrameWnd::resized()
{
    juce::ResizableWindow::resized();

    const auto fullScreen = isFullScreen();

    if (!isNativeWindow() && wasFullScreen && !fullScreen)
    {
        // Leaving full screen restores the system's titled frame; put the own style back once the
        // system has finished its transition.
        callAfterDelay (restyleDelayMs,
                        [safe = juce::Component::SafePointer<StndlPluginFrameWnd> (this)]
                        {
                            if (safe != nullptr)
                                safe->parentHierarchyChanged();
                        });
    }

    wasFullScreen = fullScreen;

    // The limits may have changed with the size (a change of view).
    updateWindowManagerSizeLimits();

    // The hints are a request: a window manager that resized the window before it read them, or after the
    // framework had replaced them, gets the nearest size within the limits back.
    if (auto* limits = getConstrainer(); limits != nullptr && !fullScreen && !isMinimised())
    {
        if (getWidth() < limits->getMinimumWidth() || getHeight() < limits->getMinimumHeight() ||
            getWidth() > limits->getMaximumWidth() || getHeight() > limits->getMaximumHeight())
        {
            juce::MessageManager::callAsync (
                [safe = juce::Component::SafePointer<StndlPluginFrameWnd> (this)]
                {
                    if (auto* window = safe.getComponent(); window != nullptr && !window->isFullScreen())
                        window->setBoundsConstrained (window->getBounds());
                });
        }
    }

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
    // The same in every view: a change would re-create the desktop window and, with it, the editor's OpenGL
    // context. Whether the window can be resized is the size limits' matter.
    return ownTitleBarStyleFlags | (isNativeWindow() ? nativeTitleBarFlag : 0);
}

void StndlPluginFrameWnd::keepOnScreen()
{
    if (!isOnDesktop() || !isVisible() || isFullScreen() || isMinimised())
        return;

    if (const auto place = keepWindowOnDisplay (getBounds(), getDesktopDisplayAreas());
        place.has_value() && *place != getPosition())
        setTopLeftPosition (*place);
}

void StndlPluginFrameWnd::updateWindowManagerSizeLimits()
{
    if (getPeer() == nullptr)
        return;

    auto* limits = getConstrainer();
    if (limits == nullptr)
        return;

    auto* shell = clientWnd != nullptr ? dynamic_cast<PluginEditor*> (clientWnd->getEditor()) : nullptr;

    if (shell != nullptr && shell->hasFixedSize())
        sizeLimits.setLimits ({getWidth(), getHeight()}, {getWidth(), getHeight()});
    else
        sizeLimits.setLimits ({limits->getMinimumWidth(), limits->getMinimumHeight()},
                              {limits->getMaximumWidth(), limits->getMaximumHeight()});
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
        callAfterDelay (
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
        updateWindowManagerSizeLimits();
    }
}
} // namespace cmn
