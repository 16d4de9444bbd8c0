/*
 * Holds three process-wide theme globals in static storage and controls when they come to life and
 * end. The public references are bound to that storage from the start, but what they refer to
 * exists only between the first ThemeGlobalsInitialiser constructor and the last destructor. A
 * shared count picks out those two moments. The colour table is filled from a constant list of
 * rows, while the current name and the pair of theme names start from fixed text.
 */
#include "theme/ThemeColours.h"

#include <new>

namespace cmn
{
namespace
{
// Raw storage with constant initialisation: the objects inside are built by the first
// ThemeGlobalsInitialiser to run, whatever order the files' initialisers run in.
template <typename T>
union GlobalStorage
{
    // Making the plain char the active member lets the storage be initialised at compile time. A
    // dynamic initialiser here could run after the objects were built and write over them.
    constexpr GlobalStorage()
        : unused()
    {
    }
    // Left empty because a union can't know which member is alive; the object's destructor is
    // called explicitly by the last ThemeGlobalsInitialiser.
    ~GlobalStorage() {}

    char unused;
    T object;
};

GlobalStorage<ThemeColourTable> tableStorage;
GlobalStorage<juce::String> currentNameStorage;
GlobalStorage<juce::StringArray> themeNamesStorage;
int initialiserCount = 0; // zero-initialised before any dynamic initialiser runs

ThemeColourTable buildTable()
{
    struct Row
    {
        ThemeColourId key;
        const char* id;
        const char* name;
        const char* group;
        const char* defaultColour;
        const char* darkColour;
        const char* lightColour;
    };

    // Row order has no effect on lookups, since the key decides: outline is the second row but has
    // the value 5. The "crNN" texts have gaps (no cr19, cr20 or cr26), so they can't be derived
    // from a row's position.
    static constexpr Row rows[] = {
        {toolbarBackground, "cr01", "Toolbar background", "Toolbar", "ff333333", "ff191919", "ffebebeb"},
        {outline, "cr02", "Outline", "Toolbar", "ff393939", "ff2f2f2f", "ffdfdfdf"},
        {toolbarText, "cr03", "Toolbar text", "Toolbar", "ffe4e4e4", "ffe1e1e1", "ff373737"},
        {toolbarHover, "cr04", "Toolbar hover", "Toolbar", "ff424242", "ff282828", "ffe0e0e0"},
        {toolbarActiveText, "cr05", "Toolbar active text", "Toolbar", "ff72aedf", "ff42a2c8", "ff007aff"},
        {toolbarAccentedText, "cr06", "Toolbar accented text", "Toolbar", "ffff0000", "ffff0000", "ffff0000"},
        {selectedTabBackground, "cr07", "Selected tab background", "Toolbar", "ff494949", "ff2e2e2e", "ffe0e0e0"},
        {popupMenuBackground, "cr08", "Popup menu background", "Popup Menu", "ff333333", "ff191919", "ffe8e8e8"},
        {popupMenuBackgroundActive, "cr09", "Popup menu background active", "Popup Menu", "ff72aedf", "ff282828",
         "ffdcdcdc"},
        {popupMenuText, "cr10", "Popup menu text", "Popup Menu", "ffe4e4e4", "ffe1e1e1", "ff373737"},
        {popupMenuOutline, "cr11", "Popup menu outline", "Popup Menu", "ff393939", "ff393939", "ffd0d0d0"},
        {dialogBackground, "cr12", "Dialog background", "Other", "ff3b3b3b", "ff191919", "ffebebeb"},
        {textEditorCaret, "cr13", "Text editor caret", "Other", "ff72aedf", "ff42a2c8", "ff007aff"},
        {scrollbarThumb, "cr14", "Scrollbar thumb", "Other", "ffa9a9a9", "ff7f7f7f", "ffa9a9a9"},
        {panelBackground, "cr15", "Panel background", "Properties Panel", "ff4f4f4f", "ff2c2c2c", "fff7f7f7"},
        {panelForeground, "cr16", "Panel foreground", "Properties Panel", "ff3f3f3f", "ff1f1f1f", "fffdfdfd"},
        {panelText, "cr17", "Panel text", "Properties Panel", "ffe4e4e4", "ffe1e1e1", "ff373737"},
        {panelBackgroundActive, "cr18", "Panel background active", "Properties Panel", "ff525252", "ff373737",
         "ffececec"},
        {levelMeterActive, "cr21", "Level meter active", "Level Meter", "ff72aedf", "ff42a2c8", "ff007aff"},
        {levelMeterTrack, "cr22", "Level meter track", "Level Meter", "ff494949", "ff2e2e2e", "ffe1e1e1"},
        {levelMeterThumb, "cr23", "Level meter thumb", "Level Meter", "ffe4e4e4", "ffe3e3e3", "ff9a9a9a"},
        {canvasBackground, "cr24", "Canvas background", "Canvas", "ff4d4d4d", "ff232323", "fffafafa"},
        {canvasText, "cr25", "Canvas text", "Canvas", "ffe5e5e5", "ffe1e1e1", "ff4d4d4d"},
        {sidebarBackground, "cr27", "Sidebar background", "Sidebar", "ff3e3e3e", "ff191919", "ffefefef"},
        {sidebarText, "cr28", "Sidebar text", "Sidebar", "ffe4e4e4", "ffe1e1e1", "ff373737"},
        {sidebarBackgroundActive, "cr29", "Sidebar background active", "Sidebar", "ff4f4f4f", "ff282828", "ffe4e4e4"},
    };

    ThemeColourTable table;
    // ThemeColourEntry takes the name before the id, the reverse of Row. All its fields are
    // strings, so a swap would still compile. emplace keeps the first entry for a key, so a second
    // row with the same key would be dropped silently.
    for (const auto& row : rows)
        table.emplace (
            row.key, ThemeColourEntry{row.name, row.id, row.group, row.defaultColour, row.darkColour, row.lightColour});
    return table;
}
} // namespace

// Binding a reference to static storage needs no code at run time, so these three are valid before
// the objects behind them are built.
const ThemeColourTable& themeColourTable = tableStorage.object;
juce::String& currentThemeName = currentNameStorage.object;
juce::StringArray& themeNames = themeNamesStorage.object;

namespace detail
{
ThemeGlobalsInitialiser::ThemeGlobalsInitialiser()
{
    // The old value is tested: with three including files the count goes 0 to 1 (build), then 2
    // and 3 (nothing).
    if (initialiserCount++ == 0)
    {
        new (&tableStorage.object) ThemeColourTable (buildTable());
        new (&currentNameStorage.object) juce::String ("Default");
        new (&themeNamesStorage.object) juce::StringArray ("Default", "Dark");
    }
}

ThemeGlobalsInitialiser::~ThemeGlobalsInitialiser()
{
    // Here the new value is tested: from three, the count falls to 2, 1 and then 0, and only the
    // last step destroys.
    if (--initialiserCount == 0)
    {
        themeNamesStorage.object.~StringArray();
        currentNameStorage.object.~String();
        tableStorage.object.~ThemeColourTable();
    }
}
} // namespace detail
} // namespace cmn
