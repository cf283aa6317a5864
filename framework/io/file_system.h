// File-system helpers: thin synchronous wrappers over the operating system's file
// calls, taking paths in UTF-8. They report failure only through their results and log
// nothing; callers decide what follows.
//
// The process's current directory is shared by all threads: every framework read or
// change of it goes through these functions, under the current-folder lock that core
// start-up creates. Other code must not change it directly.
#pragma once

#include "framework/core/array.h"
#include "framework/core/ref_counted.h"
#include "framework/core/string.h"
#include "framework/io/path.h"

namespace tessel {

class file;

// Core start-up and shutdown (hooked in by this library).
void cwd_lock_create();
void cwd_lock_destroy();

path get_current_directory();
bool set_current_directory(const path& directory);
// Files and directories alike.
bool file_exists(const string& name);
bool is_directory(const string& name);
// One level only; false when it exists or fails.
bool create_directory(const string& name);
// Replaces an existing target; across volumes the file is copied and the source
// deleted.
bool move_path(const string& from, const string& to);
bool remove_file(const string& name);

enum : int32_t {
    known_folder_documents = 0,
    known_folder_pictures = 1,
    known_folder_desktop = 2,
    known_folder_app_data = 3,
};
// The folder as the system gives it (Windows separators on Windows); empty for an
// unknown kind or when the system has none.
string get_known_folder(int32_t kind);

struct folder_entry {
    string display_name;
    string path;
};
template <>
inline constexpr bool array_relocatable<folder_entry> = true;

// "Documents", "Pictures", "Desktop", those that exist, with normalised paths.
array<folder_entry> special_folders();
// The roots a file dialog offers: drive letters on Windows ("C: [label]", "C:/"), the
// root and the mount points under /media and /mnt elsewhere.
array<folder_entry> drive_list();
// The running program's file, as the system names it; empty when unknown.
string executable_file_name();

// A read-only mapping of a whole file.
class file_mapping : public ref_counted {
public:
    TESSEL_POOLED_CLASS("file_mapping", 16);

    file_mapping() = default;
    ~file_mapping() override;

    // Closes what is open, then maps the file; the view, or null (an empty file cannot
    // be mapped).
    const uint8_t* open(const string& name);
    void close();

    const uint8_t* data() const { return view_; }
    int64_t size() const { return size_; }

private:
    intptr_t mapping_ = 0;
    file* file_ = nullptr;
    const uint8_t* view_ = nullptr;
    int64_t size_ = 0;
};

// The platform half of the helpers above.
namespace fs_platform {
string current_directory();
bool set_current_directory(const char* name);
bool exists(const char* name);
bool is_directory(const char* name);
bool create_directory(const char* name);
bool move(const char* from, const char* to);
bool remove(const char* name);
string known_folder(int32_t kind);
void add_drives(array<folder_entry>& out);
string executable_file_name();
// Maps `size` bytes of an open file for reading; null on failure. `mapping` receives
// what unmap needs besides the view.
const uint8_t* map(intptr_t handle, int64_t size, intptr_t& mapping);
void unmap(const uint8_t* view, int64_t size, intptr_t mapping);
}  // namespace fs_platform

}  // namespace tessel
