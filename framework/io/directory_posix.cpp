// Directory listing on Linux: readdir over a close-on-exec descriptor, each entry
// measured with fstatat without following links. Symbolic links play the part of
// Windows reparse points; opendir follows a linked directory by itself, so there is
// never a junction to resolve.
#include "framework/io/directory.h"

#include <dirent.h>
#include <fcntl.h>
#include <new>
#include <sys/stat.h>
#include <unistd.h>

namespace tessel::dir_os {

struct listing {
    DIR* dir;
};

listing* open(const char* directory)
{
    const int fd = ::open(directory, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return nullptr;
    DIR* dir = fdopendir(fd);
    if (!dir) {
        ::close(fd);
        return nullptr;
    }
    listing* l = new (std::nothrow) listing{dir};
    if (!l)
        closedir(dir);
    return l;
}

bool read(listing* l, raw_entry& out)
{
    for (;;) {
        const dirent* entry = readdir(l->dir);
        if (!entry)
            return false;
        struct stat info;
        if (fstatat(dirfd(l->dir), entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0)
            continue;  // removed since readdir saw it
        out.name = entry->d_name;
        out.modified = int64_t(info.st_mtim.tv_sec);
        out.size = int64_t(info.st_size);
        out.is_reparse_point = S_ISLNK(info.st_mode);
        out.is_directory = S_ISDIR(info.st_mode);
        if (out.is_reparse_point) {
            // Windows marks a directory link as a directory too.
            struct stat target;
            out.is_directory = fstatat(dirfd(l->dir), entry->d_name, &target, 0) == 0 &&
                               S_ISDIR(target.st_mode);
        }
        return true;
    }
}

void close(listing* l)
{
    closedir(l->dir);
    delete l;
}

bool is_junction(const char*) { return false; }

string full_path_name(const char* text) { return string(text); }

bool read_link(string& link)
{
    char target[4096];
    const ssize_t length = readlink(link.c_str(), target, sizeof target);
    if (length <= 0 || size_t(length) >= sizeof target)
        return false;
    link = string::from_chars(target, int32_t(length));
    return true;
}

}  // namespace tessel::dir_os
