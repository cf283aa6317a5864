#include "framework/io/file.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tessel::file_platform {

intptr_t open(const char* name, int mode, int /*share*/)
{
    int flags = O_CLOEXEC;
    if ((mode & file_read) && (mode & file_write))
        flags |= O_RDWR;
    else if (mode & file_write)
        flags |= O_WRONLY;
    else
        flags |= O_RDONLY;
    // The creation rules of the Windows build: create + truncate always gives an empty
    // file, create alone only a new one, truncate alone only an existing one. Appends
    // are done by seeking, never by O_APPEND, since the position returns afterwards.
    if ((mode & file_create) && (mode & file_truncate))
        flags |= O_CREAT | O_TRUNC;
    else if (mode & file_create)
        flags |= O_CREAT | O_EXCL;
    else if (mode & file_truncate)
        flags |= O_TRUNC;
    int fd;
    do
        fd = ::open(name, flags, 0666);
    while (fd < 0 && errno == EINTR);
    if (fd < 0)
        return -1;
    // Windows opens no directory as a file; neither do we.
    struct stat info;
    if (fstat(fd, &info) != 0 || S_ISDIR(info.st_mode)) {
        ::close(fd);
        return -1;
    }
    return fd;
}

bool close(intptr_t handle) { return ::close(int(handle)) == 0 || errno == EINTR; }

bool read(intptr_t handle, void* buffer, int32_t n, int32_t& done)
{
    ssize_t got;
    do
        got = ::read(int(handle), buffer, size_t(n));
    while (got < 0 && errno == EINTR);
    if (got < 0)
        return false;
    done = int32_t(got);
    return true;
}

bool write(intptr_t handle, const void* data, int32_t n, int32_t& done)
{
    const char* bytes = static_cast<const char*>(data);
    int32_t total = 0;
    while (total < n) {
        ssize_t put = ::write(int(handle), bytes + total, size_t(n - total));
        if (put < 0 && errno == EINTR)
            continue;
        if (put <= 0)
            return false;
        total += int32_t(put);
    }
    done = total;
    return true;
}

int64_t seek(intptr_t handle, int64_t offset, int origin)
{
    int whence = origin == 1 ? SEEK_CUR : origin == 2 ? SEEK_END : SEEK_SET;
    off_t at = lseek(int(handle), off_t(offset), whence);
    return at < 0 ? -1 : int64_t(at);
}

bool truncate(intptr_t handle)
{
    off_t at = lseek(int(handle), 0, SEEK_CUR);
    return at >= 0 && ftruncate(int(handle), at) == 0;
}

bool sync(intptr_t handle) { return fsync(int(handle)) == 0; }

}  // namespace tessel::file_platform
