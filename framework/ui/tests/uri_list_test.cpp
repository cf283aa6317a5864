/*
 * Tests that paths_of_uri_list keeps only local file URIs as percent-decoded paths, skipping
 * comments, other schemes and hosts, broken escapes and encoded zero bytes.
 */
#include "framework/ui/uri_list.h"

#include <gtest/gtest.h>

using tessel::paths_of_uri_list;

TEST(uri_list, file_uris_become_decoded_paths_and_the_rest_is_skipped)
{
    std::string list = "file:///tmp/a%20b.txt\r\n"
                       "# a comment\r\n"
                       "file:///tmp/%C3%A9%25.txt\n"
                       "http://example.org/x\r\n"
                       "file://elsewhere/z.txt\r\n"
                       "file://localhost/tmp/c.txt\r\n"
                       "file:///tmp/bad%2\r\n"
                       "file:///tmp/zero%00byte\r\n"
                       "file:///tmp/last";
    // Lines may end in CR LF, LF or nothing. "localhost" counts as local, and %25 decodes to a
    // plain percent sign.
    EXPECT_EQ(paths_of_uri_list(list),
              (std::vector<std::string>{"/tmp/a b.txt", "/tmp/\xC3\xA9%.txt", "/tmp/c.txt", "/tmp/last"}));
    EXPECT_TRUE(paths_of_uri_list("").empty());
}
