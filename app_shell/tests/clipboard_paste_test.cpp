// What a pasted text is taken for: a position, EPD lines or PGN.
#include "app_shell/clipboard_paste.h"

#include <gtest/gtest.h>

#include <string>

using namespace orvane;
using tessel::text_ref;

TEST(clipboard_paste, the_decision_between_fen_epd_lines_and_pgn)
{
    const std::string start = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";
    const std::string epd1 = "r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq - bm Bb5; id \"a\";";
    const std::string epd2 = "8/8/8/4k3/8/8/4K3/8 w - - id \"b\";";
    // A single non-blank position line (with CR LF, without counters, or with EPD operations) is
    // fen. More than one non-blank line starting with a position is epd_lines, whatever follows.
    // Anything else is pgn, including text before a position and a placement without kings.
    const struct {
        const char* name;
        std::string text;
        paste_kind kind;
    } cases[] = {
        {"empty", "", paste_kind::empty},
        {"only blanks and breaks", " \r\n\t\n", paste_kind::empty},
        {"one FEN", start, paste_kind::fen},
        {"one FEN with a line break", start + "\r\n", paste_kind::fen},
        {"one FEN after blank lines", "\n  \n" + start + "\n\n", paste_kind::fen},
        {"FEN without counters", "8/8/8/4k3/8/8/4K3/8 w - -", paste_kind::fen},
        {"one EPD record", epd1, paste_kind::fen},
        {"two FEN lines", start + "\n" + start, paste_kind::epd_lines},
        {"EPD lines with CR LF and a blank line", epd1 + "\r\n\r\n" + epd2 + "\r\n", paste_kind::epd_lines},
        {"a position and then any text", start + "\nhello", paste_kind::epd_lines},
        {"PGN game", "[Event \"x\"]\n[White \"a\"]\n\n1. e4 e5 2. Nf3 *\n", paste_kind::pgn},
        {"bare move text", "1. e4 e5 2. Nf3 Nc6 *", paste_kind::pgn},
        {"prose", "hello world", paste_kind::pgn},
        {"a placement missing a king", "8/8/8/8/8/8/8/8 w - - 0 1", paste_kind::pgn},
        {"text and then a FEN", "hello\n" + start, paste_kind::pgn},
    };
    // Comparing as int lets a failure print both kinds as numbers.
    for (const auto& c : cases)
        EXPECT_EQ(int(classify_paste(text_ref::from_chars(c.text.data(), int32_t(c.text.size())))), int(c.kind))
            << c.name;
}

TEST(clipboard_paste, the_first_line_skips_blank_lines_and_stops_at_the_break)
{
    // "\r\n" and " \n" are blank lines and are skipped. The third line keeps its leading spaces
    // and ends before its "\r\n", giving "  abc def".
    const std::string text = "\r\n \n  abc def\r\nsecond";
    const text_ref line = first_line(text_ref::from_chars(text.data(), int32_t(text.size())));
    EXPECT_EQ(std::string(line.text, size_t(line.length)), "  abc def");
    EXPECT_EQ(first_line(text_ref::from_chars("", 0)).length, 0);
}
