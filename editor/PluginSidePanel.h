#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

namespace cmn
{
class PluginEditor;

/** A full-height panel of fixed width that slides in over its parent from the left (or right) edge in 250 ms:
    the editor's main menu lives in it.

    It has a title (a label, or a header component set in its place), a content area below, a dismiss button
    in the title's corner and a dark overlay over the rest of the parent that shuts the panel when clicked.
    Escape shuts it, and so does a swipe: a press outside the open panel dragged into it pushes the panel
    back, and releasing it more than half way shuts it. The parent it slides in is the host; the panel
    follows the host's size. Message thread only.
*/
class PluginSidePanel : public juce::Component, private juce::ComponentListener, private juce::ChangeListener
{
public:
    /** The overlay over the host while the panel is on screen: a click on it shuts the panel. */
    class DismissComponent : public juce::Component, private juce::ComponentListener
    {
    public:
        explicit DismissComponent (PluginSidePanel& owner);
        ~DismissComponent() override;

        /** Covers the whole parent while the panel lies in it (or when forced), else shrinks to nothing. */
        void updateBounds (bool force);

        void mouseDown (const juce::MouseEvent&) override;
        void paint (juce::Graphics& g) override;

    private:
        void componentMovedOrResized (juce::Component& component, bool wasMoved, bool wasResized) override;

        PluginSidePanel& sidePanel;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DismissComponent)
    };

    PluginSidePanel (juce::StringRef title, int width, bool dockedLeft, juce::Component* content = nullptr,
                     bool ownsContent = false);
    ~PluginSidePanel() override;

    /** Slides the panel open or shut; nothing without a host. */
    void setOpen (bool shouldBeOpen);
    bool isOpen() const noexcept { return open; }

    /** A component in place of the title label; the title area takes its height. */
    void setHeader (juce::Component* header, bool owned);
    /** The component that fills the area below the title. */
    void setContent (juce::Component* content, bool owned);
    juce::Component* getHeader() const noexcept { return header.get(); }
    juce::Component* getContent() const noexcept { return content.get(); }

    /** On: an overlay over the host shuts the panel when clicked. */
    void setDismissOnClickOutside (bool shouldDismiss);
    DismissComponent* getOverlay() const noexcept { return overlay.get(); }

    void setShadowWidth (int newWidth);
    void setAnimated (bool shouldAnimate) noexcept { animated = shouldAnimate; }
    juce::Button& getDismissButton() noexcept { return *dismissButton; }
    juce::Label& getTitleLabel() noexcept { return titleLabel; }
    int getPanelWidth() const noexcept { return panelWidth; }

    /** The panel's bounds in its host when open or shut. */
    juce::Rectangle<int> getTargetBounds (bool whenOpen) const;

    std::function<void()> onMoved;
    std::function<void (bool)> onOpenChanged;

    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void parentHierarchyChanged() override;
    void lookAndFeelChanged() override;
    void paint (juce::Graphics& g) override;
    bool keyPressed (const juce::KeyPress& key) override;
    void resized() override;
    void moved() override;
    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;

private:
    void componentMovedOrResized (juce::Component& component, bool wasMoved, bool wasResized) override;
    void changeListenerCallback (juce::ChangeBroadcaster* source) override;
    void attachOverlayToHost();

    juce::Component* host = nullptr;
    juce::OptionalScopedPointer<juce::Component> header, content;
    juce::Label titleLabel{"titleLabel"};
    std::unique_ptr<juce::Button> dismissButton;
    juce::Rectangle<int> shadowArea;
    bool dockedLeft;
    bool open = false;
    int panelWidth;
    int shadowWidth = 15;
    int titleHeight = 30;
    bool animated = true;
    bool slideInFlight = false;
    juce::Rectangle<int> dragStartBounds;
    bool dragging = false;
    int dragAmount = 0;
    bool showsDismissButton = true;
    bool dismissOnClickOutside = true;
    std::unique_ptr<DismissComponent> overlay;

    JUCE_DECLARE_WEAK_REFERENCEABLE (PluginSidePanel)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PluginSidePanel)
};

/** A plain panel docked at the editor's right edge with a close cross in its corner; the editor lays it out
    and this product never shows it. */
class PluginRightPanel : public juce::Component
{
public:
    explicit PluginRightPanel (PluginEditor& editor);
    ~PluginRightPanel() override;

    void paint (juce::Graphics& g) override;
    void resized() override;

    juce::DrawableButton& getCloseButton() noexcept { return *closeButton; }

private:
    PluginEditor* editor;
    std::unique_ptr<juce::DrawableButton> closeButton;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PluginRightPanel)
};

/** A button showing an embedded SVG picture (drawn in black) recoloured for its normal, over, down, disabled
    and normal-on states. Without the resource the button has no pictures. */
std::unique_ptr<juce::DrawableButton> createDrawableButton (int svgResourceId, juce::Colour normal, juce::Colour over,
                                                            juce::Colour down, juce::Colour disabled,
                                                            juce::Colour normalOn);
} // namespace cmn
