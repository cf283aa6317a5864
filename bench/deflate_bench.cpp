// Speed and size of the compressor at levels 1, 6, 9 and 11 on a text corpus.
//
// The corpus is read from the file named by DEFLATE_CORPUS (default
// /tmp/deflate_corpus.txt); 10 to 50 MB of plain text is a fair size, for example:
//   (cat /usr/share/common-licenses/*; for f in /usr/share/man/man*/*.gz; do zcat "$f"; done)
//   2>/dev/null | head -c 31457280 > /tmp/deflate_corpus.txt   (one command line)
// deflate_yardstick.py prints Python's zlib figures for the same file. The counters
// give the compressed size and the ratio to the input; speed is input bytes per second.
#include "framework/core/core_init.h"
#include "framework/core/memory_stream.h"
#include "framework/io/deflate.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

const std::string& corpus()
{
    static std::string text = [] {
        const char* name = std::getenv("DEFLATE_CORPUS");
        std::string s;
        FILE* f = std::fopen(name ? name : "/tmp/deflate_corpus.txt", "rb");
        if (!f)
            return s;
        char buffer[1 << 16];
        size_t got;
        while ((got = std::fread(buffer, 1, sizeof buffer, f)) > 0)
            s.append(buffer, got);
        std::fclose(f);
        return s;
    }();
    return text;
}

void bm_deflate(benchmark::State& state)
{
    const std::string& text = corpus();
    if (text.empty()) {
        state.SkipWithError("no corpus: set DEFLATE_CORPUS to a text file");
        return;
    }
    tessel::core_init();  // level 11 searches on the job system
    int64_t size = 0;
    for (auto _ : state) {
        tessel::memory_stream sink;
        sink.reserve(int32_t(text.size() / 2));
        tessel::deflate d;
        d.set_sink(&sink);
        d.set_format(tessel::format_zlib);
        d.set_level(int32_t(state.range(0)));
        // Written in 1 MB pieces, as a buffered writer would hand them over.
        bool ok = true;
        for (size_t at = 0; ok && at < text.size(); at += 1 << 20) {
            size_t n = text.size() - at < (1 << 20) ? text.size() - at : 1 << 20;
            int32_t taken = 0;
            ok = d.write(text.data() + at, int32_t(n), taken);
        }
        ok = ok && d.finish_stream();
        if (!ok) {
            state.SkipWithError("compression failed");
            break;
        }
        size = sink.length();
    }
    tessel::core_shutdown();
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
    state.counters["size"] = double(size);
    state.counters["ratio"] = double(size) / double(text.size());
}

}  // namespace

BENCHMARK(bm_deflate)->Arg(1)->Arg(6)->Arg(9)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(bm_deflate)->Arg(11)->Unit(benchmark::kMillisecond)->Iterations(1);
