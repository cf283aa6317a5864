/*
 * Runs the engine's text console on main_state. console_loop sizes the transposition table and
 * sets up a new game, then calls console_step until the input ends, "quit" is typed, or "uci"
 * hands over to uci_loop. Each step lets the engine search and play when computer_side equals the
 * side to move; otherwise it reads one word from console_input and runs the matching command,
 * diagnostic or typed move. computer_side is the shared switch: "go" sets it, while "stop", undo,
 * a finished game or a failed engine move set it to -1. Game-end texts pass through the output
 * buffer and are flushed before the next prompt.
 */
#include "engine/console.h"

#include <cctype>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "engine/bits.h"
#include "engine/clock.h"
#include "engine/datagen.h"
#include "engine/makemove.h"
#include "engine/movegen.h"
#include "engine/nn.h"
#include "engine/output.h"
#include "engine/perft.h"
#include "engine/position.h"
#include "engine/search.h"
#include "engine/setup.h"
#include "engine/tt.h"
#include "engine/uci.h"
#include "engine/workers.h"

static const uint64_t CONSOLE_TT_ENTRIES = 0x200000;  // 32 MB of 16-byte entries

char program_folder[512];
FILE* console_input;
// Holds the lines read from positions.epd by choose_test_position, up to 256 of 255 characters
// each, indexed by the user's choice.
static char test_positions[256][256];

// Prints rank 8 at the top down to rank 1. A piece of type t prints letters[t] when white and
// letters[6 + t] when black; an empty square prints a dot.
void show_board(search_state* state) {
    static const char* const letters = " INBRQKinbrqk";
    for (int rank = 7; rank >= 0; rank--) {
        printf("%d ", rank + 1);
        for (int file = 0; file < 8; file++) {
            const int s = rank * 8 + file;
            const int type = state->squares[s];
            if (type) printf("%c ", letters[colour_on(state, s) == BLACK ? 6 + type : type]);
            else printf(". ");
        }
        printf("\n");
    }
    puts("  a b c d e f g h\n");
    printf("GamePhase       : %d\n", game_phase(state));
    printf("Castles         : %s\n", castling_texts[state->castling & 15]);
    printf("Side            : %s\n", state->side == WHITE ? "White" : "Black");
    printf("Computer Side   : %s\n", state->computer_side == 0 ? "White" : "Black");
    printf("Half moves      : %d\n", state->game_ply);
    printf("50 moves rule   : %d\n", state->fifty);
    printf("ep square       : %s\n", state->ep_square == -1 ? "no ep square" : square_name(state->ep_square));
    printf("Hash code       : %" PRIx64 "\n", state->key);
    printf("fen : %s\n", position_to_fen(state));
    puts("---Type 'help' to display options---");
}


void announce_game_end(search_state* state) {
    // With no legal move, the result is mate when the king is attacked by the other side and
    // stalemate otherwise; either way the engine stops playing.
    if (!has_legal_move(state)) {
        if (is_attacked(state, state->king_square[state->side], state->side ^ 1))
            print_buffered(state->side == BLACK ? "1-0 {Black checkmated}\n" : "0-1 {White checkmated}\n");
        else print_buffered("1/2-1/2 {Pat}\n");
        state->computer_side = -1;
    }

    // Repetitions can only reach back to the last ply that reset the fifty counter. The floor at 0
    // covers a set-up position whose counter exceeds its ply count.
    int lowest = state->game_ply - state->fifty;
    if (lowest < 0) lowest = 0;
    int repeats = 0;
    // Only positions with the same side to move are compared, so every second ply. With game_ply
    // 20 and fifty 6, the keys at plies 18, 16 and 14 are checked, and three matches are needed.
    for (int p = state->game_ply - 2; p >= lowest; p -= 2)
        if (state->undo[p].key == state->key) repeats++;
    if (repeats >= 3) {
        print_buffered("Three fold draw\n");
        state->computer_side = -1;
    }

    // Reported only when the counter is exactly 100.
    if (state->fifty == 100) {
        print_buffered("Fifty moves draw\n");
        state->computer_side = -1;
    }

    const uint64_t heavy = state->pieces[PAWN] | state->pieces[ROOK] | state->pieces[QUEEN];
    const uint64_t minors = state->pieces[KNIGHT] | state->pieces[BISHOP];
    const bool one_each = popcount(minors & state->colours[WHITE]) == 1 && popcount(minors & state->colours[BLACK]) == 1;
    // Applies when there are no pawns, rooks or queens, and either at most one minor piece in
    // total or exactly one per side. It only prints and leaves computer_side as it was.
    if (!heavy && (popcount(minors) <= 1 || one_each)) print_buffered("Unsuffiscent material draw\n");
}

void print_help() {
    static const char* const dashes = "-------------------------------------------------------------------------";
    puts("\n\n");
    puts(dashes);
    puts("OPTIONS  |");
    puts(dashes);
    puts("xboard   | Move to GUI mode");
    puts("quit     | Leave the application ");
    puts("new      | Starting a new game");
    puts("undo     | Undo a move");
    puts("d        | Display chessboard");
    puts("sd 'n'   | Search with fixed depth to 'n' moves");
    puts("st 'n'   | Search with fixed time in 'n' miliseconds''");
    puts("go       | Engine play with the curent Side");
    puts("stop     | Engine stop");
    puts("e        | Display the static Evaluation of the current position");
    puts(dashes);
    puts("genplm   | Generate the pseudos legal moves for a color");
    puts("genlm    | Generate the legal moves for a color");
    puts("genplc   | Generate the pseudos legal captures for a color");
    puts("genlc    | Generate the legal captures for a color");
    puts("sqa      | Check a square is atacked by a given color");
    puts("atk      | Show all chessboard attacks by all pieces");
    puts("bit      | Display a long long in a chessboard form");
    puts("bitboard | Display all the bitboards of the game");
    puts("perft    | Generate all legal moves");
    puts("divide   | Generate all legal moves From each root moves");
    puts("setboard | Setup a position in fen format");
    puts("test     | Start a game with a fen position choosen");
    puts("atk      | Display all the attack by a piece/color");
    puts("space    | To experiment the chess board space control");
    puts("see      | To test SEE value from a move ");
    puts(dashes);
}

// Game-end texts go to the output buffer; show them before the next prompt.
static void announce_and_show(search_state* state) {
    announce_game_end(state);
    // stdio's pending text is written first, so it comes before the buffered texts.
    fflush(stdout);
    flush_output(stdout);
}

static void engine_plays(search_state* state) {
    // Past GAME_PLY_LIMIT the history has no room for a search, so the engine is switched off
    // instead.
    if (state->game_ply >= GAME_PLY_LIMIT) {
        printf("game too long (%d plies), engine stops\n", state->game_ply);
        state->computer_side = -1;
        return;
    }
    search_result result;
    // A stop left over from an earlier command would otherwise end this search at once.
    state->uci_stop.exchange(0);
    think(&result, state, state->max_depth, SEARCH_CONSOLE, nullptr);
    engine_move best = result.best;
    // If no move was found, or make_move refuses it (nonzero return), the game is handed back to
    // the user.
    if (best.kind == MOVE_NONE || make_move(state, &best)) {
        state->computer_side = -1;
        return;
    }
    show_board(state);
    announce_and_show(state);
    printf("Velkor play : %s \n", square_pair_text(best.from, best.to));
}

// The depth for perft and divide, refused when the plies would not fit the history.
static int read_depth(search_state* state, int* depth) {
    if (fscanf(console_input, "%d", depth) != 1) return 0;
    // Depths above MAX_PERFT_DEPTH are refused, and so is any positive depth that would push
    // game_ply past UNDO_SIZE. A zero or negative depth passes: perft then runs no depth and
    // divide counts depth 0.
    if (*depth > MAX_PERFT_DEPTH) {
        printf("depth %d too deep, at most %d\n", *depth, MAX_PERFT_DEPTH);
        return 0;
    }
    if (*depth >= 1 && state->game_ply + *depth > UNDO_SIZE) {
        printf("depth %d too deep for a game of %d plies\n", *depth, state->game_ply);
        return 0;
    }
    state->max_depth = *depth;
    return 1;
}

// A search depth for "sd": deeper ones are cut to the deepest iteration.
static void read_search_depth(search_state* state) {
    int depth;
    // Without a number, max_depth is left unchanged.
    if (fscanf(console_input, "%d", &depth) != 1) return;
    if (depth > MAX_SEARCH_DEPTH) {
        printf("depth %d too deep, searching to depth %d\n", depth, MAX_SEARCH_DEPTH);
        depth = MAX_SEARCH_DEPTH;
    }
    state->max_depth = depth;
}

// Skips the rest of the input line.
static void skip_line() {
    int c;
    while ((c = getc(console_input)) != '\n' && c != EOF) {}
}

static void read_setboard(search_state* state) {
    char line[256];
    // fgets takes the rest of the command line, so the FEN starts after "setboard" and its space.
    // If the read fails, the line is made empty.
    if (!fgets(line, sizeof(line), console_input)) line[0] = 0;
    // The rest of an overlong line belongs to this FEN, not to the next commands.
    if (!strchr(line, '\n')) skip_line();
    // Only a FEN that parse_fen accepts gets a new key, nn_init and computer_side 3; otherwise an
    // error is printed.
    if (parse_fen(state, line) == 0) {
        state->key = compute_key(state);
        nn_init(state);
        show_board(state);
        state->computer_side = 3;
    } else {
        puts("error fen");
    }
}

int console_loop(int argc, char** argv) {
    // The table is reallocated only when its size differs from the console's; a failed allocation
    // ends the program.
    if (tt_size != CONSOLE_TT_ENTRIES && !tt_allocate(CONSOLE_TT_ENTRIES)) {
        perror("Failed to allocate memory for transposition table");
        exit(1);
    }
    if (!console_input) console_input = stdin;
    search_state* state = &main_state;
    setup_new_game(state, START_FEN);
    show_board(state);
    fflush(stdout);
    // With --datagen, training data is generated instead of running the console, and the function
    // then returns.
    if (argc >= 2 && strcmp(argv[1], "--datagen") == 0) {
        run_datagen(state, DATAGEN_POSITIONS);
        return 0;
    }
    for (;;) {
        const int step = console_step(state);
        if (step == CONSOLE_END) return 0;
        if (step == CONSOLE_UCI) {
            uci_loop(state);
            return 0;
        }
    }
}

// A word too long for the buffer is no command: the rest of it is skipped rather
// than read as further words. 1 when the word was cut.
static int word_was_cut() {
    // Runs right after a %255s read. If a space or EOF comes next, the word ended in time.
    // Otherwise the word filled the buffer, and its remainder up to the next space is consumed. A
    // 300-character word thus gives one unknown command rather than a second word of 45
    // characters.
    const int c = getc(console_input);
    if (c == EOF) return 0;
    if (isspace(c)) {
        ungetc(c, console_input);
        return 0;
    }
    int next;
    while ((next = getc(console_input)) != EOF && !isspace(next)) {}
    // The space after the word is put back for the next read.
    if (next != EOF) ungetc(next, console_input);
    return 1;
}

int console_step(search_state* state) {
    char word[256];
    fflush(stdout);
    // Moves typed in and taken back shift the search ply; every command here
    // generates as at a search root.
    state->search_ply = 0;
    // The engine moves before any input is read whenever computer_side matches the side to move,
    // so the step after "go" searches.
    if (state->computer_side == state->side) {
        engine_plays(state);
        return CONSOLE_GOES_ON;
    }
    if (fscanf(console_input, "%255s", word) != 1) return CONSOLE_END;
    if (word_was_cut()) {
        puts("Illegal move or unknown command");
        return CONSOLE_GOES_ON;
    }

    if (!strcmp(word, "uci")) {
        return CONSOLE_UCI;
    } else if (!strcmp(word, "quit")) {
        puts("bye ! ;-) ");
        return CONSOLE_END;
    } else if (!strcmp(word, "new")) {
        setup_new_game(state, START_FEN);
        show_board(state);
    } else if (!strcmp(word, "undo")) {
        // Plies before a set-up position have no move to take back.
        if (state->game_ply > 0 && state->undo[state->game_ply - 1].move.kind != MOVE_NONE) unmake_move(state);
        // search_ply is cleared again after unmake_move. computer_side -1 keeps the engine from
        // playing the side that was just restored.
        state->search_ply = 0;
        show_board(state);
        state->computer_side = -1;
    } else if (!strcmp(word, "d")) {
        show_board(state);
    } else if (!strcmp(word, "sd")) {
        read_search_depth(state);
        // A fixed-depth search gets a 2000000 ms budget, so the depth decides when it ends.
        move_time = 2000000;
    } else if (!strcmp(word, "st")) {
        // Without a number, move_time stays as it was; depth 100 leaves the time limit to decide.
        if (fscanf(console_input, "%d", &move_time) != 1) {}
        state->max_depth = 100;
    } else if (!strcmp(word, "go")) {
        state->computer_side = state->side;
        // A position that is already over is reported here, and for most endings this switches the
        // engine off again.
        announce_and_show(state);
    } else if (!strcmp(word, "stop")) {
        state->computer_side = -1;
    } else if (!strcmp(word, "e")) {
        printf("score : %d\n", nn_evaluate(state));
    } else if (!strcmp(word, "help")) {
        print_help();
    } else if (!strcmp(word, "genplm")) {
        engine_move list[MAX_MOVES];
        state->search_ply = 0;
        int count = generate_moves(state, state->side, list, ~0ull);
        list_moves_with_eval(state, count, list);
    } else if (!strcmp(word, "genlm")) {
        list_legal_moves(state);
    } else if (!strcmp(word, "genplc")) {
        engine_move list[MAX_MOVES];
        state->search_ply = 0;
        int count = generate_captures(state, state->side, list);
        list_moves_with_eval(state, count, list);
    } else if (!strcmp(word, "genlc")) {
        list_legal_captures(state);
    } else if (!strcmp(word, "bit")) {
        uint64_t b = 0;
        // Reads a hexadecimal bitboard; an unreadable value shows the empty board.
        if (fscanf(console_input, "%" SCNx64, &b) != 1) b = 0;
        show_bitboard(b);
    } else if (!strcmp(word, "atk")) {
        show_attack_maps(state);
    } else if (!strcmp(word, "sqa")) {
        test_square_attack(state);
    } else if (!strcmp(word, "bitboard")) {
        show_bitboards(state);
    } else if (!strcmp(word, "perft")) {
        int n;
        if (!read_depth(state, &n)) return CONSOLE_GOES_ON;
        for (int d = 1; d <= n; d++) {
            state->start_time = millisecond_clock();
            int64_t nodes = perft(state, (unsigned)d);
            printf("Perft %d\tNodes = %" PRId64 "   time : %u ms\n", d, nodes, millisecond_clock() - state->start_time);
        }
    } else if (!strcmp(word, "divide")) {
        int n;
        if (!read_depth(state, &n)) return CONSOLE_GOES_ON;
        state->start_time = millisecond_clock();
        int64_t nodes = divide(state, n < 0 ? 0u : (unsigned)n);
        printf("Nodes = %" PRId64 "  (time : %u ms)\n", nodes, millisecond_clock() - state->start_time);
    } else if (!strcmp(word, "setboard")) {
        read_setboard(state);
    } else if (!strcmp(word, "test")) {
        choose_test_position(state);
    } else if (!strcmp(word, "space")) {
        show_space(state);
    } else if (!strcmp(word, "see")) {
        test_see(state);
    } else if (play_move_text(state, word)) {
        show_board(state);
        announce_and_show(state);
    } else {
        puts("Illegal move or unknown command");
    }
    return CONSOLE_GOES_ON;
}

int engine_main(int argc, char** argv) {
    console_io_init();
    program_folder[0] = 0;
    // program_folder keeps argv[0] up to and including its last / or \. For example, "bin/engine"
    // gives "bin/". A bare name, or a path too long for the buffer, leaves it empty.
    if (argc >= 1 && argv[0]) {
        const char* slash = nullptr;
        for (const char* p = argv[0]; *p; p++)
            if (*p == '/' || *p == '\\') slash = p;
        size_t length = slash ? (size_t)(slash - argv[0] + 1) : 0;
        if (length < sizeof(program_folder)) {
            memcpy(program_folder, argv[0], length);
            program_folder[length] = 0;
        }
    }
    console_loop(argc, argv);
    fflush(stdout);
    engine_shutdown();
    return 0;
}

static FILE* open_beside_program(const char* name) {
    FILE* file = fopen(name, "r");
    // The current folder is tried first; the program's folder is prefixed only when that fails and
    // the folder is known.
    if (file || !program_folder[0]) return file;
    char path[600];
    snprintf(path, sizeof(path), "%s%s", program_folder, name);
    return fopen(path, "r");
}

void choose_test_position(search_state* state) {
    FILE* positions = open_beside_program("positions.epd");
    FILE* themes = open_beside_program("themes.epd");
    if (!themes) {
        if (positions) fclose(positions);
        puts("themes file not found");
        return;
    }
    char line[256];
    // themes.epd holds a title line, then a number used as the highest choice, then text that is
    // shown as it is.
    if (fgets(line, sizeof(line), themes)) puts(line);
    int n = 0;
    if (fgets(line, sizeof(line), themes)) {
        printf("number of positions : %s\n", line);
        n = atoi(line);
    }
    while (fgets(line, sizeof(line), themes)) puts(line);
    fclose(themes);
    if (!positions) {
        puts("positions file not found");
        return;
    }
    int lines = 0;
    while (lines < 256 && fgets(test_positions[lines], sizeof(test_positions[lines]), positions)) lines++;
    fclose(positions);
    // Offer only positions that were actually read.
    if (n > lines - 1) n = lines - 1;
    if (n < 0) {
        puts("bad position number");
        return;
    }

    int choice = -1;
    for (;;) {
        printf("enter your choice (0 to %d)\n", n);
        fflush(stdout);
        int read = fscanf(console_input, "%d", &choice);
        // End of input leaves the board unchanged; a non-number discards its line and the question
        // is asked again.
        if (read == EOF) return;
        if (read != 1) {
            skip_line();
            choice = -1;
        }
        if (choice >= 0 && choice <= n) break;
        puts("bad position number");
    }
    parse_fen(state, test_positions[choice]);
    state->key = compute_key(state);
    // computer_side -1 keeps the engine from moving until it is told to.
    state->computer_side = -1;
    nn_init(state);
    show_board(state);
    printf("Position Number %d : %s (HASH CODE : %" PRIx64 ")\n", choice, test_positions[choice], state->key);
}
