/*
 * Shows a search box, a list of matching presets and a count of them, and loads the preset chosen
 * in the list. Each change of the text queries the index, turns the hits still in the library into
 * rows and gives the list a new model holding them. A row carries copies of the texts it draws
 * plus a key and uid, so loading looks the preset up in the library again instead of keeping a
 * pointer to it. The index is filled from the library only in prepareToShow(), which therefore
 * belongs before each showing.
 */
#include "widgets/PresetSearchWindow.h"

#include "look/Fonts.h"
#include "look/IconGlyphs.h"
#include "look/KrLook.h"
#include "look/SecondPress.h"
#include "theme/ThemeColours.h"
#include "widgets/BouncingViewport.h"

namespace pdb
{
namespace
{
/** The result list: column separators and a rounded outline that shows the keyboard focus; its ends bounce. */
class ResultListBox : public cmn::BouncingListBox
{
public:
    void paintOverChildren (juce::Graphics& g) override
    {
        auto& lf = getLookAndFeel();
        const auto w = getWidth();
        const auto h = getHeight();

        // An empty list gets no separators, only the outline below.
        if (getModel() != nullptr && getModel()->getNumRows() > 0)
        {
            // The same split as in getColumns(), so the lines fall between the columns. A list 592
            // wide gives q1 = 148 and q3 = 444 / 4 = 111, with lines at x = 147 and x = 481.
            // Change both places together.
            const auto q1 = w / 4;
            const auto q3 = (w - q1) / 4;

            g.setColour (lf.findColour (cmn::popupMenuOutline).withAlpha ((juce::uint8) 0x66));
            g.fillRect (q1 - 1, 0, 1, h);
            g.fillRect (w - q3, 0, 1, h);
        }

        g.setColour (lf.findColour (hasKeyboardFocus (true) ? cmn::toolbarActiveText : cmn::popupMenuOutline));
        g.drawRoundedRectangle (1.0f, 1.0f, (float) (w - 2), (float) (h - 2), 5.0f, 2.0f);
    }

    // The outline's colour is chosen in paintOverChildren(), so each focus change has to ask for a
    // repaint. The child callback is needed too, because hasKeyboardFocus (true) also counts focus
    // held by a child.
    void focusGained (FocusChangeType) override { repaint(); }
    void focusLost (FocusChangeType) override { repaint(); }
    void focusOfChildComponentChanged (FocusChangeType) override { repaint(); }
};
} // namespace

//==============================================================================
PresetSearchWindow::ResultsListModel::ResultsListModel (PresetSearchWindow* w, std::vector<Row> r,
                                                        std::function<void (const krm::Preset*)> l)
    : window (w)
    , rows (std::move (r))
    , load (std::move (l))
{
}

void PresetSearchWindow::ResultsListModel::paintListBoxItem (int row, juce::Graphics& g, int width, int height,
                                                             bool selected)
{
    // A ListBox may ask for rows past the end of the model, to fill its empty area.
    if (row < 0 || row >= (int) rows.size())
        return;

    auto& lf = window->getLookAndFeel();
    const auto outline = lf.findColour (cmn::outline);

    if (selected)
    {
        g.setColour (outline.withAlpha ((juce::uint8) 0x80));
        g.fillRect (0, 0, width, height);
    }

    // A row draws only its top line and the last one adds the bottom line, so neighbours never
    // draw a double line. In a row 38 high the bottom line lies at 37.5, still inside the row.
    g.setColour (outline.withAlpha ((juce::uint8) 0x66));
    g.drawLine (0.0f, 0.0f, (float) width, 0.0f, 1.0f);
    if (row == (int) rows.size() - 1)
        g.drawLine (0.0f, (float) height - 0.5f, (float) width, (float) height - 0.5f, 1.0f);

    juce::Rectangle<int> vendor, name, category;
    getColumns (width, height, vendor, name, category);

    const auto text = lf.findColour (cmn::panelText);
    const auto& r = rows[(size_t) row];
    cmn::drawFittedTextInDefaultFont (g, r.vendor, vendor, text, 2, 0.0f, 15.0f, juce::Justification::centred);
    cmn::drawFittedTextInDefaultFont (g, r.category, category, text, 2, 0.0f, 15.0f, juce::Justification::centred);
    cmn::drawFittedTextInDefaultFont (g, r.name, name, text, 2, 0.0f, 15.0f, juce::Justification::centred);
}

void PresetSearchWindow::ResultsListModel::listBoxItemDoubleClicked (int row, const juce::MouseEvent& e)
{
    if (cmn::isOwnDoubleClick (e))
        loadRow (row);
}

// Also called by the search box's Return handler, not just by the list.
void PresetSearchWindow::ResultsListModel::returnKeyPressed (int lastRowSelected)
{
    loadRow (lastRowSelected);
}

void PresetSearchWindow::ResultsListModel::loadRow (int row)
{
    // The range test covers an empty list as well: the search box then passes row 0, and 0 >= 0
    // returns.
    if (row < 0 || row >= (int) rows.size() || !load)
        return;

    // The library may have been rescanned since the query: the row names its preset by key and uid.
    const auto& r = rows[(size_t) row];
    const auto& library = window->manager.getLibrary();
    // The key alone is not enough. If it now belongs to another preset, the uids differ and
    // nothing is loaded.
    const auto entry = library.find (r.key);
    if (entry != library.end() && entry->second.uid == r.uid)
        load (&entry->second);
}

//==============================================================================
PresetSearchWindow::PresetSearchWindow (krm::PresetManager& m)
    : manager (m)
    , look (cmn::KrLook::createSharedInstance())
{
    setName ("Preset search");

    searchBox.setTextToShowWhenEmpty ("Type to search in presets",
                                      findColour (cmn::sidebarText).withAlpha ((juce::uint8) 0x80));
    searchBox.bgColourId = cmn::sidebarBackgroundActive;
    searchBox.setJustification (juce::Justification::centredLeft);
    searchBox.setBorder (juce::BorderSize<int> (1, 23, 5, 1));
    // Key listeners are asked before the component's own keyPressed(), so keyPressed() below sees
    // Escape ahead of the box.
    searchBox.addKeyListener (this);
    searchBox.onTextChange = [this] { updateSearchResults (searchBox.getText()); };
    // Return loads a preset as it does in the list: the row chosen there, else the best match.
    searchBox.onReturnKey = [this]
    {
        // getSelectedRow() gives -1 when nothing is selected, which becomes row 0, the first
        // result.
        if (resultsModel != nullptr)
            resultsModel->returnKeyPressed (juce::jmax (0, resultList->getSelectedRow()));
    };
    addAndMakeVisible (searchBox);

    resultList = std::make_unique<ResultListBox>();
    resultList->setColour (juce::ListBox::backgroundColourId, juce::Colours::transparentBlack);
    resultList->setColour (juce::ListBox::outlineColourId, juce::Colours::transparentBlack);
    // The outline is transparent, but its thickness still insets the rows by a pixel.
    resultList->setOutlineThickness (1);
    resultList->setRowHeight (38);
    // One vertical scroll step equals the row height, so it moves the list by one row.
    resultList->getViewport()->setSingleStepSizes (20, 38);
    addAndMakeVisible (*resultList);

    statusLabel.setColour (juce::Label::backgroundColourId, juce::Colours::transparentBlack);
    statusLabel.setColour (juce::Label::outlineColourId, juce::Colours::transparentBlack);
    statusLabel.setJustificationType (juce::Justification::left);
    addAndMakeVisible (statusLabel);

    // These calls come last because they need the children: the search fills resultList, and
    // setSize() calls resized(), which places it.
    updateSearchResults ({});
    lookAndFeelChanged();
    setSize (600, 400);
}

PresetSearchWindow::~PresetSearchWindow()
{
    searchBox.removeKeyListener (this);
    // The list has only a raw pointer to the model, so it is detached before the members are
    // destroyed.
    resultList->setModel (nullptr);
}

void PresetSearchWindow::prepareToShow()
{
    // Built first, so that the empty query below already runs on the new contents.
    index.build (manager.getLibrary());
    searchBox.setText ({}, true);
    // setText() reports a change only if the text differs. A box that was already empty reports
    // none, so the query is also run directly.
    updateSearchResults ({});
}

void PresetSearchWindow::updateSearchResults (const juce::String& query)
{
    index.search (query, found);

    // The uid and texts come from the library as it is now, not from the index. Rows keep the
    // order of the hits, so row 0 stays the best match.
    std::vector<Row> rows;
    rows.reserve (found.size());
    const auto& library = manager.getLibrary();
    for (const auto& r : found)
        if (const auto entry = library.find (r.key); entry != library.end())
            rows.push_back (
                {r.key, entry->second.uid, entry->second.name, entry->second.vendor, entry->second.category});

    auto model = std::make_unique<ResultsListModel> (this, std::move (rows),
                                                     [this] (const krm::Preset* preset)
                                                     {
                                                         if (preset != nullptr)
                                                             manager.loadPreset (*preset, nullptr);
                                                     });

    // The list gets the new model before the move below destroys the old one. The other way round,
    // it would briefly point to a deleted model.
    resultList->setModel (model.get());
    resultsModel = std::move (model);
    resultList->updateContent();
    // A row number kept from the previous results would select an unrelated preset, and Return in
    // the search box would load that one.
    resultList->deselectAllRows();
    resultList->repaint();

    // Counts the rows, not the hits, so dropped presets are left out.
    statusLabel.setText ("Found: " + juce::String (resultsModel->getNumRows()) + " preset(s)",
                         juce::dontSendNotification);
}

//==============================================================================
void PresetSearchWindow::getColumns (int width, int height, juce::Rectangle<int>& vendor, juce::Rectangle<int>& name,
                                     juce::Rectangle<int>& category)
{
    // Each column keeps 2 pixels free on both sides. For a width of 600, q1 = 150 and q3 = 112:
    // vendor is 146 wide at x = 2, name 334 at x = 152, category 108 at x = 490. jmax() stops very
    // narrow rows from giving negative widths.
    const auto q1 = width / 4;
    const auto q3 = (width - q1) / 4;
    vendor = {2, 0, juce::jmax (q1 - 4, 0), height};
    category = {width - q3 + 2, 0, juce::jmax (q3 - 4, 0), height};
    name = {q1 + 2, 0, juce::jmax (width - q1 - q3 - 4, 0), height};
}

void PresetSearchWindow::lookAndFeelChanged()
{
    auto& lf = getLookAndFeel();
    searchBox.setColour (juce::TextEditor::backgroundColourId, juce::Colours::transparentBlack);
    searchBox.setColour (juce::TextEditor::outlineColourId, juce::Colours::transparentBlack);
    searchBox.setColour (juce::TextEditor::focusedOutlineColourId, juce::Colours::transparentBlack);
    searchBox.setColour (juce::TextEditor::textColourId, lf.findColour (cmn::sidebarText));
    // Text already in the box keeps the colour it was entered with, so the text colour set above
    // is not enough.
    searchBox.applyColourToAllText (lf.findColour (cmn::sidebarText));
    statusLabel.setColour (juce::Label::textColourId, lf.findColour (cmn::sidebarText));
    repaint();
}

void PresetSearchWindow::paint (juce::Graphics& g)
{
    auto& lf = getLookAndFeel();
    g.fillAll (lf.findColour (cmn::sidebarBackground));
    // The box itself is transparent; its rounded field is painted here, behind it.
    g.setColour (lf.findColour (cmn::sidebarBackgroundActive));
    g.fillRoundedRectangle (searchBox.getBounds().reduced (6, 4).toFloat(), 5.0f);
}

void PresetSearchWindow::paintOverChildren (juce::Graphics& g)
{
    // Drawn over the children because the box lies on this spot. The box's left border of 23
    // pixels makes room for the icon.
    cmn::drawIconGlyph (g, cmn::IconGlyphs::search, {2, 1, 32, 32}, getLookAndFeel().findColour (cmn::sidebarText), 12);
}

void PresetSearchWindow::resized()
{
    // Height goes to the status line first, then the search box, the gap, and last the list. At
    // 600 x 400, s = 20, c = 380, r = 30 and gap = 4, so the list starts at y = 34 and is 346
    // high. At a height of 40 the list gets nothing.
    const auto w = getWidth();
    const auto h = getHeight();
    const auto s = juce::jmin (h, 20);
    const auto c = h - s;
    const auto r = juce::jmin (c, 30);
    const auto gap = juce::jmin (c - r, 4);

    searchBox.setBounds (5, 2, juce::jmax (w - 10, 0), juce::jmax (r - 4, 0));
    resultList->setBounds (4, r + gap, juce::jmax (w - 8, 0), juce::jmax (c - r - gap, 0));
    statusLabel.setBounds (4, c + 1, juce::jmax (w - 8, 0), juce::jmax (s - 2, 0));
}

bool PresetSearchWindow::keyPressed (const juce::KeyPress& key, juce::Component* origin)
{
    // A query is nearer than the window: Escape in the box clears it first, and the box keeps the keys for the
    // next one. Escape in an empty box goes on as ever, to the window, which closes.
    if (origin != &searchBox || key.getKeyCode() != juce::KeyPress::escapeKey || searchBox.isEmpty())
        return false;

    // The change is reported, so the list goes back to the empty query's result.
    searchBox.setText ({}, true);
    return true;
}
} // namespace pdb
