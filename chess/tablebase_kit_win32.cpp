// The Windows side of the Syzygy kit: folders listed with FindFirstFile. The library
// built from source prints nothing on release. Folders of the list are separated by
// ';', as the library reads them on Windows.
#include "chess/tablebase_kit_platform.h"

#include "chess/syzygy.h"

#include <windows.h>

#include <cstring>

namespace orvane {

void syzygy_list_table_files(const std::string& folder, std::vector<std::pair<std::string, std::string>>& files)
{
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA((folder + "\\*.rtb?").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE)
        return;
    do {
        if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
            continue;
        const size_t length = std::strlen(found.cFileName);
        if (length > 5 && (std::strcmp(found.cFileName + length - 5, ".rtbw") == 0 ||
                           std::strcmp(found.cFileName + length - 5, ".rtbz") == 0))
            files.emplace_back(folder + "\\" + found.cFileName, found.cFileName);
    } while (FindNextFileA(search, &found));
    FindClose(search);
}

void syzygy_run_quietly(void (*work)()) { work(); }

char syzygy_folder_separator() { return ';'; }

}  // namespace orvane
