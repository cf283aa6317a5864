/*
 * Replays scripted UCI output as an engine player. parse_script splits the text into blocks of
 * "info" and "bestmove" lines. Each start_analysis pushes the next block through a uci_engine
 * reader whose info event is forwarded to this player's own, so the reports arrive on the calling
 * thread. start must run first, because set_fen and start_analysis do nothing until it has created
 * the reader.
 */
#include "tools/scripted_engine.h"

#include "engines/uci_engine.h"

#include <cstring>

using namespace tessel;

namespace orvane {

bool scripted_engine::parse_script(const char* text, const char* end, array<block>& blocks, string* error)
{
    // Parsing always begins with one open block, so lines before any "--" go to block 0, and an
    // empty script yields one empty block.
    blocks.resize(0);
    blocks.push(block());
    int32_t line_number = 0;
    while (text < end) {
        const char* stop = static_cast<const char*>(std::memchr(text, '\n', size_t(end - text)));
        const char* line_end = stop ? stop : end;
        const char* e = line_end;
        while (e > text && (e[-1] == '\r' || e[-1] == ' ' || e[-1] == '\t'))
            --e;
        const char* s = text;
        while (s < e && (*s == ' ' || *s == '\t'))
            ++s;
        ++line_number;
        // The position advances before the checks, so the continue statements below still move on;
        // line_number counts blank lines too, so it matches the line numbers of the text.
        text = stop ? stop + 1 : end;
        const size_t n = size_t(e - s);
        if (n == 0)
            continue;
        if (n == 2 && s[0] == '-' && s[1] == '-') {
            blocks.push(block());
            continue;
        }
        // The keyword must stand alone or be followed by a space: "info depth 5" passes,
        // "information" fails.
        const bool engine_output = (n >= 4 && std::memcmp(s, "info", 4) == 0 && (n == 4 || s[4] == ' ')) ||
                                   (n >= 8 && std::memcmp(s, "bestmove", 8) == 0 && (n == 8 || s[8] == ' '));
        if (!engine_output) {
            if (error)
                *error = string::from_cstr(("line " + std::to_string(line_number) + " is no engine output").c_str());
            return false;
        }
        blocks[blocks.count - 1].push(string::from_range(s, e));
    }
    return true;
}

scripted_engine::scripted_engine(adjudicator* rules, const array<block>& blocks) : engine_player(rules)
{
    m_blocks = blocks;
}

scripted_engine::~scripted_engine() = default;

bool scripted_engine::start(bool probe_only, const engine_entry& entry, int32_t timeout_ms)
{
    if (m_start_fails)
        return false;
    m_reader = make_ref<uci_engine>(nullptr);
    if (!m_reader)
        return false;
    m_reader->info.bind_lambda([this](const engine_info& report) { info(report); });
    m_reader->set_state(state_ready);
    set_state(state_ready);
    return true;
}

bool scripted_engine::set_fen(const char* fen)
{
    if (!m_reader)
        return false;
    m_reader->set_state(state_ready);
    set_state(state_ready);
    return m_reader->set_fen(fen);
}

void scripted_engine::start_analysis()
{
    if (!m_reader)
        return;
    m_reader->set_state(state_analysing);
    set_state(state_analysing);
    // Once every block has been delivered, later analyses still enter the analysing state but
    // report nothing.
    if (m_next >= m_blocks.count)
        return;
    const block& lines = m_blocks[m_next++];
    for (const string& line : lines)
        m_reader->receive_line(text_ref::from_string(line), false);
}

}  // namespace orvane
