#include "dialogs/PropertyRows.h"
#include "dialogs/DialogsTestSupport.h"
#include "look/IconGlyphs.h"
#include "look/SecondPress.h"
#include "support/PeerMouse.h"
#include "widgets/WidgetTestSupport.h"

namespace
{
struct PropertyRowsTest : fmtest::LookFixture
{
    PropertyRowsTest() { applyStoredTheme ("Default"); }

    // Chooses the item with that text as a user would (the combo box tells asynchronously).
    static void choose (juce::ComboBox& box, const juce::String& text)
    {
        for (int i = 0; i < box.getNumItems(); ++i)
            if (box.getItemText (i) == text)
                box.setSelectedItemIndex (i, juce::sendNotificationAsync);
        fmtest::drainMessages();
    }
};
} // namespace

TEST_F (PropertyRowsTest, AComboRowHandsOnOnlyChoicesOtherThanItsOwnText)
{
    juce::StringArray told;
    cmn::CallbackComboProperty row ("Sample rate", {"44100", "48000"}, "96000",
                                    [&] (juce::String text) { told.add (text); });
    fmtest::drainMessages();

    // A text that is not an item is shown with nothing selected.
    EXPECT_EQ (row.comboBox.getText(), "96000");
    EXPECT_EQ (row.comboBox.getSelectedId(), 0);
    EXPECT_EQ (row.comboBox.getProperties()["Style"].toString(), "Inspector");
    EXPECT_TRUE (told.isEmpty());

    choose (row.comboBox, "48000");
    EXPECT_EQ (told, juce::StringArray ("48000"));

    cmn::CallbackComboProperty current ("Buffer size", {"256", "512"}, "256",
                                        [&] (juce::String text) { told.add (text); });
    fmtest::drainMessages();
    choose (current.comboBox, "512");
    choose (current.comboBox, "256");
    EXPECT_EQ (told, juce::StringArray ({"48000", "512"}));
}

TEST_F (PropertyRowsTest, TheTestButtonFillsTheEndOfTheValuePart)
{
    juce::AudioDeviceManager manager;
    cmn::CallbackComboPropertyWithTestButton row (
        "Output Device", {"a"}, "a", [] (juce::String) {}, manager);
    row.setBounds (0, 0, 600, 32);

    EXPECT_EQ (row.comboBox.getBounds(), juce::Rectangle<int> (300, 0, 230, 32));
    EXPECT_EQ (row.testButton.getBounds(), juce::Rectangle<int> (538, 5, 54, 22));
    EXPECT_EQ (row.testButton.getButtonText(), "Test");

    // Without an open device the button does nothing.
    row.testButton.triggerClick();
    fmtest::drainMessages();

    std::unique_ptr<cmn::PropertiesPanelProperty> copy (row.clone());
    EXPECT_EQ (dynamic_cast<cmn::CallbackComboPropertyWithTestButton*> (copy.get()), nullptr);
    EXPECT_NE (dynamic_cast<cmn::CallbackComboProperty*> (copy.get()), nullptr);
}

TEST_F (PropertyRowsTest, AChannelRowFlipsOnlyFromItsValuePart)
{
    juce::Array<bool> told;
    juce::Component parent;
    parent.setSize (600, 28);
    parent.setVisible (true);
    auto* row = new cmn::ChannelToggleProperty ("Input 1", false, [&] (bool on) { told.add (on); });
    std::unique_ptr<cmn::ChannelToggleProperty> owner (row);
    parent.addAndMakeVisible (row);
    row->setBounds (0, 0, 600, 28);
    EXPECT_EQ (row->getPreferredHeight(), 28);

    EXPECT_EQ (parent.getComponentAt (100, 14), &parent);
    EXPECT_EQ (parent.getComponentAt (400, 14), row);

    fmtest::clickMouse (*row, {400.0f, 14.0f});
    fmtest::drainMessages();
    EXPECT_TRUE (row->getState());
    EXPECT_EQ (told, (juce::Array<bool>{true}));

    // A copy shares the value, so flipping it reaches the channel row.
    std::unique_ptr<cmn::PropertiesPanelProperty> copy (row->clone());
    auto* copiedRow = dynamic_cast<cmn::PropertiesPanel::BoolComponent*> (copy.get());
    ASSERT_NE (copiedRow, nullptr);
    EXPECT_EQ (copiedRow->getPreferredHeight(), 32);
    copiedRow->setBounds (0, 0, 600, 32);
    fmtest::clickMouse (*copiedRow, {400.0f, 16.0f});
    fmtest::drainMessages();
    EXPECT_FALSE (row->getState());
    EXPECT_EQ (told, (juce::Array<bool>{true, false}));
}

TEST_F (PropertyRowsTest, ADisabledSwitchIgnoresClicksAndDimsItsText)
{
    cmn::PropertiesPanel::BoolComponent row ("Switch", false, {"Off", "On"});
    row.setBounds (0, 0, 600, 32);
    EXPECT_TRUE (row.hitTest (400, 16));

    const auto enabledImage = row.createComponentSnapshot (row.getLocalBounds());
    row.setEnabled (false);
    EXPECT_FALSE (row.hitTest (400, 16));
    const auto disabledImage = row.createComponentSnapshot (row.getLocalBounds());

    // The brightest text pixel of the value part loses about half its opacity.
    auto strongest = [] (const juce::Image& image)
    {
        juce::uint8 alpha = 0;
        for (int y = 0; y < 32; ++y)
            for (int x = 300; x < 600; ++x)
                alpha = juce::jmax (alpha, image.getPixelAt (x, y).getAlpha());
        return (int) alpha;
    };
    EXPECT_GT (strongest (enabledImage), 200);
    EXPECT_LE (strongest (disabledImage), 0x80 + 2);
}

TEST_F (PropertyRowsTest, AnActionRowReactsAnywhereAndCopiesItsCallback)
{
    auto clicks = 0;
    cmn::PropertiesPanel::ActionComponent row ([&] { ++clicks; }, cmn::IconGlyphs::showMore, "Show more input channels",
                                               false, false);
    row.setBounds (0, 0, 600, 32);
    EXPECT_TRUE (row.valueFillsRow);

    fmtest::clickMouse (row, {10.0f, 16.0f}); // over the glyph
    fmtest::clickMouse (row, {500.0f, 16.0f});
    EXPECT_EQ (clicks, 2);

    std::unique_ptr<cmn::PropertiesPanelProperty> copy (row.clone());
    copy->setBounds (0, 0, 600, 32);
    fmtest::clickMouse (*copy, {300.0f, 16.0f});
    EXPECT_EQ (clicks, 3);
    EXPECT_EQ (copy->getName(), "Show more input channels");
}

// A double click on a row that acts at each click does what one click does: a channel turns off once (not off and on
// again, its device opened anew twice), and "Show more" shows more without the second press reaching the channel row
// that came under the pointer. Presses through a window, the second 150 ms after the first.
TEST_F (PropertyRowsTest, ADoubleClickOnAChannelOrAnActionRowActsOnce)
{
    cmn::followMousePresses();
    const fmtest::ScopedDoubleClickTime generous (3000);
    fmtest::DesktopWindow window (700, 300);
    cmn::PropertiesPanel panel;
    panel.setBounds (window.getLocalBounds());
    window.addAndMakeVisible (panel);

    // As the audio page builds its output channels: one shown, then "Show more", which rebuilds with two.
    std::vector<bool> toggled;
    auto shownMore = 0;
    std::function<void()> build = [&]
    {
        panel.clear();
        juce::Array<cmn::PropertiesPanelProperty*> rows;
        for (const auto* name : {"Output 1", "Output 2"})
        {
            if (rows.size() == 1 && shownMore == 0)
            {
                rows.add (new cmn::PropertiesPanel::ActionComponent (
                    [&]
                    {
                        ++shownMore;
                        build();
                    },
                    cmn::IconGlyphs::showMore, "Show more output channels", false, false));
                break;
            }
            rows.add (new cmn::ChannelToggleProperty (name, true, [&] (bool on) { toggled.push_back (on); }));
        }
        panel.addSection ("Audio Output", rows);
    };
    build();

    auto now = juce::Time::currentTimeMillis();
    const auto doubleClickRow = [&] (int index)
    {
        auto* row = panel.getSection (0)->getRows()[index];
        const auto at = window.getLocalPoint (row, row->getValueArea().getCentre());
        ASSERT_TRUE (fmtest::clickThroughPeer (window, at, now += 10000));
        ASSERT_TRUE (fmtest::clickThroughPeer (window, at + juce::Point<int> (2, 1), now += 150));
        fmtest::drainMessages(); // a row's value tells its listener later
    };

    doubleClickRow (0);
    EXPECT_EQ (toggled, std::vector<bool> ({false})) << "the channel was turned off once";

    doubleClickRow (1);
    EXPECT_EQ (shownMore, 1);
    EXPECT_EQ (panel.getSection (0)->getRows().size(), 2);
    EXPECT_EQ (toggled, std::vector<bool> ({false})) << "the second press turned the channel shown under it";
}
