// The crosstable block of a ".tour" body. The block is outside input: the reader
// fills a scratch crosstable, checks that every number names something that exists,
// and only then takes it over, so a damaged file changes nothing.
#include "chess/result_reason.h"
#include "framework/core/stream.h"
#include "framework/core/stream_bool.h"
#include "framework/core/stream_int32.h"
#include "games/crosstable.h"
#include "games/record_bytes.h"

#include <cstring>

using namespace tessel;

namespace orvane {

namespace {

// load accepts versions 1 up to this one, and save always writes it.
constexpr int32_t block_version = 3;
// The number of reason counts per pair written by this version. Versions 1 and 2 stored 24 and 25.
constexpr int32_t reason_slots = 28;

bool write_double(stream& out, double v)
{
    // The bytes are written least significant first, whatever the host's byte order, and
    // read_double assembles them the same way.
    uint8_t bytes[8];
    uint64_t bits;
    std::memcpy(&bits, &v, 8);
    for (int i = 0; i < 8; ++i)
        bytes[i] = uint8_t(bits >> (8 * i));
    return stream::write_exact(out, bytes, 8);
}

bool read_double(stream& in, double& v)
{
    uint8_t bytes[8];
    if (!stream::read_exact(in, bytes, 8))
        return false;
    uint64_t bits = 0;
    for (int i = 0; i < 8; ++i)
        bits |= uint64_t(bytes[i]) << (8 * i);
    std::memcpy(&v, &bits, 8);
    return true;
}

// True when `count` entries of at least `least` bytes each can still be in the stream.
bool fits(stream& in, int32_t count, int64_t least)
{
    if (count < 0)
        return false;
    // A stream without seeking cannot say how much is left; the reads that follow still fail at
    // its end.
    if (!(in.caps() & stream_seekable))
        return true;
    int64_t size = in.size(), here = in.tell();
    // An unknown size or position passes too. The product is taken in 64 bits, because (2^31 - 1)
    // rows of 37 bytes would overflow 32.
    return size < 0 || here < 0 || int64_t(count) * least <= size - here;
}

template <class T>
bool write_bytes(stream& out, const array<T>& bytes)
{
    // bytes.count bytes are written, so the element type must be one byte wide, as char and
    // uint8_t are.
    return stream_write_i32(out, bytes.count) && stream::write_exact(out, bytes.data, bytes.count);
}

template <class T>
bool read_bytes(stream& in, array<T>& bytes)
{
    int32_t n = 0;
    // The count is checked before the resize, so a damaged count cannot allocate more than the
    // stream holds.
    if (!stream_read_i32(in, n) || !fits(in, n, 1))
        return false;
    bytes.resize(n);
    return stream::read_exact(in, bytes.data, n);
}

}  // namespace

bool crosstable::save(stream& out) const
{
    // Slots are gathered in record_bytes and written in one go. Each takes 5 * 4 + 2 = 22 bytes,
    // the figure load checks against.
    record_bytes slots;
    slots.i32(block_version);
    slots.i32(game_slots.count);
    for (const game_result_slot& s : game_slots) {
        slots.i32(s.pair_pos);
        slots.i32(s.white_pos);
        slots.i32(s.black_pos);
        slots.i32(s.white);
        slots.i32(s.black);
        slots.u8(s.result_code);
        slots.u8(s.result_reason);
    }
    if (!slots.write_to(out))
        return false;
    if (!stream_write_i32(out, rows.count))
        return false;
    // This is written for opponents never met: zero figures and no results, which load skips.
    opponent_cell empty;
    for (const crosstable_row& r : rows) {
        if (!stream_write_i32(out, r.index) || !r.name.write_to_stream(out) || !stream_write_i32(out, r.illegal_moves) ||
            !stream_write_i32(out, r.time_losses) || !stream_write_i32(out, r.disconnects) ||
            !stream_write_i32(out, r.wins) || !stream_write_i32(out, r.losses) || !stream_write_i32(out, r.draws) ||
            !stream_write_bool(out, r.seed) || !stream_write_i32(out, rows.count))
            return false;
        for (int32_t opponent = 0; opponent < rows.count; ++opponent) {
            const opponent_cell* c = r.cell(opponent);
            if (c == nullptr)
                c = &empty;
            if (!write_double(out, c->scored_points) || !stream_write_i32(out, c->wins) ||
                !stream_write_i32(out, c->losses) || !stream_write_i32(out, c->draws) ||
                !stream_write_i32(out, c->games_played) || !write_bytes(out, c->results))
                return false;
        }
    }
    if (!stream_write_i32(out, pairs.count))
        return false;
    for (const pair_result& p : pairs) {
        if (!stream_write_i32(out, p.white) || !stream_write_i32(out, p.black) || !write_double(out, p.white_points) ||
            !write_double(out, p.black_points))
            return false;
        for (int32_t i = 0; i < reason_slots; ++i) {
            if (!stream_write_i32(out, p.reason_counts[i]))
                return false;
        }
        if (!stream_write_i32(out, p.game_count) || !write_bytes(out, p.codes))
            return false;
    }
    // The rendered text is stored too. load takes it, but its rebuild replaces it unless rebuilds
    // are held.
    return stream_write_i32(out, recorded_games) && stream_write_i32(out, total_games) && text.write_to_stream(out) &&
           description.write_to_stream(out);
}

bool crosstable::load(stream& in)
{
    int32_t version = 0, count = 0;
    if (!stream_read_i32(in, version) || version < 1 || version > block_version)
        return false;

    array<game_result_slot> slots;
    // The cap matches add_result's highest game number.
    if (!stream_read_i32(in, count) || count > max_game_number + 1 || !fits(in, count, 22))
        return false;
    slots.resize(count);
    for (game_result_slot& s : slots) {
        if (!stream_read_i32(in, s.pair_pos) || !stream_read_i32(in, s.white_pos) || !stream_read_i32(in, s.black_pos) ||
            !stream_read_i32(in, s.white) || !stream_read_i32(in, s.black) ||
            !stream::read_exact(in, &s.result_code, 1) || !stream::read_exact(in, &s.result_reason, 1))
            return false;
    }

    // A row takes at least 37 bytes, a cell 28, a pair 32 plus its reason counts.
    array<crosstable_row> new_rows;
    if (!stream_read_i32(in, count) || !fits(in, count, 37))
        return false;
    new_rows.resize(count);
    int32_t row_count = count;
    for (int32_t i = 0; i < row_count; ++i) {
        crosstable_row& r = new_rows[i];
        int32_t cells = 0;
        if (!stream_read_i32(in, r.index) || !r.name.read_from_stream(in) || !stream_read_i32(in, r.illegal_moves) ||
            !stream_read_i32(in, r.time_losses) || !stream_read_i32(in, r.disconnects) ||
            !stream_read_i32(in, r.wins) || !stream_read_i32(in, r.losses) || !stream_read_i32(in, r.draws) ||
            !stream_read_bool(in, r.seed) || !stream_read_i32(in, cells))
            return false;
        // Rows must come in participant order, and no row may hold more cells than there are rows.
        if (r.index != i || cells > row_count || !fits(in, cells, 28))
            return false;
        for (int32_t opponent = 0; opponent < cells; ++opponent) {
            opponent_cell c;
            if (!read_double(in, c.scored_points) || !stream_read_i32(in, c.wins) || !stream_read_i32(in, c.losses) ||
                !stream_read_i32(in, c.draws) || !stream_read_i32(in, c.games_played) || !read_bytes(in, c.results))
                return false;
            // A cell with no games and no results was written for an opponent not met. Skipping it
            // keeps cells limited to met opponents, as count_game builds them.
            if (c.results.count == 0 && c.games_played == 0)
                continue;
            // A row cannot have played itself.
            if (opponent == i)
                return false;
            // cell_for appends cells in increasing opponent order and maps each opponent to its
            // index.
            opponent_cell& kept = r.cell_for(opponent);
            c.opponent = opponent;
            kept = static_cast<opponent_cell&&>(c);
        }
    }

    // Older versions stored fewer reasons, and the counts beyond them stay zero.
    int32_t reasons = version == 1 ? 24 : version == 2 ? 25 : reason_slots;
    array<pair_result> new_pairs;
    hash_map<uint64_t, int32_t> pair_index;
    // Each pair takes at least 32 bytes plus 4 per reason: 32 + 4 * 28 = 144 in version 3.
    if (!stream_read_i32(in, count) || !fits(in, count, 32 + 4 * reasons))
        return false;
    new_pairs.resize(count);
    for (int32_t i = 0; i < new_pairs.count; ++i) {
        pair_result& p = new_pairs[i];
        if (!stream_read_i32(in, p.white) || !stream_read_i32(in, p.black) || !read_double(in, p.white_points) ||
            !read_double(in, p.black_points))
            return false;
        for (int32_t k = 0; k < reasons; ++k) {
            if (!stream_read_i32(in, p.reason_counts[k]))
                return false;
        }
        if (!stream_read_i32(in, p.game_count) || !read_bytes(in, p.codes))
            return false;
        if (p.white < 0 || p.black < 0 || p.white >= row_count || p.black >= row_count || p.white == p.black)
            return false;
        // Only codes above a draw are refused here; code 0 passes.
        for (uint8_t code : p.codes) {
            if (code > result_draw)
                return false;
        }
        bool inserted = false;
        int32_t at = pair_index.find_or_insert(uint64_t(uint32_t(p.white)) << 32 | uint32_t(p.black), &inserted);
        // A second record for the same ordered pair is refused, since pair_of keeps one record per
        // pair.
        if (!inserted)
            return false;
        // This index is moved into m_pair_index, so pair_of finds the counts equal and does not
        // rebuild it.
        pair_index[at].value = i;
    }

    // Every slot that holds a result must name two rows and a pair that exist, as a
    // withdrawal or a new result counts through them.
    for (const game_result_slot& s : slots) {
        // A slot is either fresh (both players -1) or names two distinct rows.
        bool named = s.white >= 0 || s.black >= 0;
        if (named && (s.white < 0 || s.black < 0 || s.white >= row_count || s.black >= row_count || s.white == s.black))
            return false;
        if (s.result_code > result_draw || s.result_reason >= reason_slots)
            return false;
        // A slot holding a result needs players, a nonzero reason and an existing pair, since a
        // withdrawal looks the pair up. The positions are not checked: add_result and count_game
        // write through them only when they fall inside their arrays, and append otherwise.
        if (s.result_code != 0 &&
            (!named || s.result_reason == 0 ||
             pair_index.find(uint64_t(uint32_t(s.white)) << 32 | uint32_t(s.black)) < 0))
            return false;
    }

    int32_t recorded = 0, total = 0;
    string new_text, new_description;
    if (!stream_read_i32(in, recorded) || !stream_read_i32(in, total) || recorded < 0 || total < 0 ||
        !new_text.read_from_stream(in) || !new_description.read_from_stream(in))
        return false;

    // Nothing is taken over before this point, so every earlier return leaves the crosstable
    // untouched.
    game_slots = static_cast<array<game_result_slot>&&>(slots);
    rows = static_cast<array<crosstable_row>&&>(new_rows);
    pairs = static_cast<array<pair_result>&&>(new_pairs);
    m_pair_index = static_cast<hash_map<uint64_t, int32_t>&&>(pair_index);
    recorded_games = recorded;
    total_games = total;
    text = static_cast<string&&>(new_text);
    description = static_cast<string&&>(new_description);
    // Renders the texts from the loaded data, replacing the stored text unless rebuilds are held.
    rebuild();
    return true;
}

}  // namespace orvane
