/*
 * Builds the text pages of the About and Help windows. On the first resize or arrange,
 * ui_text_page builds a read-only multi_edit with a centred Ok button below it and fills it from
 * the subclass's make_lines. ui_about supplies text built into the program, and ui_help reads a
 * file. Both turn their text into styled lines through split_text_lines and style_text_lines.
 * ui_help first expands tabs and wraps long lines, and it keeps track of which lines are wrapped
 * remainders so they are never styled as headings.
 */
#include "views/ui_help.h"

#include "framework/core/main_thread_queue.h"
#include "framework/core/stream.h"
#include "framework/io/vfs.h"
#include "framework/ui/app_base.h"
#include "framework/ui/button.h"
#include "framework/ui/label.h"
#include "framework/ui/layout.h"
#include "framework/ui/window.h"

#include <utility>

namespace orvane {

using namespace tessel;

namespace {

// Help files larger than this are not read (the text view holds them whole).
constexpr int32_t help_file_limit = 16 * 1024 * 1024;

}  // namespace

// The true argument keeps empty pieces, so blank lines survive the split.
array<string> split_text_lines(text_ref text) { return string::from_text_ref(text).split("\r\n", true); }

array<styled_line> style_text_lines(const array<string>& lines)
{
    array<styled_line> out;
    for (const string& l : lines) {
        styled_line s;
        // A line that is just "@" becomes an empty bold line.
        if (l.length() > 0 && l.byte_at(0) == '@') {
            s.style = 1;
            s.text = l.substr(1, l.length() - 1);
        } else {
            s.text = l;
        }
        out.push(std::move(s));
    }
    return out;
}

// --- the common view -------------------------------------------------------------------------------

ui_text_page::ui_text_page(const rect& r)
{
    add_flags(flag_fill_window);
    m_rect = r;
}

ui_text_page::~ui_text_page() = default;

void ui_text_page::on_resize(const rect&)
{
    // The page builds on whichever of resize or arrange comes first, and both then size the root
    // to the page.
    if (!root)
        build();
    if (root)
        root->set_size(width(), height());
}

void ui_text_page::arrange()
{
    if (!root)
        build();
    if (root)
        root->set_size(width(), height());
    layout_children();
}

void ui_text_page::on_attached(widget*)
{
    weak_ref self(this);
    // Focus is set on a later turn of the main thread through a weak reference, so a page
    // destroyed before then is skipped.
    main_thread_callable focus([self]() mutable {
        strong_ref<ui_text_page> v = self.lock_as<ui_text_page>();
        if (v && v->text_view)
            v->text_view->set_focus();
    });
    // The app's queue is used when the page has an app, and the global main-thread queue
    // otherwise.
    if (app_base* a = get_app())
        a->post_main_thread(std::move(focus));
    else
        main_thread_post(std::move(focus));
}

void ui_text_page::build()
{
    if (root)
        return;
    layout_params rp;
    rp.spacing = 0;
    rp.margin = 5;
    strong_ref<layout> r = layout::horizontal(rp);
    layout_params cp;
    cp.spacing = 4;
    cp.margin = 5;
    cp.stack_from_top = 1;
    strong_ref<layout> column = layout::vertical(cp);
    r->add(column.get(), size_weight(1));

    string base = get_name();
    multi_edit_params mp;
    mp.flags = flag_read_only;
    strong_ref<multi_edit> view = make_ref<multi_edit>(mp);
    // Child names come from the page's own name, so a page named help gives help.text and help.ok.
    // An unnamed page leaves them unnamed.
    if (!base.is_empty())
        view->set_name(string::concat_string_cstr(base, ".text"));
    text_view = view.get();
    column->add(view.get(), size_weight(1));

    layout_params bp;
    bp.spacing = 4;
    strong_ref<layout> buttons = layout::horizontal(bp);
    buttons->add(make_ref<spacer>().get(), size_weight(1));
    button_params ok;
    ok.caption = string("Ok");
    // Ok asks the page's window to close.
    ok.on_click = delegate<void()>([this] {
        if (window* w = get_window())
            w->send_close();
    });
    strong_ref<button> b = make_ref<button>(ok);
    if (!base.is_empty())
        b->set_name(string::concat_string_cstr(base, ".ok"));
    // Equal spacers on either side centre a 128 px button in a row 20 px high.
    buttons->add(b.get(), size_px(128));
    buttons->add(make_ref<spacer>().get(), size_weight(1));
    column->add(buttons.get(), size_px(20));

    // on_resize and arrange test root, so it must be set here to keep the page from being built
    // twice.
    root = r.get();
    add_child(r.get());
    r->set_size(width(), height());

    // make_lines runs once per build, so the help file is read when the page is built, not on
    // every resize.
    text_view->set_lines(make_lines());
    text_view->reset_view();
}

// --- about -----------------------------------------------------------------------------------------

const char* ui_about::about_text()
{
    return "@orvane\n"
           "A workbench for computer chess: games between engines and against them, engine tournaments,\n"
           "analysis of positions and games, EPD test suites, opening books and endgame tablebases.\n"
           "\n"
           "@Velkor\n"
           "The UCI chess engine that comes with orvane.\n"
           "\n"
           "@Data\n"
           "The fonts, piece sets and sounds of the data archive come with their own licences.\n";
}

array<styled_line> ui_about::make_lines()
{
    const char* text = about_text();
    return style_text_lines(split_text_lines(text_ref::from_chars(text, -1)));
}

// --- help ------------------------------------------------------------------------------------------

void ui_help::wrap_lines(array<string>& lines, array<uint8_t>* continued)
{
    if (continued)
        continued->resize_fill(lines.count, 0);
    for (int32_t i = 0; i < lines.count; ++i) {
        const string& line = lines.data[i];
        if (line.length() <= wrap_bytes)
            continue;
        // Searches back from index wrap_bytes-1 (109) for the last byte of value 32 or below,
        // which is a space or control byte.
        int32_t k = wrap_bytes - 1;
        while (k >= 0 && line.byte_at(k) > 32)
            --k;
        // A line with no such byte is left at its full length.
        if (k < 0)
            continue;
        // The break byte is dropped. E.g. a 150-byte line whose last space is at index 100 becomes
        // a 100-byte head and a 49-byte remainder.
        string rest = line.substr(k + 1, line.length() - k - 1);
        string head = line.substr(0, k);
        lines.data[i] = std::move(head);
        // The remainder is inserted right after the head, so the loop reaches it next and wraps it
        // again if it is still too long. continued stays parallel to lines.
        lines.insert_at(i + 1, rest);
        if (continued)
            continued->insert_at(i + 1, 1);
    }
}

array<styled_line> ui_help::prepare(text_ref text)
{
    string all = string::from_text_ref(text);
    // Tabs are expanded before wrapping, so the 110-byte limit counts the expanded width.
    all.replace_all("\t", "    ");
    array<string> lines = split_text_lines(all.view());
    array<uint8_t> continued;
    wrap_lines(lines, &continued);
    array<styled_line> out = style_text_lines(lines);
    // A wrapped remainder is part of its line, never a heading of its own.
    for (int32_t i = 0; i < out.count; ++i)
        if (continued.data[i] && out.data[i].style == 1) {
            out.data[i].style = 0;
            out.data[i].text = lines.data[i];
        }
    return out;
}

array<styled_line> ui_help::make_lines()
{
    array<uint8_t> bytes;
    strong_ref<vfs_file> f = make_ref<vfs_file>();
    // The file is opened with read, write and delete sharing. A failed read drops any partial
    // bytes, so the page shows no text.
    if (f->open(string("help/help.txt"), file_read, file_share_read | file_share_write | file_share_delete))
        if (!stream::read_all(*f, bytes, 1, help_file_limit))
            bytes.clear();
    // The file is released before the text is prepared.
    f.reset();
    return prepare(text_ref::from_chars(reinterpret_cast<const char*>(bytes.data), bytes.count));
}

}  // namespace orvane
