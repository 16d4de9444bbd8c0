#pragma once

#include <juce_core/juce_core.h>

#include <unordered_map>

namespace cmn
{
/** The named colours of a theme. The values double as look-and-feel colour ids, so they stay small and
    well clear of JUCE's own ids (0x1000000 and up). Stored themes refer to them by their "crNN" text,
    never by these numbers.
*/
enum ThemeColourId : int
{
    toolbarBackground = 0,
    toolbarText = 1,
    toolbarActiveText = 2,
    toolbarAccentedText = 3,
    toolbarHover = 4,
    outline = 5,
    selectedTabBackground = 6,
    canvasBackground = 7,
    canvasText = 8,
    popupMenuOutline = 16,
    dialogBackground = 23,
    sidebarBackground = 24,
    sidebarText = 25,
    sidebarBackgroundActive = 26,
    levelMeterActive = 27,
    levelMeterTrack = 28,
    levelMeterThumb = 29,
    panelBackground = 30,
    panelForeground = 31,
    panelText = 32,
    panelBackgroundActive = 33,
    popupMenuBackground = 36,
    popupMenuBackgroundActive = 37,
    popupMenuText = 38,
    scrollbarThumb = 39,
    textEditorCaret = 42
};

/** One named colour with its value (AARRGGBB, eight lower-case hex digits) in each built-in theme. */
struct ThemeColourEntry
{
    juce::String name;
    juce::String id;
    juce::String group;
    juce::String defaultColour;
    juce::String darkColour;
    juce::String lightColour;
};

using ThemeColourTable = std::unordered_map<ThemeColourId, ThemeColourEntry>;

/** The 26 theme colours, keyed by their id. Never changes after start-up; safe to read from any thread. */
extern const ThemeColourTable& themeColourTable;

/** The "theme_name" of the stored theme applied last ("Default" until one is applied). Message thread only. */
extern juce::String& currentThemeName;

/** The two active theme names; entry 0 is the fallback theme. Starts as {"Default", "Dark"} and is replaced
    from the settings file when it loads. Message thread only.
*/
extern juce::StringArray& themeNames;

namespace detail
{
/** Builds the three globals above before the first dynamic initialiser of any file that includes this
    header runs (and tears them down after the last such file's destructors), so code running during
    static initialisation elsewhere can use them safely.
*/
struct ThemeGlobalsInitialiser
{
    ThemeGlobalsInitialiser();
    ~ThemeGlobalsInitialiser();
    ThemeGlobalsInitialiser (const ThemeGlobalsInitialiser&) = delete;
    ThemeGlobalsInitialiser& operator= (const ThemeGlobalsInitialiser&) = delete;
};

static const ThemeGlobalsInitialiser themeGlobalsInitialiser;
} // namespace detail
} // namespace cmn
