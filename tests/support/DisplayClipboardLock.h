#pragma once

#include <juce_core/juce_core.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace fmtest
{
/** Holds the clipboard of this test's display for the lifetime of the object. Tests run in parallel processes
    on one display, and its clipboard is one for all of them: a test that copies and pastes takes this lock so
    that no other test's copy lands in between. A lock file per display, outside the tests' private homes. */
class DisplayClipboardLock
{
public:
    DisplayClipboardLock()
    {
        auto display = juce::SystemStats::getEnvironmentVariable ("DISPLAY", "none").retainCharacters ("0123456789");
        const auto path = "/tmp/fuzzmarlin-tests-clipboard-" + display + ".lock";
        fd = ::open (path.toRawUTF8(), O_CREAT | O_RDWR | O_CLOEXEC, 0666);
        if (fd >= 0)
            ::flock (fd, LOCK_EX);
    }

    ~DisplayClipboardLock()
    {
        if (fd >= 0)
        {
            ::flock (fd, LOCK_UN);
            ::close (fd);
        }
    }

private:
    int fd = -1;

    JUCE_DECLARE_NON_COPYABLE (DisplayClipboardLock)
};
} // namespace fmtest
