/*
 * Builds and runs the annotation dialog for one move node. build() lays out a row of six NAG
 * toggle buttons with a label naming the chosen NAG, a comment editor seeded from the node's first
 * comment, and Ok/Cancel buttons. on_nag keeps at most one button checked, and apply() writes the
 * edited text and the checked NAG back into the game and re-lays the move list. The game is
 * referenced from construction to destruction, and each node access first passes valid_node().
 */
#include "views/ui_edit_move.h"

#include "chess/pgn_game.h"
#include "framework/ui/button.h"
#include "framework/ui/label.h"
#include "framework/ui/layout.h"
#include "framework/ui/multi_edit.h"
#include "views/ui_moves.h"

namespace orvane {

using namespace tessel;

namespace {

// Button i carries NAG value i + 1, so "!" stands for 1 and "?!" for 6; build() records that value
// in nag_values.
constexpr const char* nag_captions[6] = {"!", "?", "!!", "??", "!?", "?!"};

strong_ref<layout> row_layout()
{
    layout_params p;
    p.spacing = 4;
    p.margin = 0;
    return layout::horizontal(p);
}

button* add_button(layout& row, const char* caption, size_spec size, const char* name, delegate<void()> action)
{
    button_params p;
    p.caption = string(caption);
    p.on_click = action;
    strong_ref<button> b = make_ref<button>(p);
    b->set_name(string(name));
    row.add(b.get(), size);
    return b.get();
}

}  // namespace

ui_edit_move::ui_edit_move(ui_moves* moves, pgn_game* g, int32_t n) : moves_view(moves), game(g), node(n)
{
    add_flags(flag_fill_window);
    // This add_ref pairs with the release in the destructor.
    if (game)
        game->add_ref();
    // For an invalid node start_nag stays -1: no button starts checked and the label starts empty.
    if (valid_node())
        start_nag = game->nodes.data[node].nag;
}

ui_edit_move::~ui_edit_move()
{
    if (game)
        game->release();
}

bool ui_edit_move::valid_node() const { return game && node >= 0 && node < game->nodes.count; }

string ui_edit_move::show_nag(int32_t nag)
{
    if (nag < 0)
        return string();
    // For example, nag 3 gives "NAG: 3".
    return string(("NAG: " + std::to_string(nag)).c_str());
}

void ui_edit_move::arrange()
{
    // The children are made lazily on the first arrange or focus; build() itself returns at once
    // when children exist.
    if (child_count() == 0)
        build();
    if (child_count() > 0)
        child(0)->set_size(width(), height());
    layout_children();
}

void ui_edit_move::set_focus()
{
    if (child_count() == 0)
        build();
    if (comment_edit)
        comment_edit->set_focus();
}

void ui_edit_move::build()
{
    if (child_count() > 0)
        return;
    layout_params rp;
    rp.spacing = 4;
    rp.margin = 5;
    strong_ref<layout> root = layout::horizontal(rp);
    layout_params cp = rp;
    cp.stack_from_top = 1;
    strong_ref<layout> column = layout::vertical(cp);
    root->add(column.get(), size_weight(1));

    strong_ref<layout> r1 = row_layout();
    for (int32_t i = 0; i < 6; ++i) {
        std::string name = "edit-move.nag" + std::to_string(i + 1);
        button* b = add_button(*r1, nag_captions[i], size_auto(), name.c_str(),
                               delegate<void()>([this, i] { on_nag(i); }));
        // Only the button whose value equals the opening NAG starts checked; an opening NAG above
        // 6 checks none but still shows in the label.
        b->set_checked(start_nag == i + 1);
        nag_buttons.push_back(b);
        nag_values.push_back(i + 1);
    }
    r1->add(make_ref<spacer>().get(), size_weight(1));
    label_params lp;
    lp.text = show_nag(start_nag);
    strong_ref<label> nl = make_ref<label>(lp);
    nl->set_name(string("edit-move.label"));
    nl->set_tooltip("NAG (numeric annotation glyph)");
    nag_label = nl.get();
    r1->add(nl.get(), size_px(64));
    column->add(r1.get(), size_px(20));

    label_params cl;
    cl.text = string("Comments:");
    column->add(make_ref<label>(cl).get(), size_px(20));

    multi_edit_params mp;
    strong_ref<multi_edit> edit = make_ref<multi_edit>(mp);
    edit->set_name(string("edit-move.comment"));
    comment_edit = edit.get();
    if (valid_node()) {
        const pgn_move_node& n = game->nodes.data[node];
        if (n.first_comment >= 0)
            edit->set_text(text_ref::from_string(game->comments.data[n.first_comment]));
    }
    column->add(edit.get(), size_weight(1));

    strong_ref<layout> r4 = row_layout();
    r4->add(make_ref<spacer>().get(), size_weight(1));
    add_button(*r4, "Ok", size_px(92), "edit-move.ok", delegate<void()>([this] {
                   // The hold keeps this widget referenced until the lambda ends, across
                   // close_window.
                   strong_ref<widget> hold(this);
                   apply();
                   close_window();
               }));
    add_button(*r4, "Cancel", size_px(92), "edit-move.cancel", delegate<void()>([this] { close_window(); }));
    column->add(r4.get(), size_px(20));

    add_child(root.get());
}

void ui_edit_move::on_nag(int32_t i)
{
    if (i < 0 || i >= int32_t(nag_buttons.size()))
        return;
    // Clicking the checked button unchecks it and clears the label, so no button is checked.
    if (nag_buttons[size_t(i)]->checked) {
        nag_buttons[size_t(i)]->set_checked(false);
        nag_label->set_text(string());
        return;
    }
    for (size_t k = 0; k < nag_buttons.size(); ++k)
        nag_buttons[k]->set_checked(int32_t(k) == i);
    nag_label->set_text(show_nag(nag_values[size_t(i)]));
}

void ui_edit_move::apply()
{
    if (!valid_node())
        return;
    // text() ends every line with a line break: drop that of the last line to get the
    // lines joined, then one more, so a text ending in a blank line loses one break.
    std::string text = comment_edit ? comment_edit->text().c_str() : "";
    // The loop removes at most two breaks: "a\n" and "a\n\n" both become "a", while "a\n\n\n"
    // becomes "a\n".
    for (int k = 0; k < 2 && !text.empty() && text.back() == '\n'; ++k)
        text.pop_back();
    pgn_move_node& n = game->nodes.data[node];
    // An existing first comment is overwritten even by empty text; a new comment is made only for
    // non-empty text.
    if (n.first_comment >= 0) {
        game->comments.data[n.first_comment] = string(text.c_str());
    } else if (!text.empty()) {
        game->set_comment(node, string(text.c_str()));
    }
    // The first checked button sets the NAG. With none checked, the NAG goes only when
    // the user unchecked the button that carried it; a NAG no button carries stays.
    int32_t chosen = -1;
    for (size_t k = 0; k < nag_buttons.size(); ++k)
        if (nag_buttons[k]->checked) {
            chosen = nag_values[k];
            break;
        }
    // For example, an opening NAG of 2 with nothing checked is removed (-1), while an opening NAG
    // of 9 with nothing checked stays 9.
    if (chosen >= 0)
        n.nag = chosen;
    else if (start_nag >= 1 && start_nag <= int32_t(nag_values.size()))
        n.nag = -1;
    // The move list is laid out again so the changed comment and NAG show there.
    if (moves_view)
        moves_view->layout_text();
}

}  // namespace orvane
