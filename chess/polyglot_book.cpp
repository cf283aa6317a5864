/*
 * Reads a Polyglot book in place from a file mapping. open() maps the file and counts its 16-byte
 * entries. read_entry() and key_at() decode the big-endian fields by index. probe()
 * binary-searches the sorted keys for the position's polyglot_key(), converts each move with
 * polyglot_to_move() and keeps only those that match a legal move. get_line() repeatedly picks and
 * plays a move on a copy of the position. close() releases the mapping and is also called by
 * open() and the destructor, so one object can be reopened.
 */
#include "chess/polyglot_book.h"

#include "chess/board.h"
#include "chess/move_iterator.h"
#include "chess/tables.h"
#include "framework/core/hash_map.h"
#include "framework/io/file_system.h"
#include "framework/io/path.h"

using namespace tessel;

namespace orvane {

namespace {

// Big-endian: the bytes {0x01, 0x02} give 0x0102.
uint64_t read_be(const uint8_t* p, int n)
{
    uint64_t v = 0;
    for (int i = 0; i < n; ++i)
        v = v << 8 | p[i];
    return v;
}

}  // namespace

uint64_t polyglot_key(const board& position)
{
    uint64_t key = 0;
    for (int square = 0; square < 64; ++square) {
        int piece = position.squares[square];
        if (type_of(piece) == no_piece)
            continue;
        // Each piece type takes two consecutive blocks of 64 entries, black first, then white;
        // square ^ 56 flips the rank before indexing.
        int kind = 2 * (type_of(piece) - 1) + (colour_of(piece) == white ? 1 : 0);
        key ^= polyglot_random64[64 * kind + (square ^ 56)];
    }
    if (position.castling[white] & 0x0F)
        key ^= polyglot_random64[768];
    if (position.castling[white] & 0xF0)
        key ^= polyglot_random64[769];
    if (position.castling[black] & 0x0F)
        key ^= polyglot_random64[770];
    if (position.castling[black] & 0xF0)
        key ^= polyglot_random64[771];
    // The format counts an en passant file only when a pawn of the side to move stands
    // beside the pushed pawn, whatever the square a FEN named.
    int us = position.side & 1;
    // The en passant file is added only if a pawn of the side to move attacks the en passant
    // square.
    if (position.ep_square && (pawn_attacks[us ^ 1][position.ep_square] & position.pieces(us, pawn)))
        key ^= polyglot_random64[772 + file_of(position.ep_square)];
    // The side-to-move entry 780 is added only when white is to move.
    if (us == white)
        key ^= polyglot_random64[780];
    return key;
}

move polyglot_to_move(uint16_t book_move, const board& position)
{
    // Both squares are flipped back with ^ 56, as in polyglot_key; bits 12 to 14 hold the
    // promotion.
    int from = ((book_move >> 6) & 63) ^ 56;
    int to = (book_move & 63) ^ 56;
    int mover = position.squares[from];
    int target = position.squares[to];
    if (type_of(mover) == king && type_of(target) == rook && colour_of(target) == colour_of(mover)) {
        // The king's target is file 6 when its rook lies toward the higher files and file 2
        // otherwise, kept on the king's rank by to & 56.
        int file = file_of(to) < file_of(from) ? 2 : 6;
        return make_move_code(from, (to & 56) | file, move_castling);
    }
    int promotion = (book_move >> 12) & 7;
    // The format's promotion number plus one goes into bits 12 and up of the move code.
    return make_move_code(from, to, promotion ? move(promotion + 1) << 12 : 0);
}

polyglot_book::~polyglot_book() { close(); }

bool polyglot_book::open(const char* path, int32_t max_plies, int32_t randomness)
{
    close();
    strong_ref<file_mapping> mapping = make_ref<file_mapping>();
    if (!mapping || !mapping->open(string(path)))
        return false;
    // detach() moves the reference into the raw pointer, which close() releases.
    m_mapping = mapping.detach();
    name = path::from_cstr(path).file_name().str();
    m_max_plies = max_plies;
    m_randomness = randomness;
    // Integer division drops a trailing partial entry: a file of 35 bytes gives 2 entries.
    m_entry_count = m_mapping->size() / 16;
    on_loaded(nullptr);
    return true;
}

bool polyglot_book::close()
{
    if (m_mapping) {
        m_mapping->close();
        m_mapping->release();
        m_mapping = nullptr;
    }
    m_entry_count = 0;
    name.clear();
    return true;
}

bool polyglot_book::read_entry(int64_t index, polyglot_entry& out) const
{
    // key_at() skips this check and is only called with indexes inside [0, m_entry_count).
    if (!m_mapping || index < 0 || index >= m_entry_count)
        return false;
    const uint8_t* p = m_mapping->data() + index * 16;
    out.key = read_be(p, 8);
    out.move_code = uint16_t(read_be(p + 8, 2));
    out.weight = uint16_t(read_be(p + 10, 2));
    out.learn = uint32_t(read_be(p + 12, 4));
    return true;
}

uint64_t polyglot_book::key_at(int64_t index) const { return read_be(m_mapping->data() + index * 16, 8); }

bool polyglot_book::probe(const board& position, array<weighted_move>& out) const
{
    out.clear();
    uint64_t key = polyglot_key(position);
    if (key == 0 || m_entry_count == 0)
        return false;
    int64_t lo = 0;
    int64_t hi = m_entry_count - 1;
    // Lower-bound search: lo ends at the first key not below the target, or at the last entry. The
    // scan below then checks for equality. For keys {3,5,5,9} and target 5, lo ends at 1.
    while (lo < hi) {
        int64_t mid = lo + (hi - lo) / 2;
        if (key_at(mid) < key)
            lo = mid + 1;
        else
            hi = mid;
    }
    polyglot_entry e;
    for (int64_t i = lo; read_entry(i, e) && e.key == key; ++i) {
        // Entries whose move is 0 are skipped.
        if (e.move_code != 0)
            out.push(weighted_move{int32_t(polyglot_to_move(e.move_code, position)), e.weight, e.learn, 0});
    }
    if (out.is_empty())
        return false;
    shape_weights(out.data, out.count, m_randomness);

    move legal[256];
    int32_t legal_count = 0;
    move_iterator it;
    it.init(position);
    // At most 256 legal moves are collected.
    for (move m; (m = it.next()) != 0 && legal_count < 256;)
        legal[legal_count++] = m;
    // Walking downward keeps i valid as entries are removed, and each removal keeps the order of
    // the rest.
    for (int32_t i = out.count - 1; i >= 0; --i) {
        move code = move(out[i].move_code);
        int32_t j = 0;
        // The low 16 bits of each legal move are compared with the converted book move, which has
        // no capture or en passant flags; a match keeps the full legal code.
        while (j < legal_count && (legal[j] & 0xFFFF) != code)
            ++j;
        if (j < legal_count) {
            out[i].move_code = int32_t(legal[j]);
        } else {
            // Another position sharing the key, or a move the format cannot mean here.
            for (int32_t k = i; k + 1 < out.count; ++k)
                out.data[k] = out.data[k + 1];
            out.resize(out.count - 1);
        }
    }
    sort_by_weight(out.data, out.count);
    return !out.is_empty();
}

bool polyglot_book::get_line(const board& position, array<move>& line)
{
    line.clear();
    board copy = position;
    // seen holds the zobrist keys of positions already reached, so the line stops before any
    // position repeats.
    hash_set<uint64_t> seen;
    for (int32_t ply = 0;; ++ply) {
        bool inserted = false;
        seen.find_or_insert(copy.zobrist_key, &inserted);
        if (!inserted)
            break;
        book_pick pick = pick_move(copy);
        if (!pick.found)
            break;
        // With m_max_plies at 0 or below there is no ply limit; with 4, the line holds at most 4
        // moves.
        if (m_max_plies > 0 && ply >= m_max_plies)
            break;
        line.push(pick.move_code);
        copy.make_move(pick.move_code);
    }
    // The result is always true, even when the line is empty.
    return true;
}

}  // namespace orvane
