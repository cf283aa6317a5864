// Throughput of CRC-32 and SHA-512 on a 64 MB buffer (the same size as the Python
// comparison in the notes).
#include "framework/core/crc32.h"
#include "framework/core/hashing_stream.h"
#include "framework/core/sha512.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

// Times CRC-32, one-shot SHA-512 and the SHA-512 hashing stream over one shared 64 MiB buffer,
// each reporting bytes per second as iterations times the buffer size. Each benchmark fetches the
// buffer before its timed loop, so only the first fetch builds it, and that build stays outside
// timing.
constexpr size_t buffer_size = size_t(64) << 20;

const std::vector<uint8_t>& test_buffer()
{
    // A function-local static is initialised once, on the first call, and later benchmarks reuse
    // the same bytes.
    static std::vector<uint8_t> buffer = [] {
        std::vector<uint8_t> b(buffer_size);
        // Xorshift32 with shifts 13, 17 and 5 gives the same bytes on every run; a zero seed would
        // stay zero and fill the buffer with zeros.
        uint32_t x = 0x12345678;
        for (auto& byte : b) {
            x ^= x << 13;
            x ^= x >> 17;
            x ^= x << 5;
            byte = uint8_t(x);
        }
        return b;
    }();
    return buffer;
}

void bm_crc32(benchmark::State& state)
{
    const auto& b = test_buffer();
    for (auto _ : state)
        benchmark::DoNotOptimize(tessel::crc32_update(b.data(), b.size(), 0));
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(b.size()));
}

void bm_sha512(benchmark::State& state)
{
    const auto& b = test_buffer();
    uint8_t digest[tessel::sha512::digest_size];
    for (auto _ : state) {
        tessel::sha512 h;
        // The cast is sound because 64 MiB is 67108864 bytes, below 2^31.
        h.update(b.data(), int32_t(b.size()));
        h.finish();
        h.digest(digest);
        benchmark::DoNotOptimize(digest);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(b.size()));
}

// The same through the hashing stream in 8192-byte writes, as a stream copy feeds it.
void bm_hashing_stream(benchmark::State& state)
{
    const auto& b = test_buffer();
    uint8_t digest[tessel::sha512::digest_size];
    for (auto _ : state) {
        tessel::hashing_stream sink;
        // 8192 divides 64 MiB exactly (8192 writes), so the last write ends at the buffer's end; a
        // size that is not a multiple of 8192 would make it read past the end.
        for (size_t at = 0; at < b.size(); at += 8192)
            tessel::stream::write_exact(sink, b.data() + at, 8192);
        sink.finish(digest);
        benchmark::DoNotOptimize(digest);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(b.size()));
}

}  // namespace

BENCHMARK(bm_crc32)->Unit(benchmark::kMillisecond);
BENCHMARK(bm_sha512)->Unit(benchmark::kMillisecond);
BENCHMARK(bm_hashing_stream)->Unit(benchmark::kMillisecond);
