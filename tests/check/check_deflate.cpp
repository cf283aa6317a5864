// Command of the compressor: deflate, writing raw, zlib or gzip data at levels 0 to 11.
#include "framework/core/core_init.h"
#include "framework/core/stream.h"
#include "framework/io/deflate_stream.h"
#include "tests/check/check.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace check_deflate {

// A write-only stream onto a stdio file, so the compressor's output goes straight out.
class stdio_sink : public tessel::stream {
public:
    // The sink only borrows the FILE. cmd_deflate closes the file itself, after the sink and the
    // compressor that writes into it have been destroyed.
    explicit stdio_sink(FILE* f) : file_(f) {}
    // Only the open and writable capabilities are reported.
    int32_t caps() const override { return tessel::stream_open | tessel::stream_writable; }
    bool write(const void* data, int32_t n, int32_t& done) override
    {
        // A zero or negative count writes nothing and reports zero bytes done. Otherwise `done`
        // carries fwrite's count, which is short when the file fails partway.
        done = n > 0 ? int32_t(std::fwrite(data, 1, size_t(n), file_)) : 0;
        // Succeeds only when every requested byte went out: true for n of 0, false for a negative
        // n.
        return done == n;
    }
    bool flush() override { return std::fflush(file_) == 0; }

private:
    FILE* file_;
};

// Succeeds only for a full decimal text inside [min, max]. Null or empty text fails, and so does
// any trailing character, e.g. "12x" stops at 'x'. `out` is written even when the check fails.
bool parse_int(const char* text, long long min, long long max, long long& out)
{
    if (!text || !*text)
        return false;
    char* end = nullptr;
    // Cleared first so that an ERANGE left by an earlier call is not taken for an overflow of this
    // one.
    errno = 0;
    out = std::strtoll(text, &end, 10);
    return *end == 0 && errno != ERANGE && out >= min && out <= max;
}

// Exact, case-sensitive match; any other text gives -1, which the caller rejects.
int parse_format(const char* text)
{
    if (std::strcmp(text, "raw") == 0)
        return tessel::format_raw;
    if (std::strcmp(text, "zlib") == 0)
        return tessel::format_zlib;
    if (std::strcmp(text, "gzip") == 0)
        return tessel::format_gzip;
    return -1;
}

// deflate --format raw|zlib|gzip --level N [--name TEXT] [--time SECONDS] IN OUT
int cmd_deflate(int argc, char** argv)
{
    const char* usage = "usage: deflate --format raw|zlib|gzip --level N [--name TEXT] [--time SECONDS] IN OUT";
    // -1 in `format` and `level` marks "not given", which the check after the loop rejects; `time`
    // defaults to 0.
    int format = -1;
    long long level = -1;
    long long time = 0;
    const char* name = nullptr;
    const char* files[2] = {};
    int file_count = 0;
    for (int i = 1; i < argc; ++i) {
        // An option is taken only when a value follows it. A trailing "--level" falls through to
        // the usage error because it starts with '-'.
        bool has_value = i + 1 < argc;
        if (std::strcmp(argv[i], "--format") == 0 && has_value) {
            format = parse_format(argv[++i]);
            if (format < 0)
                return check::fail("unknown format \"%s\"", argv[i]);
        } else if (std::strcmp(argv[i], "--level") == 0 && has_value) {
            if (!parse_int(argv[++i], 0, 11, level))
                return check::fail("level must be 0 to 11");
        } else if (std::strcmp(argv[i], "--name") == 0 && has_value) {
            name = argv[++i];
        } else if (std::strcmp(argv[i], "--time") == 0 && has_value) {
            if (!parse_int(argv[++i], 0, 0xFFFFFFFFLL, time))
                return check::fail("time must be 0 to 4294967295");
        } else if (file_count < 2 && argv[i][0] != '-') {
            files[file_count++] = argv[i];
        } else {
            return check::fail("%s", usage);
        }
    }
    if (format < 0 || level < 0 || file_count != 2)
        return check::fail("%s", usage);

    FILE* in = std::fopen(files[0], "rb");
    if (!in)
        return check::fail("cannot open %s", files[0]);
    FILE* out = std::fopen(files[1], "wb");
    // The input is closed here because no later cleanup runs on this return.
    if (!out) {
        std::fclose(in);
        return check::fail("cannot create %s", files[1]);
    }
    // Level 11 spreads its match search over the job system the core starts.
    tessel::core_init();
    bool ok = true;
    bool read_failed = false;
    {
        // This block destroys the stream and sink before core_shutdown runs and before either file
        // is closed.
        stdio_sink sink(out);
        tessel::deflate_stream compressed(&sink, format, int32_t(level));
        if (name)
            compressed.compressor().gzip_name = name;
        // Always set, to 0 without --time. The earlier range check keeps the value within 32 bits.
        compressed.compressor().gzip_time = uint32_t(time);
        // Static, so 64 KiB stays off the stack; a read count never exceeds the int32 range.
        static unsigned char buffer[1 << 16];
        size_t got;
        // Stops at end of file, at a read error, or at the first failed write.
        while (ok && (got = std::fread(buffer, 1, sizeof buffer, in)) > 0)
            ok = tessel::stream::write_exact(compressed, buffer, int32_t(got));
        // Kept apart from `ok` so a read error gets its own message, which is reported ahead of
        // any write error.
        read_failed = std::ferror(in) != 0;
        // close is called first so that it runs even after a failed write.
        ok = compressed.close() && ok;
    }
    tessel::core_shutdown();
    std::fclose(in);
    // Buffered output can still fail when the file is closed, so the result of fclose counts as a
    // write error.
    ok = std::fclose(out) == 0 && ok;
    if (read_failed)
        return check::fail("cannot read %s", files[0]);
    if (!ok)
        return check::fail("cannot write %s", files[1]);
    return 0;
}

CHECK_COMMAND("deflate", "--format raw|zlib|gzip --level N [--name TEXT] [--time SECONDS] IN OUT", cmd_deflate);

}  // namespace check_deflate
