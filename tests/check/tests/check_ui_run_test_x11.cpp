// orvane-check ui-run on a private Xvfb server: the window's pixels against
// ui-snapshot and against the screen (import), input from xdotool, the clipboard
// against xclip, an XDND drop from a source played by the test itself, close requests,
// full screen, popups, the running-instance lookup and open-url. Skipped when Xvfb
// or the reference tools are missing.
#include "framework/core/sha512.h"
#include "tests/check/tests/run_check.h"

#include <gtest/gtest.h>
// Xlib after GoogleTest: its macros (None, Bool) would clash with GoogleTest's names.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/keysym.h>

#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <random>
#include <spawn.h>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

const std::string check_program = std::string(ORVANE_BIN_DIR) + "/orvane-check";

// How long a wait for an event of the run may take: generous, as a busy machine may be
// slow; a wait ends as soon as its event comes.
const int event_bound_ms = 30000;

bool have(const char* program)
{
    std::string path = std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin";
    std::stringstream ss(path);
    std::string dir;
    while (std::getline(ss, dir, ':'))
        if (!dir.empty() && access((dir + "/" + program).c_str(), X_OK) == 0)
            return true;
    return false;
}

pid_t spawn(const std::vector<std::string>& args, int out_fd = -1)
{
    std::vector<char*> argv;
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    if (out_fd >= 0)
        posix_spawn_file_actions_adddup2(&fa, out_fd, 1);
    pid_t pid = -1;
    if (posix_spawnp(&pid, argv[0], &fa, nullptr, argv.data(), environ) != 0)
        pid = -1;
    posix_spawn_file_actions_destroy(&fa);
    return pid;
}

// A shell command's standard output.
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

std::string read_bytes(const std::string& file)
{
    std::ifstream in(file, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

void write_bytes(const std::string& file, const std::string& bytes)
{
    std::ofstream out(file, std::ios::binary);
    out << bytes;
}

std::string sha512_hex16(const std::string& bytes)
{
    tessel::sha512 h;
    h.init();
    h.update(bytes.data(), int32_t(bytes.size()));
    h.finish();
    uint8_t d[tessel::sha512::digest_size];
    h.digest(d);
    char hex[17];
    for (int i = 0; i < 8; ++i)
        std::snprintf(hex + 2 * i, 3, "%02x", d[i]);
    return hex;
}

// The RGB samples of a PAM file written with alpha.
std::string pam_rgb(const std::string& pam)
{
    size_t end = pam.find("ENDHDR\n");
    if (end == std::string::npos)
        return {};
    std::string rgb;
    for (size_t i = end + 7; i + 3 < pam.size() + 1; i += 4)
        rgb.append(pam, i, 3);
    return rgb;
}

struct temp_dir {
    std::string path;
    temp_dir()
    {
        std::error_code ec;
        auto d = std::filesystem::temp_directory_path(ec) / ("orvane-ui-run-" + std::to_string(std::random_device{}()));
        std::filesystem::create_directories(d, ec);
        path = d.string();
    }
    ~temp_dir()
    {
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
    std::string file(const std::string& name) const { return path + "/" + name; }
};

// A running "orvane-check ui-run": its output lines as they come.
class ui_run {
public:
    explicit ui_run(const std::vector<std::string>& options)
    {
        int fds[2];
        if (pipe(fds) != 0)
            return;
        std::vector<std::string> args{check_program, "ui-run"};
        args.insert(args.end(), options.begin(), options.end());
        m_pid = spawn(args, fds[1]);
        close(fds[1]);
        m_reader = std::thread([this, fd = fds[0]] {
            char buffer[4096];
            ssize_t n;
            while ((n = read(fd, buffer, sizeof buffer)) > 0) {
                std::lock_guard<std::mutex> lock(m_lock);
                m_out.append(buffer, size_t(n));
                m_changed.notify_all();
            }
            close(fd);
            std::lock_guard<std::mutex> lock(m_lock);
            m_eof = true;
            m_changed.notify_all();
        });
        std::string first = wait_line_starting("ready 0x", event_bound_ms);
        if (!first.empty())
            handle = Window(std::strtoull(first.c_str() + 6, nullptr, 16));
    }
    ~ui_run()
    {
        if (m_pid > 0 && !m_reaped) {
            kill(m_pid, SIGKILL);
            waitpid(m_pid, nullptr, 0);
        }
        if (m_reader.joinable())
            m_reader.join();
    }
    std::vector<std::string> lines()
    {
        std::lock_guard<std::mutex> lock(m_lock);
        std::vector<std::string> out;
        std::stringstream ss(m_out);
        std::string l;
        while (std::getline(ss, l))
            out.push_back(l);
        return out;
    }
    // Waits until a line equal to `line` has come (after `after` lines); its index or -1.
    int wait_line(const std::string& line, int timeout_ms = event_bound_ms, int after = 0)
    {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
        for (;;) {
            std::vector<std::string> all = lines();
            for (int i = after; i < int(all.size()); ++i)
                if (all[size_t(i)] == line)
                    return i;
            std::unique_lock<std::mutex> lock(m_lock);
            if (m_eof || m_changed.wait_until(lock, deadline) == std::cv_status::timeout)
                break;
        }
        std::vector<std::string> all = lines();
        for (int i = after; i < int(all.size()); ++i)
            if (all[size_t(i)] == line)
                return i;
        return -1;
    }
    std::string wait_line_starting(const std::string& prefix, int timeout_ms)
    {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
        for (;;) {
            for (const std::string& l : lines())
                if (l.compare(0, prefix.size(), prefix) == 0)
                    return l;
            std::unique_lock<std::mutex> lock(m_lock);
            if (m_eof || m_changed.wait_until(lock, deadline) == std::cv_status::timeout)
                return {};
        }
    }
    // Waits until `line` has come at least n times; false after the timeout.
    bool wait_count(const std::string& line, int n, int timeout_ms = event_bound_ms)
    {
        std::unique_lock<std::mutex> lock(m_lock);
        m_changed.wait_for(lock, std::chrono::milliseconds(timeout_ms),
                           [&] { return m_eof || count_locked(line) >= n; });
        return count_locked(line) >= n;
    }
    int count(const std::string& line)
    {
        std::lock_guard<std::mutex> lock(m_lock);
        return count_locked(line);
    }
    // The exit status once the program ended (-1 after the timeout).
    int wait_exit(int timeout_ms = event_bound_ms)
    {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
        while (std::chrono::steady_clock::now() < deadline) {
            int status = 0;
            pid_t r = waitpid(m_pid, &status, WNOHANG);
            if (r == m_pid) {
                m_reaped = true;
                if (m_reader.joinable())
                    m_reader.join();
                return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return -1;
    }
    std::string text()
    {
        std::lock_guard<std::mutex> lock(m_lock);
        return m_out;
    }

    Window handle = 0;

private:
    int count_locked(const std::string& line) const
    {
        int n = 0;
        std::stringstream ss(m_out);
        for (std::string l; std::getline(ss, l);)
            n += l == line;
        return n;
    }

    pid_t m_pid = -1;
    bool m_reaped = false;
    std::thread m_reader;
    std::mutex m_lock;
    std::condition_variable m_changed;
    std::string m_out;
    bool m_eof = false;
};

class ui_run_x11 : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        if (!have("Xvfb") || !have("xdotool") || !have("xclip") || !have("import"))
            return;
        int fds[2];
        if (pipe(fds) != 0)
            return;
        s_server = spawn({"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0", "1280x800x24", "-nolisten", "tcp"});
        close(fds[1]);
        std::string number;
        char c;
        while (read(fds[0], &c, 1) == 1 && c != '\n')
            number += c;
        close(fds[0]);
        if (number.empty())
            return;
        setenv("DISPLAY", (":" + number).c_str(), 1);
        s_display = XOpenDisplay(nullptr);
    }
    static void TearDownTestSuite()
    {
        if (s_display)
            XCloseDisplay(s_display);
        s_display = nullptr;
        if (s_server > 0) {
            kill(s_server, SIGTERM);
            waitpid(s_server, nullptr, 0);
        }
        s_server = -1;
    }
    void SetUp() override
    {
        if (!s_display)
            GTEST_SKIP() << "Xvfb, xdotool, xclip or imagemagick is missing: no X11 window tests";
        // The pointer starts away from every window.
        sh("xdotool mousemove 1200 780");
    }

    // Asks the window to close as a window manager's close button does.
    static void send_delete(Window w)
    {
        XEvent e{};
        e.xclient.type = ClientMessage;
        e.xclient.window = w;
        e.xclient.message_type = XInternAtom(s_display, "WM_PROTOCOLS", False);
        e.xclient.format = 32;
        e.xclient.data.l[0] = long(XInternAtom(s_display, "WM_DELETE_WINDOW", False));
        e.xclient.data.l[1] = CurrentTime;
        XSendEvent(s_display, w, False, NoEventMask, &e);
        XFlush(s_display);
    }

    static void set_resources(const std::string& text)
    {
        Window root = DefaultRootWindow(s_display);
        Atom rm = XInternAtom(s_display, "RESOURCE_MANAGER", False);
        if (text.empty())
            XDeleteProperty(s_display, root, rm);
        else
            XChangeProperty(s_display, root, rm, XA_STRING, 8, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(text.data()), int(text.size()));
        XSync(s_display, False);
    }

    static std::string hex(Window w)
    {
        char b[32];
        std::snprintf(b, sizeof b, "0x%lx", w);
        return b;
    }

    static Display* s_display;
    static pid_t s_server;
    temp_dir dir;
};

Display* ui_run_x11::s_display = nullptr;
pid_t ui_run_x11::s_server = -1;

}  // namespace

TEST_F(ui_run_x11, pixels_equal_the_snapshot_and_the_screen_and_a_close_request_ends_the_run)
{
    std::string snap = dir.file("snap.pam"), dump = dir.file("run.pam"), shot = dir.file("shot.rgb");
    ASSERT_EQ(run_check("ui-snapshot probes '" + snap + "'").exit_code, 0);
    ui_run run({"probes", "--pos", "200,150", "--dump-on-exit", dump});
    ASSERT_NE(run.handle, 0u) << run.text();
    EXPECT_EQ(run.lines()[0].compare(0, 8, "ready 0x"), 0);
    EXPECT_GE(run.wait_line("opened main"), 1);
    std::string geometry = sh("xdotool getwindowgeometry " + hex(run.handle));
    EXPECT_NE(geometry.find("Position: 200,150"), std::string::npos) << geometry;
    EXPECT_NE(geometry.find("Geometry: 320x240"), std::string::npos) << geometry;
    sh("import -window " + hex(run.handle) + " -depth 8 'rgb:" + shot + "'");
    std::string expected = read_bytes(snap);
    EXPECT_EQ(read_bytes(shot), pam_rgb(expected));
    send_delete(run.handle);
    EXPECT_GE(run.wait_line("closed main"), 0);
    EXPECT_EQ(run.wait_exit(), 0);
    EXPECT_EQ(read_bytes(dump), expected);
}

// A window of at most 16 Ki pixels is presented through copies: its first picture and
// a part exposed again (rows narrower than the buffer's) show the buffer exactly.
TEST_F(ui_run_x11, a_small_window_and_an_exposed_part_of_it_show_the_buffer_exactly)
{
    std::string snap = dir.file("snap.pam"), shot = dir.file("shot.rgb");
    ASSERT_EQ(run_check("ui-snapshot probes '" + snap + "' --size 160x100").exit_code, 0);
    std::string expected = pam_rgb(read_bytes(snap));
    ui_run run({"probes", "--pos", "200,150", "--size", "160x100"});
    ASSERT_NE(run.handle, 0u) << run.text();
    auto screen = [&] {
        sh("import -window " + hex(run.handle) + " -depth 8 'rgb:" + shot + "'");
        return read_bytes(shot);
    };
    auto shows = [&](bool want) {
        bool equal = screen() == expected;
        for (int i = 0; i < 100 && equal != want; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            equal = screen() == expected;
        }
        return equal == want;
    };
    EXPECT_TRUE(shows(true));
    // A black window over the middle, then gone: the part it covered comes back.
    Window cover = XCreateSimpleWindow(s_display, DefaultRootWindow(s_display), 240, 170, 70, 50, 0, 0, 0);
    XSetWindowAttributes a{};
    a.override_redirect = True;
    XChangeWindowAttributes(s_display, cover, CWOverrideRedirect, &a);
    XMapRaised(s_display, cover);
    XSync(s_display, False);
    EXPECT_TRUE(shows(false));
    XDestroyWindow(s_display, cover);
    XSync(s_display, False);
    EXPECT_TRUE(shows(true));
    send_delete(run.handle);
    EXPECT_EQ(run.wait_exit(), 0);
}

TEST_F(ui_run_x11, xft_dpi_144_scales_the_client_size_and_the_picture)
{
    std::string snap = dir.file("snap.pam"), dump = dir.file("run.pam");
    ASSERT_EQ(run_check("ui-snapshot probes '" + snap + "' --dpi 144").exit_code, 0);
    set_resources("Xft.dpi:\t144\nXft.antialias:\t1\n");
    {
        ui_run run({"probes", "--dump-on-exit", dump});
        set_resources("");
        ASSERT_NE(run.handle, 0u) << run.text();
        EXPECT_GE(run.wait_line("dpi 1.5"), 0) << run.text();
        EXPECT_NE(sh("xdotool getwindowgeometry " + hex(run.handle)).find("Geometry: 480x360"), std::string::npos);
        send_delete(run.handle);
        EXPECT_EQ(run.wait_exit(), 0);
    }
    EXPECT_EQ(read_bytes(dump), read_bytes(snap));
}

TEST_F(ui_run_x11, mouse_input_follows_the_windows_rules)
{
    ui_run run({"probes", "--pos", "100,100"});
    ASSERT_NE(run.handle, 0u) << run.text();
    // "top" spans client x 4..316, y 4..44.
    sh("xdotool mousemove 150 110 click 1");
    int at = run.wait_line("top button 1 0");
    ASSERT_GE(at, 0) << run.text();
    EXPECT_GE(run.wait_line("top button 1 1"), 0);
    EXPECT_GE(run.wait_line("top focus"), 0);
    // A second press within 500 ms and 4 pixels is a double click; a third starts anew.
    sh("sleep 0.6; xdotool click --repeat 3 --delay 80 1");
    int dbl = run.wait_line("top button 1 2", event_bound_ms, at + 1);
    EXPECT_GT(dbl, at) << run.text();
    int third = run.wait_line("top button 1 1", event_bound_ms, dbl + 1);
    EXPECT_GT(third, dbl) << run.text();
    // A longer pause or a larger move: no double click.
    sh("sleep 0.6; xdotool click 1 sleep 0.6 click 1 mousemove 160 110 click 1 mousemove 150 110");
    // The last move's line comes after every press of the command.
    const int moved = run.wait_line("top move 60 33", event_bound_ms, third + 1);
    EXPECT_GE(run.wait_line("top move 50 33", event_bound_ms, moved + 1), 0) << run.text();
    int presses = 0, doubles = 0;
    for (const std::string& l : run.lines()) {
        presses += l == "top button 1 1";
        doubles += l == "top button 1 2";
    }
    EXPECT_EQ(doubles, 1) << run.text();
    EXPECT_EQ(presses, 6) << run.text();
    // Right and middle buttons, wheel notches both ways.
    sh("sleep 0.6; xdotool click 3 click 2 click 4 click 5");
    EXPECT_GE(run.wait_line("top button 2 1"), 0);
    EXPECT_GE(run.wait_line("top button 3 1"), 0);
    EXPECT_GE(run.wait_line("top wheel 1"), 0);
    EXPECT_GE(run.wait_line("top wheel -1"), 0);
    EXPECT_GE(run.wait_line("top steps -1"), 0);
    // Leaving the window.
    sh("xdotool mousemove 1000 700");
    EXPECT_GE(run.wait_line("top leave"), 0) << run.text();
    send_delete(run.handle);
    EXPECT_EQ(run.wait_exit(), 0);
}

TEST_F(ui_run_x11, keys_characters_and_shortcuts)
{
    ui_run run({"probes", "--pos", "100,100"});
    ASSERT_NE(run.handle, 0u) << run.text();
    sh("xdotool mousemove 150 110 click 1");
    ASSERT_GE(run.wait_line("top focus"), 0) << run.text();
    sh("xdotool key a key F5 key minus key Return key BackSpace key Tab key Escape key Delete key KP_Home key Up");
    struct expect {
        const char* line;
    } wanted[] = {{"top key 65 1"}, {"top char 97"},  {"top key 65 0"},  {"top key 116 1"}, {"top key 45 1"},
                  {"top char 45"},  {"top key 13 1"}, {"top char 13"},   {"top key 8 1"},   {"top char 8"},
                  {"top key 9 1"},  {"top char 9"},   {"top key 27 1"},  {"top char 27"},   {"top key 99 1"},
                  {"top key 96 1"}, {"top key 14 1"}, {"top key 14 0"}};
    int last = 0;
    for (const expect& e : wanted) {
        int i = run.wait_line(e.line, event_bound_ms, last);
        EXPECT_GE(i, last) << e.line << "\n" << run.text();
        if (i >= 0)
            last = i;
    }
    EXPECT_EQ(run.count("top char 127"), 0);
    // Keypad keys follow Num Lock.
    sh("xdotool key Num_Lock key KP_Home key Num_Lock");
    EXPECT_GE(run.wait_line("top key 131 1"), 0) << run.text();
    // Characters beyond ASCII, and one event for a character beyond U+FFFF.
    // xdotool binds a spare key to a character for the moment of one key press, racing
    // the client's look-up: the keys get stable places in the map first.
    int low = 0, high = 0;
    XDisplayKeycodes(s_display, &low, &high);
    KeySym syms[3] = {XK_eacute, 0x10020AC, 0x101F600};
    XChangeKeyboardMapping(s_display, high - 3, 1, syms, 3);
    XSync(s_display, False);
    sh("sleep 0.2; xdotool key eacute key U20AC key U1F600");
    EXPECT_GE(run.wait_line("top char 233"), 0) << run.text();
    EXPECT_GE(run.wait_line("top char 8364"), 0);
    EXPECT_GE(run.wait_line("top char 128512"), 0);
    EXPECT_EQ(run.count("top char 55357"), 0);
    // Ctrl+P is the scene's command: its press goes to the command, its release to the widget.
    sh("xdotool key ctrl+p");
    EXPECT_GE(run.wait_line("top key 80 0"), 0) << run.text();
    EXPECT_EQ(run.count("top key 80 1"), 0) << run.text();
    send_delete(run.handle);
    EXPECT_EQ(run.wait_exit(), 0);
}

TEST_F(ui_run_x11, a_refusing_close_handler_keeps_the_window)
{
    // The run ends by its own clock only: long enough for the close request to be
    // handled first on a busy machine.
    ui_run run({"probes", "--refuse-close", "--exit-after", "6000"});
    ASSERT_NE(run.handle, 0u) << run.text();
    send_delete(run.handle);
    EXPECT_GE(run.wait_line("close-request main"), 0) << run.text();
    EXPECT_EQ(run.wait_exit(), 0);
    EXPECT_EQ(run.count("closed main"), 0) << run.text();
}

namespace {

// A probe strip at the top of the window that copies, pastes, goes full screen (F11)
// and opens a popup (F8).
std::string tools_scene(const std::string& copy_file)
{
    return R"({"size": [320, 240], "root": {"type": "layout", "name": "root", "orient": "v", "stack_from_top": true,
      "children": [ {"type": "probe", "name": "a", "size": "px:40", "fill": "0xff4080c0", "focus_on_click": true,
                     "copy_file": ")" + copy_file + R"(", "fullscreen_key": true, "popup_key": true} ] } })";
}

// 300 KB of text with CR LF line ends and characters beyond ASCII.
std::string big_text()
{
    std::string t;
    for (int i = 0; t.size() < 300000; ++i)
        t += "line " + std::to_string(i) + " \xC3\xA9t\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80\r\n";
    return t;
}

}  // namespace

TEST_F(ui_run_x11, the_clipboard_against_xclip)
{
    std::string text = big_text(), copy = dir.file("copy.txt"), scene = dir.file("scene.json");
    write_bytes(copy, text);
    write_bytes(scene, tools_scene(copy));
    ui_run run({scene, "--pos", "100,100"});
    ASSERT_NE(run.handle, 0u) << run.text();
    sh("xdotool mousemove 150 110 click 1");
    ASSERT_GE(run.wait_line("a focus"), 0) << run.text();
    sh("xdotool key ctrl+c");
    ASSERT_GE(run.wait_line("a key 67 1"), 0);
    // A large text goes out in INCR pieces; xclip joins them.
    EXPECT_EQ(sh("timeout 10 xclip -o -selection clipboard"), text);
    std::string targets = sh("timeout 10 xclip -o -selection clipboard -t TARGETS");
    EXPECT_NE(targets.find("UTF8_STRING"), std::string::npos) << targets;
    // Texts offered by xclip paste unchanged, small and large.
    std::string small = "a\r\nb \xC3\xA9\xE2\x82\xAC";
    std::string offered[2] = {small, text.substr(0, 200000) + "end"};
    int after = 0;
    for (const std::string& o : offered) {
        write_bytes(dir.file("offer.txt"), o);
        // xclip goes into the background before it owns the selection: the paste key
        // goes once the clipboard reads back as the offer.
        sh("xclip -i -selection clipboard '" + dir.file("offer.txt") + "' >/dev/null 2>&1");
        for (int i = 0; i < 200 && sh("timeout 10 xclip -o -selection clipboard") != o; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        sh("xdotool key ctrl+v");
        std::string line = "a paste " + std::to_string(o.size()) + " " + sha512_hex16(o);
        int at = run.wait_line(line, 5000, after);
        EXPECT_GE(at, 0) << line << "\n" << run.text().substr(run.text().size() > 2000 ? run.text().size() - 2000 : 0);
        if (at >= 0)
            after = at + 1;
    }
    send_delete(run.handle);
    EXPECT_EQ(run.wait_exit(), 0);
}

TEST_F(ui_run_x11, full_screen_covers_the_screen_and_leaving_restores_the_geometry)
{
    std::string scene = dir.file("scene.json");
    write_bytes(scene, tools_scene("/dev/null"));
    ui_run run({scene, "--pos", "100,100"});
    ASSERT_NE(run.handle, 0u) << run.text();
    sh("xdotool mousemove 150 110 click 1");
    ASSERT_GE(run.wait_line("a focus"), 0) << run.text();
    sh("xdotool key F11");
    EXPECT_GE(run.wait_line("a fullscreen 1"), 0) << run.text();
    EXPECT_GE(run.wait_line("resize 1280 800"), 0) << run.text();
    std::string g = sh("xdotool getwindowgeometry " + hex(run.handle));
    EXPECT_NE(g.find("Position: 0,0"), std::string::npos) << g;
    EXPECT_NE(g.find("Geometry: 1280x800"), std::string::npos) << g;
    sh("xdotool key F11");
    EXPECT_GE(run.wait_line("a fullscreen 0"), 0) << run.text();
    EXPECT_GE(run.wait_line("resize 320 240"), 0) << run.text();
    g = sh("xdotool getwindowgeometry " + hex(run.handle));
    EXPECT_NE(g.find("Position: 100,100"), std::string::npos) << g;
    EXPECT_NE(g.find("Geometry: 320x240"), std::string::npos) << g;
    send_delete(run.handle);
    EXPECT_EQ(run.wait_exit(), 0);
}

TEST_F(ui_run_x11, a_popup_opens_below_its_probe_and_closes_on_a_click_outside_the_program)
{
    std::string scene = dir.file("scene.json");
    write_bytes(scene, tools_scene("/dev/null"));
    ui_run run({scene, "--pos", "100,100"});
    ASSERT_NE(run.handle, 0u) << run.text();
    sh("xdotool mousemove 150 110 click 1");
    ASSERT_GE(run.wait_line("a focus"), 0) << run.text();
    sh("xdotool key F8");
    ASSERT_GE(run.wait_line("opened popup"), 0) << run.text();
    std::string id = sh("xdotool search --name '^popup$' | head -1");
    std::string g = sh("xdotool getwindowgeometry " + id);
    EXPECT_NE(g.find("Position: 100,140"), std::string::npos) << g;
    EXPECT_NE(g.find("Geometry: 120x80"), std::string::npos) << g;
    // A press inside the program leaves it open; one outside closes it.
    sh("xdotool mousemove 300 300 click 1 sleep 0.2");
    EXPECT_EQ(run.count("closed popup"), 0) << run.text();
    sh("xdotool mousemove 1000 700 click 1");
    EXPECT_GE(run.wait_line("closed popup"), 0) << run.text();
    // Many rounds: every popup opened is closed, nothing else breaks.
    // ORVANE_POPUP_ROUNDS=1000 for the long run (under the sanitizers).
    int rounds = std::getenv("ORVANE_POPUP_ROUNDS") ? std::atoi(std::getenv("ORVANE_POPUP_ROUNDS")) : 50;
    // Each step waits for the program: a click sent before the popup is open (or a key
    // before it has closed) would go elsewhere on a slow machine.
    auto tail = [&run] {
        const std::string text = run.text();
        return text.substr(text.size() > 3000 ? text.size() - 3000 : 0);
    };
    for (int i = 1; i <= rounds; ++i) {
        sh("xdotool mousemove 150 110 key F8");
        ASSERT_TRUE(run.wait_count("opened popup", i + 1)) << "round " << i << "\n" << tail();
        sh("xdotool mousemove 1000 700 click 1");
        ASSERT_TRUE(run.wait_count("closed popup", i + 1)) << "round " << i << "\n" << tail();
    }
    EXPECT_EQ(run.count("opened popup"), rounds + 1) << tail();
    EXPECT_EQ(run.count("a unfocus"), 0) << tail();
    send_delete(run.handle);
    EXPECT_EQ(run.wait_exit(), 0);
}

namespace {

struct shown_popup {
    Window id;
    int x, y, width, height;
};

// The mapped override-redirect windows on the screen: the open popups.
std::vector<shown_popup> shown_popups(Display* d)
{
    std::vector<shown_popup> out;
    Window root_return, parent;
    Window* children = nullptr;
    unsigned n = 0;
    if (!XQueryTree(d, DefaultRootWindow(d), &root_return, &parent, &children, &n))
        return out;
    for (unsigned i = 0; i < n; ++i) {
        XWindowAttributes a;
        if (XGetWindowAttributes(d, children[i], &a) && a.override_redirect && a.map_state == IsViewable)
            out.push_back({children[i], a.x, a.y, a.width, a.height});
    }
    if (children)
        XFree(children);
    return out;
}

// The numbers after "KEY=" on the dump line of the widget NAME (separated by ',' or ':').
std::vector<int> dump_numbers(const std::string& dump, const std::string& name, const std::string& key)
{
    std::stringstream ss(dump);
    std::string line;
    std::vector<int> out;
    while (std::getline(ss, line)) {
        size_t start = line.find_first_not_of(' ');
        if (start == std::string::npos || line.compare(start, name.size() + 1, name + " ") != 0)
            continue;
        size_t at = line.find(" " + key + "=");
        if (at == std::string::npos)
            return out;
        const char* p = line.c_str() + at + key.size() + 2;
        while (*p && *p != ' ') {
            char* end = nullptr;
            out.push_back(int(std::strtol(p, &end, 10)));
            if (end == p)
                break;
            p = *end == ',' || *end == ':' ? end + 1 : end;
        }
        return out;
    }
    return out;
}

}  // namespace

// The built-in widgets scene: a combo box's drop-down and the menu bar's menus open as
// override-redirect windows just below the field and the title, show on the screen,
// follow the pointer across the bar, and close on a choice, on a press elsewhere in the
// program and on a press outside it.
TEST_F(ui_run_x11, drop_downs_and_menus_open_at_their_place_and_close_on_outside_presses)
{
    std::string dump_file = dir.file("widgets.dump");
    std::string snapshot = "ui-snapshot widgets '" + dir.file("widgets.pam") + "' --dump '" + dump_file + "'";
    ASSERT_EQ(run_check(snapshot).exit_code, 0);
    std::string dump = read_bytes(dump_file);
    std::vector<int> size = dump_numbers(dump, "window main", "size"), combo = dump_numbers(dump, "combo", "rect"),
                     bar = dump_numbers(dump, "menu", "rect"), titles = dump_numbers(dump, "menu", "titles"),
                     button = dump_numbers(dump, "plain", "rect");
    ASSERT_EQ(size.size(), 2u) << dump;
    ASSERT_EQ(combo.size(), 4u) << dump;
    ASSERT_EQ(bar.size(), 4u) << dump;
    ASSERT_GE(titles.size(), 4u) << dump;
    ASSERT_EQ(button.size(), 4u) << dump;
    // Window coordinates run up from the bottom row; the screen's run down.
    const int left = 100, top = 100;
    auto sx = [&](int x) { return left + x; };
    auto sy = [&](int y_up) { return top + size[1] - y_up; };
    auto click = [](int x, int y) {
        sh("xdotool mousemove " + std::to_string(x) + " " + std::to_string(y) + " click 1");
    };
    ui_run run({"widgets", "--pos", "100,100"});
    ASSERT_NE(run.handle, 0u) << run.text();
    auto wait_count = [&](const std::string& line, int n) {
        for (int t = 0; t < event_bound_ms / 10 && run.count(line) < n; ++t)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return run.count(line) == n;
    };
    auto wait_shown = [&](size_t n) {
        std::vector<shown_popup> p = shown_popups(s_display);
        for (int t = 0; t < event_bound_ms / 10 && p.size() != n; ++t) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            p = shown_popups(s_display);
        }
        return p;
    };
    // What the screen shows where the popup lies is the popup's own picture, and that
    // picture is more than a blank.
    auto expect_on_screen = [&](const shown_popup& p) {
        std::string own = dir.file("own.rgb"), screen = dir.file("screen.rgb");
        sh("import -window " + hex(p.id) + " -depth 8 'rgb:" + own + "'");
        sh("import -window root -crop " + std::to_string(p.width) + "x" + std::to_string(p.height) + "+" +
           std::to_string(p.x) + "+" + std::to_string(p.y) + " -depth 8 'rgb:" + screen + "'");
        std::string a = read_bytes(own), b = read_bytes(screen);
        EXPECT_EQ(a.size(), size_t(p.width) * size_t(p.height) * 3);
        EXPECT_TRUE(a == b) << "the screen does not show the popup at " << p.x << "," << p.y;
        bool varied = false;
        for (size_t i = 3; i + 3 <= a.size() && !varied; i += 3)
            varied = a.compare(i, 3, a, 0, 3) != 0;
        EXPECT_TRUE(varied) << "a blank popup";
    };

    // The drop-down: below the field, as wide as it; a choice closes it.
    click(sx((combo[0] + combo[2]) / 2), sy((combo[1] + combo[3]) / 2));
    ASSERT_TRUE(wait_count("opened combo.popup", 1)) << run.text();
    std::vector<shown_popup> shown = wait_shown(1);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].x, sx(combo[0]));
    EXPECT_EQ(shown[0].y, sy(combo[1]));
    EXPECT_EQ(shown[0].width, combo[2] - combo[0]);
    expect_on_screen(shown[0]);
    click(shown[0].x + shown[0].width / 2, shown[0].y + shown[0].height - 4);
    EXPECT_TRUE(wait_count("combo change 3", 1)) << run.text();
    EXPECT_TRUE(wait_count("closed combo.popup", 1)) << run.text();
    EXPECT_EQ(wait_shown(0).size(), 0u);
    // A press elsewhere in the program, then one outside it, each close it unchanged.
    for (int round = 2; round <= 3; ++round) {
        click(sx((combo[0] + combo[2]) / 2), sy((combo[1] + combo[3]) / 2));
        ASSERT_TRUE(wait_count("opened combo.popup", round)) << run.text();
        ASSERT_EQ(wait_shown(1).size(), 1u);
        if (round == 2)
            click(sx(40), sy(size[1] / 2));
        else
            click(1000, 700);
        EXPECT_TRUE(wait_count("closed combo.popup", round)) << run.text();
        EXPECT_EQ(wait_shown(0).size(), 0u);
    }
    EXPECT_EQ(run.count("combo change 3"), 1);

    // A menu below its title; moving along the bar switches menus; a press in the
    // program outside the menu closes it without running a command.
    int bar_y = sy((bar[1] + bar[3]) / 2);
    click(sx(bar[0] + (titles[0] + titles[1]) / 2), bar_y);
    ASSERT_TRUE(wait_count("opened menu.popup", 1)) << run.text();
    shown = wait_shown(1);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].x, sx(bar[0] + titles[0]));
    EXPECT_EQ(shown[0].y, sy(bar[1]));
    expect_on_screen(shown[0]);
    for (int x = (titles[0] + titles[1]) / 2; x <= (titles[2] + titles[3]) / 2; x += 8)
        sh("xdotool mousemove " + std::to_string(sx(bar[0] + x)) + " " + std::to_string(bar_y));
    EXPECT_TRUE(wait_count("menu open 1", 1)) << run.text();
    EXPECT_TRUE(wait_count("opened menu.popup", 2)) << run.text();
    EXPECT_TRUE(wait_count("closed menu.popup", 1)) << run.text();
    shown = wait_shown(1);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].x, sx(bar[0] + titles[2]));
    expect_on_screen(shown[0]);
    click(sx(40), sy(size[1] / 2));
    EXPECT_TRUE(wait_count("closed menu.popup", 2)) << run.text();
    EXPECT_EQ(wait_shown(0).size(), 0u);
    // A click on an item runs its command; a press outside the program closes the menu.
    click(sx(bar[0] + (titles[0] + titles[1]) / 2), bar_y);
    ASSERT_TRUE(wait_count("opened menu.popup", 3)) << run.text();
    shown = wait_shown(1);
    ASSERT_EQ(shown.size(), 1u);
    click(shown[0].x + 20, shown[0].y + 10);
    EXPECT_TRUE(wait_count("command cm_new", 1)) << run.text();
    EXPECT_TRUE(wait_count("closed menu.popup", 3)) << run.text();
    click(sx(bar[0] + (titles[0] + titles[1]) / 2), bar_y);
    ASSERT_TRUE(wait_count("opened menu.popup", 4)) << run.text();
    ASSERT_EQ(wait_shown(1).size(), 1u);
    click(1000, 700);
    EXPECT_TRUE(wait_count("closed menu.popup", 4)) << run.text();
    EXPECT_EQ(wait_shown(0).size(), 0u);
    // Nothing grabs the pointer any more: a button of the main window takes a click.
    click(sx((button[0] + button[2]) / 2), sy((button[1] + button[3]) / 2));
    EXPECT_TRUE(wait_count("plain click", 1)) << run.text();
    int commands = 0;
    for (const std::string& l : run.lines())
        commands += l.compare(0, 8, "command ") == 0;
    EXPECT_EQ(commands, 1) << run.text();
    send_delete(run.handle);
    EXPECT_EQ(run.wait_exit(), 0);
}

TEST_F(ui_run_x11, running_instances_are_found_by_class_and_exact_title)
{
    ui_run run({"probes", "--title", "orvane test \xC3\xA9"});
    ui_run hidden({"probes", "--title", "no cursor", "--no-cursor"});
    ASSERT_NE(run.handle, 0u) << run.text();
    ASSERT_NE(hidden.handle, 0u) << hidden.text();
    EXPECT_EQ(run_check("find-instance 'orvane test \xC3\xA9'").out, "found\n");
    EXPECT_EQ(run_check("find-instance 'orvane test'").out, "not found\n");
    EXPECT_EQ(run_check("find-instance 'orvane test \xC3\xA9 2'").out, "not found\n");
    EXPECT_EQ(run_check("find-instance 'no cursor'").out, "not found\n");
    send_delete(run.handle);
    send_delete(hidden.handle);
    EXPECT_EQ(run.wait_exit(), 0);
    EXPECT_EQ(hidden.wait_exit(), 0);
    EXPECT_EQ(run_check("find-instance 'orvane test \xC3\xA9'").out, "not found\n");
}

TEST_F(ui_run_x11, open_url_gives_xdg_open_the_url_as_its_only_argument)
{
    std::string out = dir.file("args.txt");
    write_bytes(dir.file("xdg-open"), "#!/bin/sh\nprintf '%s\\n' \"$#\" \"$@\" > '" + out + "'\n");
    chmod(dir.file("xdg-open").c_str(), 0755);
    std::string old_path = std::getenv("PATH") ? std::getenv("PATH") : "";
    setenv("PATH", (dir.path + ":" + old_path).c_str(), 1);
    std::string url = "https://example.org/a b?x=1&y=$(touch " + dir.file("pwned") + ");'\"|";
    check_result r = run_check("open-url '" + std::string("https://example.org/a b?x=1&y=$(touch ") + dir.file("pwned") +
                               ");'\\''\"|'");
    setenv("PATH", old_path.c_str(), 1);
    EXPECT_EQ(r.out, "true\n");
    for (int t = 0; t < event_bound_ms / 20 && read_bytes(out).empty(); ++t)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(read_bytes(out), "1\n" + url + "\n");
    EXPECT_FALSE(std::filesystem::exists(dir.file("pwned")));
}

TEST_F(ui_run_x11, dropped_files_arrive_as_decoded_paths)
{
    ui_run run({"probes", "--pos", "100,100"});
    ASSERT_NE(run.handle, 0u) << run.text();
    Display* d = s_display;
    auto atom = [d](const char* n) { return XInternAtom(d, n, False); };
    Window source = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 1, 1, 0, 0, 0);
    Atom selection = atom("XdndSelection"), uri_list = atom("text/uri-list"), copy = atom("XdndActionCopy");
    XSetSelectionOwner(d, selection, source, CurrentTime);
    auto send = [&](const char* type, long l1, long l2, long l3, long l4) {
        XEvent e{};
        e.xclient.type = ClientMessage;
        e.xclient.window = run.handle;
        e.xclient.message_type = atom(type);
        e.xclient.format = 32;
        e.xclient.data.l[0] = long(source);
        e.xclient.data.l[1] = l1;
        e.xclient.data.l[2] = l2;
        e.xclient.data.l[3] = l3;
        e.xclient.data.l[4] = l4;
        XSendEvent(d, run.handle, False, NoEventMask, &e);
        XFlush(d);
    };
    // Waits for an event of the source window matching `want`.
    auto wait = [d](XEvent& e, auto want) {
        for (int t = 0; t < event_bound_ms / 10; ++t) {
            while (XPending(d)) {
                XNextEvent(d, &e);
                if (want(e))
                    return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    };
    send("XdndEnter", 5L << 24, long(uri_list), 0, 0);
    send("XdndPosition", 0, (150L << 16) | 150L, CurrentTime, long(copy));
    XEvent e;
    ASSERT_TRUE(wait(e, [&](XEvent& x) { return x.type == ClientMessage && x.xclient.message_type == atom("XdndStatus"); }));
    EXPECT_EQ(e.xclient.data.l[1] & 1, 1);
    send("XdndDrop", 0, CurrentTime, 0, 0);
    ASSERT_TRUE(wait(e, [](XEvent& x) { return x.type == SelectionRequest; }));
    std::string list = "file:///tmp/a%20b.txt\r\n# a comment\r\nfile:///tmp/%C3%A9%25.txt\r\nhttp://example.org/x\r\n"
                       "file://elsewhere/z.txt\r\nfile://localhost/tmp/c.txt\r\n";
    XSelectionRequestEvent& req = e.xselectionrequest;
    XChangeProperty(d, req.requestor, req.property, uri_list, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(list.data()), int(list.size()));
    XEvent n{};
    n.xselection.type = SelectionNotify;
    n.xselection.requestor = req.requestor;
    n.xselection.selection = req.selection;
    n.xselection.target = req.target;
    n.xselection.property = req.property;
    n.xselection.time = req.time;
    XSendEvent(d, req.requestor, False, NoEventMask, &n);
    XFlush(d);
    ASSERT_TRUE(wait(e, [&](XEvent& x) { return x.type == ClientMessage && x.xclient.message_type == atom("XdndFinished"); }));
    EXPECT_EQ(e.xclient.data.l[1] & 1, 1);
    EXPECT_GE(run.wait_line("drop \"/tmp/a b.txt\" \"/tmp/\xC3\xA9%.txt\" \"/tmp/c.txt\""), 0) << run.text();
    XDestroyWindow(d, source);
    XFlush(d);
    send_delete(run.handle);
    EXPECT_EQ(run.wait_exit(), 0);
}

TEST_F(ui_run_x11, under_a_window_manager)
{
    if (!have("openbox"))
        GTEST_SKIP() << "openbox is missing";
    pid_t wm = spawn({"openbox", "--sm-disable"});
    ASSERT_GT(wm, 0);
    // The manager announces itself on the root window.
    for (int t = 0; t < 200 && sh("xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null").find("window id") == std::string::npos;
         ++t)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    std::string snap = dir.file("snap.pam"), dump = dir.file("run.pam"), scene = dir.file("scene.json");
    write_bytes(scene, tools_scene("/dev/null"));
    ASSERT_EQ(run_check("ui-snapshot '" + scene + "' '" + snap + "'").exit_code, 0);
    {
        ui_run run({scene, "--pos", "200,150", "--dump-on-exit", dump});
        ASSERT_NE(run.handle, 0u) << run.text();
        // The manager places the window in its own time: its geometry as xwininfo gives
        // it (xdotool counts the frame's offset twice under a reparenting manager), read
        // again until it holds every part or the bound is up.
        auto geometry_when = [&](std::initializer_list<const char*> parts) {
            std::string g;
            for (int t = 0; t < event_bound_ms / 20; ++t) {
                g = sh("xwininfo -id " + hex(run.handle));
                bool all = true;
                for (const char* part : parts)
                    all = all && g.find(part) != std::string::npos;
                if (all)
                    break;
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
            return g;
        };
        std::string g = geometry_when({"Absolute upper-left X:  200\n", "Absolute upper-left Y:  150\n", "Width: 320\n"});
        EXPECT_NE(g.find("Absolute upper-left X:  200\n"), std::string::npos) << g;
        EXPECT_NE(g.find("Absolute upper-left Y:  150\n"), std::string::npos) << g;
        EXPECT_NE(g.find("Width: 320\n"), std::string::npos) << g;
        // The first paint may come after the placing: the picture is taken until it
        // shows the scene or the bound is up.
        std::string shot = dir.file("shot.rgb");
        const std::string want = pam_rgb(read_bytes(snap));
        std::string seen;
        for (int t = 0; t < event_bound_ms / 50 && seen != want; ++t) {
            if (t > 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            sh("import -window " + hex(run.handle) + " -depth 8 'rgb:" + shot + "'");
            seen = read_bytes(shot);
        }
        EXPECT_EQ(seen, want);
        sh("xdotool mousemove 250 170 click 1");
        ASSERT_GE(run.wait_line("a focus"), 0) << run.text();
        sh("xdotool key F11");
        EXPECT_GE(run.wait_line("resize 1280 800"), 0) << run.text();
        sh("xdotool key F11");
        EXPECT_GE(run.wait_line("resize 320 240"), 0) << run.text();
        g = geometry_when({"Absolute upper-left X:  200\n", "Absolute upper-left Y:  150\n"});
        EXPECT_NE(g.find("Absolute upper-left X:  200\n"), std::string::npos) << g;
        EXPECT_NE(g.find("Absolute upper-left Y:  150\n"), std::string::npos) << g;
        send_delete(run.handle);
        EXPECT_EQ(run.wait_exit(), 0);
    }
    EXPECT_EQ(read_bytes(dump), read_bytes(snap));
    kill(wm, SIGTERM);
    waitpid(wm, nullptr, 0);
}
