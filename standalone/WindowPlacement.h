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

/** Where the main window's top-left corner goes for a window of the given size.

    A stored position ("windowX", "windowY", both present and neither -100) is pulled into the user
    area of the display that overlaps the stored rectangle most (on a tie the later display, with no
    overlap the last one); otherwise the window is centred on the main display's user area (the first
    display when none is marked main). Nothing when there is no display at all.
*/
std::optional<juce::Point<int>> computeWindowPosition (const juce::PropertySet* settings,
                                                       const std::vector<DisplayArea>& displays, int width, int height);
} // namespace cmn
