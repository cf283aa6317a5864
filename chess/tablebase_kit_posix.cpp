// The Syzygy kit of the Linux build: Debian's libfathom.
#include "chess/syzygy.h"

#include <dirent.h>
#include <tbprobe.h>

#include <cstring>

namespace orvane {

namespace {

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
        if (!tb_init(paths))
            return false;
        m_files = count_wdl_files(paths);
        return true;
    }

    // tb_init("") drops every table and keeps the library's own tables of entries.
    // tb_free would free those too without forgetting them, so the next tb_init and
    // tb_free (a reload after the user changed the folder) freed them twice.
    void release() override
    {
        tb_init("");
        m_files = 0;
    }

    int32_t largest() override { return int32_t(TB_LARGEST); }
    int32_t wdl_file_count() override { return m_files; }

    bool probe_wdl(const syzygy_position& p, int32_t& value) override
    {
        unsigned r = tb_probe_wdl(p.white, p.black, p.kings, p.queens, p.rooks, p.bishops, p.knights, p.pawns, 0,
                                  0, p.ep, p.turn != 0);
        if (r == TB_RESULT_FAILED)
            return false;
        value = int32_t(r) - 2;
        return true;
    }

    uint32_t probe_root(const syzygy_position& p, int32_t& dtz, uint32_t* results) override
    {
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
};

}  // namespace

syzygy_kit& syzygy_platform_kit()
{
    static fathom_kit kit;
    return kit;
}

}  // namespace orvane
