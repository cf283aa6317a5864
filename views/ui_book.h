// ui_book: the "Book/TB" dock. For the position it is given it lists the tablebase
// verdict of every legal move when the position is small enough for the loaded Syzygy
// tables (no castling rights, 2 men at least), else the moves the current opening book
// knows with their weights and frequencies. Activating a row (Enter or a double click)
// hands its move over through `row_activated`, with from_book false for a tablebase
// row.
//
// The dock holds no book of its own: it reads the main window's book slot at every
// set_position, so a new book shows at the next position. Tablebase rows come best
// first (higher score, then the SAN texts' byte order); book rows in the book's order,
// with weights summed in 64 bits for the frequencies and weight-0 moves tinted red.
// Main thread only.
#pragma once

#include "chess/board.h"
#include "framework/core/array.h"
#include "framework/core/delegate.h"
#include "framework/ui/widget.h"

namespace tessel {
class label;
class layout;
class listbox;
}  // namespace tessel

namespace orvane {

class opening_source;

struct book_row {
    int32_t move_code = 0;
    uint32_t weight = 0;   // 0 for tablebase rows
    uint32_t learn = 0;    // the book's learn value; not shown
    int16_t tablebase = 0; // 1: a tablebase row
    int16_t score = 0;     // tablebase score: 25000 - DTZ a win, DTZ - 25000 a loss, +-1 cursed/blessed
};

// Orders tablebase rows: higher score first, equal scores by the byte order of their
// SAN texts in the position; stable.
void sort_tablebase_rows(book_row* rows, int32_t count, const board& position);
// The text of a tablebase row's score: "win DTZ %d", "loss DTZ %d" (both DTZ - 1),
// "draw", "draw (cursed win)", "draw (blessed loss)".
void tablebase_score_text(int32_t score, char* out, size_t size);
// The red tint of a book move of weight 0 over the row's text colour.
uint32_t book_zero_weight_colour(uint32_t row_colour);

class ui_book : public tessel::widget {
public:
    TESSEL_POOLED_CLASS("ui_book", 2);

    // The slot stays the caller's and outlives the dock; it may hold null.
    explicit ui_book(const tessel::strong_ref<opening_source>* source_slot);
    ~ui_book() override;

    void on_resize(const tessel::rect& r) override;
    void arrange() override;
    void build();
    // Part j is listed row j while it is on screen (in the dock's own coordinates).
    tessel::rect part_rect(int32_t j) const override;

    void set_position(const board& b);
    int32_t row_count() const { return rows.count; }
    void paint_row(tessel::paint_context& pc, int32_t row, const tessel::rect& r, uint32_t colour);
    void on_row_activated(int32_t row);
    // The texts of a row as drawn: SAN, then weight and frequency or the tablebase
    // text; false for a row that is not drawn (out of range, or illegal here).
    bool row_texts(int32_t row, char* san, char* second, char* third, size_t size) const;

    tessel::delegate<void(int32_t, bool)> row_activated;
    tessel::layout* root = nullptr;
    board position;
    const tessel::strong_ref<opening_source>* source_slot = nullptr;
    tessel::array<book_row> rows;
    tessel::listbox* list = nullptr;
    tessel::label* title_label = nullptr;
    // The title, kept for a label built later.
    tessel::string title_text;
    // The sum of the book rows' weights (64 bits: a book is outside data).
    uint64_t weight_total = 0;

private:
    bool probe_tablebase();
    opening_source* source() const;
    void set_title(const tessel::string& text);
};

}  // namespace orvane
