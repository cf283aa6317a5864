/*
 * Puts positions into a search_state and reads them back out. clear_board and put_piece fill the
 * mailbox, bitboards and king squares without touching the key, so compute_key has to run once all
 * pieces stand. parse_fen reads the FEN field by field at fixed offsets behind the board field,
 * rejects impossible material, pawns on the back ranks and a capturable king, trims castling
 * rights and en passant to what the board allows, and on any rejection restores the position saved
 * at its start. setup_new_game resets limits and history, reads the FEN, and only then loads the
 * Zobrist tables, so it recomputes the key.
 */
#include "engine/setup.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "engine/bits.h"
#include "engine/movegen.h"
#include "engine/nn.h"
#include "engine/output.h"
#include "engine/position.h"
#include "engine/search.h"
#include "engine/tables.h"
#include "engine/tt.h"
#include "engine/zobrist_keys.h"

// Indexed by colour, piece type and square; the type-0 row stays zero.
uint64_t zobrist_pieces[2][7][64];
uint64_t zobrist_castling[16];
// XORed into a key only while an en-passant square is set.
uint64_t zobrist_ep[64];
uint64_t zobrist_side[2];

// Indexed by the castling mask with bit 0 for K, 1 for Q, 2 for k and 3 for q: mask 6 reads "Qk".
const char* const castling_texts[16] = {"-",  "K",  "Q",   "KQ",  "k",   "Kk",  "Qk",  "KQk",
                                        "q",  "Kq", "Qq",  "KQq", "kq",  "Kkq", "Qkq", "KQkq"};

// The key stays 0 until compute_key runs; undo records and history are left as they were.
void clear_board(search_state* state) {
    memset(state->squares, 0, sizeof(state->squares));
    state->king_square[0] = state->king_square[1] = -1;
    memset(state->pieces, 0, sizeof(state->pieces));
    state->colours[0] = state->colours[1] = 0;
    state->occupied = 0;
    state->side = WHITE;
    state->game_ply = 0;
    state->settled_ply = 0;
    state->search_ply = 0;
    state->castling = 0;
    state->ep_square = -1;
    state->fifty = 0;
    state->computer_side = -1;
    state->key = 0;
}

// ORs the piece in without clearing what the square held, so the square must be empty; the key is
// not updated.
void put_piece(search_state* state, int colour, int square, int type) {
    uint64_t bit = 1ull << square;
    state->pieces[type] |= bit;
    state->colours[colour] |= bit;
    state->occupied |= bit;
    state->squares[square] = type;
    if (type == KING) state->king_square[colour] = square;
}

// Hashes from scratch: every occupied square by colour (black when its bit is in colours[BLACK]),
// type and square, then the castling mask, the en-passant square when set, and a key for either
// side to move.
uint64_t compute_key(const search_state* state) {
    uint64_t key = 0;
    uint64_t occupied = state->occupied;
    while (occupied) {
        int s = pop_lowest(occupied);
        int colour = (state->colours[BLACK] >> s) & 1;
        key ^= zobrist_pieces[colour][state->squares[s]][s];
    }
    key ^= zobrist_castling[state->castling & 15];
    if (state->ep_square != -1) key ^= zobrist_ep[state->ep_square];
    key ^= zobrist_side[state->side];
    return key;
}

void load_zobrist_keys() {
    // The constants hold 64 keys per colour and type, colour first: black pawns start at block 6,
    // index 384.
    for (int colour = 0; colour < 2; colour++) {
        for (int s = 0; s < 64; s++) zobrist_pieces[colour][0][s] = 0;
        for (int type = PAWN; type <= KING; type++)
            for (int s = 0; s < 64; s++)
                zobrist_pieces[colour][type][s] = zobrist_piece_constants[(colour * 6 + type - 1) * 64 + s];
    }
    memcpy(zobrist_castling, zobrist_castling_constants, sizeof(zobrist_castling));
    memcpy(zobrist_ep, zobrist_ep_constants, sizeof(zobrist_ep));
    memcpy(zobrist_side, zobrist_side_constants, sizeof(zobrist_side));
}

// The fields of a record that make up a position, kept aside while a FEN is read.
struct saved_position {
    uint64_t key;
    int32_t squares[64];
    int32_t king_square[2];
    uint64_t pieces[7];
    uint64_t colours[2];
    uint64_t occupied;
    int32_t side, computer_side, game_ply, settled_ply, search_ply, castling, ep_square, fifty;
};

// Copies what restore_position puts back; undo records and history are not part of it.
static void save_position(const search_state* s, saved_position* p) {
    p->key = s->key;
    memcpy(p->squares, s->squares, sizeof(p->squares));
    memcpy(p->king_square, s->king_square, sizeof(p->king_square));
    memcpy(p->pieces, s->pieces, sizeof(p->pieces));
    memcpy(p->colours, s->colours, sizeof(p->colours));
    p->occupied = s->occupied;
    p->side = s->side;
    p->computer_side = s->computer_side;
    p->game_ply = s->game_ply;
    p->settled_ply = s->settled_ply;
    p->search_ply = s->search_ply;
    p->castling = s->castling;
    p->ep_square = s->ep_square;
    p->fifty = s->fifty;
}

static void restore_position(search_state* s, const saved_position* p) {
    s->key = p->key;
    memcpy(s->squares, p->squares, sizeof(p->squares));
    memcpy(s->king_square, p->king_square, sizeof(p->king_square));
    memcpy(s->pieces, p->pieces, sizeof(p->pieces));
    memcpy(s->colours, p->colours, sizeof(p->colours));
    s->occupied = p->occupied;
    s->side = p->side;
    s->computer_side = p->computer_side;
    s->game_ply = p->game_ply;
    s->settled_ply = p->settled_ply;
    s->search_ply = p->search_ply;
    s->castling = p->castling;
    s->ep_square = p->ep_square;
    s->fifty = p->fifty;
}

// Reads past the end of the text as NUL, so short texts cannot send the
// position-based field reader out of bounds.
struct fen_text {
    const char* text;
    size_t length;
    char at(size_t i) const { return i < length ? text[i] : 0; }
    // Up to two leading digits at i as a number, 0 when there are none.
    int two_digits(size_t i) const {
        // atoi stops at the first non-digit: "7 " gives 7, "12" gives 12, "-" gives 0.
        char buffer[3] = {at(i), at(i + 1), 0};
        return atoi(buffer);
    }
};

// Material a real game can reach: one king each, at most eight pawns, and no more
// extra pieces than promoted pawns. This also bounds the move lists.
static int material_possible(const search_state* s) {
    // Counts of the starting position by type; anything beyond them needs a promoted pawn.
    // Example: seven pawns and two queens make one extra, allowed as 1 <= 8 - 7; eight pawns and
    // two queens are refused.
    static const int start_count[7] = {0, 8, 2, 2, 2, 1, 1};
    for (int colour = 0; colour < 2; colour++) {
        if (count_pieces(s, colour, KING) != 1) return 0;
        int pawns = count_pieces(s, colour, PAWN);
        int extra = 0;
        for (int type = KNIGHT; type <= QUEEN; type++) {
            int n = count_pieces(s, colour, type);
            if (n > start_count[type]) extra += n - start_count[type];
        }
        if (pawns > 8 || extra > 8 - pawns) return 0;
    }
    return 1;
}

// Rights whose king and rook are not at home cannot be played; castling with them
// would move pieces that are not there.
static int castling_possible(const search_state* s) {
    struct right { int bit, colour, king, rook; };
    // Squares count from a1 = 0 along the ranks: 4 and 60 are e1 and e8, 7 and 0 are h1 and a1, 63
    // and 56 are h8 and a8.
    static const right rights[4] = {{CASTLE_WK, WHITE, 4, 7}, {CASTLE_WQ, WHITE, 4, 0},
                                    {CASTLE_BK, BLACK, 60, 63}, {CASTLE_BQ, BLACK, 60, 56}};
    int kept = s->castling;
    for (const right& r : rights) {
        uint64_t own = s->colours[r.colour];
        bool home = ((s->pieces[KING] & own) >> r.king & 1) && ((s->pieces[ROOK] & own) >> r.rook & 1);
        if (!home) kept &= ~r.bit;
    }
    return kept;
}

// An en-passant square needs the pawn that just passed it in front and nothing on it.
static int en_passant_possible(const search_state* s) {
    int ep = s->ep_square;
    if (ep == -1) return -1;
    // With white to move, the black pawn that double-stepped stands one rank below the square: for
    // e6 (44) it is on e5 (36).
    int pawn_square = s->side == WHITE ? ep - 8 : ep + 8;
    uint64_t their_pawns = s->pieces[PAWN] & s->colours[s->side ^ 1];
    if ((s->occupied >> ep & 1) || !(their_pawns >> pawn_square & 1)) return -1;
    return ep;
}

int parse_fen(search_state* state, const char* text) {
    // The earlier position is kept so that every rejection below can put it back unchanged.
    static saved_position previous;
    save_position(state, &previous);
    clear_board(state);
    const fen_text fen{text, strlen(text)};

    static const char* const piece_letters = "PNBRQKpnbrqk";
    int squares_done = 0, slashes = 0;
    size_t e = 0;
    bool complete = false, ranks_whole = true;
    // Walks the board field up to its 64th square; e ends on the character that filled it, and
    // every later field's offset counts from there.
    for (size_t i = 0; i < fen.length && !complete; i++) {
        char c = fen.text[i];
        if (c == '/') {
            // Every rank holds eight squares; a longer one would spill into the next.
            slashes++;
            if (squares_done != 8 * slashes) ranks_whole = false;
        } else if (c >= '1' && c <= '8') {
            squares_done += c - '0';
            // A digit that carries the count past 64 leaves the field incomplete and ends the
            // scan.
            if (squares_done >= 64) {
                complete = squares_done == 64;
                e = i;
                if (!complete) break;
            }
        } else if (const char* p = c ? strchr(piece_letters, c) : nullptr) {
            int index = (int)(p - piece_letters);
            // Rows count down from rank 8: the first square filled, row 0 and column 0, is 56, a8.
            int row = squares_done / 8, column = squares_done % 8;
            put_piece(state, index / 6, (7 - row) * 8 + column, index % 6 + 1);
            if (++squares_done == 64) {
                complete = true;
                e = i;
            }
        }
    }
    // The board field ends with its 64th square: more squares, pieces or slashes
    // right behind it belong to a field that is too long.
    const char after = fen.at(e + 1);
    if (complete && after && (after == '/' || (after >= '1' && after <= '8') || strchr(piece_letters, after)))
        ranks_whole = false;
    if (!complete || slashes != 7 || !ranks_whole) {
        restore_position(state, &previous);
        print_flush("illegal fen (false number of slashs or squares)\n");
        return 1;
    }

    // Fields sit one separator apart: the side letter is two characters after the board's last.
    char side = fen.at(e + 2);
    if (side != 'w' && side != 'b') {
        restore_position(state, &previous);
        print_flush("illegal fen (false color value)\n");
        return 1;
    }
    state->side = side == 'w' ? WHITE : BLACK;

    // Up to four letters, each toggling its bit; '-' or any other character ends the field.
    for (size_t k = 0; k < 5; k++) {
        char c = fen.at(e + 4 + k);
        if (c == 'K') state->castling ^= CASTLE_WK;
        else if (c == 'Q') state->castling ^= CASTLE_WQ;
        else if (c == 'k') state->castling ^= CASTLE_BK;
        else if (c == 'q') state->castling ^= CASTLE_BQ;
        else if (c == '-' || k == 4) break;
    }
    // The field's width follows from the rights it set, 1 for "-": with "KQkq" the en-passant
    // field starts at e + 9.
    int castling_width = popcount((uint64_t)state->castling);
    if (castling_width < 1) castling_width = 1;

    size_t ep_at = e + 4 + castling_width + 1;
    char file = fen.at(ep_at), rank = fen.at(ep_at + 1);
    int ep_width = 1;
    if (file != '-') {
        int ep = 0;
        // File a to h adds 0 to 7 and rank r adds 8 * (r - 1): e3 is 20, e6 is 44. White to move
        // needs 40 or more, black to move below 24.
        if (file >= 'a' && file <= 'h') ep = file - 'a';
        if (rank >= '2' && rank <= '8') ep += 8 * (rank - '1');
        if (ep >= 64 || (state->side == WHITE && ep < 40) || (state->side == BLACK && ep >= 24)) {
            restore_position(state, &previous);
            print_flush("illegal fen (false ep square)\n");
            return 1;
        }
        state->ep_square = ep;
        ep_width = 2;
    }

    size_t fifty_at = ep_at + ep_width + 1;
    // A lone '0' is read as one character; otherwise up to two digits, and the width used for the
    // next field follows from the value read.
    state->fifty = fen.at(fifty_at) == '0' ? 0 : fen.two_digits(fifty_at);

    size_t move_at = fifty_at + (state->fifty >= 10 ? 2 : 1) + 1;
    char first = fen.at(move_at);
    // Move n becomes ply 2n - 2, so move 1 is ply 0 whichever side moves; with no number game_ply
    // stays 0. Only two digits are read.
    if (first >= '1' && first <= '9') state->game_ply = 2 * fen.two_digits(move_at) - 2;

    if (!material_possible(state)) {
        restore_position(state, &previous);
        print_flush("illegal fen (false number of pieces)\n");
        return 1;
    }
    if (state->pieces[PAWN] & 0xFF000000000000FFull) {
        restore_position(state, &previous);
        print_flush("illegal fen (false pawn placement: a pawn on the first or last rank)\n");
        return 1;
    }
    // The side that just moved cannot have left its king in check: the side to
    // move would take it.
    if (is_attacked(state, state->king_square[state->side ^ 1], state->side)) {
        restore_position(state, &previous);
        print_flush("illegal fen (false color value: the side not to move is in check)\n");
        return 1;
    }
    // Rights and the en-passant square are trimmed rather than rejected, using the whole placed
    // board.
    state->castling = castling_possible(state);
    state->ep_square = en_passant_possible(state);

    // The plies before a set-up position have no moves: blank their records so that
    // neither "undo" nor the repetition test reads a stale game.
    memset(state->undo, 0, sizeof(undo_record) * state->game_ply);
    state->settled_ply = state->game_ply;
    state->key = compute_key(state);
    return 0;
}

void setup_new_game(search_state* state, const char* text) {
    init_tables();
    // Defaults of a new game: depth 4, no node limit and no time limits.
    state->max_depth = 4;
    state->node_limit = ~0ull;
    move_time = 2000000;
    time_limit = NO_TIME_LIMIT;
    state->search_ply = 0;
    memset(state->history, 0, sizeof(state->history));
    // A rejected FEN keeps the previous position; the return is not checked.
    parse_fen(state, text);
    nn_init(state);
    load_zobrist_keys();
    // The tables loaded only after parse_fen, so the key it computed is redone with them.
    state->key = compute_key(state);
    tt_clear();
}

const char* position_to_fen(const search_state* state) {
    static char text[256];
    static const char letters[2][7] = {{0, 'P', 'N', 'B', 'R', 'Q', 'K'}, {0, 'p', 'n', 'b', 'r', 'q', 'k'}};
    int n = 0;
    // Ranks from 8 down; a run of empty squares is written as one digit before the next piece or
    // at the rank's end.
    for (int rank = 7; rank >= 0; rank--) {
        int empty = 0;
        for (int file = 0; file < 8; file++) {
            int s = rank * 8 + file;
            int type = state->squares[s];
            if (type == 0) {
                empty++;
                continue;
            }
            if (empty) text[n++] = (char)('0' + empty);
            empty = 0;
            text[n++] = letters[(state->colours[BLACK] >> s) & 1][type];
        }
        if (empty) text[n++] = (char)('0' + empty);
        if (rank) text[n++] = '/';
    }
    // A set square is written as file letter and rank digit: 20 gives "e3".
    char ep[3] = "-";
    if (state->ep_square != -1) {
        ep[0] = (char)('a' + (state->ep_square & 7));
        ep[1] = (char)('1' + ((state->ep_square >> 3) & 7));
    }
    // The move number reverses parse_fen: plies 0 and 1 both print move 1.
    snprintf(text + n, sizeof(text) - n, " %c %s %s %d %d", state->side == WHITE ? 'w' : 'b',
             castling_texts[state->castling & 15], ep, state->fifty, state->game_ply / 2 + 1);
    return text;
}

const char* square_name(int square) {
    static char text[16];
    // File from the low three bits, rank from the rest: 12 gives "e2".
    snprintf(text, sizeof(text), "%c%d", 'a' + (square & 7), (square >> 3) + 1);
    return text;
}
