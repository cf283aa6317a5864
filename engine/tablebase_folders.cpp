/*
 * Splits path on list_separator, scans each non-empty folder with the caller's scan function, and
 * joins the folders that pass with the same separator, summing their WDL counts; a folder that
 * fails is reported and left out.
 */
#include "engine/tablebase_folders.h"

#include <cstring>

#include "engine/output.h"

std::string tb_usable_folders(const char* path, char list_separator, char dir_separator, tb_folder_scan scan,
                              int* wdl_files) {
    std::string folders;
    int files = 0;
    for (const char* at = path;;) {
        const char* end = strchr(at, list_separator);
        const size_t n = end ? (size_t)(end - at) : strlen(at);
        // Empty entries, as in "a::b" or after a trailing separator, are skipped without a scan.
        if (n) {
            const std::string folder(at, n);
            int found = 0;
            std::string damaged;
            if (scan(folder, &found, &damaged)) {
                if (!folders.empty()) folders += list_separator;
                folders += folder;
                files += found;
            } else {
                print_flush("info string damaged tablebase file %s%c%s: folder not used\n", folder.c_str(),
                            dir_separator, damaged.c_str());
            }
        }
        if (!end) break;
        at = end + 1;
    }
    *wdl_files = files;
    return folders;
}
