// What the Fathom kit (tablebase_kit.cpp) asks of the platform: listing a folder's
// table files, and running the library's release without its noise.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace orvane {

// The table files of a folder, as (path, file name): every entry whose name ends in
// ".rtbw" or ".rtbz". Nothing for a folder that cannot be listed.
void syzygy_list_table_files(const std::string& folder, std::vector<std::pair<std::string, std::string>>& files);

// Runs work with the library's messages on standard error silenced where it prints
// them on success.
void syzygy_run_quietly(void (*work)());

}  // namespace orvane
