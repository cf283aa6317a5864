/*
 * Sorts clipboard text into empty, FEN, EPD lines or PGN by its first non-blank line, and routes
 * it accordingly. PGN and EPD go to the current tab's document lists. A position, including the
 * first line of an EPD paste, replaces the current tab's board and restarts its game from there.
 * Copying writes the position's FEN or the game's PGN to the clipboard. Automatic pasting polls
 * the clipboard twice a second and applies each new text once.
 */
#include "app_shell/clipboard_paste.h"

#include "app_shell/main_layout.h"
#include "chess/board.h"
#include "chess/pgn_game.h"
#include "framework/core/logger.h"
#include "framework/core/string_builder.h"
#include "framework/ui/window.h"
#include "games/game_controller.h"
#include "games/game_view.h"
#include "views/ui_board.h"
#include "views/ui_epd.h"
#include "views/ui_pgn.h"

#include <string>

using namespace tessel;

namespace orvane {

namespace {

bool is_break(char ch) { return ch == '\n' || ch == '\r'; }

// An empty range counts as blank. Line breaks are not tested here because find_line already splits
// on them.
bool is_blank(const char* begin, const char* end)
{
    for (const char* p = begin; p < end; ++p)
        if (*p != ' ' && *p != '\t' && *p != '\f' && *p != '\v')
            return false;
    return true;
}

// The first line of [p, end) holding more than blanks; begin == end when none does.
void find_line(const char* p, const char* end, const char*& begin, const char*& line_end)
{
    // Each break ends a line, so "\r\n" yields an empty line in between, which is blank and
    // skipped. For example, in "  \r\nabc" the search passes "  " and "", then returns "abc".
    while (p < end) {
        const char* e = p;
        while (e < end && !is_break(*e))
            ++e;
        if (!is_blank(p, e)) {
            begin = p;
            line_end = e;
            return;
        }
        p = e + 1;
    }
    // When no line qualifies, both ends are set to end, giving an empty range.
    begin = line_end = end;
}

}  // namespace

text_ref first_line(text_ref text)
{
    // A null or empty text yields an empty reference rather than one pointing at the null text.
    if (!text.text || text.length <= 0)
        return text_ref::from_chars("", 0);
    const char *begin, *end;
    find_line(text.text, text.text + text.length, begin, end);
    return text_ref::from_range(begin, end);
}

// For example, a valid FEN followed by nothing but blank lines is fen. Two FEN lines are
// epd_lines. A first line that fails to parse as a FEN, such as a PGN tag, is pgn.
paste_kind classify_paste(text_ref text)
{
    if (text.length <= 0 || !text.text)
        return paste_kind::empty;
    const text_ref line = first_line(text);
    if (line.length == 0)
        return paste_kind::empty;
    // set_fen reads a zero-terminated text and would run on into the next line.
    const std::string fen(line.text, size_t(line.length));
    board scratch;
    if (!scratch.set_fen(fen.c_str()))
        return paste_kind::pgn;
    const char *next, *next_end;
    find_line(line.text + line.length, text.text + text.length, next, next_end);
    return next < next_end ? paste_kind::epd_lines : paste_kind::fen;
}


// --- main_layout: pasting, copying and automatic pasting --------------------------

void main_layout::paste()
{
    // A manual paste switches automatic pasting off and forgets the last polled text.
    auto_paste = false;
    last_paste.clear();
    window* w = get_window();
    if (!w)
        return;
    const string text = w->get_clipboard_text();
    paste_text(text);
}

void main_layout::paste_text(const string& text)
{
    const paste_kind kind = classify_paste(text.view());
    if (kind == paste_kind::empty || !current_tab)
        return;
    tab_record* record = find_tab(current_tab.get());
    if (kind == paste_kind::pgn) {
        show_document_page(1);
        if (!record || !record->pgn_list || !record->pgn_list->paste_text(text))
            post_user_message(1, text_ref::literal("failed to paste pgn (out of scheduler budget?)"));
        return;
    }
    // There is no return here, so an EPD paste also sets the board to its first line's position.
    if (kind == paste_kind::epd_lines) {
        show_document_page(2);
        if (!record || !record->epd_list || !record->epd_list->paste_text(text))
            post_user_message(1, text_ref::literal("failed to paste epd (out of scheduler budget?)"));
    }
    paste_fen(text);
}

bool main_layout::paste_fen(const string& text)
{
    game_controller* c = current_tab.get();
    if (!c)
        return false;
    // Only the first line: set_fen would read on into the next record.
    const text_ref line = first_line(text.view());
    if (line.length == 0)
        return false;
    const std::string fen(line.text, size_t(line.length));
    // Parses into a copy, so text that fails to parse leaves the tab's position untouched.
    board next = c->position;
    if (!next.set_fen(fen.c_str()))
        return false;
    c->position = next;
    if (c->game) {
        char normal[128];
        *c->position.get_fen(normal, false) = 0;
        c->game->set_start_fen(normal, true);
    }
    // The cursor goes back to the game's start, which is now the pasted position.
    c->cursor = 0;
    if (tab_record* record = find_tab(c))
        if (ui_board* b = dynamic_cast<ui_board*>(record->board_view.get())) {
            b->clear_last_move();
            b->clear_marks();
            b->redraw();
        }
    if (c->view) {
        c->view->board_set(c->position);
        c->view->moves_changed();
    }
    c->update_material();
    // The analysis board and the book view follow a set position as they follow moves.
    c->position_changed();
    return true;
}

void main_layout::copy_fen()
{
    game_controller* c = current_tab.get();
    window* w = get_window();
    if (!c || !w)
        return;
    char fen[512];
    *c->position.get_fen(fen, false) = 0;
    w->set_clipboard_text(string(fen));
}

void main_layout::copy_pgn()
{
    game_controller* c = current_tab.get();
    window* w = get_window();
    if (!c || !w || !c->game)
        return;
    string_builder text;
    c->game->write(text);
    w->set_clipboard_text(string::from_text_ref(text.view()));
}

void main_layout::auto_paste_tick(double dt)
{
    if (!auto_paste)
        return;
    // The countdown runs down by the frame time. When it expires, it is reset to 0.5 s, so the
    // clipboard is read about twice a second.
    paste_countdown -= dt;
    if (paste_countdown > 0)
        return;
    paste_countdown = 0.5;
    window* w = get_window();
    if (!w)
        return;
    const string text = w->get_clipboard_text();
    // last_paste is updated even when the text is not a position, so each new clipboard text is
    // tried and logged only once.
    if (text.compare(last_paste) == 0)
        return;
    last_paste = text;
    show_scratchpad();
    // Logged either way: the user (and a test script) sees that the new text was read.
    if (paste_fen(text))
        log_printf("auto paste: set the scratchpad to the clipboard's position");
    else
        log_printf("auto paste: the clipboard's new text is no position");
}

}  // namespace orvane
