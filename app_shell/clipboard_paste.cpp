#include "app_shell/clipboard_paste.h"

#include "chess/board.h"

#include <string>

using namespace tessel;

namespace orvane {

namespace {

bool is_break(char ch) { return ch == '\n' || ch == '\r'; }

bool is_blank(const char* begin, const char* end)
{
    for (const char* p = begin; p < end; ++p)
        if (*p != ' ' && *p != '\t' && *p != '\f' && *p != '\v')
            return false;
    return true;
}

// The first line of [p, end) holding more than blanks; begin == end when none does.
void find_line(const char* p, const char* end, const char*& begin, const char*& line_end)
{
    while (p < end) {
        const char* e = p;
        while (e < end && !is_break(*e))
            ++e;
        if (!is_blank(p, e)) {
            begin = p;
            line_end = e;
            return;
        }
        p = e + 1;
    }
    begin = line_end = end;
}

}  // namespace

text_ref first_line(text_ref text)
{
    if (!text.text || text.length <= 0)
        return text_ref::from_chars("", 0);
    const char *begin, *end;
    find_line(text.text, text.text + text.length, begin, end);
    return text_ref::from_range(begin, end);
}

paste_kind classify_paste(text_ref text)
{
    if (text.length <= 0 || !text.text)
        return paste_kind::empty;
    const text_ref line = first_line(text);
    if (line.length == 0)
        return paste_kind::empty;
    // set_fen reads a zero-terminated text and would run on into the next line.
    const std::string fen(line.text, size_t(line.length));
    board scratch;
    if (!scratch.set_fen(fen.c_str()))
        return paste_kind::pgn;
    const char *next, *next_end;
    find_line(line.text + line.length, text.text + text.length, next, next_end);
    return next < next_end ? paste_kind::epd_lines : paste_kind::fen;
}

}  // namespace orvane
