// orvane-check commands of the sound formats: wav-info and wav-decode (the WAVE, qvx
// and mood reader), sample (a sound loaded for the mixer), resample and fir-taps (the
// resamplers and their low-pass filter), qvx-encode and qvx-info (the compressed
// format) and mood (music from a mood definition with a fixed seed).
//
// Raw audio files are little-endian and interleaved: s8, s16, s24 (three bytes), f32.
#include "framework/audio/fir_filter.h"
#include "framework/audio/mood_player.h"
#include "framework/audio/qvx_file.h"
#include "framework/audio/resampler.h"
#include "framework/audio/sample.h"
#include "framework/audio/sample_format.h"
#include "framework/audio/wave_file.h"
#include "framework/core/core_init.h"
#include "framework/core/logger.h"
#include "framework/io/file.h"
#include "tests/check/check.h"
#include "tests/check/stderr_log.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

using namespace tessel;

namespace check_audio {

using check::stderr_log;

// Core services, with every log message on stderr. The sink is a separate object: a
// delegate whose target shares its own address would take that target for itself.
struct audio_scope {
    // Receives every log message while the scope lives; the callback below is bound to this member
    // and is removed from the logger before the scope is destroyed.
    stderr_log sink;
    log_callback callback;
    // core_init runs before the logger instance is asked for, and the callback is bound to sink
    // before it is registered, so the first message already has a target.
    audio_scope()
    {
        core_init();
        callback.bind_method<&stderr_log::receive>(&sink);
        logger::instance()->add_callback(callback);
    }
    // The constructor's steps in reverse order: the callback leaves the logger while core services
    // still exist, and only then do they shut down.
    ~audio_scope()
    {
        logger::instance()->remove_callback(callback);
        core_shutdown();
    }
};

// Parses a whole string as an integer within [min, max]. Base 0 lets strtoll read prefixes, so
// "0x10" is 16 and "010" is 8. Null or empty text, trailing characters ("12k"), overflow (ERANGE)
// or a value out of range give false, though out may already have been written.
bool parse_int(const char* text, long long min, long long max, long long& out)
{
    if (!text || !*text)
        return false;
    char* end = nullptr;
    // errno is cleared first because strtoll sets it only on overflow; an ERANGE left over from an
    // earlier call would otherwise reject a valid number.
    errno = 0;
    out = std::strtoll(text, &end, 0);
    return *end == 0 && errno != ERANGE && out >= min && out <= max;
}

// Maps a raw-format name to its sample-format constant; any other name gives -1, which callers
// test with < 0.
int parse_format(const char* text)
{
    if (std::strcmp(text, "s8") == 0)
        return sample_int8;
    if (std::strcmp(text, "s16") == 0)
        return sample_int16;
    if (std::strcmp(text, "s24") == 0)
        return sample_int24;
    if (std::strcmp(text, "f32") == 0)
        return sample_float;
    return -1;
}

// Opens a file for reading through the framework file type; a failed open returns an empty
// reference, which callers test with !in.
strong_ref<file> open_input(const char* name)
{
    strong_ref<file> f = make_ref<file>();
    if (!f->open(string(name), file_read, file_share_read))
        return {};
    return f;
}

FILE* open_output(const char* name) { return std::fopen(name, "wb"); }

// An empty write succeeds without calling fwrite, so an empty buffer's pointer is never touched;
// otherwise every byte must be written.
bool write_all(FILE* out, const void* data, size_t n) { return n == 0 || std::fwrite(data, 1, n, out) == n; }

// A stdio file as a seekable write stream (the qvx writer rewinds to put its header).
class stdio_stream : public stream {
public:
    // The FILE stays the caller's: nothing here closes it, so the caller closes it once the qvx
    // writer is done.
    explicit stdio_stream(FILE* f) : file_(f) {}
    int32_t caps() const override { return stream_open | stream_writable | stream_seekable; }
    // done reports how many bytes fwrite took; a zero or negative count writes nothing, and only a
    // full write returns true.
    bool write(const void* data, int32_t n, int32_t& done) override
    {
        done = n > 0 ? int32_t(std::fwrite(data, 1, size_t(n), file_)) : 0;
        return done == n;
    }
    bool seek(int64_t offset, int origin) override
    {
        // from_start and from_current map to their stdio origins; any other origin is treated as
        // SEEK_END.
        int whence = origin == from_start ? SEEK_SET : origin == from_current ? SEEK_CUR : SEEK_END;
        return std::fseek(file_, long(offset), whence) == 0;
    }
    // Returns ftell's result, which is -1 on failure.
    int64_t tell() override { return std::ftell(file_); }
    bool rewind() override { return seek(0, from_start); }
    bool flush() override { return std::fflush(file_) == 0; }

private:
    FILE* file_;
};

// Prints one line: the kind, rate and channel count, plus the header's tag, bits and block
// alignment only for a RIFF file.
int cmd_wav_info(int argc, char** argv)
{
    if (argc != 2)
        return check::fail("usage: wav-info FILE");
    audio_scope scope;
    strong_ref<file> in = open_input(argv[1]);
    wave_file w;
    if (!in || !w.open(in.get()))
        return check::fail("open failed");
    // Any file not reported as qvx or mood is labelled riff here, while the extra fields still
    // depend on is_riff().
    const char* kind = w.is_qvx() ? "qvx" : w.is_mood() ? "mood" : "riff";
    std::printf("kind %s rate %u channels %u", kind, unsigned(w.sample_rate), unsigned(w.channels));
    if (w.is_riff())
        std::printf(" tag %u bits %u block_align %u", unsigned(w.format_tag), unsigned(w.bits_per_sample),
                    unsigned(w.block_align));
    std::printf("\n");
    return 0;
}

// Decodes a sound file through wave_file into raw interleaved frames of the chosen format, up to
// --max-frames, and prints the frame count.
int cmd_wav_decode(int argc, char** argv)
{
    const char* usage = "usage: wav-decode FILE OUT [--format F] [--channels C] [--block N] [--max-frames M]";
    const char* names[2] = {};
    int count = 0;
    int format = sample_int16;
    // channels 0 stands for the file's own count; an explicit --channels asks the reader to
    // deliver that many channels instead.
    long long channels = 0, block = 1000, max_frames = 10000000;
    for (int i = 1; i < argc; ++i) {
        // An option needs a following argument. Without one it falls through, and since it starts
        // with '-' the usage error follows.
        bool more = i + 1 < argc;
        if (std::strcmp(argv[i], "--format") == 0 && more) {
            if ((format = parse_format(argv[++i])) < 0)
                return check::fail("unknown format \"%s\"", argv[i]);
        } else if (std::strcmp(argv[i], "--channels") == 0 && more) {
            if (!parse_int(argv[++i], 1, 64, channels))
                return check::fail("channels must be 1 to 64");
        } else if (std::strcmp(argv[i], "--block") == 0 && more) {
            if (!parse_int(argv[++i], 1, 1 << 20, block))
                return check::fail("block must be 1 to 1048576");
        } else if (std::strcmp(argv[i], "--max-frames") == 0 && more) {
            if (!parse_int(argv[++i], 0, 1LL << 40, max_frames))
                return check::fail("bad --max-frames");
        } else if (count < 2 && argv[i][0] != '-') {
            names[count++] = argv[i];
        } else {
            return check::fail("%s", usage);
        }
    }
    if (count != 2)
        return check::fail("%s", usage);
    audio_scope scope;
    strong_ref<file> in = open_input(names[0]);
    wave_file w;
    if (!in || !w.open(in.get()))
        return check::fail("open failed");
    const int32_t c = channels ? int32_t(channels) : w.channels;
    // A file reporting no channels is refused with the same message as a failed open.
    if (c < 1)
        return check::fail("open failed");
    FILE* out = open_output(names[1]);
    if (!out)
        return check::fail("cannot write %s", names[1]);
    // Example: s24 with 2 channels is 3 × 2 = 6 bytes a frame, so the default block of 1000 needs
    // a 6000-byte buffer.
    const size_t frame_bytes = size_t(c) * size_t(sample_bytes(format));
    std::vector<uint8_t> buffer(size_t(block) * frame_bytes);
    long long total = 0;
    bool failed = false;
    while (total < max_frames) {
        // Each request is the smaller of the frames remaining and block: --max-frames 2500 with
        // block 1000 reads 1000, 1000, then 500.
        int32_t want = int32_t(max_frames - total < block ? max_frames - total : block);
        int32_t got = 0;
        bool ok = w.read(buffer.data(), want, c, got, format);
        // Frames delivered by a failing read are still written, so the output holds everything
        // that was read.
        if (got > 0)
            write_all(out, buffer.data(), size_t(got) * frame_bytes);
        total += got;
        if (!ok) {
            failed = true;
            break;
        }
        // A successful read of zero frames marks the end of the data.
        if (got == 0)
            break;
    }
    std::fclose(out);
    // The count is printed even after a failed read, ahead of the error message.
    std::printf("frames %lld\n", total);
    if (failed)
        return check::fail("read failed");
    return 0;
}

// Loads a file as a mixer sample with the chosen flags and loop, prints its fields, and writes its
// data bytes (and, with --levels, its level bytes) to files.
int cmd_sample(int argc, char** argv)
{
    const char* usage = "usage: sample FILE OUT [--levels LEVELS] [--adpcm] [--loop MODE:START]";
    const char* names[2] = {};
    int count = 0;
    const char* levels_name = nullptr;
    int flags = 0;
    long long mode = 0, start = 0;
    for (int i = 1; i < argc; ++i) {
        bool more = i + 1 < argc;
        if (std::strcmp(argv[i], "--levels") == 0 && more) {
            levels_name = argv[++i];
            // Naming a levels file also asks the loader to build them.
            flags |= sample_build_levels;
        } else if (std::strcmp(argv[i], "--adpcm") == 0) {
            flags |= sample_compress;
        } else if (std::strcmp(argv[i], "--loop") == 0 && more) {
            const char* text = argv[++i];
            const char* colon = std::strchr(text, ':');
            if (!colon)
                return check::fail("%s", usage);
            // The mode is the text before the first colon and START is everything after it:
            // "1:-200" gives mode 1 and start -200, and START must fit in 32 signed bits.
            std::string m(text, size_t(colon - text));
            if (!parse_int(m.c_str(), 0, 3, mode) || !parse_int(colon + 1, -(1LL << 31), (1LL << 31) - 1, start))
                return check::fail("bad --loop %s", text);
        } else if (count < 2 && argv[i][0] != '-') {
            names[count++] = argv[i];
        } else {
            return check::fail("%s", usage);
        }
    }
    if (count != 2)
        return check::fail("%s", usage);
    audio_scope scope;
    strong_ref<file> in = open_input(names[0]);
    if (!in)
        return check::fail("cannot open %s", names[0]);
    strong_ref<sample> s = make_ref<sample>(false);
    bool result = s->load_wav(flags, *in, uint8_t(mode), int32_t(start));
    // The fields are printed and the data written even when load_wav returned false, so a failed
    // load still shows the state the sample was left in.
    std::printf("result %d rate %d channels %d bits %d frames %d loop_mode %d loop_start %d loop_end %d\n", result ? 1 : 0,
                s->rate, s->channels, s->bits, s->frames, s->loop_mode, s->loop_start, s->loop_end);
    FILE* out = open_output(names[1]);
    if (!out || !write_all(out, s->data.data, size_t(s->data.count)))
        return check::fail("cannot write %s", names[1]);
    std::fclose(out);
    if (levels_name) {
        FILE* lv = open_output(levels_name);
        if (!lv || !write_all(lv, s->levels.data, size_t(s->levels.count)))
            return check::fail("cannot write %s", levels_name);
        std::fclose(lv);
    }
    return 0;
}

// Converts a raw file from one rate to another with the linear or poly4 resampler, writing exactly
// --frames output frames.
int cmd_resample(int argc, char** argv)
{
    const char* usage = "usage: resample IN OUT --in-rate A --out-rate B --channels C --format F --kind linear|poly4 "
                        "[--filtered] [--block N] --frames T";
    const char* names[2] = {};
    int count = 0;
    // frames -1 here, like format and kind -1 below, marks a required option not yet given; all
    // are checked after parsing.
    long long in_rate = 0, out_rate = 0, channels = 0, block = 512, frames = -1;
    int format = -1, kind = -1;
    bool filtered = false;
    for (int i = 1; i < argc; ++i) {
        bool more = i + 1 < argc;
        if (std::strcmp(argv[i], "--in-rate") == 0 && more) {
            if (!parse_int(argv[++i], 1, 10000000, in_rate))
                return check::fail("bad --in-rate");
        } else if (std::strcmp(argv[i], "--out-rate") == 0 && more) {
            if (!parse_int(argv[++i], 1, 10000000, out_rate))
                return check::fail("bad --out-rate");
        } else if (std::strcmp(argv[i], "--channels") == 0 && more) {
            if (!parse_int(argv[++i], 1, 64, channels))
                return check::fail("bad --channels");
        } else if (std::strcmp(argv[i], "--format") == 0 && more) {
            if ((format = parse_format(argv[++i])) < 0)
                return check::fail("unknown format \"%s\"", argv[i]);
        } else if (std::strcmp(argv[i], "--kind") == 0 && more) {
            ++i;
            kind = std::strcmp(argv[i], "linear") == 0 ? 0 : std::strcmp(argv[i], "poly4") == 0 ? 1 : -1;
            if (kind < 0)
                return check::fail("unknown kind \"%s\"", argv[i]);
        } else if (std::strcmp(argv[i], "--filtered") == 0) {
            filtered = true;
        } else if (std::strcmp(argv[i], "--block") == 0 && more) {
            if (!parse_int(argv[++i], 1, 1 << 20, block))
                return check::fail("bad --block");
        } else if (std::strcmp(argv[i], "--frames") == 0 && more) {
            if (!parse_int(argv[++i], 0, 1LL << 32, frames))
                return check::fail("bad --frames");
        } else if (count < 2 && argv[i][0] != '-') {
            names[count++] = argv[i];
        } else {
            return check::fail("%s", usage);
        }
    }
    // Every required option must be present; --frames 0 is allowed and yields an empty output
    // file.
    if (count != 2 || !in_rate || !out_rate || !channels || format < 0 || kind < 0 || frames < 0)
        return check::fail("%s", usage);
    // Only stdio is used here, so this command sets up no core scope.
    FILE* in = std::fopen(names[0], "rb");
    if (!in)
        return check::fail("cannot open %s", names[0]);
    FILE* out = open_output(names[1]);
    if (!out)
        return check::fail("cannot write %s", names[1]);
    linear_resampler linear;
    poly4_resampler poly4;
    // Both resamplers are built and the reference picks one; from here on it is configured only
    // through the shared resampler interface.
    resampler& r = kind == 0 ? static_cast<resampler&>(linear) : static_cast<resampler&>(poly4);
    r.set_filtered(filtered);
    r.set_format(format, int32_t(channels));
    r.set_input_rate(int32_t(in_rate));
    r.set_output_rate(int32_t(out_rate));
    const size_t frame_bytes = size_t(channels) * size_t(sample_bytes(format));
    std::vector<uint8_t> buffer(size_t(block) * frame_bytes);
    for (long long done = 0; done < frames;) {
        int32_t n = int32_t(frames - done < block ? frames - done : block);
        // The resampler reports how many input frames the next n output frames need and hands out
        // a buffer of that size to be filled in place.
        int32_t m = r.input_frames_needed(n);
        uint8_t* p = r.input_buffer(m);
        size_t got = std::fread(p, 1, size_t(m) * frame_bytes, in);
        // A short read at the end of the input is padded with zero bytes, so the resampler sees
        // silence past the end and the output still reaches --frames.
        std::memset(p + got, 0, size_t(m) * frame_bytes - got);
        r.process(buffer.data(), n);
        write_all(out, buffer.data(), size_t(n) * frame_bytes);
        done += n;
    }
    std::fclose(in);
    // The output's close result decides the exit status, so a write error that only shows up at
    // close is still reported.
    return std::fclose(out) == 0 ? 0 : check::fail("cannot write %s", names[1]);
}

// Prints the tap count, then each tap of the low-pass filter built for the given rate and cutoff.
int cmd_fir_taps(int argc, char** argv)
{
    long long rate = 0, cutoff = 0;
    if (argc != 3 || !parse_int(argv[1], 1, 100000000, rate) || !parse_int(argv[2], 0, 100000000, cutoff))
        return check::fail("usage: fir-taps RATE CUTOFF");
    fir_filter f;
    f.set_rate(int32_t(rate));
    f.set_cutoff(int32_t(cutoff));
    std::printf("taps %d\n", f.tap_count());
    for (int32_t k = 0; k < f.tap_count(); ++k)
        std::printf("%.9g\n", double(f.taps()[k]));
    return 0;
}

// Encodes a sound file to the qvx format. The header comes from the options and the input's rate
// and channels, then the input is fed in as 16-bit frames, 4096 at a time.
int cmd_qvx_encode(int argc, char** argv)
{
    const char* usage = "usage: qvx-encode IN OUT --frame N --bits B [--flags F] [--exponent X] [--version V]";
    const char* names[2] = {};
    int count = 0;
    // version defaults to 0x0101; --frame and --bits have no default and must be nonzero.
    long long frame = 0, bits = 0, flags = 0, version = 0x0101;
    double exponent = 0.2;
    for (int i = 1; i < argc; ++i) {
        bool more = i + 1 < argc;
        if (std::strcmp(argv[i], "--frame") == 0 && more) {
            if (!parse_int(argv[++i], 1, 65535, frame))
                return check::fail("bad --frame");
        } else if (std::strcmp(argv[i], "--bits") == 0 && more) {
            if (!parse_int(argv[++i], 0, 255, bits))
                return check::fail("bad --bits");
        } else if (std::strcmp(argv[i], "--flags") == 0 && more) {
            if (!parse_int(argv[++i], 0, 65535, flags))
                return check::fail("bad --flags");
        } else if (std::strcmp(argv[i], "--version") == 0 && more) {
            if (!parse_int(argv[++i], 0, 65535, version))
                return check::fail("bad --version");
        } else if (std::strcmp(argv[i], "--exponent") == 0 && more) {
            char* end = nullptr;
            exponent = std::strtod(argv[++i], &end);
            // Trailing text is refused, and the negated test also rejects NaN, since every
            // comparison with NaN is false.
            if (*end || !(exponent > 0.0 && exponent < 1.0))
                return check::fail("exponent must lie between 0 and 1");
        } else if (count < 2 && argv[i][0] != '-') {
            names[count++] = argv[i];
        } else {
            return check::fail("%s", usage);
        }
    }
    if (count != 2 || !frame || !bits)
        return check::fail("%s", usage);
    audio_scope scope;
    strong_ref<file> in = open_input(names[0]);
    wave_file w;
    w.set_accept_mood(false);  // music without end would make a file without end
    // The channel count must lie between 1 and 255 before it goes into the header.
    if (!in || !w.open(in.get()) || w.channels < 1 || w.channels > 255)
        return check::fail("open failed");
    FILE* out = open_output(names[1]);
    if (!out)
        return check::fail("cannot write %s", names[1]);
    strong_ref<stdio_stream> sink = make_ref<stdio_stream>(out);
    strong_ref<qvx_file> q = make_ref<qvx_file>();
    q->set_header(uint16_t(version), uint16_t(flags), w.sample_rate, w.channels, int32_t(bits), int32_t(frame),
                  uint16_t(exponent * 65536.0 + 0.5));
    if (!q->start_writing(sink.get())) {
        std::fclose(out);
        return check::fail("write failed");
    }
    // Holds 4096 interleaved frames of 16-bit samples for the input's channel count.
    std::vector<int16_t> buffer(size_t(4096) * w.channels);
    bool ok = true;
    for (;;) {
        int32_t got = 0;
        bool read_ok = w.read(buffer.data(), 4096, w.channels, got, sample_int16);
        if (got > 0 && !q->write_frames(buffer.data(), got))
            ok = false;
        // The loop ends when the reader reaches the end or fails, or after a failed write.
        if (!read_ok || got == 0 || !ok)
            break;
    }
    // close is called before ok is tested, so the writer is always closed and its result joins any
    // earlier error; fclose likewise always runs.
    ok = q->close() && ok;
    ok = std::fclose(out) == 0 && ok;
    return ok ? 0 : check::fail("write failed");
}

// Prints a qvx file's header fields and its derived totals on one line.
int cmd_qvx_info(int argc, char** argv)
{
    if (argc != 2)
        return check::fail("usage: qvx-info FILE");
    audio_scope scope;
    strong_ref<file> in = open_input(argv[1]);
    strong_ref<qvx_file> q = make_ref<qvx_file>();
    if (!in || !q->open(in.get()))
        return check::fail("open failed");
    // An exponent field of 0 is printed as 0.2, the encoder's default; otherwise the field is
    // shown as 16.16 fixed point, so 13107 prints as 0.199996948.
    std::printf("version 0x%04X flags %u rate %u channels %d bits %d frame %d frames %u exponent %.9g total %llu "
                "duration %.9g\n",
                unsigned(q->version()), unsigned(q->flags()), unsigned(q->sample_rate()), q->channels(), q->code_bits(),
                q->frame_length(), unsigned(q->frame_count()),
                q->exponent_field() ? double(q->exponent_field()) / 65536.0 : 0.2,
                (unsigned long long)q->total_frames(), double(q->duration()));
    return 0;
}

// Chunk callback for the mood player: prints the index of each chunk it starts to stdout, between
// the command's own lines.
void print_chunk(void*, int32_t index) { std::printf("chunk %d\n", index); }

// Renders music from a mood definition with a fixed seed into a raw stereo 16-bit file.
int cmd_mood(int argc, char** argv)
{
    const char* usage = "usage: mood DEF OUT --frames T [--seed S] [--block N]";
    const char* names[2] = {};
    int count = 0;
    long long frames = -1, seed = 0, block = 1000;
    for (int i = 1; i < argc; ++i) {
        bool more = i + 1 < argc;
        if (std::strcmp(argv[i], "--frames") == 0 && more) {
            if (!parse_int(argv[++i], 0, 1LL << 32, frames))
                return check::fail("bad --frames");
        } else if (std::strcmp(argv[i], "--seed") == 0 && more) {
            if (!parse_int(argv[++i], 0, INT64_MAX, seed))
                return check::fail("bad --seed");
        } else if (std::strcmp(argv[i], "--block") == 0 && more) {
            if (!parse_int(argv[++i], 1, 1 << 20, block))
                return check::fail("bad --block");
        } else if (count < 2 && argv[i][0] != '-') {
            names[count++] = argv[i];
        } else {
            return check::fail("%s", usage);
        }
    }
    if (count != 2 || frames < 0)
        return check::fail("%s", usage);
    audio_scope scope;
    strong_ref<file> in = open_input(names[0]);
    if (!in)
        return check::fail("cannot open %s", names[0]);
    strong_ref<mood_player> mood = make_ref<mood_player>();
    // The seed and the chunk callback are both set before load is called.
    mood->set_seed(uint64_t(seed));
    mood->on_chunk_start = &print_chunk;
    if (!mood->load(*in, string("*mood*")))
        return check::fail("load failed");
    FILE* out = open_output(names[1]);
    if (!out)
        return check::fail("cannot write %s", names[1]);
    // Two 16-bit samples per frame, for block stereo frames.
    std::vector<int16_t> buffer(size_t(block) * 2);
    long long total = 0;
    while (total < frames) {
        int32_t want = int32_t(frames - total < block ? frames - total : block);
        int32_t got = 0;
        mood->read(buffer.data(), want, 2, got, sample_int16);
        // Each frame is 2 channels × 2 bytes = 4 bytes.
        write_all(out, buffer.data(), size_t(got) * 4);
        total += got;
        // A read that returns nothing ends the loop early, so the printed total may fall short of
        // --frames.
        if (got == 0)
            break;
    }
    std::fclose(out);
    std::printf("frames %lld\n", total);
    return 0;
}

// Each registration runs during static initialization, before main() dispatches on the command
// name; the usage text given here is the registry's, separate from what each command prints on a
// bad call.
CHECK_COMMAND("wav-info", "FILE", cmd_wav_info);
CHECK_COMMAND("wav-decode", "FILE OUT [--format s8|s16|s24|f32] [--channels C] [--block N] [--max-frames M]",
              cmd_wav_decode);
CHECK_COMMAND("sample", "FILE OUT [--levels LEVELS] [--adpcm] [--loop MODE:START]", cmd_sample);
CHECK_COMMAND("resample",
              "IN OUT --in-rate A --out-rate B --channels C --format F --kind linear|poly4 [--filtered] [--block N] "
              "--frames T",
              cmd_resample);
CHECK_COMMAND("fir-taps", "RATE CUTOFF", cmd_fir_taps);
CHECK_COMMAND("qvx-encode", "IN OUT --frame N --bits B [--flags F] [--exponent X] [--version V]", cmd_qvx_encode);
CHECK_COMMAND("qvx-info", "FILE", cmd_qvx_info);
CHECK_COMMAND("mood", "DEF OUT --frames T [--seed S] [--block N]", cmd_mood);

}  // namespace check_audio
