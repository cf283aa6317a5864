// flock on a descriptor of the lock file. flock belongs to the open file description,
// so a second open of the same file in this process conflicts as another process's
// would, and closing some other descriptor of the file never drops it (as it would a
// fcntl record lock).
#include "framework/io/file_lock.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tessel::file_lock_platform {

namespace {

// Opens or creates the lock file; a lock file of another user that this one may not
// write is locked read-only (flock needs no write access).
int open_lock_file(const char* name)
{
    int fd;
    do
        fd = ::open(name, O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    while (fd < 0 && errno == EINTR);
    if (fd < 0 && errno == EACCES) {
        do
            fd = ::open(name, O_RDONLY | O_CLOEXEC);
        while (fd < 0 && errno == EINTR);
    }
    return fd;
}

}  // namespace

intptr_t acquire(const char* name, bool& busy, int& error)
{
    busy = false;
    error = 0;
    // A holder that releases removes the file while it still holds the lock. A lock
    // taken on a file that was removed meanwhile guards a name nobody else opens: the
    // file is opened again until the locked file is the one the name shows.
    for (int attempt = 0; attempt < 16; ++attempt) {
        int fd = open_lock_file(name);
        if (fd < 0) {
            error = errno;
            return -1;
        }
        int r;
        do
            r = flock(fd, LOCK_EX | LOCK_NB);
        while (r != 0 && errno == EINTR);
        if (r != 0) {
            // Anything but another holder (a file system without locks: ENOLCK,
            // EOPNOTSUPP) is a failure.
            busy = errno == EWOULDBLOCK;
            error = errno;
            ::close(fd);
            return -1;
        }
        struct stat held, named;
        if (fstat(fd, &held) == 0 && stat(name, &named) == 0 && held.st_dev == named.st_dev &&
            held.st_ino == named.st_ino)
            return fd;
        ::close(fd);
    }
    // Holders keep coming and going: that is contention.
    busy = true;
    return -1;
}

void release(intptr_t handle, const char* name)
{
    // Removed before the lock goes, so that nobody locks a file on its way out.
    ::unlink(name);
    ::close(int(handle));
}

}  // namespace tessel::file_lock_platform
