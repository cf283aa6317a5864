// The option editor's name order: case-insensitive, stable, also across merges longer
// than the stack buffer (which go through the in-place split and rotation).
#include "dialogs/option_name_sort.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

using namespace orvane;
using tessel::string;

namespace {

std::vector<std::string> sorted(const std::vector<std::string>& in)
{
    std::vector<string> names;
    for (const std::string& s : in)
        names.push_back(string(s.c_str()));
    sort_strings_nocase(names.data(), int32_t(names.size()));
    std::vector<std::string> out;
    for (const string& s : names)
        out.push_back(s.c_str() ? s.c_str() : "");
    return out;
}

std::string folded(const std::string& s)
{
    std::string f = s;
    for (char& c : f)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    return f;
}

}  // namespace

TEST(option_name_sort, folds_case_and_puts_prefixes_first)
{
    EXPECT_EQ(sorted({"Threads", "Hash", "egtpath syzygy", "Clear Hash", "SyzygyPath"}),
              (std::vector<std::string>{"Clear Hash", "egtpath syzygy", "Hash", "SyzygyPath", "Threads"}));
    EXPECT_EQ(sorted({"Hash2", "hash", "Ha", "_x", "Z"}), (std::vector<std::string>{"_x", "Ha", "hash", "Hash2", "Z"}));
    EXPECT_EQ(sorted({}), std::vector<std::string>{});
    EXPECT_EQ(sorted({"one"}), std::vector<std::string>{"one"});
}

TEST(option_name_sort, equal_names_keep_their_order_at_every_size)
{
    // Names that fold alike carry their original position as the case pattern of a
    // suffix, so a stable order shows as increasing positions within each group.
    std::mt19937 rng(46);
    for (int n : {2, 15, 16, 17, 100, 1750, 1751, 4000, 9000}) {
        std::vector<std::string> in;
        for (int i = 0; i < n; ++i) {
            std::string key = "opt" + std::to_string(rng() % (n / 4 + 1));
            std::string tag;
            for (int b = 13; b >= 0; --b)
                tag += (i >> b) & 1 ? 'A' : 'a';
            in.push_back(key + "-" + tag);
        }
        // Equal under folding except for the tag; compare by key only for grouping.
        std::vector<std::string> out = sorted(in);
        std::vector<std::string> expect = in;
        std::stable_sort(expect.begin(), expect.end(),
                         [](const std::string& a, const std::string& b) { return folded(a) < folded(b); });
        EXPECT_EQ(out, expect) << n << " names";
    }
}
