// The Syzygy file check on every header layout the format has: win/draw/loss tables
// stored for one side or split in two, DTZ tables without maps and with maps of bytes
// or of 16-bit words, constant sub-tables, and the four file sub-tables of pawn tables
// with pawns on one side or both, from 3 to 7 men. Headers are built to the format and
// the bytes the check says they need are compared with what the kit's own loader
// (Fathom, run as fathom-table-layout) places. Then the verdicts on files: whole,
// short, a header cut, and the files the loader passes by (no table's name, a length
// it refuses, an empty file, a wrong magic number).
#include "chess/syzygy_file_check.h"
#include "framework/core/child_process.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

using namespace orvane;
namespace fs = std::filesystem;

namespace {

// One sub-table's compression header: a constant value, or blocks of symbols.
struct pairs_spec {
    bool constant = false;
    uint8_t flags = 0;  // DTZ: 2 has maps, 16 maps of 16-bit words
    uint8_t block_size = 10, index_bits = 14, padding = 1;
    uint32_t blocks = 3;
    uint8_t max_len = 9, min_len = 2;
    uint16_t symbols = 5;
};

struct layout_case {
    const char* name;  // the material, as the loader spells it
    bool dtz;
    bool split;
    uint8_t order, order2;  // the piece order nibbles (both sides alike)
    std::vector<pairs_spec> pairs;  // per file (1 or 4), then per side
    std::vector<uint16_t> map_lengths;  // DTZ: four per file whose flags have 2
};

void put16(std::vector<uint8_t>& out, uint32_t v)
{
    out.push_back(uint8_t(v));
    out.push_back(uint8_t(v >> 8));
}

void put32(std::vector<uint8_t>& out, uint32_t v)
{
    put16(out, v & 0xFFFF);
    put16(out, v >> 16);
}

// The piece bytes of one file's header: leading group first, the other side's pawns
// next when both sides have pawns, then the other pieces, like ones side by side.
std::vector<uint8_t> piece_codes(const std::string& name, bool& has_pawns, bool& more_pawns)
{
    static const std::string kinds = " PNBRQK";
    std::vector<uint8_t> white, black;
    int colour = 0;
    for (char c : name) {
        if (c == 'v') {
            colour = 8;
            continue;
        }
        (colour ? black : white).push_back(uint8_t(kinds.find(c) | colour));
    }
    auto pawns = [](const std::vector<uint8_t>& side) {
        int n = 0;
        for (uint8_t p : side)
            n += (p & 7) == 1;
        return n;
    };
    const int wp = pawns(white), bp = pawns(black);
    has_pawns = wp || bp;
    more_pawns = wp && bp;
    std::vector<uint8_t> codes, rest;
    const bool black_leads = bp && (!wp || wp > bp);
    for (const auto* side : {black_leads ? &black : &white, black_leads ? &white : &black})
        for (uint8_t p : *side)
            if ((p & 7) == 1)
                codes.push_back(p);
    for (const auto* side : {&white, &black})
        for (uint8_t p : *side)
            if ((p & 7) != 1)
                rest.push_back(p);
    std::sort(rest.begin(), rest.end());
    codes.insert(codes.end(), rest.begin(), rest.end());
    return codes;
}

std::vector<uint8_t> build_header(const layout_case& c)
{
    std::vector<uint8_t> h;
    put32(h, c.dtz ? 0xa50c66d7u : 0x5d23e871u);
    h.push_back(c.split ? 1 : 0);
    bool has_pawns = false, more_pawns = false;
    const std::vector<uint8_t> codes = piece_codes(c.name, has_pawns, more_pawns);
    const int files = has_pawns ? 4 : 1;
    for (int f = 0; f < files; ++f) {
        h.push_back(uint8_t(c.order | c.order << 4));
        if (more_pawns)
            h.push_back(uint8_t(c.order2 | c.order2 << 4));
        for (uint8_t p : codes)
            h.push_back(uint8_t(p | p << 4));
    }
    if (h.size() & 1)
        h.push_back(0);
    for (const pairs_spec& p : c.pairs) {
        if (p.constant) {
            h.push_back(uint8_t(0x80 | p.flags));
            h.push_back(2);
            continue;
        }
        h.push_back(p.flags);
        h.push_back(p.block_size);
        h.push_back(p.index_bits);
        h.push_back(p.padding);
        put32(h, p.blocks);
        h.push_back(p.max_len);
        h.push_back(p.min_len);
        for (int i = 0; i < p.max_len - p.min_len + 1; ++i)
            put16(h, uint32_t(100 - i));
        put16(h, p.symbols);
        // Every symbol a leaf: its second half is the end mark 0xFFF.
        for (int s = 0; s < p.symbols; ++s) {
            h.push_back(uint8_t(s));
            h.push_back(0xF0);
            h.push_back(0xFF);
        }
        if (p.symbols & 1)
            h.push_back(0);
    }
    if (c.dtz) {
        size_t next_map = 0;
        const size_t per_file = c.pairs.size() / size_t(files);
        for (int f = 0; f < files; ++f) {
            const uint8_t flags = c.pairs[size_t(f) * per_file].flags;
            if (!(flags & 2))
                continue;
            if (flags & 16) {
                if (h.size() & 1)
                    h.push_back(0);
                for (int i = 0; i < 4; ++i) {
                    const uint16_t n = c.map_lengths.at(next_map++);
                    put16(h, n);
                    for (uint16_t k = 0; k < n; ++k)
                        put16(h, k);
                }
            } else {
                for (int i = 0; i < 4; ++i) {
                    const uint16_t n = c.map_lengths.at(next_map++);
                    h.push_back(uint8_t(n));
                    for (uint16_t k = 0; k < n; ++k)
                        h.push_back(uint8_t(k));
                }
            }
        }
        if (h.size() & 1)
            h.push_back(0);
    }
    return h;
}

// Writes the bytes padded to the length the loader takes (16 past a multiple of 64).
void write_table(const fs::path& path, std::vector<uint8_t> bytes, uint64_t length = 0)
{
    if (length == 0)
        length = (bytes.size() + 47) / 64 * 64 + 16;
    bytes.resize(size_t(length), 0);
    std::ofstream(path.string(), std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                         std::streamsize(bytes.size()));
}

// The loader's output, read from its standard output.
class loader_run final : public tessel::child_process {
public:
    loader_run() : child_process(false) {}
    ~loader_run() override { kill(); }
    std::string out;

protected:
    void on_data(const uint8_t* bytes, int count, int pipe) override
    {
        if (pipe == 0)
            out.append(reinterpret_cast<const char*>(bytes), size_t(count));
    }
};

std::string run_layout(const std::string& folder, const std::string& name, bool dtz)
{
    loader_run run;
    const std::string arguments = "\"" + folder + "\" " + name + (dtz ? " dtz" : " wdl");
    if (!run.start(FATHOM_TABLE_LAYOUT, "", arguments.c_str()) || !run.wait_exit(60000))
        return "not run";
    if (run.exit_code() != 0)
        return "exit " + std::to_string(run.exit_code());
    std::string out = run.out;
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r'))
        out.pop_back();
    return out;
}

// The win/draw/loss file the loader registers a table by, beside a DTZ file.
std::vector<uint8_t> companion_wdl(const layout_case& c)
{
    const bool pawns = std::string(c.name).find('P') != std::string::npos;
    layout_case wdl{c.name, false, false, c.order, c.order2, std::vector<pairs_spec>(pawns ? 4 : 1), {}};
    return build_header(wdl);
}

pairs_spec wide_dtz() { return {false, 2 | 16, 12, 16, 0, 40, 12, 3, 300}; }
pairs_spec byte_dtz() { return {false, 2, 8, 12, 3, 7, 6, 1, 17}; }

}  // namespace

TEST(syzygy_file_check, header_sizes_agree_with_the_kits_loader_on_every_layout)
{
    if (std::string(FATHOM_TABLE_LAYOUT).empty())
        GTEST_SKIP() << "Fathom's source is not unpacked (scripts/install-deps.sh --test): no loader to compare with";
    const pairs_spec plain{};
    const pairs_spec big{false, 0, 20, 18, 2, 70000, 14, 3, 1500};
    const pairs_spec constant{true};
    const layout_case cases[] = {
        // Pieces only: one side stored, split, the kings-only leading group, constants.
        {"KRvKR", false, false, 0, 0, {plain}, {}},
        {"KQvKR", false, true, 0, 0, {plain, big}, {}},
        {"KRRvK", false, true, 1, 0, {constant, plain}, {}},
        {"KQRBvKN", false, true, 2, 0, {big, big}, {}},
        {"KQRvKQR", false, true, 3, 0, {plain, constant}, {}},
        // DTZ without maps, with byte maps, with 16-bit maps, constant.
        {"KQvKR", true, false, 0, 0, {plain}, {}},
        {"KRBvKN", true, false, 1, 0, {byte_dtz()}, {3, 0, 7, 255}},
        {"KRBNvKQ", true, false, 0, 0, {wide_dtz()}, {900, 1, 0, 2047}},
        {"KQQvK", true, false, 0, 0, {constant}, {}},
        // Pawns: four file sub-tables, on one side or both (a second order nibble).
        {"KPvK", false, true, 0, 0, {plain, plain, big, plain, plain, constant, plain, plain}, {}},
        {"KPPvKP", false, true, 0, 1, {plain, plain, big, plain, plain, constant, plain, plain}, {}},
        {"KRPvKB", false, false, 1, 0, {plain, big, plain, plain}, {}},
        {"KRPPvKP", false, true, 2, 0, {big, plain, plain, big, plain, plain, big, big}, {}},
        {"KRRPvKPP", false, true, 0, 2, {plain, plain, plain, plain, big, big, plain, plain}, {}},
        {"KPPPPPvK", false, false, 0, 0, {plain, plain, plain, big}, {}},
        {"KPPPvKPP", false, true, 1, 0, {big, big, plain, plain, plain, plain, big, big}, {}},
        {"KRPvKP", true, false, 0, 1, {byte_dtz(), plain, wide_dtz(), constant}, {1, 2, 3, 5, 5, 6, 7, 300}},
        {"KQRPvKPP", true, false, 2, 1, {wide_dtz(), wide_dtz(), byte_dtz(), byte_dtz()},
         {2, 0, 1, 9, 4, 4, 4, 1, 12, 0, 255, 1, 0, 0, 0, 0}},
    };
    const fs::path root = fs::path(testing::TempDir()) / "syzygy_layouts";
    int32_t n = 0;
    for (const layout_case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + (c.dtz ? ".rtbz" : ".rtbw"));
        const fs::path folder = root / std::to_string(n++);
        fs::remove_all(folder);
        fs::create_directories(folder);
        const std::vector<uint8_t> head = build_header(c);
        const uint64_t needed = syzygy_table_bytes_needed(head.data(), head.size(), c.name, c.dtz);
        ASSERT_GT(needed, 0u);
        if (c.dtz)
            write_table(folder / (std::string(c.name) + ".rtbw"), companion_wdl(c));
        write_table(folder / (std::string(c.name) + (c.dtz ? ".rtbz" : ".rtbw")), head);
        EXPECT_EQ(run_layout(folder.string(), c.name, c.dtz), std::to_string(needed));
    }
    fs::remove_all(root);
}

TEST(syzygy_file_check, names_the_loader_opens)
{
    for (const char* name : {"KQvK", "KQvKR", "KRvKR", "KRPvKP", "KPvKP", "KQRvKQ", "KRRPvKPP", "KPPPPPvK",
                             "KRBvKRN", "KNNvKB"})
        EXPECT_TRUE(syzygy_table_name_opened(name)) << name;
    for (const char* name : {"KvK", "KRvKQ", "KRQvK", "KvKQ", "KQvKRR", "KRNvKRB", "KQQQQQQvK", "KXvK", "KQ", "",
                             "KQvKvK"})
        EXPECT_FALSE(syzygy_table_name_opened(name)) << name;
}

// Each file's verdict, and that only a file shorter than its data, or one whose header
// cannot be read, fails the whole-file test.
TEST(syzygy_file_check, files_are_judged_by_what_the_loader_would_read)
{
    const fs::path folder = fs::path(testing::TempDir()) / "syzygy_verdicts";
    fs::remove_all(folder);
    fs::create_directories(folder);
    const layout_case table{"KQvKR", false, true, 0, 0, {pairs_spec{}, pairs_spec{}}, {}};
    const std::vector<uint8_t> head = build_header(table);
    const uint64_t needed = syzygy_table_bytes_needed(head.data(), head.size(), "KQvKR", false);
    ASSERT_GT(needed, 128u);
    const uint64_t whole = (needed + 47) / 64 * 64 + 16;
    std::vector<uint8_t> wrong_magic = head;
    wrong_magic[0] ^= 0xFF;
    write_table(folder / "KQvKR.rtbw", head, whole);
    write_table(folder / "KQvKR.rtbz", head, whole - 64);          // its magic is a WDL one
    write_table(folder / "KRvKQ.rtbw", head, whole);               // not a name the loader opens
    write_table(folder / "notes.rtbw", {}, 16);
    std::ofstream((folder / "KQvKB.rtbw").string(), std::ios::binary);  // empty
    write_table(folder / "KQvKN.rtbw", wrong_magic, whole);
    write_table(folder / "KQvKP.rtbw", head, whole - 1);            // a length the loader refuses
    write_table(folder / "KRvKB.rtbw", {head.begin(), head.begin() + 16}, 16);  // a header cut
    write_table(folder / "KRvKN.rtbw", head, whole - 64);           // as KQvKR's, 64 bytes short
    fs::create_directories(folder / "KBvKN.rtbw");

    const struct {
        const char* file;
        syzygy_file_verdict verdict;
        syzygy_skip_reason skip;
    } cases[] = {
        {"KQvKR.rtbw", syzygy_file_whole, syzygy_skip_none},
        {"KQvKR.rtbz", syzygy_file_passed_by, syzygy_skip_magic},
        {"KRvKQ.rtbw", syzygy_file_passed_by, syzygy_skip_not_a_table},
        {"notes.rtbw", syzygy_file_passed_by, syzygy_skip_not_a_table},
        {"KQvKB.rtbw", syzygy_file_passed_by, syzygy_skip_length},
        {"KQvKN.rtbw", syzygy_file_passed_by, syzygy_skip_magic},
        {"KQvKP.rtbw", syzygy_file_passed_by, syzygy_skip_length},
        {"KRvKB.rtbw", syzygy_file_bad_header, syzygy_skip_none},
        {"KRvKN.rtbw", syzygy_file_short, syzygy_skip_none},
        {"KBvKN.rtbw", syzygy_file_passed_by, syzygy_skip_unreadable},
        {"KQvKQ.rtbw", syzygy_file_passed_by, syzygy_skip_unreadable},  // no such file
    };
    for (const auto& c : cases) {
        const std::string path = (folder / c.file).string();
        const syzygy_file_report r = syzygy_check_table_file(path.c_str(), c.file);
        EXPECT_EQ(r.verdict, c.verdict) << c.file;
        EXPECT_EQ(r.skip, c.skip) << c.file;
        EXPECT_EQ(syzygy_table_file_whole(path.c_str(), c.file),
                  c.verdict != syzygy_file_short && c.verdict != syzygy_file_bad_header)
            << c.file;
    }
    const std::string whole_path = (folder / "KQvKR.rtbw").string();
    const syzygy_file_report kept = syzygy_check_table_file(whole_path.c_str(), "KQvKR.rtbw");
    EXPECT_EQ(kept.size, whole);
    EXPECT_EQ(kept.needed, needed);
    const std::string short_path = (folder / "KRvKN.rtbw").string();
    const syzygy_file_report cut = syzygy_check_table_file(short_path.c_str(), "KRvKN.rtbw");
    EXPECT_EQ(cut.size + 64, whole);
    EXPECT_GT(cut.needed, cut.size);
    fs::remove_all(folder);
}
