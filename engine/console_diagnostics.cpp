// The console's diagnostic displays: move lists, bitboards, attack maps, the
// space table, the square attack test and the exchange evaluation test.
#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "engine/attack_maps.h"
#include "engine/bits.h"
#include "engine/console.h"
#include "engine/makemove.h"
#include "engine/movegen.h"
#include "engine/nn.h"
#include "engine/output.h"
#include "engine/position.h"
#include "engine/see.h"
#include "engine/setup.h"
#include "engine/tables.h"

// Prints count dashes, with a closing bar when asked. The 128-byte buffer holds at most 126 dashes
// when the bar is added.
static void dash_line(int count, bool bar) {
    char line[128];
    memset(line, '-', count);
    if (bar) line[count++] = '|';
    line[count] = 0;
    puts(line);
}

// Labels indexed by move kind; list_moves_with_eval shows the first label for kinds 9 and up.
static const char* const kind_labels[9] = {"-----", "nmove", "prise", "epmov", "castl",
                                           "nprom", "bprom", "rprom", "qprom"};

void list_moves_with_eval(search_state* state, int count, engine_move* list) {
    dash_line(82, true);
    puts("index | From    to    pFrom    pto    Type       ep    alpha    score  static eval|");
    dash_line(82, true);
    for (int i = 0; i < count; i++) {
        const engine_move& m = list[i];
        printf(" %2d   |  %2d     %2d     %2d      %3d     %s     %2d    %s     %3d", i, m.from, m.to, m.piece, m.captured,
               kind_labels[m.kind < 9 ? m.kind : 0], m.new_ep_square, square_pair_text(m.from, m.to), m.score);
        // A refused move is not on the board, so its evaluation is of the unchanged position and
        // it is not taken back. An accepted move is evaluated after it is made, with the sign
        // flipped, and then undone.
        const int refused = make_move(state, &m);
        printf("    %4d\n", -nn_evaluate(state));
        if (!refused) unmake_move(state);
    }
    dash_line(82, true);
}

static void list_legal(search_state* state, bool captures_only) {
    engine_move list[MAX_MOVES];
    // Generation starts from a search root. Moves that make_move refuses are skipped, so the
    // printed indices keep gaps where those moves stood.
    state->search_ply = 0;
    const int count = captures_only ? generate_captures(state, state->side, list)
                                    : generate_moves(state, state->side, list, ~0ull);
    dash_line(68, true);
    puts("index | From    to    pFrom    pto    Type    ep    alpha    score  |");
    dash_line(68, true);
    for (int i = 0; i < count; i++) {
        const engine_move& m = list[i];
        if (make_move(state, &m)) continue;
        printf(" %2d   |  %2d     %2d     %2d      %3d     %2d     %2d    %s     %3d \n", i, m.from, m.to, m.piece,
               m.captured, m.kind, m.new_ep_square, square_pair_text(m.from, m.to), m.score);
        unmake_move(state);
    }
    dash_line(68, true);
}

void list_legal_moves(search_state* state) { list_legal(state, false); }

void list_legal_captures(search_state* state) { list_legal(state, true); }

// Prints the hex value, then a grid with rank 8 on top and file a on the left. Each cell is bit
// rank * 8 + file, so bit 0 is the bottom-left square.
void show_bitboard(uint64_t b) {
    printf("%" PRIx64 "\n", b);
    for (int rank = 7; rank >= 0; rank--) {
        for (int file = 0; file < 8; file++) printf("%d ", (int)((b >> (rank * 8 + file)) & 1));
        printf("\n");
    }
    printf("\n");
}

// Waits for one character of console_input. Text already typed, such as the newline after the
// command word, satisfies it without waiting.
static void pause_for_key() {
    fflush(stdout);
    getc(console_input);
}

void show_bitboards(search_state* state) {
    static const char* const type_labels[6] = {"Pawns         : ", "Knights       : ", "Bishops       : ",
                                               "Rooks         : ", "Queens        : ", "Kings         : "};
    for (int type = PAWN; type <= KING; type++) {
        // type_labels is read at type - 1, so the loop needs PAWN to be 1 and no more than six
        // types up to KING.
        puts(type_labels[type - 1]);
        show_bitboard(state->pieces[type]);
        pause_for_key();
    }
    dash_line(41, false);
    puts("White Pieces  : ");
    show_bitboard(state->colours[WHITE]);
    pause_for_key();
    puts("Black Pieces  : ");
    show_bitboard(state->colours[BLACK]);
    pause_for_key();
    puts("All pieces    : ");
    show_bitboard(state->occupied);
    pause_for_key();
    dash_line(41, false);
    puts("Empty Squares : ");
    show_bitboard(~state->occupied);
    pause_for_key();
}

void show_attack_maps(search_state* state) {
    static const char* const names[6] = {"pawn", "knight", "bishop", "rook", "queen", "king"};
    // compute_attack_maps fills eval_scratch.attack_maps, indexed by map kind and then colour;
    // names is indexed directly by the map kind.
    compute_attack_maps(state);
    const uint64_t (*maps)[2] = state->eval_scratch.attack_maps;
    for (int colour = 0; colour < 2; colour++) {
        for (int kind = MAP_PAWN; kind <= MAP_KING; kind++) {
            printf(colour == WHITE ? "white %s attacks : \n" : "black %s attacks : \n", names[kind]);
            show_bitboard(maps[kind][colour]);
            pause_for_key();
        }
        puts(colour == WHITE ? "all white attacks : " : "all black attacks : ");
        // The combined map for each colour is shown without a pause.
        show_bitboard(maps[MAP_ALL][colour]);
    }
    fflush(stdout);
}

// For each region, counts the squares in each side's combined attack map and their difference.
// With 3 white and 1 black square in a region, the row shows 3, 1 and 2.
void show_space(search_state* state) {
    compute_attack_maps(state);
    const uint64_t w = state->eval_scratch.attack_maps[MAP_ALL][WHITE];
    const uint64_t b = state->eval_scratch.attack_maps[MAP_ALL][BLACK];
    show_bitboard(w);
    show_bitboard(b);
    struct region { const char* label; uint64_t squares; };
    // A negative king square gives that side an empty king region instead of indexing king_zone.
    const int wk = state->king_square[WHITE], bk = state->king_square[BLACK];
    const region regions[14] = {
        {"Center                ", 0x0000001818000000ull},
        {"White Center          ", 0x0000000018000000ull},
        {"Black Center          ", 0x0000001800000000ull},
        {"Extended Center       ", 0x00003C24243C0000ull},
        {"White Extended Center ", 0x00000000243C0000ull},
        {"Black Extended Center ", 0x00003C2400000000ull},
        {"Queen Side            ", 0x0707070707070707ull},
        {"White Queen Side      ", 0x0000000007070707ull},
        {"Black Queen Side      ", 0x0707070700000000ull},
        {"King Side             ", 0xE0E0E0E0E0E0E0E0ull},
        {"White King Side       ", 0x00000000E0E0E0E0ull},
        {"Black King Side       ", 0xE0E0E0E000000000ull},
        {"White King Attacks    ", wk >= 0 ? king_zone[wk] : 0},
        {"Black King Attacks    ", bk >= 0 ? king_zone[bk] : 0},
    };
    dash_line(54, false);
    puts("                          white   |  black  |   dif  |");
    dash_line(54, false);
    int total_white = 0, total_black = 0;
    for (const region& r : regions) {
        const int in_white = popcount(w & r.squares), in_black = popcount(b & r.squares);
        // Regions overlap, so the totals count a square once for each region that holds it.
        total_white += in_white;
        total_black += in_black;
        printf("%s:    %3d    |   %3d   |   %3d  |\n", r.label, in_white, in_black, in_white - in_black);
    }
    dash_line(54, false);
    printf("%s:    %3d    |   %3d   |   %3d  |\n", "Total                 ", total_white, total_black,
           total_white - total_black);
    dash_line(54, false);
}

// A square from two characters, -1 when they name none.
static int read_square(const char* text) {
    // Uses the same mapping as the book's: "e4" gives 4 + 8 * 3 = 28.
    if (text[0] < 'a' || text[0] > 'h' || text[1] < '1' || text[1] > '8') return -1;
    return (text[0] - 'a') + 8 * (text[1] - '1');
}

void test_square_attack(search_state* state) {
    char word[256];
    puts("square to test : ");
    fflush(stdout);
    int square = -1;
    // %254s keeps the word inside the buffer; anything that is not a valid square ends the test.
    if (fscanf(console_input, "%254s", word) == 1) square = read_square(word);
    if (square < 0) {
        puts("saisie error!");
        return;
    }
    fflush(stdout);
    puts("color : ");
    fflush(stdout);
    int colour = WHITE;
    // Only "w" or "b" is accepted. When no word can be read, the error is printed and the test
    // still runs for white.
    if (fscanf(console_input, "%254s", word) == 1) {
        if (!strcmp(word, "b")) colour = BLACK;
        else if (strcmp(word, "w")) {
            puts("unknown color!");
            return;
        }
    } else {
        puts("saisie error!");
    }
    fflush(stdout);
    const char* colour_name = colour == WHITE ? "white" : "black";
    if (is_attacked(state, square, colour)) printf("square %s is atacked by %s\n", square_name(square), colour_name);
    else printf("square %s is not atacked by %s\n", square_name(square), colour_name);
}

void test_see(search_state* state) {
    char word[256];
    puts("move to test : ");
    fflush(stdout);
    if (fscanf(console_input, "%254s", word) != 1) {
        puts("saisie error!");
        return;
    }
    const int from = read_square(word);
    // word[1] is checked before reading from word + 2, so a one-letter word is never read past its
    // end. For example, "e4d5" gives from 28 and to 35.
    const int to = word[1] ? read_square(word + 2) : -1;
    // The exchange needs two squares, a piece of the side to move to start it and
    // no piece of its own on the target.
    if (from < 0 || to < 0 || colour_on(state, from) != state->side || colour_on(state, to) == state->side) {
        puts("saisie error!");
        return;
    }
    // see_trace is set for this one call and cleared right after it.
    see_trace = 1;
    printf("%d\n", see_capture(state, from, to, state->side));
    see_trace = 0;
}
