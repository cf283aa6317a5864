/*
 * Builds typed JSON values, reads scalars back out, and tears down nested arrays and objects.
 * Factories set the type and its one payload field, while set and append turn an unset value into
 * an object or array on first use. Teardown runs from release_children through release_below and
 * release_all, which call each other depth first. Every text and key in the tree goes into one
 * string_release_batch, and element storage is handed to that batch's block pool when the pool
 * takes it.
 */
#include "framework/core/json_value.h"

#include "framework/core/string_release_batch.h"

#include <cmath>

namespace tessel {

json_value json_value::make_null()
{
    json_value v;
    v.type = json_null;
    return v;
}

json_value json_value::from_string(const string& s)
{
    json_value v;
    v.type = json_string;
    v.text = s;
    return v;
}

json_value json_value::from_cstr(const char* s)
{
    json_value v;
    v.type = json_string;
    v.text = string::from_cstr(s);
    return v;
}

json_value json_value::from_number(double number)
{
    json_value v;
    v.type = json_number;
    v.number = number;
    return v;
}

json_value json_value::from_bool(bool b)
{
    json_value v;
    v.type = json_bool;
    v.boolean = b;
    return v;
}

json_value json_value::make_array()
{
    json_value v;
    v.type = json_array;
    return v;
}

json_value json_value::make_object()
{
    json_value v;
    v.type = json_object;
    return v;
}

bool json_value::equals(const json_value& other) const
{
    // Types are compared first, so a number never equals a string that displays the same.
    if (type != other.type)
        return false;
    switch (type) {
    case json_null: return true;
    case json_bool: return boolean == other.boolean;
    case json_number: return number == other.number;
    case json_string: return text.equals(other.text);
    // Unset values, arrays and objects land here.
    default: return false;
    }
}

std::optional<int32_t> json_value::get_int() const
{
    if (type != json_number)
        return std::nullopt;
    // NaN is handled before rounding because casting NaN to int32 is undefined.
    if (std::isnan(number))
        return INT32_MIN;
    double r = std::round(number);  // halves away from zero
    // The bounds are checked on the rounded double before the cast, so 3e9 gives INT32_MAX and
    // -2.5 rounds to -3.
    if (r >= 2147483647.0)
        return INT32_MAX;
    if (r <= -2147483648.0)
        return INT32_MIN;
    return int32_t(r);
}

std::optional<bool> json_value::get_bool() const
{
    if (type != json_bool)
        return std::nullopt;
    return boolean;
}

std::optional<string> json_value::get_string() const
{
    if (type != json_string)
        return std::nullopt;
    return text;
}

string json_value::to_display_string() const
{
    switch (type) {
    case json_null: return string("null");
    case json_bool: return string(boolean ? "true" : "false");
    // With %lg, 0.5 prints as "0.5" and 1e20 as "1e+20".
    case json_number: return string::format("%lg", number);
    case json_string: return text;
    default: return string();
    }
}

const json_value* json_value::member(const text_ref& key) const
{
    int32_t i = members.find(key);
    return i >= 0 ? &members[i].value : nullptr;
}

json_value* json_value::member(const text_ref& key)
{
    int32_t i = members.find(key);
    return i >= 0 ? &members[i].value : nullptr;
}

json_value& json_value::set(const string& key, json_value value)
{
    // A value that is already of another type, such as an array, keeps that type and still gains
    // the member.
    if (type == json_unset)
        type = json_object;
    // An existing key keeps its position, so replacing a member never reorders the object.
    int32_t i = members.find_or_insert(key);
    members[i].value = std::move(value);
    return members[i].value;
}

json_value& json_value::append(json_value value)
{
    if (type == json_unset)
        type = json_array;
    items.push(std::move(value));
    return items.last();
}

namespace {

// Declared ahead because release_all and release_below recurse into each other.
void release_below(json_value& v, string_release_batch& texts);

// Releases all a value holds. Its storage is then forgotten, not destroyed: the
// containers that hold it free their storage without visiting it again.
void release_all(json_value& v, string_release_batch& texts)
{
    texts.drop(v.text);
    // A value with buckets but no entries only needs its bucket array freed.
    if (v.items.data || v.members.entries.data)
        release_below(v, texts);
    else if (v.members.buckets.data)
        v.members.buckets.destroy();
}

// Frees the storage of an array whose elements were released: a block of the pool
// joins the batch's.
template <class T>
void free_released(array<T>& a, string_release_batch& texts)
{
    a.count = 0;
    // When the pool takes the block, the array just forgets its pointer; otherwise the array frees
    // its own storage.
    if (a.capacity > 0 && texts.blocks().free(a.data)) {
        a.data = nullptr;
        a.capacity = 0;
    } else {
        a.destroy();
    }
}

void release_below(json_value& v, string_release_batch& texts)
{
    if (v.items.data) {
        for (json_value& item : v.items)
            release_all(item, texts);
        free_released(v.items, texts);
    }
    if (v.members.entries.data) {
        for (json_member& member : v.members.entries) {
            // Keys go into the same batch as the value texts.
            texts.drop(member.key);
            release_all(member.value, texts);
        }
        free_released(v.members.entries, texts);
    }
    v.members.buckets.destroy();
}

}  // namespace

void json_value::release_children()
{
    // One batch collects every text of the whole tree for a single bulk release.
    string_release_batch texts;
    release_below(*this, texts);
}

}  // namespace tessel
