// The virtual file system: the program opens its data files by relative name without
// caring whether they lie on disk or inside a mounted archive. A name is looked for on
// disk beside the executable first, then in the mounted archives (the one mounted last
// first), then relative to the current folder. An absolute name is only ever opened as
// it stands.
//
// One process-wide object, made by core start-up and destroyed by core shutdown.
// Any thread may open and list (the lock taken for reading); mounting takes it for
// writing. The failed-name lock nests inside it.
#pragma once

#include "framework/core/array.h"
#include "framework/core/mutex.h"
#include "framework/core/ref_counted.h"
#include "framework/core/rw_mutex.h"
#include "framework/core/string.h"
#include "framework/core/string_map.h"
#include "framework/io/file.h"
#include "framework/io/path.h"

namespace tessel {

class zip_archive;
struct zip_keys;

class vfs {
public:
    // The process-wide object; null outside core start-up and shutdown.
    static vfs* instance();
    static void create();
    static void destroy();

    // The executable's folder, found once at start-up ("failed to get application
    // path!" is logged when the system does not say).
    static void init_app_folder();
    static void free_app_folder();
    static path app_folder();

    vfs();
    ~vfs();

    // Mounts a zip archive, or a folder presented as one, by name: the name as given
    // and the name beside the executable are tried, the latter first when asked.
    // Encrypted members are read with the keys (null: the empty password).
    bool mount(const string& name, const zip_keys* keys, bool app_folder_first);
    // A new member stream from the last mounted archive that has the name, or null.
    // The caller holds the read lock.
    stream* open_file_from_archive(const string& name);

    // The names matching a wildcard pattern ('*' any run, '/' included; '?' one
    // character): archive names first (last mounted archive first), then files beside
    // the executable, then files under the current folder; each name once.
    void list_files(array<string>& out, const string& pattern, bool recursive);
    // The same from the disk alone.
    void list_disk_files(array<string>& out, const string& pattern, bool recursive);

    rw_mutex& lock() { return lock_; }
    // Records a name whose open failed; true the first time since the last mount.
    bool note_failed_name(const string& name);

private:
    struct mount_record;
    void list(array<string>& out, const string& pattern, bool recursive, bool archives);
    void list_archives(hash_set<string>& names, const string& pattern, const path& folder, bool recursive);

    rw_mutex lock_;
    array<mount_record*> mounts_;
    mutex failed_lock_;
    hash_set<string> failed_names_;
};

// A read-only stream that opens a name through the virtual file system. Disk files
// come under an 8192-byte buffer; archive members are read as their decoder gives
// them, and seeking in one moves by decoding (backwards from the member's start).
class vfs_file : public file {
public:
    TESSEL_POOLED_CLASS("vfs_file", 16);

    vfs_file();
    vfs_file(const string& name, int mode, int share);
    ~vfs_file() override;

    // Reading only: a mode other than file_read fails.
    bool open(const string& name, int mode, int share) override;
    bool is_member() const { return member_position_ >= 0; }

    int32_t caps() const override;
    bool read(void* buffer, int32_t n, int32_t& done) override;
    bool write(const void* data, int32_t n, int32_t& done) override;
    int64_t tell() override;
    int64_t size() override;
    bool seek(int64_t offset, int origin) override;
    bool rewind() override;
    void clear_unread() override;
    bool seek_end() override;
    bool truncate() override;
    stream* clone() override;
    // The disk file's path; empty for an archive member.
    string name() override;
    bool flush() override;
    bool close() override;
    int read_byte() override;
    void unread_byte(int value) override;
    void set_char_count(int32_t count) override;

private:
    void attach(stream* opened);
    void release_streams();

    strong_ref<stream> active_;
    strong_ref<file> raw_;
    int64_t member_position_ = -1;
};

}  // namespace tessel
