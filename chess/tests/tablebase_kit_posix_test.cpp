// Debian's libfathom behind the Syzygy switch: the tables are loaded and let go again
// and again (each folder change in the settings does both) without a crash, and a
// position is never probed from a released set.
#include "chess/board.h"
#include "chess/syzygy.h"
#include "chess/tables.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <unistd.h>

using namespace orvane;

TEST(tablebase_kit, loads_and_releases_repeatedly)
{
    init_bit_tables();
    init_slider_tables();
    char folder[] = "/tmp/tablebase_kit_XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    board b;
    ASSERT_NE(b.set_fen("8/8/8/8/8/2k5/8/K6R w - - 0 1"), nullptr);
    for (int round = 0; round < 4; ++round) {
        EXPECT_TRUE(syzygy_init(folder)) << round;
        EXPECT_EQ(syzygy_wdl_file_count(), 0);
        syzygy_free();
        EXPECT_FALSE(syzygy_enabled());
        EXPECT_EQ(syzygy_probe_wdl(b), syzygy_failed);
    }
    rmdir(folder);
}
