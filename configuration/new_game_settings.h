// new_game_settings: the new-game dialog's choices (players, start position, time
// control, book and adjudication sets), kept in "config/recent.json" and used as a
// game's settings by the shell and the game controller. Index 0 is white, 1 black.
#pragma once

#include "framework/core/string.h"

namespace tessel {
class json_value;
}

namespace orvane {

struct new_game_settings {
    tessel::string human_name[2];  // "Human"
    tessel::string engine_name[2]; // engine list names; "?"
    tessel::string fen;            // empty: the normal start position
    bool start_from_actual = false;  // start from the active tab's position when possible
    bool engine_player[2] = {false, false};  // the side is played by an engine
    bool engine_ponder[2] = {false, false};
    int32_t tc_set[2] = {-1, -1};  // -1 .. 19; -1: none chosen
    int32_t book_set = -1;         // -1 .. 19
    int32_t adjudication_set = -1; // -1 .. 9

    new_game_settings() { init(); }
    // The defaults.
    void init();

    bool has_engine() const { return engine_player[0] || engine_player[1]; }
    bool engines_only() const { return engine_player[0] && engine_player[1]; }
    bool human_vs_engine() const { return engine_player[0] != engine_player[1]; }
    const tessel::string& white_name() const { return engine_player[0] ? engine_name[0] : human_name[0]; }
    const tessel::string& black_name() const { return engine_player[1] ? engine_name[1] : human_name[1]; }

    // The "new_game" object: a present pair array fills the slots it lacks with the
    // empty name, false or 0.
    void read_json(const tessel::json_value& object);
    tessel::json_value to_json() const;
};

}  // namespace orvane
