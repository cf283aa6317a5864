// path: a file path held in one normal form, so paths compare, join and split as
// plain text. Inside the system every path uses '/' separators; text from users,
// command lines, configuration files and Windows calls is normalised on assignment.
//
// The normal form: '/' separators; no "./" segments; "x/.." folded; slash runs cut to
// one, except the first run, which keeps two (the leading "//" of a network path); no
// white space or quotes around the whole; no trailing '/' except directly after ':'
// ("c:/"); a drive letter before ":/" in lower case. Absolute means starting with '/'
// or containing ":/".
#pragma once

#include "framework/core/string.h"

namespace tessel {

class path {
public:
    path() = default;
    explicit path(const string& text) { assign(text); }
    explicit path(const char* text) { assign(string(text)); }

    static path from_string(const string& text) { return path(text); }
    static path from_cstr(const char* text) { return path(text); }

    // Copies the text and brings it into the normal form.
    void assign(const string& text);
    void init_empty() { text_.release(); }
    void release() { text_.release(); }

    const string& str() const { return text_; }
    const char* c_str() const { return text_.c_str(); }
    int32_t length() const { return text_.length(); }
    bool is_empty() const { return text_.is_empty(); }
    bool operator==(const path& other) const { return text_.equals(other.text_); }

    // One pass of normalisation, in place.
    static void normalise(string& text);
    // Passes until the text stays as it is, so that every path has exactly one normal
    // form (a final "/.." fold leaves a trailing '/'; quotes can hide a "./").
    static void renormalise(string& text);

    // Joins a part with '/' (the empty path becomes the part) and renormalises.
    path& append(const path& part);
    path& append_cstr(const char* part);
    path& append_string(const string& part);
    static path join(const path& base, const char* part);

    bool is_absolute() const;
    bool is_relative() const { return !is_absolute(); }

    // The last component removed; the parent of a single component is empty.
    path parent() const;
    // The last component; empty for the empty path.
    path file_name() const;
    // The text after the extension dot, without the dot; empty when there is none.
    string extension() const;
    // A leading '.' of the new extension is ignored; an empty one removes the old.
    void replace_extension(const char* extension);

    // A relative path is put under the base (taking the path's drive, "d:x", onto a
    // base without one). Absolute paths stay as they are.
    bool make_absolute(const path& base);
    // The path written relative to the base, climbing with "../" where needed.
    bool make_relative(const path& base);
    // The relative form when it has fewer bytes.
    void relative_if_shorter(const path& base);
    void relative_to_cwd_if_shorter();

    // Index of the first ':' when it comes before any '.' or '/'; -1 otherwise.
    static int32_t drive_colon_index(const char* text);
    // Index of the dot that starts the extension of the last component, or -1. A dot
    // that starts a component (".hidden") starts no extension.
    static int32_t extension_dot_index(const char* text);

private:
    string text_;
};

}  // namespace tessel
