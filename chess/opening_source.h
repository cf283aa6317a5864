// opening_source: where games get their openings. A source answers which moves are
// known in a position and how strongly each is recommended (a book), and which
// opening comes next (a suite of start positions with opening lines). PGN files, EPD
// files and Polyglot books are the three kinds; open_opening_source picks one by the
// file's extension.
//
// Every source owns a generator that drives its shuffle and its weighted picks. The
// generator's state right after seeding (or after the last load_state) is what
// save_state writes, so a source that loads it repeats the shuffled order and, with
// the draw counter back at 0, hands out the same openings again.
//
// The generator has no lock: picks and shuffled draws of one source must not run on
// two threads at once. draw_counter alone is atomic, so in-order and shuffled draws
// from several games get distinct openings.
#pragma once

#include "chess/chess_types.h"
#include "framework/core/array.h"
#include "framework/core/delegate.h"
#include "framework/core/hash_map.h"
#include "framework/core/random.h"
#include "framework/core/ref_counted.h"
#include "framework/core/rw_mutex.h"
#include "framework/core/string.h"

#include <atomic>

namespace tessel {
class stream;
}

namespace orvane {

struct board;

// One book move with its weight. 16 bytes, weight at bytes 4..7, so the framework's
// record sort orders lists of them.
struct weighted_move {
    int32_t move_code;
    uint32_t weight;  // 0: never chosen
    uint32_t learn;   // Polyglot learn value, carried along
    int32_t reserved;
};
static_assert(sizeof(weighted_move) == 16);

struct book_pick {
    move move_code = 0;
    bool found = false;
};

// Uniform draws from a generator that use only as many bits of each output as the
// range needs; unused bits carry over to the next draw of the same drawer.
class bounded_draw {
public:
    explicit bounded_draw(tessel::mt19937& generator) : m_generator(generator) {}
    // A value in [0, n), n >= 1. n == 1 consumes nothing.
    uint64_t next(uint64_t n);

private:
    tessel::mt19937& m_generator;
    uint64_t m_buffer = 0;
    int32_t m_bits = 0;
};

// Stable sort, largest weight first.
void sort_by_weight(weighted_move* moves, int32_t count);
// Reshapes the weights of one position's moves by a percentage: positive values pull
// every weighted move towards an equal chance, negative ones push the weaker moves
// towards 0. 0 changes nothing.
void shape_weights(weighted_move* moves, int32_t count, int32_t randomness);

class opening_source : public tessel::ref_counted {
public:
    // Raised with null when a load completes.
    tessel::delegate<void(void*)> on_loaded;
    // The opened file's name (last path component); empty while closed.
    tessel::string name;

    ~opening_source() override;

    virtual bool open(const char* path, int32_t max_plies, int32_t randomness) = 0;
    virtual bool close() = 0;
    virtual bool is_open() const = 0;
    // Returns once no load of this source is running.
    virtual void wait_loaded() {}
    virtual int32_t max_plies() const = 0;
    virtual int32_t randomness() const = 0;
    // The moves known in the position, best first. False when there are none.
    virtual bool get_moves(const board& position, tessel::array<weighted_move>& out) = 0;
    // The next opening in file order: its start position goes into `position`, its
    // moves into `line`.
    virtual bool next_in_order(board& position, tessel::array<move>& line);
    // The next opening of the shuffled order (books: a line of picked moves from the
    // given position, which is left as it is).
    virtual bool next_shuffled(board& position, tessel::array<move>& line) = 0;
    // A move chosen at random by weight among get_moves; not found when there are no
    // moves, all weigh 0, or the chosen one is not legal.
    virtual book_pick pick_move(const board& position);
    // 2500 bytes: the generator's 624 words and its index, little-endian.
    virtual bool load_state(tessel::stream& in);
    virtual bool save_state(tessel::stream& out) const;

    uint64_t draw_count() const { return m_draw_counter.load(); }

protected:
    opening_source();
    uint64_t take_draw() { return m_draw_counter.fetch_add(1); }

    tessel::mt19937 m_generator;
    tessel::mt19937 m_initial_state;
    std::atomic<uint64_t> m_draw_counter{0};
};

// ".pgn", ".bin" or ".epd" (any case) opened as a PGN source, a Polyglot book or an
// EPD source; null for another extension or when the open fails.
tessel::strong_ref<opening_source> open_opening_source(const char* path, int32_t max_plies, int32_t randomness);

// Sources shared by name: one opened source per normalised path and parameters. A
// path whose open failed is remembered as null until clear().
class opening_source_cache {
public:
    opening_source_cache() = default;
    opening_source_cache(const opening_source_cache&) = delete;
    opening_source_cache& operator=(const opening_source_cache&) = delete;
    ~opening_source_cache() { clear(); }

    tessel::strong_ref<opening_source> get(const char* path, int32_t max_plies, int32_t randomness);
    void clear();

private:
    bool find_reusable(const tessel::string& key, int32_t max_plies, int32_t randomness,
                       tessel::strong_ref<opening_source>& out) const;

    mutable tessel::rw_mutex m_lock;
    tessel::hash_map<tessel::string, tessel::strong_ref<opening_source>> m_entries;
};

}  // namespace orvane
