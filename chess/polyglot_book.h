// polyglot_book: an opening book in the Polyglot ".bin" format, read in place from a
// read-only mapping of the file. Entries are 16 big-endian bytes {key, move, weight,
// learn} sorted by key; a position's entries are found by binary search on its
// Polyglot key, their moves converted to move codes and kept only when legal.
//
// The mapping is never written, so probes may run on several threads at once; picks
// and lines use the source's generator (see opening_source.h).
#pragma once

#include "chess/opening_source.h"

namespace tessel {
class file_mapping;
}

namespace orvane {

struct board;

// The published Random64 table of the format.
extern const uint64_t polyglot_random64[781];

struct polyglot_entry {
    uint64_t key;
    uint16_t move_code;  // Polyglot encoding; 0: no move
    uint16_t weight;
    uint32_t learn;
};

// The Polyglot key of a position (also what the book builder writes).
uint64_t polyglot_key(const board& position);
// A Polyglot move as a move code without capture or en passant flags: castling
// written as the king taking its own rook becomes the castling move.
move polyglot_to_move(uint16_t book_move, const board& position);

class polyglot_book final : public opening_source {
public:
    polyglot_book() = default;
    ~polyglot_book() override;

    bool open(const char* path, int32_t max_plies, int32_t randomness) override;
    bool close() override;
    bool is_open() const override { return m_mapping != nullptr; }
    int32_t max_plies() const override { return m_max_plies; }
    int32_t randomness() const override { return m_randomness; }
    bool get_moves(const board& position, tessel::array<weighted_move>& out) override { return probe(position, out); }
    bool next_shuffled(board& position, tessel::array<move>& line) override { return get_line(position, line); }

    int64_t entry_count() const { return m_entry_count; }
    bool read_entry(int64_t index, polyglot_entry& out) const;
    // The legal book moves of the position, heaviest first (equal weights in file
    // order); false when none.
    bool probe(const board& position, tessel::array<weighted_move>& out) const;
    // A line of picked moves from the position, stopped by a missing pick, by
    // max_plies or before a position repeats.
    bool get_line(const board& position, tessel::array<move>& line);

private:
    uint64_t key_at(int64_t index) const;

    tessel::file_mapping* m_mapping = nullptr;
    int32_t m_max_plies = 0;
    int32_t m_randomness = 0;
    int64_t m_entry_count = 0;
};

}  // namespace orvane
