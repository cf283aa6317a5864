// The length a Syzygy table file must have, worked out from its header as the probing
// library lays the file out: the positions of each sub-table from its piece order
// bytes, the sub-tables' compression headers, the DTZ maps, then the index tables, the
// block size tables and the data blocks, each block run aligned to 64 bytes. The file
// is read through a small window: only the header fields the lengths depend on.
#include "chess/syzygy_file_check.h"

#include <climits>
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

// Reads the little-endian fields of a header, from memory or from a file through a
// small window: the sizes depend on a few bytes of each sub-table's header, so only
// those are read, not the symbol tables between them. A read past the end marks the
// header cut.
class header_reader {
public:
    header_reader(const uint8_t* data, size_t size) : m_data(data), m_size(size) {}
    header_reader(std::FILE* file, uint64_t size) : m_size(size), m_file(file) {}
    bool has(uint64_t at, uint64_t count) const { return at <= m_size && count <= m_size - at; }
    uint8_t byte(uint64_t at)
    {
        if (!has(at, 1)) {
            m_bad = true;
            return 0;
        }
        if (!m_file)
            return m_data[at];
        if (at < m_window_at || at - m_window_at >= m_window_length) {
            m_window_at = at & ~uint64_t(window_size - 1);
            m_window_length = 0;
            // Header fields lie within the first megabytes: a long offset holds them.
            if (m_window_at > uint64_t(LONG_MAX) || std::fseek(m_file, long(m_window_at), SEEK_SET) != 0) {
                m_bad = true;
                return 0;
            }
            m_window_length = std::fread(m_window, 1, window_size, m_file);
            if (at - m_window_at >= m_window_length) {
                m_bad = true;
                return 0;
            }
        }
        return m_window[at - m_window_at];
    }
    uint32_t u16(uint64_t at) { return uint32_t(byte(at)) | uint32_t(byte(at + 1)) << 8; }
    uint32_t u32(uint64_t at) { return u16(at) | u16(at + 2) << 16; }
    bool bad() const { return m_bad; }

private:
    static constexpr size_t window_size = 256;
    const uint8_t* m_data = nullptr;
    uint64_t m_size;
    std::FILE* m_file = nullptr;
    uint8_t m_window[window_size];
    uint64_t m_window_at = 0;
    size_t m_window_length = 0;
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
    // The library keeps a table of fewer symbols than this on its stack.
    if (symbols >= 4096)
        return false;
    at += 12 + 2 * uint64_t(h) + 3 * symbols + (symbols & 1);
    sizes.index = 6 * ((table_positions + (uint64_t(1) << index_bits) - 1) >> index_bits);
    sizes.blocks = 2 * blocks;
    sizes.data = real_blocks << block_size;
    return !r.bad();
}

}  // namespace

namespace {

constexpr uint32_t wdl_magic = 0x5d23e871u;
constexpr uint32_t dtz_magic = 0xa50c66d7u;

// The offset just past the table's last data block, 0 when the header cannot be read.
uint64_t bytes_needed(header_reader& r, const material& m, bool dtz)
{
    if (r.u32(0) != (dtz ? dtz_magic : wdl_magic))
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
        // The maps from stored values to distances: four per sub-table, of bytes or of
        // 16-bit words.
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

// The material part of a file name ("KQvKR" of "KQvKR.rtbw") and its kind; false for
// any other name.
bool split_file_name(const char* file_name, char (&name)[16], bool& dtz)
{
    const size_t length = std::strlen(file_name);
    if (length < 6 || length - 5 >= sizeof name)
        return false;
    const char* suffix = file_name + length - 5;
    dtz = std::strcmp(suffix, ".rtbz") == 0;
    if (!dtz && std::strcmp(suffix, ".rtbw") != 0)
        return false;
    std::memcpy(name, file_name, length - 5);
    name[length - 5] = 0;
    return true;
}

}  // namespace

uint64_t syzygy_table_bytes_needed(const uint8_t* head, size_t head_size, const char* name, bool dtz)
{
    material m;
    if (!parse_name(name, m))
        return 0;
    header_reader r(head, head_size);
    return bytes_needed(r, m, dtz);
}

bool syzygy_table_name_opened(const char* name)
{
    material m;
    if (!parse_name(name, m) || m.num < 3)
        return false;
    // The library spells a side as K and then its pieces from the queen down to the
    // pawns; of two sides, the one with more pieces comes first, and of two with as
    // many, the one whose pieces, compared in that spelling, are the stronger.
    static const char order[] = "KQRBNP";
    const char* v = std::strchr(name, 'v');
    const char* sides[2][2] = {{name, v}, {v + 1, name + std::strlen(name)}};
    for (const auto& side : sides) {
        if (side[0] == side[1] || *side[0] != 'K')
            return false;
        for (const char* c = side[0] + 1; c < side[1]; ++c)
            if (std::strchr(order, *c) < std::strchr(order, c[-1]))
                return false;
    }
    const ptrdiff_t first = v - name, second = sides[1][1] - sides[1][0];
    if (first != second)
        return first > second;
    for (ptrdiff_t i = 1; i < first; ++i) {
        const char* a = std::strchr(order, name[i]);
        const char* b = std::strchr(order, v[1 + i]);
        if (a != b)
            return a < b;
    }
    return true;
}

syzygy_file_report syzygy_check_table_file(const char* path, const char* file_name)
{
    syzygy_file_report report;
    char name[16];
    bool dtz = false;
    material m;
    if (!split_file_name(file_name, name, dtz) || !syzygy_table_name_opened(name) || !parse_name(name, m)) {
        report.verdict = syzygy_file_passed_by;
        report.skip = syzygy_skip_not_a_table;
        return report;
    }
    // ftell counts in a long, 32 bits on Windows: the larger tables exceed it.
    std::error_code error;
    const uintmax_t length_on_disk = std::filesystem::file_size(std::filesystem::path(path), error);
    std::FILE* f = error ? nullptr : std::fopen(path, "rb");
    if (!f) {
        report.verdict = syzygy_file_passed_by;
        report.skip = syzygy_skip_unreadable;
        return report;
    }
    report.size = uint64_t(length_on_disk);
    // The reader's window is the only buffer: stdio would read 4 KB at every seek.
    std::setvbuf(f, nullptr, _IONBF, 0);
    header_reader r(f, report.size);
    if (report.size % 64 != 16) {
        // The library refuses a table of any other length before it reads it.
        report.verdict = syzygy_file_passed_by;
        report.skip = syzygy_skip_length;
    } else if (r.u32(0) != (dtz ? dtz_magic : wdl_magic)) {
        // It maps the file, then refuses the table at its first probe.
        report.verdict = syzygy_file_passed_by;
        report.skip = syzygy_skip_magic;
    } else {
        report.needed = bytes_needed(r, m, dtz);
        report.verdict = report.needed == 0             ? syzygy_file_bad_header
                         : report.needed > report.size ? syzygy_file_short
                                                        : syzygy_file_whole;
    }
    std::fclose(f);
    return report;
}

bool syzygy_table_file_whole(const char* path, const char* file_name)
{
    const syzygy_file_verdict v = syzygy_check_table_file(path, file_name).verdict;
    return v != syzygy_file_short && v != syzygy_file_bad_header;
}

}  // namespace orvane
