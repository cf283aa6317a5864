// ui_players: the bar of a game tab that shows both players (side 0 white, 1 black):
// name, clock and, when shown, the last evaluation, with the engines' logos at the
// outer ends when logos are enabled. The clock of the side to move is highlighted;
// running clocks count down in the per-frame update between the values the game sets
// after each move. A thumbnail's bar copies a game's bar through mirror().
#pragma once

#include "framework/core/ref_counted.h"
#include "framework/core/string.h"
#include "framework/ui/label.h"
#include "framework/ui/widget.h"
#include "views/ui_logo.h"

namespace tessel {
class string_builder;
}

namespace orvane {

struct appearance_config;

// The clock text of a number of seconds: "--" when not finite; "h:mm:ss" from an
// hour, "m:ss" from a minute, else "0:ss.t" (tenths, truncated); below zero the
// zero reading.
void append_clock_text(tessel::string_builder& out, double seconds);

struct player_eval {
    int32_t centipawns = 0;
    bool valid = false;
};

struct players_params {
    uint32_t flags = 0;  // added to the bar's flags and to every label's
    tessel::string names[2];
    double clocks[2] = {0, 0};  // seconds; infinite: the side has no clock
    logo_cache* cache = nullptr;              // the bar takes its own reference; may be null
    appearance_config* appearance = nullptr;  // likewise
};

class ui_players : public tessel::widget {
public:
    TESSEL_POOLED_CLASS("ui_players", 16);

    explicit ui_players(const players_params& params);
    ~ui_players() override;

    tessel::text_ref type_name() const override { return tessel::text_ref::literal("ui_players"); }
    void update(const tessel::frame_time& t) override;
    void on_style_changed() override;
    void arrange() override;

    void set_name(int32_t side, const tessel::string& text);
    // Stored only; shown by update_logos.
    void set_logo(int32_t side, const tessel::string& path);
    // Both logos shown exactly when the appearance asks for logos and one of the two
    // paths is set; otherwise both hidden.
    void update_logos();
    void set_clock(int32_t side, double seconds);
    void start_clock(int32_t side);
    void stop_clock(int32_t side);
    void set_eval(int32_t side, player_eval e);
    void update_eval_labels(bool show);
    void set_side_to_move(int32_t side);
    // Copies names, clocks, evaluations and side to move of another bar (not the
    // running flags nor the logos).
    void mirror(const ui_players& other);

    // The colour of an evaluation's text against the list background `listbox`.
    static uint32_t eval_colour(player_eval e, uint32_t listbox);
    // The clock label's highlight for the side to move.
    static uint32_t highlight_colour(uint32_t edit);

    uint32_t label_flags = 0;
    tessel::strong_ref<tessel::label> name_labels[2];
    tessel::strong_ref<tessel::label> clock_labels[2];
    tessel::strong_ref<tessel::label> eval_labels[2];
    tessel::strong_ref<ui_logo> logos[2];
    tessel::string logo_names[2];
    tessel::string names[2];
    double clocks[2] = {0, 0};
    player_eval evals[2];
    bool clock_running[2] = {false, false};
    int32_t side_to_move = 0;
    tessel::strong_ref<logo_cache> cache;
    appearance_config* appearance = nullptr;
    bool evals_shown = false;
    // The colour last given to each evaluation label.
    uint32_t eval_colours[2] = {0, 0};

private:
    void build();
    void refresh_clock(int32_t side);
    void refresh_eval(int32_t side, bool force);
    void apply_highlight();
};

}  // namespace orvane
