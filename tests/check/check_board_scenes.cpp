// ui-snapshot scene types of the board views (ui_board, ui_piece_select,
// ui_setup_board) with their dump fields and `set` properties, and the --config folder
// whose records the scenes read.
#include "chess/board.h"
#include "chess/tables.h"
#include "configuration/adjudication_config.h"
#include "configuration/analysis_config.h"
#include "configuration/appearance_config.h"
#include "configuration/book_config.h"
#include "configuration/config_record.h"
#include "configuration/config_set.h"
#include "configuration/engine_list.h"
#include "configuration/general_config.h"
#include "configuration/path_config.h"
#include "configuration/recent_config.h"
#include "configuration/render_config.h"
#include "configuration/sprt_config.h"
#include "configuration/time_control_config.h"
#include "configuration/tournament_config.h"
#include "framework/core/json_value.h"
#include "framework/io/file_system.h"
#include "framework/io/vfs.h"
#include "framework/ui/app_base.h"
#include "framework/ui/window.h"
#include "tests/check/check_ui.h"
#include "views/ui_board.h"
#include "views/ui_piece_select.h"
#include "views/ui_promotion.h"
#include "views/ui_setup_board.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

using namespace tessel;
using namespace orvane;

namespace {

using check::fmt_g;
using check::hex8;
using check::quoted;

// Maps a square index to its algebraic name with index 0 at a8: the file is s & 7 and the rank is
// 8 minus s >> 3. For example, s = 12 gives file 4 and rank 7, so "e7". Anything outside 0..63,
// such as an unset square of -1, prints as "-".
std::string square_name(int s)
{
    if (s < 0 || s > 63)
        return "-";
    return std::string{char('a' + (s & 7)), char('8' - (s >> 3))};
}

// --- ui-snapshot --config -------------------------------------------------------------------

std::string g_config_dir;
// Separates "no --config given" from "given as an empty path", so only the flag decides whether
// record files are read.
bool g_config_given = false;
// Extra directories collected by add_scene_mount and mounted once by mount_scene_archive, after
// the archive.
std::vector<std::string> g_mounts;
// The one set shared by the scenes: built lazily by scene_config_for, dropped by
// release_scene_config.
config_set* g_config = nullptr;

// Reads one JSON record file under the --config folder into the record. A missing file, a null
// record, a failed open, a parse error or a root that is not an object all leave the record as it
// was.
template <class Record>
void read_record_file(Record* record, const char* file)
{
    string path(g_config_dir.c_str());
    path.append(string("/"));
    path.append(string(file));
    // A missing file is skipped without a message, so the folder may hold only some of the
    // records.
    if (!file_exists(path))
        return;
    strong_ref<vfs_file> f = make_ref<vfs_file>();
    json_document doc;
    if (record && f->open(path, file_read, file_share_read) && json_value::parse_stream(doc, *f, path) &&
        doc.root.type == json_object)
        record->read_json(doc.root);
}

}  // namespace

namespace check {

// Only records the directory. Mounting happens in mount_scene_archive, so a directory added after
// that first mount is never mounted.
void add_scene_mount(const std::string& dir) { g_mounts.push_back(dir); }

void mount_scene_archive()
{
    // The static flag makes the mounting run at most once per process. With no vfs it returns
    // before setting the flag, so a later call can still mount.
    static bool mounted = false;
    vfs* v = vfs::instance();
    if (mounted || !v)
        return;
    mounted = true;
    // The archive's mount result is not checked here, unlike the appearance command, which fails
    // when gui_data.zip cannot be mounted.
    v->mount(string("gui_data.zip"), nullptr, true);
    // Mounted last, so searched first.
    for (const std::string& dir : g_mounts)
        if (!v->mount(string(dir.c_str()), nullptr, false))
            std::fprintf(stderr, "orvane-check: cannot mount %s\n", dir.c_str());
}

void set_scene_config_dir(const std::string& dir)
{
    g_config_dir = dir;
    g_config_given = true;
}

// Builds the set only on the first call. Later calls return the same set whatever app they pass,
// so the appearance is applied to an app only on the first call.
config_set* scene_config_for(app_base* app)
{
    if (g_config)
        return g_config;
    // The archive and extra mounts are in place before the set is constructed and any record is
    // read.
    mount_scene_archive();
    g_config = config_set::construct();
    if (!g_config)
        return nullptr;
    // This reference is the one released by release_scene_config.
    g_config->add_ref();
    if (g_config_given) {
        // What the scene changes is saved into the folder it was read from.
        set_config_folder(string(g_config_dir.c_str()));
        // Each record file is optional. A record whose file is missing keeps the values the set
        // was constructed with.
        read_record_file(g_config->appearance, "appearance.json");
        read_record_file(g_config->general, "general.json");
        read_record_file(g_config->book, "book.json");
        read_record_file(g_config->time_control, "time_control.json");
        read_record_file(g_config->recent, "recent.json");
        read_record_file(g_config->adjudication, "adjudication.json");
        read_record_file(g_config->paths, "paths.json");
        read_record_file(g_config->render, "render.json");
        read_record_file(g_config->tournament, "tournament.json");
        read_record_file(g_config->sprt, "sprt.json");
        read_record_file(g_config->analysis, "analysis.json");
        // The compressed list is tried first. Only the first list file that exists is loaded.
        for (const char* list : {"engines.json.gz", "engines.json"}) {
            string name((g_config_dir + "/" + list).c_str());
            if (file_exists(name)) {
                g_config->engines->load(name);
                break;
            }
        }
        // This runs after every record is read, so the app gets the appearance from
        // appearance.json.
        if (app)
            g_config->appearance->apply_to(*app);
    } else {
        // Without --config the records keep their constructed values, and only the piece set is
        // loaded so boards have images to draw.
        g_config->appearance->load_piece_set();
    }
    return g_config;
}

void release_scene_config()
{
    // Resetting the pointer lets a later scene_config_for build a fresh set.
    if (g_config)
        config_set::release(g_config);
    g_config = nullptr;
    // The folder stays set: views holding the records write their pending saves when
    // the windows close, after this.
}

}  // namespace check

namespace {

// --- scene types ---------------------------------------------------------------------------

// A board that owns the position it shows and reports to the run's log.
class scene_board : public ui_board {
public:
    // Only a pointer to the builder is kept, so the builder must outlive the board because update
    // and the promotion hook log through it.
    scene_board(const ui_board_params& p, check::scene_builder& b) : ui_board(p), builder(&b)
    {
        // Asks for frame updates so that update runs and can play the queued moves.
        set_wants_frames(true);
    }
    void update(const frame_time&) override
    {
        // The queued moves are played on the second update, not the first. They are cleared
        // afterwards, so they are played only once even though the counter keeps rising.
        ++updates;
        if (updates == 2 && !play.empty()) {
            for (move m : play)
                play_move(m, 0, nullptr);
            play.clear();
        }
    }
    void on_promotion_opened(ui_promotion* chooser) override
    {
        // The existing handler is copied into the wrapper, so the choice is logged first and the
        // original handler then runs with the same type.
        delegate<void(int32_t)> inner = chooser->chosen;
        check::scene_builder* log = builder;
        chooser->chosen = delegate<void(int32_t)>([log, inner](int32_t type) {
            log->log_line("promote chosen " + std::to_string(type));
            inner(type);
        });
    }

    // The position the board shows. make_board points the base class's position pointer at it.
    board shown;
    check::scene_builder* builder;
    // Moves from the scene's "play" list. An illegal entry is kept as a bare from-to code.
    std::vector<move> play;
    int updates = 0;
};

using check::member;

// A bool is used as it is, a number counts as true when non-zero, and a missing key or any other
// type gives the fallback. For example, "input": 0 reads as false.
bool flag_of(const json_value& desc, const char* key, bool fallback)
{
    const json_value* v = member(desc, key);
    if (!v)
        return fallback;
    if (v->type == json_bool)
        return v->boolean;
    if (v->type == json_number)
        return v->number != 0;
    return fallback;
}

// A number is cast through int64_t, so only its low 32 bits are kept. A string is parsed with base
// 0, so a "0x" prefix reads as hex and a leading 0 as octal. Empty text or trailing characters
// fail and leave out unchanged.
bool colour_of(const json_value& v, uint32_t& out)
{
    if (v.type == json_number) {
        out = uint32_t(int64_t(v.number));
        return true;
    }
    if (v.type == json_string) {
        char* end = nullptr;
        unsigned long long n = std::strtoull(v.text.c_str(), &end, 0);
        if (end == v.text.c_str() || *end)
            return false;
        out = uint32_t(n);
        return true;
    }
    return false;
}

// A null result has already been reported through refuse, so callers just return an empty widget.
config_set* scene_config(check::scene_builder& b)
{
    config_set* c = b.scene_config();
    if (!c)
        b.refuse("no configuration for the board views");
    return c;
}

// Each flag listed by appearance_flag_keys is set through its member pointer. A key that is absent
// keeps the record's current value.
bool apply_appearance_overrides(const json_value& o, appearance_config& a, check::scene_builder& b)
{
    int32_t count = 0;
    const appearance_flag_key* keys = appearance_flag_keys(count);
    for (int32_t i = 0; i < count; ++i)
        a.*keys[i].field = flag_of(o, keys[i].key, a.*keys[i].field);
    if (const json_value* v = member(o, "piece_scale"))
        if (v->type == json_number)
            a.piece_scale = float(v->number < 0.5 ? 0.5 : v->number > 0.95 ? 0.95 : v->number);
    if (const json_value* v = member(o, "piece_set"))
        if (v->type == json_string) {
            a.piece_set = v->text;
            // A named piece set is reloaded at once. Otherwise the set is loaded at the next step
            // only when no images are loaded yet.
            a.load_piece_set();
        }
    if (!a.piece_images)
        a.load_piece_set();
    if (const json_value* v = member(o, "board_texture"))
        if (v->type == json_string) {
            a.board_texture = v->text;
            // A texture that cannot be loaded refuses the whole scene rather than drawing without
            // it.
            if (!a.load_board_texture())
                return b.refuse("cannot read board texture " + std::string(v->text.c_str()));
        }
    return true;
}

strong_ref<widget> make_board(const json_value& desc, check::scene_builder& b)
{
    // The chess tables are prepared before any FEN or move text is parsed below.
    prepare_chess_tables();
    config_set* config = scene_config(b);
    if (!config)
        return {};
    // The overrides change the configuration's appearance record in place, not a copy.
    if (const json_value* o = member(desc, "appearance"))
        if (!apply_appearance_overrides(*o, *config->appearance, b))
            return {};
    // This covers scenes that have no "appearance" member.
    if (!config->appearance->piece_images)
        config->appearance->load_piece_set();
    if (const json_value* g = member(desc, "general")) {
        config->general->fast_move = flag_of(*g, "fast_move", config->general->fast_move);
        config->general->show_targets = flag_of(*g, "show_targets", config->general->show_targets);
    }
    ui_board_params p;
    p.config = config;
    strong_ref<scene_board> board_widget = make_ref<scene_board>(p, b);
    scene_board& sb = *board_widget;
    // The board defaults to the start position. A "fen" member replaces it, and an unreadable FEN
    // refuses the scene.
    sb.shown.set_start_position();
    if (const json_value* f = member(desc, "fen"))
        if (!sb.shown.set_fen(f->text.c_str())) {
            b.refuse("bad fen " + std::string(f->text.c_str()));
            return {};
        }
    // The board's position pointer points into this same scene_board, so the two share one
    // lifetime.
    sb.position = &sb.shown;
    sb.flipped = flag_of(desc, "flipped", false) ? 1 : 0;
    // "input" defaults to true, so input is locked only when the scene turns it off.
    sb.set_input_locked(!flag_of(desc, "input", true));
    sb.set_game_over(flag_of(desc, "game_over", false));
    // A move is accepted only if it is non-zero and the whole text was consumed. For example,
    // "e2e4x" fails because the cursor stops at the "x".
    auto parse_move = [&](const board& pos, const string& text, move& out) {
        const char* cursor = text.c_str();
        out = pos.coord_to_move(&cursor);
        return out != 0 && *cursor == 0;
    };
    if (const json_value* l = member(desc, "last_move")) {
        move m;
        if (!parse_move(sb.shown, l->text, m)) {
            b.refuse("bad last_move");
            return {};
        }
        // Only the squares of last_move are kept, for the last-move marking.
        sb.last_from = move_from(m);
        sb.last_to = move_to(m);
    }
    if (const json_value* arrows = member(desc, "arrows"))
        for (const json_value& a : arrows->items) {
            // A missing or non-integer id gives 0, and a missing or non-integer label gives -1.
            int32_t id = member(a, "id") ? member(a, "id")->get_int().value_or(0) : 0;
            int32_t label = member(a, "label") ? member(a, "label")->get_int().value_or(-1) : -1;
            uint32_t colour = 0xFF00FF00u;
            if (const json_value* c = member(a, "colour"))
                if (!colour_of(*c, colour)) {
                    b.refuse("bad arrow colour");
                    return {};
                }
            // The width is 1.0 when it is missing or not a number.
            double width = member(a, "width") && member(a, "width")->type == json_number ? member(a, "width")->number : 1.0;
            std::vector<move> moves;
            // Each arrow parses its moves from its own copy of the shown position and plays each
            // move before reading the next. So ["e2e4", "e7e5"] reads e7e5 in the position after
            // e2e4.
            board walk = sb.shown;
            if (const json_value* ms = member(a, "moves"))
                for (const json_value& mv : ms->items) {
                    move m;
                    if (!parse_move(walk, mv.text, m)) {
                        b.refuse("bad arrow move " + std::string(mv.text.c_str()));
                        return {};
                    }
                    moves.push_back(m);
                    walk.make_move(m);
                }
            // An empty move list passes a count of 0.
            sb.set_arrow(id, int16_t(label), moves.data(), int32_t(moves.size()), colour, float(width));
        }
    if (const json_value* play = member(desc, "play")) {
        // Only legal moves advance this copy, so the entries after an illegal one are parsed from
        // the position before it.
        board walk = sb.shown;
        for (const json_value& mv : play->items) {
            const char* cursor = mv.text.c_str();
            move m = walk.coord_to_move(&cursor);
            // An illegal move is kept as its bare squares, for play_move to refuse.
            if (!m && std::strlen(mv.text.c_str()) >= 4) {
                const char* t = mv.text.c_str();
                int from = square_at(t[0] - 'a', t[1] - '0'), to = square_at(t[2] - 'a', t[3] - '0');
                m = make_move_code(from, to);
            } else if (m) {
                walk.make_move(m);
            }
            sb.play.push_back(m);
        }
    }
    // The name prefixes every move_made log line. It defaults to "board".
    std::string name = member(desc, "name") ? std::string(member(desc, "name")->text.c_str()) : "board";
    // The delegate captures sb by reference. sb owns the delegate, so the reference lives as long
    // as the handler.
    sb.move_made = delegate<void(move, int32_t, void*)>([&sb, name](move m, int32_t flags, void*) {
        // The position has already moved on: write the move from its squares.
        std::string t = square_name(move_from(m)) + square_name(move_to(m));
        if (move_promotion(m))
            t += "nbrq"[move_promotion(m) - 2];
        sb.builder->log_line(name + " move_made " + t + " " + std::to_string(flags));
    });
    return strong_ref<widget>(board_widget.get());
}

strong_ref<widget> make_piece_select(const json_value& desc, check::scene_builder& b)
{
    config_set* config = scene_config(b);
    if (!config)
        return {};
    // The selector is given the appearance record, so piece images are loaded first when none are
    // loaded yet.
    if (!config->appearance->piece_images)
        config->appearance->load_piece_set();
    ui_piece_select_params p;
    p.appearance = config->appearance;
    return strong_ref<widget>(make_ref<ui_piece_select>(p).get());
}

strong_ref<widget> make_setup_board(const json_value& desc, check::scene_builder& b)
{
    prepare_chess_tables();
    config_set* config = scene_config(b);
    if (!config)
        return {};
    ui_setup_board_params p;
    p.config = config;
    strong_ref<ui_setup_board> dialog = make_ref<ui_setup_board>(p);
    // The name prefixes the "applied" log lines and defaults to "setup".
    std::string name = member(desc, "name") ? std::string(member(desc, "name")->text.c_str()) : "setup";
    check::scene_builder* log = &b;
    dialog->applied = delegate<void(const string&)>(
        [log, name](const string& fen) { log->log_line(name + " applied " + quoted(fen)); });
    if (const json_value* c = member(desc, "current_fen")) {
        std::string fen = c->text.c_str();
        // Each call parses the fixed FEN into a scratch board, so out is left untouched and false
        // is returned when the text is not a valid FEN.
        dialog->current_position = delegate<bool(board&)>([fen](board& out) {
            board scratch;
            if (!scratch.set_fen(fen.c_str()))
                return false;
            out = scratch;
            return true;
        });
    }
    return strong_ref<widget>(dialog.get());
}

// `set NAME PROPERTY VALUE` for the set-up dialog's stand-in edits and spin boxes:
// fen and ep take a text, fifty, move, frc and c324 a number.
int set_setup_property(widget* w, const std::vector<std::string>& words, check::scene_builder& b)
{
    // Returns 0 when the widget is not a set-up dialog, when the property word is missing or when
    // the property is unknown, and 1 when it was handled. Words are "set", NAME, PROPERTY, VALUE,
    // and the value goes through text_of.
    auto* dialog = dynamic_cast<ui_setup_board*>(w);
    if (!dialog || words.size() < 3)
        return 0;
    const std::string& property = words[2];
    // A missing value gives empty text. atof then gives 0, as it does for any text that is not a
    // number.
    std::string value = words.size() > 3 ? b.text_of(words[3]) : std::string();
    double number = std::atof(value.c_str());
    if (property == "fen")
        dialog->commit_fen_text(string(value.c_str()));
    else if (property == "ep")
        dialog->commit_ep_text(string(value.c_str()));
    else if (property == "fifty")
        dialog->set_fifty(number);
    else if (property == "move")
        dialog->set_move_number(number);
    else if (property == "frc")
        dialog->set_frc(number);
    else if (property == "c324")
        dialog->set_c324(number);
    else
        return 0;
    return 1;
}

void dump_fields(widget* w, std::string& out)
{
    // The casts are tried in order and only the first match adds fields.
    if (auto* sb = dynamic_cast<ui_board*>(w)) {
        char fen[256] = "";
        // The pointer returned by get_fen is used as the end of the text and terminated there. The
        // FEN stays empty when the board has no position.
        if (sb->position)
            *sb->position->get_fen(fen, true) = 0;
        out += " fen=\"" + std::string(fen) + "\" flipped=" + std::to_string(sb->flipped) +
               " input=" + std::to_string(sb->input_unlocked) + " game_over=" + std::to_string(sb->game_over) +
               " selected=" + square_name(sb->selected_square) + " pressed=" + square_name(sb->pressed_square) +
               " dragging=" + std::to_string(sb->dragging) + " last=" +
               (sb->last_from < 0 ? std::string("-") : square_name(sb->last_from) + "-" + square_name(sb->last_to)) +
               " targets=";
        for (int32_t i = 0; i < sb->targets.count; ++i)
            out += (i ? "," : "") + square_name(sb->targets.data[i]);
        out += " arrows=";
        bool first = true;
        // Each arrow prints as id:from-to:label:colour:width, with a comma between arrows.
        for (const auto& e : sb->arrows) {
            const board_arrow& a = e.value;
            out += (first ? "" : ",") + std::to_string(a.id) + ":" + square_name(a.from) + "-" + square_name(a.to) + ":" +
                   std::to_string(a.label) + ":" + hex8(a.colour) + ":" + fmt_g(a.width);
            first = false;
        }
        // The geometry is computed from the widget's own local rectangle, in the same way the
        // board-geometry command computes it.
        board_geometry g = sb->geometry(sb->local_rect());
        out += " square=" + fmt_g(g.square) + " margin=" + std::to_string(g.margin_x) + "," +
               std::to_string(g.margin_y) + " frame=" + std::to_string(g.frame);
    } else if (auto* sd = dynamic_cast<ui_setup_board*>(w)) {
        out += " fen_text=" + quoted(sd->fen_text) + " ep=" + quoted(sd->ep_text) +
               " fifty=" + std::to_string(sd->fifty_value) + " move=" + std::to_string(sd->move_value) +
               " frc=" + std::to_string(sd->frc_value) + " c324=" + std::to_string(sd->c324_value);
    } else if (auto* ps = dynamic_cast<ui_piece_select*>(w)) {
        out += " hovered=" + std::to_string(ps->hovered) + " selected=" + std::to_string(ps->selected) +
               " type=" + std::to_string(ps->selected_type());
    }
}

// These namespace-scope registrars register the factories under these type names during static
// initialisation.
check::scene_type_registrar board_type("ui_board", make_board);
check::scene_type_registrar piece_select_type("ui_piece_select", make_piece_select);
check::scene_type_registrar setup_board_type("ui_setup_board", make_setup_board);

check::scene_extension board_extension()
{
    check::scene_extension e;
    e.dump_fields = dump_fields;
    e.set_property = set_setup_property;
    return e;
}
// The dump and set hooks are registered once, during static initialisation.
check::scene_extension_registrar board_extension_registrar(board_extension());

}  // namespace
