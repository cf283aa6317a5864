// Building the JSON objects the configuration files are written from: members are
// appended in the order the file lists them.
#pragma once

#include "framework/core/json_value.h"

namespace orvane {

inline void config_put(tessel::json_value& object, const char* key, tessel::json_value value)
{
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
