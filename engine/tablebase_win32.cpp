// The probing library of the Windows build: Debian's Fathom source, compiled into the
// `fathom` library (the code the Linux build links as libfathom). Folders of the path
// are separated by ';', as the library reads them on Windows.
#include <tbprobe.h>
#include <windows.h>

#include <cstring>
#include <string>

#include "engine/tablebase.h"

// The library does not report how many files it found: count the WDL files in the
// folders of the list.
static int count_wdl_files(const std::string& folders) {
    int count = 0;
    size_t at = 0;
    while (at < folders.size()) {
        size_t end = folders.find(';', at);
        if (end == std::string::npos) end = folders.size();
        const std::string pattern = folders.substr(at, end - at) + "\\*.rtbw";
        WIN32_FIND_DATAA found;
        HANDLE search = FindFirstFileA(pattern.c_str(), &found);
        if (search != INVALID_HANDLE_VALUE) {
            do {
                if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) count++;
            } while (FindNextFileA(search, &found));
            FindClose(search);
        }
        at = end + 1;
    }
    return count;
}

int tb_library_init(const char* path, int* wdl_files) {
    *wdl_files = 0;
    // The library reads past its copy of a list that holds empty folder names
    // (";", "a;", ";;"): hand it only the non-empty ones.
    std::string folders;
    for (const char* at = path;;) {
        const char* end = strchr(at, ';');
        const size_t n = end ? (size_t)(end - at) : strlen(at);
        if (n) {
            if (!folders.empty()) folders += ';';
            folders.append(at, n);
        }
        if (!end) break;
        at = end + 1;
    }
    if (folders.empty() || !tb_init(folders.c_str())) return 0;
    *wdl_files = count_wdl_files(folders);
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
