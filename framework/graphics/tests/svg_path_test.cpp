/*
 * Tests the parsing of path data and transform lists into an svg_document. Path commands store
 * kind and relative flags. Their operands go into shared pools: coordinate pairs in points, single
 * numbers in scalars. Each command records its half-open range in each pool. Transform lists are
 * read into a matrix, which is checked by mapping points through the fixture's map_svg.
 */
#include "framework/graphics/svg_path.h"

#include "framework/graphics/svg_document.h"
#include "framework/graphics/tests/log_capture.h"
#include "framework/graphics/tests/svg_fixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace tessel {
namespace {

// One expected parse result, listing every pool in full across all commands.
struct path_case {
    const char* d;
    std::vector<int> kinds;
    std::vector<int> flags;
    std::vector<double> points;  // x, y pairs of the whole pool
    // Numbers that are not coordinate pairs: h and v lengths, plus arc rotation and flags.
    std::vector<double> scalars;
};

TEST(svg_path, commands_as_written)
{
    log_capture log;
    const path_case cases[] = {
        {"M10 10 20 20 30 30", {1, 2, 2}, {0, 0, 0}, {10, 10, 20, 20, 30, 30}, {}},
        {"m10 10 20 20", {1, 2}, {1, 1}, {10, 10, 20, 20}, {}},
        {"M0 0L10-5", {1, 2}, {0, 0}, {0, 0, 10, -5}, {}},
        {"A 5 5 0 1 0 10 10", {9}, {0}, {5, 5, 10, 10}, {0, 1, 0}},
        {"a 5 5 0 1,0 10 10", {9}, {1}, {5, 5, 10, 10}, {0, 1, 0}},
        {"M 010 0x1A", {1}, {0}, {8, 26}, {}},
        {"M0.5.5", {1}, {0}, {0.5, 0.5}, {}},
        {"h 5 v-6 z", {3, 4, 10}, {1, 1, 0}, {}, {5, -6}},
        {"M1,2 C 1 2 3 4 5 6 S7 8 9 10 Q1 1 2 2 T 3 3", {1, 7, 8, 5, 6}, {0, 0, 0, 0, 0},
         {1, 2, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 1, 1, 2, 2, 3, 3}, {}},
        {"L - 4 + 3", {2}, {0}, {-4, 3}, {}},
    };
    // After M, extra coordinate pairs become line commands, and after m they become relative
    // lines. Flag 1 marks relative commands. Arcs put their radii and end point in points and
    // their rotation and two flags in scalars. 010 reads as 8 and 0x1A as 26. 0.5.5 splits into
    // two numbers. A sign may be followed by a space.
    for (const path_case& c : cases) {
        svg_document doc;
        ASSERT_TRUE(svg_read_path_data(doc, c.d)) << c.d;
        ASSERT_EQ(doc.commands.count, int32_t(c.kinds.size())) << c.d;
        for (int32_t i = 0; i < doc.commands.count; ++i) {
            EXPECT_EQ(doc.commands[i].kind, c.kinds[i]) << c.d;
            EXPECT_EQ(doc.commands[i].flags, c.flags[i]) << c.d;
        }
        ASSERT_EQ(doc.points.count * 2, int32_t(c.points.size())) << c.d;
        for (int32_t i = 0; i < doc.points.count; ++i) {
            EXPECT_EQ(doc.points[i].x, c.points[2 * i]) << c.d;
            EXPECT_EQ(doc.points[i].y, c.points[2 * i + 1]) << c.d;
        }
        ASSERT_EQ(doc.scalars.count, int32_t(c.scalars.size())) << c.d;
        for (int32_t i = 0; i < doc.scalars.count; ++i)
            EXPECT_EQ(doc.scalars[i], c.scalars[i]) << c.d;
        // Operand ranges chain through the pools without gaps.
        int32_t point = 0, scalar = 0;
        // Each command's first index must equal the previous command's end index, starting at 0.
        for (const svg_command& cmd : doc.commands) {
            EXPECT_EQ(cmd.first_point, point);
            EXPECT_EQ(cmd.first_scalar, scalar);
            point = cmd.end_point;
            scalar = cmd.end_scalar;
        }
    }
}

// Each input must fail. A message is expected only where one is given.
TEST(svg_path, failures_and_their_messages)
{
    const struct {
        const char* d;
        // An arc flag that is not 0 or 1, or one split from the next number by a newline, fails
        // silently.
        const char* message;  // null: fails without a message
    } cases[] = {
        {"M0 0 Z 5 5", "invalid last opcode (line 1 in file )"},
        {"5 5", "invalid last opcode"},
        {"M0 0 X", "invalid opcode: X (line 1 in file )"},
        {"A 5 5 0 1\n0 10 10", nullptr},
        {"A 5 5 0 2 0 10 10", nullptr},
        {"M 1 2 3", "expected a number"},
        {"M 1,,2", "expected a number"},
        {"M 1e999 0", "expected a number"},
        {"M 1 nan", "expected a number"},
    };
    for (const auto& c : cases) {
        log_capture log;
        svg_document doc;
        EXPECT_FALSE(svg_read_path_data(doc, c.d)) << c.d;
        if (c.message)
            EXPECT_NE(log.text().find(c.message), std::string::npos) << c.d << ": " << log.text();
        else
            EXPECT_EQ(log.text(), "") << c.d;
    }
}

// Without ok the read must succeed. With ok the caller checks the result itself, which lets the
// failure tests expect false.
matrix3 transform_of(const char* text, bool* ok = nullptr)
{
    svg_value_lexer v(text, 7);
    // Starts from identity, so an empty list leaves points unchanged.
    matrix3 m = matrix3::identity();
    bool read = svg_read_transform_list(v.lx, m);
    if (ok)
        *ok = read;
    else
        EXPECT_TRUE(read) << text;
    return m;
}

TEST(svg_transform, maps_points)
{
    log_capture log;
    const struct {
        const char* text;
        double x, y, want_x, want_y;
    } cases[] = {
        {"rotate(90)", 1, 0, 0, 1},
        {"rotate(90 10 10)", 10, 10, 10, 10},
        {"rotate(90, 10, 10)", 11, 10, 10, 11},
        {"scale(2)", 3, 4, 6, 8},
        {"scale(2 3)", 3, 4, 6, 12},
        {"translate(5)", 1, 1, 6, 1},
        {"translate(5,6)", 1, 1, 6, 7},
        {"matrix(1 2 3 4 5 6)", 1, 1, 9, 12},
        {"skewX(45)", 0, 1, 1, 1},
        {"skewY(45)", 1, 0, 1, 1},
        // A point is rotated first and translated second.
        {"translate(10 0) rotate(90)", 1, 0, 10, 1},
        {"translate(10 0), scale(2)", 1, 0, 12, 0},
        {"", 3, 4, 3, 4},
    };
    // In a list the right-most transform acts on the point first. For example, rotate(90) sends
    // (1, 0) to (0, 1), then translate(10 0) gives (10, 1).
    for (const auto& c : cases) {
        svg_point p = map_svg(transform_of(c.text), c.x, c.y);
        EXPECT_NEAR(p.x, c.want_x, 1e-12) << c.text;
        EXPECT_NEAR(p.y, c.want_y, 1e-12) << c.text;
    }
}

TEST(svg_transform, failures)
{
    const struct {
        const char* text;
        const char* message;
    } cases[] = {
        {"spin(5)", "unknown transform (line 1 in file )"},
        {"Rotate(5)", "unknown transform"},
        {"(5)", "unknown transform"},
        {"rotate 5", "expected '('"},
        {"rotate(5", "expected ')'"},
        {"matrix(1 2 3)", "expected a number"},
    };
    // Transform names are matched with exact case. A missing name, a missing parenthesis and too
    // few matrix numbers each log their message.
    for (const auto& c : cases) {
        log_capture log;
        bool ok = true;
        transform_of(c.text, &ok);
        EXPECT_FALSE(ok) << c.text;
        EXPECT_NE(log.text().find(c.message), std::string::npos) << c.text << ": " << log.text();
    }
}

}  // namespace
}  // namespace tessel
