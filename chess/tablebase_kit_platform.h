// What the Fathom kit (tablebase_kit.cpp) asks of the platform: listing a folder's
// table files, and running the library's release without its noise.
#pragma once

#include <cstdint>
#include <string>

namespace orvane {

// Counts the win/draw/loss files of a folder (the library does not say how many it
// found) and checks every table file in it against its header; false, with the damaged
// file's path and sizes, when one is shorter than its header says: the library would
// read past its end. A folder that cannot be listed holds nothing and is whole.
bool syzygy_scan_folder(const std::string& folder, int32_t& wdl_files, std::string& damaged_path, uint64_t& size,
                        uint64_t& needed);

// Runs work with the library's messages on standard error silenced where it prints
// them on success.
void syzygy_run_quietly(void (*work)());

}  // namespace orvane
