// The Linux side of the Syzygy kit: folders listed with readdir, and the release run
// with standard error pointed at /dev/null.
#include "chess/tablebase_kit_platform.h"

#include "chess/syzygy.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

namespace orvane {

// Entries of every kind are kept, directories among them, in the order readdir gives. The check
// length > 5 needs at least one character before the suffix, so an entry named just ".rtbw" is
// dropped.
void syzygy_list_table_files(const std::string& folder, std::vector<std::pair<std::string, std::string>>& files)
{
    DIR* dir = opendir(folder.c_str());
    if (!dir)
        return;
    while (dirent* entry = readdir(dir)) {
        const size_t length = std::strlen(entry->d_name);
        if (length > 5 && (std::strcmp(entry->d_name + length - 5, ".rtbw") == 0 ||
                           std::strcmp(entry->d_name + length - 5, ".rtbz") == 0))
            files.emplace_back(folder + "/" + entry->d_name, entry->d_name);
    }
    closedir(dir);
}

void syzygy_run_quietly(void (*work)())
{
    // Flushed first, so text already buffered for standard error still reaches it rather than
    // /dev/null.
    std::fflush(stderr);
    const int saved = fcntl(2, F_DUPFD_CLOEXEC, 3);
    const int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
    // Silenced only when the copy, the open and the redirect all succeed. Otherwise work still
    // runs, with standard error untouched.
    const bool quiet = saved >= 0 && null >= 0 && dup2(null, 2) == 2;
    work();
    if (quiet)
        dup2(saved, 2);
    if (null >= 0)
        close(null);
    if (saved >= 0)
        close(saved);
}

// The separator usable_folders splits the user's folder list on.
char syzygy_folder_separator() { return ':'; }

}  // namespace orvane
