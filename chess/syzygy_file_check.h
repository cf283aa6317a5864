// Whether a Syzygy table file holds every byte its header describes: a file cut short
// at a length the probing library accepts would have it read past the file's end.
//
// Only files the library would map are judged: a name it never opens (not a table's
// material, or not in the order it spells tables), a length it refuses (not 16 past a
// multiple of 64, an empty file among them), a file that cannot be opened and a wrong
// magic number (the library refuses the table when it first probes it) are passed by.
#pragma once

#include <cstddef>
#include <cstdint>

namespace orvane {

enum syzygy_file_verdict : int32_t {
    syzygy_file_whole,       // at least as long as its header says
    syzygy_file_short,       // shorter than its data: `needed` bytes, `size` on disk
    syzygy_file_bad_header,  // the file ends inside its header, or it holds values no table has
    syzygy_file_passed_by,   // the library never reads it as a table (`syzygy_skip_reason` says why)
};

// Why a file is passed by.
enum syzygy_skip_reason : int32_t {
    syzygy_skip_none,
    syzygy_skip_not_a_table,  // no .rtbw/.rtbz name of a material the library opens
    syzygy_skip_length,       // not 16 past a multiple of 64 (an empty file too)
    syzygy_skip_unreadable,   // cannot be opened
    syzygy_skip_magic,        // a wrong magic number
};

struct syzygy_file_report {
    syzygy_file_verdict verdict = syzygy_file_whole;
    syzygy_skip_reason skip = syzygy_skip_none;
    uint64_t size = 0;    // bytes on disk
    uint64_t needed = 0;  // bytes the header describes (syzygy_file_short and whole)
};

// The bytes a table needs, from the start of the file (`head`, `head_size` bytes of it,
// the whole header at least when the file has one) and its material name ("KQvKR", no
// suffix); dtz for a .rtbz file. 0 when the header cannot be read or does not fit the
// name.
uint64_t syzygy_table_bytes_needed(const uint8_t* head, size_t head_size, const char* name, bool dtz);

// Whether the library opens a table by this material name ("KRPvKP"): the pieces of
// each side in the order K Q R B N P, the side with more pieces (or the stronger of
// equal ones) first, 3 to 7 men.
bool syzygy_table_name_opened(const char* name);

// Checks one file of a folder, reading only the header bytes the sizes depend on.
syzygy_file_report syzygy_check_table_file(const char* path, const char* file_name);

// False only for a file the library would read past its end (short, or a header it
// cannot read).
bool syzygy_table_file_whole(const char* path, const char* file_name);

}  // namespace orvane
