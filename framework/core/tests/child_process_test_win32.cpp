// Windows only: the program path reaches the child with Windows separators.
#include "framework/core/child_process.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Collects only what the child writes on pipe 0 into text, so the test can compare the whole
// output once the child has exited.
class output : public tessel::child_process {
public:
    output() : child_process(true) {}
    ~output() override { kill(); }
    std::string text;

protected:
    void on_data(const uint8_t* bytes, int count, int pipe) override
    {
        if (pipe == 0)
            text.append(reinterpret_cast<const char*>(bytes), size_t(count));
    }
};

}  // namespace

TEST(child_process, program_path_gets_backslashes)
{
    // The expected text is CHILD_ECHO_PATH with each '/' turned into '\', so C:/a/x.exe becomes
    // C:\a\x.exe, followed by the newline the test expects after the name.
    std::string expected = CHILD_ECHO_PATH;
    for (char& c : expected)
        if (c == '/')
            c = '\\';
    output child;
    ASSERT_TRUE(child.start(CHILD_ECHO_PATH, "", "--name"));
    ASSERT_TRUE(child.wait_exit(30000));
    EXPECT_EQ(child.text, expected + "\n");
}
