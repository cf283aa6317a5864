#include "views/ui_record_list.h"

#include "chess/indexed_file.h"
#include "framework/core/job.h"
#include "framework/core/logger.h"
#include "framework/core/memory_stream.h"
#include "framework/core/scheduler.h"
#include "framework/core/string_builder.h"
#include "framework/graphics/canvas.h"
#include "framework/ui/app_base.h"
#include "framework/ui/button.h"
#include "framework/ui/edit.h"
#include "framework/ui/label.h"
#include "framework/ui/layout.h"
#include "framework/ui/listbox.h"
#include "framework/ui/widget_paint.h"

#include <algorithm>
#include <mutex>

namespace orvane {

using namespace tessel;

namespace {

constexpr uint32_t progress_interval_ms = 33;
// Rows a frame adds at most (a few hundred microseconds), so a burst of batches spreads
// over frames.
constexpr int32_t rows_per_frame = 20000;

bool value_matches(const string& value, const string& filter) { return value.find_nocase(filter.view()) >= 0; }

std::string grouped(int64_t v)
{
    string_builder b;
    b.append_grouped_int(v);
    return std::string(b.view().text, size_t(b.length()));
}

}  // namespace

ui_record_list::ui_record_list(const list_column* list, int32_t count)
    : columns(list, list + count), fields(count - 1)
{
    // Frames only while a file loads (start asks for them, the update lets them go).
    add_flags(flag_fill_window);
    values.push_back(string("?"));
    value_ids.value_of(values.back()) = 0;
}

ui_record_list::~ui_record_list()
{
    if (reader)
        reader->cancel_and_wait();
    reader.reset();
}

void ui_record_list::arrange()
{
    if (child_count() == 0)
        build();
    if (child_count() > 0)
        child(0)->set_size(width(), height());
    layout_children();
}

int32_t ui_record_list::part_count() const { return list ? list->listed_count() : 0; }

rect ui_record_list::part_rect(int32_t j) const
{
    return list ? list->part_rect_in(*this, j) : empty_rect;
}

void ui_record_list::build()
{
    if (child_count() > 0)
        return;
    layout_params rp;
    rp.spacing = 4;
    strong_ref<layout> root = layout::vertical(rp);
    layout_params zp;
    strong_ref<layout> list_and_header = layout::vertical(zp);
    root->add(list_and_header.get(), size_weight(1));

    listbox_params lp;
    lp.options.is_virtual = 1;
    lp.on_activate = delegate<void(int32_t)>([this](int32_t row) { open_record(this, row); });
    lp.on_double_click = delegate<void(int32_t)>([this](int32_t row) { open_record(this, row); });
    lp.on_filter_changed = delegate<void()>([this] { on_filter_changed(); });
    strong_ref<listbox> l = make_ref<listbox>(lp);
    l->is_row_listed = delegate<bool(int32_t)>([this](int32_t row) { return !row_hidden(row); });
    l->draw_row = delegate<void(paint_context&, int32_t, const rect&, uint32_t, uint32_t)>(
        [this](paint_context& pc, int32_t row, const rect& r, uint32_t, uint32_t text) { draw_row(pc, row, r, text); });
    l->on_rows_placed = delegate<void()>([this] {
        if (!header_spacer)
            return;
        bool show = list->scrollbar_visible();
        if (show != header_spacer->is_visible())
            header_spacer->change_hide_count(show ? -header_spacer->hide_count : 1);
    });
    list = l.get();
    list_and_header->add(l.get(), size_weight(1));

    layout_params hp;
    hp.margin = 4;
    strong_ref<layout> h = layout::horizontal(hp);
    header = h.get();
    for (int32_t c = 0; c < int32_t(columns.size()); ++c) {
        button_params bp;
        bp.caption = string(columns[size_t(c)].title);
        // A thin line between neighbouring headers.
        bp.border_sides = c > 0 ? border_left : 0;
        bp.on_click = delegate<void()>([this, c] { sort_by_column(c); });
        strong_ref<button> b = make_ref<button>(bp);
        column_buttons.push_back(b.get());
        h->add(b.get(), size_weight(float(columns[size_t(c)].weight)));
    }
    strong_ref<spacer> sp = make_ref<spacer>();
    header_spacer = sp.get();
    sp->change_hide_count(1);
    h->add(sp.get(), size_px(16));
    list_and_header->add(h.get(), size_px(20));

    layout_params fp;
    fp.spacing = 4;
    fp.margin = 5;
    strong_ref<layout> filter_row = layout::horizontal(fp);
    label_params fl;
    fl.text = string("Filter:");
    filter_row->add(make_ref<label>(fl).get(), size_px(48));
    edit_params ep;
    strong_ref<edit> e = make_ref<edit>(ep);
    filter_edit = e.get();
    e->on_commit = delegate<void()>([this] { list->set_filter(filter_edit->text); });
    filter_row->add(e.get(), size_weight(1));
    label_params sl;
    strong_ref<label> st = make_ref<label>(sl);
    status = st.get();
    filter_row->add(st.get(), size_weight(1));
    root->add(filter_row.get(), size_px(20));
    add_child(root.get());
    string own = get_name();
    if (!own.is_empty()) {
        for (int32_t c = 0; c < int32_t(columns.size()); ++c)
            column_buttons[size_t(c)]->set_name(string((std::string(own.c_str()) + ".col" + std::to_string(c)).c_str()));
        filter_edit->set_name(string((std::string(own.c_str()) + ".filter").c_str()));
    }
}

void ui_record_list::enable_header(bool on)
{
    for (button* b : column_buttons)
        b->set_enabled(on);
}

void ui_record_list::reset()
{
    if (reader) {
        reader->cancel_and_wait();
        reader.reset();
    }
    text_stream.reset();
    if (child_count() == 0)
        build();
    list->clear();
    if (status)
        status->set_text(string());
    // The indexing job has ended: value_ids and pending_values are the main thread's.
    // The old entries go to a job to be freed: a list of a million values takes longer
    // than a frame to give back.
    auto* old = new dropped_entries;
    old->value_ids = std::move(value_ids);
    old->pending_values.swap(pending_values);
    std::unique_lock<std::shared_mutex> hold(data_lock);
    old->records.swap(records);
    old->values.swap(values);
    old->match_bits.swap(match_bits);
    value_ids = hash_map<string, int32_t>();
    values.push_back(string("?"));
    value_ids.value_of(values.back()) = 0;
    if (!filter.is_empty())
        match_bits.push_back(value_matches(values.back(), filter) ? 1 : 0);
    sort_column = -1;
    descending = 0;
    open_first = 0;
    finished = 0;
    hold.unlock();
    enable_header(true);
    future_job::start(drop_job, delegate<void(job&)>([old](job&) { delete old; }));
}

bool ui_record_list::open_file(const string& path) { return start(&path, nullptr, false); }

bool ui_record_list::paste_text(const string& text) { return start(nullptr, &text, false); }

bool ui_record_list::start(const string* path, const string* text, bool now)
{
    reset();
    refused_by_scheduler = false;
    next_entry.store(0);
    strong_ref<indexed_file> r = make_reader();
    // The job never outlives the view: reset and the destructor wait for it. What it
    // publishes the view's per-frame update takes up, so a list opened before it is
    // placed in a window loads all the same.
    indexing_done.store(0);
    read_failed = false;
    r->on_progress = delegate<void()>([this] { read_new_entries(); });
    r->on_finished = delegate<void()>([this] { indexing_done.store(1, std::memory_order_release); });
    bool opened;
    if (path) {
        opened = r->open(*path, max_entries);
    } else {
        // The stream holds the text (strings copy on write, so the caller's later
        // changes do not reach it) and its clones share it.
        text_stream = memory_stream::from_string(*text);
        opened = r->open_stream(text_stream.get(), max_entries);
    }
    if (!opened)
        return false;
    reader = r;
    set_wants_frames(true);
    enable_header(false);
    watch.reset();
    watch.start();
    next_progress = 0;
    open_first = 1;
    if (now)
        return reader->index();
    if (!scheduler) {
        reader->start_indexing();
        return true;
    }
    if (!scheduler->admit(reader.get())) {
        // Nothing was read: the list stays empty and loads nothing.
        refused_by_scheduler = true;
        text_stream.reset();
        reader->close();
        reader.reset();
        enable_header(true);
        open_first = 0;
        return false;
    }
    return true;
}

int32_t ui_record_list::intern(text_ref value)
{
    // Only the indexing job adds values, so it looks them up without the lock.
    if (int32_t* known = value_ids.lookup(value))
        return *known;
    int32_t id = int32_t(values.size() + pending_values.size());
    pending_values.push_back(string::from_text_ref(value));
    value_ids.value_of(pending_values.back()) = id;
    return id;
}

void ui_record_list::publish_batch(const std::vector<int32_t>& batch)
{
    // The new values' match bits against the filter as it is now; a filter changed
    // meanwhile is tested again under the lock.
    string f;
    uint32_t serial;
    {
        std::shared_lock<std::shared_mutex> hold(data_lock);
        f = filter;
        serial = filter_serial;
    }
    std::vector<uint8_t> bits;
    if (!f.is_empty())
        for (const string& v : pending_values)
            bits.push_back(value_matches(v, f) ? 1 : 0);
    // Only this job writes the records, so it may read them without the lock; storage
    // that must grow is filled here, and the lock only swaps it in.
    std::vector<int32_t> grown;
    size_t need = records.size() + batch.size();
    if (need > records.capacity()) {
        grown.reserve(std::max(need, records.capacity() * 2));
        grown.assign(records.begin(), records.end());
    }
    {
        std::unique_lock<std::shared_mutex> hold(data_lock);
        if (serial != filter_serial) {
            bits.clear();
            if (!filter.is_empty())
                for (const string& v : pending_values)
                    bits.push_back(value_matches(v, filter) ? 1 : 0);
        }
        if (grown.capacity() > 0)
            records.swap(grown);
        records.insert(records.end(), batch.begin(), batch.end());
        for (const string& v : pending_values)
            values.push_back(v);
        if (!filter.is_empty())
            match_bits.insert(match_bits.end(), bits.begin(), bits.end());
    }
    pending_values.clear();
    // The old record storage (now in grown) is freed outside the lock.
}

void ui_record_list::read_new_entries()
{
    // After a failed read the reader is cancelled, but it still calls once more at its
    // end: the entries of the failed batch are gone, so nothing more is read.
    if (read_failed)
        return;
    strong_ref<stream> in = strong_ref<stream>::adopt(reader->clone_stream());
    if (!in) {
        log_printf_level(5, "failed to open %s", reader->file_name().c_str());
        reader->cancel();
        return;
    }
    reader->index_lock.lock_shared();
    uint64_t count = reader->count();
    reader->index_lock.unlock_shared();
    std::vector<int32_t> batch;
    std::vector<char> bytes;
    std::vector<int32_t> ids(size_t(fields), 0);
    for (uint64_t g = next_entry.load(); g < count; ++g) {
        reader->index_lock.lock_shared();
        file_extent e = reader->extent(g);
        reader->index_lock.unlock_shared();
        if (!e.valid)
            break;
        if (e.length > INT32_MAX || e.length < 0) {
            log_printf_level(5, "failed to read %s", reader->file_name().c_str());
            read_failed = true;
            reader->cancel();
            return;
        }
        bytes.resize(size_t(e.length));
        if (!in->seek(e.offset, stream::from_start) || !stream::read_exact(*in, bytes.data(), int32_t(e.length))) {
            log_printf_level(5, "failed to read %s", reader->file_name().c_str());
            read_failed = true;
            reader->cancel();
            return;
        }
        std::fill(ids.begin(), ids.end(), 0);
        read_entry(bytes.data(), bytes.data() + bytes.size(), ids.data());
        batch.insert(batch.end(), ids.begin(), ids.end());
        next_entry.store(g + 1);
    }
    publish_batch(batch);
}

void ui_record_list::update(const frame_time&)
{
    if (!reader || finished || !list) {
        set_wants_frames(false);
        return;
    }
    // Taken before the rows: every batch is published before the job says it is done.
    bool done = indexing_done.load(std::memory_order_acquire) != 0;
    ask_frame();
    if (append_rows(rows_per_frame) && done)
        finish_loading();
}

bool ui_record_list::append_rows(int32_t limit)
{
    bool all;
    {
        // One read lock for the whole slice: the indexing job publishes its next batch
        // in between.
        std::shared_lock<std::shared_mutex> hold(data_lock);
        int32_t first = list->get_row_count();
        int32_t end = std::min(entry_count(), first + limit);
        for (int32_t row = first; row < end; ++row)
            list->add_virtual_row(hidden_locked(row));
        all = end == entry_count();
    }
    if (open_first && list->get_row_count() > 0) {
        open_first = 0;
        open_record(this, 0);
    }
    if (reader && watch.elapsed() >= next_progress) {
        next_progress = watch.elapsed() + progress_interval_ms;
        show_progress(uint64_t(list->get_row_count()));
    }
    return all;
}

void ui_record_list::finish_loading()
{
    if (!reader)
        return;
    reader->index_lock.lock_shared();
    uint64_t count = reader->count();
    reader->index_lock.unlock_shared();
    finished = 1;
    show_progress(count);
    enable_header(true);
}

void ui_record_list::show_progress(uint64_t count)
{
    if (!status || !reader)
        return;
    std::string t = "loading: " + std::to_string(reader->progress()) + "% (" + grouped(int64_t(count)) + ") in " +
                    std::to_string((watch.elapsed() + 500) / 1000) + " s";
    status->set_text(string(t.c_str()));
}

string ui_record_list::status_text() const { return status ? status->text : string(); }

void ui_record_list::on_filter_changed()
{
    std::unique_lock<std::shared_mutex> hold(data_lock);
    filter = list->filter;
    ++filter_serial;
    match_bits.clear();
    if (filter.is_empty())
        return;
    match_bits.reserve(values.size());
    for (const string& v : values)
        match_bits.push_back(value_matches(v, filter) ? 1 : 0);
}

bool ui_record_list::row_hidden(int32_t row)
{
    std::shared_lock<std::shared_mutex> hold(data_lock);
    return hidden_locked(row);
}

bool ui_record_list::hidden_locked(int32_t row) const
{
    if (filter.is_empty() || row < 0 || row >= entry_count())
        return false;
    for (int32_t k = 0; k < fields; ++k) {
        size_t id = size_t(id_of(row, k));
        if (id < match_bits.size() && match_bits[id])
            return false;
    }
    return true;
}

void ui_record_list::sort_by_column(int32_t c)
{
    if (c < 0 || c >= int32_t(columns.size()) || !list)
        return;
    if (c == sort_column)
        descending ^= 1;
    else {
        sort_column = c;
        descending = 0;
    }
    bool down = descending != 0;
    int32_t* begin = list->listed.data;
    int32_t* end = begin + list->listed.count;
    if (c == 0) {
        std::sort(begin, end, [down](int32_t a, int32_t b) { return down ? a > b : a < b; });
    } else {
        // Sorting runs while nothing loads (the headers are disabled); the lock keeps a
        // call made anyway from meeting a batch being published.
        std::shared_lock<std::shared_mutex> hold(data_lock);
        sort_rows_by_value(begin, end, c - 1, down);
    }
    list->update_layout();
    list->redraw();
}

void ui_record_list::sort_rows_by_value(int32_t* begin, int32_t* end, int32_t field, bool down)
{
    // The texts are compared once per distinct value of the column, not once per row
    // comparison: the values in use are ranked (case-insensitively, equal texts sharing
    // a rank), then the rows sort by {rank, entry number} as one integer.
    std::vector<uint8_t> used(values.size(), 0);
    for (const int32_t* p = begin; p < end; ++p)
        used[size_t(id_of(*p, field))] = 1;
    std::vector<int32_t> ids;
    for (size_t id = 0; id < used.size(); ++id)
        if (used[id])
            ids.push_back(int32_t(id));
    std::sort(ids.begin(), ids.end(), [this](int32_t a, int32_t b) {
        return values[size_t(a)].compare_nocase(values[size_t(b)]) < 0;
    });
    std::vector<uint32_t> rank(values.size(), 0);
    uint32_t r = 0;
    for (size_t k = 0; k < ids.size(); ++k) {
        if (k > 0 && values[size_t(ids[k - 1])].compare_nocase(values[size_t(ids[k])]) != 0)
            ++r;
        rank[size_t(ids[k])] = r;
    }
    // Descending flips the rank only: equal texts keep the smaller entry first.
    std::vector<uint64_t> keys;
    keys.reserve(size_t(end - begin));
    for (const int32_t* p = begin; p < end; ++p) {
        uint32_t v = rank[size_t(id_of(*p, field))];
        keys.push_back((uint64_t(down ? r - v : v) << 32) | uint32_t(*p));
    }
    std::sort(keys.begin(), keys.end());
    for (size_t k = 0; k < keys.size(); ++k)
        begin[k] = int32_t(uint32_t(keys[k]));
}

std::vector<std::string> ui_record_list::row_texts(int32_t row, int32_t max_bytes)
{
    std::vector<std::string> t(columns.size());
    std::shared_lock<std::shared_mutex> hold(data_lock);
    if (row < 0 || row >= entry_count())
        return t;
    t[0] = grouped(row + 1);
    for (int32_t k = 0; k < fields; ++k) {
        const string& v = values[size_t(id_of(row, k))];
        t[size_t(k) + 1].assign(v.c_str(), size_t(v.length() < max_bytes ? v.length() : max_bytes));
        display_text(k + 1, t[size_t(k) + 1]);
    }
    return t;
}

void ui_record_list::draw_row(paint_context& pc, int32_t row, const rect& r, uint32_t colour)
{
    if (!pc.cv)
        return;
    // No cell is wider than the row: a value is taken up to four bytes (one character)
    // per pixel of it, and each cell's text is cut to its own width before it is fitted.
    const int32_t row_width = r.x1 - r.x0;
    std::vector<std::string> t = row_texts(row, row_width > 0 ? 4 * row_width + 4 : 0);
    int32_t weight_sum = 0;
    for (const list_column& col : columns)
        weight_sum += col.weight;
    int32_t w = r.x1 - r.x0, x = r.x0;
    rect before = pc.cv->get_clip();
    for (int32_t c = 0; c < int32_t(columns.size()) && x < r.x1; ++c) {
        const list_column& col = columns[size_t(c)];
        int32_t cw = round_px(double(w) * col.weight / weight_sum);
        rect box{x, r.y0, std::min(r.x1, x + cw), r.y1};
        x += cw;
        font* f = get_font(col.bold ? 1 : 0);
        if (!f)
            f = get_font(0);
        text_ref tr = text_for_width(text_ref::from_chars(t[size_t(c)].data(), int32_t(t[size_t(c)].size())),
                                     box.x1 - box.x0);
        fitted_text ft;
        bool centred = col.centred != 0;
        if (!f || !fit_text(ft, f, tr, box, centred ? 0.5f : 0.0f, 1.25f, 1.0))
            continue;
        pc.cv->set_clip(before);
        pc.cv->narrow_clip(box);
        draw_fitted_text(*pc.cv, f, tr, ft, colour);
    }
    pc.cv->set_clip(before);
}

}  // namespace orvane
