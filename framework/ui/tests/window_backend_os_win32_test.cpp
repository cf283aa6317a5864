// The Win32 window layer driven by real window messages (under Wine with the null
// graphics driver in CI): mouse, keys, characters, the clipboard, full screen and
// dropped files reach the window and its widgets as the portable layer defines them,
// and the same actions done through the null backend give the same events.
#include "framework/ui/command.h"
#include "framework/ui/edit.h"
#include "framework/ui/key_codes.h"
#include "framework/ui/layout.h"
#include "framework/ui/tests/ui_fixture.h"

#include <windows.h>
#include <shellapi.h>
#include <shlobj.h>

#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

using namespace tessel;
using ui_test::recorder;

namespace {

// One user action, said once and done either through window messages or through the
// null backend's calls.
struct action {
    enum kind_t : uint8_t { move, leave, frame_move, button, wheel, key, character, capture, release };
    kind_t kind;
    int32_t a = 0;     // x; button 1-3; wheel delta (120 a notch); virtual key; UTF-16 unit
    int32_t b = 0;     // y (client, down); button state 0, 1 or 2 (double click); key pressed
    int32_t code = 0;  // key: the toolkit's key code (what the null backend is given)
    bool extended = false;  // key: the extended-key bit (the right Alt of AltGr)
};

action move_to(int32_t x, int32_t y) { return action{action::move, x, y}; }
action leave() { return action{action::leave}; }
// Onto the window's frame: the client area is left.
action frame_move() { return action{action::frame_move}; }
// Widget a takes the mouse capture, or gives it back.
action capture() { return action{action::capture}; }
action release() { return action{action::release}; }
action button(int32_t b, int32_t state) { return action{action::button, b, state}; }
action wheel(int32_t delta) { return action{action::wheel, delta}; }
action key(int32_t vk, int32_t code, bool pressed, bool extended = false)
{
    return action{action::key, vk, pressed ? 1 : 0, code, extended};
}
action character(int32_t unit) { return action{action::character, unit}; }

// The lParam of a key message as a keyboard driver fills it.
LPARAM key_lparam(int32_t vk, bool pressed, bool extended)
{
    UINT scan = MapVirtualKeyW(UINT(vk), MAPVK_VK_TO_VSC);
    uint32_t l = 1 | (scan & 0xFF) << 16;
    if (extended)
        l |= 1u << 24;
    if (!pressed)
        l |= 3u << 30;
    return LPARAM(l);
}

void send_message(HWND h, const action& x)
{
    switch (x.kind) {
    case action::move: SendMessageW(h, WM_MOUSEMOVE, 0, MAKELPARAM(x.a, x.b)); break;
    case action::leave: SendMessageW(h, WM_MOUSELEAVE, 0, 0); break;
    case action::frame_move: SendMessageW(h, WM_NCMOUSEMOVE, HTCAPTION, 0); break;
    case action::button: {
        static const UINT down[3] = {WM_LBUTTONDOWN, WM_RBUTTONDOWN, WM_MBUTTONDOWN};
        static const UINT up[3] = {WM_LBUTTONUP, WM_RBUTTONUP, WM_MBUTTONUP};
        static const UINT dbl[3] = {WM_LBUTTONDBLCLK, WM_RBUTTONDBLCLK, WM_MBUTTONDBLCLK};
        const UINT* m = x.b == 1 ? down : x.b == 2 ? dbl : up;
        SendMessageW(h, m[x.a - 1], 0, 0);
        break;
    }
    case action::wheel: SendMessageW(h, WM_MOUSEWHEEL, WPARAM(uint32_t(uint16_t(int16_t(x.a))) << 16), 0); break;
    case action::key:
        SendMessageW(h, x.b ? WM_KEYDOWN : WM_KEYUP, WPARAM(x.a), key_lparam(x.a, x.b != 0, x.extended));
        break;
    case action::character: SendMessageW(h, WM_CHAR, WPARAM(x.a), 1); break;
    default: break;
    }
}

void do_on_null(null_window_backend& backend, window* w, const action& x)
{
    switch (x.kind) {
    case action::move: backend.mouse_move(w, x.a, x.b); break;
    case action::leave:
    case action::frame_move: backend.mouse_leave(); break;
    case action::button: backend.mouse_button(w, x.a, uint8_t(x.b)); break;
    case action::wheel: backend.mouse_wheel(w, float(x.a) / 120.0f); break;
    case action::key: backend.key(x.code, x.b != 0); break;
    case action::character: backend.character(x.a); break;
    default: break;
    }
}

// A 200 x 100 main window at (100, 100) holding two recorders side by side (a over
// x 0-99, b over 100-199), a focused; a Ctrl+S command logs "run cm_save".
struct recorded_window {
    recorded_window(app_base& app, std::vector<std::string>& log)
    {
        layout_params p;
        root = layout::horizontal(p);
        a = make_ref<recorder>(&log, "a");
        b = make_ref<recorder>(&log, "b");
        root->add(a.get(), size_weight(1));
        root->add(b.get(), size_weight(1));
        window_desc d;
        d.app = &app;
        d.title = "win32 input";
        d.x = 100;
        d.y = 100;
        d.width = 200;
        d.height = 100;
        d.back_buffer = 1;
        d.background = 0xffffffffu;
        d.root = root.get();
        d.main_window = 1;
        d.accept_files = 1;
        win = window::create(d);
        if (!win)
            return;
        win->drop_handler = delegate<void(array<string>&)>([&log](array<string>& paths) {
            std::string line = "dropped";
            for (const string& s : paths)
                line += std::string(" [") + s.c_str() + "]";
            log.push_back(line);
        });
        command c;
        c.id = "cm_save";
        c.shortcut = "Ctrl-S";
        c.execute = delegate<void()>([&log] { log.push_back("run cm_save"); });
        app.add_command(c);
        a->set_focus();
        app.frame(0.01f);
    }
    HWND handle() const { return win ? static_cast<HWND>(win->native_handle()) : nullptr; }

    strong_ref<layout> root;
    strong_ref<recorder> a, b;
    window* win = nullptr;
};

enum class driven_by { null_backend, window_messages };

// What the widgets saw of the actions, with a frame at the end (shortcuts run then).
std::vector<std::string> play(driven_by how, const std::vector<action>& actions)
{
    std::vector<std::string> log;
    null_window_backend null;
    app_base app(nullptr, how == driven_by::null_backend ? static_cast<window_backend*>(&null) : os_window_backend());
    recorded_window s(app, log);
    if (!s.win)
        return {"no window"};
    log.clear();
    for (const action& x : actions) {
        if (x.kind == action::capture)
            s.a->capture_mouse();
        else if (x.kind == action::release)
            s.a->release_mouse();
        else if (how == driven_by::null_backend)
            do_on_null(null, s.win, x);
        else
            send_message(s.handle(), x);
    }
    app.frame(0.01f);
    std::vector<std::string> seen = log;
    s.win->send_close();
    return seen;
}

std::wstring wide(const std::string& utf8)
{
    int n = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), int(utf8.size()), nullptr, 0);
    std::wstring out(size_t(n > 0 ? n : 0), L'\0');
    if (n > 0)
        MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), int(utf8.size()), out.data(), n);
    return out;
}

}  // namespace

TEST(win32_window_input, mouse_messages_give_the_null_backends_events)
{
    std::vector<action> actions = {
        move_to(10, 10),  move_to(11, 10),  button(1, 1),   button(1, 0),   button(1, 2),  button(1, 0),
        wheel(48),        wheel(48),        wheel(48),      wheel(-240),    move_to(150, 10), button(2, 1),
        button(2, 0),     button(3, 1),     button(3, 0),   button(3, 2),   button(3, 0),  leave(),
        move_to(150, 99), leave(),
        // A capturing widget gets moves outside the client area, with signed coordinates.
        move_to(10, 10),  capture(),        move_to(-20, 120), move_to(150, 10), button(1, 0), release(),
        move_to(150, 11), frame_move(),
    };
    std::vector<std::string> got = play(driven_by::window_messages, actions);
    EXPECT_EQ(got, play(driven_by::null_backend, actions));
    // y turns up: client row 10 of 100 is window row 89; the double click comes as state 2;
    // two fifths of a notch make a step on the third, and the rest stays for the next.
    std::vector<std::string> head = {"a enter",      "a move 10 89", "a move 11 89", "a button 1 1", "a button 1 0",
                                     "a button 1 2", "a button 1 0", "a wheel",      "a wheel",      "a wheel",
                                     "a steps 1",    "a wheel",      "a steps -1"};
    ASSERT_GE(got.size(), head.size());
    EXPECT_EQ(std::vector<std::string>(got.begin(), got.begin() + ptrdiff_t(head.size())), head);
    std::vector<std::string> tail = {"a enter",       "a move 10 89", "a leave",      "a move -20 -21", "a move 150 89",
                                     "a button 1 0",  "b enter",      "b move 50 88", "b leave"};
    ASSERT_GE(got.size(), tail.size());
    EXPECT_EQ(std::vector<std::string>(got.end() - ptrdiff_t(tail.size()), got.end()), tail);
}

TEST(win32_window_input, key_and_character_messages_give_the_null_backends_events)
{
    const int32_t f11 = key_f1 + 10;
    std::vector<action> actions = {
        // Plain keys, with their characters as TranslateMessage makes them.
        key('A', 'A', true), character('a'), key('A', 'A', false),
        key(VK_RETURN, key_enter, true), character(13), key(VK_RETURN, key_enter, false),
        key(VK_F11, f11, true), key(VK_F11, f11, false),
        key(VK_NUMPAD5, key_num0 + 5, true), key(VK_NUMPAD5, key_num0 + 5, false),
        key(VK_OEM_1, ';', true), character(';'), key(VK_OEM_1, ';', false),
        key(VK_DELETE, key_delete, true), key(VK_DELETE, key_delete, false),
        // U+1F600 as its surrogate pair; a lone high half then 'x'; a lone low half.
        character(0xD83D), character(0xDE00), character(0xD83D), character('x'), character(0xDE00),
        // A non-BMP character right after another one.
        character(0xD834), character(0xDD1E),
        // A shortcut: its press is swallowed, the release goes through, it runs after the frame.
        key(VK_CONTROL, key_control, true), key('S', 'S', true), key('S', 'S', false), key(VK_CONTROL, key_control, false),
        // AltGr: left Ctrl and right Alt together, then the key and its character.
        key(VK_CONTROL, key_control, true), key(VK_MENU, key_alt, true, true), key('Q', 'Q', true), character('@'),
        key('Q', 'Q', false), key(VK_MENU, key_alt, false, true), key(VK_CONTROL, key_control, false),
    };
    std::vector<std::string> got = play(driven_by::window_messages, actions);
    EXPECT_EQ(got, play(driven_by::null_backend, actions));
    std::vector<std::string> expected = {
        "a key 65 1",     "a char 97",  "a key 65 0",  "a key 13 1",   "a char 13",   "a key 13 0",
        "a key 122 1",    "a key 122 0", "a key 129 1", "a key 129 0", "a key 59 1",  "a char 59",
        "a key 59 0",     "a key 99 1", "a key 99 0",  "a char 128512", "a char 120",  "a char 119070",
        "a key 2 1",      "a key 83 0", "a key 2 0",   "a key 2 1",    "a key 3 1",   "a key 81 1",
        "a char 64",      "a key 81 0", "a key 3 0",   "a key 2 0",    "run cm_save",
    };
    EXPECT_EQ(got, expected);
}

TEST(win32_window_input, key_messages_carry_the_virtual_key)
{
    std::vector<std::string> log;
    app_base app(nullptr, os_window_backend());
    recorded_window s(app, log);
    ASSERT_NE(s.win, nullptr);
    std::vector<int32_t> seen;
    s.win->input_handler = delegate<void(const input_event&)>([&seen](const input_event& e) {
        if (e.kind == input_keyboard && e.key_kind == key_kind_key)
            seen.push_back(e.virtual_key);
    });
    for (int32_t vk : {VK_NUMPAD5, VK_OEM_1, VK_F11}) {
        send_message(s.handle(), key(vk, 0, true));
        send_message(s.handle(), key(vk, 0, false));
    }
    EXPECT_EQ(seen, (std::vector<int32_t>{VK_NUMPAD5, VK_NUMPAD5, VK_OEM_1, VK_OEM_1, VK_F11, VK_F11}));
}

// Ctrl alone types nothing, AltGr (Ctrl with the right Alt) types its character, and
// a surrogate pair becomes one character of the text.
TEST(win32_window_input, an_edit_types_altgr_characters_and_surrogate_pairs)
{
    app_base app(nullptr, os_window_backend());
    edit_params p;
    strong_ref<edit> e = make_ref<edit>(p);
    window_desc d;
    d.app = &app;
    d.x = 100;
    d.y = 100;
    d.width = 200;
    d.height = 20;
    d.back_buffer = 1;
    d.root = e.get();
    window* w = window::create(d);
    ASSERT_NE(w, nullptr);
    e->set_focus();
    HWND h = static_cast<HWND>(w->native_handle());
    for (const action& x : {key(VK_CONTROL, 0, true), key('Q', 0, true), character(0x11), key('Q', 0, false),
                            key(VK_MENU, 0, true, true), key('Q', 0, true), character('@'), key('Q', 0, false),
                            key(VK_MENU, 0, false, true), key(VK_CONTROL, 0, false), character(0xD83D),
                            character(0xDE00)})
        send_message(h, x);
    EXPECT_STREQ(e->text.c_str(), "@\xF0\x9F\x98\x80");
    w->send_close();
}

// Posted messages go through the program's own pump, whose translation makes the
// characters of key presses.
TEST(win32_window_input, posted_keys_are_translated_by_the_pump)
{
    std::vector<std::string> log;
    app_base app(nullptr, os_window_backend());
    recorded_window s(app, log);
    ASSERT_NE(s.win, nullptr);
    log.clear();
    HWND h = s.handle();
    int32_t code = 0;
    // The character is posted behind the press, as the key's release comes later.
    PostMessageW(h, WM_KEYDOWN, 'A', key_lparam('A', true, false));
    EXPECT_FALSE(app.backend()->pump(app, code));
    PostMessageW(h, WM_KEYUP, 'A', key_lparam('A', false, false));
    PostMessageW(h, WM_CHAR, 0xD83D, 1);
    PostMessageW(h, WM_CHAR, 0xDE00, 1);
    EXPECT_FALSE(app.backend()->pump(app, code));
    EXPECT_EQ(log, (std::vector<std::string>{"a key 65 1", "a char 97", "a key 65 0", "a char 128512"}));
}

// --- clipboard ---------------------------------------------------------------------------

namespace {

class win32_window_test : public ::testing::Test {
protected:
    win32_window_test() : app(nullptr, os_window_backend()), scene(app, log) {}
    void SetUp() override
    {
        ASSERT_STREQ(app.backend()->name(), "win32");
        ASSERT_NE(scene.win, nullptr);
        log.clear();
    }
    void TearDown() override
    {
        if (scene.win && scene.win->native_handle())
            scene.win->send_close();
    }

    std::vector<std::string> log;
    app_base app;
    recorded_window scene;
};

// What CF_UNICODETEXT holds, read as any other program reads it.
std::wstring clipboard_units()
{
    std::wstring out;
    if (!OpenClipboard(nullptr))
        return L"<not opened>";
    if (HANDLE data = GetClipboardData(CF_UNICODETEXT)) {
        if (const wchar_t* text = static_cast<const wchar_t*>(GlobalLock(data))) {
            out = text;
            GlobalUnlock(data);
        }
    } else {
        out = L"<none>";
    }
    CloseClipboard();
    return out;
}

// Puts the bytes on the clipboard as another program would.
bool put_clipboard_bytes(const void* bytes, size_t size)
{
    if (!OpenClipboard(nullptr))
        return false;
    EmptyClipboard();
    HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, size);
    bool ok = false;
    if (memory) {
        std::memcpy(GlobalLock(memory), bytes, size);
        GlobalUnlock(memory);
        ok = SetClipboardData(CF_UNICODETEXT, memory) != nullptr;
        if (!ok)
            GlobalFree(memory);
    }
    CloseClipboard();
    return ok;
}

// About a megabyte of lines in several scripts, with CR LF line ends and characters
// outside the BMP.
std::string large_text()
{
    std::string line = "1. e4 e5 2. Nf3 \xC3\x89l\xC3\xA9onore \xE2\x82\xAC \xF0\x9F\x98\x80 \xF0\x9D\x84\x9E \xE6\xA3\x8B\r\n";
    std::string out;
    while (out.size() < (1u << 20))
        out += line;
    return out + "end without a line break";
}

}  // namespace

TEST_F(win32_window_test, a_copied_text_is_unicode_text_for_other_programs_and_comes_back_unchanged)
{
    std::string text = large_text();
    ASSERT_TRUE(scene.win->set_clipboard_text(string(text.c_str())));
    std::wstring units = clipboard_units();
    EXPECT_TRUE(units == wide(text)) << "CF_UNICODETEXT holds " << units.size() << " units";
    EXPECT_EQ(std::string(scene.win->get_clipboard_text().c_str()), text);

    // The empty text empties the clipboard.
    ASSERT_TRUE(scene.win->set_clipboard_text(string()));
    EXPECT_FALSE(IsClipboardFormatAvailable(CF_UNICODETEXT));
    EXPECT_STREQ(scene.win->get_clipboard_text().c_str(), "");
}

TEST_F(win32_window_test, a_text_another_program_copied_pastes_as_utf8)
{
    std::wstring other = L"line one\r\nzwei \u00E9\u20AC \xD83D\xDE00\r\n";
    ASSERT_TRUE(put_clipboard_bytes(other.c_str(), (other.size() + 1) * sizeof(wchar_t)));
    EXPECT_STREQ(scene.win->get_clipboard_text().c_str(), "line one\r\nzwei \xC3\xA9\xE2\x82\xAC \xF0\x9F\x98\x80\r\n");

    // A lone half of a pair becomes U+FFFD and the rest stays.
    std::wstring broken = L"a\xD83D" L"b\xDE00";
    ASSERT_TRUE(put_clipboard_bytes(broken.c_str(), (broken.size() + 1) * sizeof(wchar_t)));
    EXPECT_STREQ(scene.win->get_clipboard_text().c_str(), "a\xEF\xBF\xBD" "b\xEF\xBF\xBD");

    // A block without its closing zero: the system zeroes its last unit, and the text
    // ends there or where the memory ends, never beyond.
    const wchar_t unterminated[6] = {L'a', L'b', L'c', 0xD83D, 0xDE00, L'z'};
    ASSERT_TRUE(put_clipboard_bytes(unterminated, sizeof unterminated));
    std::string got = scene.win->get_clipboard_text().c_str();
    EXPECT_EQ(got.substr(0, 7), "abc\xF0\x9F\x98\x80");
    EXPECT_LE(got.size(), 8u);
}

// --- full screen ---------------------------------------------------------------------------

namespace {

struct geometry {
    RECT outer{};
    RECT client{};
    LONG_PTR style = 0;
    bool operator==(const geometry& o) const
    {
        return EqualRect(&outer, &o.outer) && EqualRect(&client, &o.client) && style == o.style;
    }
};

geometry geometry_of(HWND h)
{
    geometry g;
    GetWindowRect(h, &g.outer);
    GetClientRect(h, &g.client);
    g.style = GetWindowLongPtrW(h, GWL_STYLE);
    return g;
}

std::ostream& operator<<(std::ostream& os, const geometry& g)
{
    return os << "outer " << g.outer.left << "," << g.outer.top << "-" << g.outer.right << "," << g.outer.bottom
              << " client " << g.client.right << "x" << g.client.bottom << " style " << std::hex << g.style << std::dec;
}

}  // namespace

TEST_F(win32_window_test, full_screen_covers_the_monitor_and_leaving_restores_the_geometry)
{
    HWND h = scene.handle();
    geometry before = geometry_of(h);
    ASSERT_EQ(before.client.right, 200);
    ASSERT_EQ(before.client.bottom, 100);
    MONITORINFO info{};
    info.cbSize = sizeof info;
    ASSERT_TRUE(GetMonitorInfoW(MonitorFromWindow(h, MONITOR_DEFAULTTONEAREST), &info));
    const RECT& m = info.rcMonitor;

    for (int round = 0; round < 2; ++round) {
        scene.win->enter_fullscreen();
        scene.win->enter_fullscreen();  // a second request changes nothing
        geometry full = geometry_of(h);
        EXPECT_TRUE(EqualRect(&full.outer, &m)) << full;
        EXPECT_EQ(full.client.right, m.right - m.left);
        EXPECT_EQ(full.client.bottom, m.bottom - m.top);
        EXPECT_EQ(full.style & WS_CAPTION, 0);
        EXPECT_EQ(scene.win->width(), m.right - m.left);
        EXPECT_EQ(scene.win->height(), m.bottom - m.top);
        ipoint origin = scene.win->client_to_screen(ipoint{0, 0});
        EXPECT_EQ(origin.x, m.left);

        scene.win->leave_fullscreen();
        scene.win->leave_fullscreen();
        EXPECT_EQ(geometry_of(h), before) << "round " << round;
        EXPECT_EQ(scene.win->width(), 200);
        EXPECT_EQ(scene.win->height(), 100);
    }
}

// --- dropped files -------------------------------------------------------------------------

namespace {

// A DROPFILES block as a drag source hands it over: the header, then the names, each
// ending in a zero, and a closing zero; wide names, or narrow ones in the ANSI code page.
template <class Char>
HGLOBAL make_drop(const std::vector<std::basic_string<Char>>& names)
{
    size_t units = 1;
    for (const std::basic_string<Char>& n : names)
        units += n.size() + 1;
    HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, sizeof(DROPFILES) + units * sizeof(Char));
    if (!memory)
        return nullptr;
    auto* header = static_cast<DROPFILES*>(GlobalLock(memory));
    header->pFiles = sizeof(DROPFILES);
    header->pt = POINT{20, 30};
    header->fNC = FALSE;
    header->fWide = sizeof(Char) == sizeof(wchar_t);
    Char* out = reinterpret_cast<Char*>(header + 1);
    for (const std::basic_string<Char>& n : names) {
        std::memcpy(out, n.c_str(), (n.size() + 1) * sizeof(Char));
        out += n.size() + 1;
    }
    GlobalUnlock(memory);
    return memory;
}

}  // namespace

TEST_F(win32_window_test, dropped_files_arrive_as_utf8_paths)
{
    std::vector<std::wstring> names = {L"C:\\Partien\\\u00C9l\u00E9onore \u2014 1.pgn", L"Z:\\tmp\\\xD83D\xDE00 games.pgn"};
    std::vector<std::string> narrow = {"C:\\games\\a.pgn", "C:\\games\\b c.pgn"};
    const HGLOBAL drops[2] = {make_drop(names), make_drop(narrow)};
    for (HGLOBAL drop : drops) {
        ASSERT_NE(drop, nullptr);
        ASSERT_TRUE(PostMessageW(scene.handle(), WM_DROPFILES, WPARAM(drop), 0));
        int32_t code = 0;
        app.backend()->pump(app, code);
    }
    EXPECT_EQ(log, (std::vector<std::string>{
                       "dropped [C:\\Partien\\\xC3\x89l\xC3\xA9onore \xE2\x80\x94 1.pgn] [Z:\\tmp\\\xF0\x9F\x98\x80 games.pgn]",
                       "dropped [C:\\games\\a.pgn] [C:\\games\\b c.pgn]"}));
}

// Alt or F10 pressed alone, or Alt with a letter, must not put the window into the
// system's menu mode: its modal loop would take the next keys from the widgets (and
// here eat the posted Escape that ends it).
TEST_F(win32_window_test, alt_and_f10_leave_the_next_keys_to_the_widgets)
{
    HWND h = scene.handle();
    const LPARAM alt_held = LPARAM(1) << 29;
    struct sys_key {
        UINT message;
        int32_t vk;
        bool pressed;
    };
    struct chord_case {
        std::vector<sys_key> keys;
        std::vector<std::string> seen;
    };
    const chord_case cases[] = {
        {{{WM_SYSKEYDOWN, VK_MENU, true}, {WM_SYSKEYUP, VK_MENU, false}}, {"a key 3 1", "a key 3 0"}},
        {{{WM_SYSKEYDOWN, VK_F10, true}, {WM_SYSKEYUP, VK_F10, false}}, {"a key 121 1", "a key 121 0"}},
        {{{WM_SYSKEYDOWN, VK_MENU, true}, {WM_SYSKEYDOWN, 'X', true}, {WM_SYSCHAR, 'x', true}, {WM_SYSKEYUP, 'X', false},
          {WM_KEYUP, VK_MENU, false}},
         {"a key 3 1", "a key 88 1", "a key 88 0", "a key 3 0"}},
    };
    for (const chord_case& c : cases) {
        log.clear();
        PostMessageW(h, WM_KEYDOWN, VK_ESCAPE, key_lparam(VK_ESCAPE, true, false));
        for (const sys_key& k : c.keys) {
            LPARAM l = k.message == WM_SYSCHAR ? 1 : key_lparam(k.vk, k.pressed, false);
            if (k.vk != VK_F10 && k.message != WM_KEYUP)
                l |= alt_held;
            SendMessageW(h, k.message, WPARAM(k.vk), l);
        }
        int32_t code = 0;
        app.backend()->pump(app, code);
        std::vector<std::string> want = c.seen;
        want.push_back("a key 27 1");
        want.push_back("a char 27");
        EXPECT_EQ(log, want);
    }
}

// --- mouse capture -------------------------------------------------------------------------

namespace {

window* open_plain_window(app_base& app, widget* root, int32_t x)
{
    window_desc d;
    d.app = &app;
    d.x = x;
    d.y = 100;
    d.width = 100;
    d.height = 50;
    d.root = root;
    return window::create(d);
}

}  // namespace

// When the capture goes to another window, the widget that held it loses it, and its
// window can take it again later; the program's own earlier release changes nothing.
TEST_F(win32_window_test, a_capture_taken_by_another_window_is_lost_and_can_be_taken_again)
{
    HWND h = scene.handle();
    scene.a->capture_mouse();
    EXPECT_EQ(GetCapture(), h);
    EXPECT_TRUE(scene.a->release_mouse());
    EXPECT_EQ(GetCapture(), nullptr);

    // Another program's window (here a static control) takes it.
    scene.a->capture_mouse();
    ASSERT_EQ(GetCapture(), h);
    HWND other = CreateWindowExW(0, L"STATIC", L"other", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr,
                                 GetModuleHandleW(nullptr), nullptr);
    ASSERT_NE(other, nullptr);
    SetCapture(other);
    EXPECT_EQ(scene.win->captured_widget(), nullptr);
    ReleaseCapture();
    DestroyWindow(other);
    scene.a->capture_mouse();
    EXPECT_EQ(GetCapture(), h);
    EXPECT_TRUE(scene.a->release_mouse());

    // A second window of the program takes it and keeps it.
    strong_ref<recorder> c = make_ref<recorder>(&log, "c");
    window* second = open_plain_window(app, c.get(), 400);
    ASSERT_NE(second, nullptr);
    scene.a->capture_mouse();
    c->capture_mouse();
    EXPECT_EQ(GetCapture(), static_cast<HWND>(second->native_handle()));
    EXPECT_EQ(scene.win->captured_widget(), nullptr);
    EXPECT_EQ(second->captured_widget(), c.get());
    EXPECT_TRUE(c->release_mouse());
    second->send_close();
}

// A maximized window comes back maximized, and restoring it afterwards gives the size
// it had before it was maximized.
TEST_F(win32_window_test, full_screen_from_a_maximized_window_keeps_its_normal_size)
{
    HWND h = scene.handle();
    geometry normal = geometry_of(h);
    ShowWindow(h, SW_SHOWMAXIMIZED);
    ASSERT_TRUE(IsZoomed(h));
    geometry maximized = geometry_of(h);
    scene.win->enter_fullscreen();
    EXPECT_FALSE(IsZoomed(h));
    scene.win->leave_fullscreen();
    EXPECT_TRUE(IsZoomed(h));
    EXPECT_EQ(geometry_of(h), maximized);
    ShowWindow(h, SW_RESTORE);
    EXPECT_EQ(geometry_of(h), normal);
    EXPECT_EQ(scene.win->width(), 200);
    EXPECT_EQ(scene.win->height(), 100);
}

// A rest (a wait of up to ten minutes here) ends at once when a message for the window
// waits in the queue, and when end_rest was called before or while it waits; the
// message is then pumped as usual.
TEST_F(win32_window_test, a_rest_ends_at_a_message_for_the_window_and_at_end_rest)
{
    window_backend* b = app.backend();
    ASSERT_TRUE(b->can_rest());
    int32_t code = 0;
    EXPECT_FALSE(b->pump(app, code));
    log.clear();
    const auto started = std::chrono::steady_clock::now();
    PostMessageW(scene.handle(), WM_KEYDOWN, 'A', key_lparam('A', true, false));
    b->rest(600000);
    EXPECT_FALSE(b->pump(app, code));
    EXPECT_EQ(log, (std::vector<std::string>{"a key 65 1", "a char 97"}));
    b->end_rest();
    b->rest(600000);
    std::thread ender([b] { b->end_rest(); });
    b->rest(600000);
    ender.join();
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::minutes(5));
}
