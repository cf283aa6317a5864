// zip_writer: writes a zip archive in one pass, for the build's data archives. Members
// are whole byte buffers, deflated with the framework's compressor at its best level
// and kept stored when that does not make them smaller. Every member carries the same
// fixed date (1980-01-01 00:00), no extra fields, no comments and plain attributes, so
// the same members in the same order always give the same bytes, whatever the machine.
//
// No zip64 records: a member or archive at or beyond 4 GiB is refused.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace data_tools {

// True for a plain relative member name: '/' separators, no leading or trailing '/',
// no backslash or ':', no empty, "." or ".." segment. Such a name lands inside the
// folder it is extracted to on every system.
bool plain_member_name(const std::string& name);

// Deflates `input` as raw DEFLATE (format 0) or gzip (with no name and time 0) at the
// compressor's best level. False when the compressor fails.
bool deflate_bytes(const std::vector<uint8_t>& input, bool gzip, std::vector<uint8_t>& out);

class zip_writer {
public:
    // Members go to `out`, which the caller opened for writing in binary mode.
    explicit zip_writer(std::FILE* out) : out_(out) {}

    // Adds a member. False for a name that is not plain (above), when the data cannot
    // be compressed or written, or when the archive would need zip64.
    bool add(const std::string& name, const std::vector<uint8_t>& data);
    // Writes the central directory and the end record. False when writing fails.
    bool finish();

    // Stored and deflated member counts so far.
    int stored_count() const { return stored_; }
    int deflated_count() const { return deflated_; }

private:
    struct entry {
        std::string name;
        uint32_t crc = 0;
        uint32_t compressed_size = 0;
        uint32_t size = 0;
        uint32_t offset = 0;
        uint16_t method = 0;
    };
    bool put(const std::vector<uint8_t>& bytes);

    std::FILE* out_;
    std::vector<entry> entries_;
    uint64_t offset_ = 0;
    int stored_ = 0;
    int deflated_ = 0;
};

}  // namespace data_tools
