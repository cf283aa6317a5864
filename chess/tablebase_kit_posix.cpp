// The Syzygy kit of the Linux build: Debian's libfathom.
#include "chess/syzygy.h"

#include "framework/core/mutex.h"

#include <dirent.h>
#include <fcntl.h>
#include <tbprobe.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace orvane {

namespace {

// The non-empty folder names of the list: the library reads past its copy of a list
// that holds empty names (":", "a:", "::").
std::string folder_list(const char* paths)
{
    std::string folders;
    for (const char* at = paths;;) {
        const char* end = std::strchr(at, ':');
        const size_t n = end ? size_t(end - at) : std::strlen(at);
        if (n) {
            if (!folders.empty())
                folders += ':';
            folders.append(at, n);
        }
        if (!end)
            break;
        at = end + 1;
    }
    return folders;
}

// The library does not say how many files it found: count the win/draw/loss files in
// the folders of the list (':' separates folders, as the library reads it).
int32_t count_wdl_files(const char* paths)
{
    int32_t count = 0;
    char folder[4096];
    for (const char* p = paths; *p;) {
        const char* end = std::strchr(p, ':');
        size_t n = end ? size_t(end - p) : std::strlen(p);
        if (n > 0 && n < sizeof folder) {
            std::memcpy(folder, p, n);
            folder[n] = 0;
            if (DIR* dir = opendir(folder)) {
                while (dirent* entry = readdir(dir)) {
                    size_t length = std::strlen(entry->d_name);
                    if (length > 5 && std::strcmp(entry->d_name + length - 5, ".rtbw") == 0)
                        ++count;
                }
                closedir(dir);
            }
        }
        p += n;
        if (*p == ':')
            ++p;
    }
    return count;
}

class fathom_kit final : public syzygy_kit {
public:
    bool init(const char* paths) override
    {
        m_files = 0;
        m_loaded = false;
        const std::string folders = folder_list(paths);
        if (folders.empty() || !tb_init(folders.c_str()))
            return false;
        m_loaded = true;
        m_files = count_wdl_files(folders.c_str());
        return true;
    }

    // tb_init("") drops every table and keeps the library's own tables of entries.
    // tb_free would free those too without forgetting them, so the next tb_init and
    // tb_free (a reload after the user changed the folder) freed them twice. Debian's
    // library reports each successful unmap of a table as a failure on standard error
    // ("munmap: No such file or directory", its test is inverted): the release runs
    // with standard error pointed at /dev/null.
    void release() override
    {
        std::fflush(stderr);
        const int saved = fcntl(2, F_DUPFD_CLOEXEC, 3);
        const int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
        const bool quiet = saved >= 0 && null >= 0 && dup2(null, 2) == 2;
        tb_init("");
        if (quiet)
            dup2(saved, 2);
        if (null >= 0)
            close(null);
        if (saved >= 0)
            close(saved);
        m_files = 0;
        m_loaded = false;
    }

    // After a release the library keeps its largest size and its index of tables,
    // whose folder list it has freed: nothing is read from it until the next load.
    int32_t largest() override { return m_loaded ? int32_t(TB_LARGEST) : 0; }
    int32_t wdl_file_count() override { return m_files; }

    bool probe_wdl(const syzygy_position& p, int32_t& value) override
    {
        if (!m_loaded)
            return false;
        tessel::mutex::lock guard(m_probe_lock);
        unsigned r = tb_probe_wdl(p.white, p.black, p.kings, p.queens, p.rooks, p.bishops, p.knights, p.pawns, 0,
                                  0, p.ep, p.turn != 0);
        if (r == TB_RESULT_FAILED)
            return false;
        value = int32_t(r) - 2;
        return true;
    }

    uint32_t probe_root(const syzygy_position& p, int32_t& dtz, uint32_t* results) override
    {
        if (!m_loaded)
            return 0;
        tessel::mutex::lock guard(m_probe_lock);
        unsigned r = tb_probe_root(p.white, p.black, p.kings, p.queens, p.rooks, p.bishops, p.knights, p.pawns,
                                   p.rule50, 0, p.ep, p.turn != 0, results);
        if (r == TB_RESULT_FAILED)
            return 0;
        if (r == TB_RESULT_CHECKMATE)
            return 0xFFFE;
        if (r == TB_RESULT_STALEMATE)
            return 0xFFFF;
        int32_t distance = int32_t(TB_GET_DTZ(r));
        unsigned wdl = TB_GET_WDL(r);
        dtz = wdl > TB_DRAW ? distance : wdl < TB_DRAW ? -distance : 0;
        uint32_t best = TB_GET_FROM(r) << 6 | TB_GET_TO(r);
        return best ? best : 1;
    }

private:
    int32_t m_files = 0;
    bool m_loaded = false;
    // Debian builds the library without its own lock (TB_NO_THREADS), yet it maps a
    // table and fills in its decoding tables on the first probe that needs it: probes
    // from several games' threads at once are serialised here.
    tessel::mutex m_probe_lock;
};

}  // namespace

char syzygy_folder_separator() { return ':'; }

syzygy_kit& syzygy_platform_kit()
{
    static fathom_kit kit;
    return kit;
}

}  // namespace orvane
