// The common reading rules of the configuration files. A key is taken only with the
// JSON type it needs; numbers that become integers are clamped in floating point and
// then rounded half away from zero (or truncated where a key says so), so no value of
// a file reaches an integer conversion out of range; NaN leaves the field as it was.
#pragma once

#include "configuration/config_record.h"
#include "framework/core/json_value.h"
#include "framework/core/text_ref.h"

#include <cstdint>
#include <limits>

namespace orvane {

// The member of an object under this key when it has the given JSON type; else null.
template <size_t N>
const tessel::json_value* config_member(const tessel::json_value& object, const char (&key)[N], int32_t type)
{
    const tessel::json_value* v = object.member(tessel::text_ref::literal(key));
    return v && v->type == type ? v : nullptr;
}

// v clamped to [lo, hi], then rounded half away from zero.
int32_t config_round(double v, int32_t lo, int32_t hi);
// v clamped to [lo, hi], then truncated toward zero.
int32_t config_truncate(double v, int32_t lo, int32_t hi);
int64_t config_truncate64(double v, int64_t lo, int64_t hi);

inline constexpr int32_t config_int_min = std::numeric_limits<int32_t>::min();
inline constexpr int32_t config_int_max = std::numeric_limits<int32_t>::max();

template <size_t N>
bool config_read_bool(const tessel::json_value& object, const char (&key)[N], bool& out)
{
    const tessel::json_value* v = config_member(object, key, tessel::json_bool);
    if (v)
        out = v->boolean;
    return v != nullptr;
}

// Rounded, then clamped to [lo, hi] (the integer type's range when the key has none).
template <size_t N>
bool config_read_int(const tessel::json_value& object, const char (&key)[N], int32_t& out,
                     int32_t lo = config_int_min, int32_t hi = config_int_max)
{
    const tessel::json_value* v = config_member(object, key, tessel::json_number);
    if (!v || v->number != v->number)
        return false;
    out = config_round(v->number, lo, hi);
    return true;
}

// Clamped to [lo, hi]; no rounding.
template <size_t N>
bool config_read_double(const tessel::json_value& object, const char (&key)[N], double& out,
                        double lo = -std::numeric_limits<double>::infinity(),
                        double hi = std::numeric_limits<double>::infinity())
{
    const tessel::json_value* v = config_member(object, key, tessel::json_number);
    if (!v || v->number != v->number)
        return false;
    out = v->number < lo ? lo : v->number > hi ? hi : v->number;
    return true;
}

template <size_t N>
bool config_read_string(const tessel::json_value& object, const char (&key)[N], tessel::string& out)
{
    const tessel::json_value* v = config_member(object, key, tessel::json_string);
    if (v)
        out = v->text;
    return v != nullptr;
}

// An enumeration stored as text: the index of the first name equal to the member's
// text; the value is left alone for any other text or type.
template <size_t N>
bool config_read_enum(const tessel::json_value& object, const char (&key)[N], const char* const* names,
                      int32_t name_count, int32_t& out)
{
    const tessel::json_value* v = config_member(object, key, tessel::json_string);
    if (!v)
        return false;
    for (int32_t i = 0; i < name_count; ++i) {
        if (v->text.equals_cstr(names[i])) {
            out = i;
            return true;
        }
    }
    return false;
}

// The name of an enumeration value, or null when it has none.
inline const char* config_enum_name(const char* const* names, int32_t name_count, int32_t value)
{
    return value >= 0 && value < name_count ? names[value] : nullptr;
}

// The "active_set" of a record of `count` named sets.
template <size_t N>
void config_read_active(const tessel::json_value& object, const char (&key)[N], int32_t& out, int32_t count)
{
    config_read_int(object, key, out, 0, count - 1);
}

}  // namespace orvane

namespace orvane {

// An array of named sets: when the member is an array, every set is first reset
// (reset(set)), then each object element fills the next set from set 0 (fill(set,
// element)); other elements use up no set, elements past the last set are ignored.
// False (sets untouched) when the member is missing or not an array.
template <class Set, class Reset, class Fill>
bool config_read_sets(const tessel::json_value* list, Set* sets, int32_t count, Reset reset, Fill fill)
{
    if (!list || list->type != tessel::json_array)
        return false;
    for (int32_t i = 0; i < count; ++i)
        reset(sets[i]);
    int32_t next = 0;
    for (const tessel::json_value& element : list->items) {
        if (next == count)
            break;
        if (element.type == tessel::json_object)
            fill(sets[next++], element);
    }
    return true;
}

}  // namespace orvane

namespace orvane {

// Pairs (white and black) kept as two-element arrays. Each reader first empties both
// slots (empty text, false, 0); slot i then takes element i when it exists with the
// right type; elements after the second are ignored.
void config_read_text_pair(const tessel::json_value& list, tessel::string (&out)[2]);
void config_read_bool_pair(const tessel::json_value& list, bool (&out)[2]);
// Numbers rounded and clamped to [lo, hi] (the empty slot's 0 as well).
void config_read_int_pair(const tessel::json_value& list, int32_t (&out)[2], int32_t lo, int32_t hi);

}  // namespace orvane

namespace orvane {

// The reading of a record's file: its object goes to record.read_json, and the file is
// marked to be kept as "NAME.bak" when the record could not take all of it (compared
// with record.to_json(), config_check_taken). Nothing changes when the file does not
// read.
template <class Record>
void config_read_record(Record& record, const char* file_name)
{
    tessel::json_document doc;
    if (!config_load(file_name, doc, record.file_state))
        return;
    record.read_json(doc.root);
    config_check_taken(doc.root, record.to_json(), record.file_state);
}

}  // namespace orvane
