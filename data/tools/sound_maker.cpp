// orvane-sound-maker: synthesises the board's two sounds as PCM WAVE files, 16-bit mono
// at 44100 Hz.
//
//   orvane-sound-maker OUT_FOLDER     writes move.wav and capture.wav
//
// The move sound is a short wooden knock (about 60 ms): a damped tone with a little
// noise at the attack. The capture sound is two knocks close together over a lower
// body (about 120 ms), so it sounds fuller and is told apart at once. Both are
// normalised to a peak of -3 dBFS and fade in and out over a few milliseconds, so
// they start and end at silence. The noise comes from a fixed generator: the files
// are the same on every run. The output is committed under data/sounds.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr int rate = 44100;
constexpr double pi = 3.14159265358979323846;
constexpr double peak = 0.7079457843841379;  // -3 dBFS
constexpr double fade_in_seconds = 0.002;
constexpr double fade_out_seconds = 0.006;

struct noise {
    uint32_t state = 0x2545F491u;
    double next()  // uniform in [-1, 1)
    {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return double(state) / 2147483648.0 - 1.0;
    }
};

// A knock starting at `start` seconds: a tone decaying with time constant `decay`,
// a second partial above it, and a short noise burst at the attack.
void add_knock(std::vector<double>& s, double start, double frequency, double decay, double gain, noise& n)
{
    const int first = int(start * rate);
    for (int i = first; i < int(s.size()); ++i) {
        const double t = double(i - first) / rate;
        const double envelope = std::exp(-t / decay);
        double v = std::sin(2 * pi * frequency * t) + 0.45 * std::sin(2 * pi * frequency * 2.76 * t) * std::exp(-t / (decay * 0.4));
        v += 0.6 * n.next() * std::exp(-t / 0.0025);
        s[size_t(i)] += gain * envelope * v;
    }
}

std::vector<int16_t> finish(std::vector<double>& s)
{
    const size_t n = s.size();
    const size_t fade_in = size_t(fade_in_seconds * rate), fade_out = size_t(fade_out_seconds * rate);
    for (size_t i = 0; i < n; ++i) {
        double g = 1.0;
        if (i < fade_in)
            g = double(i) / double(fade_in);
        if (i + fade_out >= n)
            g = std::min(g, double(n - 1 - i) / double(fade_out));
        s[i] *= 0.5 - 0.5 * std::cos(pi * g);  // raised-cosine fades
    }
    double top = 0;
    for (double v : s)
        top = std::max(top, std::fabs(v));
    std::vector<int16_t> out(n);
    for (size_t i = 0; i < n; ++i)
        out[i] = int16_t(std::lround(s[i] / top * peak * 32767.0));
    return out;
}

void put16(std::string& b, uint32_t v)
{
    b += char(v & 0xFF);
    b += char((v >> 8) & 0xFF);
}
void put32(std::string& b, uint32_t v)
{
    put16(b, v & 0xFFFF);
    put16(b, v >> 16);
}

bool write_wave(const std::string& name, const std::vector<int16_t>& samples)
{
    const uint32_t data_size = uint32_t(samples.size() * 2);
    std::string b = "RIFF";
    put32(b, 36 + data_size);
    b += "WAVEfmt ";
    put32(b, 16);
    put16(b, 1);  // PCM
    put16(b, 1);  // mono
    put32(b, rate);
    put32(b, rate * 2);
    put16(b, 2);
    put16(b, 16);
    b += "data";
    put32(b, data_size);
    for (int16_t v : samples)
        put16(b, uint16_t(v));
    std::FILE* f = std::fopen(name.c_str(), "wb");
    if (!f)
        return false;
    const bool ok = std::fwrite(b.data(), 1, b.size(), f) == b.size();
    return std::fclose(f) == 0 && ok;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: orvane-sound-maker OUT_FOLDER\n");
        return 2;
    }
    const std::string folder = argv[1];
    noise n;
    std::vector<double> move(size_t(0.060 * rate), 0.0);
    add_knock(move, 0.0, 820.0, 0.012, 1.0, n);

    std::vector<double> capture(size_t(0.120 * rate), 0.0);
    add_knock(capture, 0.0, 520.0, 0.030, 1.0, n);
    add_knock(capture, 0.028, 700.0, 0.018, 0.8, n);
    for (size_t i = 0; i < capture.size(); ++i) {  // the low body under both knocks
        const double t = double(i) / rate;
        capture[i] += 0.6 * std::sin(2 * pi * 180.0 * t) * std::exp(-t / 0.040);
    }
    if (!write_wave(folder + "/move.wav", finish(move)) || !write_wave(folder + "/capture.wav", finish(capture))) {
        std::fprintf(stderr, "orvane-sound-maker: cannot write into %s\n", argv[1]);
        return 1;
    }
    return 0;
}
