// Imports of the engine lists that two other chess GUIs keep: the "engines.json" of
// cutechess and the "banksiaengines.json" of BanksiaGUI. Every engine object of the
// file becomes an engine_entry handed to engine_list::add; names already in the list
// are skipped with a warning, so importing the same file twice adds nothing. The
// imports do not mark the list dirty: the caller saves it.
#pragma once

#include <cstdint>

namespace tessel {
class json_value;
class string;
}

namespace orvane {

struct engine_list;

struct import_result {
    int32_t imported = 0;  // engines added to the list
    int32_t total = 0;     // elements of the file's top-level array
    bool failed = true;    // the file could not be read or parsed (then both are 0)
};

import_result import_cutechess_engines(engine_list& list, const tessel::string& file_name);
import_result import_banksia_engines(engine_list& list, const tessel::string& file_name);

// The same for a file already parsed (option objects are moved out of it).
import_result import_cutechess_json(engine_list& list, tessel::json_value& root);
import_result import_banksia_json(engine_list& list, tessel::json_value& root);

}  // namespace orvane
