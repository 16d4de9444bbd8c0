#pragma once

#include "core/SettingsFile.h"
#include "plugin/EditorServices.h"
#include "widgets/BouncingViewport.h"
#include "widgets/DisplayHost.h"
#include "widgets/render/RenderManager.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <vector>

namespace cmn
{
class EditorUpdateCheck;
class KrLook;
class PluginProcessor;
class PluginSidePanel;
class PluginRightPanel;
class PluginToolbar;
class PluginStatusBar;

/** A timer that marks a resizer ready again some time after it was used; nothing starts it at present, so the
    resizer passes every drag straight on. */
class RateReducer : public juce::Timer
{
public:
    explicit RateReducer (int intervalMs)
        : interval (intervalMs)
    {
    }

    void timerCallback() override
    {
        ready = true;
        stopTimer();
    }

    const int interval;
    bool ready = true;
};

/** One of JUCE's resizers (a corner or a border) with a rate reducer beside it. */
template <typename Resizer, int intervalMs>
class MouseRateReducedComponent : public Resizer
{
public:
    MouseRateReducedComponent (juce::Component* componentToResize, juce::ComponentBoundsConstrainer* sizeLimits)
        : Resizer (componentToResize, sizeLimits)
    {
    }

    void mouseDrag (const juce::MouseEvent& e) override { Resizer::mouseDrag (e); }

    RateReducer rateReducer{intervalMs};
};

/** The value of a float property of a tree, or the default when the tree is invalid or lacks it. */
float getFloatProperty (const juce::ValueTree& tree, const juce::Identifier& name, float defaultValue);

/** The compact-view scale stored in a UI-state tree: one of 0.75, 1, 1.25 and 1.5; anything else (missing,
    zero, negative, not a number, text) is 1. */
float getStoredViewScale (const juce::ValueTree& uiState);

/** The scales the compact view offers. */
inline constexpr float compactViewScales[] = {0.75f, 1.0f, 1.25f, 1.5f};

/** The editor shell product editors derive from.

    It owns everything around the product's own panels: the toolbar across the top (main menu, undo and
    redo, A/B states, preset bar, view and scale buttons), the status bar along the bottom, the main-menu side
    panel that slides in from the left, a right panel that this product never shows, the resizers, the size
    limits, the tooltip window and the render manager that draws the live displays. The product supplies the
    main panel and the knob panel (the control panel) through the create... operations; the shell builds the
    view named by the UI state's "view_mode": the normal view (main panel, knob panel in its movable frame,
    status bar, resizable window) or the compact view (the product's compact strip, fixed size, scalable to 75,
    100, 125 or 150 %).

    The editor holds the process-wide cmn::KrLook for its whole life and installs it as JUCE's default
    look-and-feel; it applies the theme named by "theme_name" when it is built and whenever that setting
    changes. Work that a click starts is posted to the message loop holding the editor weakly. Message thread
    only.
*/
class PluginEditor : public juce::AudioProcessorEditor,
                     public juce::ComponentListener,
                     public juce::ListBoxModel,
                     public juce::FileDragAndDropTarget,
                     public SettingsFile::Listener,
                     public IDialogHost,
                     public DisplayHost
{
public:
    /** One row of the main menu. */
    struct MainMenuItem
    {
        juce::String text;
        std::function<void()> action;
    };

    class MainMenuHeader;
    class MainMenuContent;

    explicit PluginEditor (PluginProcessor& processor);
    ~PluginEditor() override;

    //==============================================================================
    // What a product editor supplies or changes.

    /** The embedded-resource id of the product logo (the product adapter's). */
    virtual int getLogoImageId() const;
    /** The editor's size when none is stored. */
    virtual juce::Point<int> getDefaultSize() const { return {1024, 800}; }
    /** The size limits of the normal view: at least the control panel's width + 120 and, stand-alone, 600
        high (in a host its height + 200); 1024 x 600 without a control panel; at most 10000 x 10000. */
    virtual void getSizeLimits (int& minWidth, int& minHeight, int& maxWidth, int& maxHeight);
    /** The normal view's main panel (owned by the editor from then on). */
    virtual juce::Component* createMainPanel();
    /** The product's knob panel, built with its controls. */
    virtual juce::Component* createControlPanel() = 0;
    /** The compact view's strip (a plain cmn::PluginControlPanelCompact unless the product gives its own); null
        for none. */
    virtual juce::Component* createCompactViewCtrlPanel();
    /** The frame the normal view's control panel sits in; null places the panel itself. */
    virtual juce::Component* createControlPanelFrame (PluginEditor& editor, juce::Component& controlPanel);
    /** The main menu's rows. */
    virtual const std::vector<MainMenuItem>& getMainMenuItems() const { return mainMenuItems; }
    virtual void setMainPanelBounds (juce::Rectangle<int> area);
    /** Puts the frame at the place "ctrl.x" and "ctrl.y" name, inside the main panel. */
    virtual void positionControlPanelFrame();
    /** The frame was dragged so that its centre is at this screen point: stores the place and applies it. */
    virtual void controlPanelFrameMoved (juce::Point<int> centreOnScreen);

    //==============================================================================
    // Views

    /** Switches to the compact or the normal view when that is not the stored one. */
    void setCompactView (bool compact);
    /** Builds the view that "view_mode" names. */
    void updateViewMode();
    /** Applies a compact-view scale (only in the compact view, only a new one); a scale whose window would not fit
        the work area is limited to one that does (limitCompactViewScale). */
    void setCompactViewScale (float scale);
    /** Sizes the editor to the compact view's content. */
    void fitCompactViewSize();
    /** The compact view's size at scale 1: its strip with the bars above and below it. */
    juce::Point<int> getCompactViewContentSize() const;
    /** The compact view at this scale fits the work area of the display the editor is on (the main display
        before the editor is on the desktop). */
    bool doesCompactViewFit (float scale);
    /** The offered scale the compact view shows at when `wanted` is asked for: `wanted` when its window fits the
        work area, else the largest offered scale below it that fits, the smallest when none does. */
    float limitCompactViewScale (float wanted);
    /** Creates or shows the resizer: a border resizer on the stand-alone window, a corner one in a host. */
    void updateResizers();

    /** The stored "view_mode" is above 0 (a missing UI state is the normal view). */
    bool isCompactView();
    /** The view keeps one size (the compact view): the window around it is not to be resized. */
    bool hasFixedSize() { return isCompactView(); }
    /** An overlay dialog is open over the editor. */
    bool hasOpenOverlay() const;
    /** A popup menu lives in the editor: shown, or closed and not yet deleted (which follows on a later message,
        after the click that closed it has been delivered). */
    bool hasPopupMenu() const;
    /** The view's state: read and written without undo. */
    juce::ValueTree getUIStateTree();

    /** The stand-alone window around the editor (null in a host or before the editor is in a window). */
    juce::DocumentWindow* findStandaloneWindow() const;
    /** The stand-alone application with the application's own title bar ("native_window" off). */
    bool hasOwnTitleBar() const;

    //==============================================================================
    // Main-menu actions (each posted from the menu, holding the editor weakly).
    void showSettingsDialog();
    void checkForLatestUpdate();
    void showAboutPanel();

    //==============================================================================
    PluginSidePanel* getSidePanel() const noexcept { return sidePanel.get(); }
    PluginRightPanel* getRightPanel() const noexcept { return rightPanel.get(); }
    PluginToolbar* getToolbar() const noexcept { return toolbar.get(); }
    PluginStatusBar* getStatusBar() const noexcept { return statusBar.get(); }
    juce::Component* getMainPanel() const noexcept { return mainPanel.get(); }
    juce::Component* getControlPanel() const noexcept { return controlPanel.get(); }
    juce::Component* getControlPanelFrame() const noexcept { return controlPanelFrame.get(); }
    juce::Component* getCornerResizer() const noexcept;
    juce::Component* getBorderResizer() const noexcept;
    juce::ComponentBoundsConstrainer& getSizeConstrainer() noexcept { return constrainer; }
    const juce::Font& getMenuFont() const noexcept { return menuFont; }
    juce::TooltipWindow& getTooltipWindow() noexcept { return *tooltipWindow; }
    bool isViewBuilt() const noexcept { return viewBuilt; }

    //==============================================================================
    void parentHierarchyChanged() override;
    void paint (juce::Graphics& g) override;
    bool keyPressed (const juce::KeyPress& key) override;
    void resized() override;
    void parentSizeChanged() override;
    void broughtToFront() override;
    void childrenChanged() override;
    /** Inside the editor a grab of the keyboard focus by something that takes no keys (a panel, a knob, the
        spectrum, a click on any of them) never hands the focus to a control inside it, as the framework would:
        it goes up to the editor. Only a control the user clicked or tabbed to holds the keys, and it shows it.
        Overlay dialogs keep the framework's rule inside themselves. */
    std::unique_ptr<juce::ComponentTraverser> createKeyboardFocusTraverser() override;

    void componentVisibilityChanged (juce::Component& component) override;
    void componentBeingDeleted (juce::Component& component) override;

    int getNumRows() override;
    void paintListBoxItem (int rowNumber, juce::Graphics& g, int width, int height, bool rowIsSelected) override;
    void selectedRowsChanged (int lastRowSelected) override;
    juce::MouseCursor getMouseCursorForRow (int row) override;

    bool isInterestedInFileDrag (const juce::StringArray&) override { return false; }
    void filesDropped (const juce::StringArray&, int, int) override {}

    /** Applies the stored theme of that name to the shared look, sets the default font and tells the
        editor's components. A name without stored theme is replaced by the first active theme's. Without
        force nothing happens when the theme equals the current one.
    */
    void setTheme (juce::String& themeName, bool force);

    /** Follows "theme_name" and "default_font". */
    void settingChanged (const juce::Identifier& name, const juce::var& value) override;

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

    static constexpr int minimumWidth = 800, minimumHeight = 600;
    static constexpr int toolbarHeight = 32, statusBarHeight = 32;
    /** The side panel's width, and the main menu's header height. */
    static constexpr int sidePanelWidth = 250, menuHeaderHeight = 64;

protected:
    /** Attaches the render manager to the editor, or in the stand-alone application to its window (so the
        context covers the whole window); detaches it once the editor is in no window on the desktop. */
    void updateRenderManagerAttachment();

    /** Shows the stand-alone window's own buttons, without zoom in the compact view; they are dimmed and take no
        clicks while an overlay is open, like the rest of the toolbar, and overlays keep clear of them. */
    void updateStandaloneWindow();

    // Declared first: every child draws through it and must go before it.
    std::shared_ptr<KrLook> sharedLook;
    std::shared_ptr<SettingsFile> settingsFile;
    juce::ComponentBoundsConstrainer constrainer;
    bool layoutSuspended = false;
    bool beingDeleted = false;
    // A popup menu's window on its way out, no longer counted (compared only).
    const juce::Component* leavingPopupMenu = nullptr;
    // Before every display: they unregister from it when they go.
    std::unique_ptr<RenderManager> renderManager;
    PluginProcessor& pluginProcessor;
    std::unique_ptr<juce::TooltipWindow> tooltipWindow;
    std::unique_ptr<PluginSidePanel> sidePanel;
    std::unique_ptr<PluginRightPanel> rightPanel;
    std::unique_ptr<PluginToolbar> toolbar;
    std::unique_ptr<juce::DrawableButton> rightPanelToggle;
    juce::Font menuFont;
    std::vector<MainMenuItem> mainMenuItems;
    bool viewBuilt = false;
    std::unique_ptr<juce::Component> mainPanel;
    std::unique_ptr<juce::Component> controlPanelFrame;
    std::unique_ptr<juce::Component> controlPanel;
    std::unique_ptr<PluginStatusBar> statusBar;
    std::unique_ptr<juce::Component> bottomStrip;
    std::unique_ptr<MouseRateReducedComponent<juce::ResizableCornerComponent, 90>> cornerResizer;
    std::unique_ptr<MouseRateReducedComponent<juce::ResizableBorderComponent, 90>> borderResizer;
    std::unique_ptr<EditorUpdateCheck> updateCheck;

private:
    void applyStoredTheme();
    void buildMainMenu();
    void buildNormalView();
    void buildCompactView();
    /** Runs an action later on the message thread, if the editor still exists then. */
    void postToEditor (std::function<void (PluginEditor&)> job);

    JUCE_DECLARE_WEAK_REFERENCEABLE (PluginEditor)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PluginEditor)
};

/** The main menu's header: the product logo, the product name and the version, on the active-text colour. */
class PluginEditor::MainMenuHeader : public juce::Component
{
public:
    MainMenuHeader (PluginEditor& editor, juce::Image logo);

    void paint (juce::Graphics& g) override;

    /** Black on a light background, white on a dark one (perceived brightness). */
    static juce::Colour textColourFor (juce::Colour background);
    /** "Kestrum FuzzMarlin": the product name, after the maker word unless it already holds it. */
    static juce::String makeTitle();
    /** "Version 1.0.0", and the wrapper's name (", VST3") outside the stand-alone application. */
    juce::String makeVersionLine() const;

private:
    PluginEditor& editor;
    juce::Image logo;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MainMenuHeader)
};

/** The main menu's rows: a list over the editor's menu items, in the toolbar colours. */
class PluginEditor::MainMenuContent : public juce::Component
{
public:
    class MainMenuList : public BouncingListBox
    {
    public:
        explicit MainMenuList (MainMenuContent& owner);
        ~MainMenuList() override;

        void lookAndFeelChanged() override;
        void paint (juce::Graphics& g) override;
        void colourChanged() override;
        void mouseMove (const juce::MouseEvent& e) override;
        void mouseExit (const juce::MouseEvent& e) override;

        /** The row under the pointer, or -1. */
        int getHoverRow() const noexcept { return hoverRow; }

        void applyColours();

    private:
        void updateHoverRow (const juce::MouseEvent& e);

        MainMenuContent& content;
        bool firstPaintDone = false;
        int hoverRow = -1;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MainMenuList)
    };

    explicit MainMenuContent (PluginEditor& editor);
    ~MainMenuContent() override;

    void paint (juce::Graphics& g) override;
    void resized() override;

    MainMenuList& getList() noexcept { return *list; }

private:
    PluginEditor& editor;
    std::unique_ptr<MainMenuList> list;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MainMenuContent)
};
} // namespace cmn
