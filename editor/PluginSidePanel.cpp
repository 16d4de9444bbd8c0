/*
 * Runs a panel that slides in from the left or right edge of its parent component, with an
 * optional dark overlay behind it that closes it on a click; a plain right-hand panel and a helper
 * for recoloured icon buttons follow. The sliding panel takes its parent as host in
 * parentHierarchyChanged, and until then setOpen does nothing. setOpen starts the slide, and
 * changeListenerCallback finishes it: it settles the overlay, reports the new state and hides a
 * closed panel. Global mouse events also let the panel be dragged shut.
 */
#include "editor/PluginSidePanel.h"

#include "core/EmbeddedResources.h"
#include "editor/PluginEditor.h"
#include "look/Fonts.h"
#include "look/KrLook.h"
#include "widgets/EmbeddedImages.h"
#include "widgets/SmallButtons.h"

namespace cmn
{
namespace
{
constexpr int slideMilliseconds = 250;
constexpr juce::uint32 panelColour = 0xff17212b;
// Colour ids no theme sets: the look answers its default (black) for them.
constexpr int titleTextColourId = 0x1010002;
constexpr int shadowColourId = 0x1010003;
} // namespace

//==============================================================================
PluginSidePanel::DismissComponent::DismissComponent (PluginSidePanel& owner)
    : sidePanel (owner)
{
    setOpaque (false);
    // The panel is always on top too, so the order of the two is settled by the toFront call in
    // attachOverlayToHost.
    setAlwaysOnTop (true);
    sidePanel.addComponentListener (this);
}

// Touches the panel's listener list, so the overlay has to be destroyed while the panel still
// exists.
PluginSidePanel::DismissComponent::~DismissComponent()
{
    sidePanel.removeComponentListener (this);
}

// Covers the whole parent while some of the panel lies inside it, otherwise shrinks to nothing and
// lets clicks through. A 250 wide panel at x = -250 ends at 0, so 0 < 0 fails and the overlay is
// empty; at x = -249 it covers everything. `force` covers the parent wherever the panel lies.
void PluginSidePanel::DismissComponent::updateBounds (bool force)
{
    auto* parent = getParentComponent();
    if (parent == nullptr)
        return;

    const auto pw = parent->getWidth(), ph = parent->getHeight();
    const auto panel = sidePanel.getBounds();
    const auto intersects = juce::jmax (panel.getY(), 0) < juce::jmin (panel.getBottom(), ph) &&
                            juce::jmax (panel.getX(), 0) < juce::jmin (panel.getRight(), pw);

    setBounds (intersects || force ? juce::Rectangle<int> (0, 0, pw, ph) : juce::Rectangle<int>());
}

void PluginSidePanel::DismissComponent::mouseDown (const juce::MouseEvent&)
{
    sidePanel.setOpen (false);
}

void PluginSidePanel::DismissComponent::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colours::black.withAlpha ((juce::uint8) 0x80));
}

void PluginSidePanel::DismissComponent::componentMovedOrResized (juce::Component& component, bool, bool)
{
    if (&component == &sidePanel)
        updateBounds (false);
}

//==============================================================================
PluginSidePanel::PluginSidePanel (juce::StringRef title, int width, bool isDockedLeft, juce::Component* newContent,
                                  bool ownsContent)
    : dockedLeft (isDockedLeft)
    , panelWidth (width)
{
    titleLabel.setText (title, juce::dontSendNotification);
    // Called directly so that the title has its font and colour from the start.
    lookAndFeelChanged();
    titleHeight = 30;

    auto dismiss = std::make_unique<DismissButton>();
    dismiss->setTooltip ("Dismiss");
    dismissButton = std::move (dismiss);
    dismissButton->setWantsKeyboardFocus (false);
    dismissButton->setAlwaysOnTop (true);
    dismissButton->onClick = [this] { setOpen (false); };
    addAndMakeVisible (*dismissButton);

    // There is no parent yet, so this only creates the overlay; parentHierarchyChanged attaches it
    // to the host later.
    setDismissOnClickOutside (true);
    addAndMakeVisible (titleLabel);

    // Brings in mouse events from outside the panel too, which mouseDrag needs: its drag begins
    // with a press beyond the panel's edge.
    juce::Desktop::getInstance().addGlobalMouseListener (this);
    juce::Desktop::getInstance().getAnimator().addChangeListener (this);

    setOpaque (false);
    setVisible (false);
    setAlwaysOnTop (true);
    setWantsKeyboardFocus (true);

    if (newContent != nullptr)
        setContent (newContent, ownsContent);
}

PluginSidePanel::~PluginSidePanel()
{
    juce::Desktop::getInstance().removeGlobalMouseListener (this);
    juce::Desktop::getInstance().getAnimator().removeChangeListener (this);

    if (host != nullptr)
        host->removeComponentListener (this);

    // The overlay goes first, as its destructor unregisters from this panel.
    overlay.reset();
    dismissButton.reset();
    header.reset();
    content.reset();
}

// Where the panel rests when open or closed, in host coordinates. With a width of 250 in a 1000 x
// 800 host, a left panel is at x = 0 open and -250 closed, a right one at 750 and 1000, both 800
// high. A host narrower than the panel limits the open width to its own. Without a host the
// current bounds come back.
juce::Rectangle<int> PluginSidePanel::getTargetBounds (bool whenOpen) const
{
    if (host == nullptr)
        return getBounds();

    const auto hw = host->getWidth(), hh = host->getHeight();
    int x, w;

    if (dockedLeft)
    {
        w = whenOpen ? juce::jmin (hw, panelWidth) : juce::jmax (panelWidth, 0);
        x = whenOpen ? 0 : -panelWidth;
    }
    else
    {
        w = whenOpen ? juce::jmin (hw, panelWidth) : juce::jmax (panelWidth, 0);
        x = whenOpen ? hw - w : hw;
    }

    return {x, 0, w, hh};
}

void PluginSidePanel::setOpen (bool shouldBeOpen)
{
    if (host == nullptr)
        return;

    open = shouldBeOpen;
    const auto target = getTargetBounds (open);
    // Set before the slide starts, because changeListenerCallback ignores animator messages while
    // it is false.
    slideInFlight = true;

    // The speeds 1.0 and 0.0 make the slide start fast and slow down to a stop. The `true` asks
    // for a picture of the panel to be moved in place of the panel itself.
    if (animated)
        juce::Desktop::getInstance().getAnimator().animateComponent (this, target, 1.0f, slideMilliseconds, true, 1.0,
                                                                     0.0);
    else
        setBounds (target);

    // This has to follow animateComponent, which hides the real component while its picture
    // slides; a hidden panel could not take the keyboard focus.
    if (open)
    {
        // The focus comes along every time, so that Escape reaches the panel.
        setVisible (true);
        if (isShowing())
            grabKeyboardFocus();

        // Forced, since an animated panel still lies at its closed place here and the overlap test
        // would leave the overlay empty.
        if (overlay != nullptr)
            overlay->updateBounds (true);
    }

    // Without an animation the animator reports nothing: the slide has ended here.
    if (!animated)
        changeListenerCallback (nullptr);
}

void PluginSidePanel::changeListenerCallback (juce::ChangeBroadcaster*)
{
    // The animator is the whole process's: every panel hears every slide, also those of another instance's editor
    // in the same host. Only the end of a slide of this panel's own says where it lies.
    if (!slideInFlight || juce::Desktop::getInstance().getAnimator().isAnimating (this))
        return;

    slideInFlight = false;

    // The overlay follows where the slide ended, not only the panel's moves: the animator slides a picture of
    // the panel and moves the panel itself only at the end, so a close that comes during the opening slide ends
    // where the panel already lies, no move is reported, and the overlay forced over the host at the opening
    // would stay there, taking every click while nothing shows why.
    if (overlay != nullptr)
        overlay->updateBounds (open);

    // `open` is read again after this call, so a callback that reopens the panel keeps it from
    // being hidden below.
    if (onOpenChanged)
        onOpenChanged (open);

    // A slide done with a picture ends with the real component made visible again, so a closed
    // panel has to be hidden here.
    if (isVisible() && !open)
        setVisible (false);
}

void PluginSidePanel::setHeader (juce::Component* newHeader, bool owned)
{
    if (newHeader == nullptr)
        return;

    // The header's height at this moment becomes the height of the title row, so it must be sized
    // before it is handed over.
    titleHeight = newHeader->getHeight();

    if (header.get() != newHeader)
        header.set (newHeader, owned);
    else
        header.setOwned (owned ? newHeader : nullptr);

    addAndMakeVisible (newHeader);
    // The header spans the full content width, including the place of the button, which therefore
    // has to lie above it.
    dismissButton->toFront (false);
    resized();
    showsDismissButton = true;
}

// Replaces the content; null leaves the panel without any. Passing the component already held
// changes nothing, not even its ownership.
void PluginSidePanel::setContent (juce::Component* newContent, bool owned)
{
    if (newContent == content.get())
        return;

    content.set (newContent, owned);

    if (newContent != nullptr)
        addAndMakeVisible (newContent);

    resized();
}

// Creates a fresh overlay or removes the present one. Without an overlay, clicks beside the panel
// reach the components there and leave it open.
void PluginSidePanel::setDismissOnClickOutside (bool shouldDismiss)
{
    dismissOnClickOutside = shouldDismiss;

    if (shouldDismiss)
    {
        overlay = std::make_unique<DismissComponent> (*this);
        if (getParentComponent() != nullptr)
            attachOverlayToHost();
    }
    else
    {
        overlay.reset();
    }
}

void PluginSidePanel::attachOverlayToHost()
{
    if (host != nullptr && overlay != nullptr)
    {
        host->addAndMakeVisible (*overlay);
        overlay->updateBounds (false);
    }

    // The overlay was just added above the panel. Without this it would take the clicks meant for
    // the panel and close it. The focus is requested only when the panel is showing, so attaching
    // a closed panel does not take it from another component.
    toFront (isShowing());
}

void PluginSidePanel::setShadowWidth (int newWidth)
{
    shadowWidth = juce::jmax (0, newWidth);
    resized();
}

// Also called when a more distant ancestor changes, hence the comparison with the known host. A
// real change moves both the listener registration and the overlay from the old host to the new
// one; removal from the parent leaves the host null.
void PluginSidePanel::parentHierarchyChanged()
{
    auto* parent = getParentComponent();
    if (parent == host)
        return;

    if (host != nullptr)
    {
        host->removeComponentListener (this);
        if (overlay != nullptr && overlay->getParentComponent() == host)
            host->removeChildComponent (overlay.get());
    }

    host = parent;

    if (host != nullptr)
    {
        host->addComponentListener (this);
        attachOverlayToHost();
    }
}

void PluginSidePanel::componentMovedOrResized (juce::Component& component, bool, bool wasResized)
{
    // The bounds are relative to the host, so a mere move of the host needs no new layout.
    if (&component == host && wasResized)
        setBounds (getTargetBounds (open));
}

// Follows a drag that was pressed outside the open panel and then moved onto it. The first event
// that finds the pointer inside only records the starting bounds; later ones move the panel.
void PluginSidePanel::mouseDrag (const juce::MouseEvent& e)
{
    if (dragging)
    {
        const auto screen = e.getScreenPosition();
        // Measured in the host, because the panel moves during the drag and its own coordinates
        // would shift with it.
        const auto pointer = host != nullptr ? host->getLocalPoint (nullptr, screen) : screen;

        if (dockedLeft)
        {
            // How far the pointer has pushed the outer edge back. For a panel from 0 to 250 and a
            // pointer at 100 this is 150, and the panel moves to x = -150. Negative amounts count
            // as 0, so the panel cannot be pulled beyond its starting place.
            dragAmount = dragStartBounds.getRight() - pointer.x;
            setTopLeftPosition (dragStartBounds.getX() - juce::jmax (dragAmount, 0), getY());
        }
        else
        {
            dragAmount = pointer.x - dragStartBounds.getX();
            setTopLeftPosition (dragStartBounds.getX() + juce::jmax (dragAmount, 0), getY());
        }
        return;
    }

    // A press on the overlay has already set `open` to false, so it does not lead to a drag.
    if (!open)
        return;

    const auto pressedAt = getLocalPoint (nullptr, e.getMouseDownScreenPosition());
    const auto nowAt = getLocalPoint (nullptr, e.getScreenPosition());

    if (!getLocalBounds().contains (pressedAt) && getLocalBounds().contains (nowAt))
    {
        dragging = true;
        dragStartBounds = getBounds();
    }
}

void PluginSidePanel::mouseUp (const juce::MouseEvent&)
{
    if (!dragging)
        return;

    // Less than half the width slides back open, the rest closes: with a width of 250 the limit is
    // 125, so 70 reopens and 150 closes.
    setOpen (dragAmount < panelWidth / 2);
    dragAmount = 0;
    dragging = false;
}

bool PluginSidePanel::keyPressed (const juce::KeyPress& key)
{
    const auto mods = key.getModifiers();
    if (key.getKeyCode() == juce::KeyPress::escapeKey && !mods.isShiftDown() && !mods.isCtrlDown() &&
        !mods.isAltDown() && !mods.isCommandDown())
    {
        // Posted, so the key finishes its way through the parents before the panel closes. The
        // weak reference covers a panel deleted before the message arrives.
        juce::MessageManager::callAsync (
            [safe = juce::WeakReference<PluginSidePanel> (this)]
            {
                if (auto* panel = safe.get())
                    panel->setOpen (false);
            });
    }

    // Never consumed: the parents see the key too.
    return false;
}

void PluginSidePanel::lookAndFeelChanged()
{
    titleLabel.setFont (Fonts::getFont (Fonts::bold).withHeight (18.0f));
    titleLabel.setColour (juce::Label::textColourId, findColour (titleTextColourId));
    titleLabel.setJustificationType (juce::Justification::centred);
}

// Splits the width into a shadow strip on the side facing the host's middle and the content beside
// it. With 250 and a shadow of 10, the content is 240 wide; the strip starts at 240 when docked
// left, and at 0 when docked right, where the content starts at 10.
void PluginSidePanel::resized()
{
    const auto w = getWidth(), h = getHeight();
    const auto s = juce::jmin (w, shadowWidth);
    const auto c = w - s;
    shadowArea = dockedLeft ? juce::Rectangle<int> (c, 0, s, h) : juce::Rectangle<int> (0, 0, s, h);

    // Limited to the panel's height, so the content height h - t cannot become negative.
    const auto t = juce::jmin (h, titleHeight);
    // Margin around the dismiss button: 0 for the default title height of 30, 2 for 34, and at
    // most 4, as for 64.
    const auto g = t < 32 ? 0 : juce::jmin ((t - 30) / 2, 4);
    const auto contentX = dockedLeft ? 0 : s;

    if (showsDismissButton)
        dismissButton->setBounds (contentX + c - g - 28, g + 2, 26, 26);

    if (header != nullptr)
        header->setBounds (contentX, 0, c, t);
    else
        titleLabel.setBounds (contentX, 0, juce::jmax (c - (showsDismissButton ? g + 30 : 0), 0), t);

    if (content != nullptr)
        content->setBounds (contentX, t, c, h - t);
}

void PluginSidePanel::moved()
{
    if (onMoved)
        onMoved();
}

void PluginSidePanel::paint (juce::Graphics& g)
{
    if (!shadowArea.isEmpty())
    {
        const auto shadow = findColour (shadowColourId);
        const auto area = shadowArea.toFloat();
        const auto fromX = dockedLeft ? area.getX() : area.getRight();
        const auto toX = dockedLeft ? area.getRight() : area.getX();

        // Strongest beside the panel and fully transparent at the outer edge; the panel is not
        // opaque, so the host shows through.
        g.setGradientFill (juce::ColourGradient (shadow.withAlpha ((juce::uint8) 0xb2), fromX, area.getY(),
                                                 shadow.withAlpha ((juce::uint8) 0), toX, area.getY(), false));
        g.fillRect (shadowArea);

        const auto c = getWidth() - shadowArea.getWidth();
        // Keeps the fillAll below off the strip, where it would paint over the shadow.
        g.reduceClipRegion (dockedLeft ? 0 : shadowArea.getWidth(), 0, c, getHeight());
    }

    g.fillAll (juce::Colour (panelColour));
}

std::unique_ptr<juce::AccessibilityHandler> PluginSidePanel::createAccessibilityHandler()
{
    return std::make_unique<juce::AccessibilityHandler> (*this, juce::AccessibilityRole::group);
}

//==============================================================================
PluginRightPanel::PluginRightPanel (PluginEditor& owner)
    : editor (&owner)
{
    // Holds because paint fills the whole area with a colour of full alpha.
    setOpaque (true);

    closeButton =
        createDrawableButton (ResourceIds::closeCrossIcon, juce::Colour (0xff708499), juce::Colour (0xfffcfcfc),
                              juce::Colour (0xff708499), juce::Colour (0x80708499), juce::Colour (0xff6ab2f2));
    closeButton->setOpaque (false);
    closeButton->setColour (juce::DrawableButton::backgroundOnColourId, juce::Colour (0xffff0000));
    closeButton->onClick = [this] { setVisible (false); };
    addAndMakeVisible (*closeButton);

    // Comes after the button is created, since the size change calls resized, which uses it.
    setSize (250, 250);
}

PluginRightPanel::~PluginRightPanel() = default;

void PluginRightPanel::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (panelColour));
}

void PluginRightPanel::resized()
{
    // An indent of 7 on each side leaves 12 of the button's 26 pixels for the cross.
    if (closeButton->getEdgeIndent() != 7)
        closeButton->setEdgeIndent (7);
    closeButton->setBounds (getWidth() - 28, 2, 26, 26);
}

//==============================================================================
std::unique_ptr<juce::DrawableButton> createDrawableButton (int svgResourceId, juce::Colour normal, juce::Colour over,
                                                            juce::Colour down, juce::Colour disabled,
                                                            juce::Colour normalOn)
{
    auto button = std::make_unique<juce::DrawableButton> ("", juce::DrawableButton::ImageFitted);

    auto drawable = loadSvgResource (svgResourceId);
    // Callers get a button even when the picture cannot be loaded; it works but has no image.
    if (drawable == nullptr)
        return button;

    // Copied before any recolouring: replaceColour changes a drawable in place, and afterwards
    // there would be no black left to replace.
    auto overImage = drawable->createCopy();
    auto downImage = drawable->createCopy();
    auto disabledImage = drawable->createCopy();
    auto onImage = drawable->createCopy();

    // The pictures are drawn in black.
    drawable->replaceColour (juce::Colours::black, normal);
    overImage->replaceColour (juce::Colours::black, over);
    downImage->replaceColour (juce::Colours::black, down);
    disabledImage->replaceColour (juce::Colours::black, disabled);
    onImage->replaceColour (juce::Colours::black, normalOn);

    // The button keeps its own copies, so these drawables may go at the end of the function.
    button->setImages (drawable.get(), overImage.get(), downImage.get(), disabledImage.get(), onImage.get());
    return button;
}
} // namespace cmn
