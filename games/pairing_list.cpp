/*
 * Builds a tournament's schedule of games (opening index, round, board number, white, black) from
 * a pairing request, and writes it to and reads it from a stream. make_pairings first turns an
 * SPRT request into a gauntlet of one seed against one opponent. It then counts the games the type
 * schedules, and only when that count fits max_pairings and keeps every opening index within int32
 * does it reserve space and call the type's builder. Each builder walks cycles and rounds with an
 * opening_counter that hands out opening indices, and swaps colours in every odd-numbered cycle.
 * write and read share one layout: the count, five int32 per pairing, then the single-game-rounds
 * flag.
 */
#include "games/pairing_list.h"

#include "framework/core/stream.h"
#include "framework/core/stream_bool.h"
#include "framework/core/stream_int32.h"

using namespace tessel;

namespace orvane {

namespace {

// The opening index as the schedule walks through its games.
struct opening_counter {
    // Index the next take returns; starts at the request's opening_base.
    int32_t next;
    int32_t cycle_start;
    // When set, every game of a round shares one opening, and next advances only in end_round.
    bool same_round;
    // When set, the cycle after each even-numbered one replays that cycle's openings.
    bool reverse;

    void start_cycle() { cycle_start = next; }
    // The opening of the next game (or, in a gauntlet, of the next opponent).
    int32_t take() { return same_round ? next : next++; }
    void end_round()
    {
        if (same_round)
            next++;
    }
    // Example: base 10, reverse on, same_round off, 3 games per cycle. Cycle 0 takes 10, 11, 12,
    // and end_cycle(0) resets next to 10. Cycle 1 then replays 10, 11, 12 with colours swapped,
    // and end_cycle(1) leaves next at 13 for cycle 2.
    void end_cycle(int32_t cycle)
    {
        if (reverse && cycle % 2 == 0)
            next = cycle_start;
    }
};

opening_counter make_counter(const pairing_request& r)
{
    return opening_counter{r.opening_base, r.opening_base, r.repeat_same_round, r.repeat_reverse};
}

void append(array<pairing>& out, int32_t opening, int32_t round, int32_t game_in_round, int32_t white, int32_t black)
{
    out.push(pairing{opening, round, game_in_round, white, black});
}

// Games the request schedules, before anything is built (0 when none).
int64_t scheduled_games(const pairing_request& r)
{
    int64_t n = r.participant_count;
    int64_t cycles = r.cycles > 0 ? r.cycles : 0;
    switch (r.type) {
    // Per cycle, e-1 rounds of n/2 games, where e is n rounded up to even; n=5 gives 5 rounds of
    // 2, which is all 10 pairs.
    case tournament_round_robin: return cycles * (n + (n & 1) - 1) * (n / 2);
    case tournament_gauntlet:
    case tournament_sprt: {
        // Seeds are clamped to 0..n; each seed meets each non-seed once per cycle.
        int64_t seeds = r.seeds < 0 ? 0 : (r.seeds > n ? n : r.seeds);
        return cycles * seeds * (n - seeds);
    }
    case tournament_team_match: return cycles * (n / 2);
    // Swiss schedules only its first round here.
    case tournament_swiss: return (n + 1) / 2;
    default: return 0;
    }
}

void make_team_match(const pairing_request& r, array<pairing>& out)
{
    int32_t n = r.participant_count;
    if (n < 2 || n % 2 != 0 || r.cycles <= 0)
        return;
    // Participant i of the first half meets h+i of the second, on board i+1, in one round per
    // cycle.
    int32_t h = n / 2;
    opening_counter openings = make_counter(r);
    for (int32_t c = 0; c < r.cycles; ++c) {
        openings.start_cycle();
        for (int32_t i = 0; i < h; ++i) {
            int32_t a = i, b = h + i;
            int32_t opening = openings.take();
            if (c % 2 == 0)
                append(out, opening, c + 1, i + 1, a, b);
            else
                append(out, opening, c + 1, i + 1, b, a);
        }
        openings.end_round();
        openings.end_cycle(c);
    }
}

void make_swiss_first_round(const pairing_request& r, array<pairing>& out)
{
    int32_t n = r.participant_count;
    // Top half against bottom half: n=5 gives h=3, pairing 0–3 and 4–1 (odd boards give the lower
    // half white), while i=2 would meet 5 and is skipped. Each board gets its own opening, and
    // game_in_round stays 0.
    int32_t h = (n + 1) / 2;
    for (int32_t i = 0; i < h; ++i) {
        // With an odd count the last board's second player would be participant n.
        if (i + h >= n)
            continue;
        if (i % 2 == 0)
            append(out, r.opening_base + i, 1, 0, i, i + h);
        else
            append(out, r.opening_base + i, 1, 0, i + h, i);
    }
}

}  // namespace

void make_pairings_round_robin(const pairing_request& r, array<pairing>& out)
{
    int32_t n = r.participant_count;
    if (n < 2 || r.cycles <= 0)
        return;
    // e is n rounded up to even, so every round has h full boards.
    int32_t e = n + (n & 1);
    int32_t h = e / 2;
    // Slots 0..h-1 are the top row, h..e-1 the bottom row. With an odd count the number
    // e-1 equals n and stands for "no opponent".
    array<int32_t> slots;
    slots.resize(e);
    for (int32_t k = 0; k < h; ++k)
        slots[k] = k;
    for (int32_t k = h; k < e; ++k)
        slots[k] = e - 1 - (k - h);
    // Slots 1..e-1 as one ring: the top row left to right, then the bottom row right
    // to left. Each round every number moves one step along it.
    array<int32_t> ring;
    // With n=4, slots start as [0,1,3,2] (0–3, 1–2) and the ring is slots 1,3,2. One step gives
    // [0,3,2,1] (0–2, 3–1), the next gives [0,2,1,3] (0–1, 2–3), covering all six pairs while
    // number 0 stays put.
    for (int32_t k = 1; k < h; ++k)
        ring.push(k);
    for (int32_t k = e - 1; k >= h; --k)
        ring.push(k);
    array<int32_t> moved;
    moved.resize(e);

    opening_counter openings = make_counter(r);
    int32_t round = 1;
    for (int32_t c = 0; c < r.cycles; ++c) {
        openings.start_cycle();
        for (int32_t k = 0; k < e - 1; ++k, ++round) {
            int32_t game_in_round = 1;
            for (int32_t l = 0; l < h; ++l) {
                int32_t a = slots[l], b = slots[l + h];
                // A pairing with the bye number n is not scheduled, and board numbers count only
                // the games played.
                if (a >= n || b >= n)
                    continue;
                int32_t opening = openings.take();
                if (c % 2 == 0)
                    append(out, opening, round, game_in_round++, a, b);
                else
                    append(out, opening, round, game_in_round++, b, a);
            }
            openings.end_round();
            // The rotation goes through a copy, because writing slots in place would overwrite
            // values not yet moved.
            for (int32_t m = 0; m < ring.count; ++m)
                moved[ring[(m + 1) % ring.count]] = slots[ring[m]];
            for (int32_t m = 0; m < ring.count; ++m)
                slots[ring[m]] = moved[ring[m]];
        }
        openings.end_cycle(c);
    }
}

void make_pairings_gauntlet(const pairing_request& r, array<pairing>& out)
{
    int32_t n = r.participant_count;
    // A negative seed count would make participants of negative numbers non-seeds.
    int32_t seeds = r.seeds < 0 ? 0 : r.seeds;
    if (n - seeds < 1 || r.cycles <= 0)
        return;
    opening_counter openings = make_counter(r);
    for (int32_t c = 0; c < r.cycles; ++c) {
        openings.start_cycle();
        int32_t game_in_round = 1;
        // Each non-seed gets one opening, which every seed plays against it; all games of a cycle
        // form one round with running board numbers.
        for (int32_t i = seeds; i < n; ++i) {
            int32_t opening = openings.take();
            for (int32_t j = 0; j < seeds; ++j) {
                if (c % 2 == 0)
                    append(out, opening, c + 1, game_in_round++, j, i);
                else
                    append(out, opening, c + 1, game_in_round++, i, j);
            }
        }
        openings.end_round();
        openings.end_cycle(c);
    }
}

pairing_list make_pairings(const pairing_request& request)
{
    pairing_list list;
    if (request.participant_count < 2)
        return list;
    pairing_request r = request;
    // SPRT always becomes one seed against one opponent for many cycles, without reused openings.
    if (r.type == tournament_sprt) {
        r.seeds = 1;
        r.repeat_reverse = false;
        r.repeat_same_round = false;
        r.cycles = r.cycles > 100000 ? r.cycles : 100000;
        // Takes the smaller of the count and 2; the check above makes it exactly 2.
        r.participant_count = r.participant_count < 2 ? r.participant_count : 2;
    }
    int64_t games = scheduled_games(r);
    // Too many games, or openings that would pass INT32_MAX, leave the returned list empty.
    if (games <= max_pairings && int64_t(r.opening_base) + games <= INT32_MAX) {
        list.pairings.grow(int32_t(games));
        switch (r.type) {
        case tournament_round_robin: make_pairings_round_robin(r, list.pairings); break;
        case tournament_gauntlet:
        case tournament_sprt: make_pairings_gauntlet(r, list.pairings); break;
        case tournament_team_match: make_team_match(r, list.pairings); break;
        case tournament_swiss: make_swiss_first_round(r, list.pairings); break;
        default: break;
        }
    }
    // True when no board number exceeds 1, so also for Swiss (0) and for an empty list.
    list.single_game_rounds = true;
    for (const pairing& p : list.pairings)
        if (p.game_in_round > 1) {
            list.single_game_rounds = false;
            break;
        }
    return list;
}

bool pairing_list::write(stream& out) const
{
    if (!stream_write_i32(out, pairings.count))
        return false;
    for (const pairing& p : pairings) {
        if (!stream_write_i32(out, p.opening) || !stream_write_i32(out, p.round) ||
            !stream_write_i32(out, p.game_in_round) || !stream_write_i32(out, p.white) ||
            !stream_write_i32(out, p.black))
            return false;
    }
    return stream_write_bool(out, single_game_rounds);
}

bool pairing_list::read(stream& in, int32_t participant_count)
{
    // Five int32 fields per pairing.
    constexpr int32_t record_bytes = 20;
    int32_t count = 0;
    if (!stream_read_i32(in, count) || count < 0 || count > max_pairings)
        return false;
    // The count comes from a file: never reserve more than the bytes still there.
    if (in.caps() & stream_seekable) {
        int64_t size = in.size(), here = in.tell();
        // An unknown size or position skips this check.
        if (size >= 0 && here >= 0 && int64_t(count) * record_bytes > size - here)
            return false;
    }
    array<pairing> list;
    for (int32_t i = 0; i < count; ++i) {
        pairing p{};
        if (!stream_read_i32(in, p.opening) || !stream_read_i32(in, p.round) ||
            !stream_read_i32(in, p.game_in_round) || !stream_read_i32(in, p.white) || !stream_read_i32(in, p.black))
            return false;
        // Colours must name two distinct participants below participant_count; round and board
        // numbers are not checked.
        if (p.opening < 0 || p.white < 0 || p.black < 0 || p.white >= participant_count ||
            p.black >= participant_count || p.white == p.black)
            return false;
        list.push(p);
    }
    bool single = false;
    if (!stream_read_bool(in, single))
        return false;
    // The members change only here, after the whole stream has been read, so any failure before
    // leaves the list as it was.
    pairings = static_cast<array<pairing>&&>(list);
    single_game_rounds = single;
    return true;
}

}  // namespace orvane
