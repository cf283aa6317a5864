// ui_moves: the move text of a game tab. Move numbers, SAN, NAG glyphs, comment words,
// variations in brackets indented by depth, the ECO line, the parse error, the closing
// comment and the result flow like a paragraph and wrap at the view's width. Every
// piece is an item that belongs to one node of the game; selecting an item selects its
// node and raises move_selected. In games marked as analysed, comments that contain
// "blunder" or "mistake" are shown in red.
//
// Layout is in ui_moves.cpp, drawing, mouse and keys in ui_moves_draw.cpp. Main thread
// only.
#pragma once

#include "framework/core/delegate.h"
#include "framework/ui/widget.h"

#include <string>
#include <vector>

namespace tessel {
class scrollbar;
}

namespace orvane {

struct pgn_game;
struct config_set;

enum move_item_kind : uint8_t {
    item_decoration,
    item_move_number,
    item_move_san,
    item_nag,
    item_comment,
    item_result,
    item_marked_comment,
};

struct move_list_item {
    uint8_t kind = item_decoration;
    uint8_t font_slot = 0;
    uint32_t colour = 0;  // 0: the state colour alone
    std::string text;
    tessel::rect r{0, 0, 0, 0};  // layout space: from the text's top-left corner, y down
    int32_t node = -1;
};

class ui_moves : public tessel::widget {
public:
    TESSEL_POOLED_CLASS("ui_moves", 8);

    ui_moves(pgn_game* game, config_set* config);
    ~ui_moves() override;

    void on_resize(const tessel::rect& r) override;
    void arrange() override;
    void on_mouse_button(int32_t button, uint8_t state) override;
    void on_mouse_move(tessel::dpoint local, tessel::dpoint in_window) override;
    void on_mouse_wheel(double notches) override;
    void on_key(int32_t key, uint8_t pressed) override;
    void draw(tessel::paint_context& pc) override;
    // Part j is item j, in the view's own coordinates after scrolling.
    tessel::rect part_rect(int32_t j) const override;

    void layout_text();
    // After the game was replaced or reloaded: selects the start position.
    void refresh();
    // Adds a move after the current node (bit 0 of flags: comment it "book"); the text
    // is laid out again after the frame.
    bool add_move(int32_t m, int32_t flags);
    // Lays the text out again after the frame and selects current_node, for changes
    // the owner made to the game itself; many calls in one frame lay out once.
    void queue_layout();
    void set_result(int32_t code, int32_t reason, const char* note);
    void scroll_to_end();
    int32_t current_variation() const;
    int32_t find_item(int32_t node) const;
    void select_item(int32_t i);
    void select_at(tessel::dpoint p);
    void ensure_visible(const tessel::rect& r);
    // Scrolls item i into view with the text of its node that follows it (comment
    // words, and after the last move of the main line the closing comment and the
    // result), as much as the view holds from the item down.
    void scroll_to_item(int32_t i);
    // Layout space to the view's own coordinates (y up), after scrolling.
    tessel::rect item_rect(const tessel::rect& r) const;
    void update_visible_items();
    double scroll_position() const;
    void set_scroll_position(double p);
    bool scroll_bar_needed() const { return scroll_needed != 0; }
    // Opens the annotation window on the current node.
    void open_edit_window();

    // The text of a NAG as the list shows it.
    static std::string nag_text(int32_t nag);

    tessel::delegate<void(int32_t)> move_selected;
    pgn_game* game = nullptr;  // one strong reference
    config_set* config = nullptr;  // one strong reference
    tessel::strong_ref<tessel::scrollbar> scroll;
    uint8_t scroll_needed = 0;
    int32_t selected_item = -1;
    int32_t current_node = -1;
    int32_t change_counter = 0;
    int32_t laid_out_counter = 0;
    int32_t layout_flag = -1;
    std::vector<move_list_item> items;
    std::vector<int32_t> visible_items;

private:
    bool simple_mode() const;
    int32_t line_height() const;
    int32_t margin() const;
    void place_text(move_list_item& item, const char* text, double size, double wrap, bool hang);
    void add_item(uint8_t kind, std::string text, double size, uint8_t slot, double wrap, bool hang, uint32_t colour,
                  int32_t node);
    void place_words(const std::string& text, bool marked, int32_t node);
    void new_line();
    void invalidate_item(int32_t i);
    void post_scroll_visibility();

    int32_t depth = 0;
    int32_t line_count = 0;
    uint8_t line_start = 1;
    int32_t pen_x = 0;
    int32_t pen_y = 0;
};

}  // namespace orvane
