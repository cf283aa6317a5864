// Debian's libfathom writes "munmap: ..." to standard error for every table it lets
// go: Velkor releases its tables silently, when the path changes and when it quits.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "engine/tests/run_program.h"

TEST(tablebase_release, quiet_on_path_change_and_quit) {
    const std::string tables = ORVANE_SYZYGY_TESTDATA;
    if (tables.empty() || !std::ifstream(tables + "/KQvK.rtbw"))
        GTEST_SKIP() << "no Syzygy tables at " << ORVANE_SYZYGY_TESTDATA << " (the checkout has no ../shared)";
    const std::string stem = testing::TempDir() + "velkor_release_" + std::to_string(getpid());
    // Captures into KQvK, KRvK and KPvK map those tables; each search ends (its
    // "bestmove" is in the output) before the tables are released again or at "quit".
    std::ofstream script(stem + ".sh");
    script << "out='" << stem << ".out'\n"
           << "w() { n=0; until [ \"$(grep -c bestmove \"$out\")\" -ge \"$1\" ] || [ $n -ge 600 ]; do sleep 0.05; "
              "n=$((n+1)); done; }\n"
           << "{ printf 'uci\\nsetoption name SyzygyPath value %s\\n' '" << tables << "'\n"
           << "  printf 'position fen 8/8/8/8/8/2k5/1r6/KQ6 w - - 0 1\\ngo depth 6\\n'; w 1\n"
           << "  printf 'setoption name SyzygyPath value %s\\n' '" << tables << "'\n"
           << "  printf 'position fen 8/8/8/8/8/2k5/1q6/KR6 w - - 0 1\\ngo depth 6\\n'; w 2\n"
           << "  printf 'position fen 8/8/8/8/8/2k5/1n6/KP6 w - - 0 1\\ngo depth 6\\n'; w 3\n"
           << "  printf 'quit\\n'; } | '" << own_folder() << "velkor-sse42' >\"$out\" 2>'" << stem << ".err'\n";
    script.close();
    ASSERT_EQ(std::system(("sh '" + stem + ".sh'").c_str()), 0);
    std::stringstream out, err;
    out << std::ifstream(stem + ".out").rdbuf();
    err << std::ifstream(stem + ".err").rdbuf();
    EXPECT_NE(out.str().find("info string tablebases initialized; 4 max pieces, 35 WDL files"), std::string::npos);
    EXPECT_NE(out.str().find("tbhits"), std::string::npos);
    EXPECT_EQ(err.str(), "");
    for (const char* suffix : {".sh", ".out", ".err"})
        std::remove((stem + suffix).c_str());
}
