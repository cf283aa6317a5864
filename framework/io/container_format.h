// Container formats around DEFLATE data, shared by the inflater and the deflater, and
// the checksum each one carries. The codes are stored nowhere but are passed between
// the stream classes, so they never change.
#pragma once

#include "framework/core/base.h"

namespace tessel {

enum : int32_t {
    format_raw = 0,           // bare DEFLATE data
    format_raw_crc32 = 1,     // bare DEFLATE data checked against a CRC-32 given from outside (zip, method 8)
    format_raw_adler32 = 2,   // bare DEFLATE data, then the Adler-32 most significant byte first
    format_zlib = 3,          // zlib header, DEFLATE data, Adler-32
    format_gzip = 4,          // gzip header, DEFLATE data, CRC-32 and size
    format_stored_crc32 = 5,  // no DEFLATE data: known-size bytes checked against a CRC-32 (zip, method 0);
                              // to the compressor: DEFLATE data ending in an empty stored block
    format_count = 6,
};

// The checksum of a format continued over more bytes: crc32_update, adler32_update or none.
using checksum_fn = uint32_t (*)(const void* data, size_t size, uint32_t previous);

// Null for format_raw (and for codes outside the table).
checksum_fn container_checksum(int32_t format);
// The value a checksum starts from: 1 for Adler-32, 0 for CRC-32 and none.
uint32_t container_checksum_start(int32_t format);

}  // namespace tessel
