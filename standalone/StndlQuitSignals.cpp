/*
 * Carries a quit signal from the handler to the message loop through a pipe. The constructor
 * registers the read end and publishes the write end before it installs the handlers, so the first
 * signal already finds a way out. The destructor undoes this with the handlers first.
 */
#include "standalone/StndlQuitSignals.h"

#include <juce_events/juce_events.h>

#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace cmn
{
namespace
{
// The handler's only way out: the write end of the pipe, or -1.
std::atomic<int> signalPipe{-1};
} // namespace

StndlQuitSignals::StndlQuitSignals (std::function<void()> onQuit)
    : quit (std::move (onQuit))
{
    jassert (signalPipe.load() == -1);

    // Without O_NONBLOCK the drain loop below would wait on the empty pipe, and the handler could
    // hang on a full one.
    if (::pipe2 (pipeEnds, O_NONBLOCK | O_CLOEXEC) != 0)
    {
        pipeEnds[0] = pipeEnds[1] = -1;
        return;
    }

    juce::LinuxEventLoop::registerFdCallback (
        pipeEnds[0],
        [this] (int fd)
        {
            char drained[64];
            // Emptying the pipe first folds signals that arrived together into one quit call.
            while (::read (fd, drained, sizeof (drained)) > 0)
            {
            }

            if (quit)
                quit();
        },
        POLLIN);

    signalPipe = pipeEnds[1];

    struct sigaction action = {};
    action.sa_handler = handleSignal;
    sigemptyset (&action.sa_mask);
    action.sa_flags = SA_RESTART;

    for (size_t i = 0; i < std::size (handledSignals); ++i)
        ::sigaction (handledSignals[i], &action, &previous[i]);
}

StndlQuitSignals::~StndlQuitSignals()
{
    if (pipeEnds[0] < 0)
        return;

    for (size_t i = 0; i < std::size (handledSignals); ++i)
        ::sigaction (handledSignals[i], &previous[i], nullptr);

    signalPipe = -1;
    juce::LinuxEventLoop::unregisterFdCallback (pipeEnds[0]);
    ::close (pipeEnds[0]);
    ::close (pipeEnds[1]);
}

void StndlQuitSignals::handleSignal (int)
{
    // The write may change errno, which the interrupted code might be about to read.
    const auto savedErrno = errno;
    const auto fd = signalPipe.load();
    const char byte = 'q';
    if (fd >= 0)
        (void) !::write (fd, &byte, 1);
    errno = savedErrno;
}
} // namespace cmn
