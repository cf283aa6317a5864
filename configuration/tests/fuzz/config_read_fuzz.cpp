// Fuzz target of the configuration readers: the input is read as a JSON file by every
// record's reader and as the settings block of a ".tour" body of every version. Any
// input must be read or refused without a fault. What a record read it writes; from the
// second generation on, reading that back gives the same text.
// A block that reads is written, and the written block reads back to the same bytes.
//
// Build with clang in a folder of its own and run for a few minutes:
//   CC=clang CXX=clang++ cmake -S . -B build/fuzz -G Ninja -DORVANE_FUZZ=ON
//   ninja -C build/fuzz config_read_fuzz
//   build/fuzz/bin/config_read_fuzz -max_total_time=300 CORPUS_FOLDER
#include "configuration/adjudication_config.h"
#include "configuration/analysis_config.h"
#include "configuration/appearance_config.h"
#include "configuration/book_config.h"
#include "configuration/concurrency_file.h"
#include "configuration/general_config.h"
#include "configuration/layout_config.h"
#include "configuration/path_config.h"
#include "configuration/recent_config.h"
#include "configuration/render_config.h"
#include "configuration/sprt_config.h"
#include "configuration/time_control_config.h"
#include "configuration/tournament_config.h"
#include "configuration/tournament_settings.h"
#include "framework/core/json_value.h"
#include "framework/core/memory_stream.h"
#include "framework/core/string_builder.h"

#include <cstdlib>
#include <cstring>
#include <string>

using namespace orvane;
using namespace tessel;

namespace {

std::string text_of(const json_value& v)
{
    string_builder out;
    if (!json_value::write_text(v, out))
        std::abort();
    text_ref t = out.view();
    return std::string(t.text, size_t(t.length));
}

bool parse(const std::string& text, json_value& out)
{
    memory_stream source(text.data(), int32_t(text.size()));
    json_document doc;
    if (!json_value::parse_stream(doc, source, string("fuzz")))
        return false;
    out = static_cast<json_value&&>(doc.root);
    return true;
}

// One generation: the record read from a value, and the text it writes.
template <class T>
std::string generation(const json_value& root)
{
    T* record = config_record_create<T>();
    record->add_ref();
    record->read_json(root);
    std::string written = text_of(record->to_json());
    T::release(record);
    return written;
}

// What a record writes reads back to the same text from the second generation on (the
// first may still change: a set written without a period reads back with the default
// one, a non-finite number is written as null).
template <class T>
void check_record(const json_value& root)
{
    std::string first = generation<T>(root);
    json_value again;
    if (!parse(first, again))
        std::abort();
    std::string second = generation<T>(again);
    if (!parse(second, again))
        std::abort();
    if (generation<T>(again) != second)
        std::abort();
}

std::string bytes_of(memory_stream& s)
{
    std::string out(size_t(s.size()), '\0');
    s.seek(0, stream::from_start);
    int32_t done = 0;
    s.read(out.data(), int32_t(out.size()), done);
    return out;
}

void check_tour_block(const uint8_t* data, size_t size, int32_t version)
{
    memory_stream in(data, int32_t(size));
    tournament_setup setup;
    if (!setup.read(in, version))
        return;
    memory_stream out;
    if (!setup.write(out))
        std::abort();
    std::string first = bytes_of(out);
    memory_stream back_in(first.data(), int32_t(first.size()));
    tournament_setup back;
    if (!back.read(back_in, tour_version_current))
        std::abort();
    memory_stream again;
    if (!back.write(again) || bytes_of(again) != first)
        std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (1 << 20))
        return 0;
    for (int32_t version = tour_version_oldest; version <= tour_version_current; ++version)
        check_tour_block(data, size, version);

    json_value root;
    if (!parse(std::string(reinterpret_cast<const char*>(data), size), root))
        return 0;
    check_record<appearance_config>(root);
    check_record<path_config>(root);
    check_record<analysis_config>(root);
    check_record<general_config>(root);
    check_record<book_config>(root);
    check_record<time_control_config>(root);
    check_record<recent_config>(root);
    check_record<adjudication_config>(root);
    check_record<layout_config>(root);
    check_record<tournament_config>(root);
    check_record<render_config>(root);
    check_record<sprt_config>(root);
    concurrency_config concurrency;
    concurrency_hardware hw;
    hw.logical = 16;
    hw.cores = 8;
    hw.memory_bytes = uint64_t(32768) << 20;
    concurrency_read_json(concurrency, root, hw);
    text_of(concurrency_to_json(concurrency));
    return 0;
}
