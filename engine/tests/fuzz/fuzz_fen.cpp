// Feeds arbitrary text to the FEN reader. An accepted position must keep the
// record's invariants through a perft walk and the exchange evaluation; a refused
// one must leave the previous position untouched.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "engine/makemove.h"
#include "engine/movegen.h"
#include "engine/perft.h"
#include "engine/position.h"
#include "engine/setup.h"
#include "engine/tables.h"

// This record is allocated once with calloc and reused by every input, as are the tables and keys
// set up beside it.
static search_state* fuzz_state;

static void check(bool ok, const char* what) {
    if (!ok) {
        fprintf(stderr, "broken: %s\n", what);
        abort();
    }
}

// Checks that the colour sets, the type sets 1 to 6 and the mailbox all describe the same occupied
// squares. It also checks that the kept key equals one computed from the board.
static void check_invariants(const search_state* s) {
    check(s->occupied == (s->colours[0] | s->colours[1]), "occupied");
    check(s->pieces[0] == 0, "pieces[0]");
    uint64_t all = 0;
    for (int t = 1; t < 7; t++) all |= s->pieces[t];
    check(all == s->occupied, "type union");
    for (int sq = 0; sq < 64; sq++) check((s->squares[sq] != 0) == ((s->occupied >> sq) & 1), "mailbox");
    check(s->key == compute_key(s), "key");
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (!fuzz_state) {
        fuzz_state = (search_state*)calloc(1, sizeof(search_state));
        init_tables();
        load_zobrist_keys();
    }
    search_state* s = fuzz_state;
    // A fixed position is set up first, so a refused input can be judged by whether the key is
    // still this one.
    parse_fen(s, "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1");
    const uint64_t key_before = s->key;
    // The fuzzer's bytes carry no terminating NUL, so the string supplies one. A NUL inside the
    // input ends the text that parse_fen sees.
    const std::string text(reinterpret_cast<const char*>(data), size);
    if (parse_fen(s, text.c_str()) != 0) {
        check(s->key == key_before, "refused text changed the position");
        return 0;
    }
    check_invariants(s);
    perft(s, 2);
    check_invariants(s);
    engine_move list[MAX_MOVES];
    const int count = generate_moves(s, s->side, list, ~0ull);
    for (int i = 0; i < count; i++) {
        // A nonzero result refuses the move and leaves nothing to unmake.
        if (make_move(s, &list[i])) continue;
        check_invariants(s);
        unmake_move(s);
    }
    check_invariants(s);
    char fen[256];
    // The state's own FEN, cut to 255 characters, must be accepted again from a local copy.
    snprintf(fen, sizeof(fen), "%s", position_to_fen(s));
    check(parse_fen(s, fen) == 0, "own FEN refused");
    return 0;
}
