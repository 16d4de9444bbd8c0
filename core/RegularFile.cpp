#include "core/RegularFile.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace krm
{
bool readRegularFile (const juce::File& file, size_t maxBytes, juce::MemoryBlock& bytes)
{
    bytes.reset();

    // Non-blocking, so that opening a named pipe does not wait for a writer; the descriptor is then checked,
    // not the name, so what is read is what was checked.
    const auto fd = ::open (file.getFullPathName().toRawUTF8(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;

    struct stat info;
    bool ok = ::fstat (fd, &info) == 0 && S_ISREG (info.st_mode) && (size_t) info.st_size <= maxBytes;

    if (ok)
    {
        // Read up to one byte past the limit: a file that grew since fstat is refused, not cut.
        bytes.setSize ((size_t) info.st_size + 1);
        size_t got = 0;
        while (got < bytes.getSize())
        {
            const auto n = ::read (fd, static_cast<char*> (bytes.getData()) + got, bytes.getSize() - got);
            if (n > 0)
                got += (size_t) n;
            else if (n == 0 || errno != EINTR)
                break;
        }

        ok = got <= maxBytes && got == (size_t) info.st_size;
        bytes.setSize (ok ? got : 0);
    }

    ::close (fd);
    return ok;
}
} // namespace krm
