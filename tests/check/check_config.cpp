// orvane-check commands of the configuration records: config (dump, texts, save and
// tick over a folder's "config" files, built as the shell builds the set) and
// tour-setup (the settings block of a ".tour" body, read or written). Every log
// message goes to stderr, one per line, as written.
#include "configuration/adjudication_config.h"
#include "configuration/analysis_config.h"
#include "configuration/appearance_config.h"
#include "configuration/book_config.h"
#include "configuration/concurrency_file.h"
#include "configuration/config_set.h"
#include "configuration/general_config.h"
#include "configuration/layout_config.h"
#include "configuration/path_config.h"
#include "configuration/recent_config.h"
#include "configuration/render_config.h"
#include "configuration/sprt_config.h"
#include "configuration/time_control_config.h"
#include "configuration/tournament_config.h"
#include "configuration/tournament_settings.h"
#include "framework/core/core_init.h"
#include "framework/core/json_value.h"
#include "framework/core/logger.h"
#include "framework/core/string_builder.h"
#include "framework/io/file.h"
#include "framework/io/file_system.h"
#include "framework/io/json_file.h"
#include "tests/check/check.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

using namespace orvane;
using namespace tessel;

namespace check_config {

// Writes exactly length bytes with no newline, so the text does not need a terminator.
void print(const text_ref& text)
{
    std::fwrite(text.text, 1, size_t(text.length), stdout);
}

// Copies every log message to stderr and counts the failed writes.
struct log_to_stderr {
    int failed_writes = 0;

    // The message is printed with %.*s because text_ref carries a length rather than a terminator.
    // Messages at level 5 or higher that begin with "failed to write " are counted.
    void receive(int level, text_ref message)
    {
        std::fprintf(stderr, "%.*s\n", int(message.length), message.text);
        // sizeof failed - 1 leaves out the array's terminating zero, so only the prefix characters
        // are compared.
        static const char failed[] = "failed to write ";
        if (level >= 5 && message.length >= int32_t(sizeof failed - 1) &&
            std::memcmp(message.text, failed, sizeof failed - 1) == 0)
            ++failed_writes;
    }
};

// The core started and the log copied to stderr for one command.
struct command_scope {
    // The sink is declared before the callback bound to it. The destructor removes the callback
    // from the logger before the sink goes away.
    log_to_stderr sink;
    log_callback callback;
    command_scope()
    {
        // The core is started before the logger is used and shut down only after the callback is
        // removed.
        core_init();
        callback.bind_method<&log_to_stderr::receive>(&sink);
        logger::instance()->add_callback(callback);
    }
    ~command_scope()
    {
        logger::instance()->remove_callback(callback);
        core_shutdown();
    }
};

// The thirteen JSON records by their file names, in slot order.
struct record_entry {
    const char* name;
    // Each field is a plain function pointer, so one table row can stand for any record type.
    json_value (*to_json)(config_set&);
    void (*mark_dirty)(config_set&);
    int32_t (*write_count)(config_set&);
    bool (*pending)(config_set&);
};

// The slot is a pointer-to-member template argument, so the four lambdas need no captures and
// convert to plain function pointers.
template <class T, T* config_set::*slot>
record_entry entry(const char* name)
{
    return {name, [](config_set& s) { return (s.*slot)->to_json(); }, [](config_set& s) { (s.*slot)->mark_dirty(); },
            [](config_set& s) { return (s.*slot)->file_state.write_count; },
            [](config_set& s) { return (s.*slot)->save_pending(); }};
}

const std::vector<record_entry>& records()
{
    // Built once on first use. The concurrency row is written out by hand because its JSON, write
    // count and pending flag come from different members than the other records use.
    static const std::vector<record_entry> table = {
        entry<appearance_config, &config_set::appearance>("appearance"),
        entry<path_config, &config_set::paths>("paths"),
        entry<analysis_config, &config_set::analysis>("analysis"),
        {"concurrency", [](config_set& s) { return concurrency_to_json(*s.concurrency); },
         [](config_set& s) { s.concurrency->mark_dirty(); },
         [](config_set& s) { return s.concurrency_state->state.write_count; },
         [](config_set& s) { return s.concurrency->save_pending.load() != 0; }},
        entry<general_config, &config_set::general>("general"),
        entry<book_config, &config_set::book>("book"),
        entry<time_control_config, &config_set::time_control>("time_control"),
        entry<recent_config, &config_set::recent>("recent"),
        entry<adjudication_config, &config_set::adjudication>("adjudication"),
        entry<layout_config, &config_set::layout>("layout"),
        entry<tournament_config, &config_set::tournament>("tournament"),
        entry<render_config, &config_set::render>("render"),
        entry<sprt_config, &config_set::sprt>("sprt"),
    };
    return table;
}

// Linear search by exact name. Returns null for an unknown name.
const record_entry* find_record(const char* name)
{
    for (const record_entry& r : records()) {
        if (std::strcmp(r.name, name) == 0)
            return &r;
    }
    return nullptr;
}

// The named records, or all thirteen in slot order; false for an unknown name.
bool pick_records(int argc, char** argv, int first, std::vector<const record_entry*>& out)
{
    // With no names after the subcommand, every record is taken.
    if (first >= argc) {
        for (const record_entry& r : records())
            out.push_back(&r);
        return true;
    }
    // A single unknown name fails the whole pick. A repeated name is taken again and handled
    // twice.
    for (int i = first; i < argc; ++i) {
        const record_entry* r = find_record(argv[i]);
        if (!r)
            return false;
        out.push_back(r);
    }
    return true;
}

// The set as the shell builds it: constructed, its reference added, loaded.
config_set* build_set()
{
    // The reference is added before load_all, and it is balanced by config_set::release in each
    // subcommand.
    config_set* set = config_set::construct();
    if (set) {
        set->add_ref();
        set->load_all();
    }
    return set;
}

int config_dump(int argc, char** argv, int first)
{
    std::vector<const record_entry*> picked;
    if (!pick_records(argc, argv, first, picked))
        return check::fail("unknown record name");
    // Names are checked before the set is built, so a bad name fails without loading anything.
    config_set* set = build_set();
    if (!set)
        return check::fail("out of memory");
    for (const record_entry* r : picked) {
        string_builder out;
        out.appendf("== %s\n", r->name);
        // Each record prints an "== name" header line followed by its JSON text.
        json_value::write_text(r->to_json(*set), out);
        print(out.view());
    }
    // Nothing is pending, so the release writes nothing.
    config_set::release(set);
    return 0;
}

int config_texts()
{
    config_set* set = build_set();
    if (!set)
        return check::fail("out of memory");
    string_builder out;
    // Each time control set prints as "tc I", followed by its text only when formatting produced
    // some.
    for (int32_t i = 0; i < time_control_config::set_count; ++i) {
        out.appendf("tc %d", i);
        string_builder text;
        set->time_control->sets[i].format(text);
        if (text.length() > 0)
            out.append_cstr(" ").append_text_ref(text.view());
        out.append_cstr("\n");
    }
    for (int32_t i = 0; i < adjudication_config::set_count; ++i) {
        string_builder text;
        set->adjudication->sets[i].describe(text);
        std::string lines(text.view().text, size_t(text.length()));
        // One trailing newline is dropped first so the joined line does not end in a separator.
        // For example, "a\nb\n" becomes "a / b".
        if (!lines.empty() && lines.back() == '\n')
            lines.pop_back();
        size_t at;
        while ((at = lines.find('\n')) != std::string::npos)
            lines.replace(at, 1, " / ");
        out.appendf("adjudication %d %s\n", i, lines.c_str());
    }
    for (int32_t i = 0; i < book_config::set_count; ++i) {
        out.appendf("book %d ", i);
        // The label formatter is given the set's index as well.
        set->book->sets[i].format_label(i, out);
        out.append_cstr("\n");
    }
    for (int32_t i = 0; i < sprt_config::set_count; ++i) {
        out.appendf("sprt %d ", i);
        set->sprt->sets[i].format(out);
        out.append_cstr("\n");
    }
    print(out.view());
    config_set::release(set);
    return 0;
}

int config_save(int argc, char** argv, int first, command_scope& scope)
{
    std::vector<const record_entry*> picked;
    if (!pick_records(argc, argv, first, picked))
        return check::fail("unknown record name");
    config_set* set = build_set();
    if (!set)
        return check::fail("out of memory");
    // Marking a record dirty makes the release below write it, since a pending save is written
    // when the set is released.
    for (const record_entry* r : picked)
        r->mark_dirty(*set);
    // The counter is reset after the set is built, so only failures logged while the release
    // writes are counted.
    scope.sink.failed_writes = 0;
    config_set::release(set);
    // Exit code 1 if any write failure was logged, 0 otherwise.
    return scope.sink.failed_writes > 0 ? 1 : 0;
}

// Succeeds only when the whole text is one number. No range is checked here.
bool parse_double(const char* text, double& out)
{
    char* end = nullptr;
    out = std::strtod(text, &end);
    return end != text && *end == 0;
}

int config_tick(int argc, char** argv, int first)
{
    if (first >= argc)
        return check::fail("usage: config tick NAME --dt SECONDS --frames N [--change-at T[,T...]]");
    const record_entry* record = find_record(argv[first]);
    if (!record)
        return check::fail("unknown record name %s", argv[first]);
    double dt = -1;
    double frames = -1;
    std::vector<double> changes;
    // Options come as flag and value pairs, so the loop steps by two.
    for (int i = first + 1; i < argc; i += 2) {
        if (i + 1 >= argc)
            return check::fail("%s needs a value", argv[i]);
        if (std::strcmp(argv[i], "--dt") == 0) {
            // The negated test also rejects NaN, since every comparison with NaN is false.
            if (!parse_double(argv[i + 1], dt) || !(dt >= 0))
                return check::fail("bad --dt %s", argv[i + 1]);
        } else if (std::strcmp(argv[i], "--frames") == 0) {
            // A fractional count is truncated below, so "2.7" runs 2 frames.
            if (!parse_double(argv[i + 1], frames) || !(frames >= 0 && frames <= 1e8))
                return check::fail("bad --frames %s", argv[i + 1]);
        } else if (std::strcmp(argv[i], "--change-at") == 0) {
            std::string list = argv[i + 1];
            size_t start = 0;
            // Splits on commas. An empty piece, such as one from "1,,2" or a trailing comma, fails
            // to parse.
            while (start <= list.size()) {
                size_t comma = list.find(',', start);
                std::string piece = list.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
                double t;
                if (!parse_double(piece.c_str(), t))
                    return check::fail("bad --change-at %s", argv[i + 1]);
                changes.push_back(t);
                if (comma == std::string::npos)
                    break;
                start = comma + 1;
            }
        } else {
            return check::fail("unknown option %s", argv[i]);
        }
    }
    // The -1 defaults mark --dt or --frames as missing.
    if (dt < 0 || frames < 0)
        return check::fail("usage: config tick NAME --dt SECONDS --frames N [--change-at T[,T...]]");
    config_set* set = build_set();
    if (!set)
        return check::fail("out of memory");
    // A change is made at the start of the first frame starting at or after its time.
    std::vector<bool> done(changes.size(), false);
    int64_t count = int64_t(frames);
    for (int64_t k = 0; k < count; ++k) {
        // Frame k starts at k*dt. With dt 0.5, a change at 1.2 is made at frame 3, which starts at
        // 1.5.
        double start = double(k) * dt;
        for (size_t c = 0; c < changes.size(); ++c) {
            if (!done[c] && start >= changes[c]) {
                done[c] = true;
                record->mark_dirty(*set);
            }
        }
        // A write is detected as a change in the record's write count across one save_tick. It is
        // reported at the frame's end time, so frame 3 with dt 0.5 prints 2.000.
        int32_t before = record->write_count(*set);
        set->save_tick(float(dt));
        if (record->write_count(*set) != before)
            std::printf("write %s %.3f\n", record->name, double(k + 1) * dt);
    }
    // A save still pending is written while the set is released.
    bool pending = record->pending(*set);
    config_set::release(set);
    if (pending)
        std::printf("write %s release\n", record->name);
    return 0;
}

// The setup as one JSON object: the settings in the "new_tour" order without their
// participants, then the name, the ".tour" file and the setup's participants.
json_value setup_to_json(const tournament_setup& setup)
{
    // The settings' own participants key is skipped and re-added last from the setup, so it
    // appears once.
    json_value settings = setup.settings.to_json();
    json_value out = json_value::make_object();
    for (const json_member& m : settings.members) {
        if (!m.key.equals_cstr("participants"))
            out.set(m.key, m.value);
    }
    out.set(string("name"), json_value::from_string(setup.name));
    out.set(string("tour_file"), json_value::from_string(setup.tour_file));
    json_value names = json_value::make_array();
    for (const string& name : setup.participants)
        names.append(json_value::from_string(name));
    out.set(string("participants"), static_cast<json_value&&>(names));
    return out;
}

int tour_setup_read(const char* name, int32_t version)
{
    strong_ref<file> in = make_ref<file>();
    if (!in->open(string(name), file_read, file_share_read))
        return check::fail("cannot open %s", name);
    tournament_setup setup;
    // A read failure is reported on stderr and exits with 1.
    if (!setup.read(*in, version)) {
        std::fputs("read failed\n", stderr);
        return 1;
    }
    string_builder out;
    json_value::write_text(setup_to_json(setup), out);
    print(out.view());
    return 0;
}

int tour_setup_write(const char* name, const char* json_name)
{
    json_document doc;
    // The root must be a JSON object.
    if (!json_load_file(doc, string(json_name)) || doc.root.type != json_object)
        return check::fail("cannot read %s", json_name);
    tournament_setup setup;
    // The settings are read from the whole root, so the name and tour_file keys sit beside them in
    // the same object.
    setup.settings.read_json(doc.root);
    const json_value& root = doc.root;
    if (const json_value* v = root.member(text_ref::literal("name")); v && v->type == json_string)
        setup.name = v->text;
    if (const json_value* v = root.member(text_ref::literal("tour_file")); v && v->type == json_string)
        setup.tour_file = v->text;
    // The setup's participants are copied from the settings, so the JSON participants list feeds
    // both.
    setup.participants = setup.settings.participants;
    strong_ref<file> out = make_ref<file>();
    // Opening, writing and closing must all succeed, or the command fails.
    if (!out->open_replace(string(name), file_share_read) || !setup.write(*out) || !out->close())
        return check::fail("cannot write %s", name);
    return 0;
}

static int cmd_tour_setup(int argc, char** argv)
{
    // Exactly four arguments after the command name, each at a fixed position.
    if (argc != 5)
        return check::fail("usage: tour-setup read FILE --version V | write FILE --json IN");
    command_scope scope;
    if (std::strcmp(argv[1], "read") == 0 && std::strcmp(argv[3], "--version") == 0) {
        double version;
        // Parsed as a double so that "3.5" is rejected by the integer test instead of being
        // silently truncated. It must also lie between the oldest and current versions.
        if (!parse_double(argv[4], version) || version < tour_version_oldest || version > tour_version_current ||
            version != int32_t(version))
            return check::fail("bad version %s", argv[4]);
        return tour_setup_read(argv[2], int32_t(version));
    }
    if (std::strcmp(argv[1], "write") == 0 && std::strcmp(argv[3], "--json") == 0)
        return tour_setup_write(argv[2], argv[4]);
    return check::fail("usage: tour-setup read FILE --version V | write FILE --json IN");
}

static int cmd_config(int argc, char** argv)
{
    int i = 1;
    const char* dir = nullptr;
    // --dir is recognised only as the first argument.
    if (i + 1 < argc && std::strcmp(argv[i], "--dir") == 0) {
        dir = argv[i + 1];
        i += 2;
    }
    if (i >= argc)
        return check::fail("usage: config [--dir DIR] dump|texts|save|tick ...");
    // Created after the usage check, so a bare "config" fails without starting the core. Only the
    // subcommands run after it.
    command_scope scope;
    // The directory is changed before any subcommand builds the set.
    if (dir && !set_current_directory(path(dir)))
        return check::fail("cannot change to %s", dir);
    const char* what = argv[i];
    if (std::strcmp(what, "dump") == 0)
        return config_dump(argc, argv, i + 1);
    if (std::strcmp(what, "texts") == 0)
        return i + 1 == argc ? config_texts() : check::fail("usage: config texts");
    // save receives the scope so it can read the sink's failure count.
    if (std::strcmp(what, "save") == 0)
        return config_save(argc, argv, i + 1, scope);
    if (std::strcmp(what, "tick") == 0)
        return config_tick(argc, argv, i + 1);
    return check::fail("unknown config command %s", what);
}

// Registers both commands with the usage text shown for each.
CHECK_COMMAND("config", "[--dir DIR] dump [NAME...] | texts | save [NAME...] | tick NAME --dt S --frames N [--change-at T,...]",
              cmd_config);
CHECK_COMMAND("tour-setup", "read FILE --version V | write FILE --json IN", cmd_tour_setup);

}  // namespace check_config
