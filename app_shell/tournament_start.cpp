// Starting a tournament in the main window: the new-tournament dialog's request is
// checked (its ".tour" file must not be open already, an SPRT match needs a usable
// parameter set), turned into a tournament with the crosstable's description line,
// and added with its tab, after asking before an existing ".tour" file is overwritten.
#include "app_shell/main_layout.h"

#include "app_shell/question_window.h"
#include "configuration/book_config.h"
#include "configuration/config_set.h"
#include "configuration/sprt_config.h"
#include "configuration/time_control_config.h"
#include "configuration/tournament_config.h"
#include "configuration/tournament_settings.h"
#include "framework/core/logger.h"
#include "framework/core/string_builder.h"
#include "framework/io/file_system.h"
#include "framework/io/path.h"
#include "framework/ui/message_box.h"
#include "games/game_controller.h"
#include "games/tournament.h"

using namespace tessel;

namespace orvane {

bool sprt_set_is_usable(const sprt_set& set) { return set.is_usable(); }

string main_layout::tournament_description(const tournament_setup& request) const
{
    const tournament_settings& s = request.settings;
    string_builder b;
    if (config && config->time_control && s.tc_set[0] >= 0 && s.tc_set[0] < time_control_config::set_count) {
        b.append_cstr(", time control:");
        config->time_control->sets[s.tc_set[0]].format(b);
    }
    if (config && config->book && s.book_set >= 0 && s.book_set < book_config::set_count) {
        const book_set& set = config->book->sets[s.book_set];
        const path name = path(set.filename).file_name();
        if (name.c_str()[0] != 0) {
            b.appendf(", book:%s", name.c_str());
            set.append_limits(b);
        }
    }
    if (config && config->tournament && config->tournament->event_name_in_crosstable && !request.name.is_empty())
        b.appendf(", event: %s", request.name.c_str());
    return string::from_text_ref(b.view());
}

bool main_layout::start_tournament(const tournament_setup& request)
{
    if (!config)
        return false;
    if (is_tournament_open(request.tour_file))
        return false;
    const tournament_settings& s = request.settings;
    if (s.type == tournament_sprt && config->sprt) {
        // A match on impossible parameters would run on without ever deciding.
        int32_t index = s.sprt_set;
        if (index < 0 || index >= sprt_config::set_count)
            index = config->sprt->active_set;
        if (index >= 0 && index < sprt_config::set_count && !sprt_set_is_usable(config->sprt->sets[index])) {
            string_builder set_text;
            config->sprt->sets[index].format(set_text);
            report_error(string::format("invalid sprt set %d: %s", index, set_text.c_str()));
            return false;
        }
    }
    tournament_create_args args;
    args.settings = s;
    args.name = request.name;
    args.tour_file = request.tour_file;
    args.participants = request.participants;
    args.config = config;
    args.unloader = unloader.get();
    args.description = tournament_description(request);
    // The same file typed another way ("x" and "tournaments/x.tour").
    if (is_tournament_open(tournament::tour_path_for(args)))
        return false;
    string error;
    strong_ref<tournament> t = tournament::create(args, &error);
    if (!t) {
        report_error(error.is_empty() ? string("failed to create tournament") : error);
        return false;
    }
    if (config->tournament) {
        const tournament_config& tc = *config->tournament;
        t->table.set_format(crosstable_layout(tc.crosstable_type), crosstable_summary(tc.crosstable_compact_type),
                            crosstable_sort(tc.crosstable_sort_type));
        t->table.set_show_anomalies(tc.show_anomalies);
    }
    t->paused = s.start_paused;
    // Made exclusively: a file another program made since the check is asked about. An
    // empty one, left by a creation that stopped before its first save, is taken over.
    if (t->claim_tour_file()) {
        add_tournament(t);
        return true;
    }
    weak_ref self(this);
    open_question_window(get_window(), "Overwrite existing tournament?", 640, 240,
                         string::format("Overwrite existing tournament '%s'?", t->tour_path.c_str()),
                         messagebox_kind_ok_cancel, delegate<void(int32_t)>([self, t](int32_t answer) mutable {
                             strong_ref<main_layout> ml = self.lock_as<main_layout>();
                             // Dropping the tournament unsaved leaves the old file as it was.
                             if (ml && answer == messagebox_ok)
                                 ml->add_tournament(t);
                             else
                                 t->dirty = false;
                             t.reset();
                         }));
    return true;
}

void main_layout::add_tournament(const strong_ref<tournament>& t)
{
    if (!t)
        return;
    // A new tournament writes its ".tour" file at once, so a crash before the first
    // periodic save still leaves it to resume.
    if (!t->save_now())
        log_printf_level(4, "%s", t->save_failure_text().c_str());
    tournaments.push(t);
    tournaments_paused = false;
    path shown = path::from_string(t->tour_path);
    shown.relative_to_cwd_if_shorter();
    const string title = t->name.is_empty() ? t->display_name : t->name;
    open_tab(title, string(shown.c_str()), tab_tournament, t.get());
    save_active_tours();
}

}  // namespace orvane
