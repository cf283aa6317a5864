// The Syzygy kit of the Windows build: Debian's Fathom source, compiled into the
// `fathom` library (the same probing code the Linux build links as libfathom). Folders
// of the list are separated by ';', as the library reads them on Windows.
#include "chess/syzygy.h"

#include <tbprobe.h>
#include <windows.h>

#include <cstring>
#include <string>

namespace orvane {

namespace {

// The non-empty folder names of the list: the library reads past its copy of a list
// that holds empty names (";", "a;", ";;").
std::string folder_list(const char* paths)
{
    std::string folders;
    for (const char* at = paths;;) {
        const char* end = std::strchr(at, ';');
        const size_t n = end ? size_t(end - at) : std::strlen(at);
        if (n) {
            if (!folders.empty())
                folders += ';';
            folders.append(at, n);
        }
        if (!end)
            break;
        at = end + 1;
    }
    return folders;
}

// The library does not say how many files it found: count the win/draw/loss files in
// the folders of the list.
int32_t count_wdl_files(const std::string& folders)
{
    int32_t count = 0;
    size_t at = 0;
    while (at < folders.size()) {
        size_t end = folders.find(';', at);
        if (end == std::string::npos)
            end = folders.size();
        const std::string pattern = folders.substr(at, end - at) + "\\*.rtbw";
        WIN32_FIND_DATAA found;
        HANDLE search = FindFirstFileA(pattern.c_str(), &found);
        if (search != INVALID_HANDLE_VALUE) {
            do {
                if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
                    ++count;
            } while (FindNextFileA(search, &found));
            FindClose(search);
        }
        at = end + 1;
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
        m_files = count_wdl_files(folders);
        return true;
    }

    // tb_init("") drops every table and keeps the library's own tables of entries
    // (tb_free frees those without forgetting them).
    void release() override
    {
        tb_init("");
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
};

}  // namespace

char syzygy_folder_separator() { return ';'; }

syzygy_kit& syzygy_platform_kit()
{
    static fathom_kit kit;
    return kit;
}

}  // namespace orvane
