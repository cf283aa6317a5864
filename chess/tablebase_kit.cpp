// The Syzygy kit over Fathom's probing code: Debian's libfathom on Linux, the same
// source compiled into the `fathom` library on Windows.
#include "chess/syzygy.h"

#include "chess/syzygy_file_check.h"
#include "chess/tablebase_kit_platform.h"
#include "framework/core/logger.h"
#include "framework/core/mutex.h"

#include <tbprobe.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace orvane {

namespace {

// What one file's check says: a line for the log, and whether its folder is refused.
std::string file_message(const std::string& path, const syzygy_file_report& r, bool& refused)
{
    char text[128];
    refused = r.verdict == syzygy_file_short || r.verdict == syzygy_file_bad_header;
    switch (r.verdict) {
    case syzygy_file_short:
        std::snprintf(text, sizeof text, " is damaged (%llu bytes, its header needs %llu)", (unsigned long long)r.size,
                      (unsigned long long)r.needed);
        return "tablebase file " + path + text + ": folder not used";
    case syzygy_file_bad_header:
        std::snprintf(text, sizeof text, " is damaged (%llu bytes, its header cannot be read)",
                      (unsigned long long)r.size);
        return "tablebase file " + path + text + ": folder not used";
    case syzygy_file_passed_by:
        break;
    default: return "";
    }
    switch (r.skip) {
    case syzygy_skip_not_a_table: return "tablebase file " + path + " has no table's name: not used";
    case syzygy_skip_unreadable: return "tablebase file " + path + " cannot be read: not used";
    case syzygy_skip_magic: return "tablebase file " + path + " is not a Syzygy table (wrong magic number): not used";
    case syzygy_skip_length:
        if (r.size == 0)
            return "tablebase file " + path + " is empty: not used";
        std::snprintf(text, sizeof text, " is incomplete (%llu bytes)", (unsigned long long)r.size);
        return "tablebase file " + path + text + ": not used";
    default: return "";
    }
}

// The folders of the list the library may load: empty names dropped (the library reads
// past its copy of a list that holds them: ":", "a:", "::") and folders holding a
// table file shorter than its data left out. Every file the library would pass by is
// logged as a warning; every refusal is logged as a failure and kept in `refusals` for
// the user.
std::string usable_folders(const char* paths, int32_t& wdl_files, std::vector<std::string>& refusals)
{
    const char separator = syzygy_folder_separator();
    std::string folders;
    wdl_files = 0;
    std::vector<std::pair<std::string, std::string>> files;
    for (const char* at = paths;;) {
        const char* end = std::strchr(at, separator);
        const size_t n = end ? size_t(end - at) : std::strlen(at);
        if (n) {
            const std::string folder(at, n);
            files.clear();
            syzygy_list_table_files(folder, files);
            int32_t whole_wdl = 0;
            bool usable = true;
            for (const auto& [path, name] : files) {
                const syzygy_file_report r = syzygy_check_table_file(path.c_str(), name.c_str());
                if (r.verdict == syzygy_file_whole) {
                    whole_wdl += name.compare(name.size() - 5, 5, ".rtbw") == 0;
                    continue;
                }
                bool refused = false;
                const std::string message = file_message(path, r, refused);
                tessel::log_printf_level(refused ? 5 : 4, "%s", message.c_str());
                if (refused) {
                    refusals.push_back(message);
                    usable = false;
                    break;
                }
            }
            if (usable) {
                if (!folders.empty())
                    folders += separator;
                folders += folder;
                wdl_files += whole_wdl;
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
        m_refusals.clear();
        int32_t files = 0;
        const std::string folders = usable_folders(paths, files, m_refusals);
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
    int32_t refusal_count() override { return int32_t(m_refusals.size()); }
    const char* refusal(int32_t index) override
    {
        return index >= 0 && size_t(index) < m_refusals.size() ? m_refusals[size_t(index)].c_str() : "";
    }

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
    std::vector<std::string> m_refusals;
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
