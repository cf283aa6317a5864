// The Syzygy kit over Fathom's probing code: Debian's libfathom on Linux, the same
// source compiled into the `fathom` library on Windows.
#include "chess/syzygy.h"

#include "chess/tablebase_kit_platform.h"
#include "framework/core/logger.h"
#include "framework/core/mutex.h"

#include <tbprobe.h>

#include <cstring>
#include <string>

namespace orvane {

namespace {

// The folders of the list the library may load: empty names dropped (the library reads
// past its copy of a list that holds them: ":", "a:", "::") and folders holding a
// damaged table left out, with a message.
std::string usable_folders(const char* paths, int32_t& wdl_files)
{
    const char separator = syzygy_folder_separator();
    std::string folders;
    wdl_files = 0;
    for (const char* at = paths;;) {
        const char* end = std::strchr(at, separator);
        const size_t n = end ? size_t(end - at) : std::strlen(at);
        if (n) {
            const std::string folder(at, n);
            int32_t files = 0;
            std::string damaged;
            uint64_t size = 0, needed = 0;
            if (syzygy_scan_folder(folder, files, damaged, size, needed)) {
                if (!folders.empty())
                    folders += separator;
                folders += folder;
                wdl_files += files;
            } else {
                tessel::log_printf_level(5, "tablebase file %s is damaged (%llu bytes, its header needs %llu): folder not used",
                                         damaged.c_str(), (unsigned long long)size, (unsigned long long)needed);
            }
        }
        if (!end)
            break;
        at = end + 1;
    }
    return folders;
}

void drop_tables() { tb_init(""); }

class fathom_kit final : public syzygy_kit {
public:
    bool init(const char* paths) override
    {
        m_files = 0;
        m_loaded = false;
        int32_t files = 0;
        const std::string folders = usable_folders(paths, files);
        if (folders.empty() || !tb_init(folders.c_str()))
            return false;
        m_loaded = true;
        m_files = files;
        return true;
    }

    // tb_init("") drops every table and keeps the library's own tables of entries.
    // tb_free would free those too without forgetting them, so the next tb_init and
    // tb_free (a reload after the user changed the folder) freed them twice. Debian's
    // library reports each successful unmap of a table as a failure on standard error
    // ("munmap: No such file or directory", its test is inverted): the release runs
    // quietly.
    void release() override
    {
        syzygy_run_quietly(&drop_tables);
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
    // Debian builds libfathom without its own lock (TB_NO_THREADS), yet it maps a
    // table and fills in its decoding tables on the first probe that needs it: probes
    // from several games' threads at once are serialised here.
    tessel::mutex m_probe_lock;
};

}  // namespace

syzygy_kit& syzygy_platform_kit()
{
    static fathom_kit kit;
    return kit;
}

}  // namespace orvane
