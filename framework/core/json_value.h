// json_value: the in-memory form of a JSON document, one typed value that is unset,
// null, a bool, a number, a string, an array of values or an object of named members.
// Objects keep their members in insertion order (the order they are written in) and
// index them by key through hash chains, so readers look keys up directly.
//
// The reader and writer (json_value::parse_stream, json_value::write_text) are in
// json_reader.cpp and json_writer.cpp; opening files by name is the file layer's
// business (framework/io/json_file.h).
#pragma once

#include "framework/core/delegate.h"
#include "framework/core/hash_map.h"
#include "framework/core/string_map.h"

#include <limits>
#include <optional>

namespace tessel {

class json_value;
struct json_document;
class stream;
class string_builder;
struct lexer_token;

// A value holds a string handle and three heap arrays: owning pointers that never
// point at themselves, so values and members move bytewise.
template <>
inline constexpr bool array_relocatable<json_value> = true;

using json_member = hash_entry<string, json_value>;
// The members of an object: insertion order in `entries`, chains through `buckets`.
using json_members = hash_map<string, json_value>;

enum : int32_t {
    json_unset = 0,
    json_null = 1,
    json_bool = 2,
    json_number = 3,
    json_string = 4,
    json_array = 5,
    json_object = 6,
};

class json_value {
public:
    int32_t type = json_unset;
    bool boolean = false;
    string text;
    // A quiet NaN in every value that is not a number.
    double number = std::numeric_limits<double>::quiet_NaN();
    array<json_value> items;
    json_members members;

    json_value() = default;
    json_value(const json_value&) = default;
    json_value& operator=(const json_value&) = default;
    // The source is left with an empty string and empty arrays.
    json_value(json_value&&) noexcept = default;
    json_value& operator=(json_value&&) noexcept = default;
    ~json_value()
    {
        // Most values of a document are scalars and hold no containers.
        if (items.data || members.entries.data)
            release_children();
    }

    static json_value make_null();
    static json_value from_string(const string& s);
    static json_value from_cstr(const char* s);
    static json_value from_number(double v);
    static json_value from_bool(bool v);
    static json_value make_array();
    static json_value make_object();

    bool is_unset() const { return type == json_unset; }

    // Values of different types are unequal; numbers compare by value (NaN equals
    // nothing), strings by bytes. Unset values, arrays and objects are never equal,
    // not even to themselves.
    bool equals(const json_value& other) const;

    // Present only for numbers: rounded half away from zero; values beyond the int32
    // range saturate to its nearest end; NaN gives INT32_MIN.
    std::optional<int32_t> get_int() const;
    std::optional<bool> get_bool() const;
    std::optional<string> get_string() const;
    // "null", "true", "false", a number with "%lg", the string itself; empty for unset
    // values, arrays and objects.
    string to_display_string() const;

    // Objects: the index of the member with this key, added (with an unset value) when
    // absent. An existing member keeps its place and value.
    int32_t insert_member(const string& key) { return members.find_or_insert(key); }
    // The index of a key, or -1 (at once when the object never had a member).
    int32_t find(const text_ref& key) const { return members.find(key); }
    template <size_t N>
    int32_t find_literal(const char (&key)[N]) const
    {
        return members.find_literal(key);
    }
    // The member's value, or null.
    const json_value* member(const text_ref& key) const;
    json_value* member(const text_ref& key);
    // Sets (or replaces) a member; the object keeps the key's first position. An unset
    // value becomes an object first.
    json_value& set(const string& key, json_value value);
    // Arrays: appends an element and gives it. An unset value becomes an array first.
    json_value& append(json_value value);

    // Reads one value from `source` into doc.root (first reset to unset); false on a
    // syntax error, after logging it and calling doc.on_error. Text after the value is
    // not looked at.
    static bool parse_stream(json_document& doc, stream& source, const string& source_name);
    // Appends the indented text of `value` and a final line feed; false when an unset
    // value was met (the text so far stays in the builder). Non-finite numbers, which
    // no reader accepts, are written as null.
    static bool write_text(const json_value& value, string_builder& out);

private:
    // Frees the items and members and everything below them in one walk, their texts'
    // references dropped in bulk; leaves both empty.
    void release_children();
};

// The reader's target.
struct json_document {
    json_value root;
    // Called once per error with the message and the token at fault.
    delegate<void(text_ref message, const lexer_token& token)> on_error;
};

}  // namespace tessel
