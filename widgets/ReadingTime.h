#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>

namespace cmn
{
/** Keeps the keys from answering a question before the player can have read it.

    A key meant for what came before (the second Return of a double press, the one that asked; a key typed on
    while a window popped up) would otherwise answer it unseen. So the keys wait until the question has been on
    screen for readingTimeMs, counted as elapsed time from its first paint while it shows: a box that a busy
    machine draws late waits as long after it appears. Keys pressed before then do nothing, now or later.

    Escape never waits: it only cancels or closes unanswered, which changes nothing, and a window chosen by
    mistake must close at the first Escape.

    Message thread; painted() also from the OpenGL thread that paints the editor under the message manager's lock.
*/
class ReadingTime
{
public:
    /** Half a second: long enough to see what is asked, short enough that a player who read it never waits. */
    static constexpr double readingTimeMs = 500.0;

    /** For the watched component's paint: the first call while it shows starts the time. */
    void painted (const juce::Component& watched);

    /** Whether the question was shown and has been on screen for readingTimeMs. */
    bool isOver() const;

    /** Whether a key may act now: Escape at any time, every other key once the time is over. */
    bool letsThrough (const juce::KeyPress& key) const;

private:
    /** When the first paint came, on the millisecond counter; below zero until then. */
    std::atomic<double> shownAtMs{-1.0};
};
} // namespace cmn
