// Inflate throughput in bytes of output per second, for raw, zlib and gzip data, pushed
// into a sink and pulled in 64 KB reads. The compressed inputs are made with
// bench/make_inflate_corpus.py (default folder /tmp/inflate-corpus, or the folder in
// ORVANE_INFLATE_CORPUS), which also prints the zlib.decompress yardstick.
#include "framework/core/memory_stream.h"
#include "framework/io/inflate.h"

#include "bench/bench_files.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// Reads the named file from the folder in ORVANE_INFLATE_CORPUS or from the default folder. The
// empty check below treats an empty result as a missing corpus.
std::vector<uint8_t> load(const char* name)
{
    return bench_load("ORVANE_INFLATE_CORPUS", "/tmp/inflate-corpus", name);
}

void push(benchmark::State& state, const char* name, int32_t format)
{
    std::vector<uint8_t> packed = load(name);
    if (packed.empty()) {
        state.SkipWithError("corpus missing: run bench/make_inflate_corpus.py");
        return;
    }
    // One sink is kept across iterations and cleared each pass, so its length after process() is
    // the output of exactly one decompression.
    tessel::memory_stream sink;
    int64_t out = 0;
    for (auto _ : state) {
        tessel::memory_stream source(packed.data(), int32_t(packed.size()));
        sink.clear();
        tessel::inflate d(&source, &sink);
        d.set_format(format);
        // process() drives the whole stream from source into sink in one call. Any failure stops
        // the benchmark with an error instead of reporting a partial figure.
        if (!d.process()) {
            state.SkipWithError("inflate failed");
            return;
        }
        out += sink.length();
    }
    // out sums decompressed bytes over all passes, so bytes_per_second measures output, not
    // compressed input.
    state.SetBytesProcessed(out);
}

void pull(benchmark::State& state, const char* name, int32_t format)
{
    std::vector<uint8_t> packed = load(name);
    if (packed.empty()) {
        state.SkipWithError("corpus missing: run bench/make_inflate_corpus.py");
        return;
    }
    std::vector<uint8_t> buffer(65536);
    int64_t out = 0;
    for (auto _ : state) {
        tessel::memory_stream source(packed.data(), int32_t(packed.size()));
        tessel::inflate d;
        d.set_format(format);
        d.set_source(&source, false);
        int32_t got = 0;
        // Reads continue until read fails or returns nothing. is_done then tells a finished stream
        // from one that stopped early.
        while (d.read(buffer.data(), int32_t(buffer.size()), got) && got > 0)
            out += got;
        if (!d.is_done()) {
            state.SkipWithError("inflate failed");
            return;
        }
    }
    state.SetBytesProcessed(out);
}

void bm_inflate_raw(benchmark::State& s) { push(s, "corpus.deflate", tessel::format_raw); }
void bm_inflate_zlib(benchmark::State& s) { push(s, "corpus.zlib", tessel::format_zlib); }
void bm_inflate_gzip(benchmark::State& s) { push(s, "corpus.gz", tessel::format_gzip); }
void bm_inflate_zlib_pull(benchmark::State& s) { pull(s, "corpus.zlib", tessel::format_zlib); }

}  // namespace

// Each benchmark runs for at least two seconds, so the per-pass figure settles over many passes.
BENCHMARK(bm_inflate_raw)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(bm_inflate_zlib)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(bm_inflate_gzip)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(bm_inflate_zlib_pull)->Unit(benchmark::kMillisecond)->MinTime(2.0);
