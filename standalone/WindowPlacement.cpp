#include "standalone/WindowPlacement.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace cmn
{
namespace
{
constexpr int notStored = -100;
} // namespace

std::vector<DisplayArea> getDesktopDisplayAreas()
{
    std::vector<DisplayArea> areas;
    for (const auto& d : juce::Desktop::getInstance().getDisplays().displays)
        areas.push_back ({d.totalArea, d.userArea, d.isMain});
    return areas;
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
        const juce::Rectangle<int> stored (x, y, width, height);

        const DisplayArea* best = nullptr;
        juce::int64 bestArea = -1;
        for (const auto& d : displays)
        {
            const auto overlap = stored.getIntersection (d.totalArea);
            const auto area = (juce::int64) overlap.getWidth() * overlap.getHeight();
            if (area >= bestArea)
            {
                best = &d;
                bestArea = area;
            }
        }

        const auto& u = best->userArea;
        return juce::Point<int> (juce::jlimit (u.getX(), juce::jmax (u.getX(), u.getRight() - width), x),
                                 juce::jlimit (u.getY(), juce::jmax (u.getY(), u.getBottom() - height), y));
    }

    const auto* main = &displays.front();
    for (const auto& d : displays)
    {
        if (d.isMain)
        {
            main = &d;
            break;
        }
    }

    const auto& u = main->userArea;
    return juce::Point<int> (u.getX() + u.getWidth() / 2 - width / 2, u.getY() + u.getHeight() / 2 - height / 2);
}
} // namespace cmn
