#include "views/ui_record_list.h"

#include "chess/indexed_file.h"
#include "framework/core/logger.h"
#include "framework/core/memory_stream.h"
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

std::string lowered(const char* text)
{
    string s(text);
    s.to_lower();
    return s.c_str();
}

// -1, 0 or 1, ASCII letters folded, a prefix first.
int compare_nocase(const std::string& a, const std::string& b)
{
    size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        unsigned char x = uint8_t(a[i]), y = uint8_t(b[i]);
        if (x >= 'A' && x <= 'Z')
            x = uint8_t(x + 32);
        if (y >= 'A' && y <= 'Z')
            y = uint8_t(y + 32);
        if (x != y)
            return x < y ? -1 : 1;
    }
    return a.size() == b.size() ? 0 : a.size() < b.size() ? -1 : 1;
}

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
    add_flags(flag_fill_window);
    values.push_back("?");
    value_ids.emplace("?", 0);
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
    std::unique_lock<std::shared_mutex> hold(data_lock);
    records.clear();
    values.clear();
    value_ids.clear();
    match_bits.clear();
    values.push_back("?");
    value_ids.emplace("?", 0);
    if (!filter_lower.empty())
        match_bits.push_back(value_matches("?") ? 1 : 0);
    sort_column = -1;
    descending = 0;
    open_first = 0;
    finished = 0;
    hold.unlock();
    enable_header(true);
}

bool ui_record_list::open_file(const string& path) { return start(&path, nullptr, false); }

bool ui_record_list::paste_text(const string& text) { return start(nullptr, &text, false); }

bool ui_record_list::start(const string* path, const string* text, bool now)
{
    reset();
    next_entry.store(0);
    strong_ref<indexed_file> r = make_reader();
    // The job never outlives the view: reset and the destructor wait for it. Posted
    // work holds only a weak reference.
    weak_ref self(this);
    app_base* a = get_app();
    r->on_progress = delegate<void()>([this, a] { read_new_entries(a); });
    r->on_finished = delegate<void()>([a, self]() mutable {
        if (a)
            a->post_main_thread(main_thread_callable([self]() mutable {
                strong_ref<ui_record_list> v = self.lock_as<ui_record_list>();
                if (v)
                    v->finish_loading();
            }));
    });
    bool opened;
    if (path) {
        opened = r->open(*path, max_entries);
    } else {
        text_stream = make_ref<memory_stream>();
        int32_t done = 0;
        text_stream->write(text->c_str(), int32_t(text->length()), done);
        text_stream->seek(0, stream::from_start);
        opened = r->open_stream(text_stream.get(), max_entries);
    }
    if (!opened)
        return false;
    reader = r;
    enable_header(false);
    watch.reset();
    watch.start();
    next_progress = 0;
    open_first = 1;
    if (now)
        return reader->index();
    reader->start_indexing();
    return true;
}

bool ui_record_list::value_matches(const std::string& value) const
{
    return lowered(value.c_str()).find(filter_lower) != std::string::npos;
}

int32_t ui_record_list::intern(const std::string& value)
{
    std::unique_lock<std::shared_mutex> hold(data_lock);
    auto found = value_ids.find(value);
    if (found != value_ids.end())
        return found->second;
    int32_t id = int32_t(values.size());
    values.push_back(value);
    value_ids.emplace(value, id);
    // A new value gets its own bit; the others cannot have changed.
    if (!filter_lower.empty())
        match_bits.push_back(value_matches(value) ? 1 : 0);
    return id;
}

void ui_record_list::read_new_entries(app_base* a)
{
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
            reader->cancel();
            return;
        }
        bytes.resize(size_t(e.length));
        if (!in->seek(e.offset, stream::from_start) || !stream::read_exact(*in, bytes.data(), int32_t(e.length))) {
            log_printf_level(5, "failed to read %s", reader->file_name().c_str());
            reader->cancel();
            return;
        }
        std::fill(ids.begin(), ids.end(), 0);
        read_entry(bytes.data(), bytes.data() + bytes.size(), ids.data());
        batch.insert(batch.end(), ids.begin(), ids.end());
        next_entry.store(g + 1);
    }
    int32_t total;
    {
        std::unique_lock<std::shared_mutex> hold(data_lock);
        records.insert(records.end(), batch.begin(), batch.end());
        total = entry_count();
    }
    if (!a)
        return;
    weak_ref self(this);
    a->post_main_thread(main_thread_callable([self, total]() mutable {
        strong_ref<ui_record_list> v = self.lock_as<ui_record_list>();
        if (v)
            v->append_rows(total);
    }));
}

void ui_record_list::append_rows(int32_t count)
{
    if (!list)
        return;
    while (list->get_row_count() < count) {
        int32_t row = list->get_row_count();
        bool hidden;
        {
            std::shared_lock<std::shared_mutex> hold(data_lock);
            if (row >= entry_count())
                break;
        }
        hidden = row_hidden(row);
        list->add_virtual_row(hidden);
    }
    if (open_first && list->get_row_count() > 0) {
        open_first = 0;
        open_record(this, 0);
    }
    if (reader && watch.elapsed() >= next_progress) {
        next_progress = watch.elapsed() + progress_interval_ms;
        show_progress(uint64_t(list->get_row_count()));
    }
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
    filter_lower = lowered(list->filter.c_str());
    match_bits.clear();
    if (filter_lower.empty())
        return;
    match_bits.reserve(values.size());
    for (const std::string& v : values)
        match_bits.push_back(value_matches(v) ? 1 : 0);
}

bool ui_record_list::row_hidden(int32_t row)
{
    std::shared_lock<std::shared_mutex> hold(data_lock);
    if (filter_lower.empty() || row < 0 || row >= entry_count())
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
        int32_t k = c - 1;
        std::sort(begin, end, [this, k, down](int32_t a, int32_t b) {
            int r = compare_nocase(values[size_t(id_of(a, k))], values[size_t(id_of(b, k))]);
            if (r != 0)
                return down ? r > 0 : r < 0;
            return a < b;
        });
    }
    list->update_layout();
    list->redraw();
}

std::vector<std::string> ui_record_list::row_texts(int32_t row)
{
    std::vector<std::string> t(columns.size());
    std::shared_lock<std::shared_mutex> hold(data_lock);
    if (row < 0 || row >= entry_count())
        return t;
    t[0] = grouped(row + 1);
    for (int32_t k = 0; k < fields; ++k) {
        t[size_t(k) + 1] = values[size_t(id_of(row, k))];
        display_text(k + 1, t[size_t(k) + 1]);
    }
    return t;
}

void ui_record_list::draw_row(paint_context& pc, int32_t row, const rect& r, uint32_t colour)
{
    if (!pc.cv)
        return;
    std::vector<std::string> t = row_texts(row);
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
        text_ref tr = text_ref::from_chars(t[size_t(c)].data(), int32_t(t[size_t(c)].size()));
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
