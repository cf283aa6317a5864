/*
 * Tests the bundle unpacker: which member names it accepts, how a bundle with both accepted and
 * refused members is written, when the first-run unpack happens, and how a missing or broken
 * archive is handled. Each test works inside its own temp_folder, with archives built by
 * stored_zip. log_capture collects the logger's output so that refused members can be checked by
 * their log lines.
 */
#include "app_shell/bundle_unpack.h"

#include "framework/core/logger.h"
#include "shell_test_support.h"

#include <gtest/gtest.h>

using namespace orvane;
using shell_test::stored_zip;
using shell_test::temp_folder;

namespace {

// Adds a logger callback for its lifetime and appends each message, plus a line break, to text. It
// must outlive the unpack call it observes, because the destructor removes the callback.
struct log_capture {
    log_capture()
    {
        sink = tessel::log_callback([this](int, tessel::text_ref m) { text += std::string(m.text, size_t(m.length)) + "\n"; });
        tessel::logger::instance()->add_callback(sink);
    }
    ~log_capture() { tessel::logger::instance()->remove_callback(sink); }
    tessel::log_callback sink;
    std::string text;
};

}  // namespace

TEST(bundle_unpack, member_names)
{
    // Only a non-empty file name directly under lowercase "config/" passes. Subfolders, "..",
    // leading slashes, backslashes, drive prefixes, other top folders, the empty name and "Config"
    // all fail.
    const struct {
        const char* name;
        bool ok;
    } cases[] = {
        {"config/engines.json.gz", true}, {"config/general.json", true},  {"config/", false},
        {"config", false},                {"/config/a.json", false},      {"config/../a.json", false},
        {"config/sub/a.json", false},     {"config\\a.json", false},      {"tournaments/a.json", false},
        {"c:config/a.json", false},       {"config/..", false},           {"../config/a.json", false},
        {"", false},                      {"Config/a.json", false},
    };
    temp_folder folder;
    for (const auto& c : cases)
        EXPECT_EQ(bundle_member_name_ok(tessel::string(c.name)), c.ok) << c.name;
}

TEST(bundle_unpack, writes_good_members_byte_for_byte_and_refuses_unsafe_names)
{
    temp_folder folder;
    std::string binary;
    // All 256 byte values, NUL included, so any text-mode or string-terminated write would change
    // the file.
    for (int i = 0; i < 256; ++i)
        binary += char(i);
    folder.put("bundle.dat", stored_zip({{"config/a.json", "{\"x\": 1}\n"},
                                         {"../escape.txt", "no"},
                                         {"config/sub/deep.json", "no"},
                                         {"tournaments/t.json", "no"},
                                         {"config/b.bin", binary}}));
    // This longer file already exists, so the check on a.json shows the new text replaces it whole
    // instead of overwriting only its first bytes.
    folder.put("config/a.json", "an older and longer text that must go entirely");
    log_capture log;
    unpack_result r = unpack_bundle(tessel::string("bundle.dat"));
    EXPECT_TRUE(r.opened);
    // Two good members (a.json, b.bin) against three refused ones (escape, sub/deep, tournaments).
    EXPECT_EQ(r.written, 2);
    EXPECT_EQ(r.failed, 3);
    EXPECT_EQ(folder.get("config/a.json"), "{\"x\": 1}\n");
    EXPECT_EQ(folder.get("config/b.bin"), binary);
    EXPECT_FALSE(folder.exists("../escape.txt"));
    EXPECT_FALSE(folder.exists("config/sub/deep.json"));
    EXPECT_FALSE(folder.exists("tournaments/t.json"));
    EXPECT_NE(log.text.find("failed to create ../escape.txt"), std::string::npos) << log.text;
    EXPECT_NE(log.text.find("failed to create config/sub/deep.json"), std::string::npos) << log.text;
}

TEST(bundle_unpack, first_run_only_without_a_config_folder)
{
    temp_folder folder;
    folder.put("bundle_config.dat", stored_zip({{"config/a.json", "1"}}));
    EXPECT_TRUE(first_run_unpack(tessel::string("bundle_config.dat")));
    EXPECT_EQ(folder.get("config/a.json"), "1");

    // A second start with an emptied "config" unpacks nothing.
    std::remove((folder.dir() + "/config/a.json").c_str());
    // The emptied folder still exists, so nothing is unpacked.
    EXPECT_FALSE(first_run_unpack(tessel::string("bundle_config.dat")));
    EXPECT_FALSE(folder.exists("config/a.json"));
}

TEST(bundle_unpack, missing_or_broken_archive_is_passed_over)
{
    temp_folder folder;
    // With no archive present, the call still returns true and leaves a config folder behind.
    EXPECT_TRUE(first_run_unpack(tessel::string("bundle_config.dat")));
    EXPECT_TRUE(folder.exists("config"));
    folder.put("broken.dat", "this is not a zip archive");
    unpack_result r = unpack_bundle(tessel::string("broken.dat"));
    EXPECT_EQ(r.written, 0);
}
