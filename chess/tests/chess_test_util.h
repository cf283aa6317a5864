// Small helpers shared by the chess tests.
#pragma once

#include "chess/board.h"

#include <gtest/gtest.h>

#include <string>

namespace orvane {

inline board from_fen(const char* fen)
{
    board b;
    // A null return fails the current test without stopping it. The board is returned in whatever
    // state set_fen left it.
    EXPECT_NE(b.set_fen(fen), nullptr) << fen;
    return b;
}

inline std::string fen_of(const board& b, bool x_fen = true)
{
    char text[128];
    // The string is taken from the 128-byte buffer up to what get_fen returns.
    return std::string(text, b.get_fen(text, x_fen));
}

inline move read_coord(const board& b, const char* text, const char** end = nullptr)
{
    const char* cursor = text;
    move m = b.coord_to_move(&cursor);
    // When end is given, it receives where coord_to_move stopped reading the text.
    if (end)
        *end = cursor;
    return m;
}

inline std::string coord_of(const board& b, move m)
{
    char text[32];
    return std::string(text, b.move_to_coord(text, m));
}

}  // namespace orvane
