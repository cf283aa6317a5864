// Writing "Save pgn as" files: a new, overwritten or appended file against streams that
// fail the write part way, report a short count or fail the flush. Whatever fails, an
// existing file keeps every byte, no temporary file stays behind and the file is closed.
#include "app_shell/pgn_save.h"

#include "chess/result_reason.h"
#include "chess/tables.h"
#include "configuration/config_set.h"
#include "framework/core/stream.h"
#include "framework/core/string_builder.h"
#include "framework/io/file.h"
#include "games/tournament.h"
#include "shell_test_support.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace fs = std::filesystem;
using namespace orvane;
using namespace tessel;

namespace {

// The four ways the next stream behaves: none passes every call through, fails and short_count act
// only on write, and flush_fails acts only on flush.
enum class fault { none, fails, short_count, flush_fails };

// What the next opened stream does, and whether the stream was closed afterwards.
struct fault_plan {
    fault kind = fault::none;
    int64_t budget = 0;  // bytes that reach the file before the write goes wrong
    // Set by close or by the destructor, so a stream the writer releases without calling close
    // still counts as closed.
    bool closed = false;
    // Set only after open_pgn_file returned a stream, so a case can tell a failed write apart from
    // a failed open.
    bool opened = false;
};
// One plan is shared by the opener, the stream and the tests; each case resets it with
// fault_plan() before writing, or closed, opened and a spent budget would carry over into the next
// case.
fault_plan plan;

// A file whose writes go wrong as planned: the bytes within the budget reach the file,
// then the write fails or reports a short count.
class faulty_stream : public stream {
public:
    // Holds the real file's stream; every call that the plan does not fault is forwarded to it.
    explicit faulty_stream(strong_ref<stream> inner) : inner_(static_cast<strong_ref<stream>&&>(inner)) {}
    // Marks the plan closed too, since the writer may drop its reference instead of calling close.
    ~faulty_stream() override { plan.closed = true; }

    int32_t caps() const override { return inner_->caps(); }
    // A write that fits the budget passes through and spends it; the first one that does not fit
    // puts only the remaining budget bytes, zeroes the budget and reports that count in done. With
    // a budget of 7 and a write of 10 bytes, 7 bytes reach the file and done is 7; short_count
    // returns true and fails returns false, and every later write puts 0 bytes.
    bool write(const void* data, int32_t n, int32_t& done) override
    {
        // none and flush_fails leave every write alone.
        if (plan.kind != fault::fails && plan.kind != fault::short_count)
            return inner_->write(data, n, done);
        if (n <= plan.budget) {
            plan.budget -= n;
            return inner_->write(data, n, done);
        }
        int32_t put = 0;
        if (plan.budget > 0)
            inner_->write(data, int32_t(plan.budget), put);
        plan.budget = 0;
        done = put;
        // short_count claims success with done below n, so only a writer that checks the count
        // notices; fails reports the failure outright.
        return plan.kind == fault::short_count;
    }
    int64_t tell() override { return inner_->tell(); }
    bool seek(int64_t offset, int origin) override { return inner_->seek(offset, origin); }
    bool truncate() override { return inner_->truncate(); }
    // Fails without flushing the inner stream, while every write before it has already reached the
    // file.
    bool flush() override { return plan.kind == fault::flush_fails ? false : inner_->flush(); }
    bool close() override
    {
        plan.closed = true;
        return inner_->close();
    }

private:
    strong_ref<stream> inner_;
};

// Opener handed to write_pgn_file: it opens the real file and wraps it; when the open fails it
// returns the empty reference and plan.opened stays false.
strong_ref<stream> faulty_opener(const string& path, bool append)
{
    strong_ref<stream> real = open_pgn_file(path, append);
    if (!real)
        return real;
    plan.opened = true;
    return strong_ref<stream>(make_ref<faulty_stream>(real).get());
}

// The names in the folder, so a temporary file left behind shows.
std::vector<std::string> folder_names(const std::string& dir)
{
    std::vector<std::string> names;
    // Takes every entry of the folder, then sorts the names so two listings compare equal whatever
    // order the directory yields.
    for (const auto& e : fs::directory_iterator(dir))
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// The file that exists before a case; every failure case expects these bytes back unchanged.
const std::string old_text = "[Event \"old\"]\n\n1. e4 e5 *\n\n";

std::string new_text()
{
    // Big enough that a failure lands in the middle of the text.
    std::string text;
    // Each record is about 37 bytes, so the text is far past the largest budget, 5000, and every
    // failure lands inside it.
    for (int i = 0; i < 2000; ++i)
        text += "[Event \"new " + std::to_string(i) + "\"]\n\n1. d4 d5 2. c4 *\n\n";
    return text;
}

}  // namespace

TEST(pgn_save, failed_writes_leave_an_existing_file_byte_for_byte)
{
    shell_test::temp_folder folder;
    const std::string text = new_text();
    // One case: whether games.pgn exists beforehand, whether the text is appended, and the fault
    // with its budget.
    struct case_row {
        const char* name;
        bool existing;
        bool append;
        fault kind;
        int64_t budget;
    };
    const case_row cases[] = {
        {"new file, write fails at once", false, false, fault::fails, 0},
        {"new file, write fails half way", false, false, fault::fails, 5000},
        {"overwrite, write fails half way", true, false, fault::fails, 5000},
        {"overwrite, short write", true, false, fault::short_count, 7},
        {"append, write fails at once", true, true, fault::fails, 0},
        {"append, write fails half way", true, true, fault::fails, 5000},
        {"append, short write", true, true, fault::short_count, 3000},
        {"append, flush fails", true, true, fault::flush_fails, 0},
    };
    for (const case_row& c : cases) {
        SCOPED_TRACE(c.name);
        // Removing the file first makes each case start from the same state, absent or holding
        // only old_text, whatever the case before left.
        fs::remove(fs::path(folder.dir()) / "games.pgn");
        if (c.existing)
            folder.put("games.pgn", old_text);
        // Taken after the file is placed, so any name that appears during the write, such as a
        // temporary file left behind, makes the listings differ.
        const std::vector<std::string> before = folder_names(folder.dir());
        plan = fault_plan();
        plan.kind = c.kind;
        plan.budget = c.budget;
        const pgn_write_status status =
            write_pgn_file(string("games.pgn"), text_ref::from_chars(text.data(), int32_t(text.size())), c.append,
                           faulty_opener);
        // Every case, the flush failure included, must come out as write_failed, never
        // open_failed.
        EXPECT_EQ(status, pgn_write_status::write_failed);
        EXPECT_TRUE(plan.opened);
        EXPECT_TRUE(plan.closed);
        EXPECT_EQ(folder_names(folder.dir()), before);
        // Even in the append cases, where the bytes within the budget went through the stream, the
        // file must read as old_text afterwards; a new file must read as empty.
        EXPECT_EQ(folder.get("games.pgn"), c.existing ? old_text : std::string());
        // The message says write even for the append cases, since it follows the write_failed
        // status.
        EXPECT_EQ(pgn_write_message(status, string("games.pgn"), c.append).c_str(),
                  std::string("failed to write games.pgn"));
    }
}

TEST(pgn_save, writes_new_overwritten_and_appended_files)
{
    shell_test::temp_folder folder;
    const std::string text = new_text();
    const text_ref view = text_ref::from_chars(text.data(), int32_t(text.size()));
    plan = fault_plan();
    // A new file through the pass-through opener, which checks that the stream is closed on
    // success too.
    EXPECT_EQ(write_pgn_file(string("games.pgn"), view, false, faulty_opener), pgn_write_status::saved);
    EXPECT_TRUE(plan.closed);
    EXPECT_EQ(folder.get("games.pgn"), text);

    folder.put("games.pgn", old_text);
    // The overwrite goes through the default opener, so the real stream is used without a wrapper.
    EXPECT_EQ(write_pgn_file(string("games.pgn"), view, false), pgn_write_status::saved);
    EXPECT_EQ(folder.get("games.pgn"), text);

    folder.put("games.pgn", old_text);
    plan = fault_plan();
    // Appending keeps old_text in front of the new text.
    EXPECT_EQ(write_pgn_file(string("games.pgn"), view, true, faulty_opener), pgn_write_status::saved);
    EXPECT_TRUE(plan.closed);
    EXPECT_EQ(folder.get("games.pgn"), old_text + text);
    // No temporary file is left after a successful save either.
    EXPECT_EQ(folder_names(folder.dir()), std::vector<std::string>{"games.pgn"});
}

TEST(pgn_save, appending_to_a_missing_file_fails_to_open_and_creates_nothing)
{
    shell_test::temp_folder folder;
    // Appending needs an existing file: a missing one fails to open, and no empty file is created.
    EXPECT_EQ(write_pgn_file(string("missing.pgn"), text_ref::literal("1. e4 *\n"), true),
              pgn_write_status::open_failed);
    EXPECT_FALSE(folder.exists("missing.pgn"));
    // The message says append, matching the append flag passed in.
    EXPECT_EQ(pgn_write_message(pgn_write_status::open_failed, string("missing.pgn"), true).c_str(),
              std::string("failed to append missing.pgn"));
    // A folder in the way of a new file.
    folder.put("dir/x", "");
    // A folder holding a file sits where the new file would go; this counts as write_failed, not
    // open_failed, and the folder and its content survive.
    EXPECT_EQ(write_pgn_file(string("dir"), text_ref::literal("1. e4 *\n"), false), pgn_write_status::write_failed);
    EXPECT_TRUE(fs::is_directory(fs::path(folder.dir()) / "dir"));
    // Nothing else may appear beside the folder.
    EXPECT_EQ(folder_names(folder.dir()), std::vector<std::string>{"dir"});
}

TEST(pgn_save, a_name_without_extension_gets_pgn)
{
    // A name with no extension, or one ending in a bare dot, gets .pgn; any other extension is
    // kept in any case; a dot in a folder name does not count, a leading dot does not count as an
    // extension, and the empty name stays empty.
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"game", "game.pgn"},
        {"dir/game", "dir/game.pgn"},
        {"a.b/game", "a.b/game.pgn"},
        {"game.", "game.pgn"},
        {"game.pgn", "game.pgn"},
        {"game.PGN", "game.PGN"},
        {"game.txt", "game.txt"},
        {".hidden", ".hidden.pgn"},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(std::string(with_pgn_extension(string(c.in)).c_str()), c.out) << c.in;
}

TEST(pgn_save, a_tournament_exports_its_finished_games_in_pairing_order_and_skips_damaged_ones)
{
    shell_test::temp_folder folder;
    init_chess_tables();
    config_set* config = config_set::construct();
    ASSERT_TRUE(config);
    // Taken here and paired with the release at the end; the inner block drops the tournament
    // before that release.
    config->add_ref();
    {
        tournament_create_args args;
        args.settings.type = tournament_round_robin;
        // Two cycles of three players, so there are at least the four pairings the test needs.
        args.settings.cycles = 2;
        args.participants.push(string("A"));
        args.participants.push(string("B"));
        args.participants.push(string("C"));
        args.tour_file = string("export");
        args.config = config;
        strong_ref<tournament> tour = tournament::create(args, nullptr);
        ASSERT_TRUE(tour);
        ASSERT_GE(tour->pairings.pairings.count, 4);
        // Games 0, 1 and 3 finish, in the order 3, 0, 1; game 2 does not.
        for (int32_t g : {3, 0, 1}) {
            const pairing& p = tour->pairings.pairings[g];
            const string pgn = string::format("[Event \"game %d\"]\n\n1. e4 e5 1/2-1/2\n\n", g);
            tour->game_finished(g, p.white, p.black, result_draw, reason_draw_adjudicated, pgn, string(), 2);
        }
        string_builder out;
        // Set to -1 so the test sees that append_tournament_pgn wrote both counts.
        int32_t failed = -1, finished = -1;
        append_tournament_pgn(*tour, out, failed, finished);
        EXPECT_EQ(failed, 0);
        EXPECT_EQ(finished, 3);
        const std::string text(out.view().text, size_t(out.view().length));
        const size_t g0 = text.find("game 0"), g1 = text.find("game 1"), g3 = text.find("game 3");
        ASSERT_NE(g3, std::string::npos) << text;
        // Pairing order: 0 before 1 before 3, even though game 3 finished first.
        EXPECT_LT(g0, g1);
        EXPECT_LT(g1, g3);

        // A byte of game 1 changed in the tournament's PGN: its checksum fails and it is
        // left out, the others are still written. (Changed while the tournament is
        // closed: a running one keeps its PGN open, which Windows lets nobody else
        // write.)
        ASSERT_TRUE(tour->save_now());
        const string tour_path = tour->tour_path;
        const std::string pgn_path = tour->pgn_path.c_str();
        tour.reset();
        std::string stored = folder.get(pgn_path);
        const size_t at = stored.find("game 1");
        ASSERT_NE(at, std::string::npos);
        // The character after "game " changes from 1 to 7, so the text of game 1 no longer matches
        // its stored checksum.
        stored[at + 5] = '7';
        folder.put(pgn_path, stored);
        // Confirms that the edit reached the disk before the tournament is read again.
        ASSERT_EQ(folder.get(pgn_path), stored) << pgn_path;
        // Reopened from its .tour file, so the export reads the edited PGN.
        tour = tournament::open(tour_path, config, nullptr);
        ASSERT_TRUE(tour);
        string_builder again;
        append_tournament_pgn(*tour, again, failed, finished);
        // The damaged game is counted as failed but still counts among the finished ones.
        EXPECT_EQ(failed, 1);
        EXPECT_EQ(finished, 3);
        const std::string rest(again.view().text, size_t(again.view().length));
        EXPECT_EQ(rest.find("game 1"), std::string::npos);
        // Neither the old nor the edited text of game 1 is exported.
        EXPECT_EQ(rest.find("game 7"), std::string::npos);
        EXPECT_NE(rest.find("game 3"), std::string::npos);
    }
    config_set::release(config);
}
