// Commands of the checksum, random and half-float code: crc32, sha512, mt19937, half.
#include "framework/core/crc32.h"
#include "framework/core/half.h"
#include "framework/core/hashing_stream.h"
#include "framework/core/random.h"
#include "tests/check/check.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace check_hash {

// Size of the one read buffer that read_file fills, 64 KiB per fread call.
constexpr size_t file_chunk = 1 << 16;

// Feeds a whole file to `consume` in chunks; false (after a message) when it cannot
// be read.
template <class F>
bool read_file(const char* name, F consume)
{
    // Binary mode, so the bytes reach the checksum exactly as stored, with no newline translation.
    FILE* f = std::fopen(name, "rb");
    if (!f) {
        check::fail("cannot open %s", name);
        return false;
    }
    // The buffer is static so its 64 KiB stay off the stack; every call of read_file shares it.
    static unsigned char buffer[file_chunk];
    size_t got;
    // fread returns 0 both at end of file and on error, so ferror afterwards tells a clean end
    // from a failed read.
    while ((got = std::fread(buffer, 1, sizeof buffer, f)) > 0)
        consume(buffer, got);
    bool ok = !std::ferror(f);
    std::fclose(f);
    if (!ok)
        check::fail("cannot read %s", name);
    return ok;
}

// Accepts plain decimal digits only. The first-character test rejects "-1", "+1" and " 1", which
// strtoull alone would take. Trailing text fails through *end, overflow through ERANGE, and values
// above max fail too: "4294967296" with max 0xffffffff gives false.
bool parse_unsigned(const char* text, unsigned long long max, unsigned long long& out)
{
    if (!text || *text < '0' || *text > '9')
        return false;
    char* end = nullptr;
    errno = 0;
    out = std::strtoull(text, &end, 10);
    return *end == 0 && errno != ERANGE && out <= max;
}

// crc32 FILE
int cmd_crc32(int argc, char** argv)
{
    if (argc != 2)
        return check::fail("usage: crc32 FILE");
    // The CRC starts at 0 and each chunk continues from the previous value, so a file read in
    // several chunks gives the same result as one call over all its bytes.
    uint32_t crc = 0;
    if (!read_file(argv[1], [&](const unsigned char* p, size_t n) { crc = tessel::crc32_update(p, n, crc); }))
        return 1;
    std::printf("%08x\n", crc);
    return 0;
}

// sha512 FILE, through the hashing stream.
int cmd_sha512(int argc, char** argv)
{
    if (argc != 2)
        return check::fail("usage: sha512 FILE");
    tessel::hashing_stream sink;
    // Stays false once any chunk is refused. Later chunks are still fed, and the failure is
    // reported only after the whole file was read.
    bool written = true;
    auto consume = [&](const unsigned char* p, size_t n) {
        written &= tessel::stream::write_exact(sink, p, int32_t(n));
    };
    if (!read_file(argv[1], consume))
        return 1;
    if (!written)
        return check::fail("hashing stream refused bytes");
    uint8_t digest[tessel::sha512::digest_size];
    sink.finish(digest);
    // The digest is printed as lowercase hex, two digits per byte, on one line.
    for (uint8_t b : digest)
        std::printf("%02x", b);
    std::printf("\n");
    return 0;
}

// mt19937 --seed N [--skip K] --count C
int cmd_mt19937(int argc, char** argv)
{
    unsigned long long seed = 0, skip = 0, count = 0;
    bool have_seed = false, have_count = false;
    // Options come in name/value pairs. At the last argument value is null, parse_unsigned then
    // fails, and the message shows "nothing".
    for (int i = 1; i < argc; i += 2) {
        const char* value = i + 1 < argc ? argv[i + 1] : nullptr;
        bool ok;
        if (std::strcmp(argv[i], "--seed") == 0)
            ok = have_seed = parse_unsigned(value, 0xffffffffull, seed);
        else if (std::strcmp(argv[i], "--skip") == 0)
            ok = parse_unsigned(value, ~0ull, skip);
        else if (std::strcmp(argv[i], "--count") == 0)
            ok = have_count = parse_unsigned(value, ~0ull, count);
        else
            return check::fail("unknown option %s", argv[i]);
        if (!ok)
            return check::fail("%s needs a non-negative number, got %s", argv[i], value ? value : "nothing");
    }
    // --skip is optional and stays 0; --seed and --count must both have parsed.
    if (!have_seed || !have_count)
        return check::fail("usage: mt19937 --seed N [--skip K] --count C");
    tessel::mt19937 g;
    g.seed(uint32_t(seed));
    // Skipped outputs are drawn and discarded, so with --skip 5 the first printed value is the
    // sixth output after seeding.
    for (unsigned long long i = 0; i < skip; ++i)
        g.next();
    for (unsigned long long i = 0; i < count; ++i)
        std::printf("%u\n", unsigned(g.next()));
    return 0;
}

// The C runtimes spell these differently; print them one way everywhere.
void print_float(float f)
{
    if (std::isnan(f))
        std::printf("nan\n");
    else if (std::isinf(f))
        std::printf(f < 0 ? "-inf\n" : "inf\n");
    else
        std::printf("%.9g\n", double(f));
}

// half F... / half --decode HHHH...
int cmd_half(int argc, char** argv)
{
    if (argc < 2)
        return check::fail("usage: half F... | half --decode HHHH...");
    // --decode counts only as the first argument; in "half 1 --decode", --decode is parsed as a
    // float and fails.
    bool decode = std::strcmp(argv[1], "--decode") == 0;
    int first = decode ? 2 : 1;
    if (first >= argc)
        return check::fail("usage: half --decode HHHH...");
    for (int i = first; i < argc; ++i) {
        const char* text = argv[i];
        char* end = nullptr;
        errno = 0;
        if (decode) {
            size_t length = std::strlen(text);
            unsigned long bits = std::strtoul(text, &end, 16);
            // Signs are rejected explicitly because strtoul would accept and negate them. At most
            // four digits keeps the value within 16 bits before the uint16_t cast.
            if (length < 1 || length > 4 || *end != 0 || text[0] == '-' || text[0] == '+')
                return check::fail("not 1 to 4 hex digits: %s", text);
            print_float(tessel::half_to_float(uint16_t(bits)));
        } else {
            // end == text means no number was parsed at all; any trailing character also fails.
            float f = std::strtof(text, &end);
            if (end == text || *end != 0)
                return check::fail("not a number: %s", text);
            // The encoded half is printed as four lowercase hex digits, zero-padded.
            std::printf("%04x\n", unsigned(tessel::float_to_half(f)));
        }
    }
    return 0;
}

CHECK_COMMAND("crc32", "FILE", cmd_crc32);
CHECK_COMMAND("sha512", "FILE", cmd_sha512);
CHECK_COMMAND("mt19937", "--seed N [--skip K] --count C", cmd_mt19937);
CHECK_COMMAND("half", "F... | --decode HHHH...", cmd_half);

}  // namespace check_hash
