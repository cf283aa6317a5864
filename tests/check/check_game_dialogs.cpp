// ui-snapshot scene types of the views around a game: the new game dialog (ui_new_game,
// whose "..." opens the engine chooser window "select-engine").
#include "tests/check/check_ui.h"

#include "chess/board.h"
#include "chess/pgn_game.h"
#include "chess/tables.h"
#include "configuration/config_set.h"
#include "configuration/new_game_settings.h"
#include "configuration/recent_config.h"
#include "dialogs/ui_new_game.h"
#include "framework/core/json_value.h"
#include "framework/core/string_builder.h"

#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

namespace {

using namespace tessel;
using namespace orvane;

const json_value* member(const json_value& spec, const char* key)
{
    return spec.member(text_ref::from_chars(key, int32_t(std::strlen(key))));
}

std::string name_of(const json_value& spec)
{
    const json_value* n = member(spec, "name");
    return n && n->type == json_string ? n->text.c_str() : "";
}

// The JSON text on one line: the writer's line breaks and indentation go (strings keep
// theirs escaped).
std::string one_line_json(const json_value& v)
{
    string_builder b;
    json_value::write_text(v, b);
    std::string out;
    for (const char* c = b.c_str(); *c; ++c)
        if (*c != '\n' && *c != '\t')
            out += *c;
    return out;
}

// The first game of a PGN file; null after a refusal. The caller releases it.
pgn_game* read_game(const std::string& file, check::scene_builder& b)
{
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        b.refuse("cannot read " + file);
        return nullptr;
    }
    std::stringstream all;
    all << in.rdbuf();
    std::string text = all.str();
    pgn_game* game = pgn_game::create();
    game->parse(text.data(), text.data() + text.size(), nullptr);
    return game;
}

strong_ref<widget> make_new_game(const json_value& spec, check::scene_builder& b)
{
    init_chess_tables();
    config_set* config = b.scene_config();
    if (!config) {
        b.refuse("ui_new_game needs the configuration");
        return {};
    }
    new_game_params p;
    p.config = config;
    pgn_game* game = nullptr;
    if (const json_value* f = member(spec, "pgn")) {
        game = read_game(f->text.c_str(), b);
        if (!game)
            return {};
    }
    p.game = game;
    if (const json_value* n = member(spec, "node"))
        p.node = int32_t(n->number);
    strong_ref<ui_new_game> dialog = make_ref<ui_new_game>(p);
    if (game)
        game->release();
    std::string name = name_of(spec);
    if (!name.empty())
        dialog->set_name(string(name.c_str()));
    check::scene_builder* log = &b;
    dialog->start_game = delegate<void(ui_new_game*)>([log, name](ui_new_game* d) {
        char fen[128];
        char* end = d->start_board.get_fen(fen, true);
        std::string line = name + " start_game " + one_line_json(d->config->recent->new_game.to_json()) +
                           " start_board=\"" + std::string(fen, end) + "\" start_moves=";
        board pos = d->start_board;
        for (int32_t i = 0; i < d->start_moves.count; ++i) {
            char text[16];
            line += (i ? "," : "") + std::string(text, pos.move_to_coord(text, d->start_moves.data[i]));
            pos.make_move(d->start_moves.data[i]);
        }
        log->log_line(line);
    });
    return strong_ref<widget>(dialog.get());
}

check::scene_type_registrar new_game_type("ui_new_game", make_new_game);

}  // namespace
