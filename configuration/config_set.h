// config_set: the owner of every persistent setting of orvane, fourteen records each
// backed by one file under "config" (the current folder's; the shell decides where
// that is). Built and read once at start-up, ticked every frame, released at shutdown;
// all of it on the main thread. Dialogs change the records' fields directly and call
// the record's mark_dirty(); each record writes its own file 10 seconds after its last
// change, or while it is released at exit.
//
// Slots, with their load, save-tick and release orders:
//   slot  record                file                    load  tick  release
//    1    appearance_config     appearance.json          1     1     14
//    2    engine_list           engines.json.gz          (*)   3     13
//    3    path_config           paths.json               2     2     12
//    4    analysis_config       analysis.json            3     4     11
//    5    concurrency_config    concurrency.json         4     5     10
//    6    general_config        general.json             5     6      9
//    7    book_config           book.json                6     7      8
//    8    time_control_config   time_control.json        7     8      7
//    9    recent_config         recent.json              8     9      6
//   10    adjudication_config   adjudication.json        9    10      5
//   11    layout_config         layout.json             10    11      4
//   12    tournament_config     tournament.json         11    12      3
//   13    render_config         render.json             12    13      2
//   14    sprt_config           sprt.json               13    14      1
//   (*) the shell loads the engine list after load_all.
//
// Adding a record (the engine list of slot 2 is added this way):
//   - the record type derives from config_record and follows the pattern described in
//     config_record.h: create() with its defaults, read(), write(), save_tick(dt), a
//     destructor that writes a pending save, and a static release();
//   - config_set::construct creates it in slot order and takes one strong reference
//     (record->add_ref());
//   - config_set::load_all calls its read() in load order (the engine list is not read
//     there: the shell calls its own load with "config/engines.json.gz");
//   - config_set::keep_damaged_files has it write when its file is to be kept;
//   - config_set::save_tick calls its save_tick(dt) in save-tick order;
//   - the destructor releases it in release order, so a pending save is written then.
#pragma once

#include "configuration/config_record.h"
#include "framework/core/array.h"

namespace tessel {
class concurrency_config;
}

namespace orvane {

struct appearance_config;
struct engine_list;
struct path_config;
struct analysis_config;
class concurrency_file;
struct general_config;
struct book_config;
struct time_control_config;
struct recent_config;
struct adjudication_config;
struct layout_config;
struct tournament_config;
struct render_config;
struct sprt_config;

struct config_set : tessel::counted_record {
    // One strong reference each, in slot order.
    appearance_config* appearance = nullptr;
    engine_list* engines = nullptr;
    path_config* paths = nullptr;
    analysis_config* analysis = nullptr;
    tessel::concurrency_config* concurrency = nullptr;
    general_config* general = nullptr;
    book_config* book = nullptr;
    time_control_config* time_control = nullptr;
    recent_config* recent = nullptr;
    adjudication_config* adjudication = nullptr;
    layout_config* layout = nullptr;
    tournament_config* tournament = nullptr;
    render_config* render = nullptr;
    sprt_config* sprt = nullptr;
    // The state of the concurrency record's file (the record itself is the core's).
    concurrency_file* concurrency_state = nullptr;
    // Messages for the user that the main window shows once it can (and then clears).
    tessel::array<tessel::string> notices;

    // The fourteen records with their defaults, the concurrency budgets filled from the
    // hardware. The set comes back with a strong count of 0: the caller adds its
    // reference. Null when the heap is out.
    static config_set* construct();
    // Reads thirteen records in load order (not the engine list); the hardware defaults
    // run again right after the concurrency record is read.
    void load_all();
    // Once the log is open, after load_all and the engine list's load: every record whose
    // file it could not take whole (unreadable, or values of the wrong type or too many
    // entries) writes now, which first keeps the user's file as "NAME.bak" and logs so;
    // each kept file adds its message to `notices`. Told now, the user hears of it once,
    // while the program runs, and the good file written now ends the matter at the next
    // start.
    void keep_damaged_files();
    // Every record's deferred-save step, in save-tick order; dt is the frame time in
    // seconds.
    void save_tick(float dt);
    // Drops one strong reference; the last one releases the records from slot 14 down
    // to slot 1 (each writes a pending save) and frees the set.
    static void release(config_set* set);

    ~config_set();
};

}  // namespace orvane
