// Helpers of the mixer and playback tests of orvane-check.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace audio_play_test {

std::string fresh_dir();
// A 16-bit PCM WAVE file of a sine with noise (deterministic by seed).
void write_wave(const std::string& name, int channels, int rate, int frames, unsigned seed);
bool have_python();
// Runs the Python model of the mixer with mix's arguments.
bool run_model(const std::string& out, const std::string& args);
std::vector<int16_t> read_samples(const std::string& name);

}  // namespace audio_play_test
