#include "chess/syzygy_file_check.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace orvane {

namespace {

// The table's material, from its name.
struct material {
    int num = 0;  // pieces in all
    bool has_pawns = false;
    bool kk_enc = false;  // two lone pieces (the kings) and no other lone piece
    int pawns[2] = {0, 0};  // the leading colour's pawns first
};

bool parse_name(const char* name, material& m)
{
    int counts[2][6] = {};
    int colour = 0;
    static const char kinds[] = "KQRBNP";
    for (const char* c = name; *c; ++c) {
        if (*c == 'v' && colour == 0) {
            colour = 1;
            continue;
        }
        const char* kind = std::strchr(kinds, *c);
        if (!kind || !*kind)
            return false;
        ++counts[colour][kind - kinds];
        if (++m.num > 7)
            return false;
    }
    if (colour != 1 || counts[0][0] != 1 || counts[1][0] != 1)
        return false;
    const int white_pawns = counts[0][5], black_pawns = counts[1][5];
    m.has_pawns = white_pawns || black_pawns;
    if (m.has_pawns) {
        m.pawns[0] = white_pawns;
        m.pawns[1] = black_pawns;
        if (black_pawns && (!white_pawns || white_pawns > black_pawns)) {
            m.pawns[0] = black_pawns;
            m.pawns[1] = white_pawns;
        }
    } else {
        int lone = 0;
        for (auto& side : counts)
            for (int n : side)
                lone += n == 1;
        m.kk_enc = lone == 2;
    }
    return true;
}

// How the pawns of a table's leading colour are numbered, file by file (the tables'
// own ordering of squares).
const uint8_t pawn_twist[64] = {
    0,  0,  0,  0,  0,  0,  0,  0,  47, 35, 23, 11, 10, 22, 34, 46, 45, 33, 21, 9,  8,  20,
    32, 44, 43, 31, 19, 7,  6,  18, 30, 42, 41, 29, 17, 5,  4,  16, 28, 40, 39, 27, 15, 3,
    2,  14, 26, 38, 37, 25, 13, 1,  0,  12, 24, 36, 0,  0,  0,  0,  0,  0,  0,  0,
};

uint64_t binomial(int k, int n)
{
    if (n < k || n < 0)
        return 0;
    uint64_t f = 1, l = 1;
    for (int i = 0; i < k; ++i) {
        f *= uint64_t(n - i);
        l *= uint64_t(i + 1);
    }
    return f / l;
}

// Placements of `pawns` leading pawns whose leading pawn stands on `file` (0..3).
uint64_t pawn_factor(int pawns, int file)
{
    uint64_t s = 0;
    for (int j = file * 6; j < file * 6 + 6; ++j)
        s += binomial(pawns - 1, pawn_twist[(1 + (j % 6)) * 8 + (j / 6)]);
    return s;
}

uint64_t subfactor(uint64_t k, uint64_t n)
{
    uint64_t f = n, l = 1;
    for (uint64_t i = 1; i < k; ++i) {
        f *= n - i;
        l *= i + 1;
    }
    return f / l;
}

class header_reader {
public:
    header_reader(const uint8_t* data, size_t size) : m_data(data), m_size(size) {}
    bool has(uint64_t at, uint64_t count) const { return at <= m_size && count <= m_size - at; }
    uint8_t byte(uint64_t at)
    {
        if (!has(at, 1)) {
            m_bad = true;
            return 0;
        }
        return m_data[at];
    }
    uint32_t u16(uint64_t at) { return uint32_t(byte(at)) | uint32_t(byte(at + 1)) << 8; }
    uint32_t u32(uint64_t at) { return u16(at) | u16(at + 2) << 16; }
    bool bad() const { return m_bad; }

private:
    const uint8_t* m_data;
    size_t m_size;
    bool m_bad = false;
};

// The number of positions of one sub-table, from its piece order bytes at `at`.
uint64_t positions(header_reader& r, uint64_t at, int shift, int file, const material& m)
{
    const bool more_pawns = m.has_pawns && m.pawns[1] > 0;
    int pieces[8] = {}, norm[8] = {};
    for (int i = 0; i < m.num; ++i)
        pieces[i] = (r.byte(at + uint64_t(i) + 1 + (more_pawns ? 1 : 0)) >> shift) & 15;
    const int order = (r.byte(at) >> shift) & 15;
    const int order2 = more_pawns ? (r.byte(at + 1) >> shift) & 15 : 15;
    int k = norm[0] = m.has_pawns ? m.pawns[0] : m.kk_enc ? 2 : 3;
    if (more_pawns) {
        norm[k] = m.pawns[1];
        k += norm[k];
    }
    for (int i = k; i < m.num; i += norm[i])
        for (int j = i; j < m.num && pieces[j] == pieces[i]; ++j)
            ++norm[i];
    int n = 64 - k;
    uint64_t f = 1;
    for (int i = 0; (k < m.num || i == order || i == order2) && i < 16; ++i) {
        if (i == order) {
            f *= m.has_pawns ? pawn_factor(norm[0], file) : m.kk_enc ? 462 : 31332;
        } else if (i == order2) {
            f *= subfactor(uint64_t(norm[norm[0]]), uint64_t(48 - norm[0]));
        } else {
            if (k >= m.num || norm[k] <= 0)
                return 0;
            f *= subfactor(uint64_t(norm[k]), uint64_t(n));
            n -= norm[k];
            k += norm[k];
        }
    }
    return f;
}

struct pairs_sizes {
    uint64_t index = 0, blocks = 0, data = 0;
};

// Reads one sub-table's compression header at `at` and moves past it.
bool read_pairs(header_reader& r, uint64_t& at, uint64_t table_positions, pairs_sizes& sizes, uint8_t& flags)
{
    flags = r.byte(at);
    if (flags & 0x80) {
        at += 2;
        return !r.bad();
    }
    const int block_size = r.byte(at + 1);
    const int index_bits = r.byte(at + 2);
    const uint64_t real_blocks = r.u32(at + 4);
    const uint64_t blocks = real_blocks + r.byte(at + 3);
    const int max_len = r.byte(at + 8), min_len = r.byte(at + 9);
    const int h = max_len - min_len + 1;
    if (h < 1 || block_size > 32 || index_bits > 62)
        return false;
    const uint64_t symbols = r.u16(at + 10 + 2 * uint64_t(h));
    at += 12 + 2 * uint64_t(h) + 3 * symbols + (symbols & 1);
    sizes.index = 6 * ((table_positions + (uint64_t(1) << index_bits) - 1) >> index_bits);
    sizes.blocks = 2 * blocks;
    sizes.data = real_blocks << block_size;
    return !r.bad();
}

}  // namespace

uint64_t syzygy_table_bytes_needed(const uint8_t* head, size_t head_size, const char* name, bool dtz)
{
    material m;
    if (!parse_name(name, m))
        return 0;
    header_reader r(head, head_size);
    if (r.u32(0) != (dtz ? 0xa50c66d7u : 0x5d23e871u))
        return 0;
    const bool split = !dtz && (r.byte(4) & 1);
    const int tables = m.has_pawns ? 4 : 1;
    const int sides = split ? 2 : 1;
    uint64_t at = 5;
    uint64_t table_positions[4][2] = {};
    for (int t = 0; t < tables; ++t) {
        for (int s = 0; s < sides; ++s)
            table_positions[t][s] = positions(r, at, s * 4, t, m);
        at += uint64_t(m.num) + 1 + (m.has_pawns && m.pawns[1] ? 1 : 0);
    }
    at += at & 1;
    pairs_sizes sizes[4][2];
    uint8_t dtz_flags[4] = {};
    for (int t = 0; t < tables; ++t)
        for (int s = 0; s < sides; ++s) {
            uint8_t flags = 0;
            if (!read_pairs(r, at, table_positions[t][s], sizes[t][s], flags))
                return 0;
            if (s == 0)
                dtz_flags[t] = flags;
        }
    if (dtz) {
        for (int t = 0; t < tables; ++t) {
            if (!(dtz_flags[t] & 2))
                continue;
            if (!(dtz_flags[t] & 16)) {
                for (int i = 0; i < 4; ++i)
                    at += 1 + uint64_t(r.byte(at));
            } else {
                at += at & 1;
                for (int i = 0; i < 4; ++i)
                    at += 2 + 2 * uint64_t(r.u16(at));
            }
        }
        at += at & 1;
    }
    if (r.bad() || !r.has(0, at))
        return 0;
    for (int t = 0; t < tables; ++t)
        for (int s = 0; s < sides; ++s)
            at += sizes[t][s].index;
    for (int t = 0; t < tables; ++t)
        for (int s = 0; s < sides; ++s)
            at += sizes[t][s].blocks;
    for (int t = 0; t < tables; ++t)
        for (int s = 0; s < sides; ++s) {
            at = (at + 63) & ~uint64_t(63);
            at += sizes[t][s].data;
        }
    return at;
}

bool syzygy_table_file_whole(const char* path, const char* file_name, uint64_t& size, uint64_t& needed)
{
    size = needed = 0;
    const size_t length = std::strlen(file_name);
    if (length < 6 || length > 5 + 16)
        return true;
    const char* suffix = file_name + length - 5;
    const bool dtz = std::strcmp(suffix, ".rtbz") == 0;
    if (!dtz && std::strcmp(suffix, ".rtbw") != 0)
        return true;
    char name[24];
    std::memcpy(name, file_name, length - 5);
    name[length - 5] = 0;
    std::FILE* f = std::fopen(path, "rb");
    if (!f)
        return false;
    // The header: at most 8 sub-tables of up to 4096 symbols each, and the maps.
    static constexpr size_t head_capacity = 1 << 18;
    uint8_t* head = new uint8_t[head_capacity];
    const size_t read = std::fread(head, 1, head_capacity, f);
    std::fclose(f);
    // ftell counts in a long, 32 bits on Windows: the larger tables exceed it.
    std::error_code error;
    const uintmax_t length_on_disk = std::filesystem::file_size(std::filesystem::path(path), error);
    size = error ? 0 : uint64_t(length_on_disk);
    needed = syzygy_table_bytes_needed(head, read, name, dtz);
    delete[] head;
    return needed > 0 && needed <= size;
}

}  // namespace orvane
