// piece_image_map: the parsed SVG images of the current piece set, keyed by lower-case
// file name without extension ("wk", "bq", ...). A set is loaded from one folder; a
// later load replaces the keys it provides and keeps the rest, so a set that lacks an
// image falls back on the one loaded before.
#pragma once

#include "framework/core/hash_map.h"
#include "framework/core/ref_counted.h"
#include "framework/core/string.h"
#include "framework/core/string_map.h"
#include "framework/graphics/svg_document.h"

namespace orvane {

class piece_image_map : public tessel::ref_counted {
public:
    // Loads every ".svg" file (case-sensitive suffix) directly in the folder, through
    // the virtual file system. True when every listed file parsed; false for a folder
    // that is missing or holds none (the map then stays as it was). A file that fails
    // leaves an empty document under its key. `listed`, when given, receives the number
    // of images the folder lists.
    bool load_folder(const tessel::string& folder, int32_t* listed = nullptr);
    // The entry of the key, appended with an empty document when missing.
    int32_t find_or_insert(const tessel::string& key);
    // The document of a key, or null when absent or empty.
    const tessel::svg_document* find(tessel::text_ref key) const;

    tessel::hash_map<tessel::string, tessel::strong_ref<tessel::svg_document>> images;
};

// The image name of a piece code (type | colour << 3), or null for any other code.
const char* piece_image_name(int piece);

}  // namespace orvane
