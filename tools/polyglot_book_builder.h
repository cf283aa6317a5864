// polyglot_book_builder: counts how often each move was played from each position of
// a game collection and turns the counts into the entries of a Polyglot ".bin" book.
//
// A position is found by its 64-bit Polyglot key in a hash map whose nodes keep the
// order in which keys were first met. The move lists of all positions share one array;
// each position owns one contiguous range of it, and a list moves (first-fit, through a
// range_allocator) only when a new move joins it, so counting a large collection
// allocates rarely.
//
// finish() produces the book: per position the moves with at least the minimum count,
// heaviest first (equal counts in first-seen order), weights scaled into 16 bits per
// position when the largest count exceeds 65535, castling written as the king taking
// its own rook (standard chess and Chess960 alike), everything sorted by key as
// unsigned numbers and stored big-endian, ready to be written as it is.
//
// One thread at a time; the book builder uses it on the main thread.
#pragma once

#include "chess/chess_types.h"
#include "chess/polyglot_book.h"
#include "framework/core/array.h"
#include "framework/core/hash_map.h"
#include "framework/core/range_allocator.h"

namespace orvane {

struct board;

// A position's node; its Polyglot key is the map's key.
struct book_position {
    int32_t first = 0;     // index of the first move in the shared array
    int32_t count = 0;     // distinct moves seen
    uint8_t castling = 0;  // the side to move's castling byte, as the board keeps it
};

struct book_move_count {
    int32_t move;  // move code of the position's board
    uint32_t count;
};

class polyglot_book_builder {
public:
    // Counts one occurrence of m played from the position.
    void add(const board& position, move m);
    // Fills out with the finished entries (big-endian, 16 bytes each, no gaps). A
    // negative minimum counts as 0. The table keeps its counts; only the order of each
    // position's moves changes.
    void finish(tessel::array<polyglot_entry>& out, int32_t minimum_count);
    // Empties the table and gives its storage back.
    void reset();

    int32_t position_count() const { return m_positions.count(); }
    int64_t move_slots() const { return m_moves.count; }

    // The Polyglot code of a move code of a position whose castling byte is given:
    // to in bits 0-5, from in bits 6-11 (a1 = 0), promotion 1 knight .. 4 queen in
    // bits 12-14, castling as the king taking its rook.
    static uint16_t polyglot_move(move m, uint8_t castling);

private:
    tessel::hash_map<uint64_t, book_position> m_positions;
    tessel::array<book_move_count> m_moves;
    tessel::range_allocator m_free_ranges;
};

// Sorts entries by key, ascending as unsigned numbers, keeping the order of equal
// keys. Allocates nothing: short runs by insertion, merges through a stack buffer, and
// by rotation where both halves are longer than it.
void sort_polyglot_entries(polyglot_entry* entries, int64_t count);

}  // namespace orvane
