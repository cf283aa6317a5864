/*
 * Runs the application: the constructor starts the core, an optional log file, the drawing layer
 * and the main-thread and after-frame queues, routing every post through post() so that it can
 * wake the loop. run() repeats a cycle of waiting, computing dt, flushing the main queue, pumping
 * messages and calling frame(), which updates windows and commands, flushes both queues and
 * rotates the release lists. Waiting is a spin for precise timing, a backend rest after quiet
 * frames, or a timed wait on m_wake that a post ends early. Windows register under a read-write
 * lock and are walked through snapshots of strong references, so callbacks may open and close
 * windows meanwhile.
 */
#include "framework/ui/app_base.h"

#include "framework/core/clock.h"
#include "framework/core/core_init.h"
#include "framework/core/logger.h"
#include "framework/core/profile_zone.h"
#include "framework/core/spin_lock.h"
#include "framework/core/thread.h"
#include "framework/io/file.h"
#include "framework/io/vfs.h"
#include "framework/ui/command.h"
#include "framework/ui/font.h"
#include "framework/ui/theme.h"
#include "framework/ui/window.h"
#include "framework/ui/window_backend.h"

#include <cmath>

namespace tessel {

app_base::app_base(const char* log_file_name, window_backend* backend)
{
    core_init();
    m_main_thread_id = thread::current_os_id();
    if (log_file_name) {
        strong_ref<file> f = make_ref<file>();
        if (f->open_write(string(log_file_name), file_share_read)) {
            // The detached reference is owned by m_log_file and released in the destructor after
            // the callback is removed.
            m_log_file = f.detach();
            m_log_callback.bind_method<&app_base::write_log_line>(this);
            logger::instance()->add_callback(m_log_callback);
        }
    }
    draw_init();
    // Example: 150 frames per second gives a frame period of 1000 / 150 = 6 ms.
    set_frame_rate(150);
    m_wake.create(true);
    bind_main_thread_queue(&m_main_queue);
    bind_after_frame_queue(&m_after_queue);
    // Posts go through the application so that they wake the loop.
    set_main_thread_hooks(queue_post_hook([this](main_thread_callable& fn) { post(m_main_queue, fn); }),
                          queue_flush_hook([this] { return m_main_queue.flush(); }));
    set_after_frame_hooks(queue_post_hook([this](main_thread_callable& fn) { post(m_after_queue, fn); }),
                          queue_flush_hook([this] { return m_after_queue.flush(); }));
    set_main_thread_wake_hook(delegate<void()>([this] {
        // The callable was posted through post(), which has ended a rest already.
        if (no_wake.load() == 0)
            m_wake.signal();
    }));
    m_theme = theme::light();
    add_icon(string("*simple_check_mark"), builtin_icon_check_mark);
    add_icon(string("*simple_tab_close"), builtin_icon_tab_close);
    m_backend = backend ? backend : select_window_backend(false);
}

app_base::~app_base()
{
    set_main_thread_hooks(queue_post_hook(), queue_flush_hook());
    set_after_frame_hooks(queue_post_hook(), queue_flush_hook());
    set_main_thread_wake_hook(delegate<void()>());
    // Windows whose OS window still exists are destroyed now; what that hands to the
    // release lists goes with them.
    array<strong_ref<window>> open = windows_snapshot();
    // Only windows whose OS window still exists are destroyed; others are already closing.
    for (strong_ref<window>& w : open)
        if (w->platform)
            w->platform->destroy();
    open.destroy();
    // Destroying released objects and running queued work can release or post more, so three
    // rounds catch that chain; what still remains afterwards is cleared.
    for (int32_t round = 0; round < 3; ++round) {
        m_release_older.destroy();
        m_release_newer.destroy();
        m_main_queue.flush();
        m_after_queue.flush();
    }
    m_main_queue.clear();
    m_after_queue.clear();
    draw_shutdown();
    if (m_log_file) {
        logger::instance()->remove_callback(m_log_callback);
        m_log_file->close();
        // Balances the reference detached in the constructor.
        m_log_file->release();
        m_log_file = nullptr;
    }
    m_translation.reset();
    m_theme.reset();
    for (strong_ref<font>& f : m_fonts)
        f.reset();
    m_icons.clear();
    if (m_commands)
        pool_delete(m_commands);
    m_commands = nullptr;
    // Bound lambdas live in pools that the core's shutdown frees.
    window_opened.reset();
    status_text.reset();
    user_message.reset();
    frame_hook.reset();
    enter_loop_hook.reset();
    // The log callback was removed above, so resetting its binding here cannot leave the logger
    // calling into a dead app.
    m_log_callback.reset();
    core_shutdown();
}

void app_base::write_log_line(int32_t level, text_ref message)
{
    // The lock keeps each message and its newline together when several threads log at once, and
    // the null check covers a file already closed.
    mutex::lock guard(m_log_lock);
    if (!m_log_file)
        return;
    int32_t done = 0;
    m_log_file->write(message.text, message.length, done);
    m_log_file->write("\n", 1, done);
}

bool app_base::on_main_thread() const { return thread::current_os_id() == m_main_thread_id; }

// --- the loop -------------------------------------------------------------------------------

int32_t app_base::wait_vblank() { return m_backend->wait_vblank(); }
bool app_base::pump_messages() { return m_backend->pump(*this, exit_code); }
bool app_base::open_url(const string& url) { return m_backend->open_url(url.view()); }
void app_base::quit(int32_t code)
{
    // The flag makes may_rest and wait_running_posts return at once, so the quit is seen within
    // one loop pass.
    m_quit_asked = true;
    m_backend->post_quit(code);
}

void app_base::frame(float dt)
{
    total_time += dt;
    on_frame(dt);
    update_windows(dt);
    update_command_states();
    m_backend->frame_done();
    // A flush that ran something asks for another frame, since that work may have changed what
    // must be drawn.
    if (m_main_queue.flush())
        ask_frame();
    if (m_after_queue.flush())
        ask_frame();
    // Rotation runs once per frame, so an object given to release_later lives until the end of the
    // next frame.
    rotate_release_lists();
    count_quiet_frame();
}

void app_base::count_quiet_frame()
{
    // m_quiet_frames counts frames in a row without ask_frame, capped at rest_after_frames; any
    // asked frame restarts it at zero.
    if (m_frame_asked)
        m_quiet_frames = 0;
    else if (m_quiet_frames < rest_after_frames)
        ++m_quiet_frames;
    m_frame_asked = false;
}

bool app_base::may_rest() const
{
    // Resting needs a rest time, enough quiet frames, no quit pending, waking allowed and a
    // backend that can rest.
    return m_rest_ms > 0 && m_quiet_frames >= rest_after_frames && !m_quit_asked && no_wake.load() == 0 &&
           m_backend->can_rest();
}

void app_base::rest(uint32_t milliseconds)
{
    profile_zone zone;
    zone.begin1("app_base::run [rest]");
    // A post raises wake_count before it looks at m_resting; the loop sets m_resting
    // before it looks at wake_count. So a post either is seen here or ends the rest.
    m_resting.store(1);
    // A different wake_count means a post came after the loop last looked, so the rest is skipped
    // and the next frame runs at once.
    if (wake_count.load() == wake_seen) {
        ++m_rest_count;
        m_backend->rest(milliseconds);
    }
    m_resting.store(0);
}

int32_t app_base::run()
{
    {
        profile_zone zone;
        zone.begin1("app_base::on_enter_main_loop");
        on_enter_main_loop();
    }
    stopwatch watch;
    watch.reset();
    watch.start();
    total_time = 0;
    uint64_t prev = clock::ticks();
    double carry = 0;
    bool first = true;
    for (;;) {
        profile_zone loop_zone;
        loop_zone.begin1("app_base::run [loop]");
        int32_t count = wake_count.load();
        // woken is true when any post has arrived since the previous pass; such a pass skips
        // waiting and runs its frame immediately.
        bool woken = count != wake_seen;
        wake_seen = count;
        uint64_t elapsed_ticks = clock::ticks() - prev;
        uint32_t elapsed_ms = watch.lap();
        if (!first) {
            // With precise timing the measured time is taken as 0, so every pass not woken by a
            // post waits out its frame period.
            uint32_t measured = precise_timing ? 0 : elapsed_ms;
            if (int64_t(measured) < frame_period_ms && !woken) {
                if (precise_timing) {
                    // Example: at 150 frames per second (6 ms) with 1 ms spent, the event wait
                    // lasts 6 - 1 - 2 = 3 ms and the spin below ends the period precisely.
                    int64_t rest = int64_t(frame_period_ms) - elapsed_ms - 2;
                    if (rest > 0)
                        wait_running_posts(uint32_t(rest));
                    if (fps != 0) {
                        uint64_t target = clock::frequency() / uint64_t(fps);
                        if (elapsed_ticks < target) {
                            spin_wait wait;
                            while (clock::ticks() - prev < target)
                                wait.pause();
                        }
                    }
                } else if (may_rest() && elapsed_ms < m_rest_ms) {
                    rest(m_rest_ms - elapsed_ms);
                } else {
                    // The else branch is reached only when measured < frame_period_ms, so the
                    // difference is positive.
                    wait_running_posts(uint32_t(frame_period_ms - int64_t(elapsed_ms)));
                }
                watch.lap();
            }
        }
        first = false;
        uint64_t now = clock::ticks();
        double raw = double(now - prev) / double(clock::frequency());
        prev = now;
        // carry holds what was lost converting to float (and any negative dt clamped to 0) and
        // adds it to the next dt, so the dt values sum to the real elapsed time.
        double g = raw + carry;
        float dt = float(g);
        if (dt < 0)
            dt = 0;
        carry = g - double(dt);
        {
            profile_zone zone;
            zone.begin1("app_base::run [flush_main_thread_queue]");
            if (m_main_queue.flush())
                ask_frame();
        }
        // A true result means the backend saw a quit; the loop ends before running another frame.
        if (pump_messages())
            break;
        profile_zone frame_zone;
        frame_zone.begin1("app_base::run [frame]");
        frame(dt);
    }
    for (;;) {
        // Two rotations empty both release lists; the loop repeats while the queues ran work,
        // since that work may post or release more.
        rotate_release_lists();
        rotate_release_lists();
        bool ran = m_main_queue.flush();
        ran |= m_after_queue.flush();
        if (!ran)
            break;
    }
    return exit_code;
}

void app_base::wait_running_posts(uint32_t milliseconds)
{
    // Without a wake event, or with waking turned off, a post cannot end the wait, so a plain
    // sleep stands in.
    if (!m_wake.is_created() || no_wake.load() != 0) {
        thread::sleep(milliseconds);
        return;
    }
    profile_zone zone;
    zone.begin1("app_base::run [wait]");
    const uint32_t start = clock::now_ms();
    for (;;) {
        const uint32_t passed = clock::now_ms() - start;
        // The wait returns on a quit, when the time has passed, or when the event wait times out;
        // a signal instead flushes the main queue and waits for the rest of the time.
        if (m_quit_asked || passed >= milliseconds || !m_wake.wait(milliseconds - passed))
            return;
        // What this flush runs needs no early frame; a post that arrives after it (also
        // one made by the work it runs) makes the next frame come without the wait.
        wake_seen = wake_count.load();
        if (m_main_queue.flush())
            ask_frame();
    }
}

void app_base::run_frame_now()
{
    // Unlike frame(), this advances no time, rotates no release lists and does not count a quiet
    // frame.
    on_frame(0);
    update_windows(0);
    update_command_states();
    m_main_queue.flush();
    m_after_queue.flush();
}

void app_base::update_windows(float dt)
{
    // Up to eight windows fit in the inline storage; more are taken on the heap.
    inline_array<strong_ref<window>, 8> open;
    windows_snapshot_into(open);
    for (strong_ref<window>& w : open) {
        if (!w->is_alive())
            continue;
        frame_time t{dt, total_time};
        w->update_tree(t);
        // A window whose update flush did something asks for another frame so the change is drawn.
        if (w->flush_update())
            ask_frame();
    }
}

void app_base::update_command_states()
{
    if (m_commands)
        m_commands->update_states();
}

void app_base::rotate_release_lists()
{
    // The newest list becomes the older one and the older one is destroyed, so each object
    // survives one full frame after being handed over.
    array<strong_ref<ref_counted>> old;
    {
        mutex::lock guard(m_release_lock);
        old.move_assign(m_release_older);
        m_release_older.move_assign(m_release_newer);
    }
    // Destroying outside the lock lets destructors run while posters keep adding, including
    // destructors that call release_later.
    old.destroy();
}

void app_base::drain_queues()
{
    for (;;) {
        // Unlike rotate_release_lists, both lists are emptied at once on every pass, until the
        // queues run nothing.
        m_release_older.destroy();
        m_release_newer.destroy();
        bool ran = m_main_queue.flush();
        ran |= m_after_queue.flush();
        if (!ran)
            break;
    }
}

bool app_base::windows_follow_focus(void* h) const
{
    // The windows are only read (on the main thread, which also does all destroying,
    // so no window goes while the set is read).
    rw_mutex::read_lock guard(m_windows_lock);
    for (window* w : m_windows)
        if ((h && w->native_handle() == h) != w->is_active())
            return false;
    return true;
}

void app_base::deactivate_windows()
{
    if (windows_follow_focus(nullptr))
        return;
    // Nothing is done when no window is active.
    for (strong_ref<window>& w : windows_snapshot())
        if (w->is_active())
            w->deactivate();
}

void app_base::track_active_window(void* h)
{
    // Called every frame; most frames change nothing and cost only the check.
    if (!h || windows_follow_focus(h))
        return;
    array<strong_ref<window>> open = windows_snapshot();
    for (strong_ref<window>& w : open) {
        void* handle = w->native_handle();
        if (handle == h && !w->is_active())
            w->activate();
        else if (handle != h && w->is_active())
            w->deactivate();
    }
}

// --- configuration ------------------------------------------------------------------------------

void app_base::set_frame_rate(int32_t f)
{
    fps = f;
    // Example: 60 gives 1000 / 60 = 16 ms, the integer division dropping the fraction; 0 gives a
    // period of 0.
    frame_period_ms = f != 0 ? 1000 / f : 0;
}

void app_base::set_font(int32_t slot, const strong_ref<font>& f)
{
    // There are eight font slots; a slot out of range is ignored.
    if (slot >= 0 && slot < 8)
        m_fonts[slot] = f;
}

font* app_base::get_font(int32_t slot) const { return slot >= 0 && slot < 8 ? m_fonts[slot].get() : nullptr; }

void app_base::set_ui_scale(float scale)
{
    // NaN, infinity, zero, negative and unchanged scales leave the windows untouched.
    if (!std::isfinite(scale) || scale <= 0 || scale == ui_scale)
        return;
    ui_scale = scale;
    for (strong_ref<window>& w : windows_snapshot()) {
        w->arrange();
        w->invalidate(nullptr);
    }
}

void app_base::set_theme(const strong_ref<theme>& t)
{
    if (!t)
        return;
    m_theme = t;
    for (strong_ref<window>& w : windows_snapshot())
        w->set_background_color(t->background);
}

void app_base::set_theme_color(text_ref name, uint32_t colour)
{
    if (m_theme && name.length > 0)
        m_theme->colors.value_of(name) = colour;
}

bool app_base::load_language(const string& path)
{
    strong_ref<vfs_file> in = make_ref<vfs_file>(path, 1, 7);
    // A file that could not be opened keeps the current translation.
    if (!in || (in->caps() & stream_open) == 0)
        return false;
    strong_ref<translation> t = make_ref<translation>();
    // A translation that fails to load is dropped; the current one stays.
    if (!t->load(*in, path))
        return false;
    m_translation = t;
    for (strong_ref<window>& w : windows_snapshot())
        w->notify_language_changed();
    return true;
}

text_ref app_base::translate(text_ref text) const
{
    if (m_translation)
        if (const string* s = m_translation->find(text))
            return text_ref::from_string(*s);
    // Text without a translation, or with no translation loaded, comes back as given.
    return text;
}

void app_base::set_render_quality(int32_t quality)
{
    for (strong_ref<window>& w : windows_snapshot()) {
        if (w->cv)
            w->cv->set_quality(quality);
        w->invalidate(nullptr);
    }
}

void app_base::set_subpixel_text(bool on)
{
    // Only fonts set in the slots are changed.
    for (strong_ref<font>& f : m_fonts)
        if (f)
            f->subpixel = on ? 1 : 0;
    invalidate_all();
}

void app_base::set_subpixel_bgr(bool on)
{
    for (strong_ref<window>& w : windows_snapshot()) {
        if (w->cv)
            w->cv->set_subpixel_bgr(on);
        w->invalidate(nullptr);
    }
}

void app_base::notify_style_changed()
{
    for (strong_ref<window>& w : windows_snapshot()) {
        w->on_style_changed();
        w->invalidate(nullptr);
    }
}

void app_base::invalidate_all()
{
    for (strong_ref<window>& w : windows_snapshot())
        w->invalidate(nullptr);
}

void app_base::relayout_all()
{
    for (strong_ref<window>& w : windows_snapshot())
        w->arrange();
}

// --- windows -------------------------------------------------------------------------------------

void app_base::register_window(window* w)
{
    rw_mutex::write_lock guard(m_windows_lock);
    w->app = this;
    m_windows.push(w);
}

void app_base::unregister_window(window* w)
{
    rw_mutex::write_lock guard(m_windows_lock);
    // Unregistering the main window clears m_main_window so it is not returned after the window is
    // gone.
    if (m_main_window == w)
        m_main_window = nullptr;
    for (int32_t i = 0; i < m_windows.count; ++i)
        if (m_windows.data[i] == w) {
            m_windows.remove_at(i);
            break;
        }
    // Cleared after removal, under the same write lock, so a reader never finds a listed window
    // without its app.
    w->app = nullptr;
}

void app_base::set_main_window(window* w)
{
    rw_mutex::write_lock guard(m_windows_lock);
    m_main_window = w;
}

window* app_base::get_main_window() const
{
    rw_mutex::read_lock guard(m_windows_lock);
    return m_main_window;
}

array<strong_ref<window>> app_base::windows_snapshot() const
{
    array<strong_ref<window>> out;
    windows_snapshot_into(out);
    return out;
}

void app_base::windows_snapshot_into(array<strong_ref<window>>& out) const
{
    // Walking a copy lets the calls open and close windows (the set's lock is not held).
    rw_mutex::read_lock guard(m_windows_lock);
    out.grow(m_windows.count);
    for (window* w : m_windows)
        if (ref_counted::try_add_ref(w))
            out.push(strong_ref<window>::adopt(w));
}

// --- commands and icons --------------------------------------------------------------------------

bool app_base::add_command(const command& c)
{
    // The command table is created on the first command.
    if (!m_commands)
        m_commands = pool_new<command_info>();
    return m_commands->add(c);
}

command* app_base::find_command(text_ref id) const { return m_commands ? m_commands->find(id) : nullptr; }

bool app_base::add_icon(const string& name, int32_t builtin_id)
{
    // The first icon of a name stays; a second registration returns false.
    if (m_icons.find(name) >= 0)
        return false;
    icon i;
    i.builtin = builtin_id;
    m_icons.value_of(name) = i;
    return true;
}

icon* app_base::find_icon(text_ref name) { return m_icons.lookup(name); }

// --- cross-thread work ---------------------------------------------------------------------------

void app_base::post(callable_queue& q, main_thread_callable& fn)
{
    q.post(fn);
    if (no_wake.load() == 0) {
        // The count rises before m_resting is read, the order that rest() relies on to never sleep
        // through a post.
        wake_count.fetch_add(1);
        if (m_resting.load() != 0)
            m_backend->end_rest();
    }
}

void app_base::post_main_thread(main_thread_callable fn) { post(m_main_queue, fn); }
void app_base::post_after_frame(main_thread_callable fn) { post(m_after_queue, fn); }

void app_base::release_later(ref_counted* object)
{
    mutex::lock guard(m_release_lock);
    // The strong reference keeps the object alive until rotate_release_lists drops it two
    // rotations later.
    m_release_newer.push(strong_ref<ref_counted>(object));
}

}  // namespace tessel
