/*
 * Brings path text into one normal form and builds the path operations on top of it.
 * normalise_text runs a fixed order of rewrites on a std::string copy: backslashes, "./" segments,
 * slash runs, outer blanks and quotes, parent folds, trailing "/." and "/..", then drive case.
 * path::normalise copies the result back only when it differs. Joining, parent, file_name and
 * make_absolute all build text and renormalise it, so folding ".." in the normaliser is what
 * removes components. make_relative compares the path with a renormalised base byte by byte and
 * climbs with "../" for each base component past the common prefix.
 */
#include "framework/io/path.h"

#include "framework/io/file_system.h"

#include <string>

namespace tessel {

namespace {

// Backspace, tab, line feed, vertical tab, carriage return and space are the bytes strip_outer
// trims from both ends.
bool is_trim_byte(char c) { return c == 8 || c == 9 || c == 10 || c == 11 || c == 13 || c == 32; }

// The first run of '/' keeps up to two slashes (a network path's "//server"), every
// later run one.
void collapse_slash_runs(std::string& s)
{
    std::string out;
    out.reserve(s.size());
    bool first_run = true;
    for (size_t i = 0; i < s.size();) {
        if (s[i] != '/') {
            out += s[i++];
            continue;
        }
        // Example: "//srv///a//b" becomes "//srv/a/b". The first run is the first one in the text
        // wherever it stands, so "a//b" also keeps both slashes.
        size_t run = 0;
        while (i < s.size() && s[i] == '/') {
            ++run;
            ++i;
        }
        out.append(first_run && run >= 2 ? 2 : 1, '/');
        first_run = false;
    }
    s.swap(out);
}

// Trims blanks, outer quotes and a trailing '/' until nothing more comes off. False
// when the text became empty.
bool strip_outer(std::string& s)
{
    for (;;) {
        size_t begin = 0, end = s.size();
        while (begin < end && is_trim_byte(s[begin]))
            ++begin;
        while (end > begin && is_trim_byte(s[end - 1]))
            --end;
        s = s.substr(begin, end - begin);
        if (s.empty())
            return false;
        bool changed = false;
        // Only a matching pair of quotes comes off, one pair per pass, together with one trailing
        // '/'. ` "c:/dir/" ` becomes "c:/dir", while "c:/" and "/" keep their slash.
        if (s.size() >= 2 && (s[0] == '"' || s[0] == '\'') && s.back() == s[0]) {
            s = s.substr(1, s.size() - 2);
            changed = true;
        }
        if (s.size() > 1 && s.back() == '/' && s[s.size() - 2] != ':') {
            s.pop_back();
            changed = true;
        }
        if (!changed)
            return true;
    }
}

bool is_component_stop(char c) { return c == '/' || c == ':'; }

// Folds "name/../" away; "../../" and "c:/../" stay.
void fold_parent_segments(std::string& s)
{
    // Another pass is needed because the scan resumes after the fold point: "a/b/../../c" gives
    // "a/../c" in the first pass and "c" in the second.
    for (bool removed = true; removed;) {
        removed = false;
        // The search starts at 1 so that s[b - 1] exists; a "/../" at the very start is never
        // folded.
        size_t from = 1;
        for (size_t b = s.find("/../", from); b != std::string::npos; b = s.find("/../", from)) {
            char before = s[b - 1];
            // A component ending in '.' (so ".."), an empty one or a drive "c:" is not a name to
            // cancel, so the scan moves past it.
            if (before == '.' || before == '/' || before == ':') {
                from = b + 1;
                continue;
            }
            size_t start = b;
            while (start > 0 && !is_component_stop(s[start - 1]))
                --start;
            // Erases the component together with its "/../": in "a/b/../c", b = 3 and start = 2,
            // so the text becomes "a/c".
            s.erase(start, b + 4 - start);
            removed = true;
            from = start + 1;
            if (from >= s.size())
                break;
        }
    }
}

bool ends_with(const std::string& s, const char* tail)
{
    const size_t n = std::char_traits<char>::length(tail);
    return s.size() >= n && s.compare(s.size() - n, n, tail) == 0;
}

void normalise_text(std::string& s)
{
    // Backslashes become '/' first, so every later step sees Windows text in the same form.
    for (char& c : s)
        if (c == '\\')
            c = '/';
    // Searching again from the same index catches chains: "a/././b" becomes "a/./b", then "a/b".
    for (size_t at = s.find("/./"); at != std::string::npos; at = s.find("/./", at))
        s.erase(at + 1, 2);
    while (s.size() >= 2 && s[0] == '.' && s[1] == '/')
        s.erase(0, 2);
    collapse_slash_runs(s);
    // When trimming leaves nothing, the text stays empty and no later step runs.
    if (!strip_outer(s))
        return;
    fold_parent_segments(s);
    while (ends_with(s, "/."))
        s.erase(s.size() - 2);
    while (ends_with(s, "/..")) {
        // i is the last byte of the component before "/..". A '.', a drive ':' or a root '/' there
        // stops the folding. Otherwise the component is cut back to its stop: "a/b/.." becomes
        // "a/", whose '/' the next pass removes, and "b/.." becomes empty.
        long i = long(s.size()) - 4;
        if (i < 0 || s[size_t(i)] == '.' || s[size_t(i)] == ':' || s[size_t(i)] == '/')
            break;
        while (i >= 0 && !is_component_stop(s[size_t(i)]))
            --i;
        s.erase(size_t(i + 1));
    }
    // Only an upper-case letter followed by ":/" is lowered: "C:/x" becomes "c:/x", while "C:x"
    // stays.
    if (s.size() > 2 && s[1] == ':' && s[2] == '/' && s[0] >= 'A' && s[0] <= 'Z')
        s[0] = char(s[0] - 'A' + 'a');
}

// Both conversions pass the length explicitly rather than relying on a terminator.
std::string to_std(const string& text) { return std::string(text.c_str(), size_t(text.length())); }

string from_std(const std::string& text) { return string::from_chars(text.data(), int32_t(text.size())); }

}  // namespace

void path::normalise(string& text)
{
    std::string s = to_std(text);
    normalise_text(s);
    // Writes back only when the bytes differ, so an already normal string is left untouched.
    if (s.size() != size_t(text.length()) || s.compare(0, s.size(), text.c_str(), s.size()) != 0)
        text = from_std(s);
}

void path::renormalise(string& text)
{
    // One pass can leave work for the next: quotes or blanks that hid a leading "./",
    // a "/.." fold that leaves a trailing '/'. Passes only remove bytes (or lower a
    // drive letter once), so this ends.
    for (int pass = 0; pass < 16; ++pass) {
        string before = text;
        normalise(text);
        if (text.equals(before))
            break;
    }
}

void path::assign(const string& text)
{
    text_ = text;
    renormalise(text_);
}

path& path::append_string(const string& part_text)
{
    // An empty path takes the whole part, normalised.
    if (text_.is_empty()) {
        assign(part_text);
        return *this;
    }
    string part = part_text;
    // The part is normalised on its own first, so quotes or blanks around it come off before the
    // join. A part that normalises to empty leaves the path as it was.
    renormalise(part);
    if (part.is_empty())
        return *this;
    // A '/' goes in only when neither side has one, so "c:/" + "x" gives "c:/x". The final pass
    // folds a leading ".." of the part: "a/b" + "../c" becomes "a/c".
    if (!text_.ends_with_char('/') && !part.starts_with_char('/'))
        text_.append_char('/');
    text_.append(part);
    renormalise(text_);
    return *this;
}

path& path::append(const path& part) { return append_string(part.text_); }

path& path::append_cstr(const char* part) { return append_string(string(part)); }

path path::join(const path& base, const char* part)
{
    path joined = base;
    joined.append_cstr(part);
    return joined;
}

bool path::is_absolute() const { return text_.starts_with_char('/') || text_.find_cstr(":/") >= 0; }

path path::parent() const
{
    path p = *this;
    // The parent comes from normalisation folding "..": "c:/x/.." becomes "c:/", and "a/b/.."
    // becomes "a".
    p.append_cstr("..");
    return p;
}

path path::file_name() const
{
    if (is_empty())
        return path();
    path name = *this;
    // The name is the path made relative to its parent. For "a/b" against "a", the whole base
    // matches and is followed by '/', which leaves "b".
    name.make_relative(parent());
    return name;
}

string path::extension() const
{
    int32_t dot = extension_dot_index(text_.c_str());
    return dot < 0 ? string() : text_.substr(dot + 1, -1);
}

void path::replace_extension(const char* extension)
{
    if (extension && *extension == '.')
        ++extension;
    const bool remove = !extension || !*extension;
    // With a dot, the text is cut after it, or at it when removing: "a/b.c" with "d" gives
    // "a/b.d". Without a dot, one is added first.
    int32_t dot = extension_dot_index(text_.c_str());
    if (dot >= 0)
        text_ = text_.substr(0, remove ? dot : dot + 1);
    else if (!remove)
        text_.append_char('.');
    if (!remove)
        text_.append_cstr(extension);
    renormalise(text_);
}

bool path::make_absolute(const path& base_path)
{
    if (is_absolute())
        return true;
    string base = base_path.text_;
    renormalise(base);
    int32_t drive = drive_colon_index(text_.c_str());
    // The drive moves onto the base only when the base has none. "d:x" with base "/work" becomes
    // base "d:/work" and text "x", which join as "d:/work/x". The result is always true.
    if (drive_colon_index(base.c_str()) < 0 && drive >= 0) {
        string with_drive = text_.substr(0, drive);
        with_drive.append_char(':');
        with_drive.append(base);
        base = with_drive;
        renormalise(base);
        text_ = text_.substr(drive + 1, -1);
        renormalise(text_);
    }
    path joined(base);
    joined.append(*this);
    *this = joined;
    return true;
}

bool path::make_relative(const path& base_path)
{
    string base = base_path.text_;
    renormalise(base);
    const char* p = text_.c_str();
    const char* b = base.c_str();
    const int32_t base_length = base.length();
    int32_t i = 0;
    while (i < text_.length() && i < base_length && p[i] == b[i])
        ++i;
    int32_t common;
    // When the whole base matched and the path goes on with '/', everything after that slash is
    // kept. Otherwise i falls back to just after the last '/' of the common part.
    if (i == base_length && p[i] == '/') {
        common = i + 1;
    } else {
        while (i > 0 && b[i - 1] != '/')
            --i;
        common = i;
    }
    // There is one climb per '/' in the unmatched rest of the base, plus one for its last
    // component. "a/c/d" against "a/b" stops at i = 2, climbs once and gives "../c/d".
    int32_t climbs = 0;
    for (int32_t k = i; k < base_length; ++k)
        if (b[k] == '/')
            ++climbs;
    if (i < base_length)
        ++climbs;
    string result;
    for (int32_t k = 0; k < climbs; ++k)
        result.append_cstr("../");
    result.append(text_.substr(common, -1));
    renormalise(result);
    text_ = result;
    return true;
}

void path::relative_if_shorter(const path& base)
{
    path relative = *this;
    relative.make_relative(base);
    // Example: "/home/u/p/x" against "/home/u/p" becomes "x", which is shorter, so it replaces the
    // path.
    if (relative.length() < length())
        *this = relative;
}

void path::relative_to_cwd_if_shorter() { relative_if_shorter(get_current_directory()); }

int32_t path::drive_colon_index(const char* text)
{
    // Any run of bytes before the first ':' counts, so "ab:c" gives 2, while "./a:b" and "a/b:c"
    // give -1.
    for (int32_t i = 0; text[i]; ++i) {
        if (text[i] == ':')
            return i;
        if (text[i] == '.' || text[i] == '/')
            return -1;
    }
    return -1;
}

int32_t path::extension_dot_index(const char* text)
{
    int32_t i = int32_t(std::char_traits<char>::length(text)) - 1;
    for (; i >= 0; --i) {
        char c = text[i];
        if (c == '/' || c == ':' || c == '\\')
            return -1;
        // A dot at index 0 or right after a separator is skipped and the scan goes on: "a/.b.c"
        // gives 4, while ".b" and "a.b/.c" give -1.
        if (c == '.' && i > 0 && text[i - 1] != '/' && text[i - 1] != '\\')
            return i;
    }
    return -1;
}

}  // namespace tessel
