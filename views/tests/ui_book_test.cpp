// The book and tablebase dock: tablebase rows from a stand-in probe (order, texts, when
// not to probe), book rows with weights and frequencies, the zero-weight tint and the
// activation of rows.
#include "chess/opening_source.h"
#include "chess/syzygy.h"
#include "chess/tables.h"
#include "framework/graphics/colour_tables.h"
#include "framework/ui/app_base.h"
#include "framework/ui/label.h"
#include "framework/ui/listbox.h"
#include "framework/ui/window.h"
#include "framework/ui/window_backend_null.h"
#include "views/ui_book.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace orvane;
using namespace tessel;

namespace {

// Answers every root probe with the words the test sets.
class stand_in_kit final : public syzygy_kit {
public:
    // largest() reports largest_men, probes counts calls to probe_root, and words are the results
    // every root probe returns.
    int32_t largest_men = 5;
    int probes = 0;
    std::vector<uint32_t> words;

    bool init(const char*) override { return true; }
    void release() override {}
    int32_t largest() override { return largest_men; }
    int32_t wdl_file_count() override { return 1; }
    bool probe_wdl(const syzygy_position&, int32_t& value) override
    {
        value = 0;
        return true;
    }
    // Copies the words into results and ends them with syzygy_end_word. It returns the first word,
    // or 0 when there are none, and the dock then falls back to the book.
    uint32_t probe_root(const syzygy_position&, int32_t& dtz, uint32_t* results) override
    {
        ++probes;
        dtz = 1;
        for (size_t i = 0; i < words.size(); ++i)
            results[i] = words[i];
        results[words.size()] = syzygy_end_word;
        return words.empty() ? 0 : words[0];
    }
};

// A result word; squares by name.
uint32_t word(int wdl, const char* from, const char* to, int dtz)
{
    // The wdl value sits in the low bits, the destination square from bit 4, the origin square
    // from bit 10 and dtz from bit 20. Squares count from a1 = 0 along the ranks, so h1 is 7 and
    // a2 is 8.
    auto sq = [](const char* n) { return uint32_t((n[1] - '1') * 8 + (n[0] - 'a')); };
    return uint32_t(wdl) | sq(to) << 4 | sq(from) << 10 | uint32_t(dtz) << 20;
}

// A book that knows one position's moves.
class stand_in_book final : public opening_source {
public:
    std::vector<weighted_move> moves;
    bool open(const char*, int32_t, int32_t) override { return true; }
    bool close() override { return true; }
    bool is_open() const override { return true; }
    int32_t max_plies() const override { return 0; }
    int32_t randomness() const override { return 0; }
    // Appends every move and reports failure only when there are none.
    bool get_moves(const board&, array<weighted_move>& out) override
    {
        for (const weighted_move& m : moves)
            out.push(m);
        return !moves.empty();
    }
    bool next_shuffled(board&, array<move>&) override { return false; }
};

class book_fixture : public ::testing::Test {
protected:
    book_fixture() : app(nullptr, &backend)
    {
        init_chess_tables();
        build_colour_tables();
        syzygy_use_kit(&kit);
        syzygy_init("stand-in");
        dock = make_ref<ui_book>(&slot);
        // Each activation is recorded as the move's coordinates followed by 1 if it came from the
        // book or 0 if it came from the tablebase.
        dock->row_activated = delegate<void(int32_t, bool)>([this](int32_t m, bool from_book) {
            char text[8];
            board b = dock->position;
            // move_to_coord returns the end of what it wrote, so text up to that end is the move's
            // coordinates.
            activated.push_back(std::string(text, b.move_to_coord(text, move(m))) + (from_book ? " 1" : " 0"));
        });
        window_desc d;
        d.app = &app;
        d.width = 400;
        d.height = 300;
        d.default_position = 1;
        d.back_buffer = 1;
        d.root = dock.get();
        d.main_window = 1;
        win = window::create(d);
        app.frame(0.01f);
    }
    ~book_fixture() override
    {
        // The tables are freed and the kit is unhooked before the kit member itself is destroyed
        // after this body.
        syzygy_free();
        syzygy_use_kit(nullptr);
        dock.reset();
        // The window may already have been closed, so it is closed only while it still has a
        // handle.
        if (win && win->native_handle())
            win->close_window();
    }

    void show(const char* fen)
    {
        board b;
        ASSERT_NE(b.set_fen(fen), nullptr) << fen;
        dock->set_position(b);
    }
    // "SAN|second|third" per row.
    std::vector<std::string> texts() const
    {
        std::vector<std::string> out;
        for (int32_t i = 0; i < dock->row_count(); ++i) {
            char a[32], b[64], c[64];
            dock->row_texts(i, a, b, c, sizeof b);
            out.push_back(std::string(a) + "|" + b + "|" + c);
        }
        return out;
    }
    std::string title() const { return dock->title_label->text.c_str(); }

    null_window_backend backend;
    app_base app;
    stand_in_kit kit;
    strong_ref<opening_source> slot;
    strong_ref<ui_book> dock;
    window* win = nullptr;
    std::vector<std::string> activated;
};

}  // namespace

TEST_F(book_fixture, tablebase_rows_best_first_then_by_san_bytes)
{
    kit.words = {word(syzygy_draw, "h1", "h2", 0),  word(syzygy_win, "h1", "c1", 3), word(syzygy_win, "h1", "h5", 5),
                 word(syzygy_win, "h1", "b1", 3),   word(syzygy_win, "a1", "a2", 1), word(syzygy_cursed_win, "h1", "h4", 90),
                 word(syzygy_loss, "a1", "b2", 4),  word(syzygy_blessed_loss, "h1", "h3", 90)};
    show("8/4k3/8/8/8/8/8/K6R w - - 0 1");
    EXPECT_EQ(title(), "Syzygy");
    // Wins come first with the smallest DTZ first, and equal DTZ is ordered by SAN bytes, so Rb1
    // comes before Rc1. Then come the cursed win, the draw, the blessed loss and the loss. The DTZ
    // shown is one less than the word's: 3 shows as 2, and 1 as 0.
    EXPECT_EQ(texts(), (std::vector<std::string>{"Ka2|win DTZ 0|", "Rb1|win DTZ 2|", "Rc1|win DTZ 2|", "Rh5|win DTZ 4|",
                                                 "Rh4|draw (cursed win)|", "Rh2|draw|", "Rh3|draw (blessed loss)|",
                                                 "Kb2|loss DTZ 3|"}));
    // The first row is selected, and activating it hands over a1a2 as a tablebase move (0).
    EXPECT_EQ(dock->list->selected_row(), 0);
    dock->on_row_activated(0);
    EXPECT_EQ(activated, std::vector<std::string>{"a1a2 0"});
}

TEST_F(book_fixture, no_probe_with_castling_rights_or_too_many_men)
{
    const strong_ref<stand_in_book> book = make_ref<stand_in_book>();
    book->name = string("test.bin");
    // The book holds one move, so the title can fall back to the book's name.
    book->moves = {{int32_t(0), 1, 0, 0}};
    const strong_ref<opening_source> keep(book.get());
    slot = keep;
    kit.words = {word(syzygy_win, "a1", "a8", 3)};
    struct {
        const char* fen;
        int32_t largest;
    } cases[] = {
        {"4k3/8/8/8/8/8/8/R3K3 w Q - 0 1", 5},      // castling rights
        {"4k3/8/8/8/8/8/PP6/R3K3 w - - 0 1", 4},    // 5 men over tables of 4
        {"4k3/8/8/8/8/8/8/4K3 w - - 0 1", 0},       // no tables loaded
    };
    for (const auto& c : cases) {
        kit.largest_men = c.largest;
        show(c.fen);
        // None of the three positions is probed, and the book's name stays the title.
        EXPECT_EQ(kit.probes, 0) << c.fen;
        EXPECT_EQ(title(), "test.bin") << c.fen;
    }
    // No book and no probe: an empty list, the title kept.
    slot.reset();
    show("4k3/8/8/8/8/8/8/R3K3 w Q - 0 1");
    EXPECT_EQ(dock->row_count(), 0);
    EXPECT_EQ(title(), "test.bin");
    // A failed probe falls back to the book silently.
    kit.words.clear();
    kit.largest_men = 5;
    slot = keep;
    // With no castling rights and tables of 5 men, the probe runs once and returns 0 because there
    // are no words. The book shows instead, with no message.
    show("4k3/8/8/8/8/8/8/R3K3 w - - 0 1");
    EXPECT_EQ(kit.probes, 1);
    EXPECT_EQ(title(), "test.bin");
}

TEST_F(book_fixture, book_rows_show_weights_and_frequencies)
{
    board start;
    start.set_start_position();
    auto code = [&](const char* text) {
        const char* c = text;
        return int32_t(start.coord_to_move(&c));
    };
    const strong_ref<stand_in_book> book = make_ref<stand_in_book>();
    book->name = string("gnuchess.bin");
    slot = strong_ref<opening_source>(book.get());
    // Each case sets the weights of e4, d4 and Nf3, and each frequency is its weight over the sum.
    // 3 of 4 gives 75.0%. A zero sum shows 0.0% on every row. In the last case, 2 x 4294967295 +
    // 2147483648 does not fit 32 bits, and 4294967295 of that sum is 40.0%.
    struct {
        std::vector<uint32_t> weights;
        std::vector<std::string> expected;
    } cases[] = {
        {{3, 1, 0}, {"e4|3|75.0%", "d4|1|25.0%", "Nf3|0|0.0%"}},
        {{0, 0}, {"e4|0|0.0%", "d4|0|0.0%"}},
        // Weights whose sum does not fit 32 bits.
        {{0xFFFFFFFFu, 0xFFFFFFFFu, 0x80000000u},
         {"e4|4294967295|40.0%", "d4|4294967295|40.0%", "Nf3|2147483648|20.0%"}},
    };
    const char* moves[] = {"e2e4", "d2d4", "g1f3"};
    for (const auto& c : cases) {
        book->moves.clear();
        for (size_t i = 0; i < c.weights.size(); ++i)
            book->moves.push_back({code(moves[i]), c.weights[i], 7, 0});
        dock->set_position(start);
        EXPECT_EQ(title(), "gnuchess.bin");
        EXPECT_EQ(texts(), c.expected);
    }
    // An illegal move is left blank; Enter hands a book move over with from_book set.
    book->moves = {{code("e2e4"), 5, 0, 0}, {code("e2e5"), 5, 0, 0}};
    dock->set_position(start);
    // e2e5 is not legal from the start, so its row is three empty texts.
    EXPECT_EQ(texts()[1], "||");
    app.frame(0.01f);
    dock->list->on_activate(0);
    dock->on_row_activated(9);
    // Only list row 0 was handed over, with from_book set. on_row_activated(9) names no row, so it
    // adds nothing.
    EXPECT_EQ(activated, std::vector<std::string>{"e2e4 1"});
}

TEST(ui_book_colour, zero_weight_rows_are_tinted_red)
{
    build_colour_tables();
    // Half of the tint over white keeps red full and pulls green and blue down; alpha
    // 255 stays 255, alpha 0 becomes 127.
    const uint32_t over_white = book_zero_weight_colour(0xFFFFFFFFu);
    EXPECT_EQ(over_white >> 24, 255u);
    EXPECT_EQ((over_white >> 16) & 255, 255u);
    EXPECT_LT((over_white >> 8) & 255, 255u);
    EXPECT_GT((over_white >> 8) & 255, 64u);
    EXPECT_EQ((book_zero_weight_colour(0x00000000u) >> 24), 127u);
    const uint32_t over_black = book_zero_weight_colour(0xFF000000u);
    // Over black, the red channel stays above green.
    EXPECT_GT((over_black >> 16) & 255, (over_black >> 8) & 255);
}
