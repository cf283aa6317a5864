#include <dirent.h>
#include <fcntl.h>
#include <tbprobe.h>
#include <unistd.h>

#include <cstring>
#include <mutex>
#include <string>

#include "engine/tablebase.h"
#include "engine/tablebase_folders.h"
#include "chess/syzygy_file_check.h"

// Counts the WDL files of a folder (the library does not report how many it found)
// and checks every table file in it: false, with the file's name, when one is shorter
// than its header says (the library would read past its end).
static bool scan_folder(const std::string& folder, int* wdl_files, std::string* damaged) {
    DIR* dir = opendir(folder.c_str());
    if (!dir) return true;
    bool whole = true;
    while (dirent* entry = readdir(dir)) {
        const size_t n = strlen(entry->d_name);
        if (n > 5 && strcmp(entry->d_name + n - 5, ".rtbw") == 0) (*wdl_files)++;
        if (whole && !orvane::syzygy_table_file_whole((folder + "/" + entry->d_name).c_str(), entry->d_name)) {
            whole = false;
            *damaged = entry->d_name;
        }
    }
    closedir(dir);
    return whole;
}

int tb_library_init(const char* path, int* wdl_files) {
    *wdl_files = 0;
    int files = 0;
    const std::string folders = tb_usable_folders(path, ':', '/', scan_folder, &files);
    if (folders.empty() || !tb_init(folders.c_str())) return 0;
    *wdl_files = files;
    return (int)TB_LARGEST;
}

// The library's tb_free also frees its table directories, which a later tb_init
// would use again; an empty path releases the loaded tables and keeps them. Debian's
// library reports each successful unmap of a table as a failure on standard error
// ("munmap: No such file or directory", its test is inverted): the release runs with
// standard error pointed at /dev/null.
void tb_library_free() {
    fflush(stderr);
    const int saved = fcntl(2, F_DUPFD_CLOEXEC, 3);
    const int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
    const bool quiet = saved >= 0 && null >= 0 && dup2(null, 2) == 2;
    tb_init("");
    if (quiet) dup2(saved, 2);
    if (null >= 0) close(null);
    if (saved >= 0) close(saved);
}

// Debian builds the library without its own lock (TB_NO_THREADS), yet it maps a table
// and fills in its decoding tables on the first probe that needs it: two search
// threads reaching a new table together would both fill them in while a third reads.
// The probes of all threads are serialised here.
static std::mutex probe_lock;

int tb_library_wdl(uint64_t white, uint64_t black, uint64_t kings, uint64_t queens, uint64_t rooks,
                   uint64_t bishops, uint64_t knights, uint64_t pawns, int ep_square, int white_to_move) {
    std::lock_guard<std::mutex> guard(probe_lock);
    const unsigned r = tb_probe_wdl(white, black, kings, queens, rooks, bishops, knights, pawns, 0, 0,
                                    ep_square < 0 ? 0u : (unsigned)ep_square, white_to_move != 0);
    if (r == TB_RESULT_FAILED) return -1;
    return (int)r;
}
