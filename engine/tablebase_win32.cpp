// The probing library of the Windows build: Debian's Fathom source, compiled into the
// `fathom` library (the code the Linux build links as libfathom). Folders of the path
// are separated by ';', as the library reads them on Windows.
#include <tbprobe.h>
#include <windows.h>

#include <cstring>
#include <string>

#include "engine/tablebase.h"
#include "engine/tablebase_folders.h"
#include "chess/syzygy_file_check.h"

// Counts the WDL files of a folder (the library does not report how many it found)
// and checks every table file in it: false, with the file's name, when one is shorter
// than its header says (the library would read past its end).
static bool scan_folder(const std::string& folder, int* wdl_files, std::string* damaged) {
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA((folder + "\\*.rtb?").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return true;
    bool whole = true;
    do {
        if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
        const size_t n = strlen(found.cFileName);
        if (n > 5 && strcmp(found.cFileName + n - 5, ".rtbw") == 0) (*wdl_files)++;
        if (whole && !orvane::syzygy_table_file_whole((folder + "\\" + found.cFileName).c_str(), found.cFileName)) {
            whole = false;
            *damaged = found.cFileName;
        }
    } while (FindNextFileA(search, &found));
    FindClose(search);
    return whole;
}

int tb_library_init(const char* path, int* wdl_files) {
    *wdl_files = 0;
    int files = 0;
    const std::string folders = tb_usable_folders(path, ';', '\\', scan_folder, &files);
    if (folders.empty() || !tb_init(folders.c_str())) return 0;
    *wdl_files = files;
    return (int)TB_LARGEST;
}

// The library's tb_free also frees its table directories, which a later tb_init
// would use again; an empty path releases the loaded tables and keeps them.
void tb_library_free() { tb_init(""); }

int tb_library_wdl(uint64_t white, uint64_t black, uint64_t kings, uint64_t queens, uint64_t rooks,
                   uint64_t bishops, uint64_t knights, uint64_t pawns, int ep_square, int white_to_move) {
    const unsigned r = tb_probe_wdl(white, black, kings, queens, rooks, bishops, knights, pawns, 0, 0,
                                    ep_square < 0 ? 0u : (unsigned)ep_square, white_to_move != 0);
    if (r == TB_RESULT_FAILED) return -1;
    return (int)r;
}
