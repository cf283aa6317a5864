// orvane-check commands of the engine list: engines --file PATH with list,
// import-cutechess, import-banksia, add, remove, query and option. Entries print as
// one compact JSON object per line with the members the list's writer writes; every
// log message goes to stderr as written.
#include "configuration/engine_list.h"
#include "configuration/engine_list_file.h"
#include "configuration/engine_list_import.h"
#include "framework/core/core_init.h"
#include "framework/core/json_value.h"
#include "framework/core/logger.h"
#include "framework/core/memory_stream.h"
#include "framework/core/string_builder.h"
#include "framework/io/file_system.h"
#include "framework/io/json_file.h"
#include "tests/check/check.h"

#include <cstdio>
#include <cstring>

using namespace tessel;
using namespace orvane;

namespace check_engines_list {

// Shared by the three usage failures in cmd_engines and by the command's registration; the
// adjacent literals join into one line.
const char engines_usage[] =
    "--file PATH list | import-cutechess IN | import-banksia IN | add JSON|@FILE | remove NAME | query NAME "
    "| "
    "option NAME OPTION";

// The core up and the log on stderr for the command's lifetime; counts the list's
// write failures ("cannot create %s", "cannot write %s").
struct engines_session {
    // Raised by receive and read by run_add and run_remove before and after they release the list,
    // so a save that fails during that release turns into exit code 1.
    int failures = 0;
    // Not the first member: a delegate whose target is its own address counts as
    // bound to itself, and a copy would then call the copy.
    log_callback callback;
    // Runs core_init before the logger is used, and the destructor unwinds in reverse order: the
    // callback is removed before core_shutdown.
    engines_session()
    {
        core_init();
        callback.bind_method<&engines_session::receive>(this);
        logger::instance()->add_callback(callback);
    }
    ~engines_session()
    {
        logger::instance()->remove_callback(callback);
        core_shutdown();
    }
    // Every message is printed whatever its level, but only one at level 5 or higher that starts
    // with "cannot " is counted. For example, "cannot write e.json" at level 5 counts, while the
    // same text at level 4 is only printed.
    void receive(int level, text_ref message)
    {
        if (level >= 5 && message.length >= 7 && std::memcmp(message.text, "cannot ", 7) == 0)
            ++failures;
        std::fprintf(stderr, "%.*s\n", int(message.length), message.text);
    }
};

// One strong reference to a new list.
struct list_holder {
    // The list is made at construction and given one reference. release() lets a command drop it
    // early, before it reads the failure count, and leaves the pointer null for the destructor's
    // call.
    engine_list* list = engine_list::construct();
    list_holder() { list->add_ref(); }
    ~list_holder() { release(); }
    void release()
    {
        engine_list::release(list);
        list = nullptr;
    }
};

void print_line(const char* text) { std::printf("%s\n", text); }

// The compact text plus its newline is written by length, so the output does not depend on a
// terminator in the builder's text.
void print_json(const json_value& value)
{
    string_builder line;
    json_compact_text(value, line);
    line.append_char('\n');
    text_ref out = line.view();
    std::fwrite(out.text, 1, size_t(out.length), stdout);
}

// The list's file: read when it exists (a broken one is kept aside at the first write).
void load_if_present(engine_list& list, const string& file_name)
{
    // When the file is absent, only the name is set, so a later save creates it. The load's result
    // is ignored, so a broken file still gives a usable list.
    if (file_exists(file_name))
        list.load(file_name);
    else
        list.file_name = file_name;
}

// Unlike the other actions, a file that cannot be loaded is an error here. An empty list prints
// nothing and returns 0.
int run_list(const string& file_name)
{
    list_holder holder;
    if (!holder.list->load(file_name))
        return check::fail("cannot load %s", file_name.c_str());
    for (const engine_entry& e : holder.list->entries)
        print_json(engine_entry_to_json(e));
    return 0;
}

// The count line is printed even after a failure. The list is saved only when something was
// imported, so "imported 0/3" leaves the file untouched and returns 0 unless the import failed.
int run_import(engines_session& session, const string& file_name, const char* in, bool cutechess)
{
    list_holder holder;
    load_if_present(*holder.list, file_name);
    string source(in);
    import_result r =
        cutechess ? import_cutechess_engines(*holder.list, source) : import_banksia_engines(*holder.list, source);
    if (r.failed)
        std::fprintf(stderr, "import failed\n");
    std::printf("imported %d/%d\n", r.imported, r.total);
    // Flushed before the save, so the count reaches stdout ahead of anything the write logs to
    // stderr.
    std::fflush(stdout);
    bool written = r.imported == 0 || holder.list->save();
    return r.failed || !written ? 1 : 0;
}

// The JSON argument as text, or the contents of the file after '@'.
bool read_engine_object(const char* argument, json_document& doc)
{
    // "@e.json" reads the file e.json. Any other argument is parsed as JSON text under the name
    // "argument".
    if (argument[0] == '@')
        return json_load_file(doc, string(argument + 1));
    memory_stream source(argument, int32_t(std::strlen(argument)));
    return json_value::parse_stream(doc, source, string("argument"));
}

// The object is read before the list is loaded, so a bad argument fails without touching the file.
// The list is marked dirty even after "refused", and the exit code reflects only a write failure
// during release.
int run_add(engines_session& session, const string& file_name, const char* argument)
{
    json_document doc;
    if (!read_engine_object(argument, doc))
        return check::fail("cannot read the engine object");
    list_holder holder;
    load_if_present(*holder.list, file_name);
    engine_entry entry;
    engine_entry_read(doc.root, entry);
    int32_t index = holder.list->add(entry);
    if (index < 0)
        print_line("refused");
    else
        std::printf("%d\n", index);
    std::fflush(stdout);
    holder.list->mark_dirty();
    int failures = session.failures;
    holder.release();
    return session.failures > failures ? 1 : 0;
}

// Whatever index_of gives for an unknown name, remove reports false and "not found" is printed.
// The exit code is 1 when nothing was removed or when the write during release failed.
int run_remove(engines_session& session, const string& file_name, const char* name)
{
    list_holder holder;
    load_if_present(*holder.list, file_name);
    int32_t index = holder.list->index_of(text_ref::from_chars(name, -1));
    bool removed = holder.list->remove(index);
    print_line(removed ? "removed" : "not found");
    std::fflush(stdout);
    holder.list->mark_dirty();
    int failures = session.failures;
    holder.release();
    return !removed || session.failures > failures ? 1 : 0;
}

// A missing file gives an empty list, so every name is "not found" with exit code 1.
int run_query(const string& file_name, const char* name)
{
    list_holder holder;
    load_if_present(*holder.list, file_name);
    text_ref key = text_ref::from_chars(name, -1);
    const engine_entry* e = holder.list->find(key);
    if (!e) {
        print_line("not found");
        return 1;
    }
    std::printf("available %s\n", holder.list->is_available(key) ? "yes" : "no");
    std::printf("threads %d\n", e->threads());
    std::printf("hash %d\n", e->hash_mb());
    std::printf("logo %s\n", e->logo_file().c_str());
    return 0;
}

// Exit code 0 whether or not the option is set; only a missing engine gives 1.
int run_option(const string& file_name, const char* name, const char* option)
{
    list_holder holder;
    load_if_present(*holder.list, file_name);
    const engine_entry* e = holder.list->find(text_ref::from_chars(name, -1));
    if (!e) {
        print_line("not found");
        return 1;
    }
    const json_value* found = e->find_option(text_ref::from_chars(option, -1));
    if (found)
        print_json(*found);
    else
        print_line("none");
    return 0;
}

// Expected layout: argv[1] "--file", argv[2] the path, argv[3] the action and then its arguments.
// For example, "engines --file e.json option Foo Hash" has argc 6, extra 2, which matches option.
// Usage errors return before any session is started.
int cmd_engines(int argc, char** argv)
{
    if (argc < 4 || std::strcmp(argv[1], "--file") != 0)
        return check::fail("usage: engines %s", engines_usage);
    const char* action = argv[3];
    const int extra = argc - 4;
    struct {
        const char* name;
        int arguments;
    } const actions[] = {{"list", 0},  {"import-cutechess", 1}, {"import-banksia", 1},
                         {"add", 1},   {"remove", 1},           {"query", 1},
                         {"option", 2}};
    // The loop does not stop at a match; the names are distinct, so at most one entry matches.
    bool known = false;
    for (const auto& a : actions) {
        if (std::strcmp(action, a.name) == 0) {
            if (extra != a.arguments)
                return check::fail("usage: engines %s", engines_usage);
            known = true;
        }
    }
    if (!known)
        return check::fail("usage: engines %s", engines_usage);

    // Built only after validation. The action runs inside it, so every holder is released, and
    // every write is logged, before the session shuts the core down. The final else is option, the
    // one action left.
    engines_session session;
    string file_name(argv[2]);
    int result;
    if (std::strcmp(action, "list") == 0)
        result = run_list(file_name);
    else if (std::strcmp(action, "import-cutechess") == 0)
        result = run_import(session, file_name, argv[4], true);
    else if (std::strcmp(action, "import-banksia") == 0)
        result = run_import(session, file_name, argv[4], false);
    else if (std::strcmp(action, "add") == 0)
        result = run_add(session, file_name, argv[4]);
    else if (std::strcmp(action, "remove") == 0)
        result = run_remove(session, file_name, argv[4]);
    else if (std::strcmp(action, "query") == 0)
        result = run_query(file_name, argv[4]);
    else
        result = run_option(file_name, argv[4], argv[5]);
    std::fflush(stdout);
    return result;
}

// Registered under "engines", with engines_usage as its help text.
CHECK_COMMAND("engines", engines_usage, cmd_engines);

}  // namespace check_engines_list
