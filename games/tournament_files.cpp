// The tournament's output files: the tournament PGN, the anomaly log, the crosstable
// text and HTML and the debug log. The driving thread opens them and queues each write
// with a copy of its text on the engine unloader's thread, so the writes run in the
// order the games finished and after the engine closes queued before them.
//
// A game's PGN text is written at the offset its finished entry recorded, in one write:
// a file that is shorter (another program cut it) is padded with line feeds up to the
// offset, and a failed write is cut back to it. The PGN texts are appended by the job
// of the ".tour" save that records their games (tournament::flush_finished_games),
// right after that save; a failed write stops the texts after it, which wait with it
// for the next try, so later games never land beyond a gap.
#include "configuration/config_set.h"
#include "configuration/tournament_config.h"
#include "engines/engine_unloader.h"
#include "framework/core/clock.h"
#include "framework/core/logger.h"
#include "framework/io/file.h"
#include "framework/io/file_system.h"
#include "games/tournament.h"

using namespace tessel;

namespace orvane {

void tournament_post(engine_unloader* unloader, const delegate<void()>& callback)
{
    if (unloader)
        unloader->post_callback(callback);
    else
        callback();
}

void tournament::queue_callback(void (*job)(tournament&, const string&, uint64_t), const string& text, uint64_t value)
{
    // The job holds the tournament: a game recorded just before the last release (a
    // closed tab, the program's end) still reaches the PGN its ".tour" file counts.
    strong_ref<tournament> self(this);
    string copy = text;
    tournament_post(unloader, [self, copy, value, job]() mutable { job(*self, copy, value); });
}

bool tournament::ensure_pgn_open()
{
    mutex::lock guard(lock);
    if (pgn_stream)
        return true;
    if (read_only)
        return false;
    strong_ref<file> f = make_ref<file>();
    if (!resumed || !file_exists(pgn_path)) {
        // A new tournament starts its PGN empty (an existing one was overwritten by
        // choice); a resumed one creates it only when it is missing.
        if (!f->open_write(pgn_path, file_share_read)) {
            log_printf_level(5, "failed to create tournament pgn file: %s", pgn_path.c_str());
            return false;
        }
        // pgn_size stays: it is 0 unless games whose texts wait for this file were
        // given their offsets already (an earlier try failed).
    } else {
        // An existing PGN is never emptied: when it cannot be opened now, this game is
        // skipped and the next one tries again.
        if (!f->open(pgn_path, file_write, file_share_read) || !f->seek_end()) {
            log_printf_level(5, "failed to create tournament pgn file: %s", pgn_path.c_str());
            return false;
        }
        int64_t end = f->tell();
        if (end >= 0 && uint64_t(end) > pgn_size)
            pgn_size = uint64_t(end);
    }
    pgn_stream = f;
    pgn_flush_ms = clock_platform::milliseconds();
    return true;
}

bool tournament::write_at(file& f, const string& text, uint64_t offset)
{
    if (!f.seek_end())
        return false;
    int64_t end = f.tell();
    if (end < 0)
        return false;
    if (uint64_t(end) < offset) {
        char pad[4096];
        for (char& c : pad)
            c = '\n';
        uint64_t missing = offset - uint64_t(end);
        while (missing > 0) {
            int32_t n = missing > sizeof pad ? int32_t(sizeof pad) : int32_t(missing);
            if (!stream::write_exact(f, pad, n))
                return false;
            missing -= uint64_t(n);
        }
    } else if (!f.seek(int64_t(offset), stream::from_start)) {
        return false;
    }
    if (stream::write_exact(f, text.c_str(), text.length()))
        return true;
    // Cut a partial write back, so that the next game lands at its own offset.
    if (f.seek(int64_t(offset), stream::from_start))
        f.truncate();
    return false;
}

bool tournament::append_pgn_job(tournament& t, const string& text, uint64_t offset)
{
    mutex::lock guard(t.lock);
    if (!t.pgn_stream || !t.write_at(*t.pgn_stream, text, offset)) {
        log_printf_level(5, "failed to write tournament pgn file: %s", t.pgn_path.c_str());
        return false;
    }
    uint32_t now = clock_platform::milliseconds();
    if (now - t.pgn_flush_ms >= flush_interval_ms) {
        t.pgn_flush_ms = now;
        t.pgn_stream->flush();
    }
    return true;
}

void tournament::open_anomaly_log(const string& text)
{
    if (text.is_empty())
        return;
    {
        mutex::lock guard(lock);
        if (!anomaly_file) {
            strong_ref<file> f = make_ref<file>();
            bool existed = resumed && file_exists(anomaly_path);
            // A resumed tournament appends to the log it had.
            bool ok = existed ? f->open(anomaly_path, file_write, file_share_read) && f->seek_end()
                              : f->open_write(anomaly_path, file_share_read);
            if (!ok) {
                log_printf_level(5, "failed to create tournament anomaly file: %s", anomaly_path.c_str());
                return;
            }
            if (f->tell() == 0) {
                static const char header[] = "anomaly log time unit: microseconds (1 000 000/second)\n";
                stream::write_exact(*f, header, int32_t(sizeof header - 1));
            }
            anomaly_file = f;
        }
    }
    queue_callback(&tournament::write_anomaly_job, text, 0);
}

void tournament::write_anomaly_job(tournament& t, const string& text, uint64_t)
{
    mutex::lock guard(t.lock);
    if (!t.anomaly_file)
        return;
    if (!stream::write_exact(*t.anomaly_file, text.c_str(), text.length()))
        log_printf_level(5, "failed to write tournament anomaly file: %s", t.anomaly_path.c_str());
    t.anomaly_flush_ms = clock_platform::milliseconds();
    t.anomaly_file->flush();
}

void tournament::queue_crosstable_files()
{
    tournament_config* tc = config ? config->tournament : nullptr;
    bool want_text = tc == nullptr || tc->save_crosstable;
    bool want_html = tc != nullptr && tc->save_crosstable_html;
    auto open = [&](strong_ref<file>& slot, const string& p) {
        mutex::lock guard(lock);
        if (slot)
            return true;
        strong_ref<file> f = make_ref<file>();
        if (!f->open_write(p, file_share_read)) {
            log_printf_level(5, "failed to create tournament crosstable file: %s", p.c_str());
            return false;
        }
        slot = f;
        return true;
    };
    if (want_text && open(cross_txt_file, cross_txt_path))
        queue_callback(&tournament::write_crosstable_job, table.get_text(), 0);
    if (want_html && open(cross_html_file, cross_html_path))
        queue_callback(&tournament::write_crosstable_html_job, table.get_html(), 0);
}

namespace {

void rewrite(file& f, const string& text, const string& p, uint32_t& flush_ms)
{
    if (!f.seek(0, stream::from_start) || !f.truncate() || !stream::write_exact(f, text.c_str(), text.length()))
        log_printf_level(5, "failed to write tournament crosstable file: %s", p.c_str());
    uint32_t now = clock_platform::milliseconds();
    if (now - flush_ms >= tournament::flush_interval_ms) {
        flush_ms = now;
        f.flush();
    }
}

}  // namespace

void tournament::write_crosstable_job(tournament& t, const string& text, uint64_t)
{
    mutex::lock guard(t.lock);
    if (t.cross_txt_file)
        rewrite(*t.cross_txt_file, text, t.cross_txt_path, t.cross_txt_flush_ms);
}

void tournament::write_crosstable_html_job(tournament& t, const string& text, uint64_t)
{
    mutex::lock guard(t.lock);
    if (t.cross_html_file)
        rewrite(*t.cross_html_file, text, t.cross_html_path, t.cross_html_flush_ms);
}

void tournament::write_debug_log(text_ref text)
{
    // The file reference is set at creation or load and dropped only by the destructor,
    // so reading it here from any thread is safe while the caller holds the tournament.
    if (!debug_file)
        return;
    queue_callback(&tournament::write_debug_log_job, string::from_text_ref(text), 0);
}

void tournament::write_debug_log_job(tournament& t, const string& text, uint64_t)
{
    file* f = t.debug_file.get();
    if (f == nullptr)
        return;
    if (!stream::write_exact(*f, text.c_str(), text.length()) || !stream::write_exact(*f, "\r\n", 2))
        log_printf_level(5, "failed to write debug log file: %s", t.debug_path.c_str());
}

}  // namespace orvane
