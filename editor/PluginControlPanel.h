#pragma once

#include "widgets/ParamControlBase.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace cmn
{
class PluginEditor;

/** Base of the panels that sit on a picture: the product's knob panel and the compact view's strip.

    The panel is the background image's size times a fixed scale and paints the image resampled to its size
    (once per size). It owns its controls and lays each out from its strip's fractional rectangle. A press and
    drag moves the panel's frame (or, outside a frame, tells the editor where the panel's centre went); Ctrl or
    the right button runs the context action instead, and so does holding still for 750 ms on a touch screen.
    A double-click toggles the frame. From 21 October and from 21 December to the month's end the panel carries
    a seasonal picture that subclasses may draw. Message thread only.
*/
class PluginControlPanel : public juce::Component, public juce::Timer
{
public:
    /** Sizes the panel to the image times the scale (each side to the nearest integer, ties to even); an
        invalid image leaves the panel's size alone and paints it plain. */
    PluginControlPanel (PluginEditor& editor, const juce::Image& backgroundImage, float scale);
    ~PluginControlPanel() override;

    /** Builds the controls; the code that made the panel calls it once. */
    virtual void createControls() = 0;
    /** The panel's context action (Ctrl-click, right-click, long press). */
    virtual void showContextMenu() = 0;
    /** Ends a pending long press and runs the context action. */
    void invokeContextMenu();

    void mouseMove (const juce::MouseEvent&) override {}
    void mouseExit (const juce::MouseEvent&) override {}
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void mouseDoubleClick (const juce::MouseEvent& e) override;
    void paint (juce::Graphics& g) override;
    void resized() override;
    void timerCallback() override;

    const juce::OwnedArray<ParamControlBase>& getControls() const noexcept { return controls; }
    juce::Drawable* getSeasonalImage() const noexcept { return seasonalImage.get(); }
    const juce::Image& getResampledImage() const noexcept { return resampledImage; }
    float getScale() const noexcept { return scale; }
    PluginEditor& getEditor() const noexcept { return editor; }

    /** The smallest pixel rectangle that holds the fractional rectangle (x, y, w, h) on a width x height
        panel, computed in double precision. */
    static juce::Rectangle<int> layoutRect (double x, double y, double w, double h, int width, int height);

    /** The SVG resource id of the seasonal picture for a local date, or -1 for none. */
    static int getSeasonalImageId (juce::Time localTime);

    /** Draws the seasonal picture, when there is one, stretched into the square of seasonalSide pixels that stands
        seasonalInset pixels from the top right corner. */
    void drawSeasonalImage (juce::Graphics& g) const;
    static constexpr int seasonalSide = 40, seasonalInset = 2;

    /** Where panels read the local date; tests replace it to choose the day. */
    static inline juce::Time (*clock)() = &juce::Time::getCurrentTime;

    /** The long press that counts as a context click on a touch screen, and how far it may wander. */
    static constexpr int longPressMs = 750, longPressSlop = 5;

    /** Whether the main input is a touch screen: decided once per process from JUCE's main mouse source when
        left at -1; tests set 0 or 1. */
    static inline int touchInput = -1;

protected:
    PluginEditor& editor;
    juce::Point<int> pressCentre;
    juce::Image backgroundImage;
    juce::Image resampledImage;
    int imageWidth = 0, imageHeight = 0;
    float scale;
    juce::OwnedArray<ParamControlBase> controls;
    std::unique_ptr<juce::Drawable> seasonalImage;

private:
    static bool isTouchScreen();

    juce::Point<int> pressScreenPosition;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PluginControlPanel)
};

/** The floating box around the knob panel in the normal view: a drop shadow, a 20-pixel header with an icon
    and an "Expand" / "Collapse" button, and the panel below. Collapsed, it shrinks to a small square showing
    the product logo, keeping its right edge and top where they were; the state is kept as "ctrl.min" in the
    processor's UI state. Dragging the header (or the panel) moves the frame through the editor, which keeps
    its place. The editor owns the panel: the frame only detaches it when it goes. Message thread only.
*/
class PluginControlPanelFrame : public juce::Component
{
public:
    class CollapseButton : public juce::TextButton
    {
    public:
        explicit CollapseButton (PluginControlPanelFrame& frame);

        void paintButton (juce::Graphics& g, bool highlighted, bool down) override;

        /** "Expand" when collapsed, "Collapse" when expanded. */
        const juce::String& getCurrentText() const noexcept { return texts[collapsed ? 0 : 1]; }

        const juce::StringArray texts{"Expand", "Collapse"};
        PluginControlPanelFrame& frame;
        bool collapsed = false;
        std::unique_ptr<juce::Drawable> expandedIcon, collapsedIcon;
    };

    /** Builds the frame around the panel (which becomes its visible child) and restores the collapsed state. */
    PluginControlPanelFrame (PluginEditor& editor, PluginControlPanel& panel);
    ~PluginControlPanelFrame() override;

    /** Collapses or expands at once and stores the state; the frame keeps its right edge and top. */
    void setCollapsed (bool shouldBeCollapsed);
    bool isCollapsed() const noexcept { return collapsed; }

    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseDoubleClick (const juce::MouseEvent& e) override;
    void paint (juce::Graphics& g) override;
    void resized() override;

    virtual int getCollapsedWidth() const { return 120; }
    virtual int getCollapsedHeight() const { return 100; }

    PluginControlPanel& getControlPanel() const noexcept { return controlPanel; }
    CollapseButton* getCollapseButton() const noexcept { return collapseButton.get(); }
    const juce::Image& getLogo() const noexcept { return logo; }

    /** The wider of "Expand" and "Collapse" in the bold face at JUCE's default height, rounded up. */
    static int getWidestButtonText();

    static constexpr int headerHeight = 20;
    static constexpr juce::uint32 headerArgb = 0xff2c353e, bodyArgb = 0xff17212b;

private:
    juce::Point<int> getScreenCentre() const;

    PluginEditor& editor;
    PluginControlPanel& controlPanel;
    juce::DropShadow shadow{juce::Colour (0x66000000), 19, {2, 2}};
    std::unique_ptr<CollapseButton> collapseButton;
    bool collapsed = false;
    juce::Point<int> pressCentre, pressScreenPosition;
    std::unique_ptr<juce::Drawable> headerIcon;
    juce::Image logo;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PluginControlPanelFrame)
};
} // namespace cmn
