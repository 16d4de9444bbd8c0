#include "widgets/ReadingTime.h"

namespace cmn
{
void ReadingTime::painted (const juce::Component& watched)
{
    // A picture taken of a box not yet on screen (a snapshot) is nothing the player saw.
    if (shownAtMs.load() < 0.0 && watched.isShowing())
        shownAtMs = juce::Time::getMillisecondCounterHiRes();
}

bool ReadingTime::isOver() const
{
    const auto shown = shownAtMs.load();
    return shown >= 0.0 && juce::Time::getMillisecondCounterHiRes() - shown >= readingTimeMs;
}

bool ReadingTime::letsThrough (const juce::KeyPress& key) const
{
    return key.getKeyCode() == juce::KeyPress::escapeKey || isOver();
}
} // namespace cmn
