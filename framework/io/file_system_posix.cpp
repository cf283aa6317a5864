/*
 * Implements the platform half on POSIX, mostly as direct calls to rename, unlink, mkdir and stat.
 * A move across file systems falls back to copy, sync and unlink. Known folders come from HOME,
 * the XDG user-dirs file and fixed defaults. Drives come from /proc/self/mounts and the program's
 * name from /proc/self/exe. Mappings are private read-only mmap views.
 */
#include "framework/io/file_system.h"

#include "framework/io/file.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <limits.h>
#include <string>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tessel::fs_platform {

namespace {

// Copies a file's bytes to a new or emptied target and syncs it; the fall-back of a
// move across file systems.
bool copy_file(const char* from, const char* to)
{
    int in = ::open(from, O_RDONLY | O_CLOEXEC);
    if (in < 0)
        return false;
    struct stat info;
    if (fstat(in, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(in);
        return false;
    }
    // The target gets the source's permission bits.
    int out = ::open(to, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, info.st_mode & 07777);
    if (out < 0) {
        ::close(in);
        return false;
    }
    char buffer[65536];
    bool ok = true;
    for (;;) {
        ssize_t got = ::read(in, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0) {
            ok = got == 0;
            break;
        }
        int32_t done = 0;
        // file_platform::write loops until every byte is written, so a partial write counts as a
        // failure.
        if (!file_platform::write(out, buffer, int32_t(got), done)) {
            ok = false;
            break;
        }
    }
    // The target is synced and closed even after a failed copy; ok keeps the first failure.
    ok = fsync(out) == 0 && ok;
    ok = ::close(out) == 0 && ok;
    ::close(in);
    return ok;
}

// XDG_<NAME>_DIR from the user-dirs file, with $HOME expanded; empty when unset.
std::string xdg_user_dir(const char* name, const std::string& home, const std::string& config)
{
    std::string file_name = config + "/user-dirs.dirs";
    FILE* f = std::fopen(file_name.c_str(), "re");
    if (!f)
        return {};
    std::string key = std::string("XDG_") + name + "_DIR=";
    std::string found;
    char line[4096];
    // Every line is read, and a later matching line overrides an earlier one.
    while (std::fgets(line, sizeof line, f)) {
        std::string text = line;
        while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
            text.pop_back();
        if (text.compare(0, key.size(), key) != 0)
            continue;
        std::string value = text.substr(key.size());
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
            value = value.substr(1, value.size() - 2);
        // Example: with HOME "/home/me", the line XDG_DOCUMENTS_DIR="$HOME/Docs" gives
        // "/home/me/Docs".
        if (value.compare(0, 5, "$HOME") == 0)
            value = home + value.substr(5);
        found = value;
    }
    std::fclose(f);
    return found;
}

bool is_folder(const std::string& name)
{
    struct stat info;
    return stat(name.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

}  // namespace

string current_directory()
{
    // The buffer doubles from 1024 bytes up to 1 MiB, and it grows only while getcwd reports
    // ERANGE.
    for (size_t size = 1024; size <= (size_t(1) << 20); size *= 2) {
        std::string buffer(size, '\0');
        if (getcwd(buffer.data(), size))
            return string(buffer.c_str());
        if (errno != ERANGE)
            break;
    }
    return string();
}

bool set_current_directory(const char* name) { return chdir(name) == 0; }

bool exists(const char* name)
{
    // A link counts even when it leads nowhere, as a reparse point does on Windows:
    // the replacement's search for a free temporary name must not pick a dangling link.
    struct stat info;
    return lstat(name, &info) == 0;
}

bool is_directory(const char* name)
{
    struct stat info;
    return stat(name, &info) == 0 && S_ISDIR(info.st_mode);
}

bool create_directory(const char* name) { return mkdir(name, 0777) == 0; }

bool move(const char* from, const char* to)
{
    if (::rename(from, to) == 0)
        return true;
    // Only a move across file systems falls back to copying.
    if (errno != EXDEV)
        return false;
    if (!copy_file(from, to)) {
        ::unlink(to);
        return false;
    }
    // Returns true only if the source is deleted; if that fails, both files hold the data.
    return ::unlink(from) == 0;
}

bool remove(const char* name) { return ::unlink(name) == 0; }

string known_folder(int32_t kind)
{
    const char* home_env = std::getenv("HOME");
    if (!home_env || !*home_env)
        return string();
    std::string home = home_env;
    const char* config_env = std::getenv("XDG_CONFIG_HOME");
    // XDG_CONFIG_HOME is used only when it is an absolute path.
    std::string config = config_env && *config_env == '/' ? std::string(config_env) : home + "/.config";
    std::string found;
    switch (kind) {
    case 0:
        found = xdg_user_dir("DOCUMENTS", home, config);
        if (found.empty())
            found = home + "/Documents";
        break;
    case 1:
        found = xdg_user_dir("PICTURES", home, config);
        if (found.empty())
            found = home + "/Pictures";
        break;
    case 2:
        found = xdg_user_dir("DESKTOP", home, config);
        if (found.empty())
            found = home + "/Desktop";
        break;
    case 3:
        // The app-data folder is the config folder, returned without checking that it exists.
        return string(config.c_str());
    default:
        return string();
    }
    // Like the shell's folders on Windows, a user folder that does not exist is none.
    return is_folder(found) ? string(found.c_str()) : string();
}

void add_drives(array<folder_entry>& out)
{
    out.push(folder_entry{string("/"), string("/")});
    // The mounts file is read once per root, so every entry under /media comes before any under
    // /mnt.
    for (const char* root : {"/media", "/mnt"}) {
        FILE* mounts = std::fopen("/proc/self/mounts", "re");
        if (!mounts)
            return;
        char line[4096];
        const size_t root_length = std::strlen(root);
        while (std::fgets(line, sizeof line, mounts)) {
            char device[1024], where[2048];
            if (std::sscanf(line, "%1023s %2047s", device, where) != 2)
                continue;
            // Only mounts strictly below the root pass: "/media/usb" does, while "/media" and
            // "/mediax" do not.
            if (std::strncmp(where, root, root_length) != 0 || where[root_length] != '/')
                continue;
            // /proc/self/mounts writes blanks in names as octal escapes.
            std::string name;
            for (const char* c = where; *c; ++c) {
                if (c[0] == '\\' && c[1] >= '0' && c[1] <= '3' && c[2] && c[3]) {
                    // Example: "/mnt/my\040disk" becomes "/mnt/my disk", with the label "my disk".
                    name += char((c[1] - '0') * 64 + (c[2] - '0') * 8 + (c[3] - '0'));
                    c += 3;
                } else {
                    name += *c;
                }
            }
            // name always starts with the root and a slash, so strrchr finds a slash.
            const char* label = std::strrchr(name.c_str(), '/') + 1;
            out.push(folder_entry{string(label), string(name.c_str())});
        }
        std::fclose(mounts);
    }
}

string executable_file_name()
{
    char buffer[PATH_MAX + 1];
    // readlink does not terminate the text, so the returned length bounds the string.
    ssize_t n = readlink("/proc/self/exe", buffer, PATH_MAX);
    if (n <= 0)
        return string();
    return string::from_chars(buffer, int32_t(n));
}

const uint8_t* map(intptr_t handle, int64_t size, intptr_t& mapping)
{
    mapping = 0;
    // On POSIX the view alone is enough to unmap, so mapping stays 0.
    void* view = mmap(nullptr, size_t(size), PROT_READ, MAP_PRIVATE, int(handle), 0);
    return view == MAP_FAILED ? nullptr : static_cast<const uint8_t*>(view);
}

void unmap(const uint8_t* view, int64_t size, intptr_t /*mapping*/)
{
    munmap(const_cast<uint8_t*>(view), size_t(size));
}

}  // namespace tessel::fs_platform
