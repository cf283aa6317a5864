// One chess position as a plain, pointer-free value. Copy it to keep the position
// before a move: there is no unmake.
//
// Primary fields: the piece sets (bb[2..11]), king_square, side, ep_square,
// halfmove_clock, castling and fullmove_number. Everything else follows from them
// and is recomputed by update_derived(), or kept up to date by the move operations.
#pragma once

#include "chess/chess_types.h"

namespace orvane {

struct board {
    uint64_t zobrist_key;
    uint64_t pawn_key;
    // Index 2 * type + colour; 0 and 1 are all pieces of White and of Black (kings
    // included), 2..11 pawns to queens. Kings have no set of their own.
    bitboard bb[12];
    // Ten 6-bit counts, type t and colour c at bit 6 * (2 * (t - 1) + c); no kings.
    uint64_t material;
    // In single check: the checker and the squares between it and the king; in double
    // check 0. Stale while in_check is 0.
    bitboard check_mask;
    uint8_t squares[64];
    // 255 (no_square) when that colour has no king.
    uint8_t king_square[2];
    uint8_t side;
    // 0 = none (a8 can never be an en passant square).
    uint8_t ep_square;
    // Plies since the last capture or pawn move. Sixteen bits, saturating, so a long
    // quiet stretch never wraps back below the fifty-move limit.
    uint16_t halfmove_clock;
    // Per colour: high nibble = long-side rook file + 1, low nibble = short-side rook
    // file + 1; 0 = that right is gone.
    uint8_t castling[2];
    uint8_t in_check;
    uint8_t chess960;
    int32_t fullmove_number;

    // Set-up and derived fields.
    void clear();
    void set_start_position();
    void update_derived();
    void rebuild_from_mailbox();
    bool same_position(const board& other) const;
    bool is_attacked(int colour, int square) const;
    bool is_attacked_with(int colour, int square, bitboard occupancy) const;
    void update_check_mask();

    // Making moves (the code must be exact and legal here).
    void make_move(move m);
    void apply_move(move m, bool gives_check_value);
    bool gives_check(move m, bitboard discoverer_set) const;
    bitboard discoverers(int enemy_king) const;
    void make_null_move();

    // Legality.
    bool is_legal(move m) const;
    bitboard pinned(int own_king) const;
    move castling_move(int rook_file) const;
    bool is_safe(move m, bitboard pinned_set) const;
    bool is_safe_in_check(move m, bitboard pinned_set) const;

    // FEN, X-FEN and Shredder-FEN. set_fen returns the position after the last field
    // read, or null for an invalid FEN (the board then holds a partial position).
    const char* set_fen(const char* text, bool keep_king_squares = false);
    char* get_fen(char* out, bool x_fen) const;

    // SAN and coordinate notation. Readers advance the cursor on success only;
    // writers write no terminating zero and return the end of the text.
    char* move_to_san(char* out, move m) const;
    move san_to_move(const char** cursor) const;
    char* move_to_coord(char* out, move m) const;
    move coord_to_move(const char** cursor) const;

    // Draw rules and position set-up.
    int draw_by_rule() const;
    void clear_castling();
    void set_ep_file(int file);
    bool put_piece(int colour, int type, int square);
    void set_side_to_move(int colour);
    void set_chess960_position(int number);

    bitboard occupancy() const { return bb[0] | bb[1]; }
    bitboard pieces(int colour, int type) const { return bb[2 * type + colour]; }
    int material_count(int colour, int type) const
    {
        return int((material >> (6 * (2 * (type - 1) + colour))) & 63);
    }
};

// Advances the cursor over blanks: bytes 1..32 other than line feed and carriage
// return.
void skip_blanks(const char** cursor);
// Copies a zero-terminated text without its terminator; returns the end.
char* copy_text(char* out, const char* text);

}  // namespace orvane
