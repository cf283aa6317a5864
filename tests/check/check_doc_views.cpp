// ui-snapshot scene types of the document views: ui_moves and ui_tags on a game of a
// PGN file, and the PGN and EPD lists (ui_pgn, ui_epd) on a file or a pasted text.
// Views of one scene that name the same file and game index share one pgn_game, as a
// game tab's views do. Script: wait-loaded NAME [MS] runs frames until a list has
// finished loading.
#include "tests/check/check_ui.h"

#include "chess/eco_tree.h"
#include "chess/pgn_game.h"
#include "chess/tables.h"
#include "configuration/appearance_config.h"
#include "configuration/config_set.h"
#include "framework/core/json_value.h"
#include "framework/ui/edit.h"
#include "framework/ui/listbox.h"
#include "views/ui_epd.h"
#include "views/ui_moves.h"
#include "views/ui_pgn.h"
#include "views/ui_tags.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace check_doc_views {

using namespace tessel;
using namespace orvane;

using check::member;

// The shared documents of the run; each holds one strong reference until the exit.
struct document_table {
    std::map<std::pair<std::string, int>, pgn_game*> games;
    ~document_table()
    {
        for (auto& g : games)
            g.second->release();
    }
};

std::map<std::pair<std::string, int>, pgn_game*>& documents()
{
    static document_table table;
    return table.games;
}

// Game `index` of a PGN file: the games are split at each "[Event " or tag line that
// follows move text, as a PGN reader does; null after a refusal.
pgn_game* document(const json_value& desc, check::scene_builder& b)
{
    const json_value* file = member(desc, "pgn");
    if (!file || file->type != json_string) {
        b.refuse("the view needs a \"pgn\" file");
        return nullptr;
    }
    int index = 0;
    if (const json_value* g = member(desc, "game"))
        if (g->type == json_number)
            index = int(g->number);
    auto key = std::make_pair(std::string(file->text.c_str()), index);
    auto found = documents().find(key);
    if (found != documents().end())
        return found->second;
    std::ifstream in(key.first, std::ios::binary);
    if (!in) {
        b.refuse("cannot read " + key.first);
        return nullptr;
    }
    std::stringstream all;
    all << in.rdbuf();
    std::string text = all.str();
    // Game starts: a '[' at a line start after a line that was not a tag line.
    std::vector<size_t> starts;
    bool in_tags = false;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = text.find('\n', pos);
        if (end == std::string::npos)
            end = text.size();
        bool tag = pos < text.size() && text[pos] == '[';
        if (tag && !in_tags)
            starts.push_back(pos);
        if (tag)
            in_tags = true;
        else if (end > pos && text.find_first_not_of(" \t\r", pos) < end)
            in_tags = false;
        pos = end + 1;
    }
    if (starts.empty())
        starts.push_back(0);
    if (index < 0 || size_t(index) >= starts.size()) {
        b.refuse("no game " + std::to_string(index) + " in " + key.first);
        return nullptr;
    }
    size_t from = starts[size_t(index)];
    size_t to = size_t(index) + 1 < starts.size() ? starts[size_t(index) + 1] : text.size();
    prepare_chess_tables();
    pgn_game* game = pgn_game::create();
    game->parse(text.data() + from, text.data() + to, nullptr);
    documents()[key] = game;
    return game;
}

strong_ref<widget> make_moves(const json_value& desc, check::scene_builder& b)
{
    pgn_game* game = document(desc, b);
    if (!game)
        return {};
    config_set* config = b.scene_config();
    if (const json_value* s = member(desc, "simple"))
        if (config && config->appearance)
            config->appearance->simple_movelist = s->type == json_bool ? s->boolean : s->number != 0;
    strong_ref<ui_moves> v = make_ref<ui_moves>(game, config);
    std::string name;
    if (const json_value* n = member(desc, "name"))
        name = n->text.c_str();
    check::scene_builder* log = &b;
    v->move_selected =
        delegate<void(int32_t)>([log, name](int32_t node) { log->log_line(name + " move_selected " + std::to_string(node)); });
    return strong_ref<widget>(v.get());
}

strong_ref<widget> make_tags(const json_value& desc, check::scene_builder& b)
{
    pgn_game* game = document(desc, b);
    if (!game)
        return {};
    strong_ref<ui_tags> v = make_ref<ui_tags>(game);
    std::string name;
    if (const json_value* n = member(desc, "name"))
        name = n->text.c_str();
    check::scene_builder* log = &b;
    v->tag_changed = delegate<void(const string&, const string&)>([log, name](const string& tag, const string& value) {
        log->log_line(name + " tag_changed \"" + check::c_escape(tag.c_str()) + "\" \"" +
                      check::c_escape(value.c_str()) + "\"");
    });
    return strong_ref<widget>(v.get());
}

// A PGN or EPD list: "filter" is set first (as one left from an earlier file), then
// "file" is opened or "text" pasted.
template <class view_type>
strong_ref<widget> make_record_list(const json_value& desc, check::scene_builder& b)
{
    prepare_chess_tables();
    strong_ref<view_type> v = make_ref<view_type>();
    std::string name;
    if (const json_value* n = member(desc, "name"))
        name = n->text.c_str();
    // The children take their names from the view's when they are built.
    if (!name.empty())
        v->set_name(string(name.c_str()));
    v->build();
    check::scene_builder* log = &b;
    v->open_record = delegate<void(ui_record_list*, int32_t)>(
        [log, name](ui_record_list*, int32_t row) { log->log_line(name + " open_record " + std::to_string(row)); });
    if (const json_value* f = member(desc, "filter")) {
        if (f->type != json_string) {
            b.refuse("\"filter\" must be a text");
            return {};
        }
        v->filter_edit->set_text(f->text.view());
        v->list->set_filter(f->text);
    }
    const json_value* file = member(desc, "file");
    const json_value* text = member(desc, "text");
    if (file && file->type == json_string) {
        if (!v->open_file(file->text)) {
            b.refuse(std::string("cannot open ") + file->text.c_str());
            return {};
        }
    } else if (text && text->type == json_string) {
        if (!v->paste_text(text->text)) {
            b.refuse("the text was refused");
            return {};
        }
    }
    return strong_ref<widget>(v.get());
}

const char* const kind_names[] = {"decoration", "move_number", "move_san", "nag",
                                  "comment",    "result",      "marked_comment"};

void dump_fields(widget* w, std::string& out)
{
    char text[256];
    if (auto* m = dynamic_cast<ui_moves*>(w)) {
        std::snprintf(text, sizeof text, " selected=%d node=%d scroll=%g", m->selected_item, m->current_node,
                      m->scroll_position());
        out += text;
        dpoint zero = w->window_to_local(dpoint{0, 0});
        rect origin{int32_t(-zero.x), int32_t(-zero.y), 0, 0};
        for (size_t j = 0; j < m->items.size(); ++j) {
            const move_list_item& it = m->items[j];
            rect r = m->item_rect(it.r);
            std::snprintf(text, sizeof text, "\nitem %d %s %d \"", int(j), kind_names[it.kind], it.node);
            out += text;
            out += check::c_escape(it.text);
            std::snprintf(text, sizeof text, "\" %d,%d,%d,%d", r.x0 + origin.x0, r.y0 + origin.y0, r.x1 + origin.x0,
                          r.y1 + origin.y0);
            out += text;
        }
    } else if (auto* l = dynamic_cast<ui_record_list*>(w)) {
        int32_t listed = l->list ? l->list->listed_count() : 0;
        out += " status=\"" + check::c_escape(l->status_text().c_str()) + "\" rows=" +
               std::to_string(l->list ? l->list->get_row_count() : 0) + " listed=" + std::to_string(listed);
        for (int32_t j = 0; j < listed && j < 50; ++j) {
            int32_t row = l->list->listed.data[j];
            out += "\nrow " + std::to_string(row);
            for (const std::string& cell : l->row_texts(row))
                out += " \"" + check::c_escape(cell) + "\"";
        }
    } else if (auto* t = dynamic_cast<ui_tags*>(w)) {
        int32_t rows = t->game ? t->game->tags.count() : 0;
        out += " rows=" + std::to_string(rows);
        for (int32_t j = 0; j < rows; ++j)
            out += "\nrow " + std::to_string(j) + " \"" + check::c_escape(t->game->tags[j].key.c_str()) + "\" \"" +
                   check::c_escape(t->game->tags[j].value.c_str()) + "\"";
    }
}

// wait-loaded NAME [MS]: frames, in real time, until the list has finished loading or
// MS milliseconds (10000 by default) have passed.
int script_command(const std::vector<std::string>& words, check::scene_builder& b)
{
    if (words.empty() || words[0] != "wait-loaded")
        return 0;
    if (words.size() < 2 || words.size() > 3) {
        b.refuse("usage: wait-loaded NAME [MS]");
        return -1;
    }
    auto* l = dynamic_cast<ui_record_list*>(b.widget_named(words[1]));
    if (!l) {
        b.refuse("no PGN or EPD list " + words[1]);
        return -1;
    }
    int ms = words.size() > 2 ? std::atoi(words[2].c_str()) : 10000;
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    // One frame more after the end: the rows and the final progress arrive through
    // the main-thread queue.
    while (l->loading() && std::chrono::steady_clock::now() < end) {
        b.run_frame();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    b.run_frame();
    return 1;
}

check::scene_type_registrar moves_type("ui_moves", make_moves);
check::scene_type_registrar tags_type("ui_tags", make_tags);
check::scene_type_registrar pgn_type("ui_pgn", make_record_list<ui_pgn>);
check::scene_type_registrar epd_type("ui_epd", make_record_list<ui_epd>);

check::scene_extension doc_views_extension()
{
    check::scene_extension e;
    e.dump_fields = dump_fields;
    e.script_command = script_command;
    return e;
}

check::scene_extension_registrar doc_views_registrar(doc_views_extension());

}  // namespace check_doc_views
