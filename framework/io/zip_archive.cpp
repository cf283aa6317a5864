/*
 * Reads a zip archive's central directory from a seekable stream and opens members as decoding
 * streams. Opening finds the end record by scanning the archive's tail and follows the zip64
 * locator when the 32-bit directory offset is all ones. It then walks the directory through a
 * buffered stream, indexing entries by name in entries_. open_member_on seeks to an entry's local
 * header, checks its method, checks the encryption header with zip_keys when the member is
 * encrypted, and hands the data to an inflate_stream limited to the compressed size. Every offset
 * read from the archive counts from start_, the source position at opening.
 */
#include "framework/io/zip_archive.h"

#include "framework/core/buffered_stream.h"
#include "framework/core/stream.h"
#include "framework/io/container_format.h"
#include "framework/io/inflate_stream.h"
#include "framework/io/zip_keys.h"

namespace tessel {
namespace {

constexpr uint32_t sig_local_header = 0x04034b50;
constexpr uint32_t sig_central_header = 0x02014b50;
constexpr uint32_t sig_end_record = 0x06054b50;
constexpr uint32_t sig_zip64_end_record = 0x06064b50;
constexpr uint32_t sig_zip64_locator = 0x07064b50;

// Byte sizes of the fixed parts of each record, their 4-byte signatures included; the readers
// below subtract 4 where the signature was read first.
constexpr int32_t end_record_size = 22;
constexpr int32_t zip64_locator_size = 20;
constexpr int32_t zip64_end_record_size = 56;
constexpr int32_t local_header_size = 30;
constexpr int32_t central_header_size = 46;
constexpr int32_t encryption_header_size = 12;
// A comment length is 16 bits, so the end record starts within the last end_record_size +
// max_comment bytes of the archive.
constexpr int32_t max_comment = 65535;
constexpr uint16_t extra_zip64 = 1;
// A 32-bit size or offset holding this value means the real value is in the zip64 extra field or
// zip64 end record.
constexpr uint32_t zip64_mark32 = 0xFFFFFFFF;

// Fields are little-endian in the archive, so the bytes are assembled explicitly, independent of
// the host's byte order.
inline uint16_t le16(const uint8_t* p)
{
    return uint16_t(p[0] | p[1] << 8);
}

inline uint32_t le32(const uint8_t* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

inline uint64_t le64(const uint8_t* p)
{
    return uint64_t(le32(p)) | uint64_t(le32(p + 4)) << 32;
}

// Takes the zip64 values of an extra field: each 64-bit value is present only when its
// 32-bit field is all ones, in the order uncompressed size, compressed size, local
// header offset; values the data is too short for keep the 32-bit value.
void read_zip64_extra(const uint8_t* extra, int32_t length, uint64_t* values[], int32_t count)
{
    int32_t at = 0;
    // Each extra block is a 2-byte id and a 2-byte size followed by its data; a trailing fragment
    // shorter than 4 bytes is ignored.
    while (at + 4 <= length) {
        uint16_t id = le16(extra + at);
        int32_t size = le16(extra + at + 2);
        at += 4;
        // A block claiming more data than remains is cut to what remains, so the reads below stay
        // inside the field.
        if (size > length - at)
            size = length - at;
        if (id == extra_zip64) {
            int32_t used = 0;
            for (int32_t i = 0; i < count; ++i) {
                if (*values[i] != zip64_mark32)
                    continue;
                // Example: uncompressed and offset marked, compressed not, with a 16-byte block:
                // uncompressed takes bytes 0 to 7, offset takes 8 to 15; with an 8-byte block the
                // offset keeps its mark.
                if (used + 8 > size)
                    break;
                *values[i] = le64(extra + at + used);
                used += 8;
            }
        }
        at += size;
    }
}

// Reads n bytes of a field whose length came from the archive.
bool read_field(stream& s, array<uint8_t>& buffer, int32_t n)
{
    buffer.resize(n);
    // A zero length skips the read, so an empty name or extra field succeeds and leaves the buffer
    // empty.
    return n == 0 || stream::read_exact(s, buffer.data, n);
}

}  // namespace

bool zip_name_is_safe(const string& name)
{
    int32_t n = name.length();
    // The empty name is refused before byte_at(0) is read.
    if (n == 0)
        return false;
    uint8_t first = name.byte_at(0);
    if (first == '/' || first == '\\')
        return false;
    int32_t segment_start = 0;
    for (int32_t i = 0; i <= n; ++i) {
        // A '/' at position n closes the last segment, so a trailing ".." is caught like one
        // followed by a separator.
        uint8_t c = i < n ? name.byte_at(i) : '/';
        if (c == 0 || c == ':')
            return false;
        if (c == '/' || c == '\\') {
            // Example: "a/.." reaches the sentinel with segment_start 2 and length 2, both bytes
            // '.', and is refused; "a/..b" has length 3 and passes this check.
            if (i - segment_start == 2 && name.byte_at(segment_start) == '.' && name.byte_at(segment_start + 1) == '.')
                return false;
            segment_start = i + 1;
        }
    }
    return true;
}

zip_archive::zip_archive() = default;

zip_archive::~zip_archive()
{
    close();
}

bool zip_archive::open_stream(stream* source, bool write)
{
    if (write || !source)
        return false;
    if (mode_ != -1 && !close())
        return false;
    // The end record is found by seeking to the end and the directory by seeking back, so a stream
    // that cannot seek is refused.
    if (!(source->caps() & stream_seekable))
        return false;
    mode_ = 0;
    start_ = source->tell();
    source_ = source;
    // A negative tell() gives no base for the archive's offsets, so opening fails.
    if (start_ < 0)
        return false;
    return read_directory();
}

bool zip_archive::open_stream_held(const strong_ref<stream>& source, bool write)
{
    if (write || !source)
        return false;
    // Closing first and then setting holder_ keeps the new reference: open_stream then sees mode_
    // -1 and does not call close(), which would reset holder_.
    if (mode_ != -1 && !close())
        return false;
    holder_ = source;
    if (open_stream(source.get(), false))
        return true;
    return false;
}

bool zip_archive::close()
{
    entries_.release();
    source_ = nullptr;
    holder_.reset();
    // The -1 values mark a closed archive; is_open() tests mode_ only.
    start_ = -1;
    size_ = -1;
    directory_offset_ = -1;
    mode_ = -1;
    return true;
}

int32_t zip_archive::find(const string& name) const
{
    return entries_.find(name);
}

const zip_entry* zip_archive::entry(int32_t i) const
{
    if (i < 0 || i >= entries_.count())
        return nullptr;
    return &entries_[i].value;
}

// The end record is searched backwards from the end over the longest comment: one read
// of the tail, then a scan.
bool zip_archive::find_end_record(int64_t& end_record)
{
    // The archive's bytes run from start_ to size_; fewer than one end record means there is none.
    int64_t available = size_ - start_;
    if (available < end_record_size)
        return false;
    // Example: a 100-byte archive reads all 100 bytes and scans positions 78 down to 0; a 1 MiB
    // archive reads only its last 65557 bytes.
    int64_t tail = available < end_record_size + max_comment ? available : end_record_size + max_comment;
    array<uint8_t> bytes;
    bytes.resize(int32_t(tail));
    if (!source_->seek(size_ - tail, stream::from_start) || !stream::read_exact(*source_, bytes.data, int32_t(tail)))
        return false;
    // The scan runs backwards, so the candidate nearest the end wins when a comment holds the
    // signature's bytes.
    for (int64_t at = tail - end_record_size; at >= 0; --at) {
        if (le32(bytes.data + at) == sig_end_record) {
            end_record = size_ - tail + at;
            return true;
        }
    }
    return false;
}

bool zip_archive::read_end_record(int64_t end_record, uint64_t& directory_offset)
{
    uint8_t r[end_record_size];
    if (!source_->seek(end_record, stream::from_start) || !stream::read_exact(*source_, r, end_record_size))
        return false;
    // The 32-bit directory offset sits 16 bytes into the end record; any value but all ones is
    // final.
    directory_offset = le32(r + 16);
    if (directory_offset != zip64_mark32)
        return true;
    int64_t locator = end_record - zip64_locator_size;
    // No room for a locator before the end record, or (below) no locator signature, leaves the
    // all-ones value, which read_directory then checks against the end record's position.
    if (locator < start_)
        return true;
    uint8_t l[zip64_locator_size];
    if (!source_->seek(locator, stream::from_start) || !stream::read_exact(*source_, l, zip64_locator_size))
        return false;
    if (le32(l) != sig_zip64_locator)
        return true;
    uint64_t record = le64(l + 8);
    // The zip64 end record must lie between start_ and the locator with room for its 56 bytes, so
    // a bogus offset fails here before any seek.
    if (record > uint64_t(locator - start_) || uint64_t(locator - start_) - record < uint64_t(zip64_end_record_size))
        return false;
    uint8_t z[zip64_end_record_size];
    if (!source_->seek(start_ + int64_t(record), stream::from_start) ||
        !stream::read_exact(*source_, z, zip64_end_record_size) || le32(z) != sig_zip64_end_record)
        return false;
    // The zip64 end record holds the 64-bit directory offset 48 bytes in.
    directory_offset = le64(z + 48);
    return true;
}

bool zip_archive::read_directory()
{
    entries_.release();
    size_ = source_->size();
    // A source that shrank below the position it was opened at has no archive.
    if (size_ < start_)
        return false;
    int64_t end_record = 0;
    uint64_t offset = 0;
    if (!find_end_record(end_record) || !read_end_record(end_record, offset))
        return false;
    // The directory must start before the end record that points to it, so it cannot point past
    // the archive's data.
    if (offset > uint64_t(end_record - start_))
        return false;
    directory_offset_ = start_ + int64_t(offset);
    if (!source_->seek(directory_offset_, stream::from_start))
        return false;

    // The directory is read through a buffer because its many small fields would otherwise each be
    // one read on the source.
    buffered_stream in(source_, buffered_stream::default_buffer_size);
    array<uint8_t> field;
    for (;;) {
        uint8_t sig[4];
        if (!stream::read_exact(in, sig, 4))
            return false;
        uint32_t signature = le32(sig);
        // The walk ends cleanly at the first end record, 32-bit or zip64, after the last central
        // header.
        if (signature == sig_end_record || signature == sig_zip64_end_record)
            return true;
        if (signature == sig_local_header) {
            // A local header inside the directory: stepped over with its data.
            uint8_t h[local_header_size - 4];
            if (!stream::read_exact(in, h, local_header_size - 4))
                return false;
            // After the 4-byte signature the local header's compressed size is 14 bytes in, the
            // uncompressed size 18, the name length 22 and the extra length 24.
            uint64_t uncompressed = le32(h + 18);
            uint64_t compressed = le32(h + 14);
            int32_t name_length = le16(h + 22);
            int32_t extra_length = le16(h + 24);
            if (!stream::skip(in, name_length) || !read_field(in, field, extra_length))
                return false;
            uint64_t* values[] = {&uncompressed, &compressed};
            read_zip64_extra(field.data, field.count, values, 2);
            int64_t here = in.tell();
            // The skipped data must fit in what remains of the archive, so a huge size fails
            // instead of seeking past the end.
            if (here < 0 || compressed > uint64_t(size_ - here) || !in.seek(int64_t(compressed), stream::from_current))
                return false;
            continue;
        }
        if (signature != sig_central_header)
            return false;

        uint8_t h[central_header_size - 4];
        if (!stream::read_exact(in, h, central_header_size - 4))
            return false;
        zip_entry e;
        e.version_made_by = le16(h + 0);
        e.version_needed = le16(h + 2);
        e.flags = le16(h + 4);
        e.method = le16(h + 6);
        e.time = le16(h + 8);
        e.date = le16(h + 10);
        e.crc32 = le32(h + 12);
        e.compressed_size = le32(h + 16);
        e.uncompressed_size = le32(h + 20);
        e.name_length = le16(h + 24);
        e.extra_length = le16(h + 26);
        e.comment_length = le16(h + 28);
        e.disk_start = le16(h + 30);
        e.internal_attributes = le16(h + 32);
        e.external_attributes = le32(h + 34);
        e.local_header_offset = le32(h + 38);
        // The name and extra field must lie inside the archive before they are read.
        int64_t here = in.tell();
        if (here < 0 || int64_t(e.name_length) + e.extra_length > size_ - here)
            return false;
        if (!read_field(in, field, e.name_length))
            return false;
        e.name = string::from_chars(reinterpret_cast<const char*>(field.data), field.count);
        if (!read_field(in, field, e.extra_length))
            return false;
        // Zip64 values in the central extra field come in this order and replace only the fields
        // marked all ones.
        uint64_t* values[] = {&e.uncompressed_size, &e.compressed_size, &e.local_header_offset};
        read_zip64_extra(field.data, field.count, values, 3);
        if (!stream::skip(in, e.comment_length))
            return false;
        // A later entry of the same name replaces the earlier one in its place.
        string key = e.name;
        // find_or_insert keeps the earlier entry's slot, so the index stays the same and only the
        // value changes.
        int32_t index = entries_.find_or_insert(key);
        entries_[index].value = static_cast<zip_entry&&>(e);
    }
}

stream* zip_archive::open_member(const string& name, const zip_keys* keys)
{
    return open_member_on(name, keys, false);
}

stream* zip_archive::open_member_cloned(const string& name, const zip_keys* keys)
{
    return open_member_on(name, keys, true);
}

stream* zip_archive::open_member_on(const string& name, const zip_keys* keys, bool cloned)
{
    int32_t index = find(name);
    // A name missing from the directory, or an archive that is closed, gives null.
    if (index < 0 || !source_)
        return nullptr;
    const zip_entry& e = entries_[index].value;
    stream* source = source_;
    strong_ref<stream> clone_holder;  // destroys the clone on every failure below
    if (cloned) {
        // The clone reads independently of source_, so this member's seeks do not disturb other
        // members or the archive.
        source = source_->clone();
        if (!source)
            return nullptr;
        clone_holder = source;
    }

    int64_t available = size_ - start_;
    // The local header offset must leave room for a full local header inside the archive before it
    // is sought.
    if (e.local_header_offset > uint64_t(available) || uint64_t(available) - e.local_header_offset < uint64_t(local_header_size))
        return nullptr;
    int64_t local = start_ + int64_t(e.local_header_offset);
    uint8_t h[local_header_size];
    if (!source->seek(local, stream::from_start) || !stream::read_exact(*source, h, local_header_size) ||
        le32(h) != sig_local_header)
        return nullptr;
    uint16_t flags = le16(h + 6);
    uint16_t method = le16(h + 8);
    if (method != method_stored && method != method_deflated)
        return nullptr;
    // Data starts after the fixed header and the local name and extra field, whose lengths are 26
    // and 28 bytes into the local header and may differ from the central directory's.
    int64_t data = local + local_header_size + le16(h + 26) + le16(h + 28);
    if (data > size_ || !source->seek(data, stream::from_start))
        return nullptr;

    uint64_t input = e.compressed_size;
    // The compressed size is cut to what the archive holds after the data start, so the decoder
    // never reads past the end.
    if (input > uint64_t(size_ - data))
        input = uint64_t(size_ - data);
    zip_keys member_keys;
    bool encrypted = (flags & flag_encrypted) != 0;
    if (encrypted) {
        // Without keys, member_keys keeps its initial words, the state of the empty password.
        if (keys)
            member_keys.copy_words(*keys);
        uint8_t header[encryption_header_size];
        if (input < uint64_t(encryption_header_size) || !stream::read_exact(*source, header, encryption_header_size))
            return nullptr;
        member_keys.decrypt(header, encryption_header_size);
        // The last decrypted header byte must equal the high byte of the CRC, or of the time when
        // sizes and CRC follow the data; a wrong password nearly always fails here.
        uint8_t check = (flags & flag_data_descriptor) ? uint8_t(e.time >> 8) : uint8_t(e.crc32 >> 24);
        if (header[encryption_header_size - 1] != check)
            return nullptr;
        // The 12 header bytes are part of the compressed size but not of the data to decode.
        input -= encryption_header_size;
    }

    inflate_stream* member = pool_new<inflate_stream>(method == method_deflated ? format_raw_crc32 : format_stored_crc32);
    inflate& decoder = member->decoder();
    decoder.set_expected_checksum(e.crc32);
    // The known size is given for stored members and for sizes that fit in 32 bits.
    if (method == method_stored || e.uncompressed_size <= 0xFFFFFFFFu)
        decoder.set_known_size(uint32_t(e.uncompressed_size));
    // The decoder stops at the member's compressed bytes rather than at the end of the source.
    decoder.set_input_limit(int64_t(input));
    if (!member->open(source, encrypted ? &member_keys : nullptr, cloned)) {
        strong_ref<inflate_stream> discard(member);  // the last release destroys it
        return nullptr;
    }
    // Returned without a reference, like every new stream: the caller takes the first.
    return member;
}

}  // namespace tessel
