// The X11 window backend: Xlib windows with an XImage back buffer (MIT-SHM when the
// server offers it), the event pump, the CLIPBOARD selection, XDND drops, DPI from
// Xft.dpi, full screen and the running-instance lookup.
//
// What X11 cannot give as Windows does: a DPI change while a window lives (Xft.dpi is
// read once, when the display is opened); activation by a click on a frame the window
// manager draws (the window learns of it only through FocusIn); a drop shadow under
// popups (left to a compositor); and the clipboard after the program ends (the text
// lives in the program and goes with it unless a clipboard manager takes it over).
#include "framework/ui/window_backend.h"

#include "framework/core/logger.h"
#include "framework/ui/app_base.h"
#include "framework/ui/key_codes.h"
#include "framework/ui/uri_list.h"
#include "framework/ui/virtual_keys.h"
#include "framework/ui/x11_keysyms.h"
#include "framework/ui/window.h"

#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xresource.h>
#include <X11/Xutil.h>
#include <X11/cursorfont.h>
#include <X11/extensions/XShm.h>
#include <X11/extensions/Xrandr.h>
#include <X11/keysym.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

// Connects the framework's windows to an X server through Xlib. os_window_backend opens the
// display once and builds the single x11_backend, which interns its atoms, reads the DPI, opens an
// input method and makes the cursors; each framework window gets an x11_platform_window that
// creates the X window and joins the backend's live list. The pump drains the event queue into
// handle_event, which serves clipboard and property events itself and sends the rest to the window
// found by its X id, then tells the application which window has the focus. Painting collects
// dirty rectangles per window, and present copies them from an XImage back buffer, through shared
// memory when the server allows it. Reading the clipboard waits briefly for events in place, while
// serving it, including large INCR transfers, advances with events the pump delivers.
extern char** environ;

namespace tessel {

namespace {

// Stored as the WM_CLASS class of every window and compared exactly by find_running_instance, so
// windows made with the no-cursor or drop-shadow suffix added in create never match it.
const char* const main_class_name = "varn_class_{5B0E7A21-9C4D-4E83-A1F6-2D7C90B3E458}";

// Clipboard and dropped-file data from other programs is read up to this size.
constexpr size_t max_transfer_bytes = size_t(64) << 20;

// Milliseconds of CLOCK_MONOTONIC, used for the waits' deadlines, the 30 s limit on INCR transfers
// and the latency trace.
uint64_t now_ms()
{
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return uint64_t(t.tv_sec) * 1000u + uint64_t(t.tv_nsec) / 1000000u;
}

// --- UTF-8 helpers -----------------------------------------------------------------------------

// Decodes one code point of UTF-8 at p (n bytes left); 0xFFFD and one byte for bad input.
int32_t next_code_point(const unsigned char*& p, const unsigned char* end)
{
    // Worked example: the bytes E2 82 AC give extra = 2, cp = 0xE2 & 0x0F = 2, then (2 << 6) |
    // 0x02 = 0x82, then (0x82 << 6) | 0x2C = 0x20AC. On bad input p has moved past only the lead
    // byte, so decoding picks up again at the next byte.
    unsigned c = *p++;
    if (c < 0x80)
        return int32_t(c);
    // A lead byte of 0x80 to 0xBF is a stray continuation byte and gets -1; a sequence that runs
    // past end also yields 0xFFFD.
    int extra = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : -1;
    if (extra < 0 || end - p < extra)
        return 0xFFFD;
    // The lead byte keeps 5, 4 or 3 payload bits for sequences of 2, 3 or 4 bytes (masks 0x1F,
    // 0x0F, 0x07).
    uint32_t cp = c & (0x3F >> extra);
    for (int i = 0; i < extra; ++i) {
        if ((p[i] & 0xC0) != 0x80)
            return 0xFFFD;
        cp = (cp << 6) | (p[i] & 0x3F);
    }
    p += extra;
    return int32_t(cp);
}

// Latin-1 bytes are the code points U+0000 to U+00FF, so each byte at or above 0x80 becomes two
// bytes: 0xE9 gives 0xC3 0xA9.
std::string latin1_to_utf8(const unsigned char* p, size_t n)
{
    std::string out;
    out.reserve(n);
    for (size_t i = 0; i < n; ++i) {
        if (p[i] < 0x80) {
            out += char(p[i]);
        } else {
            out += char(0xC0 | (p[i] >> 6));
            out += char(0x80 | (p[i] & 0x3F));
        }
    }
    return out;
}

// Code points above 255, and the 0xFFFD that bad UTF-8 decodes to, become '?': the euro sign
// U+20AC is sent as '?'.
std::string utf8_to_latin1(const char* text, size_t n)
{
    std::string out;
    const unsigned char* p = reinterpret_cast<const unsigned char*>(text);
    const unsigned char* end = p + n;
    while (p < end) {
        int32_t cp = next_code_point(p, end);
        out += cp < 256 ? char(cp) : '?';
    }
    return out;
}

}  // namespace

namespace {

class x11_backend;
class x11_platform_window;

// Set once by os_window_backend and never cleared.
x11_backend* g_backend = nullptr;

// --- back buffer ---------------------------------------------------------------------------------

class x11_back_buffer final : public back_buffer {
public:
    // The back buffer keeps the backend pointer without owning it; freeing the image needs the
    // backend's display.
    explicit x11_back_buffer(x11_backend* b) : m_backend(b) {}
    ~x11_back_buffer() override { free_image(); }
    bool resize(int32_t w, int32_t h) override;
    XImage* ximage() const { return m_image; }
    bool shared() const { return m_shm_attached; }
    XShmSegmentInfo m_shm{};

private:
    void free_image();
    // Exactly one of the shared segment or m_heap backs m_image once resize has succeeded.
    x11_backend* m_backend;
    XImage* m_image = nullptr;
    bool m_shm_attached = false;
    void* m_heap = nullptr;
};

// --- the backend ---------------------------------------------------------------------------------

struct incr_send {
    Window requestor = 0;
    Atom property = 0;
    Atom type = 0;
    std::string data;
    size_t offset = 0;
    uint64_t started = 0;
};

// The one backend object per process; windows reach it through their m_b pointer, and its fields
// are read and written directly by the window class.
class x11_backend final : public window_backend {
public:
    explicit x11_backend(Display* d);
    const char* name() const override { return "x11"; }
    platform_window* new_platform_window(window* owner) override;
    bool pump(app_base& app, int32_t& exit_code) override;
    void post_quit(int32_t code) override
    {
        m_quit = true;
        m_quit_code = code;
    }
    void* focus_handle() const override;
    bool find_running_instance(text_ref title) override;
    bool open_url(text_ref url) override;
    // No vertical-blank wait exists here; 0 is returned at once.
    int32_t wait_vblank() override { return 0; }
    void frame_done() override;
    // Resting is offered only when the constructor managed to create the wake-up pipe.
    bool can_rest() const override { return rest_pipe[0] >= 0; }
    void rest(uint32_t milliseconds) override;
    void end_rest() override;

    void handle_event(XEvent& e);
    // True when no event can have arrived since pump last found none.
    bool quiet_since_last_look();
    x11_platform_window* find(Window w) const;
    x11_platform_window* find_at_root(int x, int y) const;
    Atom atom(const char* n) { return XInternAtom(dpy, n, False); }
    bool has_window_manager();
    std::string read_selection(Window w, Atom selection, Atom target, bool& ok);
    bool wait_for(Window w, int type, XEvent& out, uint64_t deadline);
    void answer_selection_request(XSelectionRequestEvent& r);
    void continue_incr(XPropertyEvent& p);
    void handle_xdnd(x11_platform_window* w, XClientMessageEvent& m);
    void finish_drop(x11_platform_window* w, XSelectionEvent& s);
    void forget(x11_platform_window* w);
    void hold_popup_grab(x11_platform_window* w);
    void release_popup_grab(x11_platform_window* w);
    void grab_pointer(x11_platform_window* w);
    void end_capture_grab();

    Display* dpy;
    int screen;
    Window root;
    Visual* visual;
    int depth;
    bool shm_available = false;
    // Small updates are copied into this shared ring and put from there: the back
    // buffer can be painted again at once, and a present waits for the server only
    // when the ring is used up (the server has read all of it once the sync returns).
    XShmSegmentInfo ring{};
    XImage* ring_image = nullptr;
    size_t ring_used = 0;
    bool ring_tried = false;
    // Copies one rectangle of the back buffer into the ring and puts it from there; false when the
    // ring is unusable or the rectangle larger than the ring, and the caller then uses XPutImage.
    bool put_staged(Window w, GC gc, const XImage& from, int x, int y, int width, int height);
    // Read once from Xft.dpi in the constructor; 96 when absent or out of range.
    int32_t dpi = 96;
    Atom a_wm_protocols, a_wm_delete, a_net_wm_name, a_utf8, a_clipboard, a_targets, a_incr, a_transfer,
        a_net_wm_state, a_fullscreen, a_modal, a_window_type, a_dropdown, a_popup_menu, a_dialog, a_normal,
        a_client_list, a_wm_check, a_xdnd_aware, a_xdnd_enter, a_xdnd_position, a_xdnd_status, a_xdnd_leave,
        a_xdnd_drop, a_xdnd_finished, a_xdnd_selection, a_xdnd_type_list, a_xdnd_action_copy, a_uri_list,
        a_drop_property, a_timestamp;
    // Null when no input method could be opened; windows then have no input context and typed text
    // goes through XLookupString as Latin-1.
    XIM xim = nullptr;
    // Windows created and not yet forgotten, in creation order; find_at_root walks it from the
    // back, so the latest window wins where windows overlap.
    std::vector<x11_platform_window*> live;
    // The X window the program takes to have the keyboard focus, 0 for none; pump reports it to
    // the application.
    Window focus = 0;
    // The request number of this program's last XSetInputFocus. Focus events the
    // server sent before it had carried that request out tell of a focus the program
    // has since moved: following them would leave the focus nowhere (or on a popup)
    // until the events of the request came in, and the windows would be deactivated
    // meanwhile.
    unsigned long focus_request = 0;
    // Time stamp of the latest key, button or motion event; used as the time of selection
    // ownership and conversion requests, CurrentTime until the first input.
    Time last_time = CurrentTime;
    // The request number that came next when pump last found no event.
    unsigned long quiet_request = 0;
    bool quiet_known = false;
    // With ORVANE_INPUT_LATENCY set, each frame that handled input logs "input latency
    // N ms": from the server's time stamp of its first key, button or motion event to
    // the end of the frame's updates and painting. The server stamps events with its
    // monotonic clock in milliseconds, the clock now_ms reads.
    bool trace_latency = false;
    bool input_pending = false;
    Time input_time = 0;
    // The UTF-8 text the program offers as CLIPBOARD, valid only while clipboard_owner is
    // non-zero.
    std::string clipboard;
    Window clipboard_owner = 0;
    std::vector<incr_send> incr_sends;
    // The popup holding the pointer and keyboard grab, or null.
    x11_platform_window* popup_grab = nullptr;
    // Indexed by the framework's cursor kind from cursor_arrow to cursor_size_nwse; filled in the
    // constructor.
    Cursor cursors[9] = {};
    Cursor blank_cursor = 0;
    // Double clicks: the last press.
    Window last_press_window = 0;
    int last_press_button = 0;
    Time last_press_time = 0;
    int last_press_x = 0, last_press_y = 0;
    // Set after a double click so that a third quick press counts as a single click again.
    bool last_was_double = false;
    app_base* app = nullptr;
    // A rest polls the connection and this pipe's read end; end_rest writes a byte.
    int rest_pipe[2] = {-1, -1};

private:
    bool m_quit = false;
    int32_t m_quit_code = 0;
};

// --- platform window -----------------------------------------------------------------------------

class x11_platform_window final : public platform_window {
public:
    x11_platform_window(x11_backend* b, window* w) : platform_window(w), m_b(b) {}
    // destroy already calls forget when a window existed; the second forget finds nothing and does
    // nothing.
    ~x11_platform_window() override
    {
        destroy();
        m_b->forget(this);
    }

    bool create(const os_window_params& p) override;
    void destroy() override;
    // The X window id travels as a pointer-sized value; null means no window.
    void* handle() const override { return m_win ? reinterpret_cast<void*>(uintptr_t(m_win)) : nullptr; }
    int32_t dpi() const override { return m_b->dpi; }
    size2 client_size() const override { return size2{m_width, m_height}; }
    void set_client_size(int32_t w, int32_t h) override;
    ipoint client_origin() const override { return client_to_screen(0, 0); }
    void move_client_to(ipoint p) override;
    ipoint client_to_screen(int32_t x, int32_t y) const override;
    void show(int32_t mode) override;
    void focus() override;
    bool has_focus() const override { return m_win && m_b->focus == m_win; }
    void bring_to_front() override
    {
        if (!m_win)
            return;
        XRaiseWindow(m_b->dpy, m_win);
        focus();
    }
    // Goes the same way as the window manager's close button, through the owner's close request.
    void send_close() override
    {
        if (m_win)
            owner->os_close_request();
    }
    // The flag is set before grab_pointer because grab_pointer reads it: a captured popup grabs
    // with owner events off, so it alone gets the pointer.
    void capture_mouse() override
    {
        if (mouse_captured || !m_win)
            return;
        mouse_captured = 1;
        if (m_b->popup_grab == this)
            m_b->grab_pointer(this);
        else
            XGrabPointer(m_b->dpy, m_win, True, ButtonPressMask | ButtonReleaseMask | PointerMotionMask, GrabModeAsync,
                         GrabModeAsync, None, None, CurrentTime);
    }
    // end_capture_grab returns the pointer to the open popup's grab, or lets it go when no popup
    // is open.
    void release_mouse() override
    {
        if (!mouse_captured)
            return;
        mouse_captured = 0;
        if (m_win)
            m_b->end_capture_grab();
    }
    void set_cursor(uint8_t kind) override;
    void invalidate_rect(int32_t l, int32_t t, int32_t r, int32_t b) override;
    // Paints only when rectangles are pending; the owner's paint is expected to present, which
    // clears them.
    void update_now() override
    {
        if (m_win && !m_dirty.empty())
            owner->on_paint(handle());
    }
    string get_clipboard_text() override;
    bool set_clipboard_text(const string& text) override;
    void enter_fullscreen() override;
    void leave_fullscreen() override;
    // An empty reference signals that no buffer of that size could be made.
    strong_ref<back_buffer> make_back_buffer(int32_t w, int32_t h) override
    {
        strong_ref<x11_back_buffer> b = make_ref<x11_back_buffer>(m_b);
        if (!b->resize(w, h))
            return {};
        return strong_ref<back_buffer>(b.get());
    }
    bool present(back_buffer& buffer) override;

    // What the pump calls.
    void configured(int32_t w, int32_t h);
    void exposed(int x, int y, int w, int h) { invalidate_rect(x, y, x + w, y + h); }
    void os_destroyed_by_server();

    Window win() const { return m_win; }
    XIC xic = nullptr;
    // Popups are override-redirect windows that take the pointer and keyboard grab each time they
    // are shown.
    bool popup = false;
    bool accept_files = false;
    bool mapped = false;
    bool no_cursor = false;
    // The window this one is transient for (its owner), or 0.
    Window owner_win = 0;
    // XDND: the source of the drag over this window.
    Window xdnd_source = 0;
    bool xdnd_accept = false;
    long xdnd_version = 0;

private:
    void set_size_hints(int32_t w, int32_t h);
    x11_backend* m_b;
    Window m_win = 0;
    int32_t m_width = 0;
    int32_t m_height = 0;
    bool m_fixed = false;
    // Never more than 64 entries: at 64 they merge into one bounding rectangle before the new one
    // is added.
    std::vector<XRectangle> m_dirty;
    // Client geometry on screen before entering full screen without a window manager;
    // leave_fullscreen restores it.
    XRectangle m_saved{};
    bool m_fullscreen_by_wm = false;
};

// --- back buffer ---------------------------------------------------------------------------------

void x11_back_buffer::free_image()
{
    if (m_image) {
        if (m_shm_attached) {
            XShmDetach(m_backend->dpy, &m_shm);
            XSync(m_backend->dpy, False);
        }
        // XDestroyImage frees the data pointer it holds; clearing it first keeps it from freeing
        // shared or heap memory this class frees itself.
        m_image->data = nullptr;
        XDestroyImage(m_image);
        m_image = nullptr;
    }
    if (m_shm_attached) {
        shmdt(m_shm.shmaddr);
        m_shm_attached = false;
    }
    std::free(m_heap);
    m_heap = nullptr;
    // A null pixel pointer marks the buffer as empty; resize and present test it.
    view.pixels = nullptr;
}

// Process-wide flag the handler below sets while a segment is being attached.
int g_shm_error = 0;
int shm_error_handler(Display*, XErrorEvent*)
{
    g_shm_error = 1;
    return 0;
}

// Makes a private segment of the given size and attaches it here and in the server
// (the segment goes once both detach). False, with nothing left attached, when it
// fails; a server that cannot attach (one on another machine) turns shared memory off.
bool attach_segment(x11_backend* b, XShmSegmentInfo& seg, size_t bytes)
{
    // Private segment readable and writable only by this user.
    seg.shmid = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
    if (seg.shmid < 0)
        return false;
    bool attached = false;
    seg.shmaddr = static_cast<char*>(shmat(seg.shmid, nullptr, 0));
    // shmat reports failure as (void*)-1, not null.
    if (seg.shmaddr != reinterpret_cast<char*>(-1)) {
        seg.readOnly = False;
        // The handler is swapped only around the attach, and XSync waits for the server's answer,
        // so an error from this request is seen before the old handler returns.
        XErrorHandler old = XSetErrorHandler(shm_error_handler);
        g_shm_error = 0;
        Status ok = XShmAttach(b->dpy, &seg);
        XSync(b->dpy, False);
        XSetErrorHandler(old);
        attached = ok && !g_shm_error;
        if (!attached) {
            shmdt(seg.shmaddr);
            // Clearing shm_available makes later back buffers use the heap; a server that cannot
            // attach once is not asked again.
            b->shm_available = false;
        }
    }
    // Marked for removal at once, so the segment vanishes when the last attachment ends, even if
    // the program ends without detaching.
    shmctl(seg.shmid, IPC_RMID, nullptr);
    return attached;
}

// The ring holds 1 MiB, sixteen updates of the largest size that goes through it; a
// larger one leaves the caches and makes small presents slower (4 MiB: 20% slower).
constexpr int ring_width = 1024;
constexpr int ring_height = 256;

bool x11_backend::put_staged(Window w, GC gc, const XImage& from, int x, int y, int width, int height)
{
    // The ring is made on first use and tried once; if it cannot be made, ring_image stays null
    // and every later call returns false.
    if (!ring_tried) {
        ring_tried = true;
        ring_image = XShmCreateImage(dpy, visual, unsigned(depth), ZPixmap, nullptr, &ring, ring_width, ring_height);
        // The copies below lay rows out at exactly 4 bytes per pixel, so an image with padded rows
        // is not used.
        if (ring_image && (ring_image->bytes_per_line != ring_width * 4 ||
                           !attach_segment(this, ring, size_t(ring_width) * ring_height * 4))) {
            XDestroyImage(ring_image);
            ring_image = nullptr;
        }
        if (ring_image)
            ring_image->data = ring.shmaddr;
    }
    // Example: a 100 × 50 update has rows of 400 bytes and 20,000 bytes in all; ring_used grows by
    // 20,032 after rounding up to 64.
    size_t row = size_t(width) * 4;
    size_t bytes = row * size_t(height);
    if (!ring_image || bytes > size_t(ring_width) * ring_height * 4)
        return false;
    // Going back to the start overwrites earlier pieces, so the sync first waits until the server
    // has read all of them.
    if (ring_used + bytes > size_t(ring_width) * ring_height * 4) {
        XSync(dpy, False);
        ring_used = 0;
    }
    char* to = ring.shmaddr + ring_used;
    const char* src = from.data + size_t(y) * size_t(from.bytes_per_line) + size_t(x) * 4;
    for (int i = 0; i < height; ++i)
        std::memcpy(to + size_t(i) * row, src + size_t(i) * size_t(from.bytes_per_line), row);
    // The request names the ring's segment, the piece's offset in it and its size.
    XImage piece = *ring_image;
    piece.width = width;
    piece.height = height;
    piece.bytes_per_line = int(row);
    piece.data = to;
    XShmPutImage(dpy, w, gc, &piece, 0, 0, x, y, unsigned(width), unsigned(height), False);
    // Each piece starts on a 64-byte boundary of the ring.
    ring_used += (bytes + 63) & ~size_t(63);
    return true;
}

// Same size with pixels present keeps the buffer and its contents; any other size frees the old
// image and returns a zeroed one.
bool x11_back_buffer::resize(int32_t w, int32_t h)
{
    if (view.pixels && w == view.width && h == view.height)
        return true;
    free_image();
    view.width = w;
    view.height = h;
    // The width and height are stored even on failure; above 2^28 pixels (1 GiB at 4 bytes)
    // nothing is allocated.
    if (w < 0 || h < 0 || int64_t(w) * int64_t(h) > (int64_t(1) << 28))
        return false;
    // A zero width or height still gets a 1 × 1 image, since X images need a size of at least 1;
    // the view keeps the size asked for.
    int32_t sw = w > 1 ? w : 1;
    int32_t sh = h > 1 ? h : 1;
    size_t bytes = size_t(sw) * size_t(sh) * 4;
    Display* dpy = m_backend->dpy;
    if (m_backend->shm_available) {
        m_image = XShmCreateImage(dpy, m_backend->visual, unsigned(m_backend->depth), ZPixmap, nullptr, &m_shm,
                                  unsigned(sw), unsigned(sh));
        // Shared memory is used only when the image rows are packed at 4 bytes per pixel and the
        // server attached the segment.
        if (m_image && m_image->bytes_per_line == sw * 4 && attach_segment(m_backend, m_shm, bytes)) {
            m_shm_attached = true;
            m_image->data = m_shm.shmaddr;
        }
        // On any shared-memory failure the image header is dropped and the heap path below makes a
        // new one.
        if (!m_shm_attached && m_image) {
            m_image->data = nullptr;
            XDestroyImage(m_image);
            m_image = nullptr;
        }
    }
    if (!m_image) {
        m_heap = std::calloc(bytes, 1);
        if (!m_heap)
            return false;
        // A client-side image with 32-bit padding and rows of exactly sw × 4 bytes over the zeroed
        // heap block.
        m_image = XCreateImage(dpy, m_backend->visual, unsigned(m_backend->depth), ZPixmap, 0,
                               static_cast<char*>(m_heap), unsigned(sw), unsigned(sh), 32, sw * 4);
        if (!m_image) {
            std::free(m_heap);
            m_heap = nullptr;
            return false;
        }
    }
    std::memset(m_image->data, 0, bytes);
    // The stride is in pixels and matches the 1-pixel minimum width, not view.width.
    view.stride = sw;
    view.row_bytes = sw * 4;
    view.bytes_per_pixel = 4;
    view.pixels = reinterpret_cast<uint32_t*>(m_image->data);
    return true;
}

// --- platform window -----------------------------------------------------------------------------

bool x11_platform_window::create(const os_window_params& p)
{
    Display* dpy = m_b->dpy;
    m_width = p.width;
    m_height = p.height;
    popup = p.popup != 0;
    accept_files = p.accept_files != 0;
    no_cursor = p.no_cursor != 0;
    m_fixed = p.fixed_size != 0;
    XSetWindowAttributes a{};
    // With no background the server does not clear exposed areas before the program repaints them,
    // and north-west bit gravity keeps the contents in place on resize.
    a.background_pixmap = None;
    a.border_pixel = 0;
    a.bit_gravity = NorthWestGravity;
    // An override-redirect popup is neither placed nor decorated by the window manager, and gets
    // no focus from it, hence the grab in show.
    a.override_redirect = popup ? True : False;
    a.event_mask = ExposureMask | StructureNotifyMask | KeyPressMask | KeyReleaseMask | ButtonPressMask |
                   ButtonReleaseMask | PointerMotionMask | EnterWindowMask | LeaveWindowMask | FocusChangeMask |
                   PropertyChangeMask;
    a.colormap = XCreateColormap(dpy, m_b->root, m_b->visual, AllocNone);
    // With a parent that has a window, this becomes its X child; otherwise a top-level window.
    Window parent = p.parent && p.parent->handle() ? Window(uintptr_t(p.parent->handle())) : m_b->root;
    int x = p.default_position ? 0 : p.x;
    int y = p.default_position ? 0 : p.y;
    // X rejects windows of zero width or height, so zero or negative sizes become 1.
    m_win = XCreateWindow(dpy, parent, x, y, unsigned(p.width > 0 ? p.width : 1), unsigned(p.height > 0 ? p.height : 1), 0,
                          m_b->depth, InputOutput, m_b->visual,
                          CWBackPixmap | CWBorderPixel | CWBitGravity | CWOverrideRedirect | CWEventMask | CWColormap, &a);
    if (!m_win)
        return false;
    // The suffixes make a different class from the one find_running_instance looks for.
    std::string cls = std::string(main_class_name) + (no_cursor ? "_nocursor" : "") + (p.drop_shadow ? "_dropshadow" : "");
    XClassHint hint;
    hint.res_name = const_cast<char*>("orvane");
    hint.res_class = const_cast<char*>(cls.c_str());
    XSetClassHint(dpy, m_win, &hint);
    const char* title = p.title.c_str();
    // The title is stored as UTF-8 in _NET_WM_NAME and as WM_NAME; find_running_instance reads the
    // first and falls back to the second.
    XChangeProperty(dpy, m_win, m_b->a_net_wm_name, m_b->a_utf8, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(title), p.title.length());
    XStoreName(dpy, m_win, title);
    // Enrolling in WM_DELETE_WINDOW turns the frame's close button into a ClientMessage that
    // handle_event passes to os_close_request.
    XSetWMProtocols(dpy, m_win, &m_b->a_wm_delete, 1);
    if (p.owner && p.owner->handle()) {
        owner_win = Window(uintptr_t(p.owner->handle()));
        XSetTransientForHint(dpy, m_win, owner_win);
    }
    // Popup with drop shadow: dropdown menu; other popup: popup menu; owned window: dialog;
    // anything else: normal.
    Atom type = popup ? (p.drop_shadow ? m_b->a_dropdown : m_b->a_popup_menu)
                      : p.owner ? m_b->a_dialog : m_b->a_normal;
    XChangeProperty(dpy, m_win, m_b->a_window_type, XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(&type), 1);
    // Modality is read from this platform window's framework window, not from the owner parameter.
    if (p.owner && !popup) {
        window* o = owner;
        if (o->is_modal())
            XChangeProperty(dpy, m_win, m_b->a_net_wm_state, XA_ATOM, 32, PropModeReplace,
                            reinterpret_cast<unsigned char*>(&m_b->a_modal), 1);
    }
    // Asks the window manager to give focus with XSetInputFocus when the window is activated.
    XWMHints wm{};
    wm.flags = InputHint;
    wm.input = True;
    XSetWMHints(dpy, m_win, &wm);
    // The user-position flags ask the window manager to keep the position given rather than choose
    // one.
    if (!p.default_position) {
        XSizeHints* h = XAllocSizeHints();
        h->flags = USPosition | PPosition;
        h->x = x;
        h->y = y;
        XSetWMNormalHints(dpy, m_win, h);
        XFree(h);
    }
    // set_size_hints reads back the hints just written, so the position flags survive when the
    // fixed size is added.
    set_size_hints(p.width, p.height);
    if (accept_files) {
        // Announces XDND protocol version 5 so drag sources send XdndEnter and the rest to this
        // window.
        long version = 5;
        XChangeProperty(dpy, m_win, m_b->a_xdnd_aware, XA_ATOM, 32, PropModeReplace,
                        reinterpret_cast<unsigned char*>(&version), 1);
    }
    // An input context that draws no preedit or status; composed text arrives through
    // Xutf8LookupString on KeyPress.
    if (m_b->xim)
        xic = XCreateIC(m_b->xim, XNInputStyle, XIMPreeditNothing | XIMStatusNothing, XNClientWindow, m_win,
                        XNFocusWindow, m_win, nullptr);
    if (xic) {
        // The input method may need events the window did not select; they are added so
        // XFilterEvent in handle_event can see them.
        long mask = 0;
        XGetICValues(xic, XNFilterEvents, &mask, nullptr);
        XSelectInput(dpy, m_win, a.event_mask | mask);
    }
    m_b->live.push_back(this);
    return true;
}

// Reads the current hints first so flags already set are kept; only fixed windows get equal
// minimum and maximum sizes.
void x11_platform_window::set_size_hints(int32_t w, int32_t h)
{
    XSizeHints* hints = XAllocSizeHints();
    long supplied = 0;
    XGetWMNormalHints(m_b->dpy, m_win, hints, &supplied);
    if (m_fixed) {
        hints->flags |= PMinSize | PMaxSize;
        hints->min_width = hints->max_width = w > 0 ? w : 1;
        hints->min_height = hints->max_height = h > 0 ? h : 1;
    }
    XSetWMNormalHints(m_b->dpy, m_win, hints);
    XFree(hints);
}

// Destroys the X window, releasing grabs, focus and clipboard ownership tied to it, then tells the
// owner; does nothing once the handle is gone.
void x11_platform_window::destroy()
{
    if (!m_win)
        return;
    Window w = m_win;
    // The handle goes first: nothing presents, copies or invalidates from here on.
    m_win = 0;
    m_dirty.clear();
    // Grabs are dropped before the window goes, so the pointer and keyboard are not left with a
    // window that no longer exists.
    if (m_b->popup_grab == this)
        m_b->release_popup_grab(this);
    if (mouse_captured) {
        mouse_captured = 0;
        m_b->end_capture_grab();
    }
    if (xic) {
        XDestroyIC(xic);
        xic = nullptr;
    }
    if (m_b->focus == w) {
        m_b->focus = 0;
        // The owner takes the focus before the window goes. Destroyed first, the
        // focused window would leave the focus to the window manager, which hands it
        // to a window of its choice (or to none) and may do so after the owner took it
        // back, leaving the keys with no window of the program.
        x11_platform_window* o = owner_win ? m_b->find(owner_win) : nullptr;
        if (o && o->mapped && o != this) {
            XSetInputFocus(m_b->dpy, owner_win, RevertToParent, CurrentTime);
            m_b->focus = owner_win;
        }
    }
    // Clipboard text belongs to its owner window: when that window goes, the text is dropped and
    // the server clears the selection with the window.
    if (m_b->clipboard_owner == w) {
        m_b->clipboard_owner = 0;
        m_b->clipboard.clear();
    }
    // The flush sends the destroy at once rather than with the next batch of requests.
    XDestroyWindow(m_b->dpy, w);
    XFlush(m_b->dpy);
    m_b->forget(this);
    owner->os_destroyed();
}

// Reports the new size at once instead of waiting for ConfigureNotify; when the event brings the
// same size, configured ignores it.
void x11_platform_window::set_client_size(int32_t w, int32_t h)
{
    if (!m_win)
        return;
    if (m_fixed)
        set_size_hints(w, h);
    XResizeWindow(m_b->dpy, m_win, unsigned(w > 0 ? w : 1), unsigned(h > 0 ? h : 1));
    configured(w, h);
}

// Only real changes reach the owner, so a ConfigureNotify that merely moves the window is not a
// resize.
void x11_platform_window::configured(int32_t w, int32_t h)
{
    if (w == m_width && h == m_height)
        return;
    m_width = w;
    m_height = h;
    owner->os_client_resized(w, h);
}

// Example: client origin on screen (110, 130), frame parent at (100, 100), target (200, 200): the
// window is moved to (190, 170), the frame's origin shifted by the client's 10, 30 offset in it.
void x11_platform_window::move_client_to(ipoint p)
{
    if (!m_win)
        return;
    // With a window manager the frame sits around the client: move by the difference.
    ipoint now = client_to_screen(0, 0);
    XWindowAttributes wa;
    XGetWindowAttributes(m_b->dpy, m_win, &wa);
    Window child;
    int fx = 0, fy = 0;
    Window parent_root, parent = 0, *kids = nullptr;
    unsigned n = 0;
    XQueryTree(m_b->dpy, m_win, &parent_root, &parent, &kids, &n);
    if (kids)
        XFree(kids);
    if (parent && parent != m_b->root) {
        XTranslateCoordinates(m_b->dpy, parent, m_b->root, 0, 0, &fx, &fy, &child);
        XMoveWindow(m_b->dpy, m_win, p.x - (now.x - fx), p.y - (now.y - fy));
    } else {
        XMoveWindow(m_b->dpy, m_win, p.x, p.y);
    }
    // Waits until the server has processed the move before returning.
    XSync(m_b->dpy, False);
}

ipoint x11_platform_window::client_to_screen(int32_t x, int32_t y) const
{
    if (!m_win)
        return ipoint{x, y};
    int rx = x, ry = y;
    Window child;
    XTranslateCoordinates(m_b->dpy, m_win, m_b->root, x, y, &rx, &ry, &child);
    return ipoint{rx, ry};
}

// Matches only the MapNotify of the window whose id is passed through arg.
Bool is_map_of(Display*, XEvent* e, XPointer arg)
{
    return e->type == MapNotify && e->xmap.window == Window(reinterpret_cast<uintptr_t>(arg));
}

void x11_platform_window::show(int32_t mode)
{
    if (!m_win)
        return;
    Display* dpy = m_b->dpy;
    // The first show maps the window and waits up to 2 s, polling every 20 ms, because
    // XSetInputFocus fails on a window not yet viewable; mapped becomes true even on timeout.
    if (!mapped) {
        XMapRaised(dpy, m_win);
        // Wait (briefly) until the window is viewable, so it can take the focus.
        uint64_t deadline = now_ms() + 2000;
        XEvent e;
        while (now_ms() < deadline) {
            // XCheckIfEvent takes only the matching MapNotify off the queue; other events stay for
            // the pump.
            if (XCheckIfEvent(dpy, &e, is_map_of, reinterpret_cast<XPointer>(uintptr_t(m_win))))
                break;
            pollfd pfd{ConnectionNumber(dpy), POLLIN, 0};
            XFlush(dpy);
            poll(&pfd, 1, 20);
        }
        mapped = true;
    }
    // Maximising is asked of the window manager through _NET_WM_STATE, with 1 in l[0] meaning add
    // both maximised states.
    if (mode == show_maximized) {
        Atom add[2] = {m_b->atom("_NET_WM_STATE_MAXIMIZED_HORZ"), m_b->atom("_NET_WM_STATE_MAXIMIZED_VERT")};
        XEvent e{};
        e.xclient.type = ClientMessage;
        e.xclient.window = m_win;
        e.xclient.message_type = m_b->a_net_wm_state;
        e.xclient.format = 32;
        e.xclient.data.l[0] = 1;
        e.xclient.data.l[1] = long(add[0]);
        e.xclient.data.l[2] = long(add[1]);
        XSendEvent(dpy, m_b->root, False, SubstructureRedirectMask | SubstructureNotifyMask, &e);
    }
    if (popup)
        m_b->hold_popup_grab(this);
    if (mode != show_no_activate)
        focus();
}

// Records the serial of the focus request so handle_event ignores focus events the server produced
// before carrying it out.
void x11_platform_window::focus()
{
    if (!m_win || !mapped)
        return;
    m_b->focus_request = NextRequest(m_b->dpy);
    XSetInputFocus(m_b->dpy, m_win, RevertToParent, CurrentTime);
    // The application follows at the next pump, with the focus the calls left.
    m_b->focus = m_win;
}

// Out-of-range kinds and windows made with no_cursor get the blank cursor.
void x11_platform_window::set_cursor(uint8_t kind)
{
    if (!m_win)
        return;
    Cursor c = m_b->blank_cursor;
    if (!no_cursor && kind >= cursor_arrow && kind <= cursor_size_nwse)
        c = m_b->cursors[kind];
    XDefineCursor(m_b->dpy, m_win, c);
}

// Clamps to the client area; an empty result is dropped, so invalidate_rect(-10, 5, 50, 5) adds
// nothing.
void x11_platform_window::invalidate_rect(int32_t l, int32_t t, int32_t r, int32_t b)
{
    if (!m_win)
        return;
    if (l < 0)
        l = 0;
    if (t < 0)
        t = 0;
    if (r > m_width)
        r = m_width;
    if (b > m_height)
        b = m_height;
    if (r <= l || b <= t)
        return;
    if (m_dirty.size() >= 64) {
        // Too many pieces: one bounding rectangle.
        XRectangle& u = m_dirty[0];
        int ux0 = u.x, uy0 = u.y, ux1 = u.x + u.width, uy1 = u.y + u.height;
        for (XRectangle& q : m_dirty) {
            ux0 = std::min<int>(ux0, q.x);
            uy0 = std::min<int>(uy0, q.y);
            ux1 = std::max<int>(ux1, q.x + q.width);
            uy1 = std::max<int>(uy1, q.y + q.height);
        }
        m_dirty.clear();
        m_dirty.push_back(XRectangle{short(ux0), short(uy0), uint16_t(ux1 - ux0), uint16_t(uy1 - uy0)});
    }
    m_dirty.push_back(XRectangle{short(l), short(t), uint16_t(r - l), uint16_t(b - t)});
}

// Pixels of an update at or below which presenting copies them (into the ring or the
// request). Above it the put from the back buffer and its round trip cost less than
// the copy (under Xvfb: equal at about 20,000 pixels, half the time at 65,536).
constexpr int64_t small_present_area = 16 * 1024;

bool x11_platform_window::present(back_buffer& buffer)
{
    // Without a window or pixels the pending rectangles are discarded and nothing is drawn.
    if (!m_win || !buffer.has_pixels()) {
        m_dirty.clear();
        return false;
    }
    x11_back_buffer& xb = static_cast<x11_back_buffer&>(buffer);
    XImage* img = xb.ximage();
    if (!img)
        return false;
    int bw = buffer.view.width, bh = buffer.view.height;
    GC gc = DefaultGC(m_b->dpy, m_b->screen);
    // A small update is copied into the shared ring (or, without shared memory, into
    // the request); a large one is put from the back buffer itself, and then the
    // server must have read it before the next frame paints over it: a round trip,
    // which would cost a small update more than the copy.
    int64_t area = 0;
    // Area clipped to the buffer: rectangles of 100 × 100 and 50 × 50 make 12,500 pixels and go
    // through the ring; one of 200 × 100 makes 20,000 and is put from the back buffer.
    for (const XRectangle& q : m_dirty)
        area += int64_t(std::max(0, std::min(q.x + q.width, bw) - q.x)) * std::max(0, std::min(q.y + q.height, bh) - q.y);
    // Three ways: shared (large update, shared back buffer), staged (small update through the
    // ring, falling back to XPutImage), and plain XPutImage for a heap back buffer.
    bool shared = xb.shared() && area > small_present_area;
    bool staged = xb.shared() && !shared;
    for (const XRectangle& q : m_dirty) {
        int x0 = q.x, y0 = q.y, x1 = std::min(q.x + q.width, bw), y1 = std::min(q.y + q.height, bh);
        if (x1 <= x0 || y1 <= y0)
            continue;
        if (shared)
            XShmPutImage(m_b->dpy, m_win, gc, img, x0, y0, x0, y0, unsigned(x1 - x0), unsigned(y1 - y0), False);
        else if (!staged || !m_b->put_staged(m_win, gc, *img, x0, y0, x1 - x0, y1 - y0))
            XPutImage(m_b->dpy, m_win, gc, img, x0, y0, x0, y0, unsigned(x1 - x0), unsigned(y1 - y0));
    }
    m_dirty.clear();
    // Puts from the shared back buffer must be read before the next frame paints over it, so they
    // end with a sync; the other paths copy the pixels into requests or the ring, and a flush is
    // enough.
    if (shared)
        XSync(m_b->dpy, False);
    else
        XFlush(m_b->dpy);
    return true;
}

// The server has already destroyed the window, so unlike destroy no X request is made for it; the
// handle is cleared and the owner told.
void x11_platform_window::os_destroyed_by_server()
{
    if (!m_win)
        return;
    m_win = 0;
    m_dirty.clear();
    if (xic) {
        XDestroyIC(xic);
        xic = nullptr;
    }
    m_b->forget(this);
    owner->os_destroyed();
}

// While the program owns CLIPBOARD its own copy is returned without asking the server; otherwise
// it asks for UTF8_STRING, then STRING converted from Latin-1, each waiting up to about a second.
string x11_platform_window::get_clipboard_text()
{
    if (m_b->clipboard_owner)
        return string(m_b->clipboard.c_str());
    // A window to receive the conversion: this one, or the first live window when this one has
    // none.
    Window source = m_win ? m_win : (m_b->live.empty() ? 0 : m_b->live[0]->win());
    if (!source || XGetSelectionOwner(m_b->dpy, m_b->a_clipboard) == None)
        return string();
    bool ok = false;
    std::string text = m_b->read_selection(source, m_b->a_clipboard, m_b->a_utf8, ok);
    if (!ok) {
        std::string latin = m_b->read_selection(source, m_b->a_clipboard, XA_STRING, ok);
        text = ok ? latin1_to_utf8(reinterpret_cast<const unsigned char*>(latin.data()), latin.size()) : std::string();
    }
    return string::from_chars(text.data(), int32_t(text.size()));
}

// Empty text gives ownership up; otherwise ownership is read back, since the server ignores the
// request when the time stamp is older than the selection's last change.
bool x11_platform_window::set_clipboard_text(const string& text)
{
    if (!m_win)
        return false;
    Display* dpy = m_b->dpy;
    if (text.is_empty()) {
        if (m_b->clipboard_owner)
            XSetSelectionOwner(dpy, m_b->a_clipboard, None, m_b->last_time);
        m_b->clipboard_owner = 0;
        m_b->clipboard.clear();
        return true;
    }
    XSetSelectionOwner(dpy, m_b->a_clipboard, m_win, m_b->last_time);
    if (XGetSelectionOwner(dpy, m_b->a_clipboard) != m_win)
        return false;
    m_b->clipboard.assign(text.c_str(), size_t(text.length()));
    m_b->clipboard_owner = m_win;
    return true;
}

// Saves the client geometry, then takes the monitor holding the window's centre: a window at
// (1950, 100) of 800 × 600 has its centre at (2350, 400), inside a monitor at x 1920 of width
// 1920, which gives that monitor's rectangle; with no match the whole screen is used.
void x11_platform_window::enter_fullscreen()
{
    if (!m_win)
        return;
    Display* dpy = m_b->dpy;
    ipoint o = client_to_screen(0, 0);
    m_saved = XRectangle{short(o.x), short(o.y), uint16_t(m_width), uint16_t(m_height)};
    // The monitor holding the window's centre.
    int cx = o.x + m_width / 2, cy = o.y + m_height / 2;
    int mx = 0, my = 0, mw = DisplayWidth(dpy, m_b->screen), mh = DisplayHeight(dpy, m_b->screen);
    int n = 0;
    // True asks for active monitors only; a null list leaves the whole screen as the target.
    XRRMonitorInfo* mons = XRRGetMonitors(dpy, m_b->root, True, &n);
    for (int i = 0; mons && i < n; ++i)
        if (cx >= mons[i].x && cy >= mons[i].y && cx < mons[i].x + mons[i].width && cy < mons[i].y + mons[i].height) {
            mx = mons[i].x;
            my = mons[i].y;
            mw = mons[i].width;
            mh = mons[i].height;
            break;
        }
    if (mons)
        XRRFreeMonitors(mons);
    // With a window manager the request goes through _NET_WM_STATE; l[3] = 1 marks it as from a
    // normal application. Popups, which the manager does not handle, are always sized directly.
    m_fullscreen_by_wm = m_b->has_window_manager() && !popup;
    if (m_fullscreen_by_wm) {
        XEvent e{};
        e.xclient.type = ClientMessage;
        e.xclient.window = m_win;
        e.xclient.message_type = m_b->a_net_wm_state;
        e.xclient.format = 32;
        e.xclient.data.l[0] = 1;
        e.xclient.data.l[1] = long(m_b->a_fullscreen);
        e.xclient.data.l[3] = 1;
        XSendEvent(dpy, m_b->root, False, SubstructureRedirectMask | SubstructureNotifyMask, &e);
        XFlush(dpy);
        return;  // the size arrives with ConfigureNotify
    }
    XMoveResizeWindow(dpy, m_win, mx, my, unsigned(mw), unsigned(mh));
    XRaiseWindow(dpy, m_win);
    XSync(dpy, False);
    configured(mw, mh);
}

// Undoes whichever way enter_fullscreen used; the saved rectangle serves only the direct path.
void x11_platform_window::leave_fullscreen()
{
    if (!m_win)
        return;
    Display* dpy = m_b->dpy;
    if (m_fullscreen_by_wm) {
        XEvent e{};
        e.xclient.type = ClientMessage;
        e.xclient.window = m_win;
        e.xclient.message_type = m_b->a_net_wm_state;
        e.xclient.format = 32;
        e.xclient.data.l[0] = 0;
        e.xclient.data.l[1] = long(m_b->a_fullscreen);
        e.xclient.data.l[3] = 1;
        XSendEvent(dpy, m_b->root, False, SubstructureRedirectMask | SubstructureNotifyMask, &e);
        XFlush(dpy);
        return;
    }
    XMoveResizeWindow(dpy, m_win, m_saved.x, m_saved.y, m_saved.width, m_saved.height);
    XSync(dpy, False);
    configured(m_saved.width, m_saved.height);
}


// --- the backend ---------------------------------------------------------------------------------

int g_last_x_error = 0;
// Installed for the whole connection in the constructor: Xlib's default handler would end the
// process on such errors.
int ignore_x_error(Display*, XErrorEvent* e)
{
    // Windows of other programs vanish while we look at them, focus requests race with
    // unmapping: such errors are expected and change nothing.
    g_last_x_error = e->error_code;
    return 0;
}

// Example: a resource string with the line "Xft.dpi:\t144" gives 144; 143.6 rounds to 144; a
// missing entry or a value outside 24 to 1200 gives 96.
int32_t dpi_of_resources(Display* dpy)
{
    const char* rm = XResourceManagerString(dpy);
    if (!rm)
        return 96;
    const char* p = std::strstr(rm, "Xft.dpi:");
    // Only a match at the start of a line counts; a match inside a longer resource name is
    // skipped.
    while (p && p != rm && p[-1] != '\n')
        p = std::strstr(p + 1, "Xft.dpi:");
    if (!p)
        return 96;
    double v = std::strtod(p + 8, nullptr);
    if (!(v >= 24 && v <= 1200))
        return 96;
    return int32_t(v + 0.5);
}

x11_backend::x11_backend(Display* d) : dpy(d)
{
    screen = DefaultScreen(dpy);
    root = RootWindow(dpy, screen);
    visual = DefaultVisual(dpy, screen);
    depth = DefaultDepth(dpy, screen);
    // Non-blocking ends let end_rest never block and rest drain the pipe until it is empty.
    if (pipe2(rest_pipe, O_NONBLOCK | O_CLOEXEC) != 0)
        rest_pipe[0] = rest_pipe[1] = -1;
    XSetErrorHandler(ignore_x_error);
    int major = 0, minor = 0;
    Bool pixmaps = False;
    // Shared memory needs the MIT-SHM extension and can be turned off with an environment
    // variable.
    shm_available = XShmQueryVersion(dpy, &major, &minor, &pixmaps) && std::getenv("ORVANE_NO_SHM") == nullptr;
    trace_latency = std::getenv("ORVANE_INPUT_LATENCY") != nullptr;
    dpi = dpi_of_resources(dpy);
    Bool supported = False;
    // With detectable auto-repeat a held key sends repeated KeyPress events without the usual
    // KeyRelease before each one.
    XkbSetDetectableAutoRepeat(dpy, True, &supported);
    // names and slots must list the same atoms in the same order; count comes from names.
    const char* names[] = {"WM_PROTOCOLS", "WM_DELETE_WINDOW", "_NET_WM_NAME", "UTF8_STRING", "CLIPBOARD", "TARGETS",
                           "INCR", "ORVANE_TRANSFER", "_NET_WM_STATE", "_NET_WM_STATE_FULLSCREEN",
                           "_NET_WM_STATE_MODAL", "_NET_WM_WINDOW_TYPE", "_NET_WM_WINDOW_TYPE_DROPDOWN_MENU",
                           "_NET_WM_WINDOW_TYPE_POPUP_MENU", "_NET_WM_WINDOW_TYPE_DIALOG", "_NET_WM_WINDOW_TYPE_NORMAL",
                           "_NET_CLIENT_LIST", "_NET_SUPPORTING_WM_CHECK", "XdndAware", "XdndEnter", "XdndPosition",
                           "XdndStatus", "XdndLeave", "XdndDrop", "XdndFinished", "XdndSelection", "XdndTypeList",
                           "XdndActionCopy", "text/uri-list", "ORVANE_DROP", "TIMESTAMP"};
    Atom* slots[] = {&a_wm_protocols, &a_wm_delete, &a_net_wm_name, &a_utf8, &a_clipboard, &a_targets, &a_incr,
                     &a_transfer, &a_net_wm_state, &a_fullscreen, &a_modal, &a_window_type, &a_dropdown, &a_popup_menu,
                     &a_dialog, &a_normal, &a_client_list, &a_wm_check, &a_xdnd_aware, &a_xdnd_enter, &a_xdnd_position,
                     &a_xdnd_status, &a_xdnd_leave, &a_xdnd_drop, &a_xdnd_finished, &a_xdnd_selection,
                     &a_xdnd_type_list, &a_xdnd_action_copy, &a_uri_list, &a_drop_property, &a_timestamp};
    constexpr int count = int(sizeof names / sizeof names[0]);
    Atom got[count];
    // One call interns all atoms instead of a round trip per atom.
    XInternAtoms(dpy, const_cast<char**>(names), count, False, got);
    for (int i = 0; i < count; ++i)
        *slots[i] = got[i];
    // The empty modifier string takes the input method named in the environment; when none opens,
    // "@im=none" asks for Xlib's built-in one.
    XSetLocaleModifiers("");
    xim = XOpenIM(dpy, nullptr, nullptr, nullptr);
    if (!xim) {
        XSetLocaleModifiers("@im=none");
        xim = XOpenIM(dpy, nullptr, nullptr, nullptr);
    }
    // Indexed by cursor kind; the first two entries are both the left pointer.
    const unsigned shapes[9] = {XC_left_ptr, XC_left_ptr, XC_crosshair, XC_hand2, XC_xterm, XC_sb_h_double_arrow,
                                XC_sb_v_double_arrow, XC_bottom_left_corner, XC_bottom_right_corner};
    for (int i = 0; i < 9; ++i)
        cursors[i] = XCreateFontCursor(dpy, shapes[i]);
    // A 1 × 1 bitmap of zero used as shape and mask gives a fully transparent cursor.
    char zero = 0;
    Pixmap empty = XCreateBitmapFromData(dpy, root, &zero, 1, 1);
    XColor black{};
    blank_cursor = XCreatePixmapCursor(dpy, empty, empty, &black, &black, 0, 0);
    XFreePixmap(dpy, empty);
}

// The X window is not made here; create does that later.
platform_window* x11_backend::new_platform_window(window* owner) { return new x11_platform_window(this, owner); }

x11_platform_window* x11_backend::find(Window w) const
{
    if (!w)
        return nullptr;
    for (x11_platform_window* p : live)
        if (p->win() == w)
            return p;
    return nullptr;
}

// Each window's position costs a round trip through client_to_screen; unmapped windows and windows
// without a handle are skipped.
x11_platform_window* x11_backend::find_at_root(int x, int y) const
{
    for (size_t i = live.size(); i-- > 0;) {
        x11_platform_window* p = live[i];
        if (!p->win() || !p->mapped)
            continue;
        ipoint o = p->client_to_screen(0, 0);
        size2 s = p->client_size();
        if (x >= o.x && y >= o.y && x < o.x + s.width && y < o.y + s.height)
            return p;
    }
    return nullptr;
}

// Harmless for a window already gone from the list; a popup being forgotten also gives up its
// grab.
void x11_backend::forget(x11_platform_window* w)
{
    for (size_t i = 0; i < live.size(); ++i)
        if (live[i] == w) {
            live.erase(live.begin() + long(i));
            break;
        }
    if (popup_grab == w)
        release_popup_grab(w);
}

// Keyboard and pointer grabs together keep all keys with the popup while it is open.
void x11_backend::hold_popup_grab(x11_platform_window* w)
{
    popup_grab = w;
    grab_pointer(w);
    XGrabKeyboard(dpy, w->win(), True, GrabModeAsync, GrabModeAsync, CurrentTime);
}

// A popup's pointer grab. While a widget in it holds the capture (an open menu), the
// popup takes the pointer everywhere, as a captured window does on Windows: the menu
// sees the pointer over the menu bar and presses anywhere. Otherwise a window of the
// program under the pointer gets the events (a press on the owner closes a drop-down
// through the focus) and the popup gets the rest.
void x11_backend::grab_pointer(x11_platform_window* w)
{
    // With owner events on, events over another window of the program go to that window; off,
    // during a capture, all go to the popup.
    XGrabPointer(dpy, w->win(), w->mouse_captured ? False : True, ButtonPressMask | ButtonReleaseMask | PointerMotionMask,
                 GrabModeAsync, GrabModeAsync, None, None, CurrentTime);
}

// A capture ended: the open popup (which may be another window by now, as when the
// menu bar switched menus) keeps its own grab; without one the pointer is let go.
void x11_backend::end_capture_grab()
{
    if (popup_grab)
        grab_pointer(popup_grab);
    else
        XUngrabPointer(dpy, CurrentTime);
}

void x11_backend::release_popup_grab(x11_platform_window* w)
{
    if (popup_grab != w)
        return;
    popup_grab = nullptr;
    XUngrabPointer(dpy, CurrentTime);
    XUngrabKeyboard(dpy, CurrentTime);
    XFlush(dpy);
}

void* x11_backend::focus_handle() const { return focus ? reinterpret_cast<void*>(uintptr_t(focus)) : nullptr; }

// A live manager keeps _NET_SUPPORTING_WM_CHECK on the root and on the check window it names, both
// naming that same window.
bool x11_backend::has_window_manager()
{
    // The manager's check window names itself as well; a manager that has exited
    // leaves the root's property behind, naming a window that is gone (its read fails
    // with BadWindow, which the error handler ignores).
    auto check_window = [this](Window w, Window& out) {
        Atom type;
        int format;
        unsigned long n = 0, after;
        unsigned char* data = nullptr;
        bool found = false;
        if (XGetWindowProperty(dpy, w, a_wm_check, 0, 1, False, XA_WINDOW, &type, &format, &n, &after, &data) ==
                Success &&
            data && n == 1 && type == XA_WINDOW && format == 32) {
            out = Window(*reinterpret_cast<unsigned long*>(data));
            found = true;
        }
        if (data)
            XFree(data);
        return found;
    };
    Window manager = 0, self = 0;
    return check_window(root, manager) && manager && check_window(manager, self) && self == manager;
}

// Drains the events, reports the focus, drops stale INCR transfers, and returns true with the exit
// code once post_quit was called.
bool x11_backend::pump(app_base& a, int32_t& exit_code)
{
    app = &a;
    if (!quiet_since_last_look()) {
        while (XPending(dpy)) {
            XEvent e;
            XNextEvent(dpy, &e);
            handle_event(e);
            // Each event asks for a frame, whatever its kind.
            a.ask_frame();
        }
        // The look found nothing: until a request goes out, whatever comes next
        // comes through the connection.
        quiet_request = NextRequest(dpy);
        quiet_known = true;
    }
    // Runs on every call, so focus changes made outside events, as by focus(), reach the
    // application.
    if (focus)
        a.track_active_window(focus_handle());
    else
        a.deactivate_windows();
    // Large transfers whose requestor went quiet are given up.
    const uint64_t now = incr_sends.empty() ? 0 : now_ms();
    for (size_t i = 0; i < incr_sends.size();)
        if (now - incr_sends[i].started > 30000)
            incr_sends.erase(incr_sends.begin() + long(i));
        else
            ++i;
    if (!m_quit)
        return false;
    m_quit = false;
    exit_code = m_quit_code;
    return true;
}

void x11_backend::rest(uint32_t milliseconds)
{
    // Requests still in the library's buffer would hold back their answers, and events
    // already read into its queue would not make the connection readable.
    XFlush(dpy);
    // Events already in Xlib's queue would not wake poll, so the rest is skipped when any are
    // waiting.
    if (QLength(dpy) == 0) {
        pollfd fds[2] = {{ConnectionNumber(dpy), POLLIN, 0}, {rest_pipe[0], POLLIN, 0}};
        poll(fds, 2, int(milliseconds));  // a signal only shortens the rest
    }
    // Every byte is drained so one end_rest ends only one rest.
    char drained[64];
    while (read(rest_pipe[0], drained, sizeof drained) > 0) {
    }
}

void x11_backend::end_rest()
{
    const char byte = 1;
    // A full pipe (EAGAIN) already ends the next rest.
    [[maybe_unused]] const ssize_t written = write(rest_pipe[1], &byte, 1);
}

bool x11_backend::quiet_since_last_look()
{
    // XPending flushes and reads the connection (two reads on an idle connection,
    // each a system call) every frame. It is needed only when something may have
    // come: the last look found the queue empty, no request went out since (a reply
    // can bring events along into the library's buffers, and output may wait for a
    // flush), nothing is queued, and the connection has nothing to read.
    if (!quiet_known || NextRequest(dpy) != quiet_request || QLength(dpy) != 0)
        return false;
    pollfd pfd{ConnectionNumber(dpy), POLLIN, 0};
    return poll(&pfd, 1, 0) == 0;
}

// Example: first input stamped 5000, now_ms 5012: 12 ms is logged. Across the 32-bit wrap, 2 -
// 4294967290 still gives 8.
void x11_backend::frame_done()
{
    if (!input_pending)
        return;
    input_pending = false;
    // The server's time is 32 bits of milliseconds: the difference wraps alike.
    const int32_t ms = int32_t(uint32_t(now_ms()) - uint32_t(input_time));
    log_printf("input latency %d ms", int(ms));
}

void x11_backend::handle_event(XEvent& e)
{
    // Key, button and motion event structures begin with the same fields up to the time, so
    // e.xkey.time reads any of the three.
    if (e.type == KeyPress || e.type == KeyRelease || e.type == ButtonPress || e.type == ButtonRelease ||
        e.type == MotionNotify) {
        last_time = e.xkey.time;
        // Only the first press or motion of a frame starts the measurement; releases never do.
        if (trace_latency && !input_pending && e.type != KeyRelease && e.type != ButtonRelease) {
            input_pending = true;
            input_time = e.xkey.time;
        }
    }
    // Events the input method consumes go no further, not even to the clipboard code.
    if (XFilterEvent(&e, None))
        return;
    switch (e.type) {
    case SelectionRequest: answer_selection_request(e.xselectionrequest); return;
    case SelectionClear:
        // Only a loss of the current clipboard owner's selection drops the text.
        if (e.xselectionclear.selection == a_clipboard && e.xselectionclear.window == clipboard_owner) {
            clipboard_owner = 0;
            clipboard.clear();
        }
        return;
    case PropertyNotify:
        // A deleted property is how a requestor asks for the next INCR chunk.
        if (e.xproperty.state == PropertyDelete)
            continue_incr(e.xproperty);
        return;
    case MappingNotify: XRefreshKeyboardMapping(&e.xmapping); return;
    default: break;
    }
    // Events for windows not in the live list are dropped here.
    x11_platform_window* p = find(e.xany.window);
    if (!p)
        return;
    // The reference keeps the framework window alive while handlers below may close it.
    strong_ref<window> hold(p->owner);
    window* w = p->owner;
    switch (e.type) {
    case Expose:
        p->exposed(e.xexpose.x, e.xexpose.y, e.xexpose.width, e.xexpose.height);
        // Exposures only collect rectangles until the last of a series (count 0), which paints
        // once.
        if (e.xexpose.count == 0)
            p->update_now();
        break;
    case ConfigureNotify: p->configured(e.xconfigure.width, e.xconfigure.height); break;
    case MapNotify: p->mapped = true; break;
    case DestroyNotify:
        if (e.xdestroywindow.window == p->win())
            p->os_destroyed_by_server();
        break;
    case FocusIn:
        // Focus changes caused by grabs or reported for the pointer are ignored, so a popup's grab
        // does not deactivate the program's windows.
        if (e.xfocus.mode == NotifyGrab || e.xfocus.mode == NotifyUngrab || e.xfocus.detail == NotifyPointer)
            break;
        // The application follows at the end of the pump, with the focus all events left.
        if (e.xfocus.serial >= focus_request)
            focus = p->win();
        if (p->xic)
            XSetICFocus(p->xic);
        break;
    case FocusOut:
        if (e.xfocus.mode == NotifyGrab || e.xfocus.mode == NotifyUngrab || e.xfocus.detail == NotifyPointer)
            break;
        if (p->xic)
            XUnsetICFocus(p->xic);
        // Focus is cleared only when it was on this window and the event comes after the last
        // focus request.
        if (focus == p->win() && e.xfocus.serial >= focus_request)
            focus = 0;
        break;
    case ClientMessage:
        if (e.xclient.message_type == a_wm_protocols && Atom(e.xclient.data.l[0]) == a_wm_delete)
            w->os_close_request();
        else
            handle_xdnd(p, e.xclient);
        break;
    case SelectionNotify:
        if (e.xselection.selection == a_xdnd_selection)
            finish_drop(p, e.xselection);
        break;
    case MotionNotify: w->os_mouse_move(double(e.xmotion.x), double(e.xmotion.y)); break;
    case LeaveNotify:
        // Leaving into a child window or through a grab is not a leave of the client area.
        if (e.xcrossing.mode == NotifyNormal && e.xcrossing.detail != NotifyInferior)
            w->os_mouse_leave();
        break;
    case ButtonPress: {
        XButtonEvent& b = e.xbutton;
        // While a popup holds the grab, a press outside every window of the program closes it and
        // reaches no window.
        if (popup_grab && p == popup_grab && !find_at_root(b.x_root, b.y_root)) {
            // A press outside every window of the program ends the popup.
            strong_ref<window> popup_window(popup_grab->owner);
            popup_window->deactivate();
            break;
        }
        // Button 4 is wheel up (+1), 5 is wheel down (-1); higher buttons are ignored.
        if (b.button == 4 || b.button == 5) {
            w->os_mouse_wheel(b.button == 4 ? 1.0f : -1.0f);
            break;
        }
        if (b.button > 3)
            break;
        // X button 1 (left) → 1, 3 (right) → 2, 2 (middle) → 3.
        int button = b.button == 1 ? 1 : b.button == 3 ? 2 : 3;
        // A double click needs the same window and button, at most 500 ms and 4 pixels on screen
        // from the last press, and a last press that was not itself a double: three quick clicks
        // give single, double, single.
        bool dbl = !last_was_double && last_press_window == b.window && last_press_button == int(b.button) &&
                   b.time - last_press_time <= 500 && std::abs(b.x_root - last_press_x) <= 4 &&
                   std::abs(b.y_root - last_press_y) <= 4;
        last_was_double = dbl;
        last_press_window = b.window;
        last_press_button = int(b.button);
        last_press_time = b.time;
        last_press_x = b.x_root;
        last_press_y = b.y_root;
        w->os_mouse_move(double(b.x), double(b.y));
        // The move handler may have destroyed the window; the button is sent only while it still
        // exists.
        if (p->win())
            w->os_mouse_button(button, dbl ? 2 : 1);
        break;
    }
    case ButtonRelease: {
        XButtonEvent& b = e.xbutton;
        if (b.button > 3)
            break;
        w->os_mouse_button(b.button == 1 ? 1 : b.button == 3 ? 2 : 3, 0);
        break;
    }
    case KeyPress:
    case KeyRelease: {
        XKeyEvent& k = e.xkey;
        // Keypad keys with Num Lock on take their shifted symbol when it is a digit or decimal
        // point: the key that gives KP_End gives KP_1.
        KeySym s = XLookupKeysym(&k, 0);
        if (x11_is_keypad_keysym(s)) {
            unsigned num_lock = XkbKeysymToModifiers(dpy, XK_Num_Lock);
            KeySym shifted = XLookupKeysym(&k, 1);
            if ((k.state & num_lock) && ((shifted >= XK_KP_0 && shifted <= XK_KP_9) || shifted == XK_KP_Decimal ||
                                         shifted == XK_KP_Separator))
                s = shifted;
        }
        int32_t vk = x11_virtual_key_of_keysym(s);
        int32_t code = key_code_of_virtual_key(vk);
        bool pressed = e.type == KeyPress;
        // Both presses and releases are reported as keys; only presses go on to produce
        // characters.
        w->os_key(code, vk, pressed);
        if (!pressed || !p->win())
            break;
        char buffer[64];
        char* text = buffer;
        std::string big;
        int n = 0;
        KeySym sym = 0;
        if (p->xic) {
            Status status = 0;
            n = Xutf8LookupString(p->xic, &k, buffer, int(sizeof buffer), &sym, &status);
            // On overflow n holds the size needed, and the lookup is repeated into a string of
            // that size.
            if (status == XBufferOverflow) {
                big.resize(size_t(n));
                n = Xutf8LookupString(p->xic, &k, big.data(), n, &sym, &status);
                text = big.data();
            }
            // Status values other than chars or both mean no text, such as a bare modifier key.
            if (status != XLookupChars && status != XLookupBoth)
                n = 0;
        } else {
            n = XLookupString(&k, buffer, int(sizeof buffer), &sym, nullptr);
            std::string utf = latin1_to_utf8(reinterpret_cast<unsigned char*>(buffer), size_t(n > 0 ? n : 0));
            big = utf;
            text = big.data();
            n = int(big.size());
        }
        const unsigned char* q = reinterpret_cast<unsigned char*>(text);
        const unsigned char* end = q + (n > 0 ? n : 0);
        // Characters stop as soon as a handler destroys the window.
        while (q < end && p->win()) {
            int32_t cp = next_code_point(q, end);
            if (cp == 127)  // the Delete key gives no character
                continue;
            w->os_char(cp);
        }
        break;
    }
    default: break;
    }
}

// Waits for an event of the type on the window, polling in slices of at most 50 ms; PropertyNotify
// events other than a new value on the transfer property are taken off the queue and dropped.
bool x11_backend::wait_for(Window w, int type, XEvent& out, uint64_t deadline)
{
    for (;;) {
        while (XCheckTypedWindowEvent(dpy, w, type, &out)) {
            if (type != PropertyNotify || (out.xproperty.atom == a_transfer && out.xproperty.state == PropertyNewValue))
                return true;
        }
        uint64_t now = now_ms();
        if (now >= deadline)
            return false;
        XFlush(dpy);
        pollfd pfd{ConnectionNumber(dpy), POLLIN, 0};
        poll(&pfd, 1, int(std::min<uint64_t>(deadline - now, 50)));
        // Reads what poll found into Xlib's queue so XCheckTypedWindowEvent can see it.
        XEventsQueued(dpy, QueuedAfterReading);
    }
}

// The property is cleared first so leftovers are not taken for an answer; the answer has 1 s to
// come, and each read deletes the property, which for INCR asks for the next chunk.
std::string x11_backend::read_selection(Window w, Atom selection, Atom target, bool& ok)
{
    ok = false;
    std::string out;
    XDeleteProperty(dpy, w, a_transfer);
    XConvertSelection(dpy, selection, target, a_transfer, w, last_time);
    XEvent e;
    if (!wait_for(w, SelectionNotify, e, now_ms() + 1000) || e.xselection.property == None)
        return out;
    Atom type;
    int format;
    unsigned long n = 0, after = 0;
    unsigned char* data = nullptr;
    // Lengths are in 4-byte units: 64 MiB is 16,777,216 units.
    long max_units = long(max_transfer_bytes / 4);
    if (XGetWindowProperty(dpy, w, a_transfer, 0, max_units, True, AnyPropertyType, &type, &format, &n, &after,
                           &data) != Success)
        return out;
    // INCR: deleting the announcement property starts the transfer; chunks arrive as new values
    // until one of zero length ends it.
    if (type == a_incr) {
        if (data)
            XFree(data);
        for (;;) {
            if (!wait_for(w, PropertyNotify, e, now_ms() + 1000))
                return std::string();
            data = nullptr;
            if (XGetWindowProperty(dpy, w, a_transfer, 0, max_units, True, AnyPropertyType, &type, &format, &n, &after,
                                   &data) != Success)
                return std::string();
            size_t bytes = size_t(n) * size_t(format / 8);
            if (bytes == 0) {
                if (data)
                    XFree(data);
                break;
            }
            // Beyond 64 MiB the transfer fails with an empty result and ok false.
            if (out.size() + bytes > max_transfer_bytes) {
                // Too big: the rest is drained and dropped.
                XFree(data);
                return std::string();
            }
            out.append(reinterpret_cast<char*>(data), bytes);
            XFree(data);
        }
        ok = true;
        return out;
    }
    // Text not read in one piece (after non-zero, over the limit) leaves ok false.
    if (data && after == 0) {
        out.assign(reinterpret_cast<char*>(data), size_t(n) * size_t(format / 8));
        ok = true;
    }
    if (data)
        XFree(data);
    return out;
}

// Answers another program's request for the program's clipboard; a property of None in the
// notification refuses the target or the request.
void x11_backend::answer_selection_request(XSelectionRequestEvent& r)
{
    XSelectionEvent ev{};
    ev.type = SelectionNotify;
    ev.requestor = r.requestor;
    ev.selection = r.selection;
    ev.target = r.target;
    ev.time = r.time;
    ev.property = None;
    // Requestors that give no property get the answer in the property named by the target.
    Atom property = r.property != None ? r.property : r.target;
    if (r.selection == a_clipboard && clipboard_owner && r.owner == clipboard_owner) {
        if (r.target == a_targets) {
            Atom list[4] = {a_targets, a_utf8, XA_STRING, a_timestamp};
            XChangeProperty(dpy, r.requestor, property, XA_ATOM, 32, PropModeReplace,
                            reinterpret_cast<unsigned char*>(list), 4);
            ev.property = property;
        } else if (r.target == a_timestamp) {
            long t = long(last_time);
            XChangeProperty(dpy, r.requestor, property, XA_INTEGER, 32, PropModeReplace,
                            reinterpret_cast<unsigned char*>(&t), 1);
            ev.property = property;
        } else if (r.target == a_utf8 || r.target == XA_STRING) {
            std::string data = r.target == a_utf8 ? clipboard : utf8_to_latin1(clipboard.data(), clipboard.size());
            // Room for the largest single property change: with the common maximum of 65,535
            // units, 262,140 - 1,024 = 261,116 bytes.
            size_t limit = size_t(XMaxRequestSize(dpy)) * 4 - 1024;
            if (data.size() > limit) {
                incr_send s;
                s.requestor = r.requestor;
                s.property = property;
                s.type = r.target;
                s.data = std::move(data);
                s.started = now_ms();
                // Listening to the requestor's property changes lets continue_incr see each
                // deletion; the INCR property carries the total size.
                XSelectInput(dpy, r.requestor, PropertyChangeMask);
                long size = long(s.data.size());
                XChangeProperty(dpy, r.requestor, property, a_incr, 32, PropModeReplace,
                                reinterpret_cast<unsigned char*>(&size), 1);
                incr_sends.push_back(std::move(s));
            } else {
                XChangeProperty(dpy, r.requestor, property, r.target, 8, PropModeReplace,
                                reinterpret_cast<const unsigned char*>(data.data()), int(data.size()));
            }
            ev.property = property;
        }
    }
    // The requestor is notified in every case, with None when nothing was provided.
    XSendEvent(dpy, r.requestor, False, 0, reinterpret_cast<XEvent*>(&ev));
    XFlush(dpy);
}

// Each deletion sends the next chunk: 600,000 bytes with a 261,116-byte limit go as 261,116,
// 261,116 and 77,768, then an empty chunk that ends the transfer and the entry.
void x11_backend::continue_incr(XPropertyEvent& pe)
{
    for (size_t i = 0; i < incr_sends.size(); ++i) {
        incr_send& s = incr_sends[i];
        if (s.requestor != pe.window || s.property != pe.atom)
            continue;
        size_t limit = size_t(XMaxRequestSize(dpy)) * 4 - 1024;
        size_t n = std::min(limit, s.data.size() - s.offset);
        XChangeProperty(dpy, s.requestor, s.property, s.type, 8, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(s.data.data() + s.offset), int(n));
        s.offset += n;
        s.started = now_ms();
        if (n == 0) {
            XSelectInput(dpy, s.requestor, NoEventMask);
            incr_sends.erase(incr_sends.begin() + long(i));
        }
        XFlush(dpy);
        return;
    }
}

// Drop target side of XDND: XdndEnter decides acceptance, XdndPosition answers with that decision,
// XdndDrop asks for the file list, and finish_drop reads it.
void x11_backend::handle_xdnd(x11_platform_window* p, XClientMessageEvent& m)
{
    Atom t = m.message_type;
    if (t == a_xdnd_enter) {
        p->xdnd_source = Window(m.data.l[0]);
        // The source's protocol version sits in the top byte of l[1].
        p->xdnd_version = (m.data.l[1] >> 24) & 0xFF;
        p->xdnd_accept = false;
        std::vector<Atom> types;
        // Bit 0 of l[1] means more than three types, listed in the source's XdndTypeList;
        // otherwise they are l[2] to l[4].
        if (m.data.l[1] & 1) {
            Atom type;
            int format;
            unsigned long n = 0, after;
            unsigned char* data = nullptr;
            if (XGetWindowProperty(dpy, p->xdnd_source, a_xdnd_type_list, 0, 1024, False, XA_ATOM, &type, &format, &n,
                                   &after, &data) == Success &&
                data && format == 32)
                for (unsigned long i = 0; i < n; ++i)
                    types.push_back(reinterpret_cast<unsigned long*>(data)[i]);
            if (data)
                XFree(data);
        } else {
            for (int i = 2; i < 5; ++i)
                types.push_back(Atom(m.data.l[i]));
        }
        for (Atom a : types)
            if (a == a_uri_list)
                p->xdnd_accept = p->accept_files;
    } else if (t == a_xdnd_position) {
        XEvent r{};
        r.xclient.type = ClientMessage;
        r.xclient.window = Window(m.data.l[0]);
        r.xclient.message_type = a_xdnd_status;
        r.xclient.format = 32;
        r.xclient.data.l[0] = long(p->win());
        // Bit 0 of l[1] says whether a drop would be taken; the action is copy when it would.
        r.xclient.data.l[1] = p->xdnd_accept ? 1 : 0;
        r.xclient.data.l[4] = p->xdnd_accept ? long(a_xdnd_action_copy) : 0;
        XSendEvent(dpy, r.xclient.window, False, NoEventMask, &r);
        XFlush(dpy);
    } else if (t == a_xdnd_leave) {
        p->xdnd_source = 0;
        p->xdnd_accept = false;
    } else if (t == a_xdnd_drop) {
        p->xdnd_source = Window(m.data.l[0]);
        // An unaccepted drop is answered with XdndFinished at once, with no success flag.
        if (!p->xdnd_accept) {
            XEvent r{};
            r.xclient.type = ClientMessage;
            r.xclient.window = p->xdnd_source;
            r.xclient.message_type = a_xdnd_finished;
            r.xclient.format = 32;
            r.xclient.data.l[0] = long(p->win());
            XSendEvent(dpy, p->xdnd_source, False, NoEventMask, &r);
            XFlush(dpy);
            p->xdnd_source = 0;
            return;
        }
        // The list is asked for with the drop's time stamp; its SelectionNotify leads to
        // finish_drop.
        XConvertSelection(dpy, a_xdnd_selection, a_uri_list, a_drop_property, p->win(), Time(m.data.l[2]));
        XFlush(dpy);
    }
}

// Reads and deletes the list, tells the source whether it succeeded, clears the drag, and hands
// the decoded paths to the owner when there are any.
void x11_backend::finish_drop(x11_platform_window* p, XSelectionEvent& s)
{
    std::string list;
    bool ok = false;
    if (s.property != None) {
        Atom type;
        int format;
        unsigned long n = 0, after = 0;
        unsigned char* data = nullptr;
        if (XGetWindowProperty(dpy, p->win(), s.property, 0, long(max_transfer_bytes / 4), True, AnyPropertyType,
                               &type, &format, &n, &after, &data) == Success &&
            data && after == 0) {
            list.assign(reinterpret_cast<char*>(data), size_t(n) * size_t(format / 8));
            ok = true;
        }
        if (data)
            XFree(data);
    }
    if (p->xdnd_source) {
        XEvent r{};
        r.xclient.type = ClientMessage;
        r.xclient.window = p->xdnd_source;
        r.xclient.message_type = a_xdnd_finished;
        r.xclient.format = 32;
        r.xclient.data.l[0] = long(p->win());
        r.xclient.data.l[1] = ok ? 1 : 0;
        r.xclient.data.l[2] = ok ? long(a_xdnd_action_copy) : 0;
        XSendEvent(dpy, p->xdnd_source, False, NoEventMask, &r);
        XFlush(dpy);
    }
    p->xdnd_source = 0;
    p->xdnd_accept = false;
    if (!ok)
        return;
    array<string> paths;
    for (const std::string& path : paths_of_uri_list(list))
        paths.push(string::from_chars(path.data(), int32_t(path.size())));
    if (paths.count > 0)
        p->owner->os_files_dropped(paths);
}

// Reads up to 4096 units of 4 bytes of an 8-bit property; other formats give an empty string.
std::string text_property(Display* dpy, Window w, Atom property, Atom type)
{
    Atom got;
    int format;
    unsigned long n = 0, after;
    unsigned char* data = nullptr;
    std::string out;
    if (XGetWindowProperty(dpy, w, property, 0, 4096, False, type, &got, &format, &n, &after, &data) == Success &&
        data && format == 8)
        out.assign(reinterpret_cast<char*>(data), n);
    if (data)
        XFree(data);
    return out;
}

// Looks for a program window with the exact class in main_class_name and exactly the given title;
// the window manager's client list is used, or without one the root's children and grandchildren.
bool x11_backend::find_running_instance(text_ref title)
{
    std::string wanted(title.text ? title.text : "", size_t(title.length));
    std::vector<Window> candidates;
    Atom type;
    int format;
    unsigned long n = 0, after;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(dpy, root, a_client_list, 0, 65536, False, XA_WINDOW, &type, &format, &n, &after, &data) ==
            Success &&
        data && format == 32)
        for (unsigned long i = 0; i < n; ++i)
            candidates.push_back(reinterpret_cast<unsigned long*>(data)[i]);
    if (data)
        XFree(data);
    if (candidates.empty()) {
        Window r, parent, *kids = nullptr;
        unsigned count = 0;
        if (XQueryTree(dpy, root, &r, &parent, &kids, &count))
            for (unsigned i = 0; i < count; ++i) {
                candidates.push_back(kids[i]);
                Window *grand = nullptr;
                unsigned gc = 0;
                if (XQueryTree(dpy, kids[i], &r, &parent, &grand, &gc))
                    for (unsigned j = 0; j < gc; ++j)
                        candidates.push_back(grand[j]);
                if (grand)
                    XFree(grand);
            }
        if (kids)
            XFree(kids);
    }
    for (Window c : candidates) {
        XClassHint hint{};
        if (!XGetClassHint(dpy, c, &hint))
            continue;
        bool same_class = hint.res_class && std::strcmp(hint.res_class, main_class_name) == 0;
        if (hint.res_name)
            XFree(hint.res_name);
        if (hint.res_class)
            XFree(hint.res_class);
        if (!same_class)
            continue;
        std::string name = text_property(dpy, c, a_net_wm_name, a_utf8);
        if (name.empty())
            name = text_property(dpy, c, XA_WM_NAME, AnyPropertyType);
        if (name == wanted)
            return true;
    }
    return false;
}

// Empty URLs and URLs with a NUL byte, which would cut the argument short, are refused.
bool x11_backend::open_url(text_ref url)
{
    std::string u(url.text ? url.text : "", size_t(url.length));
    if (u.empty() || u.find('\0') != std::string::npos)
        return false;
    // The URL is xdg-open's only argument; no shell sees it.
    char program[] = "xdg-open";
    char* argv[] = {program, u.data(), nullptr};
    pid_t pid = 0;
    if (posix_spawnp(&pid, program, nullptr, nullptr, argv, environ) != 0)
        return false;
    // A detached thread waits for the child so it does not remain as a zombie.
    std::thread([pid] {
        int status = 0;
        waitpid(pid, &status, 0);
    }).detach();
    return true;
}

}  // namespace

// Tried only once: later calls return the first result, null included.
window_backend* os_window_backend()
{
    static bool tried = false;
    if (tried)
        return g_backend;
    tried = true;
    if (std::getenv("ORVANE_NULL_WINDOWS"))
        return nullptr;
    Display* dpy = XOpenDisplay(nullptr);
    if (!dpy)
        return nullptr;
    Visual* v = DefaultVisual(dpy, DefaultScreen(dpy));
    int depth = DefaultDepth(dpy, DefaultScreen(dpy));
    // The back buffer writes 32-bit pixels as 0xRRGGBB, so only a true-colour visual of depth 24
    // or 32 with exactly these masks is used.
    if (v->c_class != TrueColor || (depth != 24 && depth != 32) || v->red_mask != 0xFF0000 ||
        v->green_mask != 0xFF00 || v->blue_mask != 0xFF) {
        log_printf_level(4, "the X display has no 32-bit true-colour visual: windows stay in memory");
        XCloseDisplay(dpy);
        return nullptr;
    }
    g_backend = new x11_backend(dpy);
    return g_backend;
}

}  // namespace tessel
