// Building the JSON objects the configuration files are written from: members are
// appended in the order the file lists them.
#pragma once

#include "framework/core/json_value.h"

namespace orvane {

// Moves the value into the object under the key, appending it after the members already there, so
// calls must come in the order the file lists them.
inline void config_put(tessel::json_value& object, const char* key, tessel::json_value value)
{
    // The cast moves the value, so the caller's temporary is not copied.
    object.set(tessel::string(key), static_cast<tessel::json_value&&>(value));
}
inline void config_put_number(tessel::json_value& object, const char* key, double value)
{
    config_put(object, key, tessel::json_value::from_number(value));
}
inline void config_put_bool(tessel::json_value& object, const char* key, bool value)
{
    config_put(object, key, tessel::json_value::from_bool(value));
}
inline void config_put_string(tessel::json_value& object, const char* key, const tessel::string& value)
{
    config_put(object, key, tessel::json_value::from_string(value));
}

}  // namespace orvane

namespace orvane {

// Builds a two-element JSON array by applying make to each value in turn; for example, {3, 7} with
// a number maker gives [3,7].
template <class T, class Make>
tessel::json_value config_pair(const T (&values)[2], Make make)
{
    tessel::json_value list = tessel::json_value::make_array();
    list.append(make(values[0]));
    list.append(make(values[1]));
    return list;
}
inline tessel::json_value config_text_pair(const tessel::string (&values)[2])
{
    return config_pair(values, [](const tessel::string& s) { return tessel::json_value::from_string(s); });
}
inline tessel::json_value config_bool_pair(const bool (&values)[2])
{
    return config_pair(values, [](bool b) { return tessel::json_value::from_bool(b); });
}
inline tessel::json_value config_int_pair(const int32_t (&values)[2])
{
    // Each int32 becomes a JSON number, which is a double, so every int32 value is held exactly.
    return config_pair(values, [](int32_t v) { return tessel::json_value::from_number(v); });
}

}  // namespace orvane
