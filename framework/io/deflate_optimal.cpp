// deflate, level 11: the parse of each 32 KiB step is chosen for the fewest bits.
//
// The suffixes of the step (with up to 32 KiB of history before it and 258 bytes of
// lookahead after it) are sorted; for every new position the neighbours in suffix order
// give up to four matches, each the longest one strictly nearer than the one before.
// A shortest-path search backwards over the positions then picks literals and match
// lengths under a bit-cost model taken from the Huffman codes the previous pass would
// have built; eight passes refine it and the cheapest path wins. Finally the step's
// symbols join the current block, start a new one, or are split in two, by the
// estimated sizes of the blocks either way.
//
// The candidate search and the larger sorts run on the job system; everything else
// runs on the calling thread, and nothing depends on how the work was scheduled.
#include "framework/io/deflate.h"

#include "framework/core/parallel_for.h"
#include "framework/io/deflate_tables.h"
#include "framework/io/suffix_sort.h"

#include <algorithm>
#include <cstring>

namespace tessel {

using namespace deflate_tables;

namespace {

constexpr int32_t max_candidates = 4;
constexpr int32_t neighbour_steps = 256;
constexpr int32_t parse_passes = 8;
constexpr int32_t candidate_grain = 32;
// Starting costs in 1/256 bit, before any code has been built.
constexpr int32_t initial_literal_cost = 2001;
constexpr int32_t initial_distance_cost = 1085;
constexpr int32_t initial_length_cost = 1085;
// A cost above any path of a step (32 KiB of 15-bit literals is below 2^27 in 1/256
// bit), yet far from overflowing when a path's cost is added.
constexpr int32_t never = 1 << 29;

// Rounded to nearest, halves away from zero; non-negative inputs only.
int32_t divide_rounded(int64_t numerator, int64_t divisor)
{
    if (divisor == 0)
        return 0;
    return int32_t((numerator * 2 + divisor) / (divisor * 2));
}

}  // namespace

// The state's records live beside it, outside the unnamed namespace: a type with
// external linkage should not hold members of file-local types.

// Up to four matches of one position, longest (and farthest) first. A literal entry has
// the byte as value and length 1; an unused one length 0.
struct match_candidates {
    uint16_t value[max_candidates];
    uint16_t length[max_candidates];
};
static_assert(sizeof(match_candidates) == 16, "16-byte records");

struct parse_item {
    uint16_t value;   // distance, or the byte of a literal
    uint16_t length;  // 1 for a literal
};

struct deflate_optimal_state {
    deflate& owner;
    // Text of the step: window bytes from `text_start` on.
    const uint8_t* text = nullptr;
    int32_t text_length = 0;
    int32_t history = 0;      // bytes of the text before the step's first position
    int32_t step_count = 0;   // positions to parse
    int32_t step_reach = 0;   // step_count plus the full lookahead
    array<int32_t> suffixes;  // text index of each sorted suffix
    array<int32_t> ranks;     // sorted place of each text index
    array<uint16_t> lcp;      // common prefix of suffixes i and i + 1, at most 258
    array<match_candidates> candidates;
    array<int32_t> cost;
    array<uint16_t> choice;
    array<uint16_t> best_choice;
    array<parse_item> items;
    deflate_symbols whole;
    deflate_symbols first_half;
    deflate_symbols second_half;
    deflate_symbols block_copy;

    explicit deflate_optimal_state(deflate& d) : owner(d)
    {
        whole.set_capacity(deflate_symbols::normal_capacity);
        first_half.set_capacity(deflate_symbols::normal_capacity);
        second_half.set_capacity(deflate_symbols::normal_capacity);
        block_copy.set_capacity(deflate_symbols::large_capacity);
    }

    void find_candidates(int32_t count, int32_t lookahead);
    void candidates_for_range(int32_t first, int32_t end);
    void search_neighbours(int32_t q, int32_t max_distance, int32_t max_length, int32_t& length,
                           int32_t& distance) const;
    void parse_optimal();
};

void deflate::free_optimal_state()
{
    delete optimal_;
    optimal_ = nullptr;
}

void deflate_optimal_state::find_candidates(int32_t count, int32_t lookahead)
{
    int32_t p = owner.position_;
    history = p < deflate::history_size ? p : deflate::history_size;
    int32_t tail = lookahead < deflate::max_match ? lookahead : deflate::max_match;
    text = owner.window_.data + (p - history);
    text_length = history + count + tail;
    step_count = count;
    step_reach = count + lookahead;

    int32_t n = text_length;
    suffixes.resize(n);
    ranks.resize(n);
    lcp.resize(n);
    suffix_sort(text, n, suffixes.data);
    for (int32_t i = 0; i < n; ++i)
        ranks.data[suffixes.data[i]] = i;

    // Common prefixes of neighbours in suffix order, capped at the longest match. Kasai's
    // method needs a plain lexicographic order; below 256 bytes the end of the text
    // sorts among the bytes in the first round, so short texts are compared directly.
    if (n < 256) {
        for (int32_t r = 0; r + 1 < n; ++r) {
            int32_t i = suffixes.data[r];
            int32_t j = suffixes.data[r + 1];
            int32_t k = 0;
            while (i + k < n && j + k < n && k < deflate::max_match && text[i + k] == text[j + k])
                ++k;
            lcp.data[r] = uint16_t(k);
        }
        lcp.data[n - 1] = 0;
    }
    int32_t h = 0;
    for (int32_t i = 0; i < n && n >= 256; ++i) {
        int32_t r = ranks.data[i];
        if (r + 1 >= n) {
            h = 0;
            continue;
        }
        int32_t j = suffixes.data[r + 1];
        while (i + h < n && j + h < n && text[i + h] == text[j + h])
            ++h;
        lcp.data[r] = uint16_t(h < deflate::max_match ? h : deflate::max_match);
        if (h > 0)
            --h;
    }
    lcp.data[n - 1] = 0;

    candidates.resize(count);
    parallel_for([this](int first, int end, int) { candidates_for_range(first, end); }, count, candidate_grain);
    owner.position_ = p + count;
}

void deflate_optimal_state::candidates_for_range(int32_t first, int32_t end)
{
    int32_t window_base = owner.position_ - history;  // window index of text[0]
    for (int32_t k = first; k < end; ++k) {
        match_candidates& c = candidates.data[k];
        std::memset(&c, 0, sizeof(c));
        int32_t q = history + k;
        uint16_t byte = text[q];
        c.value[0] = byte;
        c.length[0] = 1;
        int32_t max_length = step_reach - k < deflate::max_match ? step_reach - k : deflate::max_match;
        int32_t window_q = window_base + q;
        int32_t max_distance = window_q < deflate::history_size ? window_q : deflate::history_size;
        for (int32_t filled = 0; max_length >= deflate::min_match && filled < max_candidates; ++filled) {
            int32_t length = 0;
            int32_t distance = 0;
            search_neighbours(q, max_distance, max_length, length, distance);
            if (length < deflate::min_match) {
                c.value[filled] = byte;
                c.length[filled] = 1;
                break;
            }
            c.value[filled] = uint16_t(distance);
            c.length[filled] = uint16_t(length);
            max_length = length - 1;
            max_distance = distance - 1;
        }
    }
}

void deflate_optimal_state::search_neighbours(int32_t q, int32_t max_distance, int32_t max_length,
                                              int32_t& length, int32_t& distance) const
{
    int32_t best_length = 0;
    int32_t best_distance = -1;
    int32_t r = ranks.data[q];
    for (int32_t direction = -1; direction <= 1; direction += 2) {
        int32_t common = max_length;
        for (int32_t step = 1; step <= neighbour_steps; ++step) {
            int32_t at = r + direction * step;
            if (at < 0 || at >= text_length)
                break;
            // The prefix shared with the suffix one place nearer to r.
            int32_t shared = direction < 0 ? lcp.data[at] : lcp.data[at - 1];
            if (shared < common)
                common = shared;
            if (common < deflate::min_match || common < best_length)
                break;
            int32_t start = suffixes.data[at];
            if (start >= q)
                continue;
            int32_t d = q - start;
            if (d > max_distance)
                continue;
            if (common > best_length || (common == best_length && d < best_distance)) {
                best_length = common;
                best_distance = d;
                if (best_length == max_length && d == 1)
                    break;
            }
        }
    }
    length = best_length;
    distance = best_distance;
}

void deflate_optimal_state::parse_optimal()
{
    deflate& d = owner;
    int32_t c = step_count;
    cost.resize(c + deflate::max_match + 1);
    choice.resize(c + deflate::max_match + 1);
    best_choice.resize(c + 1);
    int32_t literal_default = initial_literal_cost;
    int32_t distance_default = initial_distance_cost;
    int32_t length_default = initial_length_cost;
    d.dynamic_literal_.clear();
    d.dynamic_distance_.clear();
    int64_t best_total = 0;

    // Cost of each match length; lengths not worth trying cost so much that they never
    // win against a literal, which keeps the inner loop free of gaps.
    int32_t length_cost[deflate::max_match + 1];

    for (int32_t pass = 0; pass < parse_passes; ++pass) {
        for (int32_t j = 0; j < deflate::min_match; ++j)
            length_cost[j] = never;
        for (int32_t j = deflate::min_match; j <= deflate::max_match; ++j) {
            int32_t ls = length_symbol(j);
            int32_t bits = d.dynamic_literal_.length(257 + ls);
            if (pass > 0 && bits == 0)
                length_cost[j] = never;
            else
                length_cost[j] =
                    bits ? j / 3 + 256 * (bits + length_extra[ls]) : j / 3 + 256 * length_extra[ls] + length_default;
        }
        int32_t literal_cost[256];
        for (int32_t b = 0; b < 256; ++b) {
            int32_t bits = d.dynamic_literal_.length(b);
            literal_cost[b] = bits ? 256 * bits : literal_default;
        }

        std::memset(cost.data, 0, size_t(cost.count) * sizeof(int32_t));
        for (int32_t k = 0; k < choice.count; ++k)
            choice.data[k] = 1;
        for (int32_t k = c - 1; k >= 0; --k) {
            const match_candidates& mc = candidates.data[k];
            int32_t best = literal_cost[text[history + k]] + cost.data[k + 1];
            int32_t chosen = 1;
            for (int32_t e = 0; e < max_candidates && mc.length[e] >= deflate::min_match; ++e) {
                int32_t ds = distance_symbol(mc.value[e]);
                int32_t bits = d.dynamic_distance_.length(ds);
                if (pass > 0 && bits == 0)
                    continue;
                int32_t distance_cost =
                    bits ? 256 * (distance_extra[ds] + bits) : 256 * distance_extra[ds] + distance_default;
                if (distance_cost < 1)
                    distance_cost = 1;
                // The first length of the entry at its cheapest; it replaces the choice
                // only when strictly cheaper, as trying the lengths one by one would.
                int32_t entry_length = mc.length[e];
                const int32_t* after = cost.data + k;
                int32_t cheapest = never;
                for (int32_t j = deflate::min_match; j <= entry_length; ++j)
                    cheapest = std::min(cheapest, length_cost[j] + after[j]);
                if (cheapest + distance_cost < best) {
                    best = cheapest + distance_cost;
                    int32_t j = deflate::min_match;
                    while (length_cost[j] + after[j] != cheapest)
                        ++j;
                    chosen = j;
                }
            }
            cost.data[k] = best;
            choice.data[k] = uint16_t(chosen);
        }

        // Count the symbols of this path and build the codes the next pass prices with.
        int32_t literal_counts[288] = {};
        int32_t distance_counts[30] = {};
        int64_t extra = 0;
        int64_t literals = 0;
        int64_t matches = 0;
        for (int32_t k = 0; k < c;) {
            int32_t m = choice.data[k];
            if (m == 1) {
                ++literal_counts[text[history + k]];
                ++literals;
                ++k;
                continue;
            }
            const match_candidates& mc = candidates.data[k];
            int32_t dist = mc.value[0];
            for (int32_t e = 1; e < max_candidates && mc.length[e] >= m; ++e)
                dist = mc.value[e];
            int32_t ls = length_symbol(m);
            int32_t ds = distance_symbol(dist);
            ++literal_counts[257 + ls];
            ++distance_counts[ds];
            extra += length_extra[ls] + distance_extra[ds];
            ++matches;
            k += m;
        }
        literal_counts[256] = 1;
        d.dynamic_literal_.build(literal_counts, 288, 15);
        d.dynamic_distance_.build(distance_counts, 30, 15);

        int64_t literal_bits = 0;
        int64_t length_bits = 0;
        int64_t distance_bits = 0;
        for (int32_t s = 0; s <= 256; ++s)
            literal_bits += int64_t(literal_counts[s]) * d.dynamic_literal_.length(s);
        for (int32_t s = 257; s < 288; ++s)
            length_bits += int64_t(literal_counts[s]) * d.dynamic_literal_.length(s);
        for (int32_t s = 0; s < 30; ++s)
            distance_bits += int64_t(distance_counts[s]) * d.dynamic_distance_.length(s);
        literal_default = divide_rounded(256 * literal_bits, literals);
        distance_default = divide_rounded(256 * distance_bits, matches);
        length_default = divide_rounded(256 * length_bits, matches);
        if (literal_default < 1)
            literal_default = 1;
        if (distance_default < 1)
            distance_default = 1;
        if (length_default < 1)
            length_default = 1;

        int64_t total = extra + literal_bits + length_bits + distance_bits;
        if (pass == 0 || total < best_total) {
            best_total = total;
            std::memcpy(best_choice.data, choice.data, size_t(c) * sizeof(uint16_t));
        }
    }

    items.clear();
    for (int32_t k = 0; k < c;) {
        int32_t m = best_choice.data[k];
        int32_t q = history + k;
        if (m == 1) {
            items.push(parse_item{text[q], 1});
            ++k;
            continue;
        }
        const match_candidates& mc = candidates.data[k];
        int32_t dist = mc.value[0];
        int32_t entry_length = mc.length[0];
        for (int32_t e = 1; e < max_candidates && mc.length[e] >= m; ++e) {
            dist = mc.value[e];
            entry_length = mc.length[e];
        }
        if (entry_length != m && dist > 1) {
            // The entry is longer than the length used: a nearer source may hold the
            // shorter match.
            int32_t length = 0;
            int32_t nearer = 0;
            search_neighbours(q, dist - 1, m, length, nearer);
            if (length == m)
                dist = nearer;
        }
        items.push(parse_item{uint16_t(dist), uint16_t(m)});
        k += m;
    }
}

bool deflate::compress_optimal(int32_t& count, int32_t lookahead)
{
    pending_ = false;
    if (count <= 0) {
        count = 0;
        return true;
    }
    if (!optimal_)
        optimal_ = new deflate_optimal_state(*this);
    deflate_optimal_state& o = *optimal_;
    int32_t p = position_;
    o.find_candidates(count, lookahead);
    o.parse_optimal();

    int32_t n = o.items.count;
    int32_t middle = n / 2;
    o.whole.reset();
    o.first_half.reset();
    o.second_half.reset();
    for (int32_t i = 0; i < n; ++i) {
        const parse_item& item = o.items.data[i];
        deflate_symbols& half = i < middle ? o.first_half : o.second_half;
        if (item.length == 1) {
            o.whole.add_literal(uint8_t(item.value));
            half.add_literal(uint8_t(item.value));
        } else {
            o.whole.add_match(item.value, item.length);
            half.add_match(item.value, item.length);
        }
    }
    int32_t whole_bits = estimate_block_bits(o.whole);
    int32_t first_bits = estimate_block_bits(o.first_half);
    int32_t second_bits = estimate_block_bits(o.second_half);
    bool split = first_bits + second_bits < whole_bits;

    o.block_copy.copy_from(symbols_);
    bool overflowed = false;
    for (int32_t i = 0; i < n; ++i) {
        if (o.block_copy.is_full()) {
            overflowed = true;
            break;
        }
        const parse_item& item = o.items.data[i];
        if (item.length == 1)
            o.block_copy.add_literal(uint8_t(item.value));
        else
            o.block_copy.add_match(item.value, item.length);
    }
    position_ = p;
    if (!symbols_.is_empty() && !overflowed) {
        int32_t current_bits = estimate_block_bits(symbols_);
        if (int64_t(current_bits) + whole_bits < int64_t(estimate_block_bits(o.block_copy))) {
            if (!flush_block())
                return false;
        }
    }

    for (int32_t i = 0; i < n; ++i) {
        const parse_item& item = o.items.data[i];
        if (item.length == 1)
            symbols_.add_literal(uint8_t(item.value));
        else
            symbols_.add_match(item.value, item.length);
        position_ += item.length;
        if (symbols_.is_full()) {
            if (!flush_block())
                return false;
        } else if (split && i == middle) {
            if (!flush_block())
                return false;
        }
    }
    if (overflowed && !flush_block())
        return false;
    count = position_ - p;
    return true;
}

}  // namespace tessel
