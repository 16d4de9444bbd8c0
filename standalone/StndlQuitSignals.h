#pragma once

#include <functional>
#include <signal.h>

namespace cmn
{
/** Turns SIGINT, SIGTERM and SIGHUP into one quit request on the message thread while it exists: an interrupt
    from the terminal, `kill` with its default signal and a desktop session that ends all ask the application
    to quit the orderly way, so its state is written and its instance lock released.

    The handler only writes a byte to a pipe (all a signal handler may safely do); the message loop watches the
    pipe and calls `onQuit` there. The previous handlers come back when this goes. One at a time per process.
*/
class StndlQuitSignals
{
public:
    explicit StndlQuitSignals (std::function<void()> onQuit);
    ~StndlQuitSignals();

    static constexpr int handledSignals[] = {SIGINT, SIGTERM, SIGHUP};

private:
    static void handleSignal (int);

    std::function<void()> quit;
    int pipeEnds[2] = {-1, -1};
    struct sigaction previous[3] = {};

    StndlQuitSignals (const StndlQuitSignals&) = delete;
    StndlQuitSignals& operator= (const StndlQuitSignals&) = delete;
};
} // namespace cmn
