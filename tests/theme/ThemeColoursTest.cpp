/*
 * Pins the contents of the theme colour table against fixed expectations. The first test walks the
 * whole table and checks the form of the entries and the exact set of ids; the second looks up a
 * sample of keys and compares their colours column by column; the last reads the globals that name
 * the current theme and the available ones. The tests change nothing they read, so they need no
 * set-up.
 */
#include "theme/ThemeColours.h"

#include <gtest/gtest.h>

#include <set>

namespace
{
bool isOpaqueColourText (const juce::String& text)
{
    // Eight lower-case hex digits with the alpha byte first: "ff333333" passes, while "333333"
    // fails on length and "FF333333" on case.
    return text.length() == 8 && text.containsOnly ("0123456789abcdef") && text.startsWith ("ff");
}

TEST (ThemeColourTable, HoldsEachOfTheTwentySixIdsOnceWithOpaqueColours)
{
    const char* expectedIds[] = {"cr01", "cr02", "cr03", "cr04", "cr05", "cr06", "cr07", "cr08", "cr09",
                                 "cr10", "cr11", "cr12", "cr13", "cr14", "cr15", "cr16", "cr17", "cr18",
                                 "cr21", "cr22", "cr23", "cr24", "cr25", "cr27", "cr28", "cr29"};

    std::set<juce::String> ids;
    for (const auto& [key, entry] : cmn::themeColourTable)
    {
        // The set swallows repeats, so a duplicate id shows only here, as a refused insert; the
        // comparison after the loop would miss it.
        EXPECT_TRUE (ids.insert (entry.id).second) << entry.id;
        EXPECT_TRUE (isOpaqueColourText (entry.defaultColour)) << entry.id;
        EXPECT_TRUE (isOpaqueColourText (entry.darkColour)) << entry.id;
        EXPECT_TRUE (isOpaqueColourText (entry.lightColour)) << entry.id;
        EXPECT_FALSE (entry.name.isEmpty());
        EXPECT_FALSE (entry.group.isEmpty());
        // JUCE numbers its own widgets' colour ids from 0x1000000 up, so smaller keys cannot
        // collide with them.
        EXPECT_LT ((int) key, 0x1000000);
    }

    EXPECT_EQ (ids, std::set<juce::String> (std::begin (expectedIds), std::end (expectedIds)));
}

TEST (ThemeColourTable, ColumnsMatchTheBuiltInThemes)
{
    struct Row
    {
        cmn::ThemeColourId key;
        const char *id, *def, *dark, *light;
    };
    const Row rows[] = {
        {cmn::toolbarBackground, "cr01", "ff333333", "ff191919", "ffebebeb"},
        {cmn::popupMenuOutline, "cr11", "ff393939", "ff393939", "ffd0d0d0"},
        {cmn::scrollbarThumb, "cr14", "ffa9a9a9", "ff7f7f7f", "ffa9a9a9"},
        {cmn::panelBackground, "cr15", "ff4f4f4f", "ff2c2c2c", "fff7f7f7"},
        {cmn::panelText, "cr17", "ffe4e4e4", "ffe1e1e1", "ff373737"},
        {cmn::toolbarAccentedText, "cr06", "ffff0000", "ffff0000", "ffff0000"},
        {cmn::textEditorCaret, "cr13", "ff72aedf", "ff42a2c8", "ff007aff"},
        {cmn::sidebarBackgroundActive, "cr29", "ff4f4f4f", "ff282828", "ffe4e4e4"},
    };

    for (const auto& row : rows)
    {
        // at() throws for a missing key, which fails the test, where operator[] would add an empty
        // entry or not compile on a const map.
        const auto& entry = cmn::themeColourTable.at (row.key);
        EXPECT_EQ (entry.id, juce::String (row.id));
        EXPECT_EQ (entry.defaultColour, juce::String (row.def)) << row.id;
        EXPECT_EQ (entry.darkColour, juce::String (row.dark)) << row.id;
        EXPECT_EQ (entry.lightColour, juce::String (row.light)) << row.id;
    }

    EXPECT_EQ ((int) cmn::textEditorCaret, 42);
    EXPECT_EQ ((int) cmn::popupMenuBackground, 36);
}

TEST (ThemeColourTable, NameGlobalsStartWithTheDefaults)
{
    // Nothing in this test binary applies a theme or loads settings before this runs in its own process.
    EXPECT_EQ (cmn::currentThemeName, juce::String ("Default"));
    EXPECT_EQ (cmn::themeNames, juce::StringArray ("Default", "Dark"));
}
} // namespace
