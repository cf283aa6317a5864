// orvane-check commands of the mixer and the playback devices:
//
//   mix OUT --rate R --block B --frames F [--voices V] [--channels C] [--data ZIP]
//       [--load FILE:FLAGS:LOOPMODE:LOOPSTART]... [--play AT:FILE:VOLUME:PAN:PITCH]...
//       [--music FILE] [--stream FILE:VOLUME:KIND]... [--fade AT:STREAM:TARGET:FRAMES]...
//       [--music-off AT] [--exclude STREAM] [--music-gain G] [--music-file-gain G16]
//       [--effect-gain G] [--ceiling G]
//     An audio_player's fill, block by block, into a raw 16-bit file. Each play goes
//     in just before the first block starting at or after frame AT. --load puts a
//     sample in the player's cache first with other load flags (2: IMA ADPCM) or a
//     loop, so that later plays of that FILE use it. --music opens a music file (it
//     loops); each --stream adds a stream fed from a sound file (kind 0 music, 1
//     effect), its blocks decoded before each fill; --fade moves a stream's gain;
//     --music-off turns music off from frame AT, with stream exclusion on when
//     --exclude names the stream kept silent. The frames played are printed at the end.
//
//   sound-play [--device auto|alsa|null] [--set NAME=VALUE]... [--volume P] [--gap MS]
//       [--tail MS] [--toggle N] [--data ZIP] [--stream MUSIC] FILE...
//     The program's sound_player: switched on (after N on/off rounds), the open
//     device printed, each FILE played MS apart, TAIL ms waited, switched off. With
//     --stream, MUSIC loops as a music stream beside them, its blocks decoded by the
//     stream list's decoder thread; the frames it played are printed. The ALSA
//     back-end also prints the underruns it counted before the switch off.
//
// FILE goes through the virtual file system; --data mounts an archive first (the
// program's "gui_data.zip" holds "sounds/move.wav" and "sounds/capture.wav").
// Log messages go to stderr.
#include "framework/audio/alsa_playback.h"
#include "framework/audio/audio_layer.h"
#include "framework/audio/audio_player.h"
#include "framework/audio/audio_stream.h"
#include "framework/audio/playback_device.h"
#include "framework/audio/sample.h"
#include "framework/audio/sound_player.h"
#include "framework/core/config_var.h"
#include "framework/core/core_init.h"
#include "framework/core/lexer.h"
#include "framework/core/logger.h"
#include "framework/core/main_thread_queue.h"
#include "framework/core/memory_stream.h"
#include "framework/core/clock.h"
#include "framework/core/thread.h"
#include "framework/io/vfs.h"
#include "tests/check/check.h"
#include "tests/check/stderr_log.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

using namespace tessel;

namespace check_audio_play {

using check::stderr_log;

// Core services with every log message on stderr.
struct play_scope {
    // Receives every log message while the scope lives; the callback is bound to this member.
    stderr_log sink;
    log_callback callback;
    // core_init runs first, then the callback is bound and registered; the destructor undoes both
    // in reverse order.
    play_scope()
    {
        core_init();
        callback.bind_method<&stderr_log::receive>(&sink);
        logger::instance()->add_callback(callback);
    }
    ~play_scope()
    {
        logger::instance()->remove_callback(callback);
        core_shutdown();
    }
};

// With no archive there is nothing to mount, which counts as success; otherwise the file-system
// instance must exist and must accept the mount.
bool mount_data(const char* archive)
{
    return !archive || (vfs::instance() && vfs::instance()->mount(string(archive), nullptr, false));
}

// A strict integer parse in [lo, hi], in base 10 only, so "010" is ten and "0x10" is refused. Null
// or empty text, trailing characters and overflow give false.
bool parse_long(const char* text, long long lo, long long hi, long long& out)
{
    if (!text || !*text)
        return false;
    char* end = nullptr;
    errno = 0;
    out = std::strtoll(text, &end, 10);
    return *end == 0 && errno != ERANGE && out >= lo && out <= hi;
}

// Parses the whole string as a number and narrows it to float. No range is checked here, and out
// is written even when trailing text makes the result false.
bool parse_float(const std::string& text, float& out)
{
    if (text.empty())
        return false;
    char* end = nullptr;
    double d = std::strtod(text.c_str(), &end);
    out = float(d);
    return *end == 0;
}

// Splits at every separator and keeps empty parts: "a::b" gives "a", "", "b", and an empty text
// gives one empty part, so the result is never empty.
std::vector<std::string> split(const std::string& text, char sep)
{
    std::vector<std::string> parts;
    size_t from = 0;
    for (;;) {
        size_t at = text.find(sep, from);
        parts.push_back(text.substr(from, at == std::string::npos ? std::string::npos : at - from));
        if (at == std::string::npos)
            return parts;
        from = at + 1;
    }
}

// One --play: the frame it starts at and the arguments passed to audio_player::play.
struct play_request {
    long long at = 0;
    std::string file;
    float volume = 1, pan = 0.5f, pitch = 1;
};

// One --stream; kind is 0 or 1 (a music or an effect stream).
struct stream_request {
    std::string file;
    float volume = 1;
    long long kind = 0;
};

// One --fade: from frame at, stream number index moves toward target over frames frames.
struct fade_request {
    long long at = 0, index = 0, frames = 0;
    float target = 0;
};

// Volume and kind are the last two fields, and everything before them, rejoined with ':', is the
// file: "C:/m.wav:0.5:1" splits into four parts and gives file "C:/m.wav", volume 0.5, kind 1.
bool parse_stream(const char* text, stream_request& out)
{
    std::vector<std::string> p = split(text, ':');
    if (p.size() < 3)
        return false;
    size_t n = p.size();
    if (!parse_float(p[n - 2], out.volume) || !parse_long(p[n - 1].c_str(), 0, 1, out.kind))
        return false;
    out.file = p[0];
    for (size_t i = 1; i < n - 2; ++i)
        out.file += ":" + p[i];
    return !out.file.empty();
}

// Exactly four fields: AT up to 2^40, STREAM 0 to 255, TARGET any number, FRAMES 0 to 2^31.
bool parse_fade(const char* text, fade_request& out)
{
    std::vector<std::string> p = split(text, ':');
    return p.size() == 4 && parse_long(p[0].c_str(), 0, 1LL << 40, out.at) &&
           parse_long(p[1].c_str(), 0, 255, out.index) && parse_float(p[2], out.target) &&
           parse_long(p[3].c_str(), 0, 1LL << 31, out.frames);
}

// A sound file opened through the virtual file system, for the music file or a stream.
strong_ref<vfs_file> open_sound(const std::string& name)
{
    // A failed open gives an empty reference, which callers test.
    strong_ref<vfs_file> in = make_ref<vfs_file>();
    if (!in || !in->open(string(name.c_str()), file_read, 7))
        return {};
    return in;
}

// One --load; flags defaults to 1 and, like loop_mode, must lie between 0 and 3.
struct load_request {
    std::string file;
    long long flags = 1, loop_mode = 0, loop_start = 0;
};

// The file name may hold ':' itself (a Windows drive): the numbers are taken from the
// ends of the argument.
bool parse_play(const char* text, play_request& out)
{
    // AT is always the first field and VOLUME, PAN and PITCH the last three, so at least five
    // parts are needed: "480:C:/a.wav:1:0.5:1" gives at 480 and file "C:/a.wav".
    std::vector<std::string> p = split(text, ':');
    if (p.size() < 5 || !parse_long(p[0].c_str(), 0, 1LL << 40, out.at))
        return false;
    size_t n = p.size();
    if (!parse_float(p[n - 3], out.volume) || !parse_float(p[n - 2], out.pan) || !parse_float(p[n - 1], out.pitch))
        return false;
    out.file = p[1];
    for (size_t i = 2; i < n - 3; ++i)
        out.file += ":" + p[i];
    return !out.file.empty();
}

// FLAGS, LOOPMODE and LOOPSTART come from the last three fields, LOOPSTART as a 32-bit signed
// value; the rest is the file, which must not be empty.
bool parse_load(const char* text, load_request& out)
{
    std::vector<std::string> p = split(text, ':');
    if (p.size() < 4)
        return false;
    size_t n = p.size();
    if (!parse_long(p[n - 3].c_str(), 0, 3, out.flags) || !parse_long(p[n - 2].c_str(), 0, 3, out.loop_mode) ||
        !parse_long(p[n - 1].c_str(), -(1LL << 31), (1LL << 31) - 1, out.loop_start))
        return false;
    out.file = p[0];
    for (size_t i = 1; i < n - 3; ++i)
        out.file += ":" + p[i];
    return !out.file.empty();
}

// Runs an audio_player with no device: scheduled plays, fades and music changes are applied
// between fills, each fill of block frames is written to OUT, and the player's frame count is
// printed.
int cmd_mix(int argc, char** argv)
{
    const char* usage =
        "usage: mix OUT --rate R --block B --frames F [--voices V] [--channels C] [--data ZIP] "
        "[--load FILE:FLAGS:LOOPMODE:LOOPSTART]... [--play AT:FILE:VOLUME:PAN:PITCH]... [--music FILE] "
        "[--stream FILE:VOLUME:KIND]... [--fade AT:STREAM:TARGET:FRAMES]... [--music-off AT] [--exclude STREAM] "
        "[--music-gain G] [--music-file-gain G16] [--effect-gain G] [--ceiling G]";
    const char* out_name = nullptr;
    // Defaults are 4 voices and 2 channels; frames -1 marks --frames as missing.
    long long rate = 0, block = 0, frames = -1, voices = 4, channels = 2;
    std::vector<play_request> plays;
    std::vector<load_request> loads;
    std::vector<stream_request> streams;
    std::vector<fade_request> fades;
    const char* music = nullptr;
    // -1 marks --music-off and --exclude as not given.
    long long music_off_at = -1, excluded = -1, music_file_gain = 0x10000;
    float music_gain = 1, effect_gain = 1, ceiling = 1;
    const char* data = nullptr;
    for (int i = 1; i < argc; ++i) {
        const bool more = i + 1 < argc;
        const char* a = argv[i];
        if (std::strcmp(a, "--rate") == 0 && more) {
            if (!parse_long(argv[++i], 1, 768000, rate))
                return check::fail("rate must be 1 to 768000");
        } else if (std::strcmp(a, "--block") == 0 && more) {
            if (!parse_long(argv[++i], 1, 1 << 20, block))
                return check::fail("block must be 1 to 1048576");
        } else if (std::strcmp(a, "--frames") == 0 && more) {
            if (!parse_long(argv[++i], 0, 1LL << 31, frames))
                return check::fail("bad --frames");
        } else if (std::strcmp(a, "--voices") == 0 && more) {
            if (!parse_long(argv[++i], 1, 256, voices))
                return check::fail("voices must be 1 to 256");
        } else if (std::strcmp(a, "--channels") == 0 && more) {
            if (!parse_long(argv[++i], 1, 8, channels))
                return check::fail("channels must be 1 to 8");
        } else if (std::strcmp(a, "--play") == 0 && more) {
            play_request p;
            if (!parse_play(argv[++i], p))
                return check::fail("bad --play \"%s\" (AT:FILE:VOLUME:PAN:PITCH)", argv[i]);
            plays.push_back(p);
        } else if (std::strcmp(a, "--data") == 0 && more) {
            data = argv[++i];
        } else if (std::strcmp(a, "--load") == 0 && more) {
            load_request l;
            if (!parse_load(argv[++i], l))
                return check::fail("bad --load \"%s\" (FILE:FLAGS:LOOPMODE:LOOPSTART)", argv[i]);
            loads.push_back(l);
        } else if (std::strcmp(a, "--music") == 0 && more) {
            music = argv[++i];
        } else if (std::strcmp(a, "--stream") == 0 && more) {
            stream_request r;
            if (!parse_stream(argv[++i], r))
                return check::fail("bad --stream \"%s\" (FILE:VOLUME:KIND)", argv[i]);
            streams.push_back(r);
        } else if (std::strcmp(a, "--fade") == 0 && more) {
            fade_request r;
            if (!parse_fade(argv[++i], r))
                return check::fail("bad --fade \"%s\" (AT:STREAM:TARGET:FRAMES)", argv[i]);
            fades.push_back(r);
        } else if (std::strcmp(a, "--music-off") == 0 && more) {
            if (!parse_long(argv[++i], 0, 1LL << 40, music_off_at))
                return check::fail("bad --music-off");
        } else if (std::strcmp(a, "--exclude") == 0 && more) {
            if (!parse_long(argv[++i], 0, 255, excluded))
                return check::fail("bad --exclude");
        } else if (std::strcmp(a, "--music-file-gain") == 0 && more) {
            if (!parse_long(argv[++i], 0, 1 << 20, music_file_gain))
                return check::fail("bad --music-file-gain");
        } else if ((std::strcmp(a, "--music-gain") == 0 || std::strcmp(a, "--effect-gain") == 0 ||
                    std::strcmp(a, "--ceiling") == 0) && more) {
            // The third character tells the three options apart: "--music-gain" has 'm',
            // "--effect-gain" has 'e', and "--ceiling" falls to the last case.
            float& target = a[2] == 'm' ? music_gain : a[2] == 'e' ? effect_gain : ceiling;
            if (!parse_float(argv[++i], target))
                return check::fail("bad %s", a);
        } else if (!out_name && a[0] != '-') {
            out_name = a;
        } else {
            return check::fail("%s", usage);
        }
    }
    if (!out_name || rate == 0 || block == 0 || frames < 0)
        return check::fail("%s", usage);
    // Plays in order of their frame; equal frames keep the order given.
    for (size_t i = 1; i < plays.size(); ++i)
        for (size_t k = i; k > 0 && plays[k].at < plays[k - 1].at; --k)
            std::swap(plays[k], plays[k - 1]);

    // Fades are sorted the same stable way, so the cursor in the fill loop applies them in frame
    // order.
    for (size_t i = 1; i < fades.size(); ++i)
        for (size_t k = i; k > 0 && fades[k].at < fades[k - 1].at; --k)
            std::swap(fades[k], fades[k - 1]);

    // Core services start only after every argument has been checked, so a usage error never
    // touches them.
    play_scope scope;
    if (!mount_data(data))
        return check::fail("cannot mount %s", data);
    FILE* out = std::fopen(out_name, "wb");
    if (!out)
        return check::fail("cannot write %s", out_name);
    // audio_init pairs with audio_shutdown below; the inner block ends first, so the player and
    // the open files are released before shutdown.
    audio_init();
    bool ok = true;
    {
        strong_ref<audio_player> player = make_ref<audio_player>(int32_t(voices));
        player->set_rate(int32_t(rate));
        // Loaded samples enter the player's cache before any play, so later plays of the same file
        // use these flags and this loop.
        for (const load_request& l : loads)
            player->get_sample(int32_t(l.flags), l.file.c_str(), uint8_t(l.loop_mode), int32_t(l.loop_start), false);
        player->music_gain = music_gain;
        player->set_effect_stream_gain(effect_gain);
        player->set_gain_ceiling(ceiling);
        player->set_music_file_gain(int32_t(music_file_gain));
        // The files stay open (through these references) until the player is gone.
        std::vector<strong_ref<vfs_file>> files;
        if (music) {
            files.push_back(open_sound(music));
            if (!files.back() || !player->open_music(files.back().get()))
                return check::fail("cannot open music %s", music);
        }
        for (const stream_request& r : streams) {
            files.push_back(open_sound(r.file));
            strong_ref<audio_file_reader> reader = make_ref<audio_file_reader>();
            if (!files.back() || !reader || !reader->open(files.back().get()))
                return check::fail("cannot open stream %s", r.file.c_str());
            // A two-channel stream whose second constructor argument grows with the fill size:
            // block / stream_block_frames, plus two.
            strong_ref<audio_stream> s = make_ref<audio_stream>(2, int32_t(block / stream_block_frames + 2));
            s->set_source(reader);
            s->volume = r.volume;
            s->kind = int32_t(r.kind);
            player->streams().add(s);
        }
        size_t next_fade = 0;
        bool music_off = false;
        device_info info;
        info.set_rate(int32_t(rate));
        info.channels = int32_t(channels);
        info.flags = 0;
        // One fill's worth of interleaved 16-bit samples.
        std::vector<int16_t> buffer(size_t(block) * size_t(channels));
        size_t next = 0;
        // Blocks start at 0, block, 2 × block and so on, and the last is written whole, so frames
        // 1000 with block 512 writes 1024 frames.
        for (long long at = 0; at < frames; at += block) {
            // Every play due at or before the block's first frame goes in now: with block 512, a
            // play at 600 goes in before the block at 1024, not before the one at 512.
            for (; next < plays.size() && plays[next].at <= at; ++next) {
                const play_request& p = plays[next];
                player->play(p.file.c_str(), p.volume, p.pan, p.pitch);
            }
            for (; next_fade < fades.size() && fades[next_fade].at <= at; ++next_fade) {
                const fade_request& f = fades[next_fade];
                player->streams().fade(int32_t(f.index), f.target, int32_t(f.frames));
            }
            // Runs once, at the first block starting at or after AT; exclusion is switched on only
            // when --exclude named a stream.
            if (!music_off && music_off_at >= 0 && music_off_at <= at) {
                music_off = true;
                player->set_music_on(false);
                player->set_stream_exclusion(excluded >= 0, int32_t(excluded));
            }
            // Streams are decoded on this thread before each fill, so their blocks are ready
            // without a decoder thread.
            player->streams().decode_all();
            player->fill(buffer.data(), int32_t(block), info);
            if (std::fwrite(buffer.data(), sizeof(int16_t), buffer.size(), out) != buffer.size())
                ok = false;
        }
        // Printed inside the block, while the player still exists.
        std::printf("frames played %lld\n", (long long)player->frames_played());
    }
    audio_shutdown();
    if (std::fclose(out) != 0 || !ok)
        return check::fail("cannot write %s", out_name);
    return 0;
}

// Sets one registered config variable from "NAME=VALUE". The name ends at the first '=', so the
// value may itself contain '='; an unknown name, or a value the variable's parser refuses, gives
// false.
bool set_config(const char* assignment)
{
    const char* eq = std::strchr(assignment, '=');
    if (!eq)
        return false;
    std::string name(assignment, size_t(eq - assignment));
    config_var* v = config_registry::find(name.c_str());
    if (!v)
        return false;
    // The value reaches the variable's own parser through a lexer over a memory stream, with
    // "--set" as the source name.
    strong_ref<memory_stream> source = memory_stream::from_cstr(eq + 1);
    lexer in(8);
    return in.attach(*source, string("--set")) && v->parse(in);
}

// Waits ms milliseconds, running the main-thread queue meanwhile.
void pump_for(uint32_t ms)
{
    // Unsigned subtraction keeps the elapsed time right even if the millisecond clock wraps
    // between the two readings.
    const uint32_t start = clock::now_ms();
    // The body runs at least once, so a wait of 0 ms still flushes the queue.
    do {
        main_thread_flush();
        thread::sleep(1);
    } while (clock::now_ms() - start < ms);
    // One last flush after the wait runs any work queued during the final sleep.
    main_thread_flush();
}

// Drives the program's sound_player against a real or null device: optional on/off rounds, the
// opened device printed, the files played with gaps, an optional looping music stream, then
// switch-off and release.
int cmd_sound_play(int argc, char** argv)
{
    const char* usage =
        "usage: sound-play [--device auto|alsa|null] [--set NAME=VALUE]... [--volume P] [--gap MS] [--tail MS] "
        "[--toggle N] [--data ZIP] [--stream MUSIC] FILE...";
    const char* device = "auto";
    const char* music = nullptr;
    std::vector<const char*> sets, files;
    long long gap = 100, tail = 300, toggles = 0;
    // Volume is a percentage from 0 to 100.
    float volume = 100;
    const char* data = nullptr;
    for (int i = 1; i < argc; ++i) {
        const bool more = i + 1 < argc;
        const char* a = argv[i];
        if (std::strcmp(a, "--device") == 0 && more) {
            device = argv[++i];
            if (std::strcmp(device, "auto") != 0 && std::strcmp(device, "alsa") != 0 &&
                std::strcmp(device, "null") != 0)
                return check::fail("--device is auto, alsa or null");
        } else if (std::strcmp(a, "--data") == 0 && more) {
            data = argv[++i];
        } else if (std::strcmp(a, "--stream") == 0 && more) {
            music = argv[++i];
        } else if (std::strcmp(a, "--set") == 0 && more) {
            sets.push_back(argv[++i]);
        } else if (std::strcmp(a, "--volume") == 0 && more) {
            // The negated range test also refuses NaN.
            if (!parse_float(argv[++i], volume) || !(volume >= 0 && volume <= 100))
                return check::fail("volume must be 0 to 100");
        } else if (std::strcmp(a, "--gap") == 0 && more) {
            if (!parse_long(argv[++i], 0, 600000, gap))
                return check::fail("bad --gap");
        } else if (std::strcmp(a, "--tail") == 0 && more) {
            if (!parse_long(argv[++i], 0, 600000, tail))
                return check::fail("bad --tail");
        } else if (std::strcmp(a, "--toggle") == 0 && more) {
            if (!parse_long(argv[++i], 0, 100000, toggles))
                return check::fail("bad --toggle");
        } else if (a[0] != '-') {
            files.push_back(a);
        } else {
            return check::fail("%s", usage);
        }
    }
    play_scope scope;
    if (!mount_data(data))
        return check::fail("cannot mount %s", data);
    for (const char* s : sets) {
        if (!set_config(s))
            return check::fail("cannot set \"%s\"", s);
    }
    // A local queue serves as the main-thread queue: main_thread_flush runs what is posted to it,
    // and reset_queue_hooks runs before this function returns.
    callable_queue queue;
    bind_main_thread_queue(&queue);
    sound_player* player = sound_player::create();
    // auto leaves the choice of back-end to the player.
    if (std::strcmp(device, "alsa") == 0)
        player->set_backend("alsa_playback");
    else if (std::strcmp(device, "null") == 0)
        player->set_backend("null_playback");
    // Each round switches on, plays one file, runs the queue once and switches off, cycling
    // through the files: three rounds with two files play the first, the second, then the first
    // again.
    for (long long i = 0; i < toggles; ++i) {
        player->set_enabled(true);
        if (!files.empty())
            player->play(files[size_t(i) % files.size()], volume);
        main_thread_flush();
        player->set_enabled(false);
    }
    // The final switch-on is waited for before the device is queried.
    player->set_enabled(true);
    player->wait_ready();
    int status = 0;
    // A null device means no back-end opened; the command then fails, but still switches off and
    // releases the player.
    if (playback_device* d = player->device()) {
        device_info info = d->get_info();
        std::printf("device %s rate %d channels %d\n", info.name.c_str(), int(info.rate), int(info.channels));
        // Flushed at once, so the device line appears before any output written during playback.
        std::fflush(stdout);
        strong_ref<vfs_file> music_file;
        audio_player* mixer = player->player();
        if (music && mixer) {
            music_file = open_sound(music);
            strong_ref<audio_file_reader> reader = make_ref<audio_file_reader>();
            if (!music_file || !reader || !reader->open(music_file.get())) {
                status = check::fail("cannot open stream %s", music);
            } else {
                // The reader rewinds at the end, so the music loops for as long as the files play.
                reader->set_rewind_at_end(true);
                // Half a second of blocks: the decoder has time to spare.
                strong_ref<audio_stream> s = make_ref<audio_stream>(2, 96);
                s->set_source(reader);
                // One decode runs here, on this thread, before the stream joins the list and the
                // decoder thread starts.
                s->decode(mixer->streams().rate());
                mixer->streams().add(s);
                mixer->streams().start_decoder();
            }
        }
        for (size_t i = 0; i < files.size(); ++i) {
            // Gaps fall only between plays, with the queue running during them; the tail follows
            // the last play.
            if (i > 0)
                pump_for(uint32_t(gap));
            player->play(files[i], volume);
        }
        pump_for(uint32_t(tail));
        if (music && mixer && mixer->streams().count() > 0) {
            // The decoder thread is stopped before entry 0 is removed from the list.
            mixer->streams().stop_decoder();
            mixer->streams().remove(0);
            std::printf("stream frames played %lld\n", (long long)mixer->frames_played());
        }
        if (std::strcmp(d->backend_name(), "alsa_playback") == 0)
            std::printf("underruns %d\n", int(static_cast<alsa_playback*>(d)->underruns()));
    } else {
        status = check::fail("no device opened");
    }
    // Switch-off happens on both branches, after the device query and before release.
    player->set_enabled(false);
    std::printf("off\n");
    sound_player::release(player);
    // Runs whatever the switch-off and release posted, before the queue hooks are reset and the
    // local queue goes out of scope.
    main_thread_flush();
    reset_queue_hooks();
    return status;
}

// Both commands register during static initialization; main() dispatches "mix" and "sound-play" to
// them.
CHECK_COMMAND("mix", "mix OUT --rate R --block B --frames F [--voices V] [--channels C] [--play AT:FILE:VOL:PAN:PITCH]...",
              cmd_mix);
CHECK_COMMAND("sound-play",
              "sound-play [--device auto|alsa|null] [--set NAME=VALUE]... [--volume P] [--gap MS] [--tail MS] "
              "[--toggle N] [--data ZIP] FILE...",
              cmd_sound_play);

}  // namespace check_audio_play
