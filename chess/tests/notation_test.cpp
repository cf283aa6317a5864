/*
 * Checks move notation in both directions. Every legal move's SAN is compared with a reference
 * fixture, and SAN and coordinate text are read back into moves. The tests also probe the lenient
 * reader's accepted spellings, where its cursor stops, the coordinate reader's flag filling and
 * the check and mate marks. The helpers wrap board methods, and reference_key rewrites a move into
 * the fixture's key format so whole positions compare as maps.
 */
#include "chess/board.h"
#include "chess/move_iterator.h"
#include "chess/tests/chess_test_util.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>
#include <string>

using namespace orvane;

namespace {

// move_to_san fills the buffer and its return value is used as the length of the written text; 32
// bytes is the room given for one SAN.
std::string san_of(const board& b, move m)
{
    char text[32];
    return std::string(text, b.move_to_san(text, m));
}

// The fixture's key: from and to squares, castling as the king onto its rook.
std::string reference_key(const board& b, move m)
{
    // Castling moves are coded with the king's destination, but the fixture names the rook's
    // square instead, so only castling rewrites the target.
    int to = move_to(m);
    if (m & move_castling) {
        int us = b.side;
        // The low nibble of the side's castling byte holds the short-side rook and the high nibble
        // the long-side one, each as file plus one; a target on files e to h means short castling.
        int nibble = file_of(to) >= 4 ? b.castling[us] & 15 : b.castling[us] >> 4;
        // Keep the king's rank (from & 56) and add the rook's file. Example: e1g1 with right K has
        // low nibble 8, so to = 56 + 8 - 1 = 63, which is h1.
        to = (move_from(m) & 56) + nibble - 1;
    }
    std::string key;
    // Rows count from the top (row 0 is rank 8), so square 60 gives file 4 ('e') and row 7 ('1').
    key += char('a' + file_of(move_from(m)));
    key += char('8' - row_of(move_from(m)));
    key += char('a' + file_of(to));
    key += char('8' - row_of(to));
    // The promotion piece type indexes the lowercase letter string; the leading space at index 0
    // is never used because of this test.
    if (move_promotion(m))
        key += " pnbrqk"[move_promotion(m)];
    return key;
}

// san_to_move advances the cursor past the text it consumed; the helper hands that position back
// through end when asked.
move read_san(const board& b, const char* text, const char** end = nullptr)
{
    const char* cursor = text;
    move m = b.san_to_move(&cursor);
    if (end)
        *end = cursor;
    return m;
}

}  // namespace

// Every legal move of about 2400 positions (random games from the usual test
// positions, Chess960 among them) against the SAN that chessops writes; each SAN and
// each coordinate text must read back to the same move.
TEST(notation, san_matches_reference_and_reads_back)
{
    // ORVANE_TEST_DATA is a string literal joined with the file name. Each line holds a FEN, then
    // tab-separated pairs of the form "key SAN".
    std::ifstream in(ORVANE_TEST_DATA "/san_reference.txt");
    ASSERT_TRUE(in) << "missing san_reference.txt";
    std::string line;
    int positions = 0;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string fen;
        std::getline(fields, fen, '\t');
        std::map<std::string, std::string> expected;
        // Split each pair at its first space: the key before it, the expected SAN after it.
        for (std::string pair; std::getline(fields, pair, '\t');)
            expected[pair.substr(0, pair.find(' '))] = pair.substr(pair.find(' ') + 1);
        board b;
        // A null return from set_fen means the FEN was refused.
        ASSERT_NE(b.set_fen(fen.c_str()), nullptr) << fen;
        ++positions;

        std::map<std::string, std::string> actual;
        move_iterator it;
        it.init(b);
        for (move m; (m = it.next()) != 0;) {
            std::string san = san_of(b, m);
            // Keying by the fixture's format makes the comparison at the end independent of
            // generation order, and it catches both missing and extra moves.
            actual[reference_key(b, m)] = san;
            const char* end = nullptr;
            EXPECT_EQ(read_san(b, san.c_str(), &end), m) << fen << " " << san;
            // The SAN must be consumed to its terminator, with nothing left unread.
            EXPECT_EQ(*end, 0) << fen << " " << san;
            std::string coord = coord_of(b, m);
            EXPECT_EQ(read_coord(b, coord.c_str()), m) << fen << " " << coord;
            // The SAN reader must also accept plain coordinate text and give the same move.
            EXPECT_EQ(read_san(b, coord.c_str()), m) << fen << " " << coord;
        }
        ASSERT_EQ(actual, expected) << fen;
    }
    // Guards against a fixture that opened but held few or no lines.
    EXPECT_GT(positions, 1000);
}

// Each spelling must resolve to the move whose canonical SAN is listed; a null entry means the
// reader must refuse the text.
TEST(notation, lenient_reader_aliases)
{
    struct alias_case {
        const char* fen;
        const char* text;
        const char* expected_san;  // null: no move
    };
    const alias_case cases[] = {
        {"4k3/4P3/8/8/8/8/8/4K3 w - - 0 1", "e8=Q", nullptr},  // the king blocks
        {"2k5/4P3/8/8/8/8/8/4K3 w - - 0 1", "e8=Q", "e8=Q+"},
        {"2k5/4P3/8/8/8/8/8/4K3 w - - 0 1", "e8Q", "e8=Q+"},
        {"2k5/4P3/8/8/8/8/8/4K3 w - - 0 1", "e8q", "e8=Q+"},
        {"2k5/4P3/8/8/8/8/8/4K3 w - - 0 1", "e7e8n", "e8=N"},
        {"2k5/4P3/8/8/8/8/8/4K3 w - - 0 1", "e8", nullptr},
        {"4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 1", "exd6", "exd6"},
        {"4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 1", "ed6", "exd6"},
        {"4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 1", "e5d6", "exd6"},
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", "e2e4", "e4"},
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", "e2-e4", "e4"},
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", "g1f3", "Nf3"},
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", "Pe4", "e4"},
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", "e5", nullptr},
        // Standard chess: king moves and O-O all mean castling; the digit zero does not.
        {"4k3/8/8/8/8/8/8/4K2R w K - 0 1", "O-O", "O-O"},
        {"4k3/8/8/8/8/8/8/4K2R w K - 0 1", "o-o", "O-O"},
        {"4k3/8/8/8/8/8/8/4K2R w K - 0 1", "OO", "O-O"},
        {"4k3/8/8/8/8/8/8/4K2R w K - 0 1", "Kg1", "O-O"},
        {"4k3/8/8/8/8/8/8/4K2R w K - 0 1", "Kh1", "O-O"},
        {"4k3/8/8/8/8/8/8/4K2R w K - 0 1", "e1h1", "O-O"},
        {"4k3/8/8/8/8/8/8/4K2R w K - 0 1", "Rhe1", "O-O"},
        {"4k3/8/8/8/8/8/8/4K2R w K - 0 1", "0-0", nullptr},
        {"4k3/8/8/8/8/8/8/R3K3 w Q - 0 1", "O-O-O", "O-O-O"},
        {"4k3/8/8/8/8/8/8/R3K3 w Q - 0 1", "Kc1", "O-O-O"},
        // Chess960, king on f1 and the short rook on g1: only O-O and the two
        // king-onto-rook forms.
        {"4k3/8/8/8/8/8/8/5KR1 w G - 0 1", "O-O", "O-O"},
        {"4k3/8/8/8/8/8/8/5KR1 w G - 0 1", "Kg1", "O-O"},
        {"4k3/8/8/8/8/8/8/5KR1 w G - 0 1", "f1g1", "O-O"},
        {"4k3/8/8/8/8/8/8/5KR1 w G - 0 1", "Rf1", "O-O"},
        {"4k3/8/8/8/8/8/8/5K1R w H - 0 1", "Kg1", "Kg1"},
        {"4k3/8/8/8/8/8/8/5K1R w H - 0 1", "Kh1", "O-O"},
        // Check marks are read and ignored.
        {"2k5/4P3/8/8/8/8/8/4K3 w - - 0 1", "e8=Q+", "e8=Q+"},
        {"2k5/4P3/8/8/8/8/8/4K3 w - - 0 1", "e8=Q++", "e8=Q+"},
        {"2k5/4P3/8/8/8/8/8/4K3 w - - 0 1", "e8=Q#", "e8=Q+"},
        {"2k5/4P3/8/8/8/8/8/4K3 w - - 0 1", "e8=Q+#", "e8=Q+"},
        // Ambiguous text is refused.
        {"4k3/8/8/3N4/8/8/8/3NK3 w - - 0 1", "Nc3", nullptr},
        {"4k3/8/8/3N4/8/8/8/3NK3 w - - 0 1", "N1c3", "N1c3"},
        {"4k3/8/8/3N4/8/8/8/3NK3 w - - 0 1", "Ndc3", nullptr},
    };
    for (const alias_case& c : cases) {
        board b = from_fen(c.fen);
        const char* end = nullptr;
        move m = read_san(b, c.text, &end);
        // A refusal must return 0 and leave the cursor exactly at the start of the text.
        if (!c.expected_san) {
            EXPECT_EQ(m, 0u) << c.fen << " " << c.text;
            EXPECT_EQ(end, c.text) << "the cursor moved on failure: " << c.text;
            continue;
        }
        ASSERT_NE(m, 0u) << c.fen << " " << c.text;
        // The alias is checked by writing the found move back as SAN, so it must resolve to the
        // same move as the canonical form.
        EXPECT_EQ(san_of(b, m), c.expected_san) << c.fen << " " << c.text;
        EXPECT_EQ(*end, 0) << c.text;
    }
}

TEST(notation, cursor_positions)
{
    board b = from_fen("r3k3/8/8/8/8/8/8/R3K3 w Qq - 0 1");
    const char* end = nullptr;
    // The SAN reader leaves a following check mark after castling letters for the
    // caller; the coordinate reader stops right after the last O.
    const char* text = "O-O-O+ next";
    ASSERT_NE(read_san(b, text, &end), 0u);
    EXPECT_STREQ(end, "+ next");
    ASSERT_NE(read_coord(b, text, &end), 0u);
    EXPECT_STREQ(end, "+ next");
    // After a piece move, the reader stops at the space, leaving the next move for the caller.
    ASSERT_NE(read_san(b, "Kd1 Kd8", &end), 0u);
    EXPECT_STREQ(end, " Kd8");
    ASSERT_NE(read_coord(b, "e1d1 e8d8", &end), 0u);
    EXPECT_STREQ(end, " e8d8");
}

// The coordinate reader fills in the capture, en passant and castling flags from the position. It
// accepts castling as king to destination, king onto rook or O-O, and refuses bad or impossible
// text without moving the cursor.
TEST(notation, coordinate_reader_flags_and_castling)
{
    struct coord_case {
        const char* fen;
        const char* text;
        move expected;
    };
    // Standard short castling is coded from e1 (60) to g1 (62) with the castling flag.
    const move short_white = make_move_code(60, 62, move_castling);
    const coord_case cases[] = {
        {"4k3/8/8/8/8/8/8/4K2R w K - 0 1", "e1g1", short_white},
        {"4k3/8/8/8/8/8/8/4K2R w K - 0 1", "e1h1", short_white},
        {"4k3/8/8/8/8/8/8/4K2R w K - 0 1", "O-O", short_white},
        {"4k3/8/8/8/8/8/8/4K2R w - - 0 1", "e1g1", 0},  // no right
        {"4k3/8/8/8/8/8/8/4K2R w K - 0 1", "0-0", 0},
        {"4k3/8/8/8/8/8/8/5KR1 w G - 0 1", "f1g1", make_move_code(61, 62, move_castling)},
        {"4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 1", "e5d6", make_move_code(28, 19, move_en_passant)},
        {"4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 1", "e5d6q", make_move_code(28, 19, move_en_passant)},
        {"3r3k/4P3/8/8/8/8/8/4K3 w - - 0 1", "e7d8n", make_move_code(12, 3, move_capture | move(knight) << 12)},
        {"3r3k/4P3/8/8/8/8/8/4K3 w - - 0 1", "e7e8Q", make_move_code(12, 4, move(queen) << 12)},
        {"3r3k/4P3/8/8/8/8/8/4K3 w - - 0 1", "E7e8", 0},
        {"3r3k/4P3/8/8/8/8/8/4K3 w - - 0 1", "e7e9", 0},
        {"3r3k/4P3/8/8/8/8/8/4K3 w - - 0 1", "a8a8", 0},
        {"3r3k/4P3/8/8/8/8/8/4K3 w - - 0 1", "e7e7", 0},
    };
    // The cases show that a promotion letter on a non-promotion (e5d6q) is dropped and an
    // uppercase promotion letter is accepted. An uppercase file, rank 9, a from square with no
    // piece of the mover, and a null move are all refused.
    for (const coord_case& c : cases) {
        board b = from_fen(c.fen);
        const char* end = nullptr;
        EXPECT_EQ(read_coord(b, c.text, &end), c.expected) << c.fen << " " << c.text;
        if (!c.expected) {
            EXPECT_EQ(end, c.text) << "the cursor moved on failure: " << c.text;
        }
    }

    // coord_of writes standard castling as the king's destination, e1g1. In the wide position it
    // writes the code to c1 (58) as king onto rook, e1b1. The null move is written as 0000 in
    // coordinates and as ... in SAN.
    board standard = from_fen("4k3/8/8/8/8/8/8/4K2R w K - 0 1");
    EXPECT_EQ(coord_of(standard, short_white), "e1g1");
    board chess960 = from_fen("4k3/8/8/8/8/8/8/5KR1 w G - 0 1");
    EXPECT_EQ(coord_of(chess960, make_move_code(61, 62, move_castling)), "f1g1");
    board chess960_wide = from_fen("1r2k3/8/8/8/8/8/8/1R2K3 w Bb - 0 1");
    EXPECT_EQ(coord_of(chess960_wide, make_move_code(60, 58, move_castling)), "e1b1");
    EXPECT_EQ(coord_of(standard, null_move), "0000");
    EXPECT_EQ(san_of(standard, null_move), "...");
}

TEST(notation, check_and_mate_marks)
{
    struct mark_case {
        const char* fen;
        const char* text;
        const char* san;
    };
    const mark_case cases[] = {
        {"rnbqkbnr/pppp1ppp/8/4p3/6P1/5P2/PPPPP2P/RNBQKBNR b KQkq - 0 2", "d8h4", "Qh4#"},
        // The rook uncovers its bishop's diagonal.
        {"7k/8/8/8/8/8/1R6/B3K3 w - - 0 1", "b2b7", "Rb7+"},
        // En passant removes the last blocker between a rook and the king.
        {"8/8/8/1R1pP2k/8/8/8/4K3 w - d6 0 1", "e5d6", "exd6+"},
        // Castling that checks with the rook.
        {"5k2/8/8/8/8/8/8/4K2R w K - 0 1", "e1g1", "O-O+"},
    };
    // The marks come from move_to_san itself; is_legal is asserted first so that a misread move
    // cannot pass by chance.
    for (const mark_case& c : cases) {
        board b = from_fen(c.fen);
        move m = read_coord(b, c.text);
        ASSERT_TRUE(b.is_legal(m)) << c.fen << " " << c.text;
        EXPECT_EQ(san_of(b, m), c.san) << c.fen;
    }
}
