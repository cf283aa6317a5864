#include "games/headless_game_view.h"

#include "framework/core/clock.h"
#include "framework/core/string_builder.h"

using namespace tessel;

namespace orvane {

headless_game_view::headless_game_view() { position.set_start_position(); }

headless_game_view::~headless_game_view() = default;

void headless_game_view::set_clock(int side, double seconds)
{
    if (side == 0 || side == 1)
        clocks[side] = seconds;
}

void headless_game_view::set_material(int32_t m, int32_t f, int32_t n)
{
    material = m;
    fifty = f;
    men = n;
}

void headless_game_view::protocol_line(int side, char direction, text_ref line)
{
    if (side != 0 && side != 1)
        return;
    // Kept in the Debug page's form (the microsecond clock, '>' for a line sent, '<' for
    // one received on either stream), so an anomaly text reads the same with or
    // without a window.
    const bool sent = direction == '>';
    string_builder page;
    page.appendf("%llu%c ", (unsigned long long)clock::elapsed_us(), sent ? '>' : '<').append_text_ref(line);
    string text = string::from_text_ref(page.view());
    {
        mutex::lock guard(m_lock);
        // A ring of the last line_limit lines: an engine that floods its pipe cannot
        // make the game's memory grow.
        if (m_lines[side].count < line_limit) {
            m_lines[side].push(text);
        } else {
            m_lines[side][m_next[side]] = text;
            m_next[side] = (m_next[side] + 1) % line_limit;
        }
    }
    if (!debug_line.is_empty()) {
        string_builder stamped;
        stamped.appendf("%u %c%s : ", unsigned(clock::elapsed_ms()), sent ? '>' : '<', labels[side]);
        stamped.append_text_ref(line);
        debug_line(stamped.view());
    }
}

string headless_game_view::console_text(int side)
{
    if (side != 0 && side != 1)
        return string();
    string_builder b;
    mutex::lock guard(m_lock);
    const array<string>& lines = m_lines[side];
    for (int32_t i = 0; i < lines.count; ++i) {
        b.append(lines[(m_next[side] + i) % lines.count]);
        b.append_char('\n');
    }
    return string::from_text_ref(b.view());
}

}  // namespace orvane
