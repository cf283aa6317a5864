// Training-data generator: self-play games from random openings with short
// node-limited searches, written as fixed 28-byte records of quiet positions.
#pragma once
#include <cstdint>

struct search_state;

// What the "--datagen" switch and the UCI "datagen" command ask for.
constexpr uint64_t DATAGEN_POSITIONS = 10000000;
// Room for the records of one game: more than the fifty-move rule lets it produce.
constexpr int DATAGEN_GAME_RECORDS = 16384;
// Nodes per search (7,500): the searches are limited by nodes, never by time.
extern uint64_t datagen_node_limit;

// One position as stored, little-endian and packed, records back to back.
struct __attribute__((packed)) datagen_record {
    int16_t score;          // search score for the side to move, |score| <= 32567
    uint8_t result;         // 2 white won, 1 draw, 0 black won (the whole game's)
    uint8_t black_to_move;  // 1 when black is to move
    uint64_t occupancy;     // bit 0 = a1
    uint8_t pieces[16];     // a nibble per occupied square, lowest square first, low nibble first
};
static_assert(sizeof(datagen_record) == 28, "records are 28 bytes");

struct datagen_rng {
    uint64_t a, b;
};

void datagen_seed(datagen_rng* rng, uint64_t seed);
uint64_t datagen_next(datagen_rng* rng);
// The seed of a run: the calendar second in the low half and the process id in the
// high half, so that runs started in the same second still differ.
uint64_t datagen_run_seed(uint64_t seconds, uint32_t pid);

// Fills a record from the position (result left 0): piece code = colour * 8 + type.
void datagen_encode(const search_state* state, int32_t score, datagen_record* out);
// Sets up the start position and plays 8 random legal plies drawn from rng;
// 0 when the line ends without a legal move or with too little material.
int datagen_opening(search_state* state, datagen_rng* rng);
// Plays one game from a fresh random opening into records (DATAGEN_GAME_RECORDS
// of room), each labelled with the game's result; the count, 0 for a game that
// ended undecided. The final position stays on the board.
int datagen_game(search_state* state, datagen_rng* rng, datagen_record* records);
// Result codes: 1 white won, 0 draw, -1 black won, -2 not decided (play goes on).
bool datagen_game_over(search_state* state, int32_t* result);
// Writes at least count positions to "velkor_datagen_<first output>.bin" in the
// current folder; false when the file cannot be created or written.
bool run_datagen(search_state* state, uint64_t count);
