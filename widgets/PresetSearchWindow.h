#pragma once

#include "presets/PresetManager.h"
#include "presets/PresetSearchIndex.h"
#include "widgets/SearchEditor.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <vector>

namespace cmn
{
class KrLook;
}

namespace pdb
{
/** Finds presets by parts of their names, vendors and categories, forgiving misspellings: every change of the
    search text lists the matching presets best first, with their vendor and category; a double-click or Return
    in the list loads one (an undoable load) and the window stays open.

    The index is built when the window is opened (prepareToShow); presets added later are found from the next
    opening on, and results whose preset has left the library are dropped. Escape in the search box clears a query
    first; Escape with nothing typed goes on to the window around it, which closes.
*/
class PresetSearchWindow : public juce::Component, public juce::KeyListener
{
public:
    explicit PresetSearchWindow (krm::PresetManager& manager);
    ~PresetSearchWindow() override;

    /** One row of the results: enough to draw it, and the key and uid to find the preset again. */
    struct Row
    {
        int key;
        juce::String uid, name, vendor, category;
    };

    /** The rows of the result list and what a double-click or Return does with one. */
    class ResultsListModel : public juce::ListBoxModel
    {
    public:
        ResultsListModel (PresetSearchWindow* window, std::vector<Row> rows,
                          std::function<void (const krm::Preset*)> load);

        int getNumRows() override { return (int) rows.size(); }
        void paintListBoxItem (int row, juce::Graphics& g, int width, int height, bool selected) override;
        void listBoxItemDoubleClicked (int row, const juce::MouseEvent&) override;
        void returnKeyPressed (int lastRowSelected) override;

        const std::vector<Row>& getRows() const noexcept { return rows; }

    private:
        void loadRow (int row);

        PresetSearchWindow* window;
        std::vector<Row> rows;
        std::function<void (const krm::Preset*)> load;
    };

    /** Rebuilds the index from the whole library, empties the search text and shows the empty query's result. */
    void prepareToShow();

    /** Runs the query and shows its results. */
    void updateSearchResults (const juce::String& query);

    void lookAndFeelChanged() override;
    void paint (juce::Graphics& g) override;
    void paintOverChildren (juce::Graphics& g) override;
    void resized() override;
    bool keyPressed (const juce::KeyPress& key, juce::Component* origin) override;
    using juce::Component::keyPressed;

    PresetSearchIndex& getIndex() noexcept { return index; }
    ResultsListModel* getResultsModel() const noexcept { return resultsModel.get(); }
    juce::ListBox& getResultList() noexcept { return *resultList; }
    juce::Label& getStatusLabel() noexcept { return statusLabel; }
    cmn::SearchEditor& getSearchBox() noexcept { return searchBox; }

    /** The three columns of a row (or of the list) of this width: vendor, name, category. */
    static void getColumns (int width, int height, juce::Rectangle<int>& vendor, juce::Rectangle<int>& name,
                            juce::Rectangle<int>& category);

private:
    krm::PresetManager& manager;
    PresetSearchIndex index;
    std::vector<PresetSearchIndex::Result> found;
    std::unique_ptr<ResultsListModel> resultsModel;
    std::unique_ptr<juce::ListBox> resultList;
    juce::Label statusLabel;
    cmn::SearchEditor searchBox;
    std::shared_ptr<cmn::KrLook> look;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetSearchWindow)
};
} // namespace pdb
