/*
 * Restores and serialises the new-game dialog's choices as one JSON object, which recent_config
 * embeds under "new_game". init gives each side a human named "Human", the engine name "?" and no
 * engine, pondering or time control, and it clears the start position, book and adjudication
 * choices. read_json then overwrites only what the keys it finds supply, and to_json writes every
 * field back.
 */
#include "configuration/new_game_settings.h"

#include "configuration/config_read.h"
#include "configuration/config_write.h"

namespace orvane {

using namespace tessel;


void new_game_settings::init()
{
    // Side 0 is white and side 1 black, so each per-side array gets the same default for both
    // slots.
    for (int32_t side = 0; side < 2; ++side) {
        human_name[side] = "Human";
        engine_name[side] = "?";
        engine_player[side] = false;
        engine_ponder[side] = false;
        tc_set[side] = -1;
    }
    fen.clear();
    start_from_actual = false;
    book_set = -1;
    adjudication_set = -1;
}

void new_game_settings::read_json(const json_value& object)
{
    config_read_string(object, "fen", fen);
    config_read_bool(object, "start_from_actual", start_from_actual);
    // The bounds -1 and 19 admit -1 for no book plus twenty set indices; adjudication allows -1
    // plus ten.
    config_read_int(object, "book_set", book_set, -1, 19);
    config_read_int(object, "adjudication_set", adjudication_set, -1, 9);
    // Each pair key is read only when it holds an array; a missing key or one of another type
    // leaves both slots as they were.
    if (const json_value* list = config_member(object, "human_name", json_array))
        config_read_text_pair(*list, human_name);
    if (const json_value* list = config_member(object, "engine_name", json_array))
        config_read_text_pair(*list, engine_name);
    if (const json_value* list = config_member(object, "engine_player", json_array))
        config_read_bool_pair(*list, engine_player);
    if (const json_value* list = config_member(object, "engine_ponder", json_array))
        config_read_bool_pair(*list, engine_ponder);
    if (const json_value* list = config_member(object, "tc_set", json_array))
        config_read_int_pair(*list, tc_set, -1, 19);
}

json_value new_game_settings::to_json() const
{
    json_value object = json_value::make_object();
    config_put(object, "human_name", config_text_pair(human_name));
    config_put(object, "engine_name", config_text_pair(engine_name));
    config_put(object, "engine_player", config_bool_pair(engine_player));
    config_put(object, "engine_ponder", config_bool_pair(engine_ponder));
    config_put_string(object, "fen", fen);
    config_put_bool(object, "start_from_actual", start_from_actual);
    config_put(object, "tc_set", config_int_pair(tc_set));
    config_put_number(object, "book_set", book_set);
    config_put_number(object, "adjudication_set", adjudication_set);
    return object;
}

}  // namespace orvane
