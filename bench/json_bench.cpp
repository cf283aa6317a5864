// The JSON reader and writer beside Debian's rapidjson (the yardstick, used by this
// program alone and built only where rapidjson-dev is installed), in process, on the
// same texts:
//  - config: the thirteen configuration files config_bench writes into
//    $CONFIG_BENCH_DIR/config (default /tmp/config_bench/config; run config_bench
//    once first), read one after the other;
//  - engines: a list of 1,000 engines of 30 options each, as the engine list holds it;
//  - mixed_4mb: 4.3 MB of records with numbers, short and long strings, arrays and
//    nested objects.
// Reading goes from text in memory to the document; writing from the document to the
// indented text (rapidjson's PrettyWriter with a one-blank indent).
#include "framework/core/core_init.h"
#include "framework/core/json_value.h"
#include "framework/core/memory_stream.h"
#include "framework/core/string_builder.h"

#include <benchmark/benchmark.h>
#include <rapidjson/document.h>
#include <rapidjson/prettywriter.h>
#include <rapidjson/stringbuffer.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

using namespace tessel;

namespace {

// Runs core_init exactly once per process: the static's initializer is evaluated only on the first
// call, so every benchmark can call this without initializing twice. The core is never shut down
// here, and the rapidjson benchmarks do not call it.
void start_core()
{
    static const bool started = (core_init(), true);
    (void)started;
}

// Renders a value with the library's own writer into a string_builder and copies the builder's
// view into a std::string. It is used both to build the input texts and to measure each record's
// size.
std::string written(const json_value& v)
{
    string_builder out;
    json_value::write_text(v, out);
    text_ref t = out.view();
    return std::string(t.text, size_t(t.length));
}

json_value text(const char* s) { return json_value::from_cstr(s); }

// Builds 1,000 engines of 30 options each, choosing the option's kind by k % 3: 0 gives a spin, 1
// a combo and 2 a check. So k = 0 is the spin "Threads", k = 1 the combo "Hash" and k = 2 the
// check "Option 02". Values vary with i so the engines differ: for i = 10 and k = 3 the spin's
// value is 16 + 3 * 3 = 25, and checks are true for even i.
std::string engines_text()
{
    json_value list = json_value::make_array();
    for (int i = 0; i < 1000; ++i) {
        char name[64];
        json_value options = json_value::make_array();
        for (int k = 0; k < 30; ++k) {
            json_value o = json_value::make_object();
            std::snprintf(name, sizeof name, k == 0 ? "Threads" : k == 1 ? "Hash" : "Option %02d", k);
            o.set(string("name"), text(name));
            if (k % 3 == 2) {
                o.set(string("type"), text("check"));
                o.set(string("default"), json_value::from_bool(false));
                o.set(string("value"), json_value::from_bool(i % 2 == 0));
            } else if (k % 3 == 1) {
                o.set(string("type"), text("combo"));
                o.set(string("default"), text("Normal"));
                json_value choices = json_value::make_array();
                for (const char* c : {"Solid", "Normal", "Risky"})
                    choices.append(text(c));
                o.set(string("choices"), choices);
                o.set(string("value"), text("Risky"));
            } else {
                o.set(string("type"), text("spin"));
                o.set(string("default"), json_value::from_number(16));
                o.set(string("min"), json_value::from_number(1));
                o.set(string("max"), json_value::from_number(33554432));
                o.set(string("value"), json_value::from_number(16 + i % 7 * k));
            }
            options.append(o);
        }
        json_value e = json_value::make_object();
        // The same 64-byte buffer is reused for the engine's name and its working folder, each
        // formatted just before it is copied into a json value.
        std::snprintf(name, sizeof name, "Engine %04d", i);
        e.set(string("name"), text(name));
        e.set(string("command"), text("bin/engine"));
        std::snprintf(name, sizeof name, "/opt/engines/engine%04d", i);
        e.set(string("working_folder"), text(name));
        e.set(string("protocol"), text("uci"));
        e.set(string("elo"), json_value::from_number(2500 + i));
        e.set(string("time_odds"), json_value::from_number(1.25));
        e.set(string("options"), options);
        list.append(e);
    }
    return written(list);
}

std::string mixed_text()
{
    json_value list = json_value::make_array();
    // Each record's own text, summed: the list's indent adds a little to it.
    size_t size = 0;
    // The loop stops after the first record that brings the sum to 4,300,000 bytes or more, so the
    // list overshoots that figure by up to one record plus the indent.
    for (int i = 0; size < 4300000; ++i) {
        json_value r = json_value::make_object();
        char s[96];
        r.set(string("id"), json_value::from_number(i));
        std::snprintf(s, sizeof s, "Player %d, the %d. of the list", i, i % 97);
        r.set(string("name"), text(s));
        r.set(string("score"), json_value::from_number(i * 0.37 - 1000.125));
        r.set(string("rated"), json_value::from_bool(i % 3 == 0));
        // Every fifth record (i % 5 == 0) gets a null club and the rest get "none", so the reader
        // sees nulls mixed with strings.
        r.set(string("club"), i % 5 ? text("none") : json_value::make_null());
        json_value games = json_value::make_array();
        for (int k = 0; k < 4; ++k)
            games.append(json_value::from_number((i * 31 + k * 7) % 1000));
        r.set(string("games"), games);
        json_value where = json_value::make_object();
        where.set(string("x"), json_value::from_number(i % 640));
        where.set(string("y"), json_value::from_number(i % 480 + 0.5));
        r.set(string("where"), where);
        // Each record is written once more only to measure it; this doubles the build cost, but
        // that cost falls in setup, not in the timed loop.
        size += written(r).size();
        list.append(r);
    }
    return written(list);
}

const std::vector<std::string>& config_texts()
{
    // Loaded once, on the first call. With the error_code overload, a missing folder yields an
    // empty iteration instead of throwing, so the list stays empty and ready() skips the
    // benchmark. Entries come in directory order, and only files ending in .json are read.
    static std::vector<std::string> texts = [] {
        std::vector<std::string> out;
        const char* env = std::getenv("CONFIG_BENCH_DIR");
        std::filesystem::path dir = std::filesystem::path(env ? env : "/tmp/config_bench") / "config";
        std::error_code ec;
        for (const auto& entry : std::filesystem::directory_iterator(dir, ec)) {
            if (entry.path().extension() != ".json")
                continue;
            std::ifstream in(entry.path(), std::ios::binary);
            std::stringstream bytes;
            bytes << in.rdbuf();
            out.push_back(bytes.str());
        }
        return out;
    }();
    return texts;
}

const std::vector<std::string>& case_texts(int which)
{
    // This static is built on the first call whatever the case, because control passes its
    // declaration before the case test. The mixed text, by contrast, is built only when case 2 is
    // first asked for.
    static std::vector<std::string> engines{engines_text()};
    static std::vector<std::string> mixed;
    if (which == 0)
        return config_texts();
    if (which == 1)
        return engines;
    if (mixed.empty())
        mixed.push_back(mixed_text());
    return mixed;
}

// Indexed by state.range(0), in the same order as case_texts: 0 config, 1 engines, 2 mixed_4mb.
const char* const case_names[] = {"config", "engines", "mixed_4mb"};

// Only the config case can be empty. Returning false makes the caller leave before its timed loop.
// Otherwise the label reads, for example, "config 48210 bytes in 13 texts", where the byte count
// is summed over all texts.
bool ready(benchmark::State& state, const std::vector<std::string>& texts)
{
    if (texts.empty()) {
        state.SkipWithError("no files: run config_bench first (CONFIG_BENCH_DIR)");
        return false;
    }
    size_t bytes = 0;
    for (const std::string& t : texts)
        bytes += t.size();
    state.SetLabel(std::string(case_names[state.range(0)]) + " " + std::to_string(bytes) + " bytes in " +
                   std::to_string(texts.size()) + " texts");
    return true;
}

void BM_read(benchmark::State& state)
{
    start_core();
    const std::vector<std::string>& texts = case_texts(int(state.range(0)));
    if (!ready(state, texts))
        return;
    // Built once outside the loop so its construction is not timed; the same name is passed to
    // every parse.
    const string name("bench.json");
    // One iteration parses every text of the case. A fresh document per text means the time
    // includes building and freeing each tree.
    for (auto _ : state)
        for (const std::string& t : texts) {
            json_document doc;
            memory_stream in(reinterpret_cast<const uint8_t*>(t.data()), int32_t(t.size()));
            bool ok = json_value::parse_stream(doc, in, name);
            benchmark::DoNotOptimize(ok);
        }
}

void BM_read_rapidjson(benchmark::State& state)
{
    const std::vector<std::string>& texts = case_texts(int(state.range(0)));
    if (!ready(state, texts))
        return;
    for (auto _ : state)
        for (const std::string& t : texts) {
            rapidjson::Document doc;
            // Parse is given the length explicitly. Passing HasParseError to DoNotOptimize keeps
            // the parse from being discarded.
            doc.Parse(t.data(), t.size());
            benchmark::DoNotOptimize(doc.HasParseError());
        }
}

// Both readers in turn on the same texts, each timed on its own: the fastest of many
// runs of each, which other work on a shared machine can only lengthen, gives a ratio
// that holds when the machine's speed drifts (counters ours_us, rapidjson_us, ratio:
// rapidjson's time over ours, above 1 when ours is faster).
void BM_read_alternating(benchmark::State& state)
{
    start_core();
    const std::vector<std::string>& texts = case_texts(int(state.range(0)));
    if (!ready(state, texts))
        return;
    const string name("bench.json");
    using clock = std::chrono::steady_clock;
    // Both start far above any real time so that the first iteration's durations replace them
    // through std::min.
    double ours = 1e30;
    double theirs = 1e30;
    for (auto _ : state) {
        clock::time_point a = clock::now();
        for (const std::string& t : texts) {
            json_document doc;
            memory_stream in(reinterpret_cast<const uint8_t*>(t.data()), int32_t(t.size()));
            bool ok = json_value::parse_stream(doc, in, name);
            benchmark::DoNotOptimize(ok);
        }
        clock::time_point b = clock::now();
        for (const std::string& t : texts) {
            rapidjson::Document doc;
            doc.Parse(t.data(), t.size());
            benchmark::DoNotOptimize(doc.HasParseError());
        }
        clock::time_point c = clock::now();
        // Keeps the fastest run: iterations of 900, 850 and 870 us for ours leave 850.
        ours = std::min(ours, std::chrono::duration<double, std::micro>(b - a).count());
        theirs = std::min(theirs, std::chrono::duration<double, std::micro>(c - b).count());
    }
    state.counters["ours_us"] = ours;
    state.counters["rapidjson_us"] = theirs;
    // For example, rapidjson at 1,200 us over ours at 800 us gives 1.5.
    state.counters["ratio"] = theirs / ours;
}

void BM_write(benchmark::State& state)
{
    start_core();
    const std::vector<std::string>& texts = case_texts(int(state.range(0)));
    if (!ready(state, texts))
        return;
    // Parsing happens once here, outside the timed loop, so BM_write times only write_text.
    std::vector<json_document> docs(texts.size());
    for (size_t i = 0; i < texts.size(); ++i) {
        memory_stream in(reinterpret_cast<const uint8_t*>(texts[i].data()), int32_t(texts[i].size()));
        // The result is not checked; the config texts come from config_bench and the other two
        // from the library's own writer.
        json_value::parse_stream(docs[i], in, string("bench.json"));
    }
    for (auto _ : state)
        for (const json_document& d : docs) {
            string_builder out;
            json_value::write_text(d.root, out);
            benchmark::DoNotOptimize(out.view().length);
        }
}

void BM_write_rapidjson(benchmark::State& state)
{
    const std::vector<std::string>& texts = case_texts(int(state.range(0)));
    if (!ready(state, texts))
        return;
    // Also parsed before timing, so only Accept through the PrettyWriter is measured.
    std::vector<rapidjson::Document> docs(texts.size());
    for (size_t i = 0; i < texts.size(); ++i)
        docs[i].Parse(texts[i].data(), texts[i].size());
    for (auto _ : state)
        for (const rapidjson::Document& d : docs) {
            rapidjson::StringBuffer out;
            rapidjson::PrettyWriter<rapidjson::StringBuffer> writer(out);
            // A one-blank indent, so both writers produce indented text of the same shape.
            writer.SetIndent(' ', 1);
            d.Accept(writer);
            benchmark::DoNotOptimize(out.GetSize());
        }
}

}  // namespace

// DenseRange(0, 2) registers the arguments 0, 1 and 2, one run per case in case_names.
BENCHMARK(BM_read)->DenseRange(0, 2)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_read_rapidjson)->DenseRange(0, 2)->Unit(benchmark::kMicrosecond);
// At least three seconds per case gives many alternations, so the minimum of each reader settles.
BENCHMARK(BM_read_alternating)->DenseRange(0, 2)->Unit(benchmark::kMicrosecond)->MinTime(3);
BENCHMARK(BM_write)->DenseRange(0, 2)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_write_rapidjson)->DenseRange(0, 2)->Unit(benchmark::kMicrosecond);
