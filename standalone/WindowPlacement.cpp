/*
 * Chooses the top-left corner for a new window or one already on the desktop. Both paths pick a
 * display by overlap with its total area, then clamp the corner to that display's user area. The
 * calculations use only the display list passed in, which getDesktopDisplayAreas fills from the
 * desktop.
 */
#include "standalone/WindowPlacement.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace cmn
{
namespace
{
// A window stored at exactly -100 on either axis therefore counts as not stored and is centred.
constexpr int notStored = -100;

// The list must not be empty, as front() is the fallback.
const DisplayArea& findMainDisplay (const std::vector<DisplayArea>& displays)
{
    for (const auto& d : displays)
        if (d.isMain)
            return d;

    return displays.front();
}
} // namespace

std::vector<DisplayArea> getDesktopDisplayAreas()
{
    std::vector<DisplayArea> areas;
    for (const auto& d : juce::Desktop::getInstance().getDisplays().displays)
        areas.push_back ({d.totalArea, d.userArea, d.isMain});
    return areas;
}

const DisplayArea* findDisplayForWindow (juce::Rectangle<int> window, const std::vector<DisplayArea>& displays)
{
    const DisplayArea* best = nullptr;
    // Starting below zero lets a display with no overlap win too, so only an empty list gives
    // null.
    juce::int64 bestArea = -1;

    for (const auto& d : displays)
    {
        const auto overlap = window.getIntersection (d.totalArea);
        // Widened before the multiplication so that the product can't overflow an int.
        const auto area = (juce::int64) overlap.getWidth() * overlap.getHeight();
        if (area >= bestArea)
        {
            best = &d;
            bestArea = area;
        }
    }

    return best;
}

juce::Point<int> limitWindowPosition (juce::Point<int> wanted, int width, int height, juce::Rectangle<int> area)
{
    // With an area from 0 to 1000, a width of 300 wanted at 900 gives 700. A width of 1200 would
    // put the upper limit at -200, below the lower one; jmax raises it to 0.
    return {juce::jlimit (area.getX(), juce::jmax (area.getX(), area.getRight() - width), wanted.x),
            juce::jlimit (area.getY(), juce::jmax (area.getY(), area.getBottom() - height), wanted.y)};
}

std::optional<juce::Point<int>> computeWindowPosition (const juce::PropertySet* settings,
                                                       const std::vector<DisplayArea>& displays, int width, int height)
{
    if (displays.empty())
        return std::nullopt;

    auto x = notStored, y = notStored;
    if (settings != nullptr)
    {
        x = settings->getIntValue ("windowX", notStored);
        y = settings->getIntValue ("windowY", notStored);
    }

    if (settings != nullptr && x != notStored && y != notStored)
    {
        const auto* best = findDisplayForWindow ({x, y, width, height}, displays);
        return limitWindowPosition ({x, y}, width, height, best->userArea);
    }

    const auto& u = findMainDisplay (displays).userArea;
    return limitWindowPosition ({u.getX() + u.getWidth() / 2 - width / 2, u.getY() + u.getHeight() / 2 - height / 2},
                                width, height, u);
}

std::optional<juce::Point<int>> keepWindowOnDisplay (juce::Rectangle<int> window,
                                                     const std::vector<DisplayArea>& displays)
{
    const auto* display = findDisplayForWindow (window, displays);
    if (display == nullptr)
        return std::nullopt;

    return limitWindowPosition (window.getPosition(), window.getWidth(), window.getHeight(), display->userArea);
}
} // namespace cmn
