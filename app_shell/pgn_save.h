// pgn_save: writing the PGN text of "Save pgn as" (a tab's game, or every finished game
// of a tournament) to a file without ever losing what the file held.
//
// A new or overwritten file is written through the file's safe replacement: the text
// goes to a temporary file that replaces the target only after everything was written
// and flushed, so a failed or short write leaves an existing file as it was and the
// temporary file is deleted. An append cannot be atomic without copying the file: the
// text goes at the end in one write, and when that write fails, comes back short or
// cannot be flushed, the file is cut back to its old length so the games it held stay
// whole. Every way out closes the file.
//
// main_layout::save_pgn (defined in pgn_save.cpp) builds the text and reports failures;
// the pieces below are free functions so tests can run them against streams that fail.
#pragma once

#include "framework/core/ref_counted.h"
#include "framework/core/string.h"

namespace tessel {
class stream;
class string_builder;
}  // namespace tessel

namespace orvane {

class tournament;

enum class pgn_write_status {
    saved,
    open_failed,   // "failed to %s %s" ("append" or "create", the path)
    write_failed,  // "failed to write %s"
};

// Opens the stream a save writes to: with append the existing file for writing (never
// created), otherwise a replacement of the target. Tests hand in streams that fail.
using pgn_file_opener = tessel::strong_ref<tessel::stream> (*)(const tessel::string& path, bool append);

// The default opener: a tessel::file as described at the top.
tessel::strong_ref<tessel::stream> open_pgn_file(const tessel::string& path, bool append);

// Writes the text as described at the top; the opener null means open_pgn_file.
pgn_write_status write_pgn_file(const tessel::string& path, tessel::text_ref text, bool append,
                                pgn_file_opener opener = nullptr);

// "failed to append %s", "failed to create %s" or "failed to write %s"; empty when saved.
tessel::string pgn_write_message(pgn_write_status status, const tessel::string& path, bool append);

// Appends every finished game of the tournament in pairing order as stored (each read
// back and checked against its checksum); games that fail to load are skipped and
// counted in `failed`, the finished games in `finished`.
void append_tournament_pgn(tournament& tour, tessel::string_builder& out, int32_t& failed, int32_t& finished);

// The path with ".pgn" added when its file name has no extension.
tessel::string with_pgn_extension(const tessel::string& path);

// Makes a file-size limit fail a write (EFBIG) instead of ending the program, so a
// save can restore what it changed. Nothing on Windows.
void make_file_size_limit_fail_writes();

}  // namespace orvane
