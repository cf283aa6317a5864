/*
 * Provides the shared parts of opening sources: unbiased bounded random draws, sorting and
 * reshaping of book move weights, the weighted pick of a book move, opening a source by its file
 * extension, and a cache of opened sources. pick_move draws from the source's generator, whose
 * state the constructor and load_state snapshot for save_state. The cache looks up under a shared
 * lock and opens sources under the exclusive lock.
 */
#include "chess/opening_source.h"

#include "chess/board.h"
#include "chess/pgn_opening_source.h"
#include "chess/polyglot_book.h"
#include "framework/core/merge_sort.h"
#include "framework/core/string_map.h"
#include "framework/core/text_ref.h"
#include "framework/io/path.h"

#include <bit>
#include <cmath>

using namespace tessel;

namespace orvane {

uint64_t bounded_draw::next(uint64_t n)
{
    if (n <= 1)
        return 0;
    // b is the bit width of n - 1. For n = 6, b = 3, and the values 6 and 7 are thrown away and
    // drawn again, so each result in [0, 6) is equally likely.
    int32_t b = 64 - std::countl_zero(n - 1);
    for (;;) {
        // A refill joins two 32-bit outputs into 64 bits and drops any leftover bits, which are
        // fewer than b.
        if (m_bits < b) {
            uint64_t high = m_generator.next();
            m_buffer = high << 32 | m_generator.next();
            m_bits = 64;
        }
        // Shifting by 64 is undefined in C++, so b = 64 takes the whole buffer.
        uint64_t r = b == 64 ? m_buffer : m_buffer & ((uint64_t(1) << b) - 1);
        m_buffer = b == 64 ? 0 : m_buffer >> b;
        m_bits -= b;
        if (r < n)
            return r;
    }
}

void sort_by_weight(weighted_move* moves, int32_t count)
{
    if (count < 2)
        return;
    // 875 records of 16 bytes come to 14000 bytes of stack scratch; longer lists use a heap
    // buffer.
    constexpr int32_t stack_records = 875;
    if (count <= stack_records) {
        weighted_move scratch[stack_records];
        merge_sort_records16(moves, count, scratch);
        return;
    }
    array<weighted_move> scratch;
    scratch.resize(count);
    merge_sort_records16(moves, count, scratch.data);
}

void shape_weights(weighted_move* moves, int32_t count, int32_t randomness)
{
    if (randomness == 0 || count == 0)
        return;
    uint32_t largest = 0;
    for (int32_t i = 0; i < count; ++i)
        largest = moves[i].weight > largest ? moves[i].weight : largest;
    if (largest == 0)
        return;
    double r = randomness / 100.0;
    for (int32_t i = 0; i < count; ++i) {
        uint32_t w = moves[i].weight;
        if (w == 0)
            continue;
        // The largest weight scales to 65535. With randomness 50, a largest weight of 200 and w =
        // 50, x = 16383.75 blends to 40959.375 and rounds to 40959. Randomness -100 sets every
        // other weight to 0.
        double x = 65535.0 / largest * w;
        if (randomness > 0)
            x = x * (1.0 - r) + r * 65535.0;
        else if (w != largest)
            x = x * (1.0 + r);
        moves[i].weight = uint32_t(std::floor(x + 0.5));
    }
}

opening_source::opening_source()
{
    m_generator.seed_from_entropy();
    m_initial_state = m_generator;
}

opening_source::~opening_source() = default;

bool opening_source::next_in_order(board&, array<move>&) { return false; }

book_pick opening_source::pick_move(const board& position)
{
    book_pick out;
    array<weighted_move> moves;
    if (!get_moves(position, moves))
        return out;
    sort_by_weight(moves.data, moves.count);
    uint64_t total = 0;
    for (const weighted_move& m : moves)
        total += m.weight;
    // The sums are 64-bit and so is the draw: a total past 2^32 must not wrap the pick
    // back to the first moves.
    bounded_draw draw(m_generator);
    // x lies in [1, total]. Weights 3 and 1 give x values 1 to 3 to the first move and 4 to the
    // second. When all weights are 0, bits are still drawn but no move passes the test below.
    uint64_t x = total == 0 ? draw.next(2) : 1 + draw.next(total);
    uint64_t sum = 0;
    for (const weighted_move& m : moves) {
        sum += m.weight;
        if (m.weight != 0 && sum >= x) {
            // A drawn move that is not legal ends the pick unfound; no other move is tried.
            if (position.is_legal(move(m.move_code))) {
                out.move_code = move(m.move_code);
                out.found = true;
            }
            return out;
        }
    }
    return out;
}

bool opening_source::load_state(stream& in)
{
    if (!m_generator.load_state(in))
        return false;
    m_initial_state = m_generator;
    m_draw_counter.exchange(0);
    return true;
}

bool opening_source::save_state(stream& out) const { return m_initial_state.save_state(out); }

strong_ref<opening_source> open_opening_source(const char* path, int32_t max_plies, int32_t randomness)
{
    text_ref name = text_ref::from_chars(path, -1);
    strong_ref<opening_source> source;
    if (name.ends_with_nocase(text_ref::from_chars(".pgn", 4)))
        source = make_ref<pgn_opening_source>();
    else if (name.ends_with_nocase(text_ref::from_chars(".bin", 4)))
        source = make_ref<polyglot_book>();
    else if (name.ends_with_nocase(text_ref::from_chars(".epd", 4)))
        source = make_ref<epd_opening_source>();
    if (source && !source->open(path, max_plies, randomness))
        source.reset();
    return source;
}

bool opening_source_cache::find_reusable(const string& key, int32_t max_plies, int32_t randomness,
                                         strong_ref<opening_source>& out) const
{
    int32_t i = m_entries.find(key);
    if (i < 0)
        return false;
    const strong_ref<opening_source>& value = m_entries[i].value;
    // A cached null is returned for any parameters. A live source opened with another max_plies or
    // randomness is not reused, so get opens a new one and replaces the entry.
    if (value && (value->max_plies() != max_plies || value->randomness() != randomness))
        return false;
    out = value;
    return true;
}

strong_ref<opening_source> opening_source_cache::get(const char* path, int32_t max_plies, int32_t randomness)
{
    string key = path::from_cstr(path).str();
    strong_ref<opening_source> found;
    {
        rw_mutex::read_lock lock(m_lock);
        if (find_reusable(key, max_plies, randomness, found))
            return found;
    }
    rw_mutex::write_lock lock(m_lock);
    // Another thread may have stored the entry between the two locks, so the lookup is repeated.
    if (find_reusable(key, max_plies, randomness, found))
        return found;
    found = open_opening_source(path, max_plies, randomness);
    int32_t i = m_entries.find_or_insert(key);
    m_entries[i].value = found;
    return found;
}

void opening_source_cache::clear()
{
    rw_mutex::write_lock lock(m_lock);
    m_entries.clear();
}

}  // namespace orvane
