/*
 * Builds the "New game" form as a widget and keeps it in step with the recent record's new_game
 * settings. On its first resize, layout or focus, build() makes a tree with two side columns, a
 * FEN and book block, an adjudication chooser and Ok/Cancel, and keeps raw pointers to the
 * controls it reads later. Each control's handler writes its choice straight into the settings and
 * marks the record dirty. Handlers that change sides, FEN or engines then recompute the book
 * chooser's and Ok's enabled states through update_book_choice and update_ok_button. The
 * constructor captures the active game's start board and the moves up to its current node, and
 * on_ok hands the dialog to start_game before closing the window.
 */
#include "dialogs/ui_new_game.h"

#include "chess/pgn_game.h"
#include "configuration/adjudication_config.h"
#include "configuration/book_config.h"
#include "configuration/config_set.h"
#include "configuration/engine_list.h"
#include "configuration/new_game_settings.h"
#include "configuration/recent_config.h"
#include "configuration/time_control_config.h"
#include "dialogs/form_layout.h"
#include "dialogs/set_chooser.h"
#include "dialogs/ui_select_engine.h"
#include "framework/core/main_thread_queue.h"
#include "framework/core/string_builder.h"
#include "framework/ui/app_base.h"
#include "framework/ui/button.h"
#include "framework/ui/checkbox.h"
#include "framework/ui/combobox.h"
#include "framework/ui/edit.h"
#include "framework/ui/label.h"
#include "framework/ui/layout.h"
#include "framework/ui/listbox.h"
#include "framework/ui/multi_edit.h"
#include "framework/ui/window.h"

#include <utility>

namespace orvane {

using namespace tessel;

namespace {

// Posts through the widget's app when it has one, else through the global main-thread queue; fn
// runs later on the main thread.
void post(widget& w, main_thread_callable fn)
{
    if (app_base* a = w.get_app())
        a->post_main_thread(std::move(fn));
    else
        main_thread_post(std::move(fn));
}

// Selects the stored index, else the record's active set (the notifying select, so the
// handler stores it); an index past the rows selects nothing.
void initial_select(combobox& c, int32_t stored, int32_t active)
{
    // Example: stored -1 with active 2 selects row 2, while stored 5 selects row 5 whatever the
    // active set is.
    c.list->select(stored >= 0 ? stored : active);
}

}  // namespace

// The dialog takes its own reference on the config set, and the destructor releases it.
ui_new_game::ui_new_game(const new_game_params& p) : config(p.config)
{
    add_flags(flag_fill_window);
    if (config)
        config->add_ref();
    // Defaults to the normal start, so start_board is valid even when no game is given.
    start_board.set_start_position();
    if (p.game) {
        const pgn_game& g = *p.game;
        // Copies the game's start; start_moves then collects the path from the current node back
        // to the root and is reversed below.
        start_board = g.start;
        // Walk from the current node up to the start; the unsigned compare ends the walk
        // at -1 and at any index out of range.
        for (int32_t n = p.node; uint32_t(n) < uint32_t(g.nodes.count); n = g.nodes.data[n].parent) {
            // Nodes whose move code is 0 add nothing to start_moves.
            if (g.nodes.data[n].move_code != 0)
                start_moves.push(g.nodes.data[n].move_code);
            if (start_moves.count > g.nodes.count)
                break;  // a parent cycle in a damaged game
        }
        // Reverses in place so the moves run from the start to the current node; e.g. a collected
        // [c, b, a] becomes [a, b, c].
        for (int32_t i = 0, j = start_moves.count - 1; i < j; ++i, --j)
            std::swap(start_moves.data[i], start_moves.data[j]);
    }
}

ui_new_game::~ui_new_game()
{
    // Clears start_game before the config reference is released.
    start_game.reset();
    if (config)
        config_set::release(config);
}

// Needs config and its recent record to be non-null; build() checks both before any handler that
// calls this can exist.
new_game_settings& ui_new_game::settings() const { return config->recent->new_game; }

void ui_new_game::mark_dirty() const { config->recent->mark_dirty(); }

// Example: with the view unnamed, suffix ".tc" and side 1 give "new-game.tc1"; side -1 adds no
// digit.
string ui_new_game::child_name(const char* suffix, int32_t side) const
{
    string n = form_child_name(*this, "new-game", suffix);
    if (side >= 0)
        n.append_char('0' + side);
    return n;
}

// Builds lazily here, once the view has a size, and then makes the root fill the view.
void ui_new_game::on_resize(const rect&)
{
    if (!root)
        build();
    if (root)
        root->set_size(width(), height());
}

void ui_new_game::arrange()
{
    if (!root)
        build();
    if (root)
        root->set_size(width(), height());
    layout_children();
}

// Builds first if needed, then focuses Ok when it exists and the view itself otherwise.
void ui_new_game::set_focus()
{
    if (!root)
        build();
    if (ok_button)
        ok_button->set_focus();
    else
        widget::set_focus();
}

void ui_new_game::build()
{
    // Does nothing when a tree already exists or there is no recent record, so callers check root
    // afterwards.
    if (root || !config || !config->recent)
        return;
    layout* column = nullptr;
    // form_page_root hands back, through column, the column that every section below is stacked
    // into.
    strong_ref<layout> r = form_page_root(column);

    strong_ref<layout> swap_row = form_row(0, 5);
    add_form_button(*swap_row, "Swap", size_px(64), child_name(".swap"), delegate<void()>([this] { on_swap(); }));
    add_form_space(*swap_row, size_weight(1));
    column->add(swap_row.get(), size_px(20));
    add_form_space(*column, size_px(10));

    strong_ref<layout> sides = form_row(4, 0);
    // Side 0 (White) goes on the left and side 1 on the right, at equal weight.
    for (int32_t side = 0; side < 2; ++side)
        sides->add(build_side(side).get(), size_weight(1));
    column->add(sides.get(), size_px(128));

    build_book_and_fen(*column);
    add_form_space(*column, size_px(10));
    build_adjudication(*column);
    add_form_space(*column, size_weight(1));
    build_buttons(*column);

    // Setting root marks the tree as built, so later build calls return at once.
    root = r.get();
    add_child(r.get());
    r->set_size(width(), height());

    // Runs the FEN edit's change handler once, now that every control exists.
    if (fen_edit)
        fen_edit->on_change();
    // The book and Ok states depend on the engine buttons, the FEN and the settings, so they are
    // computed only once all of these exist.
    update_book_choice();
    update_ok_button();
}

strong_ref<layout> ui_new_game::build_side(int32_t side)
{
    new_game_settings& s = settings();
    layout_params cp;
    cp.spacing = 4;
    cp.margin = 0;
    cp.stack_from_top = 1;
    strong_ref<layout> column = layout::vertical(cp);

    strong_ref<layout> r1 = form_row(0, 5);
    r1->add(form_label(side == 0 ? "White:" : "Black:").get(), size_weight(1));
    // Every side starts in the human state; the call posted at the end switches sides that are
    // stored as engines.
    human_button[side] =
        add_form_button(*r1, "Human", size_px(64), child_name(".human", side),
                        delegate<void()>([this, side] { on_human(side); }));
    human_button[side]->set_checked(true);
    engine_button[side] = add_form_button(*r1, "Engine", size_px(64), child_name(".engine", side),
                                     delegate<void()>([this, side] { on_engine(side); }));
    column->add(r1.get(), size_px(20));

    strong_ref<layout> r2 = form_row(0, 0);
    edit_params ep;
    ep.text = s.human_name[side];
    ep.commit_on_focus_loss = 1;
    strong_ref<edit> name = make_ref<edit>(ep);
    name->set_name(child_name(".name", side));
    name->on_commit = delegate<void()>([this, side] {
        // In the engine state the edit shows the engine's name, read-only.
        if (!human_button[side] || !human_button[side]->checked || !name_edit[side])
            return;
        // The name is stored only on commit, which includes losing focus because
        // commit_on_focus_loss is set.
        settings().human_name[side] = name_edit[side]->text;
        mark_dirty();
    });
    name_edit[side] = name.get();
    r2->add(name.get(), size_weight(1));
    choose_button[side] =
        add_form_button(*r2, "...", size_px(24), child_name(".choose", side),
                        delegate<void()>([this, side] { choose_engine(side); }));
    // Stays disabled until the side becomes an engine; on_engine enables it and on_human disables
    // it again.
    choose_button[side]->set_enabled(false);
    column->add(r2.get(), size_px(20));

    strong_ref<layout> r3 = form_row(0, 5);
    r3->add(form_label(side == 0 ? "Time control (white):" : "Time control (black):").get(), size_weight(1));
    column->add(r3.get(), size_px(20));

    strong_ref<layout> r4 = form_row(0, 0);
    strong_ref<combobox> tc = make_ref<combobox>(combobox_params());
    tc->set_name(child_name(".tc", side));
    const time_control_config* tcc = config->time_control;
    fill_time_control_chooser(*tc, tcc);
    // Reads the selected row from the list rather than from the argument; a missing row leaves the
    // settings unchanged.
    tc->on_change = delegate<void(int32_t)>([this, side](int32_t) {
        combobox* c = time_control_choice[side];
        int32_t r = c ? c->list->selected_row() : -1;
        if (r < 0 || !c->list->row(r))
            return;
        settings().tc_set[side] = r;
        mark_dirty();
        c->set_text(c->list->row(r)->text);
    });
    time_control_choice[side] = tc.get();
    // Comes after time_control_choice is set, because the select notifies the handler above, and
    // that handler reads the pointer.
    initial_select(*tc, s.tc_set[side], tcc ? tcc->active_set : 0);
    tc->set_enabled(false);
    r4->add(tc.get(), size_weight(1));
    column->add(r4.get(), size_px(20));

    strong_ref<layout> r5 = form_row(0, 0);
    checkbox_params pp;
    pp.text = string("Ponder");
    pp.state = s.engine_ponder[side] ? 1 : 0;
    strong_ref<checkbox> ponder = make_ref<checkbox>(pp);
    ponder->set_name(child_name(".ponder", side));
    ponder->on_change = delegate<void()>([this, side] {
        settings().engine_ponder[side] = ponder_box[side]->state == 1;
        mark_dirty();
    });
    ponder->set_enabled(false);
    ponder_box[side] = ponder.get();
    r5->add(ponder.get(), size_weight(1));
    column->add(r5.get(), size_px(20));
    add_form_space(*column, size_weight(1));

    // A side stored as an engine switches over once the main-thread queue runs, as a
    // click on its "Engine" button would.
    weak_ref self(this);
    weak_ref engine_ref(engine_button[side]);
    post(*this, main_thread_callable([self, engine_ref, side]() mutable {
        strong_ref<ui_new_game> d = self.lock_as<ui_new_game>();
        strong_ref<button> b = engine_ref.lock_as<button>();
        // A rebuild (Swap) since the post made new buttons, with restores of their own.
        if (!d || !b || d->engine_button[side] != b.get())
            return;
        // A click on the button goes through the same path as a user's click on "Engine".
        if (d->settings().engine_player[side])
            b->click();
    }));
    return column;
}

void ui_new_game::build_book_and_fen(layout& column)
{
    new_game_settings& s = settings();
    strong_ref<layout> r4 = form_row(0, 0);
    r4->add(form_label("Start from FEN:").get(), size_weight(1));
    checkbox_params ap;
    ap.text = string("Start from actual position");
    ap.state = s.start_from_actual ? 1 : 0;
    strong_ref<checkbox> actual = make_ref<checkbox>(ap);
    actual->set_name(child_name(".from_actual"));
    actual->set_tooltip("start from actual position in active tab, if possible");
    // Turning "actual position" on disables the FEN edit but leaves its text in place, and the
    // book state is recomputed.
    actual->on_change = delegate<void()>([this] {
        new_game_settings& st = settings();
        st.start_from_actual = start_from_actual_box->state == 1;
        if (fen_edit)
            fen_edit->set_enabled(!st.start_from_actual);
        update_book_choice();
        mark_dirty();
    });
    start_from_actual_box = actual.get();
    r4->add(actual.get(), size_weight(1));
    column.add(r4.get(), size_px(20));

    edit_params ep;
    ep.text = s.fen;
    ep.commit_on_focus_loss = 1;
    strong_ref<edit> fen = make_ref<edit>(ep);
    fen->set_name(child_name(".fen"));
    fen->set_tooltip("start from this FEN if not empty");
    fen->set_enabled(!s.start_from_actual);
    // Each edit of the FEN only recomputes the book state; the FEN is stored when the edit
    // commits.
    fen->on_change = delegate<void()>([this] { update_book_choice(); });
    fen->on_commit = delegate<void()>([this] {
        settings().fen = fen_edit->text;
        mark_dirty();
    });
    fen_edit = fen.get();
    column.add(fen.get(), size_px(20));

    column.add(form_label("Book:").get(), size_px(20));
    strong_ref<layout> r7 = form_row(4, 0);
    strong_ref<combobox> book = make_ref<combobox>(combobox_params());
    book->set_name(child_name(".book"));
    const book_config* bc = config->book;
    // One row per book set slot; with no book config the list stays empty.
    for (int32_t i = 0; bc && i < book_config::set_count; ++i) {
        string_builder b;
        listbox_row row;
        // Sets for which format_label returns false are shown dimmed, with alpha 128 and font 4.
        if (!bc->sets[i].format_label(i, b)) {
            row.text_alpha = 128;
            row.text_font = 4;
        }
        row.text = string(b.c_str());
        book->list->add_row(row);
    }
    book->on_change = delegate<void(int32_t)>([this](int32_t) {
        int32_t r = book_choice->list->selected_row();
        if (r < 0 || !book_choice->list->row(r))
            return;
        settings().book_set = r;
        mark_dirty();
        book_choice->set_text(book_choice->list->row(r)->text);
    });
    book_choice = book.get();
    initial_select(*book, s.book_set, bc ? bc->active_set : 0);
    r7->add(book.get(), size_weight(1));
    column.add(r7.get(), size_px(20));
}

void ui_new_game::build_adjudication(layout& column)
{
    new_game_settings& s = settings();
    column.add(form_label("Adjudication:").get(), size_px(20));
    strong_ref<layout> r10 = form_row(4, 0);
    strong_ref<combobox> adj = make_ref<combobox>(combobox_params());
    adj->set_name(child_name(".adjudication"));
    const adjudication_config* ac = config->adjudication;
    fill_adjudication_chooser(*adj, ac);
    multi_edit_params mp;
    mp.flags = flag_read_only;
    strong_ref<multi_edit> summary = make_ref<multi_edit>(mp);
    summary->set_name(child_name(".summary"));
    adjudication_summary = summary.get();
    adj->on_change = delegate<void(int32_t)>([this](int32_t) {
        int32_t r = adjudication_choice->list->selected_row();
        if (r < 0 || !adjudication_choice->list->row(r))
            return;
        settings().adjudication_set = r;
        mark_dirty();
        adjudication_choice->set_text(adjudication_choice->list->row(r)->text);
        // Fills the read-only summary only when r names an existing adjudication set.
        if (config->adjudication && r < adjudication_config::set_count && adjudication_summary) {
            string_builder b;
            config->adjudication->sets[r].describe(b);
            adjudication_summary->set_text(b.view());
        }
    });
    adjudication_choice = adj.get();
    // The summary exists before this notifying select, so its handler fills the summary during the
    // build.
    initial_select(*adj, s.adjudication_set, ac ? ac->active_set : 0);
    r10->add(adj.get(), size_weight(1));
    column.add(r10.get(), size_px(20));
    column.add(summary.get(), size_px(90));
}

void ui_new_game::build_buttons(layout& column)
{
    strong_ref<layout> row = form_row(0, 0);
    add_form_space(*row, size_weight(1));
    ok_button = add_form_button(*row, "Ok", size_px(92), child_name(".ok"), delegate<void()>([this] { on_ok(); }));
    add_form_button(*row, "Cancel", size_px(92), child_name(".cancel"), delegate<void()>([this] { close_window(); }));
    column.add(row.get(), size_px(20));
}

void ui_new_game::update_book_choice()
{
    // Needs both engine buttons, so it does nothing before the build or during a rebuild.
    if (!book_choice || !engine_button[0] || !engine_button[1])
        return;
    const bool white = engine_button[0]->checked != 0;
    const bool black = engine_button[1]->checked != 0;
    const bool from_fen = fen_edit && !fen_edit->text.is_empty();
    const bool other_start = settings().start_from_actual || from_fen;
    // Enabled when at least one side is an engine, except when both are engines and the game
    // starts from a FEN or the actual position. E.g. engine against engine from a FEN: disabled;
    // engine against human from a FEN: enabled.
    book_choice->set_enabled((white || black) && !(white && black && other_start));
}

void ui_new_game::update_ok_button()
{
    if (!ok_button)
        return;
    bool ok = true;
    const new_game_settings& s = settings();
    for (int32_t side = 0; side < 2; ++side)
        if (engine_button[side] && engine_button[side]->checked)
            ok = ok && config->engines && config->engines->find(s.engine_name[side].view()) != nullptr;
    ok_button->set_enabled(ok);
}

void ui_new_game::on_human(int32_t side)
{
    // A click on a button that is already chosen changes nothing.
    if (!human_button[side] || human_button[side]->checked)
        return;
    human_button[side]->set_checked(true);
    engine_button[side]->set_checked(false);
    new_game_settings& s = settings();
    // The name edit shows the stored human name and becomes editable again.
    name_edit[side]->set_text(s.human_name[side].view());
    name_edit[side]->set_flags(flag_read_only, false);
    choose_button[side]->set_enabled(false);
    ponder_box[side]->set_enabled(false);
    time_control_choice[side]->set_enabled(false);
    update_ok_button();
    s.engine_player[side] = false;
    update_book_choice();
    mark_dirty();
}

void ui_new_game::on_engine(int32_t side)
{
    if (!engine_button[side] || engine_button[side]->checked)
        return;
    engine_button[side]->set_checked(true);
    human_button[side]->set_checked(false);
    new_game_settings& s = settings();
    // The edit shows the engine's name read-only; the name is changed only through the "..."
    // chooser.
    name_edit[side]->set_text(s.engine_name[side].view());
    name_edit[side]->set_flags(flag_read_only, true);
    choose_button[side]->set_enabled(true);
    ponder_box[side]->set_enabled(true);
    time_control_choice[side]->set_enabled(true);
    s.engine_player[side] = true;
    mark_dirty();
    update_book_choice();
    update_ok_button();
}

void ui_new_game::on_swap()
{
    // Only the per-side fields are swapped; the book, FEN, adjudication and start options are
    // shared by both sides.
    new_game_settings& s = settings();
    std::swap(s.human_name[0], s.human_name[1]);
    std::swap(s.engine_name[0], s.engine_name[1]);
    std::swap(s.engine_player[0], s.engine_player[1]);
    std::swap(s.engine_ponder[0], s.engine_ponder[1]);
    std::swap(s.tc_set[0], s.tc_set[1]);
    mark_dirty();
    // The old tree (this click's button among it) stays alive until the frame's end.
    strong_ref<widget> hold(this);
    if (root)
        remove_child(root);
    root = nullptr;
    // Every control pointer is cleared so that nothing points into the old tree until build() sets
    // them again.
    ponder_box[0] = ponder_box[1] = nullptr;
    time_control_choice[0] = time_control_choice[1] = nullptr;
    human_button[0] = human_button[1] = nullptr;
    engine_button[0] = engine_button[1] = nullptr;
    choose_button[0] = choose_button[1] = nullptr;
    name_edit[0] = name_edit[1] = nullptr;
    fen_edit = nullptr;
    start_from_actual_box = nullptr;
    ok_button = nullptr;
    book_choice = nullptr;
    adjudication_choice = nullptr;
    adjudication_summary = nullptr;
    build();
    if (root)
        root->set_size(width(), height());
    redraw();
}

void ui_new_game::choose_engine(int32_t side)
{
    // Without a window there is no owner for the modal chooser, so nothing opens.
    window* owner = get_window();
    if (!owner)
        return;
    dialog_desc d;
    d.title = string("Select engine");
    d.width = 600;
    d.height = 600;
    d.no_minimize = 1;
    d.centre_on_owner = 1;
    d.modal = 1;
    window* w = owner->open_window(d);
    if (!w)
        return;
    w->set_name(string("select-engine"));
    // Kept as a weak link so that on_engine_chosen can close the chooser even though the user may
    // close it first.
    chooser_window.from_object(w);
    strong_ref<ui_select_engine> chooser = make_ref<ui_select_engine>(config);
    chooser->set_name(string("select-engine"));
    // Captured weakly, so a name chosen after this dialog is gone goes nowhere.
    weak_ref self(this);
    chooser->selected = delegate<void(const string&)>([self, side](const string& name) mutable {
        strong_ref<ui_new_game> d = self.lock_as<ui_new_game>();
        if (d)
            d->on_engine_chosen(side, name);
    });
    w->add_child(chooser.get());
    chooser->set_size(w->width(), w->height());
    w->arrange();
    w->bring_to_front();
}

void ui_new_game::on_engine_chosen(int32_t side, const string& name)
{
    // Rejects sides outside 0..1, because side indexes the two-slot arrays.
    if (side < 0 || side > 1)
        return;
    settings().engine_name[side] = name;
    mark_dirty();
    if (name_edit[side])
        name_edit[side]->set_text(name.view());
    if (strong_ref<window> w = chooser_window.lock_as<window>())
        w->close_window();
    chooser_window.reset();
    update_ok_button();
}

void ui_new_game::on_ok()
{
    // Refuses to start while Ok is disabled, e.g. while an engine side names no engine of the
    // list.
    if (ok_button && !ok_button->is_enabled())
        return;
    // Holds this so the dialog outlives both start_game and close_window.
    strong_ref<widget> hold(this);
    start_game(this);
    close_window();
}

}  // namespace orvane
