/*
 * Writes the text of "Save pgn as" and reports the outcome. The free functions open the stream,
 * write with cut-back on failure, turn a status into a message, gather a tournament's finished
 * games and add the extension. main_layout::save_pgn builds the text from the current tab, writes
 * it, then renames an ordinary tab and adds the file to the recent list. The save dialog's choice
 * goes through save_dialog_chosen, which either saves at once or asks whether to overwrite or
 * append. The answer to that question closes the file dialog and calls save_pgn.
 */
#include "app_shell/pgn_save.h"

#include "app_shell/file_dialogs.h"
#include "app_shell/main_layout.h"
#include "chess/pgn_game.h"
#include "framework/core/logger.h"
#include "framework/core/string_builder.h"
#include "framework/io/file.h"
#include "framework/io/file_system.h"
#include "framework/io/path.h"
#include "framework/ui/button.h"
#include "framework/ui/file_dialog.h"
#include "framework/ui/message_box.h"
#include "framework/ui/tab_dock.h"
#include "framework/ui/window.h"
#include "games/game_controller.h"
#include "games/tournament.h"

using namespace tessel;

namespace orvane {

// Append opens the existing file for writing, while a plain save opens a replacement of the
// target. On failure an empty reference comes back, which write_pgn_file reports as open_failed.
strong_ref<stream> open_pgn_file(const string& path, bool append)
{
    strong_ref<file> f = make_ref<file>();
    const bool opened = append ? f->open(path, file_write, file_share_read | file_share_write | file_share_delete)
                               : f->open_replace(path, file_share_read);
    if (!opened)
        return strong_ref<stream>();
    return strong_ref<stream>(f.get());
}

pgn_write_status write_pgn_file(const string& path, text_ref text, bool append, pgn_file_opener opener)
{
    // Called before the stream opens, so that a size limit reached part way through an append
    // fails the write instead of ending the process.
    make_file_size_limit_fail_writes();
    strong_ref<stream> out = (opener ? opener : open_pgn_file)(path, append);
    if (!out)
        return pgn_write_status::open_failed;
    if (append) {
        // The old end, where the file is cut back to when the append fails.
        const int64_t old_size = out->seek_end() ? out->tell() : -1;
        if (old_size < 0) {
            out->close();
            return pgn_write_status::write_failed;
        }
        // A short write or a failed flush seeks back to old_size and truncates there. When that
        // cut also fails it is only logged, and the status stays write_failed.
        if (!stream::write_exact(*out, text.text, text.length) || !out->flush()) {
            if (!out->seek(old_size, stream::from_start) || !out->truncate())
                log_printf_level(5, "could not cut %s back to %lld bytes", path.c_str(), (long long)old_size);
            out->close();
            return pgn_write_status::write_failed;
        }
        return out->close() ? pgn_write_status::saved : pgn_write_status::write_failed;
    }
    if (!stream::write_exact(*out, text.text, text.length)) {
        // Dropped without a successful close: the file closes and deletes its temporary
        // file, and the target keeps what it held.
        out.reset();
        return pgn_write_status::write_failed;
    }
    // The close flushes and moves the temporary file over the target; when any of it
    // fails the target stays.
    return out->close() ? pgn_write_status::saved : pgn_write_status::write_failed;
}

// Turns a status into the text shown to the user. For example, open_failed with append and "a.pgn"
// gives "failed to append a.pgn". saved falls out of the switch and gives the empty string.
string pgn_write_message(pgn_write_status status, const string& path, bool append)
{
    switch (status) {
    case pgn_write_status::open_failed:
        return string::format("failed to %s %s", append ? "append" : "create", path.c_str());
    case pgn_write_status::write_failed:
        return string::format("failed to write %s", path.c_str());
    case pgn_write_status::saved:
        break;
    }
    return string();
}

// Both counters start at zero. Pairings without finished-game info are skipped and not counted.
// failed counts the finished games whose text could not be loaded, so failed never exceeds
// finished. text is reused from one game to the next.
void append_tournament_pgn(tournament& tour, string_builder& out, int32_t& failed, int32_t& finished)
{
    failed = 0;
    finished = 0;
    const int32_t count = tour.pairings.pairings.count;
    string text;
    for (int32_t game = 0; game < count; ++game) {
        finished_game info;
        if (!tour.finished_game_info(game, info))
            continue;
        ++finished;
        if (tour.load_pairing(game, text))
            out.append(text);
        else
            ++failed;
    }
}

// For example, "game" and "game." both become "game.pgn", while "game.txt" and an empty path come
// back unchanged.
string with_pgn_extension(const string& text)
{
    const path p = path::from_string(text);
    if (p.is_empty() || !p.file_name().extension().is_empty())
        return text;
    // "game." has an empty extension after its dot.
    const int32_t length = text.length();
    const bool ends_with_dot = length > 0 && text.c_str()[length - 1] == '.';
    return string::concat_string_cstr(text, ends_with_dot ? "pgn" : ".pgn");
}

// The strong reference keeps the tab alive through the save. The kind comes from the tab record
// when there is one, otherwise from the controller. Returns false when there is no tab or the
// write fails; the write failure is reported first.
bool main_layout::save_pgn(const string& file_name, bool append)
{
    strong_ref<game_controller> tab = current_tab;
    if (!tab)
        return false;
    tab_record* record = find_tab(tab.get());
    const int32_t kind = record ? record->kind : tab->kind;
    string_builder text;
    // The leading newline keeps the new games apart from the last game already in the file.
    if (append)
        text.append_cstr("\n");
    tournament* tour = tab->state.tour.get();
    if (kind == tab_tournament && tour) {
        int32_t failed = 0, finished = 0;
        append_tournament_pgn(*tour, text, failed, finished);
        // A partial load is reported, but the games that did load are still written.
        if (failed > 0)
            report_error(string::format("failed to load %d/%d finished pgn games => skipped", failed, finished));
    } else if (tab->game) {
        tab->game->write(text);
    }
    const pgn_write_status status = write_pgn_file(file_name, text.view(), append);
    if (status != pgn_write_status::saved) {
        report_error(pgn_write_message(status, file_name, append));
        return false;
    }
    // The record may have moved while the tournament's games were read.
    record = find_tab(tab.get());
    // Only ordinary tabs take the file name as their title. The tooltip shows the path, made
    // relative to the working directory when that is shorter.
    if (record && record->kind == tab_ordinary) {
        path shown = path::from_string(file_name);
        shown.relative_to_cwd_if_shorter();
        record->title = string(shown.file_name().c_str());
        if (record->button) {
            record->button->set_text(record->title);
            record->button->set_tooltip_string(string(shown.c_str()));
        }
        if (tab_bar)
            tab_bar->arrange();
    }
    // Reached only after a successful write.
    add_to_recent(file_name);
    return true;
}

void main_layout::show_save_dialog()
{
    open_shell_file_dialog(*this, "Save pgn as", file_dialog_save, "pgn files|*.pgn", string(),
                           delegate<bool(main_layout&, file_dialog&)>([](main_layout& ml, file_dialog& d) {
                               // The extension is added before save_dialog_chosen checks whether
                               // the file exists, so "game" is checked as "game.pgn".
                               return ml.save_dialog_chosen(d, with_pgn_extension(d.result_path()));
                           }));
}

// Returns true after a direct save, whatever save_pgn returned. Returns false while the question
// is open or when the box could not be opened.
bool main_layout::save_dialog_chosen(file_dialog& dialog, const string& file_name)
{
    if (!file_exists(file_name)) {
        save_pgn(file_name, false);
        return true;
    }
    // The file dialog stays open behind the question; Cancel goes back to it.
    window* over = dialog.get_window();
    const string text = string::format("%s\n%s", string::from_text_ref(translate(text_ref::literal("Overwrite (yes) or append (no)?"))).c_str(),
                       file_name.c_str());
    messagebox* box = open_messagebox(over ? over : get_window(), "Overwrite existing pgn?", 450, 250, text,
                                      messagebox_kind_yes_no_cancel, false, "Overwrite existing pgn?");
    if (!box)
        return false;
    weak_ref self(this);
    weak_ref dialog_ref(&dialog);
    // Any code other than yes or no, such as Cancel, leaves the file dialog open. Yes overwrites
    // and no appends. The file dialog closes before the save. Weak references are used because
    // either window may already be gone.
    box->on_result = delegate<void(int32_t)>([self, dialog_ref, file_name](int32_t code) mutable {
        if (code != messagebox_yes && code != messagebox_no)
            return;
        strong_ref<main_layout> ml = self.lock_as<main_layout>();
        if (strong_ref<file_dialog> d = dialog_ref.lock_as<file_dialog>())
            d->close_window();
        if (ml)
            ml->save_pgn(file_name, code == messagebox_no);
    });
    return false;
}

}  // namespace orvane
