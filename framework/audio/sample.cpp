/*
 * Loads a sound whole into memory as 16-bit PCM and prepares it for mixing. load_wav reads blocks
 * through audio_file_reader, converted to int16 at the source rate with at most two channels, then
 * calls finish. finish acts only on its first call: it clamps the loop, unrolls ping-pong loops,
 * appends a guard frame, fades unlooped 16-bit ends, and can compress to IMA ADPCM and build a
 * level per 256-frame block. The finished and loaded atomics let other threads wait in
 * wait_loaded.
 */
#include "framework/audio/sample.h"

#include "framework/audio/audio_file_reader.h"
#include "framework/audio/ima_adpcm.h"
#include "framework/audio/sample_format.h"
#include "framework/core/job_system.h"
#include "framework/core/profile_zone.h"

#include <cmath>
#include <cstring>
#include <thread>

namespace tessel {

namespace {

constexpr int32_t read_block_frames = 1024;
constexpr int32_t fade_frames = 16;

// Little-endian 16-bit access through bytes, so the data needs no alignment.
int16_t load16(const uint8_t* p) { return int16_t(uint16_t(p[0] | p[1] << 8)); }
void store16(uint8_t* p, int32_t v)
{
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}

}  // namespace

// A sample created with loaded true never blocks wait_loaded.
sample::sample(bool is_loaded) : loaded(is_loaded ? 1 : 0) {}

sample::~sample() = default;

void sample::make_empty()
{
    bits = 16;
    channels = 1;
    loop_mode = 0;
    loop_start = loop_end = frames = 0;
    rate = 44100;
    data.clear();
}

bool sample::load_wav(int32_t load_flags, stream& source, uint8_t mode, int32_t start)
{
    profile_zone zone(2, "sample::load_wav");
    strong_ref<audio_file_reader> reader = make_ref<audio_file_reader>();
    // A mood never ends: a whole sound in memory must come from a file that does.
    reader->file().set_accept_mood(false);
    const bool opened = reader->open(&source);
    const int32_t c = reader->source_channels();
    // A failed open or a source with no channels still finishes as an empty sample and sets
    // loaded, so waiters return.
    if (!opened || c < 1) {
        make_empty();
        finish(0);
        loaded.exchange(1);
        reader->close();
        return false;
    }
    loop_mode = mode;
    loop_start = loop_end = frames = 0;
    data.clear();
    bits = 16;
    // Sources with more than two channels are read as stereo.
    channels = uint8_t(c < 2 ? c : 2);
    rate = reader->source_rate();
    reader->set_rate(rate);
    reader->set_format(sample_int16, channels);
    // Holds 1024 frames of up to two int16 channels.
    int16_t buffer[read_block_frames * 2];
    while (frames < max_sample_frames) {
        // The last read is shortened so frames never exceeds max_sample_frames.
        int32_t want = max_sample_frames - frames < read_block_frames ? max_sample_frames - frames : read_block_frames;
        int32_t got = 0;
        bool ok = reader->read(buffer, want, got);
        // Frames that came before a failure are kept.
        if (got > 0) {
            data.append(reinterpret_cast<const uint8_t*>(buffer), got * channels * 2);
            frames += got;
        }
        if (!ok || got == 0)
            break;
    }
    if (loop_mode != 0) {
        loop_start = start < 0 ? 0 : start > frames ? frames : start;
        loop_end = frames;
    }
    // finish returns early without setting loaded if it already ran, so loaded is set here in
    // every case.
    bool result = finish(load_flags);
    loaded.exchange(1);
    reader->close();
    return result;
}

bool sample::finish(int32_t load_flags)
{
    // Only the first call does anything; later calls return false and leave the data unchanged.
    if (finished.load() != 0)
        return false;
    if (loop_end > frames)
        loop_end = frames;
    if (loop_start < 0)
        loop_start = 0;
    // An empty or reversed loop range, or no frames at all, turns the loop off.
    if (loop_start >= loop_end || frames == 0)
        loop_mode = 0;
    if (bits != 4) {
        const int32_t b = channels * bits / 8;
        const int32_t have = b > 0 ? data.count / b : 0;
        // Ping-pong loops become forward ones: frames from the loop end going back toward
        // loop_start are appended, then a guard frame, and loop_end and frames move to the end of
        // that copy.
        if (loop_mode == loop_ping_pong_doubled || loop_mode == loop_ping_pong) {
            const int32_t s = loop_start;
            const int32_t e = loop_end;
            const int32_t l = e - s;
            const bool doubled = loop_mode == loop_ping_pong_doubled;
            const int32_t back = doubled ? l : (l - 2 > 0 ? l - 2 : 0);
            // With loop_start 0 and loop_end 4 undoubled, back is 2 and total is 7: frames 0 1 2 3
            // 2 1, guard 0, loop_end 6. Doubled, back is 4 and total is 9: frames 0 1 2 3 3 2 1 0,
            // guard 1, loop_end 8.
            const int32_t total = e + (doubled ? (l + 1 > 1 ? l + 1 : 1) : (l - 1 > 1 ? l - 1 : 1));
            array<uint8_t> built;
            built.resize(total * b);
            std::memcpy(built.data, data.data, size_t(e) * size_t(b));
            uint8_t* o = built.data + size_t(e) * size_t(b);
            const int32_t top = doubled ? e - 1 : e - 2;
            for (int32_t f = 0; f < back; ++f, o += b)
                std::memcpy(o, data.data + size_t(top - f) * size_t(b), size_t(b));
            const int32_t guard = doubled && l > 1 ? s + 1 : s;
            std::memcpy(o, data.data + size_t(guard) * size_t(b), size_t(b));
            data = static_cast<array<uint8_t>&&>(built);
            loop_end = frames = total - 1;
            loop_mode = loop_forward;
        } else if (frames > 0) {
            // A looped sound is cut at loop_end, and one zeroed guard frame is added behind the
            // kept frames.
            const int32_t keep = loop_mode ? loop_end : frames;
            array<uint8_t> built;
            built.resize_fill((keep + 1) * b, 0);
            const int32_t copied = have < keep ? have : keep;
            std::memcpy(built.data, data.data, size_t(copied) * size_t(b));
            // A loop's guard frame is a copy of the frame at loop_start, where playback wraps to.
            if (loop_mode)
                std::memcpy(built.data + size_t(keep) * size_t(b), data.data + size_t(loop_start) * size_t(b),
                            size_t(b));
            data = static_cast<array<uint8_t>&&>(built);
            // Unlooped 16-bit sounds fade over their last min(frames, 16) frames. With 16, the
            // gain starts at 61440, drops by 4096 per frame and is 0 on the last frame; the final
            // pass of i touches the already silent guard frame.
            if (!loop_mode && bits == 16) {
                const int32_t n = frames < fade_frames ? frames : fade_frames;
                const int32_t step = -(0x10000 / n);
                for (int32_t c = 0; c < channels; ++c) {
                    int32_t gain = 0x10000;
                    for (int32_t i = 0; i <= n; ++i) {
                        gain += step;
                        if (i + 1 >= n)
                            gain = 0;
                        uint8_t* p = data.data + (size_t(frames - n + i) * channels + size_t(c)) * 2;
                        store16(p, int32_t(int64_t(load16(p)) * gain / 65536));
                    }
                }
            }
        }
    }
    if (loop_mode)
        frames = loop_end;
    if (load_flags & sample_compress)
        compress();
    if (load_flags & sample_build_levels)
        build_levels();
    finished.exchange(1);
    loaded.exchange(1);
    return true;
}

void sample::compress()
{
    // Only 16-bit mono and stereo data is compressed; other data keeps its format.
    if (bits != 16 || (channels != 1 && channels != 2))
        return;
    ima_adpcm_state states[2];
    array<uint8_t> packed;
    const uint8_t* p = data.data;
    // Mono packs two frames per byte, even frame in the low nibble. Stereo packs one frame per
    // byte, left low and right high, each channel with its own encoder state. Only frames are
    // encoded, not the guard frame.
    if (channels == 1) {
        packed.resize((frames + 1) / 2);
        for (int32_t f = 0; f < frames; ++f) {
            uint8_t code = ima_adpcm::encode_sample(states[0], load16(p + size_t(f) * 2));
            if (f & 1)
                packed[f / 2] = uint8_t(packed[f / 2] | code << 4);
            else
                packed[f / 2] = code;
        }
    } else {
        packed.resize(frames);
        for (int32_t f = 0; f < frames; ++f) {
            uint8_t left = ima_adpcm::encode_sample(states[0], load16(p + size_t(f) * 4));
            uint8_t right = ima_adpcm::encode_sample(states[1], load16(p + size_t(f) * 4 + 2));
            packed[f] = uint8_t(left | right << 4);
        }
    }
    data = static_cast<array<uint8_t>&&>(packed);
    bits = 4;
}

void sample::build_levels()
{
    levels.clear();
    ima_adpcm_state state;
    // One level per full 256-frame block of the first channel; a partial last block gets none. The
    // decoder state carries across blocks because they are read in order from frame 0.
    for (int32_t first = 0; first + sample_level_block <= frames; first += sample_level_block) {
        double sum = 0.0;
        for (int32_t f = first; f < first + sample_level_block; ++f) {
            int32_t v;
            if (bits == 4) {
                // Reads the nibble layout that compress writes.
                int code = channels == 1 ? (data[f / 2] >> ((f & 1) * 4)) & 15 : data[f] & 15;
                v = ima_adpcm::decode(state, code);
            } else {
                v = load16(data.data + size_t(f) * channels * 2);
            }
            double x = v / 32768.0;
            sum += x * x;
        }
        // The block's RMS at full scale 1, clamped to 1 and stored as 0..255.
        double rms = std::sqrt(sum / sample_level_block);
        rms = rms > 1.0 ? 1.0 : rms;
        levels.push(uint8_t(std::round(rms * 255.0)));
    }
}

void sample::wait_loaded()
{
    while (loaded.load() == 0) {
        job_system* jobs = job_system::instance();
        // Yields only when there is no job system or it had no job to run.
        if (!jobs || !jobs->help_once())
            std::this_thread::yield();
    }
}

}  // namespace tessel
