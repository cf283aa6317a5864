/*
 * Builds an opening book in the Polyglot format from positions and the moves played in them. add
 * keys each position by its Polyglot hash and keeps that position's distinct moves with play
 * counts in one contiguous range of m_moves. The range is moved to a larger free range whenever a
 * new move appears. finish sorts each position's moves by count, drops those below a minimum,
 * scales weights into 16 bits, sorts all entries by key with a stable merge sort and rewrites each
 * entry in the format's big-endian byte order.
 */
#include "tools/polyglot_book_builder.h"

#include "chess/board.h"

#include <algorithm>
#include <cstring>

using namespace tessel;

namespace orvane {

namespace {

// Runs this short or shorter are insertion-sorted; they are also the first width of the bottom-up
// entry sort.
constexpr int32_t insertion_run = 16;
constexpr int32_t stack_move_sort = 500;
// Size of the stack buffer for entry merges; a merge whose shorter run fits goes through
// buffered_merge.
constexpr int32_t merge_buffer_entries = 875;
constexpr uint32_t largest_weight = 65535;

// --- moves of one position: by count, largest first, stable -------------------------

void insertion_sort_moves(book_move_count* moves, int32_t n)
{
    for (int32_t i = 1; i < n; ++i) {
        const book_move_count item = moves[i];
        int32_t j = i;
        // The strict < stops at equal counts, so moves with the same count keep their order.
        for (; j > 0 && moves[j - 1].count < item.count; --j)
            moves[j] = moves[j - 1];
        moves[j] = item;
    }
}

void merge_sort_moves(book_move_count* moves, int32_t n, book_move_count* temp)
{
    if (n <= insertion_run) {
        insertion_sort_moves(moves, n);
        return;
    }
    const int32_t half = n / 2;
    merge_sort_moves(moves, half, temp);
    merge_sort_moves(moves + half, n - half, temp);
    std::memcpy(temp, moves, sizeof(book_move_count) * size_t(half));
    int32_t i = 0, j = half, k = 0;
    while (i < half && j < n)
        moves[k++] = moves[j].count > temp[i].count ? moves[j++] : temp[i++];
    while (i < half)
        moves[k++] = temp[i++];
}

void sort_moves(book_move_count* moves, int32_t n)
{
    if (n <= insertion_run) {
        insertion_sort_moves(moves, n);
        return;
    }
    if (n <= stack_move_sort) {
        // Up to 500 moves use a stack buffer; larger positions allocate one.
        book_move_count temp[stack_move_sort];
        merge_sort_moves(moves, n, temp);
        return;
    }
    array<book_move_count> temp;
    temp.resize(n);
    merge_sort_moves(moves, n, temp.data);
}

// --- entries: by key, unsigned, stable ------------------------------------------------

void insertion_sort_entries(polyglot_entry* e, int64_t n)
{
    for (int64_t i = 1; i < n; ++i) {
        const polyglot_entry item = e[i];
        int64_t j = i;
        for (; j > 0 && e[j - 1].key > item.key; --j)
            e[j] = e[j - 1];
        e[j] = item;
    }
}

// Merges the sorted runs [a, m) and [m, b) where the shorter one fits the buffer.
void buffered_merge(polyglot_entry* e, int64_t a, int64_t m, int64_t b, polyglot_entry* buffer)
{
    // The shorter run is copied to the buffer. The left run is merged forward from a; the right
    // run is merged backward from b - 1 so that no unread entry is overwritten.
    if (m - a <= b - m) {
        const int64_t n = m - a;
        std::memcpy(buffer, e + a, sizeof(polyglot_entry) * size_t(n));
        int64_t i = 0, j = m, k = a;
        while (i < n && j < b)
            e[k++] = e[j].key < buffer[i].key ? e[j++] : buffer[i++];
        while (i < n)
            e[k++] = buffer[i++];
    } else {
        const int64_t n = b - m;
        std::memcpy(buffer, e + m, sizeof(polyglot_entry) * size_t(n));
        int64_t i = m - 1, j = n - 1, k = b - 1;
        while (i >= a && j >= 0)
            e[k--] = buffer[j].key < e[i].key ? e[i--] : buffer[j--];
        while (j >= 0)
            e[k--] = buffer[j--];
    }
}

// Stable merge of [a, m) and [m, b) without extra memory beyond the buffer: where
// both runs are longer than the buffer, the runs are split at matching points and
// the middle rotated (the symmetric merge), then each side is merged on its own.
void merge_entries(polyglot_entry* e, int64_t a, int64_t m, int64_t b, polyglot_entry* buffer)
{
    if (a >= m || m >= b)
        return;
    // The runs are already in order when the left's last key is not above the right's first.
    if (e[m - 1].key <= e[m].key)
        return;
    if (std::min(m - a, b - m) <= merge_buffer_entries) {
        buffered_merge(e, a, m, b, buffer);
        return;
    }
    const int64_t mid = a + (b - a) / 2;
    const int64_t n = mid + m;
    int64_t start, r;
    if (m > mid) {
        start = n - b;
        r = mid;
    } else {
        start = a;
        r = m;
    }
    const int64_t p = n - 1;
    // Binary search for the split point start, with end = mid + m - start, such that rotating
    // [start, end) brings the smaller keys of both runs to the front half and leaves two
    // independent merges around mid.
    while (start < r) {
        const int64_t c = start + (r - start) / 2;
        if (!(e[p - c].key < e[c].key))
            start = c + 1;
        else
            r = c;
    }
    const int64_t end = n - start;
    if (start < m && m < end)
        std::rotate(e + start, e + m, e + end);
    merge_entries(e, a, start, mid, buffer);
    merge_entries(e, mid, end, b, buffer);
}

}  // namespace

void sort_polyglot_entries(polyglot_entry* entries, int64_t count)
{
    for (int64_t a = 0; a < count; a += insertion_run)
        insertion_sort_entries(entries + a, std::min<int64_t>(insertion_run, count - a));
    polyglot_entry buffer[merge_buffer_entries];
    // Bottom-up passes double the width from 16; a trailing run without a partner is left as it is
    // for the pass.
    for (int64_t width = insertion_run; width < count; width *= 2)
        for (int64_t a = 0; a + width < count; a += 2 * width)
            merge_entries(entries, a, a + width, std::min(a + 2 * width, count), buffer);
}

uint16_t polyglot_book_builder::polyglot_move(move m, uint8_t castling)
{
    const int from = move_from(m);
    int to = move_to(m);
    if (m & move_castling) {
        // The king's destination is on the c or g file; the book wants its rook's square.
        const int nibble = file_of(to) < 4 ? castling >> 4 : castling & 15;
        to = row_of(from) * 8 + (nibble - 1);
    }
    // XOR 56 mirrors the rank and keeps the file. Example: from 12 and to 28 give 36 | 52 << 6 =
    // 3364.
    uint16_t code = uint16_t((to ^ 56) | (from ^ 56) << 6);
    const int promotion = move_promotion(m);
    if (promotion)
        code = uint16_t(code | (promotion - 1) << 12);
    return code;
}

void polyglot_book_builder::add(const board& position, move m)
{
    const uint64_t key = polyglot_key(position);
    const int32_t index = m_positions.find_or_insert(key);
    book_position& node = m_positions[index].value;
    // The castling byte of the side to move is stored for polyglot_move.
    node.castling = position.castling[position.side & 1];
    const int32_t code = int32_t(m);
    for (int32_t i = 0; i < node.count; ++i)
        if (m_moves.data[node.first + i].move == code) {
            m_moves.data[node.first + i].count++;
            return;
        }
    // A position's moves are contiguous: a new move needs a range one longer, which may lie past
    // the current end of m_moves.
    const int32_t old_first = node.first;
    const int32_t old_count = node.count;
    const int32_t first = m_free_ranges.alloc(old_count + 1);
    if (first + old_count + 1 > m_moves.count)
        m_moves.resize(first + old_count + 1);
    // The new range never overlaps the old one: the old one is given back afterwards.
    std::memmove(m_moves.data + first, m_moves.data + old_first, sizeof(book_move_count) * size_t(old_count));
    m_moves.data[first + old_count] = book_move_count{code, 1};
    if (old_count)
        m_free_ranges.free(old_first, old_count);
    node.first = first;
    node.count = old_count + 1;
}

void polyglot_book_builder::finish(array<polyglot_entry>& out, int32_t minimum_count)
{
    const uint32_t minimum = minimum_count < 0 ? 0 : uint32_t(minimum_count);
    out.resize(0);
    for (const auto& item : m_positions) {
        const book_position& node = item.value;
        book_move_count* moves = m_moves.data + node.first;
        sort_moves(moves, node.count);
        uint32_t largest = 0;
        for (int32_t i = 0; i < node.count; ++i)
            if (moves[i].count >= minimum && moves[i].count > largest)
                largest = moves[i].count;
        for (int32_t i = 0; i < node.count; ++i) {
            if (moves[i].count < minimum)
                continue;
            uint32_t weight = moves[i].count;
            if (largest > largest_weight) {
                // Counts are scaled only when the largest exceeds 65535. Example: with largest
                // 131070, a count of 1 scales to 0 and is raised to 1 so it stays in the book.
                weight = uint32_t(uint64_t(weight) * largest_weight / largest);
                if (weight == 0)
                    weight = 1;
            }
            polyglot_entry e;
            e.key = item.key;
            e.move_code = polyglot_move(move(moves[i].move), node.castling);
            e.weight = uint16_t(weight);
            e.learn = 0;
            out.push(e);
        }
    }
    sort_polyglot_entries(out.data, out.count);
    for (polyglot_entry& e : out) {
        // Bytes 0-7 hold the key, 8-9 the move and 10-11 the weight, most significant first; the
        // learn bytes stay zero. Sorting happens before this, while keys are still numbers.
        uint8_t bytes[16] = {};
        for (int i = 0; i < 8; ++i)
            bytes[i] = uint8_t(e.key >> (56 - 8 * i));
        bytes[8] = uint8_t(e.move_code >> 8);
        bytes[9] = uint8_t(e.move_code);
        bytes[10] = uint8_t(e.weight >> 8);
        bytes[11] = uint8_t(e.weight);
        std::memcpy(&e, bytes, sizeof e);
    }
}

void polyglot_book_builder::reset()
{
    // Releasing both tables and resetting the allocator lets the builder start a new book.
    m_positions.release();
    m_moves.release();
    m_free_ranges = range_allocator();
}

}  // namespace orvane
