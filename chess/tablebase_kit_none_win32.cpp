// The Windows build made without the Fathom source carries no Syzygy kit: it finds no
// tables and every probe fails.
#include "chess/syzygy.h"

namespace orvane {

namespace {

class absent_kit final : public syzygy_kit {
public:
    bool init(const char*) override { return false; }
    void release() override {}
    int32_t largest() override { return 0; }
    int32_t wdl_file_count() override { return 0; }
    bool probe_wdl(const syzygy_position&, int32_t&) override { return false; }
    uint32_t probe_root(const syzygy_position&, int32_t&, uint32_t* results) override
    {
        if (results)
            results[0] = syzygy_end_word;
        return 0;
    }
};

}  // namespace

char syzygy_folder_separator() { return ';'; }

syzygy_kit& syzygy_platform_kit()
{
    static absent_kit kit;
    return kit;
}

}  // namespace orvane
