// JSON files by name: reading through the virtual file system and writing through the
// safe replacement. A name ending in ".gz" (lower case, as the program writes it) is
// gzip-compressed both ways; any other name is plain text.
#pragma once

#include "framework/core/base.h"

namespace tessel {

class json_value;
class string;
struct json_document;

// Opens `name` through the virtual file system and reads one value into doc.root;
// false when the file cannot be opened or its text does not parse (the error is
// logged and passed to doc.on_error). The name serves as the source in messages.
bool json_load_file(json_document& doc, const string& name);

// Writes the value's text to `name` through a replacement file, so the target is
// either the complete new text or untouched; ".gz" names are written as gzip at level
// 9 with the file name and the current time in the header. False when the value holds
// an unset value or any write, the compression or the replacement failed.
bool json_save_file(const json_value& value, const string& name);

// The name a gzip header gives the file it holds: the last part of a ".gz" name
// without ".gz" ("config/engines.json.gz" holds "engines.json").
string gzip_member_name(const string& name);

}  // namespace tessel
