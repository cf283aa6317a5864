// appearance_config: how the program looks ("config/appearance.json"): the UI theme,
// board colour theme, board texture, piece set and language by name, the UI and piece
// scales, and the display switches of the board and the document views.
//
// This is the persisted half of the record: its keys, defaults, ranges, reader and
// writer, and the names of what is installed, against which the name keys are judged
// (a stale file never selects a missing resource). The installed lists hold the two
// built-in UI themes "light" and "dark" and the language "English"; the scans of the
// data archive fill them further without changing the file.
#pragma once

#include "configuration/config_record.h"
#include "framework/core/string.h"
#include "framework/core/string_map.h"

namespace orvane {

struct appearance_config : config_record {
    static constexpr const char* file_name = "config/appearance.json";

    tessel::string ui_theme{"light"};
    tessel::string board{"default"};
    tessel::string board_texture;  // empty: no texture
    bool board_frame = true;
    bool board_turn = true;     // side-to-move marker at the board's edge
    bool board_numbers = true;  // coordinates
    bool board_round = true;    // rounded corners
    bool piece_shadow = false;
    bool board_arrows = true;          // thinking arrows while analysing
    bool board_arrows_players = false; // arrows for the engines that play the game
    bool board_arrows_other = false;   // arrows for secondary analysis engines
    bool board_texture_downsample = true;
    bool players_above_board = false;
    bool white_engine_above = false;
    bool show_engine_logos = false;
    bool simple_movelist = false;       // a new line before every white move
    bool bold_engine_name_font = false;
    int32_t multipv_arrows = 1;   // 1 .. 256
    int32_t boards_per_row = 4;   // 2 .. 8
    float ui_scale = 1.0f;        // 1.0 .. 1.25
    float piece_scale = 0.95f;    // 0.5 .. 0.95
    tessel::string piece_set{"meridian"};
    tessel::string language{"English"};

    // What is installed, by name, in insertion order.
    tessel::string_set ui_themes;
    tessel::string_set board_themes;
    tessel::string_set piece_sets;
    tessel::string_set board_textures;
    tessel::string_map languages;  // display name -> language file name

    // The defaults and the built-in lists.
    appearance_config();
    static appearance_config* create() { return config_record_create<appearance_config>(); }
    static void release(appearance_config* record) { config_record_release(record); }
    ~appearance_config();

    void read();
    void read_json(const tessel::json_value& root);
    tessel::json_value to_json() const;
    bool write();
    void save_tick(float dt)
    {
        if (tick_due(dt))
            write();
    }
};

}  // namespace orvane
