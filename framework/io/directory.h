// Listing one directory on disk: dir_iterator gives each entry's name, kind,
// modification time and size. A directory that is a junction the process may not
// list is followed to its target with read_link_target. The virtual file system
// mounts and lists directories with it; the file dialog fills its list with it.
#pragma once

#include "framework/io/path.h"

namespace tessel {

struct dir_entry {
    string name;                   // UTF-8
    int64_t modified = 0;          // Unix seconds, negative before 1970
    int64_t size = 0;              // bytes
    uint8_t is_directory = 0;
    uint8_t is_reparse_point = 0;  // a junction or symbolic link
};

// The platform layer of dir_iterator.
namespace dir_os {
struct listing;
struct raw_entry {
    string name;
    int64_t modified = 0;
    int64_t size = 0;
    bool is_directory = false;
    bool is_reparse_point = false;
};
// Null when the directory cannot be listed.
listing* open(const char* directory);
// The next entry, "." and ".." included; false at the end.
bool read(listing* l, raw_entry& out);
void close(listing* l);
// The directory is a junction (Windows mount point) that read_link_target resolves.
bool is_junction(const char* directory);
// The full form of a path with a drive ("c:" is the current folder of drive C);
// the text as it is where there are no drives.
string full_path_name(const char* text);
bool read_link(string& link);
}  // namespace dir_os

class dir_iterator {
public:
    enum : uint16_t {
        keep_parent = 1,          // return ".." entries
        keep_reparse_points = 2,  // return junctions and symbolic links
    };

    dir_iterator() = default;
    ~dir_iterator() { close(); }
    dir_iterator(const dir_iterator&) = delete;
    dir_iterator& operator=(const dir_iterator&) = delete;

    // Starts listing the directory; false when it is missing or cannot be listed
    // (next then returns false too).
    bool open(const path& directory, uint16_t flags);
    // The next entry that passes the flags; "." is never returned. False at the end.
    bool next(dir_entry& out);
    // The directory (made absolute against the current directory when relative)
    // joined with the name.
    path full_path(const char* name) const;
    // The directory being listed, after a junction was followed.
    const path& directory() const { return m_path; }
    void close();

private:
    dir_os::listing* m_listing = nullptr;
    path m_path;
    uint16_t m_flags = 0;
};

// Replaces the path of a junction or symbolic link by its target, as stored in the
// link: Windows separators kept, the "\??\" prefix removed; callers normalise it.
// False when the path is no link or it cannot be read.
bool read_link_target(string& link);

// The target in a reparse-point record as Windows returns it for a symbolic link or a
// junction (mount point); false for other kinds and for records whose name lies
// outside the given bytes.
bool reparse_target(const uint8_t* record, size_t size, string& target);

}  // namespace tessel
