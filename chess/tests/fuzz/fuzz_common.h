// Shared parts of the chess fuzz targets: table set-up, input splitting and the
// checks every reachable board must pass.
//
// Build with clang in a folder of its own and run each target for a few minutes:
//   CC=clang CXX=clang++ cmake -S . -B build/fuzz -G Ninja -DORVANE_FUZZ=ON
//   ninja -C build/fuzz fuzz_set_fen fuzz_san_to_move fuzz_coord_to_move
//   build/fuzz/bin/fuzz_set_fen -max_total_time=300 -max_len=256 CORPUS_FOLDER
// The FEN lines of tests/data/san_reference.txt make a good seed corpus (for the
// move readers: a FEN, a line feed, then a move text).
#pragma once

#include "chess/board.h"
#include "chess/move_iterator.h"
#include "chess/tables.h"

#include <cstdlib>
#include <cstring>
#include <string>

namespace orvane::fuzz {

inline void require(bool condition)
{
    if (!condition)
        std::abort();
}

inline void init_once()
{
    static bool done = (init_chess_tables(), true);
    (void)done;
}

// Every field stays inside the board's ranges and the derived fields agree with a
// rebuild from the primary ones.
inline void check_board(const board& b)
{
    for (int c = 0; c < 2; ++c) {
        require(b.king_square[c] < 64 || b.king_square[c] == no_square);
        require((b.castling[c] & 15) <= 8 && (b.castling[c] >> 4) <= 8);
    }
    require(b.ep_square < 64);
    require(b.side <= 1);
    board rebuilt = b;
    rebuilt.update_derived();
    require(rebuilt.same_position(b));
}

// Plays every legal move once: each must pass is_legal, keep the board sound and
// read back from its own SAN and coordinate text.
inline void check_moves(const board& b)
{
    move_iterator it;
    it.init(b);
    for (move m; (m = it.next()) != 0;) {
        require(b.is_legal(m));
        char text[32];
        *b.move_to_san(text, m) = 0;
        const char* cursor = text;
        require(b.san_to_move(&cursor) == m);
        *b.move_to_coord(text, m) = 0;
        cursor = text;
        require(b.coord_to_move(&cursor) == m);
        board child = b;
        child.make_move(m);
        check_board(child);
    }
}

// Input "FEN\nMOVE": a board from the first line (or a fixed position chosen by the
// first byte when it does not read) and the move text after it.
inline const char* split_input(const uint8_t* data, size_t size, std::string& storage, board& b)
{
    static const char* const fallbacks[] = {
        "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
        "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
        "bqnb1rkr/pp3ppp/3ppn2/2p5/5P2/P2P4/NPP1P1PP/BQ1BNRKR w HFhf - 2 9",
        "4k3/1P6/8/3pP3/8/8/8/R3K2R w KQ d6 0 1",
    };
    storage.assign(reinterpret_cast<const char*>(data), size);
    size_t newline = storage.find('\n');
    std::string fen = newline == std::string::npos ? std::string() : storage.substr(0, newline);
    const char* move_text = storage.c_str() + (newline == std::string::npos ? 0 : newline + 1);
    if (fen.empty() || !b.set_fen(fen.c_str()))
        b.set_fen(fallbacks[size ? data[0] % 4 : 0]);
    return move_text;
}

}  // namespace orvane::fuzz
