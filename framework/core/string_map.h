// Hash maps keyed by string: the key family hash_key<string> (lookups by string,
// text_ref, C string or literal; the string hash is the one cached in the string) and
// string_map, the map from string to string behind PGN tags and theme colours.
#pragma once

#include "framework/core/hash_map.h"
#include "framework/core/string.h"

namespace tessel {

template <>
struct hash_key<string> {
    static uint32_t hash(const string& s) { return s.hash(); }
    // A text_ref key computes its hash once and keeps it in the caller's copy.
    static uint32_t hash(text_ref& t) { return t.get_hash(); }
    static uint32_t hash(const text_ref& t) { return t.hash != 0 ? t.hash : hash_bytes(t.text, t.length); }
    static uint32_t hash(const char* s) { return hash(text_ref::from_chars(s, -1)); }

    static bool equals(const string& a, const string& b) { return a.equals(b); }
    static bool equals(const string& a, const text_ref& b) { return a.equals_text_ref(b); }
    static bool equals(const string& a, const char* b) { return a.equals_cstr(b); }

    static string to_key(const string& s) { return s; }
    static string to_key(string&& s) { return string(std::move(s)); }
    static string to_key(const text_ref& t) { return string::from_text_ref(t); }
    static string to_key(const char* s) { return string(s); }
};

using string_map = hash_map<string, string>;
using string_set = hash_set<string>;

// Built once in string_map.cpp rather than in every file that uses them.
extern template class hash_map<string, string>;
extern template class hash_map<string, void>;

}  // namespace tessel
