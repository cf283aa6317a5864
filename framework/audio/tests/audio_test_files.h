// Builders of small sound files in memory for the audio tests: RIFF/WAVE files chunk
// by chunk, and qvx files through the encoder.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace audio_test {

using bytes = std::vector<uint8_t>;

void put16(bytes& b, uint32_t v);
void put32(bytes& b, uint32_t v);

// A chunk: id, size (the body's length unless given), body, and a pad byte after an
// odd body when `pad` is set.
void add_chunk(bytes& b, const char* id, const bytes& body, bool pad = true);
// The 16 (or 18, with extra) format bytes.
bytes format_body(uint16_t tag, uint16_t channels, uint32_t rate, uint16_t block_align, uint16_t bits,
                  int extra_size = -1);
// "RIFF" size "WAVE" followed by the chunks in `body`; the size is 4 + body unless given.
bytes riff(const bytes& body, int64_t size = -1);
// A whole PCM file: format chunk and one data chunk.
bytes pcm_wave(uint16_t tag, uint16_t channels, uint32_t rate, uint16_t bits, const bytes& data);

bytes le_samples16(const std::vector<int16_t>& samples);

// Interleaved int16 frames of a few sines with a little noise, deterministic.
std::vector<int16_t> test_signal(int frames, int channels, uint32_t seed);

// A qvx file of the frames, written by the encoder.
bytes qvx_encode(const std::vector<int16_t>& frames, int channels, uint32_t rate, int frame_length, int bits,
                 uint16_t flags, uint16_t exponent_field = 13107, uint16_t version = 0x0101);

// Frames read through a qvx_file opened on the bytes (int16, `channels` out).
std::vector<int16_t> qvx_decode(const bytes& file, int channels, bool* opened = nullptr);

// A path for a file named `name` in the test program's own temporary folder, which
// goes when the program ends.
std::string temp_path(const char* name);
bool write_file(const std::string& path, const bytes& data);
bytes read_file(const std::string& path);

}  // namespace audio_test
