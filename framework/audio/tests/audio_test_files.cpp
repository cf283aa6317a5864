/*
 * Builds test inputs in memory. Little-endian writers feed add_chunk, format_body and riff, and
 * pcm_wave combines them into a WAVE file with one format chunk and one data chunk. le_samples16
 * and test_signal supply the sample bytes. qvx_encode and qvx_decode round-trip interleaved int16
 * frames through a qvx_file over a memory_stream, and both report failure by returning an empty
 * vector. temp_path, write_file and read_file move bytes to and from disk inside one temporary
 * folder per process.
 */
#include "framework/audio/tests/audio_test_files.h"

#include "framework/audio/qvx_file.h"
#include "framework/audio/sample_format.h"
#include "framework/core/memory_stream.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>

using namespace tessel;

namespace audio_test {

// Writes the low 16 bits of v, low byte first; any higher bits are dropped.
void put16(bytes& b, uint32_t v)
{
    b.push_back(uint8_t(v));
    b.push_back(uint8_t(v >> 8));
}

// Writes least significant byte first, so 0x11223344 becomes 44 33 22 11.
void put32(bytes& b, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b.push_back(uint8_t(v >> (8 * i)));
}

void add_chunk(bytes& b, const char* id, const bytes& body, bool pad)
{
    b.insert(b.end(), id, id + 4);
    // The size field counts only the body and never the pad byte, as RIFF requires.
    put32(b, uint32_t(body.size()));
    b.insert(b.end(), body.begin(), body.end());
    if (pad && (body.size() & 1))
        b.push_back(0);
}

bytes format_body(uint16_t tag, uint16_t channels, uint32_t rate, uint16_t block_align, uint16_t bits, int extra_size)
{
    bytes b;
    put16(b, tag);
    put16(b, channels);
    put32(b, rate);
    // The byte rate is rate times block_align, so 8000 Hz with a block of 4 gives 32000.
    put32(b, rate * block_align);
    put16(b, block_align);
    put16(b, bits);
    // A negative extra_size keeps the plain 16-byte form; zero or more appends the extension-size
    // field and then that many zero bytes.
    if (extra_size >= 0) {
        put16(b, uint32_t(extra_size));
        b.resize(b.size() + size_t(extra_size), 0);
    }
    return b;
}

bytes riff(const bytes& body, int64_t size)
{
    bytes b = {'R', 'I', 'F', 'F'};
    // By default the size covers the 4-byte "WAVE" tag plus the chunks, so a 100-byte body gives
    // 104. A given size is written as is, so tests can build inconsistent headers.
    put32(b, uint32_t(size >= 0 ? size : int64_t(body.size()) + 4));
    b.insert(b.end(), {'W', 'A', 'V', 'E'});
    b.insert(b.end(), body.begin(), body.end());
    return b;
}

bytes pcm_wave(uint16_t tag, uint16_t channels, uint32_t rate, uint16_t bits, const bytes& data)
{
    bytes body;
    // Block align is channels * bits / 8 with integer division: stereo 16-bit gives 4, mono 24-bit
    // gives 3.
    add_chunk(body, "fmt ", format_body(tag, channels, rate, uint16_t(channels * bits / 8), bits));
    add_chunk(body, "data", data);
    return riff(body);
}

bytes le_samples16(const std::vector<int16_t>& samples)
{
    bytes b;
    for (int16_t s : samples)
        put16(b, uint16_t(s));
    return b;
}

std::vector<int16_t> test_signal(int frames, int channels, uint32_t seed)
{
    std::vector<int16_t> out(size_t(frames) * size_t(channels));
    uint32_t r = seed;
    for (int f = 0; f < frames; ++f)
        for (int c = 0; c < channels; ++c) {
            // A linear congruential step, so equal seeds give identical signals.
            r = r * 1664525u + 1013904223u;
            // The sines peak at 17000 together, and the noise term ((r >> 20) - 2048) * 0.5 lies
            // in -1024..1023.5, so the sum stays well inside int16.
            double v = 9000 * std::sin(0.031 * f * (c + 1)) + 6000 * std::sin(0.173 * f + c) +
                       2000 * std::sin(0.61 * f) + double(int32_t(r >> 20) - 2048) * 0.5;
            out[size_t(f) * size_t(channels) + size_t(c)] = int16_t(std::lround(v));
        }
    return out;
}

bytes qvx_encode(const std::vector<int16_t>& frames, int channels, uint32_t rate, int frame_length, int bits,
                 uint16_t flags, uint16_t exponent_field, uint16_t version)
{
    strong_ref<memory_stream> sink = make_ref<memory_stream>();
    strong_ref<qvx_file> q = make_ref<qvx_file>();
    q->set_header(version, flags, rate, channels, bits, frame_length, exponent_field);
    // Each stage returns an empty vector on failure, which lets callers tell a refused encode from
    // real output.
    if (!q->start_writing(sink.get()))
        return {};
    // The frame count is the sample count divided by channels, so a trailing partial frame is
    // dropped.
    if (!q->write_frames(frames.data(), int32_t(frames.size() / size_t(channels))))
        return {};
    if (!q->close())
        return {};
    return bytes(sink->data(), sink->data() + sink->length());
}

std::vector<int16_t> qvx_decode(const bytes& file, int channels, bool* opened)
{
    std::vector<int16_t> out;
    strong_ref<memory_stream> source = memory_stream::from_data(file.data(), int32_t(file.size()));
    strong_ref<qvx_file> q = make_ref<qvx_file>();
    // The open result goes out through opened when it is given, because an empty output alone
    // cannot tell a failed open from a file with no frames.
    bool ok = q->open(source.get());
    if (opened)
        *opened = ok;
    if (!ok)
        return out;
    std::vector<int16_t> block(size_t(700) * size_t(channels));
    for (;;) {
        int32_t got = 0;
        // Reads 700 frames at a time until read fails or returns none; from each block only the
        // first got * channels samples are kept.
        if (!q->read(block.data(), 700, channels, got, sample_int16) || got == 0)
            break;
        out.insert(out.end(), block.begin(), block.begin() + got * channels);
    }
    return out;
}

namespace {

// The test program's own folder in the temporary folder, made on first use (so runs
// side by side keep apart) and removed with its files when the program ends.
struct temp_folder {
    std::string path;
    temp_folder()
    {
        // Tries TMPDIR first, then TEMP, then falls back to /tmp when both are unset or empty.
        const char* dir = std::getenv("TMPDIR");
        if (!dir || !*dir)
            dir = std::getenv("TEMP");
        std::string base = dir && *dir ? dir : "/tmp";
        path = base + "/orvane-audio-tests-" + std::to_string(std::random_device{}());
        std::error_code ec;
        // Errors are absorbed through ec, so a failed creation only shows up later as failing
        // writes.
        std::filesystem::create_directories(path, ec);
    }
    ~temp_folder()
    {
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
};

}  // namespace

std::string temp_path(const char* name)
{
    // A function-local static is built on the first call and destroyed at program exit, and its
    // destructor removes the folder.
    static temp_folder folder;
    return folder.path + "/" + name;
}

bool write_file(const std::string& path, const bytes& data)
{
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return false;
    bool ok = std::fwrite(data.data(), 1, data.size(), f) == data.size();
    // fclose runs even after a short write; the result is true only if every byte was written and
    // the close succeeded.
    return std::fclose(f) == 0 && ok;
}

bytes read_file(const std::string& path)
{
    bytes out;
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f)
        return out;
    uint8_t buffer[65536];
    size_t n;
    // Reads in 64 KiB pieces until fread returns 0, so end of file and a read error both just end
    // the loop.
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0)
        out.insert(out.end(), buffer, buffer + n);
    std::fclose(f);
    return out;
}

}  // namespace audio_test
