// ui_engine_output_list: the "Output" page of the engine output panel, a scrolling
// table of the engine's principal variations, one row per line, with depth, time,
// score, nodes and the variation in SAN. It keeps every report that starts or changes
// a line, merges progress reports into their line, orders the lines deepest first and
// draws the best lines as arrows on a board. A double click on a row hands a copy of
// its record to row_activated.
//
// Records live in a ring, newest first, bounded at max_records: when it is full, the
// oldest text records go first, then the oldest lines; the line each MultiPV number
// shows is never dropped.
#pragma once

#include "engines/engine_info.h"
#include "framework/core/delegate.h"
#include "framework/ui/widget.h"

#include <memory>
#include <vector>

namespace tessel {
class scrollbar;
}

namespace orvane {

class ui_board;
struct config_set;

struct engine_output_list_params {
    ui_board* board = nullptr;     // the list takes its own reference; may be null
    int32_t engine_index = 0;      // 0 a game panel, 1, 2, ... analysis engines
    uint8_t fixed_side = 0;        // the side a game panel's engine plays
    bool side_is_fixed = false;
    config_set* config = nullptr;  // the list takes its own reference; may be null
};

struct engine_output_row {
    int32_t bottom;
    int32_t top;
    int32_t position;
};

class ui_engine_output_list : public tessel::widget {
public:
    TESSEL_POOLED_CLASS("ui_engine_output_list", 16);

    static constexpr int32_t max_records = 4096;

    explicit ui_engine_output_list(const engine_output_list_params& params);
    ~ui_engine_output_list() override;

    tessel::text_ref type_name() const override { return tessel::text_ref::literal("ui_engine_output_list"); }
    void on_mouse_button(int32_t button, uint8_t state) override;
    void on_mouse_wheel(double notches) override;
    void draw(tessel::paint_context& pc) override;
    void arrange() override;

    // Takes one report (main thread).
    void add_info(const engine_info& info);
    // Empties the list and removes its arrows from the board.
    void clear();
    void set_board(ui_board* board);
    // The position (0 = newest) of the first record in display order with this
    // multipv; -1 when none.
    int32_t find_line(int32_t multipv) const;

    int32_t record_count() const { return count; }
    // The record at a position counted from the newest.
    const engine_info& record(int32_t position) const { return *slots[size_t((front + position) % slot_count())]; }

    // The texts of a row as drawn (empty for an absent column); text records fill
    // only `depth` with their message. sign is -1 for scores shown from the other side.
    struct row_texts {
        std::string depth, time, score, nodes, pv;
        bool text_record = false;
    };
    row_texts texts_of(int32_t position, int32_t sign) const;
    // The score sign the rows use now (-1 with white_pov while the engine plays black).
    int32_t score_sign() const;

    tessel::delegate<void(const engine_info&)> row_activated;
    tessel::strong_ref<tessel::scrollbar> scroll;
    ui_board* arrow_board = nullptr;
    config_set* config = nullptr;
    int32_t engine_index = 0;
    uint8_t fixed_side = 0;
    bool side_is_fixed = false;
    std::vector<int32_t> line_order;
    std::vector<engine_output_row> rows;
    int32_t scroll_x = 0;

private:
    int32_t slot_count() const { return int32_t(slots.size()); }
    static int32_t key_of(const engine_info& r) { return (r.flags & info_string) ? text_key : r.multipv; }
    void push(const engine_info& info);
    void add_data(const engine_info& info);
    bool merge_into(engine_info& line, const engine_info& report);
    void rebuild();
    void rebuild_after_push();
    void set_arrows();
    void layout_rows();
    void make_room();

    std::vector<std::unique_ptr<engine_info>> slots;
    // Per slot the record's multipv, or text_key for a text record: find_line reads
    // these instead of whole records.
    static constexpr int32_t text_key = INT32_MIN;
    std::vector<int32_t> slot_keys;
    int32_t front = 0;
    int32_t count = 0;
    int32_t sorted_count = 0;  // leading entries of line_order that are sorted lines
};

}  // namespace orvane
