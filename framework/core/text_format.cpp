#include "framework/core/text_format.h"

#include "framework/core/text_encoding.h"

#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <cwchar>

namespace tessel {

namespace {

// Where the formatted bytes go: as many as fit are written, all are counted.
struct sink {
    char* out;
    int64_t room;  // bytes that may still be written (the terminator excluded)
    // Total bytes the conversion produces, including those dropped for lack of room; this becomes
    // the return value.
    int64_t count = 0;

    void put(const char* s, int64_t n)
    {
        if (n <= 0)
            return;
        // Once room reaches zero only count moves, so out keeps pointing just past the last
        // written byte, where the terminator goes.
        if (room > 0) {
            int64_t k = n < room ? n : room;
            std::memcpy(out, s, size_t(k));
            out += k;
            room -= k;
        }
        count += n;
    }
    void put(char c) { put(&c, 1); }
    void pad(char c, int64_t n)
    {
        if (n <= 0)
            return;
        int64_t k = n < room ? n : room;
        if (k > 0) {
            std::memset(out, c, size_t(k));
            out += k;
            room -= k;
        }
        count += n;
    }
};

enum class size_prefix { none, hh, h, l, ll, j, z, t, i32, i64, ptr, wide, big_l };

struct conversion {
    bool left = false, plus = false, space = false, alt = false, zero = false;
    int64_t width = 0;
    // -1 means no precision was given; each emitter picks its own default from that.
    int64_t precision = -1;
    size_prefix size = size_prefix::none;
};

// Widths and precisions beyond this are taken as this; padding is counted, not looped,
// so a huge width costs nothing but the bytes that fit.
constexpr int64_t max_field = 1000000000;

// Writes [prefix][zeros][body][extra zeros][tail] padded to the width. `prefix` is the
// sign and radix marker, `zeros` the precision fill of integers, `extra` zeros after
// the body (long float fractions), `tail` the exponent of scientific floats.
void emit_field(sink& out, const conversion& s, const char* prefix, int64_t zeros, const char* body,
                int64_t body_len, int64_t extra, const char* tail, bool zero_pad_allowed)
{
    int64_t prefix_len = int64_t(std::strlen(prefix));
    int64_t tail_len = tail ? int64_t(std::strlen(tail)) : 0;
    int64_t len = prefix_len + zeros + body_len + extra + tail_len;
    int64_t fill = s.width > len ? s.width - len : 0;
    // '-' beats '0', and the caller can forbid zero fill (integers with a precision, text, inf and
    // nan); zero fill goes after the sign and radix prefix, so -5 under %05d gives -0005.
    bool zero_fill = s.zero && !s.left && zero_pad_allowed;
    if (!s.left && !zero_fill)
        out.pad(' ', fill);
    out.put(prefix, prefix_len);
    if (zero_fill)
        out.pad('0', fill);
    out.pad('0', zeros);
    out.put(body, body_len);
    out.pad('0', extra);
    out.put(tail, tail_len);
    if (s.left)
        out.pad(' ', fill);
}

void emit_integer(sink& out, const conversion& s, char conv, uint64_t magnitude, bool negative)
{
    char digits[32];
    int n = 0;
    int base = conv == 'o' ? 8 : (conv == 'x' || conv == 'X') ? 16 : 10;
    const char* set = conv == 'X' ? "0123456789ABCDEF" : "0123456789abcdef";
    // A magnitude of 0 produces no digits; the default precision of 1 then supplies the single
    // '0', and %.0d of 0 prints nothing.
    for (uint64_t v = magnitude; v != 0; v /= uint64_t(base))
        digits[n++] = set[v % uint64_t(base)];
    // Most significant first.
    for (int i = 0; i < n / 2; ++i) {
        char t = digits[i];
        digits[i] = digits[n - 1 - i];
        digits[n - 1 - i] = t;
    }
    int64_t precision = s.precision < 0 ? 1 : s.precision;
    int64_t zeros = precision > n ? precision - n : 0;
    // Octal '#' forces a leading zero only when the digits and precision zeros do not already
    // start with one.
    if (conv == 'o' && s.alt && zeros == 0 && (n == 0 || digits[0] != '0'))
        zeros = 1;  // '#' makes the first octal digit a zero
    char prefix[4] = {0};
    if (conv == 'd' || conv == 'i') {
        if (negative)
            prefix[0] = '-';
        else if (s.plus)
            prefix[0] = '+';
        else if (s.space)
            prefix[0] = ' ';
    } else if (s.alt && magnitude != 0 && base == 16) {
        prefix[0] = '0';
        prefix[1] = conv;
    }
    // Zero fill is allowed only without an explicit precision, as in C.
    emit_field(out, s, prefix, zeros, digits, n, 0, nullptr, s.precision < 0);
}

// Reads an integer argument of the given size, as signed or unsigned.
void read_integer(va_list& args, const conversion& s, bool is_signed, uint64_t& magnitude, bool& negative)
{
    int64_t v = 0;
    uint64_t u = 0;
    switch (s.size) {
    case size_prefix::hh:
        // Promoted arguments are read as int or unsigned and narrowed to the requested size, so
        // %hhd of 300 prints 44.
        if (is_signed) v = (signed char)va_arg(args, int); else u = (unsigned char)va_arg(args, unsigned);
        break;
    case size_prefix::h:
        if (is_signed) v = (short)va_arg(args, int); else u = (unsigned short)va_arg(args, unsigned);
        break;
    case size_prefix::l:
        if (is_signed) v = va_arg(args, long); else u = va_arg(args, unsigned long);
        break;
    case size_prefix::ll:
    case size_prefix::big_l:
    case size_prefix::i64:
        if (is_signed) v = va_arg(args, long long); else u = va_arg(args, unsigned long long);
        break;
    case size_prefix::j:
        if (is_signed) v = va_arg(args, intmax_t); else u = va_arg(args, uintmax_t);
        break;
    case size_prefix::z:
    case size_prefix::t:
    case size_prefix::ptr:
        if (is_signed) v = va_arg(args, ptrdiff_t); else u = va_arg(args, size_t);
        break;
    case size_prefix::i32:
    case size_prefix::none:
    case size_prefix::wide:
        if (is_signed) v = va_arg(args, int); else u = va_arg(args, unsigned);
        break;
    }
    if (is_signed) {
        negative = v < 0;
        // Negating in unsigned arithmetic keeps the most negative value exact: INT64_MIN gives a
        // magnitude of 2^63.
        magnitude = negative ? 0 - uint64_t(v) : uint64_t(v);
    } else {
        negative = false;
        magnitude = u;
    }
}

void emit_text(sink& out, const conversion& s, const char* text, int64_t len)
{
    conversion plain = s;
    plain.zero = false;
    emit_field(out, plain, "", 0, text, len, 0, nullptr, false);
}

void emit_wide_text(sink& out, const conversion& s, const wchar_t* text)
{
    if (text == nullptr) {
        // A null pointer prints (null), cut to the precision like any string: %.3ls gives (nu.
        int64_t n = s.precision >= 0 && s.precision < 6 ? s.precision : 6;
        emit_text(out, s, "(null)", n);
        return;
    }
    // Two passes: measure the UTF-8 bytes that fit the precision, then write them
    // (characters are never cut in half).
    auto each = [&](auto&& fn) {
        int64_t used = 0;
        for (const wchar_t* p = text; *p; ++p) {
            char bytes[8];
            int32_t n = utf8_encode(int32_t(*p), bytes, bytes + sizeof bytes);
            // The precision counts UTF-8 bytes, not wide characters: under %.2ls an é (2 bytes)
            // fits but a character after it does not.
            if (s.precision >= 0 && used + n > s.precision)
                break;
            used += n;
            fn(bytes, n);
        }
        return used;
    };
    int64_t len = each([](const char*, int32_t) {});
    int64_t fill = s.width > len ? s.width - len : 0;
    if (!s.left)
        out.pad(' ', fill);
    each([&](const char* bytes, int32_t n) { out.put(bytes, n); });
    if (s.left)
        out.pad(' ', fill);
}

// Beyond these precisions every further digit of a double is zero, so the digits come
// from std::to_chars up to the cap and zeros are added after them.
constexpr int64_t max_fixed_digits = 1100;     // fractional digits of the smallest subnormal: 1074
constexpr int64_t max_scientific_digits = 800; // significant digits of any double: at most 767

void upper_case(char* p, char* end)
{
    for (; p < end; ++p)
        if (*p >= 'a' && *p <= 'z')
            *p = char(*p - 32);
}

void emit_float(sink& out, const conversion& s, char conv, double value)
{
    // signbit rather than a comparison, so -0.0 prints with its minus sign.
    bool negative = std::signbit(value);
    double a = std::fabs(value);
    bool upper = conv >= 'A' && conv <= 'Z';
    char lower_conv = char(upper ? conv + 32 : conv);

    char sign[4] = {0};
    if (negative)
        sign[0] = '-';
    else if (s.plus)
        sign[0] = '+';
    else if (s.space)
        sign[0] = ' ';

    if (!std::isfinite(a)) {
        const char* word = std::isnan(a) ? (upper ? "NAN" : "nan") : (upper ? "INF" : "inf");
        // inf and nan take the sign but never zero fill.
        emit_field(out, s, sign, 0, word, 3, 0, nullptr, false);
        return;
    }

    // Room for the widest fixed output: up to 309 integer digits, the point and 1100 fraction
    // digits.
    char buffer[1600];
    char* end = buffer;
    int64_t extra = 0;  // zeros after the digits, before the exponent
    int64_t precision = s.precision;

    if (lower_conv == 'a') {
        std::to_chars_result r =
            precision < 0 ? std::to_chars(buffer, buffer + sizeof buffer, a, std::chars_format::hex)
                          : std::to_chars(buffer, buffer + sizeof buffer, a, std::chars_format::hex,
                                          int(precision < 13 ? precision : 13));
        end = r.ptr;
        if (precision > 13)
            extra = precision - 13;
        // The radix marker joins the sign in the prefix so zero fill lands after it, as in
        // -0x01p+0 for %08a of -1.
        std::strcat(sign, upper ? "0X" : "0x");
    } else {
        if (precision < 0)
            precision = 6;
        if (lower_conv == 'f') {
            int64_t p = precision < max_fixed_digits ? precision : max_fixed_digits;
            end = std::to_chars(buffer, buffer + sizeof buffer, a, std::chars_format::fixed, int(p)).ptr;
            extra = precision - p;
        } else if (lower_conv == 'e') {
            int64_t p = precision < max_scientific_digits ? precision : max_scientific_digits;
            end = std::to_chars(buffer, buffer + sizeof buffer, a, std::chars_format::scientific, int(p)).ptr;
            extra = precision - p;
        } else {
            // %g: the style of %e with P - 1 digits decides; fixed when P > X >= -4.
            int64_t P = precision == 0 ? 1 : precision;
            int64_t p = P - 1 < max_scientific_digits ? P - 1 : max_scientific_digits;
            end = std::to_chars(buffer, buffer + sizeof buffer, a, std::chars_format::scientific, int(p)).ptr;
            extra = P - 1 - p;
            const char* e = static_cast<const char*>(std::memchr(buffer, 'e', size_t(end - buffer)));
            int x = 0;
            // from_chars does not accept a leading '+', so it is skipped; a '-' is parsed as part
            // of the number.
            std::from_chars(e[1] == '+' ? e + 2 : e + 1, end, x);
            if (P > x && x >= -4) {
                int64_t fp = P - 1 - x;
                int64_t q = fp < max_fixed_digits ? fp : max_fixed_digits;
                // Fixed style keeps P significant digits, P - 1 - X of them after the point:
                // 0.0001 at P 6 gets 9 fraction digits.
                end = std::to_chars(buffer, buffer + sizeof buffer, a, std::chars_format::fixed, int(q)).ptr;
                extra = fp - q;
            }
            if (!s.alt) {
                // Trailing zeros of the fraction go, and a bare decimal point with them.
                extra = 0;
                char* exp = static_cast<char*>(std::memchr(buffer, 'e', size_t(end - buffer)));
                char* digits_end = exp ? exp : end;
                if (std::memchr(buffer, '.', size_t(digits_end - buffer))) {
                    char* q = digits_end;
                    // The loop stops at the point at the latest, since at least one digit comes
                    // before it: 0.000100000 trims to 0.0001, and 100.000 to 100.
                    while (q[-1] == '0')
                        --q;
                    if (q[-1] == '.')
                        --q;
                    // In scientific style the exponent slides left to close the gap left by the
                    // removed zeros.
                    if (exp)
                        std::memmove(q, exp, size_t(end - exp));
                    end = q + (exp ? end - exp : 0);
                }
            }
        }
    }

    // '#' keeps a decimal point even without fraction digits.
    char* exp = static_cast<char*>(std::memchr(buffer, lower_conv == 'a' ? 'p' : 'e', size_t(end - buffer)));
    // Only exponent styles have a tail; fixed output is taken whole as the body.
    if (lower_conv == 'f' || (lower_conv == 'g' && !exp))
        exp = nullptr;
    char* digits_end = exp ? exp : end;
    // With '#' a point is inserted before any exponent: %#.0f of 3 gives 3. and %#.0e gives
    // 3.e+00.
    if (s.alt && !std::memchr(buffer, '.', size_t(digits_end - buffer))) {
        std::memmove(digits_end + 1, digits_end, size_t(end - digits_end));
        *digits_end = '.';
        ++end;
        if (exp)
            ++exp;
        ++digits_end;
    }
    // Zeros appended after the digits need a point in front of them when to_chars produced none.
    if (extra > 0 && !std::memchr(buffer, '.', size_t(digits_end - buffer))) {
        std::memmove(digits_end + 1, digits_end, size_t(end - digits_end));
        *digits_end = '.';
        ++end;
        if (exp)
            ++exp;
        ++digits_end;
    }
    if (upper)
        upper_case(buffer, end);
    // The exponent is moved to a separate tail so emit_field can place the extra zeros before it;
    // a double's exponent is short, so 32 bytes suffice.
    char tail[32] = {0};
    if (exp) {
        std::memcpy(tail, exp, size_t(end - exp));
        tail[end - exp] = 0;
    }
    emit_field(out, s, sign, 0, buffer, digits_end - buffer, extra, tail, true);
}

}  // namespace

int32_t format_text_v(char* out, int32_t size, const char* format, va_list args_in)
{
    va_list args;
    // va_copy gives a real va_list object that the helpers can take by reference and advance;
    // va_end releases it at the end.
    va_copy(args, args_in);
    // One byte of size is held back for the terminator; size 0 leaves no room, so nothing is
    // written and only the length is counted.
    sink o{out, size > 0 ? int64_t(size) - 1 : 0};
    const char* f = format ? format : "";
    while (*f) {
        if (*f != '%') {
            const char* run = f;
            while (*f && *f != '%')
                ++f;
            o.put(run, f - run);
            continue;
        }
        // start is kept so an unknown or unfinished conversion can be copied out as written.
        const char* start = f++;
        conversion s;
        for (;; ++f) {
            if (*f == '-') s.left = true;
            else if (*f == '+') s.plus = true;
            else if (*f == ' ') s.space = true;
            else if (*f == '#') s.alt = true;
            else if (*f == '0') s.zero = true;
            else break;
        }
        if (*f == '*') {
            int w = va_arg(args, int);
            // A negative '*' width means left alignment with its magnitude, as in C.
            if (w < 0) {
                s.left = true;
                s.width = -int64_t(w);
            } else {
                s.width = w;
            }
            ++f;
        } else {
            while (*f >= '0' && *f <= '9') {
                s.width = s.width * 10 + (*f++ - '0');
                if (s.width > max_field)
                    s.width = max_field;
            }
        }
        if (*f == '.') {
            ++f;
            s.precision = 0;
            if (*f == '*') {
                int p = va_arg(args, int);
                // A negative '*' precision counts as no precision at all.
                s.precision = p < 0 ? -1 : p;
                ++f;
            } else {
                while (*f >= '0' && *f <= '9') {
                    s.precision = s.precision * 10 + (*f++ - '0');
                    if (s.precision > max_field)
                        s.precision = max_field;
                }
            }
        }
        // A width taken from '*' is clamped here, since only digits in the format are clamped
        // while they are parsed.
        if (s.width > max_field)
            s.width = max_field;
        switch (*f) {
        case 'h':
            ++f;
            s.size = *f == 'h' ? (++f, size_prefix::hh) : size_prefix::h;
            break;
        case 'l':
            ++f;
            s.size = *f == 'l' ? (++f, size_prefix::ll) : size_prefix::l;
            break;
        case 'L': ++f; s.size = size_prefix::big_l; break;
        case 'q': ++f; s.size = size_prefix::ll; break;
        case 'j': ++f; s.size = size_prefix::j; break;
        case 'z': ++f; s.size = size_prefix::z; break;
        case 't': ++f; s.size = size_prefix::t; break;
        case 'w': ++f; s.size = size_prefix::wide; break;
        case 'I':
            if (f[1] == '6' && f[2] == '4') {
                f += 3;
                s.size = size_prefix::i64;
            } else if (f[1] == '3' && f[2] == '2') {
                f += 3;
                s.size = size_prefix::i32;
            } else {
                ++f;
                s.size = size_prefix::ptr;
            }
            break;
        default:
            break;
        }
        char conv = *f;
        if (conv == 0) {
            o.put(start, f - start);  // an unfinished conversion at the end: kept as text
            break;
        }
        ++f;
        switch (conv) {
        case '%':
            o.put('%');
            break;
        case 'd':
        case 'i':
        case 'u':
        case 'o':
        case 'x':
        case 'X': {
            uint64_t magnitude;
            bool negative;
            read_integer(args, s, conv == 'd' || conv == 'i', magnitude, negative);
            emit_integer(o, s, conv, magnitude, negative);
            break;
        }
        case 'c':
        case 'C': {
            // %lc, %wc and %C read a wide character and print it as UTF-8.
            bool wide = conv == 'C' || s.size == size_prefix::l || s.size == size_prefix::wide;
            int value = va_arg(args, int);
            char bytes[8];
            int32_t n = 1;
            if (wide)
                n = utf8_encode(int32_t(wint_t(value)), bytes, bytes + sizeof bytes);
            else
                bytes[0] = char(value);
            emit_text(o, s, bytes, n);
            break;
        }
        case 's':
        case 'S': {
            bool wide = conv == 'S' || s.size == size_prefix::l || s.size == size_prefix::wide;
            if (wide) {
                emit_wide_text(o, s, va_arg(args, const wchar_t*));
                break;
            }
            const char* text = va_arg(args, const char*);
            if (text == nullptr)
                text = "(null)";
            // strnlen lets a precision-bounded string lack a terminator past the bytes printed.
            int64_t len = s.precision >= 0 ? int64_t(strnlen(text, size_t(s.precision)))
                                           : int64_t(std::strlen(text));
            emit_text(o, s, text, len);
            break;
        }
        case 'p': {
            conversion p = s;
            // Precision 16 zero-fills the address to 16 digits and '#' is dropped, so no 0X
            // appears.
            p.precision = 16;
            p.alt = false;
            emit_integer(o, p, 'X', uint64_t(uintptr_t(va_arg(args, void*))), false);
            break;
        }
        case 'n':
            // Writing through a pointer taken from the format is the classic format-string
            // hole; the argument is consumed and nothing is stored.
            (void)va_arg(args, void*);
            break;
        case 'f':
        case 'F':
        case 'e':
        case 'E':
        case 'g':
        case 'G':
        case 'a':
        case 'A': {
            // An L-sized argument is read as long double and narrowed to double before formatting.
            double value = s.size == size_prefix::big_l ? double(va_arg(args, long double))
                                                        : va_arg(args, double);
            emit_float(o, s, conv, value);
            break;
        }
        default:
            o.put(start, f - start);  // not a conversion: the text stays as written
            break;
        }
    }
    va_end(args);
    if (size > 0)
        *o.out = 0;
    // The count can pass INT32_MAX, since each field may reach max_field bytes.
    return o.count > INT32_MAX ? INT32_MAX : int32_t(o.count);
}

int32_t format_text(char* out, int32_t size, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    int32_t n = format_text_v(out, size, format, args);
    va_end(args);
    return n;
}

}  // namespace tessel
