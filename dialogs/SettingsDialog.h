#pragma once

#include "dialogs/PropertiesPanel.h"
#include "look/KrLook.h"
#include "look/MainToolbarButton.h"
#include "widgets/SearchEditor.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace cmn
{
/** Finds settings by part of their name: a search box in the header and, below it, copies of every row of the
    pages' panels whose name (or whose section's title) contains the query, ignoring case. The copies write the
    same values and call the same functions as the rows they come from.

    The results follow the pages: when a page rebuilds its rows (the audio page does at every device change), the
    query runs again on the new rows, so no copy is left bound to a row that is gone. Message thread only.
*/
class PropertiesSearchPanel : public juce::Component, private juce::ChangeListener
{
public:
    explicit PropertiesSearchPanel (const juce::Array<PropertiesPanel*>& sourcePanels);
    ~PropertiesSearchPanel() override;

    /** Rebuilds the results from the query; runs at every change of the search box's text. */
    void updateResults();

    SearchEditor& getSearchBox() noexcept { return searchBox; }
    PropertiesPanel& getResults() noexcept { return results; }

    void paint (juce::Graphics& g) override;
    void resized() override;

private:
    void changeListenerCallback (juce::ChangeBroadcaster*) override;

    SearchEditor searchBox;
    PropertiesPanel results;
    juce::Array<juce::Component::SafePointer<PropertiesPanel>> sources;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PropertiesSearchPanel)
};

/** A page button of the settings dialog: an icon glyph and the page's name in bold. */
class SettingsToolbarButton : public juce::TextButton
{
public:
    SettingsToolbarButton (juce::String glyph, juce::String caption);
    ~SettingsToolbarButton() override;

    void paint (juce::Graphics& g) override;

    juce::String glyph;
    juce::String caption;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SettingsToolbarButton)
};

/** The preferences window that the main menu's "Settings..." opens inside the editor (690 x 500): a header with
    the search toggle and one button per page, and the page area below. The only page is "Audio": the device
    page in the stand-alone application (the product adapter publishes its device manager), else the host page.

    Closing the search rebuilds pages, page buttons and search panel, so the pages show what was changed through
    the search results; the page shown stays. Escape closes an open search, as its toggle does; only without one
    does it go on to the overlay, which closes the dialog. Closing the dialog writes the global settings file.
    Message thread only.
*/
class SettingsDialog : public juce::Component
{
public:
    explicit SettingsDialog (juce::AudioProcessor& processor);
    ~SettingsDialog() override;

    /** Deletes and rebuilds pages, page buttons and search panel, keeping the page shown. */
    void reloadPanels();

    void paint (juce::Graphics& g) override;
    void resized() override;
    bool keyPressed (const juce::KeyPress& key) override;
    void focusGained (FocusChangeType cause) override;

    MainToolbarButton& getSearchToggle() noexcept { return searchToggle; }
    PropertiesSearchPanel* getSearchPanel() const noexcept { return searchPanel.get(); }
    int getCurrentPage() const noexcept { return currentPage; }
    const juce::OwnedArray<ISettingsDialogPanel>& getPages() const noexcept { return pages; }
    const juce::OwnedArray<SettingsToolbarButton>& getPageButtons() const noexcept { return pageButtons; }

    static constexpr int defaultWidth = 690, defaultHeight = 500, headerHeight = 40;

private:
    void searchToggled();
    void showPage (int index);

    std::shared_ptr<KrLook> lookAndFeel;
    juce::AudioProcessor& processor;
    MainToolbarButton searchToggle;
    std::unique_ptr<PropertiesSearchPanel> searchPanel;
    int currentPage = 0;
    juce::OwnedArray<ISettingsDialogPanel> pages;
    juce::OwnedArray<SettingsToolbarButton> pageButtons;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SettingsDialog)
};

/** Fills the dialog's background and header the way the settings dialog and its search panel both draw them. */
void paintSettingsBackground (juce::Component& component, juce::Graphics& g);
} // namespace cmn
