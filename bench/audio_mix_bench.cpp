// The sound-effect mixer: one 512-frame block with 4 and 32 voices (mono 16-bit, pitch
// 1.0 and 1.5), and 4 voices mixed through audio_player::fill for their whole length
// beside `sox -m` mixing the same four files to a raw file (skipped without sox).
#include "framework/audio/audio_player.h"
#include "framework/audio/playback_device.h"
#include "framework/audio/sample.h"
#include "framework/audio/software_mixer.h"
#include "framework/core/core_init.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

using namespace tessel;

namespace {

constexpr int32_t rate = 44100;
// 10 seconds at 44.1 kHz, 441000 frames.
constexpr int32_t file_frames = 10 * rate;

void ensure_core()
{
    // A function-local static runs core_init exactly once, on the first call, even with threads.
    static bool up = (core_init(), true);
    (void)up;
}

std::vector<int16_t> noise_tone(int frames, unsigned seed)
{
    std::vector<int16_t> v(static_cast<size_t>(frames));
    unsigned x = seed;
    for (int i = 0; i < frames; ++i) {
        // A linear congruential step. x >> 21 keeps the top 11 bits of a 32-bit value, 0 to 2047,
        // so the noise lies in -1024 to 1023 and the peak of 10024 fits int16.
        x = x * 1664525u + 1013904223u;
        // The seed also sets the sine's frequency, so each voice or file sounds different.
        v[size_t(i)] = int16_t(9000.0 * std::sin(0.01 * (seed + 1) * i) + double(int(x >> 21) - 1024));
    }
    return v;
}

// A finished looping mono sample, so voices stay audible for any number of blocks.
strong_ref<sample> looping_sample(unsigned seed)
{
    std::vector<int16_t> v = noise_tone(rate, seed);
    strong_ref<sample> s = make_ref<sample>(true);
    s->rate = rate;
    s->frames = rate;
    s->loop_mode = loop_forward;
    s->loop_start = 0;
    s->loop_end = rate;
    // data holds frames + 1 values, the last a copy of the first, so the frame after loop_end
    // equals the one at loop_start.
    v.push_back(v[0]);
    // resize takes bytes: 2 per mono int16 value.
    s->data.resize(int32_t(v.size() * 2));
    std::memcpy(s->data.data, v.data(), v.size() * 2);
    s->finished.store(1);
    return s;
}

void mix_block(benchmark::State& state)
{
    ensure_core();
    const int voices = int(state.range(0));
    // A range(1) of 10 or 15 gives a pitch of 1.0 or 1.5.
    const float pitch = float(state.range(1)) / 10.0f;
    software_mixer mixer;
    mixer.set_rate(rate);
    std::vector<strong_ref<sample>> samples;
    for (int i = 0; i < voices; ++i) {
        samples.push_back(looping_sample(unsigned(i)));
        mix_source* v = mixer.create_voice();
        v->lock_commands();
        v->set_sample(samples.back().get());
        // Volumes step by 0.02 from 0.2, reaching 0.82 for the 32nd voice. Pans cycle through 8
        // positions from 0 to 1.
        v->set_volume(0.2f + 0.02f * float(i));
        v->set_pan(float(i % 8) / 7.0f);
        v->set_pitch(pitch);
        v->play(true);
        v->unlock_commands();
    }
    std::vector<int32_t> out(2 * 512);
    for (auto _ : state) {
        // The buffer is cleared before each mix, so every iteration starts from silence.
        std::memset(out.data(), 0, out.size() * sizeof(int32_t));
        mixer.mix(out.data(), 512);
        benchmark::DoNotOptimize(out.data());
    }
    // 512 frames per iteration over real time gives mixed frames per second.
    state.counters["frames/s"] = benchmark::Counter(double(state.iterations()) * 512, benchmark::Counter::kIsRate);
}
// Four runs: 4 and 32 voices, each at pitch 1.0 and at 1.5.
BENCHMARK(mix_block)->ArgsProduct({{4, 32}, {10, 15}})->UseRealTime()->Unit(benchmark::kMicrosecond);

std::string temp_name(const char* name)
{
    const char* dir = std::getenv("TMPDIR");
    // Falls back to /tmp when TMPDIR is unset or empty.
    return std::string(dir && *dir ? dir : "/tmp") + "/" + name;
}

void write_wave(const std::string& name, const std::vector<int16_t>& v)
{
    auto put = [](std::string& b, uint32_t value, int bytes) {
        for (int i = 0; i < bytes; ++i)
            b.push_back(char((value >> (8 * i)) & 0xff));
    };
    std::string b = "RIFF";
    put(b, uint32_t(36 + v.size() * 2), 4);
    b += "WAVEfmt ";
    put(b, 16, 4);
    // Header for 16-bit mono PCM: format 1, 1 channel, then a byte rate of rate × 2 = 88200 and a
    // block align of 2.
    put(b, 1, 2);
    put(b, 1, 2);
    put(b, rate, 4);
    put(b, rate * 2, 4);
    put(b, 2, 2);
    put(b, 16, 2);
    b += "data";
    put(b, uint32_t(v.size() * 2), 4);
    b.append(reinterpret_cast<const char*>(v.data()), v.size() * 2);
    FILE* f = std::fopen(name.c_str(), "wb");
    if (f) {
        std::fwrite(b.data(), 1, b.size(), f);
        std::fclose(f);
    }
}

const std::vector<std::string>& four_files()
{
    // The four files are written once per process, with seeds 10 to 13, and both the player and
    // sox benchmarks share them.
    static std::vector<std::string> names = [] {
        std::vector<std::string> n;
        for (unsigned i = 0; i < 4; ++i) {
            n.push_back(temp_name(("orvane_mix_bench_" + std::to_string(i) + ".wav").c_str()));
            write_wave(n.back(), noise_tone(file_frames, i + 10));
        }
        return n;
    }();
    return names;
}

// Four 10-second sounds mixed to their end in 512-frame fills.
void player_fill_four(benchmark::State& state)
{
    ensure_core();
    const std::vector<std::string>& files = four_files();
    strong_ref<audio_player> player = make_ref<audio_player>(4);
    player->set_rate(rate);
    device_info info;
    info.set_rate(rate);
    info.channels = 2;
    std::vector<int16_t> out(2 * 512);
    for (const std::string& f : files)
        player->get_sample(1, f.c_str(), 0, 0, false)->wait_loaded();
    for (auto _ : state) {
        for (const std::string& f : files)
            player->play(f.c_str(), 0.5f, 0.5f, 1.0f);
        // 441000 frames in 512-frame fills take 862 calls, and the last call runs past the sounds'
        // end.
        for (int32_t done = 0; done < file_frames; done += 512)
            player->fill(out.data(), 512, info);
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["frames/s"] =
        benchmark::Counter(double(state.iterations()) * file_frames, benchmark::Counter::kIsRate);
}
BENCHMARK(player_fill_four)->UseRealTime()->Unit(benchmark::kMillisecond);

// The yardstick: sox mixing the same four files to raw 16-bit stereo.
void sox_mix_four(benchmark::State& state)
{
    // A failing version check skips the benchmark instead of timing a missing program.
    if (std::system("sox --version > /dev/null 2>&1") != 0) {
        state.SkipWithError("sox is not installed");
        return;
    }
    const std::vector<std::string>& files = four_files();
    std::string command = "sox -m";
    for (const std::string& f : files)
        command += " \"" + f + "\"";
    // sox -m mixes the inputs into one raw 16-bit signed stereo file in the temp directory.
    command += " -t raw -e signed -b 16 -c 2 \"" + temp_name("orvane_mix_bench_sox.raw") + "\"";
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        if (std::system(command.c_str()) != 0) {
            state.SkipWithError("sox failed");
            return;
        }
        // The manual time covers only the wall time of each sox run, as UseManualTime below
        // requires.
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    state.counters["frames/s"] =
        benchmark::Counter(double(state.iterations()) * file_frames, benchmark::Counter::kIsRate);
}
BENCHMARK(sox_mix_four)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
