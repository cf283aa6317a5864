// The Win32 window backend: the four window classes, the window procedure that turns
// messages into the window's os_* operations, DIB-section back buffers copied by
// WM_PAINT, the UTF-16 clipboard, full screen, the message pump, the running-instance
// lookup, URLs through ShellExecuteW and DwmFlush for the vertical blank. The DPI
// functions of user32 (Windows 10 and later) and DwmFlush are looked up at run time.
#include "framework/ui/window_backend.h"

#include "framework/core/dynamic_library.h"
#include "framework/core/profile_zone.h"
#include "framework/ui/app_base.h"
#include "framework/ui/virtual_keys.h"
#include "framework/ui/window.h"

#include <windows.h>
#include <shellapi.h>

#include <atomic>
#include <cstring>
#include <string>

namespace tessel {

namespace {

// Indexed by two flag bits, as register_classes and create both compute them: bit 0 means no class
// cursor, bit 1 adds CS_DROPSHADOW. find_running_instance searches only index 0.
const wchar_t* const class_names[4] = {
    L"varn_class_{5B0E7A21-9C4D-4E83-A1F6-2D7C90B3E458}",
    L"varn_class_{5B0E7A21-9C4D-4E83-A1F6-2D7C90B3E458}_nocursor",
    L"varn_class_{5B0E7A21-9C4D-4E83-A1F6-2D7C90B3E458}_dropshadow",
    L"varn_class_{5B0E7A21-9C4D-4E83-A1F6-2D7C90B3E458}_nocursor_dropshadow",
};

#ifndef WM_DPICHANGED
// Defined here only when the SDK headers lack it, so the WM_DPICHANGED case in window_proc still
// compiles.
#define WM_DPICHANGED 0x02E0
#endif

using get_dpi_for_window_fn = UINT(WINAPI*)(HWND);
using enable_non_client_dpi_scaling_fn = BOOL(WINAPI*)(HWND);
using dwm_flush_fn = HRESULT(WINAPI*)();

// Count of live win32_platform_window objects: the construction that raises it from 0 registers
// the four classes, and the destruction that lowers it to 0 unregisters them.
std::atomic<int32_t> g_live_records{0};
// Only the constructor whose exchange sees 0 runs the user32 lookups. Until then, and when a
// function is absent, the two pointers below stay null.
std::atomic<int32_t> g_dpi_lookup_done{0};
// When null, dpi() falls back to the screen's LOGPIXELSY and window_proc skips the non-client
// scaling call on WM_NCCREATE.
get_dpi_for_window_fn g_get_dpi_for_window = nullptr;
enable_non_client_dpi_scaling_fn g_enable_non_client_dpi_scaling = nullptr;

// Converts in two passes: the first asks for the UTF-16 unit count, the second fills a string of
// exactly that size. For example, the two UTF-8 bytes of "é" give n = 1. A non-positive length or
// a failed count gives an empty string.
std::wstring to_wide(const char* text, int32_t length)
{
    if (length <= 0)
        return std::wstring();
    int n = MultiByteToWideChar(CP_UTF8, 0, text, length, nullptr, 0);
    std::wstring out(size_t(n > 0 ? n : 0), L'\0');
    if (n > 0)
        MultiByteToWideChar(CP_UTF8, 0, text, length, out.data(), n);
    return out;
}

std::wstring to_wide(const string& s) { return to_wide(s.c_str(), s.length()); }

// The mirror of to_wide: it counts the UTF-8 bytes first, fills a std::string, then copies that
// into the framework string. A non-positive units count or a failed conversion yields an empty
// string.
string from_wide(const wchar_t* text, int32_t units)
{
    if (units <= 0)
        return string();
    int n = WideCharToMultiByte(CP_UTF8, 0, text, units, nullptr, 0, nullptr, nullptr);
    std::string out(size_t(n > 0 ? n : 0), '\0');
    if (n > 0)
        WideCharToMultiByte(CP_UTF8, 0, text, units, out.data(), n, nullptr, nullptr);
    return string::from_chars(out.data(), int32_t(out.size()));
}

// Declared ahead because register_classes stores it in every window class before its body appears.
LRESULT CALLBACK window_proc(HWND handle, UINT message, WPARAM wp, LPARAM lp);

// --- back buffer -------------------------------------------------------------------------------

class dib_back_buffer final : public back_buffer {
public:
    ~dib_back_buffer() override { delete_dib(); }

    // The same size with a bitmap already held returns at once, keeping the pixels. Otherwise the
    // old DIB is freed first, and the view takes the requested width and height even if creation
    // then fails.
    bool resize(int32_t w, int32_t h) override
    {
        if (m_bitmap && w == view.width && h == view.height)
            return true;
        delete_dib();
        view.width = w;
        view.height = h;
        if (w < 0 || h < 0)
            return false;
        // Zero sizes still get a real bitmap. For w = 0, h = 30 the DIB is 1 x 30 while view.width
        // stays 0.
        int32_t sw = w > 1 ? w : 1;
        int32_t sh = h > 1 ? h : 1;
        BITMAPINFO info{};
        info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
        info.bmiHeader.biWidth = sw;
        // A negative height makes the DIB top-down, so pixels[0] is the top-left pixel of the
        // window.
        info.bmiHeader.biHeight = -sh;
        info.bmiHeader.biPlanes = 1;
        // At 32 bits per pixel BI_RGB rows carry no padding, so row_bytes = sw * 4 and stride =
        // sw. A width of 300 gives 1200 bytes a row.
        info.bmiHeader.biBitCount = 32;
        info.bmiHeader.biCompression = BI_RGB;
        HDC screen = GetDC(nullptr);
        void* bits = nullptr;
        HBITMAP bitmap = CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
        ReleaseDC(nullptr, screen);
        if (!bitmap || !bits) {
            if (bitmap)
                DeleteObject(bitmap);
            return false;  // no pixels until a resize succeeds
        }
        m_bitmap = bitmap;
        // Every newly created buffer starts with all bytes zero.
        std::memset(bits, 0, size_t(sw) * size_t(sh) * 4);
        view.row_bytes = sw * 4;
        view.stride = sw;
        view.bytes_per_pixel = 4;
        view.pixels = static_cast<uint32_t*>(bits);
        return true;
    }

    // The WM_PAINT copy.
    bool paint(HWND handle)
    {
        // BeginPaint runs even when nothing is copied, so the update region is always validated
        // and WM_PAINT does not repeat.
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(handle, &ps);
        if (dc && m_bitmap && view.pixels) {
            HDC memory = CreateCompatibleDC(dc);
            HGDIOBJ old = SelectObject(memory, m_bitmap);
            RECT client, r;
            GetClientRect(handle, &client);
            // Only the part of the update region that lies inside the client area is copied.
            if (IntersectRect(&r, &client, &ps.rcPaint)) {
                // When the buffer matches the client, only the dirty rectangle is copied 1:1.
                // Otherwise the whole buffer is stretched over the whole client; for example, an
                // 800 x 600 buffer still shown while the client is already 1000 x 750.
                if (view.width == client.right && view.height == client.bottom)
                    BitBlt(dc, r.left, r.top, r.right - r.left, r.bottom - r.top, memory, r.left, r.top, SRCCOPY);
                else
                    StretchBlt(dc, 0, 0, client.right, client.bottom, memory, 0, 0, view.width, view.height, SRCCOPY);
            }
            // The old bitmap goes back into the memory DC before the DC is deleted, so the DIB is
            // never left selected and can be deleted later.
            SelectObject(memory, old);
            DeleteDC(memory);
        }
        return EndPaint(handle, &ps) != 0;
    }

private:
    // Clears pixels along with the handle, so the view never points into freed memory; width and
    // height are kept.
    void delete_dib()
    {
        if (m_bitmap)
            DeleteObject(m_bitmap);
        m_bitmap = nullptr;
        view.pixels = nullptr;
    }
    HBITMAP m_bitmap = nullptr;
};

// --- platform window -----------------------------------------------------------------------------

class win32_platform_window final : public platform_window {
public:
    explicit win32_platform_window(window* w) : platform_window(w)
    {
        if (g_dpi_lookup_done.exchange(1) == 0) {
            dynamic_library user32("user32.dll");
            g_get_dpi_for_window = reinterpret_cast<get_dpi_for_window_fn>(user32.get_proc("GetDpiForWindow"));
            g_enable_non_client_dpi_scaling =
                reinterpret_cast<enable_non_client_dpi_scaling_fn>(user32.get_proc("EnableNonClientDpiScaling"));
        }
        if (g_live_records.fetch_add(1) == 0)
            register_classes();
    }
    ~win32_platform_window() override
    {
        // The window is destroyed before the count drops, so a class is never unregistered while
        // its last window exists.
        destroy();
        if (g_live_records.fetch_sub(1) == 1)
            for (const wchar_t* name : class_names)
                UnregisterClassW(name, GetModuleHandleW(nullptr));
    }

    // CS_DBLCLKS is what makes the system send the WM_*BUTTONDBLCLK messages that window_proc
    // turns into state-2 button events. The return value of RegisterClassExW is not checked.
    static void register_classes()
    {
        for (int i = 0; i < 4; ++i) {
            WNDCLASSEXW c{};
            c.cbSize = sizeof c;
            c.style = CS_DBLCLKS | CS_HREDRAW | CS_VREDRAW | ((i & 2) ? CS_DROPSHADOW : 0);
            c.lpfnWndProc = window_proc;
            c.hInstance = GetModuleHandleW(nullptr);
            // Odd indexes have no class cursor, so over those windows only the program's own
            // SetCursor calls shape the pointer.
            c.hCursor = (i & 1) ? nullptr : LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
            c.lpszClassName = class_names[i];
            RegisterClassExW(&c);
        }
    }

    // A parent wins over popup, and popup wins over the top-level frame. fixed_size and
    // no_minimize only trim the top-level style.
    bool create(const os_window_params& p) override
    {
        DWORD style, ex = 0;
        if (p.parent) {
            style = WS_CHILD | WS_CLIPSIBLINGS;
        } else if (p.popup) {
            style = WS_POPUP;
            ex = WS_EX_TOOLWINDOW | WS_EX_TOPMOST;
        } else {
            style = WS_OVERLAPPEDWINDOW;
            if (p.fixed_size)
                style &= ~DWORD(WS_THICKFRAME | WS_MAXIMIZEBOX);
            if (p.no_minimize)
                style &= ~DWORD(WS_MINIMIZEBOX);
        }
        if (p.accept_files)
            ex |= WS_EX_ACCEPTFILES;
        // Turns the requested client size into an outer size for this style. CreateWindowExW takes
        // outer dimensions, so an 800 x 600 client comes out at exactly 800 x 600.
        RECT r{0, 0, p.width, p.height};
        AdjustWindowRectEx(&r, style, FALSE, ex);
        int x = p.default_position ? CW_USEDEFAULT : p.x;
        int y = p.default_position ? CW_USEDEFAULT : p.y;
        // For a window that is not a child, the owner's handle goes in the parent slot, which
        // makes it the owner window.
        HWND parent = p.parent ? static_cast<HWND>(p.parent->handle()) : p.owner ? static_cast<HWND>(p.owner->handle()) : nullptr;
        int cls = (p.no_cursor ? 1 : 0) | (p.drop_shadow ? 2 : 0);
        std::wstring title = to_wide(p.title);
        m_handle = CreateWindowExW(ex, class_names[cls], title.c_str(), style, x, y, r.right - r.left, r.bottom - r.top,
                                   parent, nullptr, GetModuleHandleW(nullptr), nullptr);
        if (!m_handle)
            return false;
        // The owner pointer is stored only after CreateWindowExW returns. Messages sent during
        // creation (WM_NCCREATE, WM_CREATE and any early WM_SIZE) therefore find zero and go
        // straight to DefWindowProcW.
        SetWindowLongPtrW(m_handle, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(owner));
        return true;
    }
    void destroy() override
    {
        if (!m_handle)
            return;
        // An active owned window hands the activation to its owner before it goes:
        // destroyed first, it would leave the system to pick the next window to
        // activate, which need not be the owner (or a window of this program).
        HWND owner = GetWindow(m_handle, GW_OWNER);
        if (owner && GetActiveWindow() == m_handle && IsWindowVisible(owner) && IsWindowEnabled(owner))
            SetActiveWindow(owner);
        // m_handle is cleared by window_proc's WM_DESTROY case, so a second destroy() returns
        // early.
        DestroyWindow(m_handle);
    }
    void* handle() const override { return m_handle; }
    // Uses the per-window DPI when user32 provides it, otherwise the screen DC's vertical DPI, and
    // 96 when that reads zero or less.
    int32_t dpi() const override
    {
        if (m_handle && g_get_dpi_for_window)
            return int32_t(g_get_dpi_for_window(m_handle));
        HDC dc = GetDC(nullptr);
        int d = GetDeviceCaps(dc, LOGPIXELSY);
        ReleaseDC(nullptr, dc);
        return d > 0 ? d : 96;
    }
    size2 client_size() const override
    {
        RECT r{};
        if (m_handle)
            GetClientRect(m_handle, &r);
        return size2{r.right, r.bottom};
    }
    // Converts the client size to an outer size with the window's current styles, then resizes in
    // place without moving, reordering or activating.
    void set_client_size(int32_t w, int32_t h) override
    {
        if (!m_handle)
            return;
        RECT r{0, 0, w, h};
        AdjustWindowRectEx(&r, DWORD(GetWindowLongPtrW(m_handle, GWL_STYLE)), FALSE,
                           DWORD(GetWindowLongPtrW(m_handle, GWL_EXSTYLE)));
        SetWindowPos(m_handle, nullptr, 0, 0, r.right - r.left, r.bottom - r.top,
                     SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
    ipoint client_origin() const override { return client_to_screen(0, 0); }
    // Keeps the frame offset: with outer.left = 100 and the client origin at x = 108, the outer
    // edge goes to p.x - 8 so the client lands at p.x.
    void move_client_to(ipoint p) override
    {
        if (!m_handle)
            return;
        RECT outer;
        GetWindowRect(m_handle, &outer);
        ipoint c = client_to_screen(0, 0);
        SetWindowPos(m_handle, nullptr, p.x - (c.x - outer.left), p.y - (c.y - outer.top), 0, 0,
                     SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
    ipoint client_to_screen(int32_t x, int32_t y) const override
    {
        POINT pt{x, y};
        if (m_handle)
            ClientToScreen(m_handle, &pt);
        return ipoint{pt.x, pt.y};
    }
    // Only show_normal also takes the foreground and the keyboard focus. Maximized and no-activate
    // map to their own show commands, and every other mode falls to SW_SHOWNORMAL without the
    // focus calls.
    void show(int32_t mode) override
    {
        if (!m_handle)
            return;
        ShowWindow(m_handle, mode == show_maximized ? SW_SHOWMAXIMIZED
                             : mode == show_no_activate ? SW_SHOWNOACTIVATE
                                                        : SW_SHOWNORMAL);
        if (mode == show_normal) {
            SetForegroundWindow(m_handle);
            SetFocus(m_handle);
        }
    }
    void focus() override
    {
        if (m_handle)
            SetFocus(m_handle);
    }
    bool has_focus() const override { return m_handle && GetFocus() == m_handle; }
    void bring_to_front() override
    {
        if (!m_handle)
            return;
        SetForegroundWindow(m_handle);
        BringWindowToTop(m_handle);
    }
    void send_close() override
    {
        if (m_handle)
            SendMessageW(m_handle, WM_CLOSE, 0, 0);
    }
    void capture_mouse() override
    {
        // mouse_captured guards against a second SetCapture and pairs with release_mouse.
        if (mouse_captured || !m_handle)
            return;
        mouse_captured = 1;
        // A capture taken anew replaces one lost earlier: nothing waits for activation.
        restore_pending = 0;
        SetCapture(m_handle);
    }
    void release_mouse() override
    {
        if (!mouse_captured)
            return;
        mouse_captured = 0;
        // The WM_CAPTURECHANGED this sends is the program's own doing, not a loss.
        releasing_capture = 1;
        ReleaseCapture();
        releasing_capture = 0;
    }
    // Kinds from cursor_arrow to cursor_size_nwse index the table directly; any other kind clears
    // the cursor.
    void set_cursor(uint8_t kind) override
    {
        static const LPCWSTR shapes[9] = {IDC_ARROW, IDC_ARROW, IDC_CROSS,   IDC_HAND,    IDC_IBEAM,
                                          IDC_SIZEWE, IDC_SIZENS, IDC_SIZENESW, IDC_SIZENWSE};
        if (kind >= cursor_arrow && kind <= cursor_size_nwse)
            SetCursor(LoadCursorW(nullptr, shapes[kind]));
        else
            SetCursor(nullptr);
    }
    void invalidate_rect(int32_t l, int32_t t, int32_t r, int32_t b) override
    {
        if (!m_handle)
            return;
        RECT rc{l, t, r, b};
        // FALSE asks for no background erase, so WM_ERASEBKGND does not fill over the area before
        // the buffer is copied.
        InvalidateRect(m_handle, &rc, FALSE);
    }
    void update_now() override
    {
        if (m_handle)
            UpdateWindow(m_handle);
    }
    string get_clipboard_text() override
    {
        // Returns an empty string when the clipboard cannot be opened or holds no CF_UNICODETEXT.
        if (!OpenClipboard(m_handle))
            return string();
        string out;
        if (HANDLE data = GetClipboardData(CF_UNICODETEXT)) {
            // The text ends at its zero or at the end of the memory block.
            SIZE_T bytes = GlobalSize(data);
            if (const wchar_t* text = static_cast<const wchar_t*>(GlobalLock(data))) {
                size_t units = 0;
                // GlobalSize can round the block up, so the scan stops at the first zero. A
                // 10-byte block with no zero gives at most 5 units.
                size_t limit = bytes / sizeof(wchar_t);
                while (units < limit && text[units])
                    ++units;
                out = from_wide(text, int32_t(units));
                GlobalUnlock(data);
            }
        }
        CloseClipboard();
        return out;
    }
    bool set_clipboard_text(const string& text) override
    {
        if (!OpenClipboard(m_handle))
            return false;
        if (!EmptyClipboard()) {
            CloseClipboard();
            return false;
        }
        // An empty text just leaves the clipboard emptied and counts as success.
        if (text.is_empty()) {
            CloseClipboard();
            return true;
        }
        std::wstring wide = to_wide(text);
        // Adds one unit for the terminating zero that c_str() supplies: "abc" needs 8 bytes.
        size_t bytes = (wide.size() + 1) * sizeof(wchar_t);
        HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, bytes);
        bool ok = false;
        if (memory) {
            if (void* p = GlobalLock(memory)) {
                std::memcpy(p, wide.c_str(), bytes);
                GlobalUnlock(memory);
                // After a successful SetClipboardData the system owns the memory, so it is freed
                // here only on failure.
                ok = SetClipboardData(CF_UNICODETEXT, memory) != nullptr;
            }
            if (!ok)
                GlobalFree(memory);
        }
        CloseClipboard();
        return ok;
    }
    void enter_fullscreen() override
    {
        if (!m_handle)
            return;
        // Saves the style and outer rectangle that leave_fullscreen puts back. The monitor is the
        // one nearest the client's centre, and the window then covers that monitor's full
        // rcMonitor.
        m_saved_style = GetWindowLongPtrW(m_handle, GWL_STYLE);
        GetWindowRect(m_handle, &m_saved_rect);
        size2 s = client_size();
        ipoint c = client_to_screen(s.width / 2, s.height / 2);
        HMONITOR monitor = MonitorFromPoint(POINT{c.x, c.y}, MONITOR_DEFAULTTONEAREST);
        MONITORINFO info{};
        info.cbSize = sizeof info;
        GetMonitorInfoW(monitor, &info);
        SetWindowLongPtrW(m_handle, GWL_STYLE, WS_POPUP | WS_VISIBLE);
        SetWindowPos(m_handle, HWND_TOPMOST, 0, 0, 0, 0, SWP_FRAMECHANGED | SWP_NOZORDER | SWP_NOMOVE | SWP_NOSIZE);
        const RECT& m = info.rcMonitor;
        MoveWindow(m_handle, m.left, m.top, m.right - m.left, m.bottom - m.top, TRUE);
    }
    void leave_fullscreen() override
    {
        if (!m_handle)
            return;
        // Meant to follow enter_fullscreen; without one, the saved style and rectangle are still
        // zero.
        SetWindowLongPtrW(m_handle, GWL_STYLE, m_saved_style);
        SetWindowPos(m_handle, HWND_TOPMOST, 0, 0, 0, 0, SWP_FRAMECHANGED | SWP_NOZORDER | SWP_NOMOVE | SWP_NOSIZE);
        const RECT& r = m_saved_rect;
        MoveWindow(m_handle, r.left, r.top, r.right - r.left, r.bottom - r.top, TRUE);
    }
    strong_ref<back_buffer> make_back_buffer(int32_t w, int32_t h) override
    {
        strong_ref<dib_back_buffer> b = make_ref<dib_back_buffer>();
        // A 0 x 0 request returns a buffer with no DIB yet. Any other size must be created now, or
        // the result is an empty reference.
        if ((w != 0 || h != 0) && !b->resize(w, h))
            return {};
        return strong_ref<back_buffer>(b.get());
    }
    bool present(back_buffer& buffer) override
    {
        // After WM_DESTROY has cleared the handle, nothing is presented and the call returns
        // false.
        if (!m_handle)
            return false;
        return static_cast<dib_back_buffer&>(buffer).paint(m_handle);
    }

    HWND m_handle = nullptr;
    // Set when the capture is lost to another window. The next activation retakes the capture if
    // saved_captured shows it was held.
    uint8_t restore_pending = 0;
    uint8_t saved_captured = 0;
    // Lets one TrackMouseEvent request serve until WM_MOUSELEAVE clears it.
    uint8_t tracking_leave = 0;
    // Set only around ReleaseCapture in release_mouse, so the WM_CAPTURECHANGED sent during that
    // call is not taken as a loss.
    uint8_t releasing_capture = 0;
    LONG_PTR m_saved_style = 0;
    RECT m_saved_rect{};
};

// Valid only for windows whose platform object this backend created.
win32_platform_window* platform_of(window* w) { return static_cast<win32_platform_window*>(w->platform); }

// The 0xFFFFFFFF index asks for the file count. Each length excludes the terminator, hence the
// buffer of len + 1. A path that fails to copy is skipped, and the drop handle is freed before the
// window sees the paths, which may be an empty array.
void dispatch_dropped_files(window* w, HDROP drop)
{
    array<string> paths;
    UINT n = DragQueryFileW(drop, 0xFFFFFFFF, nullptr, 0);
    for (UINT i = 0; i < n; ++i) {
        UINT len = DragQueryFileW(drop, i, nullptr, 0);
        std::wstring buffer(size_t(len) + 1, L'\0');
        if (DragQueryFileW(drop, i, buffer.data(), len + 1) != 0)
            paths.push(from_wide(buffer.c_str(), int32_t(len)));
    }
    DragFinish(drop);
    w->os_files_dropped(paths);
}

LRESULT CALLBACK window_proc(HWND handle, UINT message, WPARAM wp, LPARAM lp)
{
    // Every message handled by this procedure is timed under the same profile zone name.
    profile_zone zone;
    zone.begin1("window_proc");
    // WM_NCCREATE arrives before create() stores the owner, so this call sits ahead of the owner
    // check below.
    if (message == WM_NCCREATE && g_enable_non_client_dpi_scaling)
        g_enable_non_client_dpi_scaling(handle);
    window* w = reinterpret_cast<window*>(GetWindowLongPtrW(handle, GWLP_USERDATA));
    // Messages before create() stores the owner or after WM_DESTROY clears it get only the default
    // handling.
    if (!w || !w->platform)
        return DefWindowProcW(handle, message, wp, lp);
    win32_platform_window* p = platform_of(w);
    // Keeps the window alive until the handler returns, even if a handler such as os_destroyed
    // drops the last other reference.
    strong_ref<window> hold(w);
    switch (message) {
    case WM_DESTROY: {
        if (HWND owner = GetWindow(handle, GW_OWNER))
            SetActiveWindow(owner);
        // The handle goes first: nothing presents, copies or invalidates from here on.
        SetWindowLongPtrW(handle, GWLP_USERDATA, 0);
        // With the handle cleared, destroy() and every handle-guarded method become no-ops.
        p->m_handle = nullptr;
        w->os_destroyed();
        return DefWindowProcW(handle, message, wp, lp);
    }
    case WM_SIZE:
        // The low and high words are the new client width and height.
        w->os_client_resized(LOWORD(lp), HIWORD(lp));
        return DefWindowProcW(handle, message, wp, lp);
    case WM_DPICHANGED: {
        // The high word is the vertical DPI. The rectangle in lp is the size and position the
        // system suggests for the new DPI, applied at once.
        w->os_dpi_changed(HIWORD(wp));
        const RECT* r = reinterpret_cast<const RECT*>(lp);
        SetWindowPos(handle, nullptr, r->left, r->top, r->right - r->left, r->bottom - r->top,
                     SWP_NOZORDER | SWP_NOACTIVATE);
        return 0;
    }
    case WM_DROPFILES: dispatch_dropped_files(w, reinterpret_cast<HDROP>(wp)); return 0;
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
    case WM_KEYUP:
    case WM_SYSKEYUP: {
        bool down = message == WM_KEYDOWN || message == WM_SYSKEYDOWN;
        // Passes both the mapped key code and the raw virtual key. The default handling still
        // runs, so WM_CHAR and the system keys keep working.
        w->os_key(key_code_of_virtual_key(int32_t(wp)), int32_t(wp), down);
        return DefWindowProcW(handle, message, wp, lp);
    }
    case WM_CHAR:
        w->os_char(int32_t(wp));
        return DefWindowProcW(handle, message, wp, lp);
    case WM_LBUTTONDOWN: w->os_mouse_button(1, 1); return 0;
    case WM_LBUTTONUP: w->os_mouse_button(1, 0); return 0;
    case WM_RBUTTONDOWN: w->os_mouse_button(2, 1); return 0;
    case WM_RBUTTONUP: w->os_mouse_button(2, 0); return 0;
    case WM_MBUTTONDOWN: w->os_mouse_button(3, 1); return 0;
    case WM_MBUTTONUP: w->os_mouse_button(3, 0); return 0;
    case WM_LBUTTONDBLCLK:
    case WM_RBUTTONDBLCLK:
    case WM_MBUTTONDBLCLK:
        // Double clicks go in as state 2 through dispatch_input, while single presses and releases
        // use os_mouse_button.
        w->dispatch_input(input_event::button_event(message == WM_LBUTTONDBLCLK ? 1 : message == WM_RBUTTONDBLCLK ? 2 : 3, 2));
        return DefWindowProcW(handle, message, wp, lp);
    case WM_MOUSEMOVE:
        // The short casts keep negative coordinates when the mouse is captured and left of or
        // above the client: 0xFFF6 becomes -10.
        w->os_mouse_move(double(short(LOWORD(lp))), double(short(HIWORD(lp))));
        if (!p->tracking_leave && p->m_handle) {
            TRACKMOUSEEVENT t{};
            t.cbSize = sizeof t;
            t.dwFlags = TME_LEAVE;
            t.hwndTrack = handle;
            t.dwHoverTime = HOVER_DEFAULT;
            TrackMouseEvent(&t);
            p->tracking_leave = 1;
        }
        return 0;
    // 120 units make one notch: a standard step gives 1.0, and a fine-grained wheel sending 40
    // gives about 0.333.
    case WM_MOUSEWHEEL: w->os_mouse_wheel(float(short(HIWORD(wp))) / 120.0f); return 0;
    case WM_MOUSELEAVE:
        p->tracking_leave = 0;
        w->os_mouse_leave();
        return DefWindowProcW(handle, message, wp, lp);
    // Moving onto the frame or caption counts as leaving the client area.
    case WM_NCMOUSEMOVE: w->os_mouse_leave(); return 0;
    case WM_PAINT: return w->on_paint(handle) ? 0 : DefWindowProcW(handle, message, wp, lp);
    // Returns 1 either way, telling the system the background is handled; with no_erase set,
    // nothing is filled.
    case WM_ERASEBKGND:
        if (!p->no_erase) {
            RECT r;
            GetClientRect(handle, &r);
            FillRect(reinterpret_cast<HDC>(wp), &r, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
        }
        return 1;
    case WM_NCACTIVATE:
        // Keeps the caption drawn active while this window is modal or has a modal window open
        // above it.
        if (w->is_modal() || w->has_modal_window())
            wp = TRUE;
        return DefWindowProcW(handle, message, wp, lp);
    case WM_NCLBUTTONDOWN:
    case WM_NCLBUTTONDBLCLK:
    case WM_NCRBUTTONDOWN:
    case WM_NCRBUTTONDBLCLK:
    case WM_NCMBUTTONDOWN:
    case WM_NCMBUTTONDBLCLK:
        // Swallows frame clicks while a modal window is open, so this window cannot be moved,
        // sized or closed from its frame.
        if (w->has_modal_window())
            return 0;
        return DefWindowProcW(handle, message, wp, lp);
    case WM_SYSCOMMAND:
        // The system uses the low four bits internally, so they are masked off before comparing.
        if ((wp & 0xFFF0) == SC_CLOSE) {
            w->os_close_request();
            return 0;
        }
        // Alt or F10 pressed alone would put the window into the system's menu mode,
        // whose modal loop takes the next keys away from the widgets (the menu bar is
        // the program's own). Alt+Space still opens the window menu.
        if ((wp & 0xFFF0) == SC_KEYMENU && lp == 0)
            return 0;
        return DefWindowProcW(handle, message, wp, lp);
    // Returning 0 instead of calling DefWindowProcW keeps the system from destroying the window;
    // the close sequence decides.
    case WM_CLOSE: w->os_close_request(); return 0;
    case WM_ACTIVATE: {
        if (LOWORD(wp) == WA_INACTIVE)
            return DefWindowProcW(handle, message, wp, lp);
        // Retakes a capture lost earlier when this window is activated again, unless the program
        // has already captured anew.
        if (p->restore_pending) {
            p->restore_pending = 0;
            if (p->saved_captured && !p->mouse_captured) {
                p->mouse_captured = 1;
                SetCapture(handle);
            }
        }
        LRESULT r = DefWindowProcW(handle, message, wp, lp);
        HWND native = static_cast<HWND>(w->native_handle());
        // After the default handling, the focus goes to the window's native handle if it does not
        // already hold it.
        if (native && GetFocus() != native)
            SetFocus(native);
        return r;
    }
    case WM_CAPTURECHANGED:
        // Losses caused by release_mouse are ignored, and while a restore is already pending a
        // further change is not recorded again.
        if (!p->restore_pending && !p->releasing_capture) {
            p->restore_pending = 1;
            w->os_capture_lost();
            // Remembers whether the capture was held so the next WM_ACTIVATE can restore it.
            p->saved_captured = p->mouse_captured;
            p->mouse_captured = 0;
            // The capture has already moved on, often to another window of this
            // thread, which a release now would take it from.
            if (GetCapture() == handle)
                ReleaseCapture();
        }
        return 0;
    case WM_SETCURSOR:
        // Only over the client area does the window choose the cursor; over the frame the default
        // handling sets the resize and arrow shapes.
        if (LOWORD(lp) == HTCLIENT) {
            w->set_cursor(w->os_cursor);
            return 1;
        }
        return DefWindowProcW(handle, message, wp, lp);
    // MNC_CLOSE in the high word: an Alt+letter that matches no menu item closes the menu instead
    // of getting the default handling.
    case WM_MENUCHAR: return 0x10000;
    default: return DefWindowProcW(handle, message, wp, lp);
    }
}

// --- the backend ---------------------------------------------------------------------------------

class win32_backend final : public window_backend {
public:
    // dwmapi stays loaded for the backend's lifetime. The event is auto-reset, so each end_rest
    // wakes at most one rest.
    win32_backend() : m_dwm("dwmapi.dll")
    {
        m_dwm_flush = reinterpret_cast<dwm_flush_fn>(m_dwm.get_proc("DwmFlush"));
        m_rest_wake = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    }
    const char* name() const override { return "win32"; }
    platform_window* new_platform_window(window* owner) override { return new win32_platform_window(owner); }
    // Announces the focus window once, then again whenever it changes to a non-null window. The
    // return value is false when the queue runs dry, so the caller can draw or rest, and true with
    // exit_code set when WM_QUIT arrives.
    bool pump(app_base& app, int32_t& exit_code) override
    {
        HWND h = static_cast<HWND>(focus_handle());
        app.track_active_window(h);
        for (;;) {
            HWND current = static_cast<HWND>(focus_handle());
            if (current != h) {
                h = current;
                if (current)
                    app.track_active_window(current);
            }
            MSG m;
            if (!PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE))
                return false;
            if (m.message == WM_QUIT) {
                exit_code = int32_t(m.wParam);
                return true;
            }
            TranslateMessage(&m);
            DispatchMessageW(&m);
            // Asks for a frame after every dispatched message, not only after input.
            app.ask_frame();
        }
    }
    void post_quit(int32_t code) override { PostQuitMessage(code); }
    // Falls back to the foreground window when this thread has no focus window.
    void* focus_handle() const override
    {
        HWND f = GetFocus();
        return f ? f : GetForegroundWindow();
    }
    bool find_running_instance(text_ref title) override
    {
        std::wstring t = to_wide(title.text, title.length);
        // Matches only windows of the default class with exactly this title.
        return FindWindowW(class_names[0], t.c_str()) != nullptr;
    }
    bool open_url(text_ref url) override
    {
        if (url.length <= 0)
            return false;
        std::wstring u = to_wide(url.text, url.length);
        // The UTF-8 text goes to the wide call: an ANSI call would read it in the local code page.
        HINSTANCE r = ShellExecuteW(nullptr, L"open", u.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
        // ShellExecuteW reports success with a value above 32.
        return reinterpret_cast<INT_PTR>(r) > 32;
    }
    int32_t wait_vblank() override { return m_dwm_flush ? int32_t(m_dwm_flush()) : 0; }
    bool can_rest() const override { return m_rest_wake != nullptr; }
    // Wakes on end_rest's event, on any queued message or after the timeout; the result is
    // discarded, so the caller cannot tell which.
    void rest(uint32_t milliseconds) override
    {
        // Input already in the queue (seen by an earlier peek or not) ends it too.
        MsgWaitForMultipleObjectsEx(1, &m_rest_wake, milliseconds, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
    }
    void end_rest() override { SetEvent(m_rest_wake); }

private:
    dynamic_library m_dwm;
    dwm_flush_fn m_dwm_flush = nullptr;
    HANDLE m_rest_wake = nullptr;  // auto-reset
};

}  // namespace

window_backend* os_window_backend()
{
    // Created on the first call and never deleted, so it lives until the process ends.
    static win32_backend* backend = new win32_backend();
    return backend;
}

}  // namespace tessel
