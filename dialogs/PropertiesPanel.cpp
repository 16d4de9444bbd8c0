/*
 * Stacks titled groups of property rows in a scrolling column and draws each group as a rounded
 * box. Heights travel upwards: a section adds up its rows, the holder adds up its sections, and
 * the viewport scrolls the holder. Sections read the content width, title height and colours from
 * the panel through a reference, so they depend on it for as long as they live. Adding or clearing
 * sections changes the holder's list first, then lays it out, then sends the change message.
 */
#include "dialogs/PropertiesPanel.h"

#include "look/Fonts.h"

namespace cmn
{
//==============================================================================
PropertiesPanelProperty::PropertiesPanelProperty (const juce::String& name, int height)
    : juce::PropertyComponent (name, height)
{
}

PropertiesPanelProperty::~PropertiesPanelProperty() = default;

void PropertiesPanelProperty::setPositionInSection (bool isFirst, bool isLast)
{
    isFirstInSection = isFirst;
    isLastInSection = isLast;
    repaint();
}

void PropertiesPanelProperty::paint (juce::Graphics& g)
{
    // The look and feel is given 85 percent of the row's height for the label, 27 of the default
    // 32 pixels.
    if (!valueFillsRow)
        getLookAndFeel().drawPropertyComponentLabel (g, getWidth(), juce::roundToInt ((float) getHeight() * 0.85f),
                                                     *this);
}

juce::Rectangle<int> PropertiesPanelProperty::getValueArea() const
{
    const auto w = getWidth();
    // The division rounds down, so an odd width leaves the extra pixel to the label: a row 601
    // wide has a value part 300 wide starting at 301.
    const auto valueWidth = juce::jmin (w, w / (valueFillsRow ? 1 : 2));
    return {w - valueWidth, 0, valueWidth, getHeight()};
}

//==============================================================================
PropertiesPanel::PropertiesPanel()
    : holder (new PropertyHolderComponent())
{
    // Clicks on empty parts of the panel reach whatever lies below (the settings dialog's overlay).
    setInterceptsMouseClicks (false, true);
    viewport.setInterceptsMouseClicks (false, true);

    addAndMakeVisible (viewport);
    // Passing true makes the viewport delete the holder, and the holder's sections go with it, so
    // the panel must not delete it as well.
    viewport.setViewedComponent (holder, true);
    viewport.setFocusContainerType (juce::Component::FocusContainerType::focusContainer);
}

PropertiesPanel::~PropertiesPanel() = default;

void PropertiesPanel::addSection (const juce::String& title, const juce::Array<PropertiesPanelProperty*>& rows,
                                  int insertIndex, int rowGap)
{
    if (getNumSections() == 0)
        repaint(); // the empty message goes

    holder->insertSection (insertIndex, new SectionComponent (*this, title, rows, rowGap));
    updateHolderLayout();

    // The message is delivered later from the message loop, so several changes made in a row can
    // reach a listener as one.
    sendChangeMessage();
}

void PropertiesPanel::clear()
{
    holder->clearSections();
    updateHolderLayout();
    // With no section left, paint has to show the empty message again.
    repaint();

    sendChangeMessage();
}

void PropertiesPanel::updateHolderLayout()
{
    const auto width = viewport.getMaximumVisibleWidth();
    const auto height = viewport.getMaximumVisibleHeight();
    // Sizing the holder is what makes the viewport decide on its scroll bar, so the width can be
    // compared only after this pass. One more pass is enough, because the sections' heights do not
    // depend on the width.
    holder->updateLayout (width, height);

    // Showing or hiding the vertical scroll bar changes the visible width.
    if (viewport.getMaximumVisibleWidth() != width)
        holder->updateLayout (viewport.getMaximumVisibleWidth(), height);
}

int PropertiesPanel::getNumSections() const
{
    return holder->getSections().size();
}

PropertiesPanel::SectionComponent* PropertiesPanel::getSection (int index) const
{
    // An index out of range gives null, since OwnedArray checks its bounds.
    return holder->getSections()[index];
}

PropertiesPanel::SectionComponent* PropertiesPanel::findSection (const juce::String& title) const
{
    for (auto* section : holder->getSections())
        if (section->getName() == title)
            return section;
    return nullptr;
}

void PropertiesPanel::paint (juce::Graphics& g)
{
    if (getNumSections() == 0)
    {
        g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 0x80));
        g.setFont (14.0f);
        g.drawText (messageWhenEmpty, 0, 0, getWidth(), 30, juce::Justification::centred, true);
    }
}

void PropertiesPanel::resized()
{
    // The viewport starts one pixel down, and jmax keeps its height from becoming -1 while the
    // panel has no height.
    viewport.setBounds (0, 1, getWidth(), juce::jmax (getHeight() - 1, 0));
    updateHolderLayout();
}

//==============================================================================
PropertiesPanel::PropertyHolderComponent::PropertyHolderComponent()
{
    setInterceptsMouseClicks (false, true);
}

PropertiesPanel::PropertyHolderComponent::~PropertyHolderComponent()
{
    clearSections();
}

void PropertiesPanel::PropertyHolderComponent::insertSection (int index, SectionComponent* section)
{
    if (!juce::isPositiveAndBelow (index, sections.size()))
        index = sections.size();

    sections.insert (index, section);
    // The child order differs from the order on the page; updateLayout goes by the sections array.
    addAndMakeVisible (section, 0);
}

void PropertiesPanel::PropertyHolderComponent::clearSections()
{
    // remove also deletes the section, which takes itself off the holder's children as it goes.
    // Working from the end keeps the remaining indices valid.
    for (int i = sections.size(); --i >= 0;)
        sections.remove (i);
    sections.clear();
}

void PropertiesPanel::PropertyHolderComponent::updateLayout (int width, int height)
{
    // Sections 142 and 80 high land at 4 and 146 and end at 226; in a view 400 high the holder is
    // still made 400 high.
    auto y = 4;
    for (auto* section : sections)
    {
        const auto sectionHeight = section->getPreferredHeight();
        section->setBounds (0, y, width, sectionHeight);
        y += sectionHeight;
    }

    setSize (width, juce::jmax (height, y));
    // setSize asks for no repaint when the size stays the same, so one is requested here.
    repaint();
}

//==============================================================================
PropertiesPanel::SectionComponent::SectionComponent (PropertiesPanel& panel, const juce::String& title,
                                                     const juce::Array<PropertiesPanelProperty*>& newRows, int gap)
    : juce::Component (title)
    , owner (panel)
    , rowGap (gap)
{
    // The section takes what its rows leave (an on/off row's label half, the title strip, the margins) and does
    // nothing with it but pass the wheel on to the viewport, so the page scrolls wherever the pointer is.
    for (auto* row : newRows)
    {
        // Null entries are skipped, so the tests for the first and last row below count rows and
        // not newRows.
        if (row == nullptr)
            continue;
        rows.add (row);
        addAndMakeVisible (row);
        row->refresh();
    }

    // Each call replaces both flags, so a single row needs them set together; two calls would
    // leave it marked as last only. Rows in the middle keep their default of false.
    if (rows.size() == 1)
    {
        rows.getFirst()->setPositionInSection (true, true);
    }
    else if (rows.size() > 1)
    {
        rows.getFirst()->setPositionInSection (true, false);
        rows.getLast()->setPositionInSection (false, true);
    }

    // The shadow is decided once, here, while paint reads the same flag again for the outline. The
    // flag therefore has to be set before sections are added for the two to agree.
    if (owner.drawShadowAndOutline)
        shadow = std::make_unique<BlurredShadow> (ShadowParams{juce::Colour (0x66000000), 7, {0, 0}});
}

PropertiesPanel::SectionComponent::~SectionComponent()
{
    // The rows go before the rest of the section, last first.
    for (int i = rows.size(); --i >= 0;)
        rows.remove (i);
}

int PropertiesPanel::SectionComponent::getPreferredHeight() const
{
    auto rowsHeight = 0;
    for (auto* row : rows)
        rowsHeight += row->getPreferredHeight();
    // Gaps lie only between rows: three rows of 32 with a gap of 2 make 100, and a title strip of
    // 26 and the margins bring the section to 142.
    if (!rows.isEmpty())
        rowsHeight += (rows.size() - 1) * rowGap;

    // A section without a title has no title strip but keeps its margins, so its box still encloses its rows.
    return rowsHeight + getTitleStripHeight() + 16;
}

int PropertiesPanel::SectionComponent::getContentLeft() const
{
    // The section narrows when a scroll bar appears but the panel does not, so the column stays in
    // place. A panel 800 wide puts 600 of content at 100; one narrower than the content gives a
    // negative left edge and cuts both sides alike.
    return (owner.getWidth() - owner.contentWidth) / 2;
}

int PropertiesPanel::SectionComponent::getTitleStripHeight() const
{
    return getName().isNotEmpty() ? owner.titleHeight : 0;
}

juce::Rectangle<int> PropertiesPanel::SectionComponent::getBoxBounds() const
{
    const auto strip = getTitleStripHeight();
    // Leaves 8 pixels above and below the box. A section 142 high with a strip of 26 has its box
    // at 34, 100 high, which is exactly its rows and gaps.
    return {getContentLeft(), 8 + strip, owner.contentWidth, getHeight() - (strip + 16)};
}

void PropertiesPanel::SectionComponent::lookAndFeelChanged()
{
    resized();
    repaint();
}

void PropertiesPanel::SectionComponent::paint (juce::Graphics& g)
{
    const auto x0 = getContentLeft();
    const auto width = owner.contentWidth;
    const auto strip = getTitleStripHeight();
    const auto box = getBoxBounds();

    if (strip > 0)
        drawTextWithFontStyle (g, getName(), x0, 0, width - 4, strip, 15.0f, findColour (panelText), Fonts::semiBold,
                               juce::Justification::centredLeft);

    if (shadow != nullptr)
    {
        juce::Path shadowShape;
        // The shape is 3 pixels smaller than the box on each side, and the box is painted over it
        // afterwards, so the blur shows around the edges.
        shadowShape.addRoundedRectangle ((float) x0 + 3.0f, (float) box.getY() + 3.0f,
                                         (float) juce::jmax (width - 6, 0), (float) juce::jmax (box.getHeight() - 6, 0),
                                         8.0f);
        shadow->render (g, shadowShape);
    }

    g.setColour (findColour (owner.boxColourId));
    g.fillRoundedRectangle (box.toFloat(), 8.0f);

    if (owner.drawShadowAndOutline)
    {
        g.setColour (findColour (owner.outlineColourId));
        g.drawRoundedRectangle (box.toFloat(), 8.0f, 1.0f);
    }
}

void PropertiesPanel::SectionComponent::paintOverChildren (juce::Graphics& g)
{
    const auto width = owner.contentWidth;
    if (rows.size() < 2 || width <= 0)
        return;

    g.setColour (findColour (outline));
    // Each line falls on the top pixel of the next row, since that row starts at the same bottom
    // plus gap. Drawn in paint, it would be hidden under any row that fills its background.
    for (int i = 0; i < rows.size() - 1; ++i)
        g.fillRect (getContentLeft(), rows[i]->getBottom() + rowGap, width, 1);
}

void PropertiesPanel::SectionComponent::resized()
{
    const auto x0 = getContentLeft();
    // Starts at the top of the box and must step by the same heights and gaps as
    // getPreferredHeight, or the rows would not fill the box. With a strip of 26 and a gap of 2,
    // rows of 32 start at 34, 68 and 102.
    auto y = 8 + getTitleStripHeight();

    for (auto* row : rows)
    {
        row->setBounds (x0, y, owner.contentWidth, row->getPreferredHeight());
        y = row->getBottom() + rowGap;
    }
}
} // namespace cmn
