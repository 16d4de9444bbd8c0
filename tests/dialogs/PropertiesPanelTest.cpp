/*
 * Checks how the panel stacks its sections, tells rows their position, paints itself and deletes
 * its contents. The tests hand freshly made rows to addSection(), which takes ownership of them,
 * then compare bounds or read pixels from snapshots. The expected numbers rest on 32 px rows in a
 * 600 px column, with a 26 px title strip and 16 px of margins for a titled section.
 */
#include "dialogs/DialogsTestSupport.h"

using fmtest::PlainRow;

namespace
{
struct PropertiesPanelTest : fmtest::LookFixture
{
    PropertiesPanelTest()
    {
        applyStoredTheme ("Default");
        panel.setSize (700, 400);
    }

    cmn::PropertiesPanel panel;
};
} // namespace

TEST_F (PropertiesPanelTest, StacksTitledSectionsFromTheTopWithTheirMargins)
{
    panel.addSection ("First", {new PlainRow ("a"), new PlainRow ("b")});
    panel.addSection ("Second", {new PlainRow ("c"), new PlainRow ("d")});

    auto* first = panel.getSection (0);
    auto* second = panel.getSection (1);
    // The height is 26 for the title, 64 for two rows and 16 for margins, 106 in all; starting at
    // 4, the next section follows at 110. Both end at 216, less than the visible height, so the
    // holder is stretched to fill the viewport.
    EXPECT_EQ (first->getBounds(), juce::Rectangle<int> (0, 4, panel.getViewport().getMaximumVisibleWidth(), 106));
    EXPECT_EQ (second->getY(), 110);
    EXPECT_EQ (panel.getHolder().getHeight(), panel.getViewport().getMaximumVisibleHeight());

    // Rows fill the 600-wide column centred in the panel, below the title strip.
    EXPECT_EQ (first->getContentLeft(), 50);
    EXPECT_EQ (first->getRows()[0]->getBounds(), juce::Rectangle<int> (50, 34, 600, 32));
    EXPECT_EQ (first->getRows()[1]->getY(), 66);
    EXPECT_EQ (first->getBoxBounds(), juce::Rectangle<int> (50, 34, 600, 64));
}

TEST_F (PropertiesPanelTest, TellsRowsWhetherTheyAreFirstOrLast)
{
    panel.addSection ("One", {new PlainRow ("only")});
    panel.addSection ("Three", {new PlainRow ("a"), new PlainRow ("b"), new PlainRow ("c")});

    const auto& only = *panel.getSection (0)->getRows()[0];
    EXPECT_TRUE (only.isFirstInSection && only.isLastInSection);

    const auto& rows = panel.getSection (1)->getRows();
    EXPECT_TRUE (rows[0]->isFirstInSection && !rows[0]->isLastInSection);
    EXPECT_TRUE (!rows[1]->isFirstInSection && !rows[1]->isLastInSection);
    EXPECT_TRUE (!rows[2]->isFirstInSection && rows[2]->isLastInSection);
}

TEST_F (PropertiesPanelTest, ShowsItsEmptyMessageOnlyWithoutSections)
{
    auto countDarkPixels = [this]
    {
        const auto image = fmtest::snapshotOf (panel);
        auto dark = 0;
        // Looks at a strip around the panel's middle, where the message stands. Pixels count by
        // opacity, not by brightness.
        for (int y = 0; y < 30; ++y)
            for (int x = 300; x < 400; ++x)
                dark += image.getPixelAt (x, y).getAlpha() > 0x20 ? 1 : 0;
        return dark;
    };

    EXPECT_EQ (panel.messageWhenEmpty, "(nothing selected)");
    EXPECT_GT (countDarkPixels(), 20);

    panel.addSection ("Title", {new PlainRow ("row")});
    panel.getViewport().setVisible (false); // look at the panel's own painting only
    EXPECT_EQ (countDarkPixels(), 0);
}

TEST_F (PropertiesPanelTest, DrawsSeparatorsBetweenRowsOnly)
{
    panel.addSection ("Rows", {new PlainRow ("a"), new PlainRow ("b"), new PlainRow ("c")});
    auto& section = *panel.getSection (0);

    const auto image = section.createComponentSnapshot (section.getLocalBounds(), true, 1.0f);
    const auto outlineColour = colour (cmn::outline);
    const auto x = section.getContentLeft() + 300;
    const auto& rows = section.getRows();

    // A separator lies on the top pixel line of the row below it, so 10 px further down its colour
    // must be gone.
    EXPECT_EQ (image.getPixelAt (x, rows[1]->getY()), outlineColour);
    EXPECT_EQ (image.getPixelAt (x, rows[2]->getY()), outlineColour);
    EXPECT_NE (image.getPixelAt (x, rows[1]->getY() + 10), outlineColour);
    EXPECT_NE (image.getPixelAt (x, rows[2]->getY() + 10), outlineColour);
}

TEST_F (PropertiesPanelTest, LaysSectionsOutAgainAtTheNarrowerWidthWhenAScrollBarAppears)
{
    juce::Array<cmn::PropertiesPanelProperty*> rows;
    for (int i = 0; i < 20; ++i)
        rows.add (new PlainRow ("row " + juce::String (i)));
    panel.addSection ("Many", rows);

    // The 20 rows need 686 px in a panel 400 high, so a scroll bar takes some of the width.
    const auto visibleWidth = panel.getViewport().getMaximumVisibleWidth();
    EXPECT_LT (visibleWidth, panel.getWidth());
    EXPECT_EQ (panel.getSection (0)->getWidth(), visibleWidth);
    EXPECT_EQ (panel.getHolder().getHeight(), 4 + 20 * 32 + 26 + 16);
}

TEST_F (PropertiesPanelTest, AColumnWiderThanThePanelIsCutAtBothSides)
{
    panel.setSize (500, 300);
    panel.addSection ("Narrow", {new PlainRow ("row")});
    // The column keeps its 600 px, so centring it in 500 gives (500 - 600) / 2 = -50.
    EXPECT_EQ (panel.getSection (0)->getContentLeft(), -50);
    EXPECT_EQ (panel.getSection (0)->getRows()[0]->getWidth(), 600);
}

TEST_F (PropertiesPanelTest, AnUntitledSectionKeepsItsRowsInsideItsBox)
{
    panel.addSection ({}, {new PlainRow ("a"), new PlainRow ("b")});
    const auto& section = *panel.getSection (0);

    // Without a title the 26 px strip goes, but the 16 px of margins stay.
    EXPECT_EQ (section.getHeight(), 64 + 16);
    EXPECT_TRUE (section.getBoxBounds().contains (section.getRows()[0]->getBounds()));
    EXPECT_TRUE (section.getBoxBounds().contains (section.getRows()[1]->getBounds()));
}

TEST_F (PropertiesPanelTest, ClearDeletesEverySectionAndRow)
{
    // A SafePointer turns null when its component is deleted, which lets the test see the deletion
    // without touching freed memory.
    juce::Component::SafePointer<juce::Component> row = new PlainRow ("row");
    panel.addSection ("Title", {dynamic_cast<cmn::PropertiesPanelProperty*> (row.getComponent())});

    panel.clear();
    EXPECT_EQ (panel.getNumSections(), 0);
    EXPECT_EQ (row.getComponent(), nullptr);
}

TEST_F (PropertiesPanelTest, SectionsFollowAThemeChange)
{
    panel.addSection ("Title", {new PlainRow ("row")});
    auto& section = *panel.getSection (0);
    const auto box = section.getBoxBounds().getCentre();

    applyStoredTheme ("Default");
    panel.sendLookAndFeelChange();
    // 10 px below the centre is still inside the 32 px box, at 26.
    const auto before = section.createComponentSnapshot (section.getLocalBounds()).getPixelAt (box.x, box.y + 10);

    applyStoredTheme ("Dark");
    panel.sendLookAndFeelChange();
    const auto after = section.createComponentSnapshot (section.getLocalBounds()).getPixelAt (box.x, box.y + 10);

    // The expected colour is looked up after the switch, so it is the dark theme's. The second
    // check shows that the two themes differ at this pixel, without which the first would prove
    // little.
    EXPECT_EQ (after, colour (cmn::panelForeground));
    EXPECT_NE (before, after);
}
