/*
 * Builds, reads, checks, ticks and tears down the set of settings records that config_set owns.
 * Each record is created with its defaults, takes one strong reference here, and is later read,
 * checked for a damaged file, ticked and released in a fixed order. Every step skips a record that
 * failed to be created. The concurrency record is the exception: it is driven through free
 * functions and a separate concurrency_file that holds its file state. construct must run first,
 * load_all next, and keep_damaged_files only after the engine list has been loaded elsewhere.
 */
#include "configuration/config_set.h"

#include "configuration/adjudication_config.h"
#include "configuration/analysis_config.h"
#include "configuration/appearance_config.h"
#include "configuration/book_config.h"
#include "configuration/concurrency_file.h"
#include "configuration/engine_list.h"
#include "configuration/general_config.h"
#include "configuration/layout_config.h"
#include "configuration/path_config.h"
#include "configuration/recent_config.h"
#include "configuration/render_config.h"
#include "configuration/sprt_config.h"
#include "configuration/time_control_config.h"
#include "configuration/tournament_config.h"

namespace orvane {

using namespace tessel;

namespace {

// Takes the set's strong reference on a freshly created record; a null record from a failed
// creation passes through, so its slot just stays empty.
template <class T>
T* hold(T* record)
{
    if (record)
        record->add_ref();
    return record;
}

// Null-tolerant read, so a slot whose creation failed is skipped rather than dereferenced.
template <class T>
void read_record(T* record)
{
    if (record)
        record->read();
}

// Null-tolerant deferred-save step; dt is handed on unchanged.
template <class T>
void tick_record(T* record, float dt)
{
    if (record)
        record->save_tick(dt);
}

// Writes the record when its file is to be kept; a notice when that kept it.
template <class Write>
void keep_damaged(config_file_state& state, const string& name, Write write, array<string>& notices)
{
    // Only a file that loading flagged to be kept needs anything.
    if (!state.keep_file)
        return;
    // Taken before the write, because the write can change the file state and the notice must
    // report what loading found.
    const bool values_lost = state.values_lost;
    write();
    // A cleared flag after the write means the write kept the old file, so only then is a notice
    // added; a failed write leaves the flag set and adds none.
    if (!state.keep_file)
        notices.push(config_kept_notice(name, values_lost));
}

template <class T>
void keep_damaged_record(T* record, array<string>& notices)
{
    // Each record type names its own file through T::file_name, which is turned into the config
    // path here.
    if (record)
        keep_damaged(record->file_state, config_file_path(T::file_name), [record] { record->write(); }, notices);
}

}  // namespace

config_set* config_set::construct()
{
    // Null when the counted heap is out; none of the records is created then.
    config_set* set = config_record_create<config_set>();
    if (!set)
        return nullptr;
    // A failed creation leaves its slot null, which every later step tolerates.
    set->appearance = hold(appearance_config::create());
    set->engines = hold(engine_list::construct());
    set->paths = hold(path_config::create());
    set->analysis = hold(analysis_config::create());
    // The core's record comes from make_ref; detach hands its one strong reference to the raw
    // pointer, which the destructor releases.
    set->concurrency = make_ref<concurrency_config>().detach();
    if (set->concurrency) {
        // The file state is made only when the record exists and is bound to it, so the
        // concurrency read and write go through this state.
        set->concurrency_state = make_ref<concurrency_file>().detach();
        concurrency_bind_file(*set->concurrency, set->concurrency_state);
        // Hardware budgets are filled in before any file is read, so the set is usable even when
        // load_all finds nothing.
        concurrency_apply_hardware_defaults(*set->concurrency, concurrency_hardware::this_machine());
    }
    set->general = hold(general_config::create());
    set->book = hold(book_config::create());
    set->time_control = hold(time_control_config::create());
    set->recent = hold(recent_config::create());
    set->adjudication = hold(adjudication_config::create());
    set->layout = hold(layout_config::create());
    set->tournament = hold(tournament_config::create());
    set->render = hold(render_config::create());
    set->sprt = hold(sprt_config::create());
    return set;
}

void config_set::load_all()
{
    read_record(appearance);
    // The engine list is not read here: the shell loads it after this.
    read_record(paths);
    read_record(analysis);
    // Both halves are needed, because concurrency_read takes the record and its bound file state.
    if (concurrency && concurrency_state) {
        concurrency_read(*concurrency, *concurrency_state);
        // The same hardware step that construct ran follows the file's values.
        concurrency_apply_hardware_defaults(*concurrency, concurrency_hardware::this_machine());
    }
    read_record(general);
    read_record(book);
    read_record(time_control);
    read_record(recent);
    read_record(adjudication);
    read_record(layout);
    read_record(tournament);
    read_record(render);
    read_record(sprt);
}

void config_set::keep_damaged_files()
{
    keep_damaged_record(appearance, notices);
    // The engine list writes to its own file_name, which is the last path it was loaded from, and
    // keeps its file state on itself.
    if (engines)
        keep_damaged(engines->file_state, engines->file_name, [this] { engines->write(engines->file_name); }, notices);
    keep_damaged_record(paths, notices);
    keep_damaged_record(analysis, notices);
    // The concurrency file's state lives inside concurrency_state, not on the record.
    if (concurrency && concurrency_state)
        keep_damaged(concurrency_state->state, config_file_path(concurrency_file_name),
                     [this] { concurrency_write(*concurrency, *concurrency_state); }, notices);
    keep_damaged_record(general, notices);
    keep_damaged_record(book, notices);
    keep_damaged_record(time_control, notices);
    keep_damaged_record(recent, notices);
    keep_damaged_record(adjudication, notices);
    keep_damaged_record(layout, notices);
    keep_damaged_record(tournament, notices);
    keep_damaged_record(render, notices);
    keep_damaged_record(sprt, notices);
}

void config_set::save_tick(float dt)
{
    tick_record(appearance, dt);
    tick_record(paths, dt);
    // The engine list ticks third, after the paths, following the header's order.
    tick_record(engines, dt);
    tick_record(analysis, dt);
    // Only the record is needed here; its bound file state is reached through it.
    if (concurrency)
        concurrency_save_tick(*concurrency, dt);
    tick_record(general, dt);
    tick_record(book, dt);
    tick_record(time_control, dt);
    tick_record(recent, dt);
    tick_record(adjudication, dt);
    tick_record(layout, dt);
    tick_record(tournament, dt);
    tick_record(render, dt);
    tick_record(sprt, dt);
}

config_set::~config_set()
{
    // Slots are released from the last to the first; each release that drops the last reference
    // writes that record's pending save.
    sprt_config::release(sprt);
    render_config::release(render);
    tournament_config::release(tournament);
    layout_config::release(layout);
    adjudication_config::release(adjudication);
    recent_config::release(recent);
    time_control_config::release(time_control);
    book_config::release(book);
    general_config::release(general);
    concurrency_config::release(concurrency);
    // The file state goes after the record that was bound to it.
    if (concurrency_state)
        concurrency_state->release();
    analysis_config::release(analysis);
    path_config::release(paths);
    engine_list::release(engines);
    appearance_config::release(appearance);
}

void config_set::release(config_set* set)
{
    // Drops one strong reference; the destructor runs only when the last one goes.
    config_record_release(set);
}

}  // namespace orvane
