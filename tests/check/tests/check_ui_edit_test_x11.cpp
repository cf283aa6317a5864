// The single-line edit in a real X11 window on a private Xvfb server: text typed with
// xdotool arrives byte for byte and leaves through the clipboard unchanged, and a text
// offered by xclip (CR LF included) is pasted unchanged. The edit's commit lines
// ("ed commit TEXT", on Enter) show its text. Skipped when Xvfb, xdotool or xclip is
// missing.
#include <gtest/gtest.h>
// Xlib after GoogleTest: its macros (None, Bool) would clash with GoogleTest's names.
#include <X11/Xlib.h>
#include <X11/keysym.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <unistd.h>

namespace {

std::string sh(const std::string& command)
{
    std::string out;
    FILE* p = popen(command.c_str(), "r");
    if (!p)
        return out;
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, p)) > 0)
        out.append(buffer, n);
    pclose(p);
    return out;
}

bool have(const char* program) { return std::system((std::string("command -v ") + program + " >/dev/null 2>&1").c_str()) == 0; }

std::string read_all(const std::string& file)
{
    std::ifstream in(file, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Waits until the file holds the line; true when it came in time.
bool wait_for_line(const std::string& file, const std::string& line, int timeout_ms = 30000)
{
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    do {
        if (("\n" + read_all(file)).find("\n" + line + "\n") != std::string::npos)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    } while (std::chrono::steady_clock::now() < deadline);
    return false;
}

// The clipboard's text as xclip reads it, read again until it is WANTED or the time
// is up (the window takes a copy key when its turn comes; xclip's server starts on
// its own): the last text read.
std::string clipboard_when(const std::string& wanted, int timeout_ms = 30000)
{
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    std::string text;
    do {
        text = sh("timeout 10 xclip -o -selection clipboard 2>/dev/null");
        if (text == wanted)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    } while (std::chrono::steady_clock::now() < deadline);
    return text;
}

// Ends the program and the X server the test started and removes its folder, on
// every way out of the test (an ASSERT that fails returns early).
struct started_processes {
    std::string dir;
    pid_t server = 0;
    pid_t run = 0;
    Display* display = nullptr;
    bool had_display = false;
    std::string old_display;
    started_processes()
    {
        if (const char* d = std::getenv("DISPLAY")) {
            had_display = true;
            old_display = d;
        }
    }
    ~started_processes()
    {
        // Later tests in this program see the display they had before.
        if (had_display)
            setenv("DISPLAY", old_display.c_str(), 1);
        else
            unsetenv("DISPLAY");
        if (display)
            XCloseDisplay(display);
        if (run > 0)
            kill(run, SIGTERM);
        if (server > 0) {
            kill(server, SIGTERM);
            // Both were started through a shell and are not this process's children:
            // the server is waited for by its pid until it is gone.
            for (int i = 0; i < 500 && kill(server, 0) == 0; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            if (kill(server, 0) == 0)
                kill(server, SIGKILL);
        }
        if (!dir.empty())
            std::system(("rm -rf '" + dir + "'").c_str());
    }
};

TEST(check_ui_edit_x11, typed_and_pasted_text_arrives_and_copies_unchanged)
{
    if (!have("Xvfb") || !have("xdotool") || !have("xclip"))
        GTEST_SKIP() << "Xvfb, xdotool or xclip is missing: no X11 edit test";
    char dir_template[] = "/tmp/orvane-edit-x11-XXXXXX";
    ASSERT_TRUE(mkdtemp(dir_template));
    std::string dir = dir_template, log = dir + "/log.txt", display_file = dir + "/display";
    started_processes started;
    started.dir = dir;
    // Xvfb writes its display number once it listens.
    std::system(("Xvfb -displayfd 1 -screen 0 800x600x24 -nolisten tcp > '" + display_file + "' 2>/dev/null & echo $! > '" +
                 dir + "/xvfb.pid'")
                    .c_str());
    std::string number;
    for (int i = 0; i < 1500 && number.empty(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        std::string t = read_all(display_file);
        if (t.find('\n') != std::string::npos)
            number = t.substr(0, t.find('\n'));
    }
    started.server = pid_t(std::atoi(read_all(dir + "/xvfb.pid").c_str()));
    ASSERT_FALSE(number.empty());
    setenv("DISPLAY", (":" + number).c_str(), 1);
    Display* d = XOpenDisplay(nullptr);
    ASSERT_TRUE(d);
    started.display = d;
    std::string program = std::string(ORVANE_BIN_DIR) + "/orvane-check";
    std::system(("'" + program + "' ui-run data/ui/edit_x11.json --pos 100,100 > '" + log + "' 2>&1 & echo $! > '" + dir +
                 "/run.pid'")
                    .c_str());
    started.run = pid_t(std::atoi(read_all(dir + "/run.pid").c_str()));
    std::string ready;
    for (int i = 0; i < 3000 && ready.empty(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        std::string t = read_all(log);
        size_t at = t.find("ready 0x");
        if (at != std::string::npos && t.find('\n', at) != std::string::npos)
            ready = t.substr(at);
    }
    ASSERT_FALSE(ready.empty()) << read_all(log);
    // Stable keys for the characters beyond the keyboard map, so that xdotool does not
    // race the window's look-up by remapping a key for each press.
    int low = 0, high = 0;
    XDisplayKeycodes(d, &low, &high);
    KeySym syms[4] = {XK_udiaeresis, XK_ssharp, 0x1002713, 0x101F600};
    for (int k = 0; k < 4; ++k)
        XChangeKeyboardMapping(d, high - 3 + k, 1, &syms[k], 1);
    XSync(d, False);
    sh("sleep 0.3; xdotool mousemove 150 110 click 1");
    sh("xdotool key G r udiaeresis ssharp e space U2713 space U1F600 Return");
    const std::string typed = "Gr\xC3\xBC\xC3\x9F" "e \xE2\x9C\x93 \xF0\x9F\x98\x80";
    EXPECT_TRUE(wait_for_line(log, "ed commit \"" + typed + "\"")) << read_all(log);
    sh("xdotool key ctrl+a ctrl+c");
    EXPECT_EQ(clipboard_when(typed), typed);
    // The paste keys go only once xclip serves the new text.
    const std::string offered = "one\r\ntwo \xE2\x9C\x93";
    sh("printf 'one\\r\\ntwo \\342\\234\\223' | xclip -i -selection clipboard >/dev/null 2>&1");
    ASSERT_EQ(clipboard_when(offered), offered);
    sh("xdotool key ctrl+a ctrl+v Return");
    EXPECT_TRUE(wait_for_line(log, "ed commit \"one\\r\\ntwo \xE2\x9C\x93\"")) << read_all(log);
}

}  // namespace
