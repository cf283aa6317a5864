// orvane-check commands of the text layer: strhash (the 32-bit string hash), utf16
// (UTF-8 bytes to UTF-16 units) and format (the framework's printf).
#include "framework/core/lexer.h"
#include "framework/core/string_builder.h"
#include "framework/core/text_encoding.h"
#include "framework/core/text_format.h"
#include "framework/core/text_ref.h"
#include "tests/check/check.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

using namespace tessel;

namespace check_text {

// Hashes each argument's bytes without the terminator and prints the result as 8 zero-padded hex
// digits; an empty argument hashes zero bytes.
int cmd_strhash(int argc, char** argv)
{
    if (argc < 2)
        return check::fail("usage: strhash TEXT...");
    for (int i = 1; i < argc; ++i)
        std::printf("%08x\n", unsigned(hash_bytes(argv[i], int32_t(std::strlen(argv[i])))));
    return 0;
}

int cmd_utf16(int argc, char** argv)
{
    if (argc != 2)
        return check::fail("usage: utf16 HEXBYTES");
    const char* hex = argv[1];
    size_t n = std::strlen(hex);
    // Two digits make one byte, so an odd count cannot be paired.
    if (n % 2 != 0)
        return check::fail("odd number of hex digits: %s", hex);
    std::string bytes;
    for (size_t i = 0; i < n; i += 2) {
        int hi = hex_digit_value(hex[i]), lo = hex_digit_value(hex[i + 1]);
        if (hi < 0 || lo < 0)
            return check::fail("not hex: %s", hex);
        // Worked example: "4a" gives hi 4 and lo 10, which form the byte 0x4A.
        bytes += char(hi << 4 | lo);
    }
    // The first call, with a null buffer, only counts units; the second call fills a buffer of
    // exactly that size.
    int32_t count = encoding_to_utf16(bytes.data(), int32_t(bytes.size()), nullptr, 0, encoding_utf8);
    std::u16string units(size_t(count), u'\0');
    encoding_to_utf16(bytes.data(), int32_t(bytes.size()), units.data(), count, encoding_utf8);
    // Units are separated by single spaces; if no units are produced, only the newline is printed.
    for (int32_t i = 0; i < count; ++i)
        std::printf(i ? " %04x" : "%04x", unsigned(units[size_t(i)]));
    std::printf("\n");
    return 0;
}

// --- format ----------------------------------------------------------------------------

// The argument type one conversion reads, so each piece of the format is called with
// exactly the type its va_arg expects.
enum class arg_kind { none, int_, long_, llong, intmax, size, uint_, ulong, ullong, uintmax, usize, real, text, pointer };

// Everything cmd_format needs to know about one conversion: how many extra int arguments its stars
// take and which type its value is passed as.
struct conversion {
    int stars = 0;  // '*' widths and precisions, each an int argument
    arg_kind kind = arg_kind::none;
    // Set for q and L, and kept only when the conversion turns out to be a floating one.
    bool long_double = false;
};

// Scans the conversion that starts at f ('%'); returns the byte after it.
const char* scan_conversion(const char* f, conversion& c)
{
    // Skips the '%', then the flags; a width is either one '*' or a run of digits.
    ++f;
    while (*f && std::strchr("-+ #0", *f))
        ++f;
    if (*f == '*') {
        c.stars++;
        ++f;
    }
    while (*f >= '0' && *f <= '9')
        ++f;
    // A precision may likewise be a '*' (a second star argument) or digits.
    if (*f == '.') {
        ++f;
        if (*f == '*') {
            c.stars++;
            ++f;
        }
        while (*f >= '0' && *f <= '9')
            ++f;
    }
    enum { plain, l, ll, j, z } size = plain;
    if (f[0] == 'I' && f[1] == '6' && f[2] == '4') {
        size = ll;
        f += 3;
    } else if (f[0] == 'I' && f[1] == '3' && f[2] == '2') {
        f += 3;
    } else if (*f == 'I' || *f == 'z' || *f == 't') {
        size = z;
        ++f;
    } else if (*f == 'j') {
        size = j;
        ++f;
    } else if (f[0] == 'l' && f[1] == 'l') {
        size = ll;
        f += 2;
    } else if (*f == 'q' || *f == 'L') {
        size = ll;
        c.long_double = true;
        ++f;
    } else if (f[0] == 'h' && f[1] == 'h') {
        f += 2;
    } else if (*f == 'h' || *f == 'w') {
        ++f;
    } else if (*f == 'l') {
        size = l;
        ++f;
    }
    // A format that ends inside a conversion returns at the terminator with kind none, so that
    // conversion takes no argument.
    if (*f == 0)
        return f;
    char conv = *f++;
    switch (conv) {
    case 'd':
    case 'i':
        c.kind = size == ll ? arg_kind::llong : size == l ? arg_kind::long_ : size == j ? arg_kind::intmax
                 : size == z ? arg_kind::size : arg_kind::int_;
        break;
    case 'u':
    case 'o':
    case 'x':
    case 'X':
        c.kind = size == ll ? arg_kind::ullong : size == l ? arg_kind::ulong : size == j ? arg_kind::uintmax
                 : size == z ? arg_kind::usize : arg_kind::uint_;
        break;
    case 'c':
        // %c reads an int, because a character argument is promoted to int.
        c.kind = arg_kind::int_;
        break;
    case 'f': case 'F': case 'e': case 'E': case 'g': case 'G': case 'a': case 'A':
        c.kind = arg_kind::real;
        break;
    case 's':
        c.kind = arg_kind::text;
        break;
    case 'p':
        c.kind = arg_kind::pointer;
        break;
    default:
        break;  // %% and unknown conversions take nothing
    }
    if (c.kind != arg_kind::real)
        c.long_double = false;
    return f;
}

// Base 0 accepts hex and octal prefixes: "0x10" gives 16 and "010" gives 8; any trailing text or
// an out-of-range value fails.
bool parse_signed(const char* text, long long& v)
{
    errno = 0;
    char* end = nullptr;
    v = std::strtoll(text, &end, 0);
    return end != text && *end == 0 && errno == 0;
}

bool parse_unsigned(const char* text, unsigned long long& v)
{
    errno = 0;
    char* end = nullptr;
    // A leading '-' is parsed as signed and then reinterpreted, so "-1" for %u reaches unsigned(u)
    // as 4294967295.
    if (text[0] == '-') {
        long long s;
        if (!parse_signed(text, s))
            return false;
        v = (unsigned long long)s;  // two's complement, as a C caller would pass it
        return true;
    }
    v = std::strtoull(text, &end, 0);
    return end != text && *end == 0 && errno == 0;
}

template <typename... A>
void append_piece(string_builder& out, const std::string& piece, A... args)
{
    // Passes the piece as the format with exactly the argument types it was given, so the variadic
    // reads match.
    out.appendf(piece.c_str(), args...);
}

// Formats one piece (literal text and at most one conversion) with the stars already
// taken, choosing the value's type by kind.
template <typename... S>
bool format_value(string_builder& out, const std::string& piece, const conversion& c,
                  const char* arg, S... stars)
{
    long long s = 0;
    unsigned long long u = 0;
    // The first switch parses the text into s or u, and the second switch narrows the value to the
    // type the kind names.
    switch (c.kind) {
    case arg_kind::none:
        append_piece(out, piece, stars...);
        return true;
    case arg_kind::text:
        append_piece(out, piece, stars..., arg);
        return true;
    case arg_kind::real: {
        char* end = nullptr;
        // The whole argument must parse as a floating number; "1.5x" fails.
        double d = std::strtod(arg, &end);
        if (end == arg || *end != 0)
            return false;
        if (c.long_double)
            append_piece(out, piece, stars..., (long double)d);
        else
            append_piece(out, piece, stars..., d);
        return true;
    }
    case arg_kind::int_:
    case arg_kind::long_:
    case arg_kind::llong:
    case arg_kind::intmax:
    case arg_kind::size:
        if (!parse_signed(arg, s))
            return false;
        break;
    default:
        if (!parse_unsigned(arg, u))
            return false;
        break;
    }
    switch (c.kind) {
    case arg_kind::int_: append_piece(out, piece, stars..., int(s)); break;
    case arg_kind::long_: append_piece(out, piece, stars..., long(s)); break;
    case arg_kind::llong: append_piece(out, piece, stars..., s); break;
    case arg_kind::intmax: append_piece(out, piece, stars..., intmax_t(s)); break;
    // The size kind is passed as ptrdiff_t, the signed counterpart used for %zd and %td.
    case arg_kind::size: append_piece(out, piece, stars..., ptrdiff_t(s)); break;
    case arg_kind::uint_: append_piece(out, piece, stars..., unsigned(u)); break;
    case arg_kind::ulong: append_piece(out, piece, stars..., (unsigned long)u); break;
    case arg_kind::ullong: append_piece(out, piece, stars..., u); break;
    case arg_kind::uintmax: append_piece(out, piece, stars..., uintmax_t(u)); break;
    case arg_kind::usize: append_piece(out, piece, stars..., size_t(u)); break;
    // %p takes a number and passes it as a pointer with that address value.
    case arg_kind::pointer: append_piece(out, piece, stars..., reinterpret_cast<void*>(uintptr_t(u))); break;
    default: break;
    }
    return true;
}

int cmd_format(int argc, char** argv)
{
    if (argc < 2)
        return check::fail("usage: format FORMAT ARGS...");
    const char* f = argv[1];
    int next = 2;
    string_builder out;
    while (*f) {
        // One piece: literal text up to and including the next conversion.
        const char* start = f;
        conversion c;
        // "%%" pairs are skipped as literal text. A lone '%' at the very end also stops the scan,
        // and scan_conversion then returns it as a piece that needs no argument.
        while (*f && !(f[0] == '%' && f[1] != '%')) {
            f += f[0] == '%' ? 2 : 1;
        }
        if (*f)
            f = scan_conversion(f, c);
        std::string piece(start, size_t(f - start));
        // Worked example: "%*.*f" has two stars and a value, so it needs three arguments.
        int needed = c.stars + (c.kind == arg_kind::none ? 0 : 1);
        if (argc - next < needed)
            return check::fail("not enough arguments for \"%s\"", piece.c_str());
        long long star[2] = {0, 0};
        for (int i = 0; i < c.stars; ++i) {
            if (!parse_signed(argv[next], star[i]))
                return check::fail("not an integer: %s", argv[next]);
            ++next;
        }
        const char* arg = c.kind == arg_kind::none ? nullptr : argv[next];
        // The number of stars picks the overload, so the star ints come before the value, in the
        // order printf reads them.
        bool ok = c.stars == 0 ? format_value(out, piece, c, arg)
                  : c.stars == 1 ? format_value(out, piece, c, arg, int(star[0]))
                                 : format_value(out, piece, c, arg, int(star[0]), int(star[1]));
        if (!ok)
            return check::fail("not a number for \"%s\": %s", piece.c_str(), arg);
        if (c.kind != arg_kind::none)
            ++next;
    }
    // Unused arguments are an error, so a format and its arguments must match exactly.
    if (next < argc)
        return check::fail("%d arguments left over", argc - next);
    text_ref text = out.view();
    // Written by length rather than as a C string, so a zero byte made by %c with 0 still reaches
    // stdout.
    std::fwrite(text.text, 1, size_t(text.length), stdout);
    std::printf("\n");
    return 0;
}

CHECK_COMMAND("strhash", "TEXT...  (32-bit string hash of each text, 8 hex digits)", cmd_strhash);
CHECK_COMMAND("utf16", "HEXBYTES  (UTF-8 bytes such as c341 to UTF-16 units)", cmd_utf16);
CHECK_COMMAND("format", "FORMAT ARGS...  (the framework's printf; numbers and texts by conversion)", cmd_format);

}  // namespace check_text
