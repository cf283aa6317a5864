#include "app_shell/pgn_save.h"

#include "app_shell/main_layout.h"
#include "chess/pgn_game.h"
#include "framework/core/logger.h"
#include "framework/core/string_builder.h"
#include "framework/io/file.h"
#include "framework/io/path.h"
#include "framework/ui/button.h"
#include "framework/ui/tab_dock.h"
#include "games/game_controller.h"
#include "games/tournament.h"

using namespace tessel;

namespace orvane {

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

}  // namespace orvane
