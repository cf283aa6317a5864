// The board scenes of ui-snapshot: the board's pixels under a theme read with
// --config, input, arrows and dump, the promotion chooser and the set-up dialog.
#include "tests/check/tests/run_check.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Makes a folder under the system temp directory named with a random number, and with enter set
// also makes it the working directory; the destructor undoes both. The constructor and destructor
// pass an error_code to each call, so they never throw and a failure shows up later as a missing
// file.
struct temp_dir {
    fs::path path;
    // Stays empty unless the constructor entered the folder; the destructor reads that as the sign
    // to switch back.
    fs::path old;
    explicit temp_dir(bool enter = false)
    {
        std::error_code ec;
        path = fs::temp_directory_path(ec) / ("orvane-check-board-" + std::to_string(std::random_device{}()));
        fs::create_directories(path, ec);
        if (enter) {
            old = fs::current_path(ec);
            fs::current_path(path, ec);
        }
    }
    ~temp_dir()
    {
        std::error_code ec;
        // The old working directory is restored before remove_all, so the folder being deleted is
        // no longer the current one.
        if (!old.empty())
            fs::current_path(old, ec);
        fs::remove_all(path, ec);
    }
    std::string file(const std::string& name) const { return (path / name).generic_string(); }
    void put(const std::string& name, const std::string& text) const
    {
        // Makes any parent folders first so names such as theme_board/t.json5 can be written;
        // unlike the constructor, this call has no error_code and throws on failure.
        fs::create_directories((path / name).parent_path());
        // Binary mode keeps the text byte for byte; the temporary stream is flushed and closed at
        // the end of the statement.
        std::ofstream(path / name, std::ios::binary) << text;
    }
};

// A PAM picture, pixels as 0xRRGGBB addressed with y from the top.
struct picture {
    // depth is the number of bytes per pixel; at reads only the first three of them.
    int width = 0, height = 0, depth = 0;
    std::string bytes;
    bool load(const std::string& file)
    {
        std::string data = read_file_bytes(file);
        // The header ends at the ENDHDR line and everything after it is pixel data.
        size_t end = data.find("ENDHDR\n");
        if (end == std::string::npos)
            return false;
        std::istringstream header(data.substr(0, end));
        std::string key;
        // Values are read only after WIDTH, HEIGHT and DEPTH; any other token, including the
        // values of other keys, is skipped one word at a time.
        while (header >> key) {
            if (key == "WIDTH")
                header >> width;
            else if (key == "HEIGHT")
                header >> height;
            else if (key == "DEPTH")
                header >> depth;
        }
        // 7 is the length of ENDHDR plus its newline.
        bytes = data.substr(end + 7);
        // Succeeds only with at least three channels and enough bytes for every pixel: 200 by 200
        // at depth 3 needs 120000 bytes, and extra bytes are allowed.
        return depth >= 3 && bytes.size() >= size_t(width) * height * depth;
    }
    uint32_t at(int x, int y) const
    {
        // Rows are stored one after another, so pixel (x, y) starts at (y * width + x) * depth;
        // with width 200 and depth 3, (2, 1) starts at byte 606. There is no range check, so x and
        // y must lie inside a picture that load accepted.
        const unsigned char* p = reinterpret_cast<const unsigned char*>(bytes.data()) + (size_t(y) * width + x) * depth;
        return uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
    }
};

}  // namespace

TEST(check_board_scenes, board_pixels_follow_the_theme_and_highlights)
{
    // The command below names scene.json, config and out.pam relatively, so the folder is made the
    // working directory first.
    temp_dir dir(true);
    // A board theme with an opaque highlight on dark squares and none on light ones.
    dir.put("theme_board/t.json5",
            R"({name: "test", light: 0xFFFFFFFF, dark: 0xFF000080, highlight_dark: 0xFF00FF00, highlight_light: 0x00FF0000})");
    // The board theme is picked by its name field, test, not by its file name t.
    dir.put("config/appearance.json", R"({"board": "test", "board_numbers": false, "board_turn": false})");
    // The kings stand on a1 and h1, so b1 and c3 from last_move are empty squares.
    dir.put("scene.json", R"({"size": [200, 200], "root": {"type": "ui_board", "name": "board", "last_move": "b1c3",
        "fen": "8/8/8/8/8/8/8/K6k w - - 0 1"}})");
    check_result r = run_check("ui-snapshot scene.json out.pam --config config --verify-repaint");
    ASSERT_EQ(r.exit_code, 0) << r.out;
    picture p;
    ASSERT_TRUE(p.load(dir.file("out.pam")));
    // Square corners, away from pieces (y from the top: row 199 is y 0 up).
    auto corner = [&](int file, int rank) { return p.at(8 + 23 * file + 2, 199 - (8 + 23 * (rank - 1) + 2)); };
    // Theme colours are written with the alpha byte first and the picture has none: light
    // 0xFFFFFFFF reads back as 0xFFFFFF.
    EXPECT_EQ(corner(3, 1), 0xFFFFFFu);  // d1 light
    EXPECT_EQ(corner(4, 1), 0x000080u);  // e1 dark
    EXPECT_EQ(corner(2, 3), 0x00FF00u);  // c3: last move on a dark square, opaque highlight
    EXPECT_EQ(corner(1, 1), 0xFFFFFFu);  // b1: last move on a light square, highlight alpha 0
    // The frame: the dark colour half way to black.
    uint32_t frame = p.at(100, 2);
    // Red must be zero and blue strictly between 0x20 and 0x80, which leaves room for rounding
    // around half of the dark square's blue 0x80.
    EXPECT_EQ(frame >> 16, 0u);
    EXPECT_LT(frame & 255, 0x80u);
    EXPECT_GT(frame & 255, 0x20u);
}

TEST(check_board_scenes, input_arrows_and_dump)
{
    temp_dir dir(true);
    // Arrow colours may be a hex string or a plain number: 4278190335 is 0xFF0000FF, which the
    // dump prints as ff0000ff. Arrow 512 gives no width and dumps with 1. e2e5 is illegal from the
    // start position and the log must report it as a user_message.
    dir.put("scene.json", R"({"size": [200, 200], "root": {"type": "ui_board", "name": "board", "appearance":
        {"board_arrows_players": true}, "arrows": [{"id": 512, "label": 2, "moves": ["d2d4"], "colour": "0xFFFF0000"},
        {"id": 70000, "label": -1, "moves": ["g1f3"], "colour": 4278190335, "width": 0.5},
        {"id": 9, "moves": ["e2e5"], "colour": "0xFF00FF00"}], "play": ["e2e5"]}})");
    // Clicks on e2 then e4 play 1. e4; pressing on e7 and releasing on e5 drags 1... e5; the last
    // click selects g1.
    dir.put("events.txt",
            "click @board/e2\nclick @board/e4\nframe\nmove @board/e7\ndown\nmove @board/e7 0.3 0.3\nmove @board/e5\nup\n"
            "click @board/g1\nframe\n");
    check_result r = run_check("ui-snapshot scene.json out.pam --events events.txt --log log.txt --dump dump.txt "
                               "--verify-repaint");
    ASSERT_EQ(r.exit_code, 0) << r.out;
    std::string log = read_file_bytes(dir.file("log.txt"));
    EXPECT_NE(log.find("board move_made e2e4 0\n"), std::string::npos) << log;
    EXPECT_NE(log.find("board move_made e7e5 0\n"), std::string::npos) << log;
    EXPECT_NE(log.find("user_message 2 \"illegal move: e2e5\"\n"), std::string::npos) << log;
    std::string dump = read_file_bytes(dir.file("dump.txt"));
    // After both moves White is to move with g1 selected, so targets lists the knight's squares f3
    // and h3 and the now empty e2. Only arrows 512 and 70000 are expected in the list.
    EXPECT_NE(dump.find("fen=\"rnbqkbnr/pppp1ppp/8/4p3/4P3/8/PPPP1PPP/RNBQKBNR w KQkq - 0 2\" flipped=0 input=1 "
                        "game_over=0 selected=g1 pressed=- dragging=0 last=e7-e5 targets=f3,h3,e2 "
                        "arrows=512:d2-d4:2:ffff0000:1,70000:g1-f3:-1:ff0000ff:0.5 square=23 margin=8,8 frame=8"),
              std::string::npos)
        << dump;
}

TEST(check_board_scenes, promotion_through_the_chooser)
{
    temp_dir dir(true);
    // The white pawn on a7 can capture the knight on b8, a move that needs a promotion piece.
    dir.put("scene.json", R"({"size": [200, 200], "root": {"type": "ui_board", "name": "board",
        "fen": "1n2k3/P7/8/8/8/8/8/4K3 w - - 0 1"}})");
    dir.put("events.txt", "click @board/a7\nclick @board/b8\nclick @promote/3\n");
    check_result r = run_check("ui-snapshot scene.json out.pam --events events.txt --log log.txt --verify-repaint");
    ASSERT_EQ(r.exit_code, 0) << r.out;
    std::string log = read_file_bytes(dir.file("log.txt"));
    // The three lines must appear together and in this order: the chooser opens, the choice is
    // logged, then the capture promoting to a knight.
    EXPECT_NE(log.find("opened promote\npromote chosen 2\nboard move_made a7b8n 0\n"), std::string::npos) << log;
}

TEST(check_board_scenes, setup_dialog_applies_the_typed_text)
{
    temp_dir dir(true);
    dir.put("scene.json", R"({"size": [950, 700], "root": {"type": "ui_setup_board", "name": "setup",
        "current_fen": "4k3/8/8/8/8/8/4P3/4K3 w - - 0 1"}})");
    // The applied FEN has a queen on d4 from the palette pick and the click on d4. The first Apply
    // follows a FEN no board can have; the second follows setting fifty to 300, which shows up as
    // the halfmove count.
    dir.put("events.txt", "click @setup.current\nclick @setup.palette/1\nclick @setup.board/d4 right\n"
                          "set setup fen \"8/8/9 w - - 0 1\"\nclick @setup.apply\nset setup fifty 300\n"
                          "click @setup.apply\nclick @setup.reset\n");
    check_result r = run_check("ui-snapshot scene.json out.pam --events events.txt --log log.txt --dump dump.txt");
    ASSERT_EQ(r.exit_code, 0) << r.out;
    std::string log = read_file_bytes(dir.file("log.txt"));
    EXPECT_NE(log.find("setup applied \"4k3/8/8/8/3q4/8/4P3/4K3 w - - 300 1\"\n"), std::string::npos) << log;
    // The invalid typed FEN must appear nowhere in the log.
    EXPECT_EQ(log.find("8/8/9"), std::string::npos) << log;
    // The window closed with Apply: the script ended there and the last frame was kept.
    EXPECT_FALSE(read_file_bytes(dir.file("out.pam")).empty());
}
