// ui-snapshot scene types of the views around a game: the new game dialog (ui_new_game,
// whose "..." opens the engine chooser window "select-engine"), the book and tablebase
// dock (ui_book, its tablebase half from a stand-in probe the scene fills), the debug
// console (ui_console, fed by threads before the first frame) and the help and about
// views (ui_help, ui_about).
#include "tests/check/check_ui.h"

#include "chess/board.h"
#include "chess/opening_source.h"
#include "chess/pgn_game.h"
#include "chess/syzygy.h"
#include "chess/tables.h"
#include "configuration/config_set.h"
#include "configuration/new_game_settings.h"
#include "configuration/recent_config.h"
#include "dialogs/ui_new_game.h"
#include "framework/core/json_value.h"
#include "framework/core/string_builder.h"
#include "framework/ui/label.h"
#include "framework/ui/multi_edit.h"
#include "views/ui_book.h"
#include "views/ui_console.h"
#include "views/ui_help.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace check_game_dialogs {

using namespace tessel;
using namespace orvane;

using check::member;

// Empty when "name" is absent or not a string; callers then keep the widget's own name.
std::string name_of(const json_value& desc)
{
    const json_value* n = member(desc, "name");
    return n && n->type == json_string ? n->text.c_str() : "";
}

// The JSON text on one line: the writer's line breaks and indentation go (strings keep
// theirs escaped).
std::string one_line_json(const json_value& v)
{
    // Only newline and tab characters are dropped; the spaces the writer puts out stay.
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
    // The whole file is read into memory and parsed between two pointers, so no terminator is
    // needed. Only a file that cannot be opened leads to a refusal.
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

// The scene must carry a configuration. "pgn" and "node" are optional: the first game of the file
// and a node index handed to the dialog. The game's reference from create is dropped once the
// dialog has been built.
strong_ref<widget> make_new_game(const json_value& desc, check::scene_builder& b)
{
    // Called before any board is read or built in this scene type.
    prepare_chess_tables();
    config_set* config = b.scene_config();
    if (!config) {
        b.refuse("ui_new_game needs the configuration");
        return {};
    }
    new_game_params p;
    p.config = config;
    pgn_game* game = nullptr;
    if (const json_value* f = member(desc, "pgn")) {
        game = read_game(f->text.c_str(), b);
        if (!game)
            return {};
    }
    p.game = game;
    if (const json_value* n = member(desc, "node"))
        p.node = int32_t(n->number);
    strong_ref<ui_new_game> dialog = make_ref<ui_new_game>(p);
    if (game)
        game->release();
    std::string name = name_of(desc);
    if (!name.empty())
        dialog->set_name(string(name.c_str()));
    check::scene_builder* log = &b;
    // Logs one line per start, for example "ng start_game {...} start_board=\"...\"
    // start_moves=e2e4,e7e5", with the recent new-game settings written on one line. The closure
    // keeps a pointer to the builder and a copy of the name.
    dialog->start_game = delegate<void(ui_new_game*)>([log, name](ui_new_game* d) {
        char fen[128];
        char* end = d->start_board.get_fen(fen, true);
        std::string line = name + " start_game " + one_line_json(d->config->recent->new_game.to_json()) +
                           " start_board=\"" + std::string(fen, end) + "\" start_moves=";
        // Each move is written from the position it was played in, so a copy is advanced move by
        // move.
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

// --- ui_book ---------------------------------------------------------------------------------

// The dock with the book slot it reads: the scene's book, when it names one.
class scene_book : public ui_book {
public:
    scene_book() : ui_book(&book) {}
    strong_ref<opening_source> book;
};

// Root probes answered with the words the scene gives ("tablebase": ["h1h5 4 3", ...]:
// coordinate move, win/draw/loss 0..4, DTZ); "tablebase_men" is the largest table.
// "tablebase_path" instead loads real tables from that folder through the build's kit.
class scene_kit final : public syzygy_kit {
public:
    // Only probe_root gives answers: it copies up to capacity - 1 of the scene's words, ends them
    // with syzygy_end_word, reports dtz 1, and returns the first word or 0. probe_wdl always
    // reports nothing.
    int32_t men = 5;
    std::vector<uint32_t> words;
    bool init(const char*) override { return true; }
    void release() override {}
    int32_t largest() override { return men; }
    int32_t wdl_file_count() override { return 1; }
    bool probe_wdl(const syzygy_position&, int32_t&) override { return false; }
    uint32_t probe_root(const syzygy_position&, int32_t& dtz, uint32_t* results) override
    {
        dtz = 1;
        size_t n = words.size() < size_t(syzygy_results_capacity - 1) ? words.size() : size_t(syzygy_results_capacity - 1);
        for (size_t i = 0; i < n; ++i)
            results[i] = words[i];
        results[n] = syzygy_end_word;
        return n ? words[0] : 0;
    }
};

// A single kit shared by every scene. Each "tablebase" scene clears and refills its words, and men
// keeps the last value given, starting at 5.
scene_kit& kit()
{
    static scene_kit k;
    return k;
}

// Square index from a1 = 0. For example, "e4" gives ('4' - '1') * 8 + ('e' - 'a') = 24 + 4 = 28.
int square_a1(const char* text) { return (text[1] - '1') * 8 + (text[0] - 'a'); }

strong_ref<widget> make_book(const json_value& desc, check::scene_builder& b)
{
    prepare_chess_tables();
    strong_ref<scene_book> dock = make_ref<scene_book>();
    if (const json_value* f = member(desc, "book")) {
        dock->book = open_opening_source(f->text.c_str(), 0, 0);
        if (!dock->book) {
            b.refuse(std::string("cannot open the book ") + f->text.c_str());
            return {};
        }
    }
    if (const json_value* tb = member(desc, "tablebase")) {
        kit().words.clear();
        for (int32_t i = 0; tb->type == json_array && i < tb->items.count; ++i) {
            char from[3] = {}, to[3] = {};
            int wdl = 0, dtz = 0;
            // Packing puts wdl in bits 0-3, the target square from bit 4, the origin square from
            // bit 10 and dtz from bit 20. "h1h5 4 3" gives 4 | 39 << 4 | 7 << 10 | 3 << 20 =
            // 3153524.
            if (std::sscanf(tb->items.data[i].text.c_str(), "%2s%2s %d %d", from, to, &wdl, &dtz) != 4 ||
                wdl < 0 || wdl > 4 || dtz < 0 || dtz > 4095) {
                b.refuse(std::string("bad tablebase word ") + tb->items.data[i].text.c_str());
                return {};
            }
            kit().words.push_back(uint32_t(wdl) | uint32_t(square_a1(to)) << 4 | uint32_t(square_a1(from)) << 10 |
                                  uint32_t(dtz) << 20);
        }
        if (const json_value* m = member(desc, "tablebase_men"))
            kit().men = int32_t(m->number);
        // The kit accepts any path in init, so the name passed here only has to be non-null.
        syzygy_use_kit(&kit());
        syzygy_init("stand-in");
    } else if (const json_value* path = member(desc, "tablebase_path")) {
        syzygy_free();
        syzygy_use_kit(nullptr);
        if (!syzygy_init(path->text.c_str()) || syzygy_max_pieces() == 0) {
            b.refuse(std::string("no tablebases in ") + path->text.c_str());
            return {};
        }
    }
    std::string name = name_of(desc);
    if (!name.empty())
        dock->set_name(string(name.c_str()));
    board position;
    position.set_start_position();
    if (const json_value* f = member(desc, "fen"))
        if (!position.set_fen(f->text.c_str())) {
            b.refuse(std::string("bad fen ") + f->text.c_str());
            return {};
        }
    check::scene_builder* log = &b;
    scene_book* raw = dock.get();
    // Logs the activated row's move in coordinates, taken from the dock's current position,
    // followed by 1 for a book row or 0 for a tablebase row.
    dock->row_activated = delegate<void(int32_t, bool)>([log, name, raw](int32_t m, bool from_book) {
        char text[16];
        log->log_line(name + " row_activated " + std::string(text, raw->position.move_to_coord(text, move(m))) +
                      (from_book ? " 1" : " 0"));
    });
    // Called last, once the book slot and the tablebase state are in place.
    dock->set_position(position);
    return strong_ref<widget>(dock.get());
}

using check::quoted;

// The types are checked in order (console, text page, book), so a widget matching an earlier type
// gets only that dump. The console stops at the first line it cannot return, and tablebase rows in
// the book omit the third column.
void dump_fields(widget* w, std::string& out)
{
    if (auto* console = dynamic_cast<ui_console*>(w)) {
        const int32_t count = console->row_count();
        out += " lines=" + std::to_string(count) + " capacity=" + std::to_string(console->capacity());
        for (int32_t k = 0; k < count; ++k) {
            console_line l;
            if (!console->line(k, l))
                break;
            char colour[16];
            std::snprintf(colour, sizeof colour, "%08x", ui_console::level_colour(l.level));
            out += "\nline " + std::to_string(k) + " " + std::to_string(l.level) + " " + colour + " " + quoted(l.text.c_str());
        }
        return;
    }
    if (auto* page = dynamic_cast<ui_text_page*>(w)) {
        // A page without a text view dumps as zero lines.
        const int32_t count = page->text_view ? page->text_view->lines.count() : 0;
        out += " lines=" + std::to_string(count);
        for (int32_t k = 0; k < count; ++k)
            out += "\nline " + std::to_string(k) + " " + std::to_string(page->text_view->lines[k].style) + " " +
                   quoted(page->text_view->lines[k].text.c_str());
        return;
    }
    if (auto* dock = dynamic_cast<ui_book*>(w)) {
        out += " title=" + quoted(dock->title_label ? dock->title_label->text.c_str() : "");
        for (int32_t j = 0; j < dock->row_count(); ++j) {
            char san[32], second[64], third[64];
            dock->row_texts(j, san, second, third, sizeof second);
            out += "\nrow " + std::to_string(j) + " " + quoted(san) + " " + quoted(second);
            if (!dock->rows.data[j].tablebase)
                out += " " + quoted(third);
        }
    }
}

check::scene_type_registrar book_type("ui_book", make_book);

// --- ui_console, ui_help, ui_about ---------------------------------------------------------------

// "log": messages i = 0 .. log-1, each "msg i" at level [0, 3, 4, 5, 6, 7][i mod 6],
// handed to the console's sink by "threads" threads (message i by thread i mod
// threads), all joined before the first frame.
strong_ref<widget> make_console(const json_value& desc, check::scene_builder&)
{
    strong_ref<ui_console> console = make_ref<ui_console>();
    std::string name = name_of(desc);
    if (!name.empty())
        console->set_name(string(name.c_str()));
    int messages = 0, threads = 1;
    if (const json_value* n = member(desc, "log"))
        messages = int(n->number);
    if (const json_value* n = member(desc, "threads"))
        threads = int(n->number) < 1 ? 1 : int(n->number) > 64 ? 64 : int(n->number);
    static const int levels[6] = {0, 3, 4, 5, 6, 7};
    ui_console* sink = console.get();
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t)
        workers.emplace_back([sink, t, threads, messages] {
            for (int i = t; i < messages; i += threads) {
                std::string text = "msg " + std::to_string(i);
                sink->on_log(levels[i % 6], text_ref::from_chars(text.c_str(), int32_t(text.size())));
            }
        });
    for (std::thread& w : workers)
        w.join();
    return strong_ref<widget>(console.get());
}

// Shared by ui_help and ui_about; only the scene's name is applied.
template <class View>
strong_ref<widget> make_text_page(const json_value& desc, check::scene_builder&)
{
    strong_ref<View> view = make_ref<View>();
    std::string name = name_of(desc);
    if (!name.empty())
        view->set_name(string(name.c_str()));
    return strong_ref<widget>(view.get());
}

check::scene_type_registrar console_type("ui_console", make_console);
check::scene_type_registrar help_type("ui_help", make_text_page<ui_help>);
check::scene_type_registrar about_type("ui_about", make_text_page<ui_about>);

// Only dump_fields is filled in; the registrar below adds it at static initialization.
check::scene_extension game_dialogs_extension()
{
    check::scene_extension e;
    e.dump_fields = dump_fields;
    return e;
}

check::scene_extension_registrar game_dialogs_registrar(game_dialogs_extension());

// Registered like the other scene types, at static initialization.
check::scene_type_registrar new_game_type("ui_new_game", make_new_game);

}  // namespace check_game_dialogs
