// orvane-check commands of the board views: chess324, board-geometry, piece-set and
// appearance. The ui-snapshot scene types are in check_board_scenes.cpp.
#include "configuration/appearance_config.h"
#include "configuration/config_set.h"
#include "configuration/piece_image_map.h"
#include "framework/io/vfs.h"
#include "tests/check/check.h"
#include "tests/check/check_ui.h"
#include "views/chess324.h"
#include "views/ui_board.h"

#include <cstdio>
#include <cstring>
#include <string>

using namespace tessel;
using namespace orvane;

namespace check_board {

using check::fmt_g;
using check::hex8;
using check::quoted;

// --- chess324 ------------------------------------------------------------------------------

int cmd_chess324(int argc, char** argv)
{
    // Exactly one word must follow the command name in argv[0].
    if (argc != 2)
        return check::fail("usage: chess324 N");
    char* end = nullptr;
    // The end pointer rejects empty text (end still at argv[1]) and trailing characters. For
    // example, "12x" stops at "x", so *end is non-zero and the command fails. The upper bound
    // comes from chess324_count.
    long n = std::strtol(argv[1], &end, 10);
    if (end == argv[1] || *end || n < 0 || n >= chess324_count)
        return check::fail("N must be 0..323");
    std::printf("%s\n", chess324_fen(int(n)).c_str());
    return 0;
}

// --- board-geometry ------------------------------------------------------------------------

int cmd_board_geometry(int argc, char** argv)
{
    // Either two or three words may follow the command name. A third word must be exactly
    // "--no-frame", and anything else fails.
    if (argc < 3 || argc > 4 || (argc == 4 && std::strcmp(argv[3], "--no-frame") != 0))
        return check::fail("usage: board-geometry W H [--no-frame]");
    // atoi gives 0 for unreadable text, so "abc" is treated as a zero size rather than rejected.
    int w = std::atoi(argv[1]), h = std::atoi(argv[2]);
    if (w < 0 || h < 0)
        return check::fail("W and H must not be negative");
    check::ui_session session(4);
    config_set* config = config_set::construct();
    if (!config)
        return check::fail("no configuration");
    // Paired with config_set::release at the end of the command.
    config->add_ref();
    // argc is 4 only when "--no-frame" was given, since any other fourth word was refused above.
    // So the frame is on by default.
    config->appearance->board_frame = argc != 4;
    ui_board_params p;
    p.config = config;
    strong_ref<ui_board> b = make_ref<ui_board>(p);
    // A zero in either dimension measures empty_rect instead of a degenerate rectangle. For
    // example, "board-geometry 0 300" passes empty_rect.
    board_geometry g = b->geometry(w > 0 && h > 0 ? rect{0, 0, w, h} : empty_rect);
    // An empty area prints four zeros, so every line has the same number of fields.
    std::printf("square %s margin %d %d frame %d area %d %d %d %d\n", fmt_g(g.square).c_str(), g.margin_x,
                g.margin_y, g.frame, rect_is_empty(g.area) ? 0 : g.area.x0, rect_is_empty(g.area) ? 0 : g.area.y0,
                rect_is_empty(g.area) ? 0 : g.area.x1, rect_is_empty(g.area) ? 0 : g.area.y1);
    // The board is released before the configuration it was built with.
    b.reset();
    config_set::release(config);
    return 0;
}

// --- piece-set -----------------------------------------------------------------------------

int cmd_piece_set(int argc, char** argv)
{
    if (argc != 2)
        return check::fail("usage: piece-set DIR");
    check::ui_session session(0);
    strong_ref<piece_image_map> map = make_ref<piece_image_map>();
    // The keys in images are listed whatever load_folder returned, and the result line comes last.
    bool ok = map->load_folder(string(argv[1]));
    for (const auto& e : map->images)
        std::printf("%s %s\n", e.key.c_str(), e.value && e.value->shapes.count > 0 ? "ok" : "empty");
    std::printf("result %s\n", ok ? "true" : "false");
    return 0;
}

// --- appearance ----------------------------------------------------------------------------

int cmd_appearance(int argc, char** argv)
{
    // The archive is mounted by default. "--no-archive" is the only word accepted, and any other
    // word fails.
    bool archive = true;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--no-archive") == 0)
            archive = false;
        else
            return check::fail("usage: appearance [--no-archive]");
    }
    check::ui_session session(0);
    // The archive is mounted before the record is created and read, so files inside it are visible
    // to read and to the loads below.
    if (archive && !vfs::instance()->mount(string("gui_data.zip"), nullptr, true))
        return check::fail("cannot mount gui_data.zip");
    appearance_config* a = appearance_config::create();
    if (!a)
        return check::fail("no appearance record");
    // Paired with appearance_config::release at the end of the command.
    a->add_ref();
    a->read();
    // Both loads run after read, so they use the names read from the record. Their results are
    // printed later.
    bool pieces_ok = a->load_piece_set();
    bool texture_ok = a->load_board_texture();
    for (const auto& e : a->ui_themes)
        std::printf("ui_theme %s %s\n", quoted(e.key).c_str(), hex8(e.value ? e.value->background : 0).c_str());
    for (const auto& e : a->board_themes)
        std::printf("board_theme %s %s %s %s %s\n", quoted(e.key).c_str(), hex8(e.value.light).c_str(),
                    hex8(e.value.dark).c_str(), hex8(e.value.highlight_light).c_str(),
                    hex8(e.value.highlight_dark).c_str());
    for (const auto& e : a->piece_sets)
        std::printf("piece_set %s\n", quoted(e.key).c_str());
    for (const auto& e : a->board_textures)
        std::printf("board_texture %s\n", quoted(e.key).c_str());
    for (const auto& e : a->languages)
        std::printf("language %s %s\n", quoted(e.key).c_str(), quoted(e.value).c_str());
    std::printf("current ui_theme=%s board=%s board_texture=%s piece_set=%s language=%s\n", quoted(a->ui_theme).c_str(),
                quoted(a->board).c_str(), quoted(a->board_texture).c_str(), quoted(a->piece_set).c_str(),
                quoted(a->language).c_str());
    std::string keys;
    if (a->piece_images)
        for (const auto& e : a->piece_images->images)
            keys += (keys.empty() ? "" : ",") + std::string(e.key.c_str());
    std::printf("piece_set_load %s keys=%s\n", pieces_ok ? "true" : "false", keys.c_str());
    // The size stays "none" when no texture image was produced.
    std::string size = "none";
    if (a->board_texture_image)
        size = std::to_string(a->board_texture_image->pixels.width) + "x" +
               std::to_string(a->board_texture_image->pixels.height);
    std::printf("texture_load %s size=%s\n", texture_ok ? "true" : "false", size.c_str());
    appearance_config::release(a);
    return 0;
}

CHECK_COMMAND("chess324", "N: the FEN of Chess324 start position N (0..323)", cmd_chess324);
CHECK_COMMAND("board-geometry", "W H [--no-frame]: the board geometry of a W x H rectangle", cmd_board_geometry);
CHECK_COMMAND("piece-set", "DIR: loads a piece-set folder; each key ok or empty, then the result", cmd_piece_set);
CHECK_COMMAND("appearance", "[--no-archive]: the appearance record as start-up builds it", cmd_appearance);

}  // namespace check_board
