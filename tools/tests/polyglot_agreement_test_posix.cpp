// The book builder against Debian's polyglot make-book on random drawn games: in drawn
// games polyglot's weights are the move counts, so both books must hold the same bytes
// for every minimum count and ply limit. Skipped where polyglot is not installed.
#include "tools/book_builder.h"

#include "chess/board.h"
#include "chess/move_iterator.h"
#include "framework/core/concurrency_config.h"
#include "framework/core/main_thread_queue.h"
#include "framework/core/scheduler.h"
#include "framework/core/thread.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>

using namespace orvane;
using namespace tessel;

namespace {

// Path of the polyglot binary; the test skips when it is missing or not executable.
const char* const polyglot_program = "/usr/games/polyglot";

// One shift-xor step that updates the state in place and returns it; a zero state would stay zero,
// so seeds must be nonzero.
uint64_t next_random(uint64_t& s)
{
    s ^= s << 13;
    s ^= s >> 7;
    s ^= s << 17;
    return s;
}

// Games of random legal moves, skewed towards the first moves of the generator's
// order so that openings repeat, castling taken when it is there half of the time.
std::string random_games(int count, uint64_t seed)
{
    std::string text;
    for (int g = 0; g < count; ++g) {
        text += "[Event \"random\"]\n[Round \"" + std::to_string(g + 1) + "\"]\n[Result \"1/2-1/2\"]\n\n";
        board b;
        b.set_start_position();
        // Each game has 8 to 147 plies, or fewer if a position has no legal move.
        const int plies = 8 + int(next_random(seed) % 140);
        for (int p = 0; p < plies; ++p) {
            move_iterator it;
            it.init(b);
            move moves[256];
            int n = 0;
            move castle = 0;
            // Moves are kept in the iterator's order, at most 256, and the last castling move seen
            // is remembered.
            for (move m = it.next(); m && n < 256; m = it.next()) {
                moves[n++] = m;
                if (m & move_castling)
                    castle = m;
            }
            if (n == 0)
                break;
            const double r = double(next_random(seed) % 1000000) / 1000000.0;
            // Cubing skews the pick to the front: r below 0.5, which is half the draws, lands in
            // the first eighth of the list.
            move m = moves[int(r * r * r * n)];
            if (castle && next_random(seed) % 2)
                m = castle;
            // Numbers are written only before White's moves, since every game starts from the
            // start position with White to move.
            if (b.side == white)
                text += std::to_string(b.fullmove_number) + ". ";
            // move_to_san returns the end of what it wrote, and the next line terminates the text
            // there.
            char san[32];
            *b.move_to_san(san, m) = '\0';
            text += san;
            // A line break after every tenth ply keeps the movetext lines short.
            text += (p % 10 == 9) ? "\n" : " ";
            b.make_move(m);
        }
        text += "1/2-1/2\n\n";
    }
    return text;
}

std::string read_all(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(polyglot_agreement, drawn_games_give_the_same_book)
{
    if (access(polyglot_program, X_OK) != 0)
        GTEST_SKIP() << "polyglot is not installed";
    const std::string dir = ::testing::TempDir();
    const std::string pgn = dir + "tools_agreement.pgn";
    {
        std::ofstream out(pgn, std::ios::binary);
        out << random_games(400, 0x9E3779B97F4A7C15ull);
    }
    callable_queue queue;
    bind_main_thread_queue(&queue);
    strong_ref<concurrency_config> limits = make_ref<concurrency_config>();
    limits->core_budget.store(2);
    limits->memory_budget.store(1024);
    limits->io_core_budget.store(2);
    scheduler sched(limits.get());
    struct {
        int minimum, plies;
    } cases[] = {{1, 0}, {2, 0}, {3, 20}, {5, 8}, {1, 1}};
    for (const auto& c : cases) {
        const std::string ours = dir + "tools_agreement_ours.bin";
        const std::string theirs = dir + "tools_agreement_polyglot.bin";
        // The old polyglot book is removed first, so a failed run cannot be compared against stale
        // bytes.
        std::remove(theirs.c_str());
        // A ply limit of 0 means no limit for our builder; polyglot is given 1024 instead.
        const std::string command = std::string(polyglot_program) + " make-book -pgn '" + pgn + "' -bin '" + theirs +
                                    "' -min-game " + std::to_string(c.minimum) + " -max-ply " +
                                    std::to_string(c.plies ? c.plies : 1024) + " > /dev/null 2>&1";
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
        strong_ref<book_builder> builder = make_ref<book_builder>(&sched);
        int result = -1;
        builder->finished.bind_lambda([&result](bool ok) { result = ok; });
        ASSERT_TRUE(builder->start(string(pgn.c_str()), string(ours.c_str()), c.minimum, c.plies));
        // Waits up to 60000 passes for finished, sleeping 1 ms only when flush returns false.
        for (int i = 0; i < 60000 && result < 0; ++i)
            if (!queue.flush())
                thread_platform::sleep(1);
        ASSERT_EQ(result, 1);
        // All 400 games are counted whatever the minimum or the ply limit.
        EXPECT_EQ(builder->games_counted(), 400);
        const std::string a = read_all(ours), b = read_all(theirs);
        EXPECT_GT(a.size(), 0u);
        EXPECT_EQ(a.size(), b.size()) << "min " << c.minimum << " plies " << c.plies;
        // Byte equality covers keys, move codes, weights, learn fields and entry order alike.
        EXPECT_TRUE(a == b) << "min " << c.minimum << " plies " << c.plies;
        std::remove(ours.c_str());
        std::remove(theirs.c_str());
    }
    // Pending callables run before the scheduler shuts down and the queue hooks are reset.
    queue.flush();
    sched.shutdown();
    reset_queue_hooks();
    std::remove(pgn.c_str());
}

}  // namespace
