#include "chess/board.h"
#include "chess/perft.h"
#include "chess/tests/chess_test_util.h"

#include <gtest/gtest.h>

#include <string>

using namespace orvane;

TEST(fen, round_trips)
{
    struct fen_case {
        const char* in;
        const char* shredder;  // written with x_fen false
        const char* xfen;      // written with x_fen true
    };
    const fen_case cases[] = {
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", nullptr, nullptr},
        {"r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R b Kq - 17 42", nullptr, nullptr},
        // No black pawn can take on e3: the square is dropped.
        {"rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1",
         "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq - 0 1", nullptr},
        {"rnbqkbnr/ppp1p1pp/8/3pPp2/8/8/PPPP1PPP/RNBQKBNR w KQkq f6 0 3", nullptr, nullptr},
        // Chess960: king on b1, rooks on a1 and h1.
        {"rk5r/8/8/8/8/8/8/RK5R w HAha - 0 1", "rk5r/8/8/8/8/8/8/RK5R w HAha - 0 1",
         "rk5r/8/8/8/8/8/8/RK5R w KQkq - 0 1"},
        // A second rook on g1 holds the short right: only its file names it.
        {"rk5r/8/8/8/8/8/8/RK4RR w GA - 0 1", "rk5r/8/8/8/8/8/8/RK4RR w GA - 0 1",
         "rk5r/8/8/8/8/8/8/RK4RR w GQ - 0 1"},
        {"bqnb1rkr/pp3ppp/3ppn2/2p5/5P2/P2P4/NPP1P1PP/BQ1BNRKR w HFhf - 2 9", nullptr,
         "bqnb1rkr/pp3ppp/3ppn2/2p5/5P2/P2P4/NPP1P1PP/BQ1BNRKR w KQkq - 2 9"},
        // Leading blanks, several blanks and tabs between fields.
        {"  8/8/8/8/8/8/8/K6k \t w  -   -  3   9", "8/8/8/8/8/8/8/K6k w - - 3 9", nullptr},
        // Missing trailing fields take their defaults; full-move 0 reads as 1.
        {"8/8/8/8/8/8/8/K6k", "8/8/8/8/8/8/8/K6k w - - 0 1", nullptr},
        {"8/8/8/8/8/8/8/K6k b", "8/8/8/8/8/8/8/K6k b - - 0 1", nullptr},
        {"8/8/8/8/8/8/8/K6k w - - 5 0", "8/8/8/8/8/8/8/K6k w - - 5 1", nullptr},
        // The clock is not cut to eight bits.
        {"8/8/8/8/8/8/8/K6k w - - 300 1", nullptr, nullptr},
        {"8/8/8/8/8/8/8/K6k w - - 99999999999 99999999999", "8/8/8/8/8/8/8/K6k w - - 65535 2147483647", nullptr},
        // A dash as the last castling byte removes every right.
        {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq- - 0 1", "r3k2r/8/8/8/8/8/8/R3K2R w - - 0 1", nullptr},
        // Castling letters past the h-file name no rook and are ignored.
        {"r3k2r/8/8/8/8/8/8/R3K2R w KQkqIp - 0 1", "r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", nullptr},
        // An en passant file without a rank is left unread.
        {"8/8/8/8/8/8/8/K6k w - e 0 1", "8/8/8/8/8/8/8/K6k w - - 0 1", nullptr},
    };
    for (const fen_case& c : cases) {
        board b = from_fen(c.in);
        std::string shredder = c.shredder ? c.shredder : c.in;
        std::string xfen = c.xfen ? c.xfen : shredder;
        EXPECT_EQ(fen_of(b, false), shredder) << c.in;
        EXPECT_EQ(fen_of(b, true), xfen) << c.in;
        board again = from_fen(shredder.c_str());
        EXPECT_TRUE(again.same_position(b)) << c.in;
        again = from_fen(xfen.c_str());
        EXPECT_TRUE(again.same_position(b)) << c.in;
    }
}

TEST(fen, castling_letters_pick_rooks)
{
    // K takes the outer of two rooks; the inner rook's file takes the inner one,
    // unless K also names that side.
    EXPECT_EQ(from_fen("4k3/8/8/8/8/8/8/1R2K1RR w K - 0 1").castling[white], 0x08);
    EXPECT_EQ(from_fen("4k3/8/8/8/8/8/8/1R2K1RR w G - 0 1").castling[white], 0x07);
    EXPECT_EQ(from_fen("4k3/8/8/8/8/8/8/1R2K1RR w QG - 0 1").castling[white], 0x27);
    EXPECT_EQ(from_fen("4k3/8/8/8/8/8/8/1R2K1RR w KG - 0 1").castling[white], 0x08);
    EXPECT_EQ(from_fen("4k3/8/8/8/8/8/8/1R2K1RR w B - 0 1").castling[white], 0x20);
    // A letter with no rook behind it is ignored.
    EXPECT_EQ(from_fen("4k3/8/8/8/8/8/8/4K3 w KQ - 0 1").castling[white], 0);
    EXPECT_EQ(from_fen("r3k2r/8/8/8/8/8/8/4K3 w kq - 0 1").castling[black], 0x18);
}

// The order of the castling letters does not change the position: a letter of one
// colour or side never changes how another colour's or side's file letter reads.
TEST(fen, castling_letters_read_alike_in_any_order)
{
    struct order_case {
        const char* placement;
        const char* letters[3];
        uint8_t white_rights, black_rights;
    };
    const order_case cases[] = {
        // Black's short right on the inner d8 rook, beside White's outermost h1 rook.
        {"1k1r3r/2pp1Pb1/4qQp1/pB6/1p2PB2/7P/nPP2P1P/1R2K2R", {"dK", "Kd", "Hd"}, 0x08, 0x04},
        // White's inner short rook g1 and outermost long rook b1, written X-FEN style.
        {"4k3/8/8/8/8/8/8/1R2K1RR", {"GQ", "QG", "GB"}, 0x27, 0},
        // Both sides of both colours, with an inner rook named on each colour's long side.
        {"rr2k2r/8/8/8/8/8/8/RR2K2R", {"KBkb", "bkBK", "HBhb"}, 0x28, 0x28},
        // K and the inner rook's file on the same side: K's outermost rook either way.
        {"4k3/8/8/8/8/8/8/1R2K1RR", {"KG", "GK", "H"}, 0x08, 0},
    };
    for (const order_case& c : cases) {
        std::string written;
        for (const char* letters : c.letters) {
            const std::string fen = std::string(c.placement) + " w " + letters + " - 2 9";
            const board b = from_fen(fen.c_str());
            EXPECT_EQ(b.castling[white], c.white_rights) << fen;
            EXPECT_EQ(b.castling[black], c.black_rights) << fen;
            // What is written reads back as the same rights.
            for (bool x_fen : {false, true}) {
                const std::string out = fen_of(b, x_fen);
                const board again = from_fen(out.c_str());
                EXPECT_EQ(again.castling[white], c.white_rights) << out;
                EXPECT_EQ(again.castling[black], c.black_rights) << out;
            }
            if (written.empty())
                written = fen_of(b, true);
            EXPECT_EQ(fen_of(b, true), written) << fen;
        }
    }
    // The position the fuzzer found: the black right on d8 counts in the move paths.
    const board found = from_fen("1k1r3r/2pp1Pb1/4qQp1/pB6/1p2PB2/7P/nPP2P1P/1R2K2R w Kd - 2 9");
    EXPECT_EQ(perft(found, 3), 89945u);
}

TEST(fen, readers_position_and_refusals)
{
    // An EPD line: the reader stops after the fields it knows.
    board b;
    const char* epd = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - bm e4; id \"x\";";
    const char* end = b.set_fen(epd);
    ASSERT_NE(end, nullptr);
    EXPECT_STREQ(end, "bm e4; id \"x\";");
    // A line feed ends the fields after the placement.
    end = b.set_fen("8/8/8/8/8/8/8/K6k b\nKQ - 0 1");
    ASSERT_NE(end, nullptr);
    EXPECT_STREQ(end, "\nKQ - 0 1");
    EXPECT_EQ(b.side, black);

    const char* refused[] = {
        "8/8/8/8\n/8/8/8/K6k w - - 0 1",  // a line feed inside the placement
        "8/8/8/8/8/8/8/K5k9 w",            // no such digit
        "8/8/8/8/8/8/8/K6x w",             // no such piece
        "8p/8/8/8/8/8/8/K6k w",            // a row longer than eight files
        "44p/8/8/8/8/8/8/K6k w",
        "9/8/8/8/8/8/8/K6k w",
        "k7/8/8/8/8/8/8/R5K1 w - - 0 1",   // White to move could take the king
        "8/8/8/8/8/8/8/7k w - - 0 1",      // no white king
        "8/8/8/8/8/8/8/K7 w - - 0 1",      // no black king
        "8/8/8/8/8/8/8/8 w - - 0 1",
        "",
    };
    for (const char* fen : refused) {
        board r;
        EXPECT_EQ(r.set_fen(fen), nullptr) << fen;
    }
}

// A FEN without a king never puts one onto a square another piece holds; with
// keep_king_squares the previous king is kept only on a square that is still free.
TEST(fen, kingless_placement)
{
    board b = from_fen("4k3/8/8/8/8/8/8/4K3 w - - 0 1");
    EXPECT_EQ(b.set_fen("4k3/8/8/8/8/8/8/4R3 b - - 0 1"), nullptr);
    board kept = from_fen("4k3/8/8/8/8/8/8/K7 w - - 0 1");
    ASSERT_NE(kept.set_fen("4k3/8/8/8/8/8/8/4R3 b - - 0 1", true), nullptr);
    EXPECT_EQ(kept.king_square[white], 56);
    EXPECT_EQ(kept.squares[60], piece_code(white, rook));
    EXPECT_EQ(fen_of(kept), "4k3/8/8/8/8/8/8/K3R3 b - - 0 1");
    kept = from_fen("4k3/8/8/8/8/8/8/4K3 w - - 0 1");
    EXPECT_EQ(kept.set_fen("4k3/8/8/8/8/8/8/4R3 b - - 0 1", true), nullptr);
}
