// ui_edit_move: the annotation window of one move: its first comment and its NAG,
// chosen from the six common move marks. Ok writes both into the game and lays the
// move list out again; Cancel changes nothing. Further comments of the move stay as
// they are.
#pragma once

#include "framework/ui/widget.h"

#include <vector>

namespace tessel {
class button;
class label;
class multi_edit;
}  // namespace tessel

namespace orvane {

struct pgn_game;
class ui_moves;

class ui_edit_move : public tessel::widget {
public:
    TESSEL_POOLED_CLASS("ui_edit_move", 4);

    ui_edit_move(ui_moves* moves, pgn_game* game, int32_t node);
    ~ui_edit_move() override;

    void arrange() override;
    void set_focus() override;
    void build();

    // Button i was clicked: checks it alone, or unchecks it when it was checked.
    void on_nag(int32_t i);
    // Writes the comment and the NAG into the game.
    void apply();
    static tessel::string show_nag(int32_t nag);

    tessel::multi_edit* comment_edit = nullptr;
    tessel::label* nag_label = nullptr;
    std::vector<tessel::button*> nag_buttons;
    std::vector<int32_t> nag_values;
    tessel::strong_ref<ui_moves> moves_view;
    pgn_game* game = nullptr;  // one strong reference
    int32_t node = -1;

private:
    bool valid_node() const;
    int32_t start_nag = -1;  // the node's NAG when the dialog opened
};

}  // namespace orvane
