#pragma once

#include <juce_data_structures/juce_data_structures.h>
#include <juce_graphics/juce_graphics.h>

#include <optional>
#include <vector>

namespace cmn
{
/** One display as the window placement sees it. */
struct DisplayArea
{
    juce::Rectangle<int> totalArea; // the whole display
    juce::Rectangle<int> userArea;  // less panels and docks
    bool isMain = false;
};

/** The desktop's displays, in the framework's order. */
std::vector<DisplayArea> getDesktopDisplayAreas();

/** The display a window rectangle overlaps most: on a tie the later display, with no overlap the last one.
    Null when there is no display. */
const DisplayArea* findDisplayForWindow (juce::Rectangle<int> window, const std::vector<DisplayArea>& displays);

/** The top-left corner that puts a window of this size as close to `wanted` as lies wholly inside the area; a
    window wider or taller than the area goes to the area's left or top edge. */
juce::Point<int> limitWindowPosition (juce::Point<int> wanted, int width, int height, juce::Rectangle<int> area);

/** Where the main window's top-left corner goes for a window of the given size.

    A stored position ("windowX", "windowY", both present and neither -100) is pulled into the user
    area of the display that overlaps the stored rectangle most (findDisplayForWindow); otherwise the
    window is centred on the main display's user area (the first display when none is marked main), and
    one larger than that area goes to its top-left corner, so that the window's edges and its buttons
    are on the screen. Nothing when there is no display at all.
*/
std::optional<juce::Point<int>> computeWindowPosition (const juce::PropertySet* settings,
                                                       const std::vector<DisplayArea>& displays, int width, int height);

/** Where a window already on the desktop goes so that it lies wholly inside the user area of the display it
    overlaps most (the place it has when it already does). Nothing when there is no display. */
std::optional<juce::Point<int>> keepWindowOnDisplay (juce::Rectangle<int> window,
                                                     const std::vector<DisplayArea>& displays);
} // namespace cmn
