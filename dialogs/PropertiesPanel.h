#pragma once

#include "look/StackShadow.h"
#include "theme/ThemeColours.h"
#include "widgets/BouncingViewport.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace cmn
{
/** The base of every row of a cmn::PropertiesPanel: a juce::PropertyComponent whose name is drawn as a label on the
    left (unless valueFillsRow), which knows whether it is the first or the last row of its section (rows with
    rounded backgrounds need that) and which can copy itself for the settings search.

    A row lays out its own children; the base draws nothing but the label. Message thread only.
*/
class PropertiesPanelProperty : public juce::PropertyComponent
{
public:
    explicit PropertiesPanelProperty (const juce::String& name, int preferredHeight = defaultHeight);
    ~PropertiesPanelProperty() override;

    void refresh() override {}

    /** A new row of the same kind and name, bound to the same value or callbacks, owned by the caller.
        What a copy carries is up to each row class (a number row's limits, for one, stay behind).
    */
    virtual PropertiesPanelProperty* clone() const = 0;

    /** Called by the section that holds the row; stores both flags and repaints. */
    virtual void setPositionInSection (bool isFirst, bool isLast);

    void paint (juce::Graphics& g) override;
    void resized() override {}

    /** The value part of the row: the right half, or the whole row when valueFillsRow. */
    juce::Rectangle<int> getValueArea() const;

    static constexpr int defaultHeight = 32;

    bool valueFillsRow = false;
    bool isFirstInSection = false;
    bool isLastInSection = false;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PropertiesPanelProperty)
};

/** The scrolling list of property rows of a settings page (and of the settings search's results): titled
    sections, each drawn as a rounded box of contentWidth centred in the panel with a blurred shadow, an outline
    and separator lines between its rows.

    The panel owns its sections and they own their rows. Pages fill it with addSection and empty it with
    clear when they rebuild; each of these sends a change message, so the settings search can copy the new rows.
    Message thread only.
*/
class PropertiesPanel : public juce::Component, public juce::ChangeBroadcaster
{
public:
    class SectionComponent;
    class PropertyHolderComponent;

    // Row classes that belong to the panel's family (see NumberRows.h and PropertyRows.h).
    template <typename ValueType>
    class EditableComponent;
    class BoolComponent;
    class ActionComponent;

    PropertiesPanel();
    ~PropertiesPanel() override;

    /** Takes ownership of the rows and adds them as one section; an index outside 0..sections-1 appends. */
    void addSection (const juce::String& title, const juce::Array<PropertiesPanelProperty*>& rows, int insertIndex = -1,
                     int rowGap = 0);

    /** Deletes every section and with it every row. */
    void clear();

    /** Lays the holder out at the viewport's visible size (twice when a scroll bar appeared or went). */
    void updateHolderLayout();

    int getNumSections() const;
    SectionComponent* getSection (int index) const;
    /** The first section with that title, or null. */
    SectionComponent* findSection (const juce::String& title) const;

    PropertyHolderComponent& getHolder() const noexcept { return *holder; }
    juce::Viewport& getViewport() noexcept { return viewport; }

    void paint (juce::Graphics& g) override;
    void resized() override;

    int boxColourId = panelForeground;
    int outlineColourId = outline;
    bool drawShadowAndOutline = true;
    int titleHeight = 26;
    int contentWidth = 600;
    /** Drawn at the top while the panel has no section. */
    juce::String messageWhenEmpty{"(nothing selected)"};

private:
    juce::BouncingViewport viewport;
    PropertyHolderComponent* holder; // owned by the viewport

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PropertiesPanel)
};

/** The component the panel's viewport scrolls: the sections stacked from y = 4 down, each as tall as its rows
    plus its title strip and margins. It is at least as tall as the visible area.
*/
class PropertiesPanel::PropertyHolderComponent : public juce::Component
{
public:
    PropertyHolderComponent();
    ~PropertyHolderComponent() override;

    void paint (juce::Graphics&) override {}

    /** Owns the section; an index outside 0..sections-1 appends. The section becomes a visible child at the
        back of the z-order. */
    void insertSection (int index, SectionComponent* section);

    /** Places the sections at the given width and sizes the holder to (width, max (height, their bottom)). */
    void updateLayout (int width, int height);

    void clearSections();

    const juce::OwnedArray<SectionComponent>& getSections() const noexcept { return sections; }

private:
    juce::OwnedArray<SectionComponent> sections;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PropertyHolderComponent)
};

/** One titled group of rows (the title is the component name), drawn as a rounded box with a shadow, an outline
    and a line between rows. Sections are built whole; rows cannot be added later.
*/
class PropertiesPanel::SectionComponent : public juce::Component
{
public:
    /** Takes over the rows. */
    SectionComponent (PropertiesPanel& owner, const juce::String& title,
                      const juce::Array<PropertiesPanelProperty*>& rows, int rowGap);
    ~SectionComponent() override;

    /** The section's height for its rows: their heights and gaps, plus the title strip and 16 px of margin. */
    int getPreferredHeight() const;

    /** The left edge of the content column: centred in the panel (not in the section). */
    int getContentLeft() const;
    /** The height of the title strip: the owner's title height, or 0 without a title. */
    int getTitleStripHeight() const;
    /** The rounded box behind the rows. */
    juce::Rectangle<int> getBoxBounds() const;

    const juce::OwnedArray<PropertiesPanelProperty>& getRows() const noexcept { return rows; }
    int getRowGap() const noexcept { return rowGap; }
    PropertiesPanel& getOwner() const noexcept { return owner; }
    const BlurredShadow* getShadow() const noexcept { return shadow.get(); }

    void lookAndFeelChanged() override;
    void paint (juce::Graphics& g) override;
    void paintOverChildren (juce::Graphics& g) override;
    void resized() override;
    void mouseUp (const juce::MouseEvent&) override {}
    void mouseDoubleClick (const juce::MouseEvent&) override {}

private:
    PropertiesPanel& owner;
    juce::OwnedArray<PropertiesPanelProperty> rows;
    int rowGap;
    std::unique_ptr<BlurredShadow> shadow;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SectionComponent)
};

/** A settings page of cmn::SettingsDialog. */
class ISettingsDialogPanel : public juce::Component
{
public:
    ~ISettingsDialogPanel() override = default;

    /** The page's rows for the settings search, or null when the page takes no part in it. */
    virtual PropertiesPanel* getPropertiesPanel() = 0;
};
} // namespace cmn
