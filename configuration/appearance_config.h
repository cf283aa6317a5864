// appearance_config: how the program looks ("config/appearance.json"): the UI theme,
// board colour theme, board texture, piece set and language by name, the UI and piece
// scales, and the display switches of the board and the document views.
//
// Besides the persisted keys the record holds what is installed, against which the
// name keys are judged (a stale file never selects a missing resource): the UI themes,
// board themes, piece sets, board textures and languages that the construction scans
// find in the virtual file system (sorted by name, letters folded to lower case), with
// the built-in UI themes "light" and "dark" and the language "English" added when the
// scans found none of that name. It also holds the loaded piece images and board
// texture. Scans run only at construction: resources installed later count at the next
// start.
#pragma once

#include "configuration/board_texture.h"
#include "configuration/board_theme.h"
#include "configuration/config_record.h"
#include "configuration/piece_image_map.h"
#include "framework/core/string.h"
#include "framework/core/string_map.h"
#include "framework/ui/theme.h"

namespace tessel {
class app_base;
}

namespace orvane {

// The piece set of a new configuration, and the one drawn when the chosen set is missing.
inline constexpr const char* default_piece_set = "meridian";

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
    tessel::string piece_set{default_piece_set};
    tessel::string language{"English"};

    // The loaded resources: made by the first piece-set load and reused; null when no
    // texture is used.
    tessel::strong_ref<piece_image_map> piece_images;
    tessel::strong_ref<texture_image> board_texture_image;

    // What is installed, by name, in insertion order.
    tessel::hash_map<tessel::string, tessel::strong_ref<tessel::theme>> ui_themes;
    tessel::hash_map<tessel::string, board_colors> board_themes;
    tessel::string_set piece_sets;
    tessel::string_set board_textures;
    tessel::string_map languages;  // display name -> language file name

    // The defaults, the five scans and the built-in entries.
    appearance_config();

    void scan_ui_themes();
    void scan_board_themes();
    void scan_piece_sets();
    void scan_languages();
    void scan_board_textures();

    // Loads "pieces/" + piece_set into piece_images; false when a file failed or the
    // folder holds no image, and then, for a missing set, the default set is loaded.
    bool load_piece_set();
    // Loads the texture named board_texture (none for the empty name). False when the
    // file cannot be read (the current texture stays); a texture of the wrong shape is
    // logged and leaves no texture.
    bool load_board_texture();

    // Lookups of the start-up and the settings page.
    tessel::theme* find_or_insert_ui_theme(const tessel::string& name);
    board_colors& find_or_insert_board_theme(const tessel::string& name);
    const tessel::string* find_language(const tessel::string& name) const;

    // What start-up does with the record: piece set and texture loaded, the UI scale,
    // the current theme with the board colours as its named colours "board_light",
    // "board_dark", "board_highlight_light" and "board_highlight_dark", every window
    // told of the style change, and the language's translation loaded.
    void apply_to(tessel::app_base& app);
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

// The display switches by their file key (the order the reader takes them in).
struct appearance_flag_key {
    const char* key;
    bool appearance_config::*field;
};
const appearance_flag_key* appearance_flag_keys(int32_t& count);

}  // namespace orvane
