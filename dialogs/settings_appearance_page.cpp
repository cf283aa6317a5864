/*
 * Builds the Appearance settings page over the config set's shared appearance record. Each combo
 * box, spin box and switch carries a handler that applies the change to the running app (UI scale,
 * theme, board colours, a reloaded texture or piece set, a repaint or relayout) and marks the
 * record dirty. The constructor takes a reference on the record and the destructor drops it, so
 * every handler can use `record` for as long as the page lives. build_rows adds rows in a fixed
 * order: the name combo boxes from add_names, two spin boxes, two columns of switches, then the
 * disabled language box and the move-list switch. Four outside callbacks run after the repaint of
 * their matching controls.
 */
#include "dialogs/settings_appearance_page.h"

#include "configuration/appearance_config.h"
#include "configuration/config_set.h"
#include "framework/core/string_builder.h"
#include "framework/ui/app_base.h"
#include "framework/ui/checkbox.h"
#include "framework/ui/combobox.h"
#include "framework/ui/label.h"
#include "framework/ui/listbox.h"
#include "framework/ui/spinbox.h"

#include <cstdlib>
#include <utility>

namespace orvane {

using namespace tessel;

namespace {

// The UI scale choices. A stored scale that is not one of them matches no row, so no row is
// selected: 1.07 gives "107%", which is not in the list.
const int32_t scale_percents[] = {100, 105, 110, 115, 120, 125};

// Formats a whole percent with a trailing percent sign, so 115 gives "115%" (the doubled %% is the
// literal sign). The UI scale handler reads the number back with atoi, which stops at that sign.
string percent_text(int32_t percent)
{
    string_builder b;
    b.appendf("%d%%", percent);
    return string(b.c_str());
}

// Returns the keys of an indexable map in index order. The combo boxes list names in this order.
template <class Map>
array<string> keys_of(const Map& m)
{
    array<string> out;
    for (int32_t i = 0; i < m.count(); ++i)
        out.push(m[i].key);
    return out;
}

}  // namespace

// Holds a strong reference on the config set's appearance record. Without a config or a record,
// `record` stays null and build_rows adds no rows.
ui_appearance::ui_appearance(const settings_page_context& c) : settings_page(c.config)
{
    if (config && config->appearance) {
        record = config->appearance;
        record->add_ref();
    }
}

// Drops the one reference taken in the constructor. Also resets the four outside callbacks, which
// releases whatever they capture.
ui_appearance::~ui_appearance()
{
    appearance_config::release(record);
    record = nullptr;
    on_players_above_board.reset();
    on_white_engine_above.reset();
    on_show_engine_logos.reset();
    on_multipv_arrows.reset();
}

void ui_appearance::mark_record_dirty()
{
    if (record)
        record->mark_dirty();
}

void ui_appearance::repaint()
{
    if (app_base* a = get_app())
        a->invalidate_all();
}

void ui_appearance::relayout()
{
    if (app_base* a = get_app())
        a->relayout_all();
}

// Looks up the colours for the record's board theme name, adding an entry to the record when the
// name has none. The lookup runs before the app check, so the entry can be added even with no app.
// The four colours are set under fixed theme keys, and then a style change is announced.
void ui_appearance::apply_board_colors()
{
    if (!record)
        return;
    const board_colors c = record->find_or_insert_board_theme(record->board);
    app_base* a = get_app();
    if (!a)
        return;
    a->set_theme_color(text_ref::literal("board_light"), c.light);
    a->set_theme_color(text_ref::literal("board_dark"), c.dark);
    a->set_theme_color(text_ref::literal("board_highlight_light"), c.highlight_light);
    a->set_theme_color(text_ref::literal("board_highlight_dark"), c.highlight_dark);
    a->notify_style_changed();
}

// The `select_after_bind` flag decides whether the build-time selection runs `chosen`. Selecting
// before the handler is bound leaves the record alone. Selecting after it runs `chosen` once at
// build time, which stores the UI scale again or reloads the piece set.
combobox* ui_appearance::add_names(const char* text, const array<string>& names, const string& current,
                                   bool select_after_bind, delegate<void(const string&)> chosen)
{
    layout& row = add_row();
    add_label(row, text);
    strong_ref<combobox> c = make_ref<combobox>(combobox_params());
    for (const string& n : names) {
        listbox_row r;
        r.text = n;
        c->list->add_row(r);
    }
    // Negative when `current` is not among the names (for example, a stored piece set with no
    // matching key). No row is then selected.
    const int32_t index = c->list->find_row(current.view());
    if (!select_after_bind && index >= 0)
        c->list->select(index);
    // The handler captures a raw pointer. The handler is stored in the box itself, so capturing
    // the strong reference would keep the box alive through its own handler.
    combobox* box = c.get();
    c->on_change = delegate<void(int32_t)>([box, chosen](int32_t r) {
        // An index with no row is ignored. Otherwise the box shows the chosen text and the
        // caller's handler receives it.
        const listbox_row* row = box->list->row(r);
        if (!row)
            return;
        box->set_text(row->text);
        chosen(row->text);
    });
    if (select_after_bind && index >= 0)
        c->list->select(index);
    row.add(c.get(), size_weight(1));
    return box;
}

void ui_appearance::build_rows()
{
    if (!record)
        return;
    appearance_config& a = *record;
    // The shared callback for controls whose change only needs a redraw.
    const delegate<void()> repaint_only([this] { repaint(); });

    array<string> scales;
    for (int32_t p : scale_percents)
        scales.push(percent_text(p));
    // The stored scale is turned into list text to find the row: 1.1 × 100 rounds to 110, giving
    // "110%". Because `select_after_bind` is true, the handler runs at build time and calls
    // set_ui_scale with that value.
    scale_choice = add_names("UI scale:", scales, percent_text(settings_round(a.ui_scale * 100.0)), true,
                             delegate<void(const string&)>([this](const string& t) {
                                 // atoi reads "125%" as 125, which is stored as 1.25.
                                 record->ui_scale = float(std::atoi(t.c_str())) / 100.0f;
                                 if (app_base* app = get_app())
                                     app->set_ui_scale(record->ui_scale);
                                 mark_record_dirty();
                             }));
    ui_theme_choice = add_names("UI theme:", keys_of(a.ui_themes), a.ui_theme, false,
                                delegate<void(const string&)>([this](const string& t) {
                                    record->ui_theme = t;
                                    if (app_base* app = get_app())
                                        app->set_theme(strong_ref<theme>(record->find_or_insert_ui_theme(t)));
                                    // Runs after the theme is switched, so the record's board
                                    // colours are set again once the new theme is in place.
                                    apply_board_colors();
                                    mark_record_dirty();
                                }));
    board_theme_choice = add_names("Board theme:", keys_of(a.board_themes), a.board, false,
                                   delegate<void(const string&)>([this](const string& t) {
                                       record->board = t;
                                       apply_board_colors();
                                       mark_record_dirty();
                                   }));
    // The leading empty entry lets the user pick no texture. The installed texture names follow
    // it.
    array<string> textures;
    textures.push(string());
    for (int32_t i = 0; i < a.board_textures.count(); ++i)
        textures.push(a.board_textures[i].key);
    texture_choice = add_names("Board texture:", textures, a.board_texture, false,
                               delegate<void(const string&)>([this](const string& t) {
                                   record->board_texture = t;
                                   record->load_board_texture();
                                   repaint();
                                   mark_record_dirty();
                               }));
    // Puts the stored texture name in the box text directly, whether or not the silent selection
    // found a row for it.
    texture_choice->set_text(a.board_texture);
    // Selected after the handler is bound, so load_piece_set runs once while the page is built.
    piece_set_choice = add_names("Piece set:", keys_of(a.piece_sets), a.piece_set, true,
                                 delegate<void(const string&)>([this](const string& t) {
                                     record->piece_set = t;
                                     record->load_piece_set();
                                     repaint();
                                     mark_record_dirty();
                                 }));

    layout& scale_row = add_row();
    add_label(scale_row, "Piece scale:");
    // The scale is shown as a percent from 50 to 95. A stored 0.85 shows as 85, and the handler
    // turns 85 back into 0.85f.
    spinbox* piece_scale = make_spin(scale_row, true, settings_round(a.piece_scale * 100.0), 50, 95, "%");
    piece_scale->on_change = delegate<void(double)>([this](double v) {
        record->piece_scale = float(v / 100.0);
        repaint();
        mark_record_dirty();
    });
    layout& arrows_row = add_row();
    add_label(arrows_row, "Max multipv arrows:");
    // Receives the record's arrow count with range 1 to 256. The callback repaints, then calls the
    // outside multipv hook.
    spinbox* arrows = add_int_spin(arrows_row, a.multipv_arrows, 1, 256, nullptr, delegate<void()>([this] {
                                       repaint();
                                       on_multipv_arrows();
                                   }));
    arrows->set_tooltip("maximum number of analysis arrows to be shown in multipv mode");
    layout& boards_row = add_row();
    add_label(boards_row, "Max boards per row:");
    spinbox* boards = add_int_spin(boards_row, a.boards_per_row, 2, 8, nullptr, repaint_only);
    boards->set_tooltip("maximum boards per row in game overview");

    // Two columns of switches, 140 pixels high.
    layout_params bp;
    bp.spacing = 4;
    strong_ref<layout> block = layout::horizontal(bp);
    column().add(block.get(), size_px(140));
    layout_params cp;
    cp.stack_from_top = 1;
    strong_ref<layout> left = layout::vertical(cp);
    strong_ref<layout> right = layout::vertical(cp);
    block->add(left.get(), size_weight(1));
    block->add(right.get(), size_weight(1));
    // Each switch row is 20 pixels high.
    const size_spec box = size_px(20);
    add_check(*left, "Piece shadow", a.piece_shadow, box, nullptr, repaint_only);
    add_check(*left, "Round board", a.board_round, box, nullptr, repaint_only);
    add_check(*left, "Board frame", a.board_frame, box, nullptr, repaint_only);
    add_check(*left, "Board turn", a.board_turn, box, nullptr, repaint_only);
    add_check(*left, "Board coordinates", a.board_numbers, box, nullptr, repaint_only);
    // The texture is reloaded so that the downsample flag takes effect, then the board is redrawn.
    add_check(*left, "Board texture downsample", a.board_texture_downsample, box, nullptr, delegate<void()>([this] {
                  record->load_board_texture();
                  repaint();
              }));
    // A bold font changes the text widths, so a relayout follows the repaint.
    add_check(*left, "Bold engine name", a.bold_engine_name_font, box, "use bold font for engine name in engine output",
              delegate<void()>([this] {
                  repaint();
                  relayout();
              }));
    add_check(*right, "Players above board", a.players_above_board, box, nullptr, delegate<void()>([this] {
                  repaint();
                  on_players_above_board();
              }));
    add_check(*right, "White engine above", a.white_engine_above, box, nullptr, delegate<void()>([this] {
                  repaint();
                  on_white_engine_above();
              }));
    // Reads the stored `board_arrows` flag to enable or disable the secondary switch. It therefore
    // relies on the field already holding the new value when this callback runs.
    add_check(*right, "Analysis arrows", a.board_arrows, box, "show thinking arrows when analyzing",
              delegate<void()>([this] {
                  if (secondary_arrows_box)
                      secondary_arrows_box->set_enabled(record->board_arrows);
                  repaint();
              }));
    // The pointer is kept for the Analysis arrows handler. The next line gives the switch its
    // starting enabled state from the stored flag.
    secondary_arrows_box = add_check(*right, "... for secondary analysis engines", a.board_arrows_other, box,
                                     "show thinking arrows for secondary analysis engines", repaint_only);
    secondary_arrows_box->set_enabled(a.board_arrows);
    add_check(*right, "Player arrows", a.board_arrows_players, box, "show thinking arrows for player engines",
              repaint_only);
    add_check(*right, "Show engine logos", a.show_engine_logos, box,
              "show engine logos (logo filename must be setup first in engine settings)", delegate<void()>([this] {
                  repaint();
                  on_show_engine_logos();
              }));

    add_gap(10);
    array<string> languages = keys_of(a.languages);
    // Has an empty handler and is disabled, so the box only displays the current language.
    language_choice = add_names("Language:", languages, a.language, false, delegate<void(const string&)>());
    language_choice->set_enabled(false);
    add_gap(10);
    // The move-list switch needs a relayout first, since line breaks change, then a repaint.
    add_check(add_row(), "Simple movelist", a.simple_movelist, size_weight(1),
              "if enabled, movelist will force a line break before each white move", delegate<void()>([this] {
                  relayout();
                  repaint();
              }));
}

}  // namespace orvane
