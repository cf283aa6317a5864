// zip_archive: reads zip archives (with the zip64 extensions) from a seekable stream.
// The central directory is indexed by entry name; members open as streams, stored or
// deflated, optionally with traditional PKWARE encryption, through inflate_stream.
// Only reading exists.
//
// Sizes found in the archive are checked against the archive's size before anything
// is allocated or sought from them. The reader extracts nothing to disk; whoever does
// checks each name with zip_name_is_safe first.
#pragma once

#include "framework/core/hash_map.h"
#include "framework/core/ref_counted.h"
#include "framework/core/string.h"
#include "framework/core/string_map.h"

namespace tessel {

class stream;
struct zip_keys;

// One central directory entry, as stored (its key is the index's).
struct zip_entry {
    uint64_t local_header_offset = 0;  // from the archive start
    uint64_t compressed_size = 0;
    uint64_t uncompressed_size = 0;
    string name;
    uint32_t crc32 = 0;
    uint32_t external_attributes = 0;
    uint16_t version_made_by = 0;
    uint16_t version_needed = 0;
    uint16_t flags = 0;
    uint16_t method = 0;
    uint16_t time = 0;
    uint16_t date = 0;
    uint16_t name_length = 0;
    uint16_t extra_length = 0;
    uint16_t comment_length = 0;
    uint16_t disk_start = 0;
    uint16_t internal_attributes = 0;
};

template <>
inline constexpr bool array_relocatable<zip_entry> = true;

// False for a name that could land outside the folder it is extracted to: empty,
// absolute ("/x", "\x", "c:x", "//server"), holding a ':' (a drive or a Windows
// alternate data stream), or with a ".." segment (either separator).
bool zip_name_is_safe(const string& name);

class zip_archive : public ref_counted {
public:
    // General purpose flags and methods the reader knows.
    static constexpr uint16_t flag_encrypted = 0x1;
    static constexpr uint16_t flag_data_descriptor = 0x8;
    static constexpr uint16_t method_stored = 0;
    static constexpr uint16_t method_deflated = 8;

    zip_archive();
    ~zip_archive() override;

    // Opens an archive on a seekable stream the caller keeps alive (write must be false:
    // only reading exists). True when the directory was read; a failed directory leaves
    // the archive open with the entries read so far.
    bool open_stream(stream* source, bool write);
    // The same, the archive holding a strong reference to the source.
    bool open_stream_held(const strong_ref<stream>& source, bool write);
    bool close();
    bool is_open() const { return mode_ == 0; }

    // Entry index by exact (case-sensitive) name, or -1.
    int32_t find(const string& name) const;
    int32_t entry_count() const { return entries_.count(); }
    // Entry i in directory order; null out of range.
    const zip_entry* entry(int32_t i) const;

    // A new stream (nobody holds it yet) on the member, reading the archive's own source:
    // one member at a time, not outliving the archive. Null on any failure. Keys are
    // those of the member's password; null means the empty password.
    stream* open_member(const string& name, const zip_keys* keys);
    // The same on a clone of the source, owned by the member stream, so several members
    // may be read at once and outlive the archive.
    stream* open_member_cloned(const string& name, const zip_keys* keys);

private:
    bool read_directory();
    bool find_end_record(int64_t& end_record);
    bool read_end_record(int64_t end_record, uint64_t& directory_offset);
    stream* open_member_on(const string& name, const zip_keys* keys, bool cloned);

    hash_map<string, zip_entry> entries_;
    stream* source_ = nullptr;
    int64_t start_ = -1;
    int64_t size_ = -1;
    int64_t directory_offset_ = -1;
    strong_ref<stream> holder_;
    int32_t mode_ = -1;
};

}  // namespace tessel
