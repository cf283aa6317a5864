/*
 * Maps each container format code to the checksum function it carries and to the value that
 * checksum starts from.
 */
#include "framework/io/container_format.h"

#include "framework/core/crc32.h"
#include "framework/io/adler32.h"

namespace tessel {

checksum_fn container_checksum(int32_t format)
{
    switch (format) {
    case format_raw_adler32:
    case format_zlib:
        return &adler32_update;
    case format_raw_crc32:
    case format_gzip:
    case format_stored_crc32:
        return &crc32_update;
    default:
        return nullptr;
    }
}

uint32_t container_checksum_start(int32_t format)
{
    // The start value follows from the function: Adler-32 starts at 1, CRC-32 and no checksum at
    // 0.
    return container_checksum(format) == &adler32_update ? 1u : 0u;
}

}  // namespace tessel
