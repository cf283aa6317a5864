// Whether a Syzygy table file holds every byte its header describes: a file cut short
// at a length the probing library accepts would have it read past the file's end.
#pragma once

#include <cstddef>
#include <cstdint>

namespace orvane {

// The bytes a table needs, from the start of the file (`head`, `head_size` bytes of it
// read, the whole header at least when the file has one) and its material name
// ("KQvKR", no suffix); dtz for a .rtbz file. 0 when the header cannot be read or does
// not fit the name.
uint64_t syzygy_table_bytes_needed(const uint8_t* head, size_t head_size, const char* name, bool dtz);

// Reads the file's header and compares: true when the file is at least as long as its
// header says. Names ending in neither ".rtbw" nor ".rtbz" pass unread.
bool syzygy_table_file_whole(const char* path, const char* file_name, uint64_t& size, uint64_t& needed);

inline bool syzygy_table_file_whole(const char* path, const char* file_name)
{
    uint64_t size = 0, needed = 0;
    return syzygy_table_file_whole(path, file_name, size, needed);
}

}  // namespace orvane
