// Fuzz target of the engine list reader and the two imports. The first byte picks the
// reader (list file, cutechess, BanksiaGUI); the rest is the JSON text. Whatever is
// read must be written and read back to the same entries.
//
// Build with clang in a folder of its own and run for a few minutes:
//   CC=clang CXX=clang++ cmake -S . -B build/fuzz -G Ninja -DORVANE_FUZZ=ON
//   ninja -C build/fuzz engine_list_fuzz
//   build/fuzz/bin/engine_list_fuzz -max_total_time=300 configuration/tests/data/engines
#include "configuration/engine_list.h"
#include "configuration/engine_list_file.h"
#include "configuration/engine_list_import.h"
#include "framework/core/core_init.h"
#include "framework/core/json_value.h"
#include "framework/core/memory_stream.h"
#include "framework/core/string_builder.h"

#include <cstdlib>
#include <cstring>

using namespace tessel;
using namespace orvane;

namespace {

// The list's entries as the writer's text.
void write_entries(const engine_list& list, string_builder& out)
{
    for (const engine_entry& e : list.entries) {
        json_compact_text(engine_entry_to_json(e), out);
        out.append_char('\n');
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Files are opened through the virtual file system, which core start-up makes.
    static const bool core_up = (core_init(), true);
    (void)core_up;
    if (size < 1 || size > 1 << 20)
        return 0;
    memory_stream source(data + 1, int32_t(size - 1));
    json_document doc;
    if (!json_value::parse_stream(doc, source, string("fuzz")))
        return 0;
    engine_list* list = engine_list::construct();
    list->add_ref();
    switch (data[0] % 3) {
    case 0: list->add_from_json(doc.root); break;
    case 1: import_cutechess_json(*list, doc.root); break;
    default: import_banksia_json(*list, doc.root); break;
    }
    for (const engine_entry& e : list->entries) {
        (void)e.threads();
        (void)e.hash_mb();
        (void)e.logo_file();
        (void)e.find_option(text_ref::literal("Hash"));
    }

    // Written and read again: the same entries.
    json_value root = json_value::make_array();
    for (const engine_entry& e : list->entries)
        root.append(engine_entry_to_json(e));
    string_builder first;
    write_entries(*list, first);
    engine_list* again = engine_list::construct();
    again->add_ref();
    if (again->add_from_json(root) != list->count())
        std::abort();
    string_builder second;
    write_entries(*again, second);
    text_ref a = first.view(), b = second.view();
    if (a.length != b.length || std::memcmp(a.text, b.text, size_t(a.length)) != 0)
        std::abort();
    engine_list::release(again);

    // The list's own writer and reader through a gzip file give the same entries. A
    // zero byte inside a key (only a raw one in the input makes that) does not come
    // back through the framework's JSON text, so such inputs stop here.
    bool zero_byte = std::memchr(data, 0, size) != nullptr;
    static const string file_name(std::getenv("ENGINE_LIST_FUZZ_FILE") ? std::getenv("ENGINE_LIST_FUZZ_FILE")
                                                                       : "/tmp/engine_list_fuzz.json.gz");
    if (!zero_byte && list->write(file_name)) {
        engine_list* loaded = engine_list::construct();
        loaded->add_ref();
        if (!loaded->load(file_name))
            std::abort();
        string_builder third;
        write_entries(*loaded, third);
        text_ref c = third.view();
        if (a.length != c.length || std::memcmp(a.text, c.text, size_t(a.length)) != 0)
            std::abort();
        engine_list::release(loaded);
    }
    engine_list::release(list);
    return 0;
}
