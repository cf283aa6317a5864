/*
 * Pins down the path class's normal form, and the operations built on it, with tables of inputs
 * and expected text. norm() constructs a path and reads its text back, so each row checks the
 * normalisation done on construction. The remaining tests check that renormalise leaves normal
 * forms untouched. They also cover appending, parent and file name, drive detection, extensions,
 * and relative and absolute conversion.
 */
#include "framework/io/path.h"

#include <gtest/gtest.h>

using namespace tessel;

namespace {

// The text is copied into the std::string before the temporary path is destroyed at the end of the
// expression.
std::string norm(const char* text) { return path(text).c_str(); }

}  // namespace

// From the table: backslashes become '/' and a drive letter is lowercased. '.' segments and a
// trailing separator are dropped, and '..' cancels the segment before it but stays when nothing is
// left to cancel. A root such as "/" or "c:/" keeps its slash. Surrounding blanks and quotes are
// stripped before any of this.
TEST(path, normal_form)
{
    struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"C:\\Games\\\\Data\\.\\x.pgn", "c:/Games/Data/x.pgn"},
        {"a//b//c", "a//b/c"},
        {"//server//share", "//server/share"},
        {" \"a/b/\" ", "a/b"},
        {"\t'x y'\r\n", "x y"},
        {"a/b/../c", "a/c"},
        {"a/b/..", "a"},
        {"a/..", ""},
        {"../x", "../x"},
        {"../../x", "../../x"},
        {"a/../../x", "../x"},
        {"a/b/c/../../d", "a/d"},
        {"c:/", "c:/"},
        {"C:/", "c:/"},
        {"c:/x/..", "c:/"},
        {"a/./b", "a/b"},
        {"./a", "a"},
        {"././a", "a"},
        {"a/.", "a"},
        {"x/", "x"},
        {"/", "/"},
        {"/usr/share/", "/usr/share"},
        {"   ", ""},
        {"", ""},
        {"\"\"", ""},
        {"a\\b\\", "a/b"},
        // Quotes and blanks around a path do not keep its "./" or "/." alive.
        {"\"./games/x.pgn\"", "games/x.pgn"},
        {" ./a", "a"},
        {"'a/b/.' ", "a/b"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(norm(c.in), c.out) << "[" << c.in << "]";
}

// Each text is already in the form the table above produces.
TEST(path, normalising_a_normal_form_changes_nothing)
{
    for (const char* text : {"c:/Games/Data/x.pgn", "a//b/c", "../x", "c:/", "/usr/lib", "a/c"}) {
        string s(text);
        path::renormalise(s);
        EXPECT_STREQ(s.c_str(), text);
    }
}

TEST(path, append_join_and_split)
{
    EXPECT_STREQ(path("a").append_cstr("/b").c_str(), "a/b");
    EXPECT_STREQ(path("").append_cstr("x/").c_str(), "x");
    EXPECT_STREQ(path("a/").append_cstr("").c_str(), "a");
    EXPECT_STREQ(path("c:/").append_cstr("x").c_str(), "c:/x");
    // append_cstr normalises the joined text, so a '..' in the appended part removes the base's
    // last segment.
    EXPECT_STREQ(path("a/b").append_cstr("../c").c_str(), "a/c");
    EXPECT_STREQ(path("a/b/c").parent().c_str(), "a/b");
    // A single segment has an empty parent.
    EXPECT_STREQ(path("a").parent().c_str(), "");
    EXPECT_STREQ(path("/usr/bin").parent().c_str(), "/usr");
    EXPECT_STREQ(path("a/b/c").file_name().c_str(), "c");
    EXPECT_STREQ(path("c").file_name().c_str(), "c");
    EXPECT_STREQ(path("").file_name().c_str(), "");
}

TEST(path, absolute_and_drive)
{
    EXPECT_TRUE(path("/x").is_absolute());
    EXPECT_TRUE(path("c:/x").is_absolute());
    // A drive letter without a following '/' still counts as relative.
    EXPECT_TRUE(path("d:x").is_relative());
    EXPECT_TRUE(path("x/y").is_relative());
    // The colon's index comes back when it follows the drive letter, as in "d:x"; names where a
    // '.' or '/' comes before the colon give -1.
    EXPECT_EQ(path::drive_colon_index("d:x"), 1);
    EXPECT_EQ(path::drive_colon_index("a.b:c"), -1);
    EXPECT_EQ(path::drive_colon_index("a/b:c"), -1);
}

TEST(path, extensions)
{
    struct {
        const char* in;
        const char* extension;
    } cases[] = {{"dir.d/file", ""}, {".hidden", ""}, {"a/.hidden", ""}, {"a.tar.gz", "gz"},
                 {"a/b.pgn", "pgn"}, {"c:x", ""},     {"noext", ""}};
    // Only a dot in the file name counts, and only the last one. A dot in a folder name, a leading
    // dot, or a drive colon gives no extension.
    for (const auto& c : cases)
        EXPECT_STREQ(path(c.in).extension().c_str(), c.extension) << c.in;

    struct {
        const char* in;
        const char* extension;
        const char* out;
    } replaced[] = {{"a.txt", ".pgn", "a.pgn"}, {"a", "pgn", "a.pgn"}, {"a.txt", "", "a"},
                    {"dir.d/file", "x", "dir.d/file.x"}, {"a.tar.gz", "zip", "a.tar.zip"}};
    // replace_extension accepts the new extension with or without its dot, and an empty one
    // removes the old extension.
    for (const auto& r : replaced) {
        path p(r.in);
        p.replace_extension(r.extension);
        EXPECT_STREQ(p.c_str(), r.out) << r.in << " " << r.extension;
    }
}

TEST(path, relative_and_absolute_forms)
{
    struct {
        const char* in;
        const char* base;
        const char* out;
    } relative[] = {{"a/b/c", "a/b", "c"}, {"a/c/d", "a/b", "../c/d"}, {"a/b/x", "a/bc", "../b/x"},
                    {"/u/x/y", "/u/z/w", "../../x/y"}, {"c:/a/b", "c:/", "a/b"}};
    // Segments are compared whole, so base "a/bc" does not share "a/b" with the input and the
    // result needs "../b/x".
    for (const auto& r : relative) {
        path p(r.in);
        EXPECT_TRUE(p.make_relative(path(r.base)));
        EXPECT_STREQ(p.c_str(), r.out) << r.in << " to " << r.base;
    }

    struct {
        const char* in;
        const char* base;
        const char* out;
    } absolute[] = {{"d:x", "/base", "d:/base/x"}, {"x", "C:/base", "c:/base/x"},
                    {"/abs/x", "/base", "/abs/x"}, {"../x", "/base/sub", "/base/x"}};
    // make_absolute keeps a drive letter from the input ("d:x" under "/base" gives "d:/base/x").
    // It leaves an absolute input alone and resolves '..' against the base.
    for (const auto& a : absolute) {
        path p(a.in);
        EXPECT_TRUE(p.make_absolute(path(a.base)));
        EXPECT_STREQ(p.c_str(), a.out) << a.in << " against " << a.base;
    }

    path shorter("/base/sub/file");
    // The relative form is taken only when it is shorter. "file" replaces "/base/sub/file", while
    // "/x" stays because "../../../x" would be longer.
    shorter.relative_if_shorter(path("/base/sub"));
    EXPECT_STREQ(shorter.c_str(), "file");
    path longer("/x");
    longer.relative_if_shorter(path("/base/sub/deep"));
    EXPECT_STREQ(longer.c_str(), "/x");
}
