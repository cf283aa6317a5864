// The Windows side of the Syzygy kit: folders listed with FindFirstFile. The library
// built from source prints nothing on release. Folders of the list are separated by
// ';', as the library reads them on Windows.
#include "chess/tablebase_kit_platform.h"

#include "chess/syzygy.h"
#include "chess/syzygy_file_check.h"

#include <windows.h>

#include <cstring>

namespace orvane {

bool syzygy_scan_folder(const std::string& folder, int32_t& wdl_files, std::string& damaged_path, uint64_t& size,
                        uint64_t& needed)
{
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA((folder + "\\*.rtb?").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE)
        return true;
    bool whole = true;
    do {
        if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
            continue;
        const size_t length = std::strlen(found.cFileName);
        if (length > 5 && std::strcmp(found.cFileName + length - 5, ".rtbw") == 0)
            ++wdl_files;
        const std::string path = folder + "\\" + found.cFileName;
        if (whole && !syzygy_table_file_whole(path.c_str(), found.cFileName, size, needed)) {
            whole = false;
            damaged_path = path;
        }
    } while (FindNextFileA(search, &found));
    FindClose(search);
    return whole;
}

void syzygy_run_quietly(void (*work)()) { work(); }

char syzygy_folder_separator() { return ';'; }

}  // namespace orvane
