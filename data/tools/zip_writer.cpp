/*
 * Writes a zip archive into an open C file in one forward pass. Each add deflates a member, keeps
 * the stored form when deflating does not shrink it, writes the local header and data, and records
 * an entry. finish then appends the central directory built from those entries, followed by the
 * end record. offset_ counts every byte written through put, so header offsets and the directory
 * start are known without seeking. Times, dates, attributes and extra fields are fixed, so the
 * same members in the same order give the same bytes.
 */
#include "data/tools/zip_writer.h"

#include "framework/core/crc32.h"
#include "framework/core/memory_stream.h"
#include "framework/io/container_format.h"
#include "framework/io/deflate.h"

namespace data_tools {

namespace {

constexpr uint32_t local_header_signature = 0x04034b50;
constexpr uint32_t central_header_signature = 0x02014b50;
constexpr uint32_t end_record_signature = 0x06054b50;
constexpr uint16_t method_stored = 0;
constexpr uint16_t method_deflated = 8;
// Version 2.0 (deflate) made by MS-DOS: no Unix permissions, so the archive is the same
// from every build machine.
constexpr uint16_t version_made_by = 20;
constexpr uint16_t version_stored = 10;
constexpr uint16_t version_deflated = 20;
constexpr uint16_t dos_time_midnight = 0;
// DOS dates pack (year - 1980) << 9 | month << 5 | day, so 1 January 1980 is (0 << 9) | (1 << 5) |
// 1 = 33.
constexpr uint16_t dos_date_1980_01_01 = (0 << 9) | (1 << 5) | 1;
// Sizes and offsets must stay below this, since a 32-bit field of all ones means a zip64 value and
// no zip64 records are written.
constexpr uint64_t zip32_limit = 0xFFFFFFFFull;

// Zip fields are little-endian; put32 writes the low half first, so 0x04034b50 becomes 50 4B 03
// 04.
void put16(std::vector<uint8_t>& b, uint32_t v)
{
    b.push_back(uint8_t(v));
    b.push_back(uint8_t(v >> 8));
}

void put32(std::vector<uint8_t>& b, uint32_t v)
{
    put16(b, v & 0xFFFF);
    put16(b, v >> 16);
}

}  // namespace

// A name passes only if it is relative, is made of non-empty segments joined by single slashes,
// has no "." or ".." segment, and has no backslash or colon, so no segment climbs out of the
// target folder or names a root or drive.
bool plain_member_name(const std::string& name)
{
    if (name.empty() || name.front() == '/' || name.back() == '/' || name.find_first_of("\\:") != std::string::npos)
        return false;
    size_t start = 0;
    // The loop uses <= so that the last segment is checked. For "a/b", start goes 0, 2, 4 and the
    // loop ends once start passes the end.
    while (start <= name.size()) {
        size_t end = name.find('/', start);
        if (end == std::string::npos)
            end = name.size();
        const std::string segment = name.substr(start, end - start);
        if (segment.empty() || segment == "." || segment == "..")
            return false;
        start = end + 1;
    }
    return true;
}

bool deflate_bytes(const std::vector<uint8_t>& input, bool gzip, std::vector<uint8_t>& out)
{
    // The compressor takes an int32_t length, so larger input is refused rather than cut short.
    if (input.size() > 0x7FFFFFFFu)
        return false;
    tessel::memory_stream sink;
    tessel::deflate compressor;
    compressor.set_sink(&sink);
    // Zip members use raw deflate because the zip headers already carry the CRC and the sizes.
    compressor.set_format(gzip ? tessel::format_gzip : tessel::format_raw);
    compressor.set_level(tessel::deflate::max_level);
    int32_t taken = 0;
    if (!compressor.write(input.data(), int32_t(input.size()), taken) || !compressor.finish_stream())
        return false;
    // The output is taken only after finish_stream succeeds.
    out.assign(sink.data(), sink.data() + sink.length());
    return true;
}

// Every archive byte passes through here, so offset_ always equals the number of bytes this writer
// has written. An empty vector writes nothing and succeeds, which is the case for an empty stored
// member.
bool zip_writer::put(const std::vector<uint8_t>& bytes)
{
    if (bytes.empty())
        return true;
    if (std::fwrite(bytes.data(), 1, bytes.size(), out_) != bytes.size())
        return false;
    offset_ += bytes.size();
    return true;
}

bool zip_writer::add(const std::string& name, const std::vector<uint8_t>& data)
{
    // Every check comes before any write, so a refused member leaves the file unchanged. offset_
    // must fit in 32 bits because it becomes this entry's header offset.
    if (!plain_member_name(name) || name.size() > 0xFFFF || data.size() >= zip32_limit || offset_ >= zip32_limit)
        return false;
    std::vector<uint8_t> packed;
    if (!deflate_bytes(data, false, packed))
        return false;
    entry e;
    e.name = name;
    e.crc = tessel::crc32_update(data.data(), data.size(), 0);
    e.size = uint32_t(data.size());
    e.offset = uint32_t(offset_);
    // Storing wins ties. An empty member (packed size >= 0) or incompressible data keeps its own
    // bytes under method 0.
    const bool store = packed.size() >= data.size();
    e.method = store ? method_stored : method_deflated;
    e.compressed_size = store ? e.size : uint32_t(packed.size());
    (store ? stored_ : deflated_)++;

    std::vector<uint8_t> header;
    put32(header, local_header_signature);
    put16(header, store ? version_stored : version_deflated);
    put16(header, 0);  // flags: sizes known up front, no data descriptor
    put16(header, e.method);
    put16(header, dos_time_midnight);
    put16(header, dos_date_1980_01_01);
    put32(header, e.crc);
    put32(header, e.compressed_size);
    put32(header, e.size);
    put16(header, uint32_t(name.size()));
    put16(header, 0);  // no extra field
    header.insert(header.end(), name.begin(), name.end());
    if (!put(header) || !put(store ? data : packed))
        return false;
    // The entry is recorded only after its header and data are written. It is still recorded when
    // the return is false because the archive's end has passed the 32-bit limit.
    entries_.push_back(e);
    return offset_ < zip32_limit;
}

bool zip_writer::finish()
{
    // The end record counts entries in 16 bits.
    if (entries_.size() > 0xFFFF)
        return false;
    // The directory starts where the last member's data ended, and the end record stores this
    // offset.
    const uint64_t directory_start = offset_;
    std::vector<uint8_t> directory;
    for (const entry& e : entries_) {
        put32(directory, central_header_signature);
        put16(directory, version_made_by);
        put16(directory, e.method == method_stored ? version_stored : version_deflated);
        // The flags are zero, matching the local header.
        put16(directory, 0);
        put16(directory, e.method);
        put16(directory, dos_time_midnight);
        put16(directory, dos_date_1980_01_01);
        put32(directory, e.crc);
        put32(directory, e.compressed_size);
        put32(directory, e.size);
        put16(directory, uint32_t(e.name.size()));
        put16(directory, 0);  // extra field
        put16(directory, 0);  // comment
        put16(directory, 0);  // disk
        put16(directory, 0);  // internal attributes
        put32(directory, 0);  // external attributes
        put32(directory, e.offset);
        directory.insert(directory.end(), e.name.begin(), e.name.end());
    }
    // The check after the directory keeps the total size within the 32-bit limit before the end
    // record is written.
    if (!put(directory) || offset_ >= zip32_limit)
        return false;
    std::vector<uint8_t> end;
    put32(end, end_record_signature);
    // This disk and the disk where the directory starts are both zero for an archive in one file.
    put16(end, 0);
    put16(end, 0);
    // The entry count on this disk and the total count are equal in an archive of one part.
    put16(end, uint32_t(entries_.size()));
    put16(end, uint32_t(entries_.size()));
    put32(end, uint32_t(directory.size()));
    put32(end, uint32_t(directory_start));
    put16(end, 0);  // comment length
    // fflush pushes the buffered bytes out and reports a write error before the caller reads the
    // file back.
    return put(end) && std::fflush(out_) == 0;
}

}  // namespace data_tools
