/*
 * Reads and writes the appearance record and builds its lists of installed resources at
 * construction. The constructor scans first, so read_json can judge each name key against what is
 * installed, and a name that is not found leaves the current value. The display switches are read
 * through the flag_keys table of member pointers, which appearance_flag_keys also hands to other
 * code, while to_json writes every key one by one. Reading ends by making sure the chosen UI theme
 * has an entry in ui_themes.
 */
#include "configuration/appearance_config.h"

#include "configuration/config_read.h"
#include "configuration/config_write.h"

namespace orvane {

using namespace tessel;

namespace {

// Each entry pairs a file key with a member pointer so one loop in read_json can set every switch;
// this order is the order appearance_flag_keys reports.
const appearance_flag_key flag_keys[] = {
    {"board_texture_downsample", &appearance_config::board_texture_downsample},
    {"players_above_board", &appearance_config::players_above_board},
    {"white_engine_above", &appearance_config::white_engine_above},
    {"show_engine_logos", &appearance_config::show_engine_logos},
    {"simple_movelist", &appearance_config::simple_movelist},
    {"bold_engine_name_font", &appearance_config::bold_engine_name_font},
    {"board_frame", &appearance_config::board_frame},
    {"board_turn", &appearance_config::board_turn},
    {"board_numbers", &appearance_config::board_numbers},
    {"board_round", &appearance_config::board_round},
    {"piece_shadow", &appearance_config::piece_shadow},
    {"board_arrows", &appearance_config::board_arrows},
    {"board_arrows_other", &appearance_config::board_arrows_other},
    {"board_arrows_players", &appearance_config::board_arrows_players},
};

// A scale: clamped as a double first (no float conversion out of range), then as the
// float32 the record keeps.
template <size_t N>
void read_scale(const json_value& root, const char (&key)[N], float& out, float lo, float hi)
{
    // A missing or non-number key, or NaN (the only value unequal to itself), leaves out
    // unchanged.
    const json_value* v = config_member(root, key, json_number);
    if (!v || v->number != v->number)
        return;
    // E.g. 1e300 for ui_scale becomes 1.25 while still a double, before any float conversion; the
    // second clamp keeps the float in range as well.
    double d = v->number < double(lo) ? double(lo) : v->number > double(hi) ? double(hi) : v->number;
    float f = float(d);
    out = f < lo ? lo : f > hi ? hi : f;
}

// A name key: a value that is not a string is the empty name; either is taken only when
// it names something installed.
template <size_t N, class Installed>
void read_name(const json_value& root, const char (&key)[N], string& out, Installed installed)
{
    // Any present key counts whatever its type: a number becomes the empty name, taken only if
    // installed accepts it; an absent key leaves out as it is.
    const json_value* v = root.member(text_ref::literal(key));
    if (!v)
        return;
    string name = v->type == json_string ? v->text : string();
    if (installed(name))
        out = name;
}

}  // namespace

const appearance_flag_key* appearance_flag_keys(int32_t& count)
{
    count = int32_t(sizeof flag_keys / sizeof flag_keys[0]);
    return flag_keys;
}

appearance_config::appearance_config()
{
    // The scans run before the built-in entries are added because each scan empties its map before
    // filling it.
    scan_ui_themes();
    scan_board_themes();
    scan_piece_sets();
    scan_languages();
    scan_board_textures();
    // Added only when no scanned theme has that name, so a scanned "light" or "dark" takes the
    // place of the built-in one.
    if (!ui_themes.contains(text_ref::literal("light")))
        ui_themes.value_of(string("light")) = theme::light();
    if (!ui_themes.contains(text_ref::literal("dark")))
        ui_themes.value_of(string("dark")) = make_ref<theme>();
    // English is added only when the scan found no language at all, not when it found others but
    // no English.
    if (languages.is_empty())
        languages.value_of(string("English")) = string("english.txt");
}

// The final write happens only while a save is pending, so a change not yet written by save_tick
// is stored on destruction.
appearance_config::~appearance_config()
{
    if (save_pending())
        write();
}

void appearance_config::read()
{
    config_read_record(*this, file_name);
}

void appearance_config::read_json(const json_value& root)
{
    read_scale(root, "ui_scale", ui_scale, 1.0f, 1.25f);
    read_scale(root, "piece_scale", piece_scale, 0.5f, 0.95f);
    // Each lambda tests membership in the matching installed set, so a file naming a removed
    // theme, board, texture, piece set or language keeps the current value.
    read_name(root, "ui_theme", ui_theme, [this](const string& n) { return ui_themes.contains(n); });
    read_name(root, "board", board, [this](const string& n) { return board_themes.contains(n); });
    read_name(root, "board_texture", board_texture, [this](const string& n) { return board_textures.contains(n); });
    read_name(root, "piece_set", piece_set, [this](const string& n) { return piece_sets.contains(n); });
    read_name(root, "language", language, [this](const string& n) { return languages.contains(n); });
    for (const appearance_flag_key& k : flag_keys) {
        // A switch takes only a JSON boolean; a number such as 1, or a missing key, keeps the
        // current value.
        const json_value* v = root.member(text_ref::from_chars(k.key, -1));
        if (v && v->type == json_bool)
            this->*k.field = v->boolean;
    }
    config_read_int(root, "multipv_arrows", multipv_arrows, 1, 256);
    config_read_int(root, "boards_per_row", boards_per_row, 2, 8);
    // The current UI theme name always resolves.
    if (!ui_themes.contains(ui_theme))
        ui_themes.value_of(ui_theme) = theme::light();
}

json_value appearance_config::to_json() const
{
    json_value root = json_value::make_object();
    // Scales are written as doubles of the float values, so 0.95f appears as about 0.949999988;
    // reading it back clamps to the same float.
    config_put_number(root, "ui_scale", double(ui_scale));
    config_put_string(root, "ui_theme", ui_theme);
    config_put_string(root, "board", board);
    config_put_string(root, "board_texture", board_texture);
    config_put_bool(root, "board_texture_downsample", board_texture_downsample);
    config_put_string(root, "piece_set", piece_set);
    config_put_number(root, "piece_scale", double(piece_scale));
    config_put_bool(root, "board_frame", board_frame);
    config_put_bool(root, "board_turn", board_turn);
    config_put_bool(root, "board_numbers", board_numbers);
    config_put_bool(root, "board_round", board_round);
    config_put_bool(root, "piece_shadow", piece_shadow);
    config_put_bool(root, "board_arrows", board_arrows);
    config_put_bool(root, "board_arrows_other", board_arrows_other);
    config_put_bool(root, "board_arrows_players", board_arrows_players);
    config_put_number(root, "multipv_arrows", multipv_arrows);
    config_put_number(root, "boards_per_row", boards_per_row);
    config_put_bool(root, "players_above_board", players_above_board);
    config_put_bool(root, "white_engine_above", white_engine_above);
    config_put_bool(root, "show_engine_logos", show_engine_logos);
    config_put_bool(root, "simple_movelist", simple_movelist);
    config_put_bool(root, "bold_engine_name_font", bold_engine_name_font);
    config_put_string(root, "language", language);
    return root;
}

bool appearance_config::write()
{
    return config_store(to_json(), file_name, "appearance", file_state);
}

}  // namespace orvane
