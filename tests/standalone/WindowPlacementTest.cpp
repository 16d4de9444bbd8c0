#include "standalone/WindowPlacement.h"
#include "support/JuceTestEnvironment.h"

#include <ostream>

namespace
{
using R = juce::Rectangle<int>;

// Two side-by-side displays with a panel at the top of each; the second one is the main display.
const std::vector<cmn::DisplayArea> twoDisplays = {
    {R (0, 0, 1920, 1080), R (0, 30, 1920, 1050), false},
    {R (1920, 0, 1280, 1024), R (1920, 25, 1280, 999), true},
};

struct PlacementCase
{
    const char* name;
    std::optional<juce::var> windowX, windowY; // unset: key absent
    std::vector<cmn::DisplayArea> displays;
    int width, height;
    juce::Point<int> expected;
};

void PrintTo (const PlacementCase& c, std::ostream* os)
{
    *os << c.name;
}

class WindowPlacement : public ::testing::TestWithParam<PlacementCase>
{
};

TEST_P (WindowPlacement, PlacesTheWindow)
{
    const auto& c = GetParam();
    juce::PropertySet settings;
    if (c.windowX.has_value())
        settings.setValue ("windowX", *c.windowX);
    if (c.windowY.has_value())
        settings.setValue ("windowY", *c.windowY);

    const auto position = cmn::computeWindowPosition (&settings, c.displays, c.width, c.height);
    ASSERT_TRUE (position.has_value());
    EXPECT_EQ (*position, c.expected);
}

INSTANTIATE_TEST_SUITE_P (
    Placement, WindowPlacement,
    ::testing::Values (
        // Centred on the main display's user area (integer halves).
        PlacementCase{"NothingStored", {}, {}, twoDisplays, 1001, 701, {1920 + 640 - 500, 25 + 499 - 350}},
        PlacementCase{"OnlyXStored", 100, {}, twoDisplays, 1000, 700, {2060, 174}},
        // Wider than the main display's user area: its left edge (and close button) on it.
        PlacementCase{
            "NothingStoredAndWiderThanTheMainDisplay", {}, {}, twoDisplays, 1995, 501, {1920, 25 + 499 - 250}},
        PlacementCase{"XIsMinus100", -100, 200, twoDisplays, 1000, 700, {2060, 174}},
        PlacementCase{"NoDisplayMarkedMainUsesTheFirst",
                      {},
                      {},
                      {{R (0, 0, 800, 600), R (0, 0, 800, 600), false}},
                      400,
                      300,
                      {200, 150}},
        // Stored and inside: kept.
        PlacementCase{"StoredInside", 100, 200, twoDisplays, 1000, 700, {100, 200}},
        // Mostly on the second display and hanging off its right edge: clamped into it.
        PlacementCase{"ClampedIntoMostOverlapped", 2800, 0, twoDisplays, 1000, 700, {2200, 25}},
        // On no display: the last one in the list, pulled into its user area.
        PlacementCase{"OffEveryDisplay", -5000, -5000, twoDisplays, 1000, 700, {1920, 25}},
        // Equal overlap with both: the later display wins.
        PlacementCase{"TieGoesToTheLaterDisplay", 1420, 100, twoDisplays, 1000, 700, {1920, 100}},
        // Larger than the user area: top-left corner of the user area.
        PlacementCase{"LargerThanTheDisplay", 2000, 100, twoDisplays, 3000, 2000, {1920, 25}},
        // Not a number reads as 0 (a stored position at the origin).
        PlacementCase{"TextReadsAsZero", "left", 300, twoDisplays, 1000, 700, {0, 300}}),
    [] (const auto& info) { return std::string (info.param.name); });

TEST (WindowPlacementFallback, CommonFileValueIsUsedAndNoSettingsCentres)
{
    juce::PropertySet common, user;
    user.setFallbackPropertySet (&common);
    common.setValue ("windowX", 50);
    user.setValue ("windowY", 60);
    EXPECT_EQ (cmn::computeWindowPosition (&user, twoDisplays, 1000, 700), juce::Point<int> (50, 60));

    EXPECT_EQ (cmn::computeWindowPosition (nullptr, twoDisplays, 1000, 700), juce::Point<int> (2060, 174));
    EXPECT_FALSE (cmn::computeWindowPosition (&user, {}, 1000, 700).has_value());
}

TEST (WindowOnDisplay, AWindowIsMovedWhollyIntoTheUserAreaOfTheDisplayItOverlapsMost)
{
    struct Case
    {
        const char* name;
        R window;
        juce::Point<int> expected;
    };
    const Case cases[] = {
        {"InsideStaysPut", {100, 200, 1000, 600}, {100, 200}},
        {"OverTheLeftEdgeOfTheFirst", {-38, 290, 1995, 501}, {0, 290}},
        {"UnderThePanelOfTheFirst", {300, 10, 1000, 600}, {300, 30}},
        {"OffTheRightOfTheSecond", {2900, 100, 1144, 600}, {3200 - 1144, 100}},
        {"MostlyOnTheSecondOverItsBottom", {2000, 900, 1000, 600}, {2000, 1024 - 600}},
        {"WiderThanTheFirst", {50, 100, 2100, 600}, {0, 100}},
        {"TallerThanTheSecond", {2100, 100, 800, 1100}, {2100, 25}},
        {"OffEveryDisplayGoesToTheLast", {-5000, -5000, 800, 600}, {1920, 25}},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto place = cmn::keepWindowOnDisplay (c.window, twoDisplays);
        ASSERT_TRUE (place.has_value());
        EXPECT_EQ (*place, c.expected);
    }

    EXPECT_FALSE (cmn::keepWindowOnDisplay ({0, 0, 100, 100}, {}).has_value());
}
} // namespace
