#pragma once

#include "look/Fonts.h"
#include "theme/ThemeColours.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <unordered_map>

namespace cmn
{
/** The product's look-and-feel: JUCE's V4 look with the product's own drawing of the framework widgets, the
    embedded typefaces and the colours of the active theme.

    One instance is shared by the process (createSharedInstance); the editor holds it for its whole life and
    installs it as JUCE's default look-and-feel, so every widget without a look of its own draws through it.
    Every look keeps the process-wide typeface holder alive.

    Widgets ask for variants of the look through their properties: "Style" on combo boxes ("Inspector",
    "InputSelector", "PresetSelector") and sliders ("SliderObject"), "bold_text" on text buttons, and
    "NoBackground" / "NoOutline" on text editors.

    Message thread only, apart from the creation of the shared instance.
*/
class KrLook : public juce::LookAndFeel_V4
{
public:
    KrLook();
    ~KrLook() override;

    /** The live shared instance, or a new one when none is alive. Safe from any thread. */
    static std::shared_ptr<KrLook> createSharedInstance();

    /** The live shared instance without owning it, or null when no one holds it. Callers that need the
        instance (or its fonts) to stay alive hold createSharedInstance() instead.
    */
    static KrLook* getSharedInstance();

    /** The typeface holder this look keeps alive. */
    Fonts* getFonts() const noexcept { return fonts.get(); }

    //==============================================================================
    /** Applies a stored theme (a "Theme" node of the settings' "Colours"): every theme colour and the
        framework colours derived from them, and remembers its name in currentThemeName. A tree without
        "theme_name" (an invalid one included) changes nothing.
    */
    void applyTheme (const juce::ValueTree& theme);

    /** Writes a complete map of theme colours, and the framework colours derived from it, into this look. */
    void setThemeColours (const std::unordered_map<ThemeColourId, juce::Colour>& themeColours);

    //==============================================================================
    // Buttons, menus, text editors
    void drawScrollbar (juce::Graphics&, juce::ScrollBar&, int x, int y, int width, int height, bool isVertical,
                        int thumbStart, int thumbSize, bool isMouseOver, bool isMouseDown) override;
    juce::Path getTickShape (float height) override;
    juce::Font getTextButtonFont (juce::TextButton&, int buttonHeight) override;
    void drawButtonText (juce::Graphics&, juce::TextButton&, bool isHighlighted, bool isDown) override;
    void drawAlertBox (juce::Graphics&, juce::AlertWindow&, const juce::Rectangle<int>& textArea,
                       juce::TextLayout&) override;
    void drawTreeviewPlusMinusBox (juce::Graphics&, const juce::Rectangle<float>& area, juce::Colour background,
                                   bool isOpen, bool isMouseOver) override;
    int getTreeViewIndentSize (juce::TreeView&) override;
    void fillTextEditorBackground (juce::Graphics&, int width, int height, juce::TextEditor&) override;
    void drawTextEditorOutline (juce::Graphics&, int width, int height, juce::TextEditor&) override;
    void drawBubble (juce::Graphics&, juce::BubbleComponent&, const juce::Point<float>& tip,
                     const juce::Rectangle<float>& body) override;
    void drawLasso (juce::Graphics&, juce::Component&) override;
    void drawPopupMenuBackgroundWithOptions (juce::Graphics&, int width, int height,
                                             const juce::PopupMenu::Options&) override;
    void drawPopupMenuItem (juce::Graphics&, const juce::Rectangle<int>& area, bool isSeparator, bool isActive,
                            bool isHighlighted, bool isTicked, bool hasSubMenu, const juce::String& text,
                            const juce::String& shortcutKeyText, const juce::Drawable* icon,
                            const juce::Colour* textColour) override;
    void getIdealPopupMenuItemSize (const juce::String& text, bool isSeparator, int standardMenuItemHeight,
                                    int& idealWidth, int& idealHeight) override;
    int getMenuWindowFlags() override;
    int getPopupMenuBorderSize() override;
    /** Inside the editor the menu is not opaque; a long menu keeps only the rows in its view shown, so that
        a scroll step costs what is seen, not the whole list. */
    void preparePopupMenuWindow (juce::Component& menuWindow) override;

    /** A popup menu's window this look prepared (shown, or closed and not yet deleted). */
    static bool isPopupMenuWindow (const juce::Component& component);

    // Combo boxes, labels, sliders, tooltips, panels
    void drawComboBox (juce::Graphics&, int width, int height, bool isButtonDown, int buttonX, int buttonY, int buttonW,
                       int buttonH, juce::ComboBox&) override;
    juce::Font getComboBoxFont (juce::ComboBox&) override;
    juce::Label* createComboBoxTextBox (juce::ComboBox&) override;
    juce::PopupMenu::Options getOptionsForComboBoxPopupMenu (juce::ComboBox&, juce::Label&) override;
    void drawLabel (juce::Graphics&, juce::Label&) override;
    void drawLinearSlider (juce::Graphics&, int x, int y, int width, int height, float sliderPos, float minSliderPos,
                           float maxSliderPos, const juce::Slider::SliderStyle, juce::Slider&) override;
    juce::Rectangle<int> getTooltipBounds (const juce::String& tipText, juce::Point<int> screenPos,
                                           juce::Rectangle<int> parentArea) override;
    void drawTooltip (juce::Graphics&, const juce::String& text, int width, int height) override;
    void drawCornerResizer (juce::Graphics&, int w, int h, bool isMouseOver, bool isMouseDragging) override;
    void drawResizableFrame (juce::Graphics&, int w, int h, const juce::BorderSize<int>&) override;
    void fillResizableWindowBackground (juce::Graphics&, int w, int h, const juce::BorderSize<int>&,
                                        juce::ResizableWindow&) override;
    void drawResizableWindowBorder (juce::Graphics&, int w, int h, const juce::BorderSize<int>&,
                                    juce::ResizableWindow&) override;
    juce::Button* createDocumentWindowButton (int buttonType) override;
    void positionDocumentWindowButtons (juce::DocumentWindow&, int x, int y, int width, int height,
                                        juce::Button* minimiseButton, juce::Button* maximiseButton,
                                        juce::Button* closeButton, bool positionOnLeft) override;
    juce::Font getTabButtonFont (juce::TabBarButton&, float height) override;
    void drawTableHeaderBackground (juce::Graphics&, juce::TableHeaderComponent&) override;
    void drawTableHeaderColumn (juce::Graphics&, juce::TableHeaderComponent&, const juce::String& columnName,
                                int columnId, int width, int height, bool isMouseOver, bool isMouseDown,
                                int columnFlags) override;
    void drawPropertyPanelSectionHeader (juce::Graphics&, const juce::String& name, bool isOpen, int width,
                                         int height) override;
    void drawPropertyComponentLabel (juce::Graphics&, int width, int height, juce::PropertyComponent&) override;
    void drawCallOutBoxBackground (juce::CallOutBox&, juce::Graphics&, const juce::Path&, juce::Image&) override;
    int getCallOutBoxBorderSize (const juce::CallOutBox&) override;

    //==============================================================================
    /** The cache ids of the shadows this look draws. */
    enum ShadowIds : juce::uint32
    {
        bubbleShadowId = 0x943fda6f,
        popupMenuShadowId = 0x4fd51fa2,
        tooltipShadowId = 0x69fbd93c,
        callOutShadowId = 0xa6699b4e
    };

    /** The standard item height of a combo box's popup menu. */
    static constexpr int comboBoxItemHeight = 22;

private:
    std::shared_ptr<Fonts> fonts;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KrLook)
};

/** Which corners of a focus mark are rounded: a control joined to a neighbour keeps the corners on that side
    square, as its outline does. */
struct FocusMarkCorners
{
    bool topLeft = true, topRight = true, bottomLeft = true, bottomRight = true;
};

/** The mark of a control that holds the keyboard focus (and so takes the keys): a 2 px rounded outline along the
    inside of the area in the theme's "Toolbar active text" colour, the colour of the search box's focus ring.
    Drawn only while the component has the focus itself.
*/
void drawKeyboardFocusMark (juce::Graphics& g, const juce::Component& control, juce::Rectangle<float> area,
                            float cornerSize = 5.0f, FocusMarkCorners corners = {});

/** A further KrLook that takes the current theme (named by currentThemeName) and applies the "default_font"
    setting when it is built: the base of widget looks that change a few drawing operations.
*/
class LookWithCurrentTheme : public KrLook
{
public:
    LookWithCurrentTheme();
    ~LookWithCurrentTheme() override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LookWithCurrentTheme)
};
} // namespace cmn
