/*
 * Instantiates the string-keyed map and set once, for the extern template declarations in
 * string_map.h.
 */
#include "framework/core/string_map.h"

namespace tessel {

template class hash_map<string, string>;
template class hash_map<string, void>;

}  // namespace tessel
