// tournament_participants: the pieces both tournament dialogs share: the players and
// installed-engines lists (a row's text is the engine's name, its detail the Elo), the
// players label with the average Elo, the Elo refresh, moving and sorting players, the
// engine option override panel, the check of the players' engine files before a start,
// and the participant list files ("Save engines", "Load engines": a JSON array of
// names).
//
// Main thread only; the engine list is read from the handlers, never kept.
#pragma once

#include "framework/core/array.h"
#include "framework/core/delegate.h"
#include "framework/core/string.h"

namespace tessel {
class checkbox;
class layout;
class listbox;
class spinbox;
class widget;
}  // namespace tessel

namespace orvane {

class engine_list;
struct config_set;
struct tournament_settings;

// The row texts of a list, in order.
tessel::array<tessel::string> list_texts(const tessel::listbox& list);

// Every engine of the list with its Elo when not 0, sorted by name ignoring case.
void fill_installed_engines(tessel::listbox& list, const engine_list* engines);

// Appends a player row; false (nothing added) when a row has that name already.
bool add_player_row(tessel::listbox& players, const tessel::string& name, const tessel::string& elo_text);

// Every known engine's row shows "%d" of its Elo when above 0, else nothing; rows of
// unknown engines are left as they are.
void refresh_player_elo(tessel::listbox& players, const engine_list* engines);

// "Players: (%d)", plus "    [average: %d]" over the known engines with Elo above 0
// (a gauntlet's seeds not counted).
tessel::string players_label_text(const tessel::array<tessel::string>& names, const engine_list* engines, uint8_t type,
                                  int32_t seeds);

// Moves the selected row one place (delta -1 or 1), or with `to_end` swaps it with the
// first or last row; the selection follows. Nothing without a selection.
void move_selected_player(tessel::listbox& players, int32_t delta, bool to_end);

// Orders the rows by Elo, highest first: a row moves ahead of another only when both
// engines are known and its Elo is higher, so equal or unknown keep their order.
void sort_players_by_elo(tessel::listbox& players, const engine_list* engines);

// The first name whose engine cannot be started (an unknown name, a missing command
// or folder); "_BYE_" always passes. -1 when all pass.
int32_t first_unavailable_engine(const tessel::array<tessel::string>& names, const engine_list* engines);

// The check of both dialogs' Ok: at the first failing name the modal "Warning" window
// opens over `over` with "Engine path(s) invalid for engine\n`%s'"; false then.
bool check_engine_paths(tessel::widget& over, const tessel::array<tessel::string>& names, const engine_list* engines);

// The override panel: "Override engine options" (added to `column`) and beneath it
// four rows of switches and values, shown while the box is checked. Every change is
// stored into `settings` (which must outlive the panel) and then `changed` runs.
struct override_panel {
    tessel::checkbox* enable = nullptr;
    tessel::layout* panel = nullptr;
    tessel::spinbox* threads = nullptr;
    tessel::spinbox* hash = nullptr;
};
override_panel build_override_panel(tessel::layout& column, tournament_settings& settings,
                                    const tessel::delegate<void()>& changed, const tessel::string& name_prefix);

// Participant list files. The path with ".json" added when it has no extension.
tessel::string participant_list_path(const tessel::string& chosen);
// Writes the names as a JSON array through a replacement file; on failure logs and
// posts "failed to create/write %s" (level 2) through `poster` and gives false.
bool save_participant_list(tessel::widget& poster, const tessel::string& path,
                           const tessel::array<tessel::string>& names);
// Reads a list and appends each known name not yet a player; each unknown one is
// reported "engine in list doesn't exist: %s", anything not a string is skipped. A file
// that cannot be read or parsed gives "failed to open/read %s" and -1; otherwise the
// number of rows added. Rows already in the list are never touched.
int32_t load_participant_list(tessel::widget& poster, const tessel::string& path, const engine_list* engines,
                              tessel::listbox& players);

// "Options": the modal "Engine details" window over `over` on a copy of the named
// engine, its name locked. When the details are stored, `elo_changed` runs if the
// engine is gone or its Elo changed, and the engine list is marked for saving.
void open_player_details(tessel::widget& over, config_set* config, const tessel::string& name,
                         const tessel::delegate<void()>& elo_changed);

// Logs a failure at level 5 and posts it to the user at level 2.
void report_participant_error(tessel::widget& poster, const tessel::string& text);

}  // namespace orvane
