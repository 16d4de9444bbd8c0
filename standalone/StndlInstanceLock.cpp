#include "standalone/StndlInstanceLock.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace cmn
{
StndlInstanceLock::StndlInstanceLock (const juce::File& lockFile)
{
    lockFile.getParentDirectory().createDirectory();
    fd = ::open (lockFile.getFullPathName().toRawUTF8(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);

    if (fd < 0)
    {
        held = true;
        return;
    }

    int result;
    do
    {
        result = ::flock (fd, LOCK_EX | LOCK_NB);
    } while (result != 0 && errno == EINTR);

    if (result == 0)
        held = true;
    else
        held = (errno != EWOULDBLOCK);
}

StndlInstanceLock::~StndlInstanceLock()
{
    if (fd >= 0)
        ::close (fd);
}
} // namespace cmn
