/*
 * Runs the bar at the top of the editor: menu, undo and redo, the A/B state buttons, the preset
 * bar, and the view and scale buttons, and it moves the standalone window when dragged. Clicks go
 * out to the editor, the processor or its preset manager, some of them through a posted message so
 * that the click handler has returned first. Button states come back through updateButtons(),
 * which runs whenever the undo manager reports a change. resized() centres the preset bar and
 * spreads the button groups in the space on both sides. The mouse handlers share the dragging and
 * zoomed flags, set on the press and read during the drag.
 */
#include "editor/PluginToolbar.h"

#include "core/EmbeddedResources.h"
#include "core/FloatCompare.h"
#include "core/NativeWindow.h"
#include "editor/PluginEditor.h"
#include "editor/PluginSidePanel.h"
#include "look/IconGlyphs.h"
#include "look/MainToolbarButton.h"
#include "look/SecondPress.h"
#include "look/WindowMovability.h"
#include "plugin/PluginProcessor.h"
#include "presets/PresetManager.h"
#include "presets/ProductPresetManager.h"
#include "widgets/EmbeddedImages.h"
#include "widgets/ProductPresetsComp.h"

#include <cmath>

namespace cmn
{
namespace
{
const juce::String abTooltip ("Switch between two plug-in states");
const juce::String syncTooltip ("Sync settings between two plug-in states");

/** Peer coordinates are the component's scaled by the global scale factor. */
juce::Rectangle<int> toPeerArea (juce::Rectangle<int> area)
{
    // Rounds outwards, so the result covers the whole scaled area: x 10 to 111 at a scale of 1.25
    // is 12.5 to 138.75 and becomes 12 to 139.
    const auto scale = juce::Desktop::getInstance().getGlobalScaleFactor();
    return (area.toFloat() * scale).getSmallestIntegerContainer();
}

int floorToInt (double value)
{
    // Written as a negated comparison so that NaN ends up here too. Casting a double outside the
    // int range is undefined, hence the limits at both ends; floor also takes -0.5 to -1, where a
    // plain cast would give 0.
    if (!(value > (double) std::numeric_limits<int>::min()))
        return std::numeric_limits<int>::min();
    return (int) juce::jmin (std::floor (value), (double) std::numeric_limits<int>::max());
}
} // namespace

//==============================================================================
void dragWindowByMouse (juce::Point<int> dragStart, juce::Component* window, const juce::MouseEvent& e)
{
    if (window == nullptr)
        return;

    auto* peer = window->getPeer();
    auto* top = window->getTopLevelComponent();
    if (peer == nullptr || top == nullptr || !isNativeWindowMovable (*top))
        return;

    // The new position keeps the grabbed point under the pointer: window position plus the
    // pointer's place in the window, minus the place first pressed. A window at x = 100, grabbed
    // at 20 with the pointer now at 35, goes to 115; at a scale of 1.25 the peer gets 143.75,
    // floored to 143.
    const auto p = window->getBounds().getPosition();
    const auto peerBounds = peer->getBounds();
    const auto q = window->getLocalPoint (nullptr, e.source.getScreenPosition()).roundToInt();
    const auto scale = (double) juce::Desktop::getInstance().getGlobalScaleFactor();

    const auto nx = floorToInt ((double) (q.x + p.x - dragStart.x) * scale);
    const auto ny = floorToInt ((double) (q.y + p.y - dragStart.y) * scale);
    // The size is taken from the peer itself and handed back unscaled, so dragging cannot change
    // it through rounding.
    peer->setBounds ({nx, ny, peerBounds.getWidth(), peerBounds.getHeight()}, false);
}

//==============================================================================
void PluginToolbar::InputMutedButtonLF::drawDrawableButton (juce::Graphics& g, juce::DrawableButton& button,
                                                            bool highlighted, bool down)
{
    // Pressed wins over highlighted, since a pressed button is normally under the pointer as well.
    // Only the red box is drawn here; the button's picture is a child component and appears on top
    // of it.
    auto colour = juce::Colour (0xffff0000);
    if (down)
        colour = colour.darker (0.4f);
    else if (highlighted)
        colour = colour.brighter (0.4f);

    const auto area = button.getLocalBounds().toFloat();
    g.setColour (colour);
    juce::Path box;
    box.addRoundedRectangle (area.getX(), area.getY(), area.getWidth(), area.getHeight(), area.getWidth() / 8.0f,
                             area.getHeight() / 8.0f, true, true, true, true);
    g.fillPath (box);
}

//==============================================================================
PluginToolbar::PluginToolbar (PluginEditor& owner)
    : editor (owner)
{
    // An opaque component promises to cover its whole area, so paint() has to start by filling it.
    setOpaque (true);
    // A click on the bar, or on a button of it that takes no keys, takes the keys from the control that had them
    // (the framework would leave them with a control inside the bar); the bar passes every key on to the editor.
    setWantsKeyboardFocus (true);

    auto& processor = editor.getPluginProcessor();

    addButton (mainMenuButton, IconGlyphs::mainMenu, "Main menu", 1.5f).onClick = [this]
    {
        if (auto* panel = editor.getSidePanel())
        {
            panel->setOpen (true);
            editor.resized(); // the window's own buttons give way to the menu
        }
    };

    auto postToUndoManager = [this] (bool redo)
    {
        // Posted, so the undo or redo runs after the click has been handled. The editor may be
        // gone by then; the safe pointer turns that case into nothing.
        juce::MessageManager::callAsync (
            [safe = juce::Component::SafePointer<PluginEditor> (&editor), redo]
            {
                if (auto* e = safe.getComponent())
                    e->getPluginProcessor().undoOrRedo (redo);
            });
    };

    addButton (undoButton, IconGlyphs::undo, {}, 1.5f).onClick = [postToUndoManager] { postToUndoManager (false); };
    undoButton->isUndoButton = true;
    addButton (redoButton, IconGlyphs::redo, {}, 1.5f).onClick = [postToUndoManager] { postToUndoManager (true); };
    redoButton->isRedoButton = true;

    auto switchTo = [&processor] (MainToolbarButton& button)
    {
        // switchABStates() is not told which slot to go to, so without this test a click on the
        // slot already active would leave it.
        if (!button.getToggleState())
            if (auto* presets = processor.getPresetManager())
                presets->switchABStates();
    };
    addButton (stateAButton, IconGlyphs::stateA, abTooltip, 1.5f).onClick = [this, switchTo]
    { switchTo (*stateAButton); };
    addButton (stateBButton, IconGlyphs::stateB, abTooltip, 1.5f).onClick = [this, switchTo]
    { switchTo (*stateBButton); };

    auto sync = [&processor]
    {
        if (auto* presets = processor.getPresetManager())
            presets->syncABStates();
    };
    // Both buttons run the same call, which takes no direction. Only one of them is shown at a
    // time, chosen by the active slot, so the picture matches the slot in use.
    addButton (copyAButton, IconGlyphs::syncAToB, syncTooltip, 2.0f).onClick = sync;
    addButton (copyBButton, IconGlyphs::syncBToA, syncTooltip, 2.0f).onClick = sync;

    // The product's preset bar on the processor's preset manager; an empty place for a processor without one.
    if (auto* presets = dynamic_cast<pdb::PresetManager*> (processor.getPresetManager()))
        presetBar = std::make_unique<pdb::PresetsComp> (*presets);
    else
        presetBar = std::make_unique<juce::Component> ("presetBar");
    addAndMakeVisible (*presetBar);

    // The other view lays out other things under the pointer, at its own scale: the second press of a double click
    // lands on nothing, neither switching back nor opening what came to lie at the spot (the preset menu). Caught
    // at once and again in the new view, where the spot is then.
    auto toggleView = [this]
    {
        catchSecondPress (*this);
        juce::MessageManager::callAsync (
            [safe = juce::Component::SafePointer<PluginToolbar> (this)]
            {
                if (auto* toolbar = safe.getComponent())
                {
                    auto& shell = toolbar->editor;
                    // The view is read when the message runs, not when the button was clicked. The
                    // switch also hides the very button that was clicked, so it waits until that
                    // button's handler is done.
                    shell.setCompactView (!toolbar->isCompactView());
                    catchSecondPress (shell);
                }
            });
    };
    addButton (compactViewButton, IconGlyphs::compactView, "Switching to compact view", 1.5f).onClick = toggleView;
    addButton (normalViewButton, IconGlyphs::normalView, "Switching to normal view", 1.5f).onClick = toggleView;
    addButton (scaleButton, IconGlyphs::scale, "Set scale factor", 1.5f).onClick = [this] { showScaleMenu(); };

    inputMutedIndicator = std::make_unique<juce::DrawableButton> ("inputMuted", juce::DrawableButton::ImageFitted);
    if (auto plug = loadSvgResource (ResourceIds::cablePlugIcon))
    {
        // The source picture is black and would be hard to see on the red box, so it is turned
        // white before it is used for the button's states. setImages() makes its own copies, so
        // plug may go at the end of this block.
        plug->replaceColour (juce::Colours::black, juce::Colours::white);
        inputMutedIndicator->setImages (plug.get(), plug.get(), plug.get(), plug.get(), plug.get());
    }
    inputMutedIndicator->setTooltip ("Audio input is muted to avoid feedback loop...");
    inputMutedIndicator->onClick = [] { juce::MessageManager::callAsync ([] {}); };
    // Added hidden. Being added after the view buttons, it lies in front of them when shown, as
    // resized() gives it the same bounds.
    addChildComponent (*inputMutedIndicator);
    indicatorLook = std::make_unique<InputMutedButtonLF>();
    inputMutedIndicator->setLookAndFeel (indicatorLook.get());

    // The listener only hears of later changes, so the callback is run once by hand to set the
    // first button states. All the buttons it touches have to exist by now.
    processor.undoManager.addChangeListener (this);
    changeListenerCallback (&processor.undoManager);
}

PluginToolbar::~PluginToolbar()
{
    // The undo manager belongs to the processor, which outlives the editor, so it must not keep a
    // pointer to this toolbar.
    editor.getPluginProcessor().undoManager.removeChangeListener (this);
    // A component does not own its look, and JUCE requires the look to be detached before it is
    // destroyed.
    inputMutedIndicator->setLookAndFeel (nullptr);
}

MainToolbarButton& PluginToolbar::addButton (std::unique_ptr<MainToolbarButton>& button, const juce::String& glyph,
                                             const juce::String& tooltip, float glyphScale)
{
    button = std::make_unique<MainToolbarButton>();
    button->setButtonText (glyph);
    button->setTooltip (tooltip);
    button->glyphScale = glyphScale;
    addAndMakeVisible (*button);
    return *button;
}

bool PluginToolbar::isCompactView() const
{
    return editor.isCompactView();
}

bool PluginToolbar::isWindowFullScreen() const
{
    // There is no standalone window when a host shows the editor, and the answer is then false.
    // Otherwise any of three signs will do: a full-screen peer, kiosk mode, or a maximise button
    // that is switched on.
    auto* window = editor.findStandaloneWindow();
    if (window == nullptr)
        return false;

    if (auto* peer = window->getPeer())
        if (peer->isFullScreen() || juce::Desktop::getInstance().getKioskModeComponent() == window)
            return true;

    auto* zoom = window->getMaximiseButton();
    return zoom != nullptr && zoom->getToggleState();
}

//==============================================================================
void PluginToolbar::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    if (source == &editor.getPluginProcessor().undoManager)
        updateButtons();
}

void PluginToolbar::updateButtons()
{
    auto& processor = editor.getPluginProcessor();
    undoButton->setEnabled (processor.undoManager.canUndo());
    redoButton->setEnabled (processor.undoManager.canRedo());

    auto* presets = processor.getPresetManager();
    // True means slot B. Without a preset manager, A counts as active.
    const auto b = presets != nullptr && presets->getActiveSlot();
    // No notification, because JUCE would treat it as a click: the button being switched off would
    // pass the toggle test in its own handler and switch the slots again.
    stateAButton->setToggleState (!b, juce::dontSendNotification);
    stateBButton->setToggleState (b, juce::dontSendNotification);
    copyAButton->setVisible (!b);
    copyBButton->setVisible (b);
}

//==============================================================================
void PluginToolbar::showScaleMenu()
{
    // Kept for the callback, so the choice is compared with the scale that was ticked when the
    // menu opened.
    const auto current = juce::Desktop::getInstance().getGlobalScaleFactor();
    static const char* const names[] = {"75%", "100%", "125%", "150%"};

    // A scale whose window would not fit the work area is not offered (the smallest always is).
    juce::PopupMenu menu;
    // Item ids are i + 1, since a result of 0 means the menu was dismissed. The names have to stay
    // in the same order as compactViewScales, which applyScaleMenuResult() indexes with result -
    // 1.
    for (int i = 0; i < 4; ++i)
        menu.addItem (i + 1, names[i], i == 0 || editor.doesCompactViewFit (compactViewScales[i]),
                      krm::approximatelyEqual (current, compactViewScales[i]));

    menu.showMenuAsync (juce::PopupMenu::Options().withParentComponent (&editor).withTargetComponent (*scaleButton),
                        [safe = juce::Component::SafePointer<PluginToolbar> (this), current] (int result)
                        {
                            if (auto* toolbar = safe.getComponent())
                                toolbar->applyScaleMenuResult (result, current);
                        });
}

void PluginToolbar::applyScaleMenuResult (int result, float scaleWhenShown)
{
    if (result < 1 || result > 4)
        return;

    const auto factor = compactViewScales[result - 1];
    if (krm::approximatelyEqual (factor, scaleWhenShown))
        return;

    editor.setCompactViewScale (factor);
}

//==============================================================================
void PluginToolbar::paint (juce::Graphics& g)
{
    g.fillAll (findColour (toolbarBackground));
    g.setColour (findColour (outline));
    g.fillRect (0, getHeight() - 1, getWidth(), juce::jmin (getHeight(), 1));
}

void PluginToolbar::resized()
{
    const auto w = getWidth(), h = getHeight();
    // A slot and its gap always add up to 46 px: at h = 36 they are 41 and 5. A taller bar gets
    // wider buttons and narrower gaps.
    const auto slot = h + 5, gap = 41 - h;

    mainMenuButton->setBounds (0, 0, juce::jmin (w, slot), h);
    const auto x0 = juce::jmin (w, slot) + juce::jmin (w - juce::jmin (w, slot), gap);

    // Five slots on the left (copy A and copy B share one), two on the right (the view buttons share one).
    const auto leftWidth = 5 * (slot + gap);
    const auto rightWidth = 2 * (slot + gap);

    // The preset bar is centred, so the tighter side sets half its width. With w = 1200 and h =
    // 36, x0 is 46 and the sides leave 600 - 92 = 508 and 600 - 276 = 324; twice 324 is over the
    // limit, so the width is 460 and presetX is 370.
    const auto presetWidth = juce::jmin (2 * juce::jmin (w - w / 2 - rightWidth, w / 2 - (x0 + leftWidth)), 460);
    const auto presetX = (w - presetWidth) / 2;

    // Centres the left group between the menu button and the preset bar. In the same example it
    // starts at 46 + (370 - 46 - 230) / 2 = 93, and the buttons follow at 93, 139, 185, 231 and
    // 277.
    auto x = x0 + (presetX - x0 - leftWidth) / 2;
    auto remaining = leftWidth;
    for (auto* button : {undoButton.get(), redoButton.get(), stateAButton.get(), stateBButton.get(), copyAButton.get()})
    {
        const auto bw = juce::jmin (remaining, slot);
        button->setBounds (x, 0, bw, h);
        if (button == copyAButton.get())
            copyBButton->setBounds (x, 0, bw, h);
        remaining -= bw;
        const auto g = juce::jmin (remaining, gap);
        remaining -= g;
        x += bw + g;
    }

    auto* presets = editor.getPluginProcessor().getPresetManager();
    const auto b = presets != nullptr && presets->getActiveSlot();
    // The same rule as in updateButtons(); the two places have to change together.
    copyAButton->setVisible (!b);
    copyBButton->setVisible (b);

    const auto compact = isCompactView();
    // Centres the right group in the space after the preset bar: 830 + (1200 - 92 - 830) / 2 =
    // 969. Buttons are then placed from its right end, with r as the width still free.
    const auto rightX = presetX + presetWidth + (w - rightWidth - (presetX + presetWidth)) / 2;
    auto r = rightWidth;

    scaleButton->setVisible (compact);
    if (compact)
    {
        const auto bw = juce::jmin (r, slot);
        scaleButton->setBounds (rightX + r - bw, 0, bw, h);
        // In compact view the scale button takes the outer slot, at 1020 in the example, and the
        // view button moves in to 974. In normal view the view button has 1020 itself.
        r -= bw + juce::jmin (r - bw, gap);
    }

    const auto bw = juce::jmin (r, slot);
    const auto viewButtonBounds = juce::Rectangle<int> (rightX + r - bw, 0, bw, h);
    const auto fullScreen = isWindowFullScreen();
    compactViewButton->setBounds (viewButtonBounds);
    normalViewButton->setBounds (viewButtonBounds);
    // At most one view button shows, and neither does while the window fills the screen.
    compactViewButton->setVisible (!fullScreen && !compact);
    normalViewButton->setVisible (!fullScreen && compact);

    // Bounds are set only while it is visible, so showing it later calls for another resized().
    if (inputMutedIndicator->isVisible())
        inputMutedIndicator->setBounds (viewButtonBounds);

    // The computed width turns negative once half the bar is narrower than the menu and the left
    // group: w = 500 at h = 36 gives 2 * (250 - 276) = -52. The clamp makes that an empty preset
    // bar.
    presetBar->setBounds (presetX, 2, juce::jmax (presetWidth, 0), juce::jmax (h - 4, 0));
}

//==============================================================================
void PluginToolbar::mouseDown (const juce::MouseEvent& e)
{
    if (!e.mods.isLeftButtonDown())
        return;

    auto* window = editor.findStandaloneWindow();
    if (window == nullptr)
        return;

    if (!isCompactView() && isOwnDoubleClick (e))
    {
        // The second press of a double click must not also begin a drag.
        dragging = false;
        auto* top = getTopLevelComponent();
        auto* peer = top != nullptr ? top->getPeer() : nullptr;
        if (peer == nullptr)
            return;

        if (!zoomed)
        {
            // Saved in component coordinates before the peer is resized, and converted by
            // toPeerArea() only on the way back.
            savedWindowBounds = top->getBounds();
            peer->setBounds (toPeerArea (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay()->userArea),
                             false);
            zoomed = true;
        }
        else
        {
            peer->setBounds (toPeerArea (savedWindowBounds), false);
            zoomed = false;
        }
        return;
    }

    dragging = false;
    if (isNativeWindow())
        return;

    // Converted to window coordinates, because dragWindowByMouse() compares it with the pointer's
    // place in the window, not in the toolbar.
    dragStart = e.getEventRelativeTo (window).getMouseDownPosition().roundToInt();
    dragging = true;
}

void PluginToolbar::mouseDrag (const juce::MouseEvent& e)
{
    // A zoomed window stays put until another double click restores it. The dragging flag holds
    // back drags whose press did not qualify, such as one with another mouse button.
    if (zoomed || !dragging)
        return;

    if (auto* window = editor.findStandaloneWindow(); window != nullptr && !isNativeWindow())
        dragWindowByMouse (dragStart, window, e.getEventRelativeTo (window));
}

void PluginToolbar::mouseUp (const juce::MouseEvent&)
{
    dragging = false;
}
} // namespace cmn
