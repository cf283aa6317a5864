// Audio throughput: WAVE decoding (10 minutes of 24-bit stereo at 48 kHz to 16-bit),
// resampling 10 minutes of 48 kHz stereo to 44.1 kHz (linear, and poly4 with the
// filter), qvx decoding of 44.1 kHz stereo at N = 1024, B = 8 (as a multiple of real
// time), and the qvx encoder with and without the exponent search. The inputs are
// made in memory. bench/audio_yardstick.sh times sox on the same work.
#include "framework/audio/qvx_file.h"
#include "framework/audio/resampler.h"
#include "framework/audio/sample_format.h"
#include "framework/audio/wave_file.h"
#include "framework/core/core_init.h"
#include "framework/core/memory_stream.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <vector>

// M_PI is not standard (mingw leaves it out in strict mode).
static constexpr double pi_double = 3.14159265358979323846;

using namespace tessel;

namespace {

// Interleaved stereo with two sines per channel. The peaks add up to 15000 and 13500, so the int16
// casts never overflow.
std::vector<int16_t> tone16(int frames, int rate)
{
    std::vector<int16_t> v(size_t(frames) * 2);
    for (int i = 0; i < frames; ++i) {
        double t = double(i) / rate;
        v[2 * size_t(i)] = int16_t(12000 * std::sin(2 * pi_double * 440 * t) + 3000 * std::sin(2 * pi_double * 3100 * t));
        v[2 * size_t(i) + 1] = int16_t(11000 * std::sin(2 * pi_double * 660 * t) + 2500 * std::sin(2 * pi_double * 7300 * t));
    }
    return v;
}

// Little-endian, as WAVE fields are.
void put32(std::vector<uint8_t>& b, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b.push_back(uint8_t(v >> (8 * i)));
}

const std::vector<uint8_t>& wave_s24()
{
    // Built once per process on first use: a 44-byte PCM header for 48 kHz stereo 24-bit, then 600
    // seconds of samples.
    static std::vector<uint8_t> file = [] {
        const int frames = 48000 * 600;
        std::vector<uint8_t> b = {'R', 'I', 'F', 'F'};
        // The RIFF size is the 36 header bytes after this field plus the data. Each frame is 2
        // channels of 3 bytes.
        put32(b, 36 + uint32_t(frames) * 6);
        // A 16-byte fmt chunk with format 1 (PCM) and 2 channels. Rate, byte rate 288000, block
        // align 6 and 24 bits follow.
        const uint8_t fmt[] = {'W', 'A', 'V', 'E', 'f', 'm', 't', ' ', 16, 0, 0, 0, 1, 0, 2, 0};
        b.insert(b.end(), fmt, fmt + sizeof fmt);
        put32(b, 48000);
        put32(b, 48000 * 6);
        const uint8_t rest[] = {6, 0, 24, 0, 'd', 'a', 't', 'a'};
        b.insert(b.end(), rest, rest + sizeof rest);
        put32(b, uint32_t(frames) * 6);
        b.resize(b.size() + size_t(frames) * 6);
        // Samples start after the header: 12 bytes up to "WAVE", 24 for the fmt chunk and 8 for
        // the data chunk header, 44 in all.
        uint8_t* p = b.data() + 44;
        for (int i = 0; i < frames * 2; ++i, p += 3)
            store_int24(p, int32_t(6000000 * std::sin(0.0123 * i)) + int32_t((int64_t(i) * 7919) % 5000));
        return b;
    }();
    return file;
}

void wave_decode_s24_to_s16(benchmark::State& state)
{
    const std::vector<uint8_t>& file = wave_s24();
    std::vector<int16_t> out(4096 * 2);
    for (auto _ : state) {
        // A fresh stream and decoder each iteration, so every pass decodes the whole file from its
        // header.
        memory_stream source(file.data(), int32_t(file.size()));
        wave_file w;
        w.open(&source);
        int32_t got = 0;
        // Stops at a failed read or at one that yields no frames.
        while (w.read(out.data(), 4096, 2, got, sample_int16) && got > 0)
            benchmark::DoNotOptimize(out.data());
        w.close();
    }
    // Throughput counts the encoded file's bytes, header included.
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(file.size()));
}

void resample(benchmark::State& state, int kind, bool filtered)
{
    // 600 seconds at 48 kHz go in, and 44100 × 600 frames come out at the output rate.
    static const std::vector<int16_t> input = tone16(48000 * 600, 48000);
    const int out_frames = 44100 * 600;
    std::vector<int16_t> out(512 * 2);
    for (auto _ : state) {
        linear_resampler linear;
        poly4_resampler poly4;
        // Both resamplers are built every iteration, and only the chosen one is used.
        resampler& r = kind == 0 ? static_cast<resampler&>(linear) : static_cast<resampler&>(poly4);
        r.set_filtered(filtered);
        r.set_format(sample_int16, 2);
        r.set_input_rate(48000);
        r.set_output_rate(44100);
        size_t used = 0;
        // 26460000 output frames in 512-frame steps take 51680 calls, and the last call runs past
        // the end. Input beyond the tone is zero-filled.
        for (int done = 0; done < out_frames; done += 512) {
            int m = r.input_frames_needed(512);
            uint8_t* p = r.input_buffer(m);
            size_t bytes = size_t(m) * 4;
            // input.size() * 2 is the tone's length in bytes, so take never reads past it.
            size_t take = std::min(bytes, input.size() * 2 - used);
            std::memcpy(p, reinterpret_cast<const uint8_t*>(input.data()) + used, take);
            std::memset(p + take, 0, bytes - take);
            used += take;
            r.process(out.data(), 512);
        }
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(input.size()) * 2);
    // Each iteration covers 600 seconds of audio and kIsRate divides by elapsed time, so the
    // counter reads as a multiple of real time.
    state.counters["x_realtime"] =
        benchmark::Counter(600.0 * double(state.iterations()), benchmark::Counter::kIsRate);
}

std::vector<uint8_t> encode(const std::vector<int16_t>& frames, uint16_t flags)
{
    memory_stream sink;
    strong_ref<qvx_file> q = make_ref<qvx_file>();
    q->set_header(0x0101, flags, 44100, 2, 8, 1024, 0);
    q->start_writing(&sink);
    q->write_frames(frames.data(), int32_t(frames.size() / 2));
    q->close();
    return std::vector<uint8_t>(sink.data(), sink.data() + sink.length());
}

void qvx_decode(benchmark::State& state)
{
    const int seconds = 60;
    // One minute of 44.1 kHz tone is encoded once and decoded whole on every iteration.
    static const std::vector<uint8_t> file = encode(tone16(44100 * seconds, 44100), qvx_exact_length);
    std::vector<int16_t> out(4096 * 2);
    for (auto _ : state) {
        memory_stream source(file.data(), int32_t(file.size()));
        strong_ref<qvx_file> q = make_ref<qvx_file>();
        q->open(&source);
        int32_t got = 0;
        while (q->read(out.data(), 4096, 2, got, sample_int16) && got > 0)
            benchmark::DoNotOptimize(out.data());
        q->close();
    }
    state.counters["x_realtime"] = benchmark::Counter(double(seconds) * double(state.iterations()),
                                                      benchmark::Counter::kIsRate);
}

void qvx_encode(benchmark::State& state, uint16_t flags)
{
    const int seconds = 10;
    static const std::vector<int16_t> input = tone16(44100 * seconds, 44100);
    core_init();
    for (auto _ : state)
        benchmark::DoNotOptimize(encode(input, flags).size());
    core_shutdown();
    state.counters["x_realtime"] = benchmark::Counter(double(seconds) * double(state.iterations()),
                                                      benchmark::Counter::kIsRate);
}

}  // namespace

BENCHMARK(wave_decode_s24_to_s16)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(resample, linear, 0, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(resample, poly4_filtered, 1, true)->Unit(benchmark::kMillisecond);
BENCHMARK(qvx_decode)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(qvx_encode, plain, uint16_t(qvx_exact_length))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(qvx_encode, exponent_search, uint16_t(qvx_exact_length | qvx_block_exponent | qvx_half_floats))
    ->Unit(benchmark::kMillisecond);
