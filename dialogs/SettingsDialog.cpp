#include "dialogs/SettingsDialog.h"

#include "core/AppAdapter.h"
#include "core/SettingsFile.h"
#include "dialogs/AudioSettingsPages.h"
#include "look/Fonts.h"
#include "look/IconGlyphs.h"
#include "look/SecondPress.h"
#include "theme/ThemeColours.h"
#include "widgets/FullClientDialog.h"

namespace cmn
{
namespace
{
constexpr int pageRadioGroup = 0x5e771a65;
} // namespace

void paintSettingsBackground (juce::Component& component, juce::Graphics& g)
{
    const auto w = component.getWidth(), h = component.getHeight();

    g.setColour (component.findColour (panelBackground));
    g.fillRoundedRectangle (1.0f, 1.0f, (float) juce::jmax (w - 2, 0), (float) juce::jmax (h - 2, 0), 12.0f);

    juce::Path header;
    header.addRoundedRectangle (0.0f, 0.0f, (float) w, (float) juce::jmin (h, SettingsDialog::headerHeight), 12.0f,
                                12.0f, true, true, false, false);
    g.setColour (component.findColour (toolbarBackground));
    g.fillPath (header);

    if (w > 0)
    {
        g.setColour (component.findColour (outline));
        g.fillRect (0, SettingsDialog::headerHeight, w, 1);
    }
}

//==============================================================================
PropertiesSearchPanel::PropertiesSearchPanel (const juce::Array<PropertiesPanel*>& sourcePanels)
{
    results.messageWhenEmpty = {};
    addAndMakeVisible (results);
    addAndMakeVisible (searchBox);

    searchBox.setTextToShowWhenEmpty ("Type to search for settings",
                                      findColour (juce::TextEditor::textColourId).withAlpha ((juce::uint8) 0x80));
    searchBox.setColour (juce::TextEditor::backgroundColourId, juce::Colours::transparentBlack);
    searchBox.setColour (juce::TextEditor::outlineColourId, juce::Colours::transparentBlack);
    searchBox.setColour (juce::TextEditor::focusedOutlineColourId, juce::Colours::transparentBlack);
    searchBox.setJustification (juce::Justification::centredLeft);
    searchBox.setBorder ({0, 3, 5, 1});
    searchBox.onTextChange = [this] { updateResults(); };

    for (auto* panel : sourcePanels)
    {
        if (panel == nullptr)
            continue;
        sources.add (panel);
        panel->addChangeListener (this);
    }
}

PropertiesSearchPanel::~PropertiesSearchPanel()
{
    for (auto& panel : sources)
        if (panel != nullptr)
            panel->removeChangeListener (this);
}

void PropertiesSearchPanel::updateResults()
{
    results.clear();

    const auto query = searchBox.getText().toLowerCase();
    if (query.isEmpty())
        return;

    for (auto& panel : sources)
    {
        if (panel == nullptr)
            continue;

        for (auto* section : panel->getHolder().getSections())
        {
            const auto title = section->getName();
            const auto titleMatches = title.toLowerCase().contains (query);

            juce::Array<PropertiesPanelProperty*> copies;
            for (auto* row : section->getRows())
                if (titleMatches || row->getName().toLowerCase().contains (query))
                    if (auto* copy = row->clone())
                        copies.add (copy);

            if (!copies.isEmpty())
                results.addSection (title, copies, -1, 0);
        }
    }
}

void PropertiesSearchPanel::changeListenerCallback (juce::ChangeBroadcaster*)
{
    // A page rebuilt its rows: copy the new ones, where the user was looking.
    if (searchBox.isEmpty())
        return;

    const auto scrollY = results.getViewport().getViewPositionY();
    updateResults();
    results.getViewport().setViewPosition (0, scrollY);
}

void PropertiesSearchPanel::paint (juce::Graphics& g)
{
    paintSettingsBackground (*this, g);
}

void PropertiesSearchPanel::resized()
{
    const auto w = getWidth(), h = getHeight();
    searchBox.setBounds (46, 5, juce::jmax (w - 96, 0), juce::jmax (juce::jmin (h, 42) - 12, 0));
    results.setBounds (0, SettingsDialog::headerHeight, w, juce::jmax (h - SettingsDialog::headerHeight, 0));
}

//==============================================================================
SettingsToolbarButton::SettingsToolbarButton (juce::String newGlyph, juce::String newCaption)
    : glyph (std::move (newGlyph))
    , caption (std::move (newCaption))
{
    setClickingTogglesState (true);
    // A page tab is chosen with the mouse; the focus stays with the dialog, where Return closes it.
    setWantsKeyboardFocus (false);
}

SettingsToolbarButton::~SettingsToolbarButton() = default;

void SettingsToolbarButton::paint (juce::Graphics& g)
{
    const auto w = getWidth(), h = getHeight();
    const auto area = juce::Rectangle<int> (2, 4, juce::jmax (w - 4, 0), juce::jmax (h - 8, 0)).toFloat();

    if (isMouseOver() || getToggleState())
    {
        auto colour = findColour (toolbarHover);
        // The page shown is a shade darker than a hovered one.
        if (getToggleState())
            colour = juce::Colour ((juce::uint8) ((float) colour.getRed() * 0.9756098f),
                                   (juce::uint8) ((float) colour.getGreen() * 0.9756098f),
                                   (juce::uint8) ((float) colour.getBlue() * 0.9756098f), colour.getAlpha());
        g.setColour (colour);
        g.fillRoundedRectangle (area, 5.0f);
    }

    const auto textColour = findColour (toolbarText);
    juce::AttributedString label;
    label.append (glyph, Fonts::fontFor (&Fonts::iconFont).withHeight (13.5f), textColour);
    label.append ("  " + caption, Fonts::getFont (Fonts::bold).withHeight (13.5f), textColour);
    label.setJustification (juce::Justification::centred);
    label.setWordWrap (juce::AttributedString::byWord);
    label.draw (g, area);
}

//==============================================================================
SettingsDialog::SettingsDialog (juce::AudioProcessor& p)
    : lookAndFeel (KrLook::createSharedInstance())
    , processor (p)
    , searchToggle (IconGlyphs::search)
{
    searchToggle.setClickingTogglesState (true);

    // Clicks on the empty background reach the overlay below.
    setInterceptsMouseClicks (false, true);
    setLookAndFeel (lookAndFeel.get());

    // The dialog holds the keys whenever no row does (a row that had them goes when the page rebuilds): Return
    // closes it, Escape leaves an open search or else goes on to the overlay around it.
    setWantsKeyboardFocus (true);

    // The search covers the page and leaves it again: the second press of a double click lands on nothing.
    searchToggle.onClick = [this]
    {
        searchToggled();
        catchSecondPress (*this);
    };
    addAndMakeVisible (searchToggle);

    reloadPanels();
    setSize (defaultWidth, defaultHeight);
}

SettingsDialog::~SettingsDialog()
{
    SettingsFile::getInstance()->save();

    pageButtons.clear();
    for (int i = pages.size(); --i >= 0;)
        pages.remove (i);
    searchPanel.reset();
    setLookAndFeel (nullptr);
}

void SettingsDialog::reloadPanels()
{
    for (int i = pages.size(); --i >= 0;)
        pages.remove (i);
    pageButtons.clear();

    auto adapter = IAppAdapter::getInstance();
    if (adapter->deviceManager != nullptr)
        pages.add (new StandaloneAudioSettingsPanel (*adapter->deviceManager));
    else
        pages.add (new DAWAudioSettingsPanel (processor));

    auto* audioButton = pageButtons.add (new SettingsToolbarButton (IconGlyphs::audio, "Audio"));
    audioButton->setRadioGroupId (pageRadioGroup);
    addAndMakeVisible (audioButton);

    for (int i = 0; i < pageButtons.size(); ++i)
        pageButtons[i]->onClick = [this, i]
        {
            showPage (i);
            catchSecondPress (*this);
        };

    juce::Array<PropertiesPanel*> panels;
    for (auto* page : pages)
    {
        addChildComponent (page);
        if (auto* panel = page->getPropertiesPanel())
            panels.add (panel);
    }

    auto newSearchPanel = std::make_unique<PropertiesSearchPanel> (panels);
    searchPanel = std::move (newSearchPanel);
    addChildComponent (searchPanel.get());

    // The toggle stays above the search panel, which covers the whole dialog while it is shown.
    searchToggle.toFront (false);

    currentPage = juce::jlimit (0, juce::jmax (0, pageButtons.size() - 1), currentPage);
    if (auto* button = pageButtons[currentPage])
        button->setToggleState (true, juce::dontSendNotification);
    if (auto* page = pages[currentPage])
        page->setVisible (true);

    resized();
}

void SettingsDialog::showPage (int index)
{
    if (auto* page = pages[currentPage])
        page->setVisible (false);
    if (auto* page = pages[index])
        page->setVisible (true);

    currentPage = index;
    repaint();
}

void SettingsDialog::searchToggled()
{
    if (searchToggle.getToggleState())
    {
        // The page stays alive for the results' copies, but out of sight: the search panel's rounded edge would
        // let it show through.
        if (auto* page = pages[currentPage])
            page->setVisible (false);
        searchPanel->setVisible (true);
        searchPanel->getSearchBox().grabKeyboardFocus();
        return;
    }

    // Fresh pages read the values changed through the search results.
    reloadPanels();
    searchPanel->setVisible (false);
    searchPanel->getSearchBox().setText ({}, true);
}

bool SettingsDialog::keyPressed (const juce::KeyPress& key)
{
    // An open search is nearer than the dialog: Escape leaves it (its query goes with it) and the pages come back
    // with the keys on the dialog, so that only the next Escape goes on to the overlay and closes the dialog.
    if (key.getKeyCode() == juce::KeyPress::escapeKey)
    {
        if (!searchToggle.getToggleState())
            return false;

        searchToggle.setToggleState (false, juce::dontSendNotification);
        searchToggled();
        grabKeyboardFocus();
        return true;
    }

    // Every choice is applied as it is made, so confirming is closing, as the dismiss button does.
    if (key != juce::KeyPress::returnKey)
        return false;

    if (auto* overlay = findParentComponentOfClass<FullClientDialog>())
        overlay->postCommandMessage (FullClientDialog::closeCommandId);
    return true;
}

void SettingsDialog::focusGained (FocusChangeType)
{
    // While the search is open its box has the keys: a window that gets the focus late (after the search was
    // opened) hands it to the dialog, not to the box.
    if (searchPanel != nullptr && searchPanel->isVisible())
        searchPanel->getSearchBox().grabKeyboardFocus();
}

void SettingsDialog::paint (juce::Graphics& g)
{
    paintSettingsBackground (*this, g);
}

void SettingsDialog::resized()
{
    const auto w = getWidth(), h = getHeight();

    searchToggle.setBounds (4, 1, 38, 38);
    if (searchPanel != nullptr)
        searchPanel->setBounds (0, 0, w, h);

    if (!pageButtons.isEmpty())
    {
        const auto buttonWidth = (w - 96) / pageButtons.size();
        for (int i = 0; i < pageButtons.size(); ++i)
            pageButtons[i]->setBounds (44 + i * buttonWidth, 1, buttonWidth, 38);
    }

    for (auto* page : pages)
        page->setBounds (0, headerHeight, w, juce::jmax (h - headerHeight, 0));
}
} // namespace cmn
