/*
 * Tests the EPD line reader. After the four FEN fields, semicolon-ended operations fill the
 * record's id, bm and am texts, and hmvc and fmvn set the clocks, while operations such as c0 and
 * acd are read past. parse_epd feeds a std::string to parse and copies back the error text. The
 * tests cover what is kept of the line, the two refusal messages, and is_solution, which checks a
 * move against the bm and am lists.
 */
#include "chess/epd_record.h"
#include "chess_test_util.h"

#include <gtest/gtest.h>

#include <string>

using namespace orvane;

namespace {

// The message is copied whether or not parse succeeded; callers only read it after a false return.
bool parse_epd(epd_record& r, const std::string& text, std::string* error = nullptr)
{
    tessel::string message;
    bool ok = r.parse(text.data(), text.data() + text.size(), &message);
    if (error)
        *error = message.c_str();
    return ok;
}

// No clock fields here: only the hmvc and fmvn operations set them, and without those the clocks
// stay at 0 and 1.
const char* const start_fields = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -";

TEST(epd_record, reads_the_operations_it_knows)
{
    struct row {
        const char* ops;
        const char* id;
        const char* bm;
        const char* am;
        int halfmove;
        int fullmove;
    };
    // Quotes are stripped with their \" escapes undone, an unquoted id keeps inner blanks but
    // loses trailing ones, bm's comma is dropped so the moves are left with one blank between
    // them, 0-0 is read as O-O, and clocks that are not numbers keep their defaults.
    const row rows[] = {
        {" bm Nf3, Nc3; id \"a \\\"q\\\" b\";", "a \"q\" b", "Nf3 Nc3", "", 0, 1},
        {" id abc def  ; am e4;", "abc def", "", "e4", 0, 1},
        {" hmvc 12; fmvn 30;", "", "", "", 12, 30},
        {" hmvc x; fmvn y;", "", "", "", 0, 1},
        {" c0 \"comment\"; bm 0-0; acd 12;", "", "O-O", "", 0, 1},
        {"\r\n", "", "", "", 0, 1},
    };
    for (const row& r : rows) {
        epd_record record;
        std::string line = std::string(start_fields) + r.ops;
        std::string error;
        ASSERT_TRUE(parse_epd(record, line, &error)) << line << ": " << error;
        EXPECT_STREQ(record.id.c_str(), r.id) << line;
        EXPECT_STREQ(record.bm.c_str(), r.bm) << line;
        EXPECT_STREQ(record.am.c_str(), r.am) << line;
        EXPECT_EQ(record.position.halfmove_clock, r.halfmove) << line;
        EXPECT_EQ(record.position.fullmove_number, r.fullmove) << line;
    }
}

TEST(epd_record, keeps_the_line_without_its_break)
{
    epd_record a, b;
    std::string line = std::string(start_fields) + " bm e4;";
    // A trailing CRLF and a leading UTF-8 byte order mark are both left out of the kept line, and
    // both inputs give the same position.
    ASSERT_TRUE(parse_epd(a, line + "\r\n"));
    ASSERT_TRUE(parse_epd(b, "\xEF\xBB\xBF" + line));
    EXPECT_EQ(std::string(a.line.c_str()), line);
    EXPECT_EQ(std::string(b.line.c_str()), line);
    EXPECT_TRUE(a.position.same_position(b.position));
    EXPECT_STREQ(b.bm.c_str(), "e4");
}

TEST(epd_record, failures)
{
    epd_record record;
    std::string error;
    EXPECT_FALSE(parse_epd(record, "not a position bm e4;", &error));
    EXPECT_EQ(error, "invalid FEN");
    // The same record is reused across these calls, so this shows what a failure leaves: the id
    // read before the bad acd value stays, and bm is empty.
    EXPECT_FALSE(parse_epd(record, std::string(start_fields) + " id \"x\"; acd 1.5;", &error));
    EXPECT_EQ(error, "invalid token");
    EXPECT_STREQ(record.id.c_str(), "x");
    EXPECT_TRUE(record.bm.is_empty());
    EXPECT_FALSE(parse_epd(record, std::string(start_fields) + " bm e4 @;", &error));
    EXPECT_EQ(error, "invalid token");
}

TEST(epd_record, solutions)
{
    epd_record record;
    board start = from_fen("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1");
    move e4 = read_coord(start, "e2e4"), d4 = read_coord(start, "d2d4"), c4 = read_coord(start, "c2c4");
    ASSERT_TRUE(parse_epd(record, std::string(start_fields) + " bm e4; am d4;"));
    EXPECT_TRUE(record.is_solution(e4));
    EXPECT_FALSE(record.is_solution(d4));
    EXPECT_FALSE(record.is_solution(c4));
    ASSERT_TRUE(parse_epd(record, std::string(start_fields) + " am d4;"));
    // With only am, every move it does not list counts; with neither list (the bare fields below),
    // any move counts.
    EXPECT_TRUE(record.is_solution(c4));
    EXPECT_FALSE(record.is_solution(d4));
    // The walk stops at the first text that is no legal move.
    ASSERT_TRUE(parse_epd(record, std::string(start_fields) + " bm e4 Ke3 d4;"));
    EXPECT_TRUE(record.is_solution(e4));
    EXPECT_FALSE(record.is_solution(d4));
    ASSERT_TRUE(parse_epd(record, std::string(start_fields)));
    EXPECT_TRUE(record.is_solution(c4));

    // 0-0 in bm matches the king's own two-square move e1g1, not a move given by the rook's
    // square.
    board castle = from_fen("4k3/8/8/8/8/8/8/4K2R w K - 0 1");
    ASSERT_TRUE(parse_epd(record, "4k3/8/8/8/8/8/8/4K2R w K - bm 0-0;"));
    EXPECT_TRUE(record.is_solution(read_coord(castle, "e1g1")));
}

}  // namespace
