// Whether a Syzygy table file holds every byte its header describes: a file cut short
// at a length the probing library accepts would have it read past the file's end.
#pragma once
#include <cstddef>
#include <cstdint>

// The bytes a table needs, from the start of the file (head_size bytes of it read) and
// its material name ("KQvKR"); dtz for a .rtbz file. 0 when the header cannot be read
// or does not fit the name.
uint64_t tb_table_bytes_needed(const uint8_t* head, size_t head_size, const char* name, bool dtz);

// True when the file at path (named file_name, with its suffix) is at least as long as
// its header says; names ending in neither ".rtbw" nor ".rtbz" pass unread.
bool tb_table_file_whole(const char* path, const char* file_name);
