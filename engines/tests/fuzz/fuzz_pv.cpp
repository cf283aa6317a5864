// libFuzzer target: the pv builder reads any text after a position: every move it
// keeps is legal in turn, its counts and text stay within the record, and the cursor
// it returns lies inside the text.
#include "chess/move_iterator.h"
#include "chess/tables.h"
#include "engines/engine_info.h"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

using namespace orvane;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool tables = (init_chess_tables(), true);
    (void)tables;
    // The first line is a FEN (the start position when it does not read), the first
    // byte after it picks SAN or coordinates, the rest is the pv text.
    std::string input(reinterpret_cast<const char*>(data), size);
    const size_t newline = input.find('\n');
    board b;
    b.set_start_position();
    std::string text = input;
    if (newline != std::string::npos) {
        board parsed;
        if (parsed.set_fen(input.substr(0, newline).c_str()))
            b = parsed;
        text = input.substr(newline + 1);
    }
    const bool san = !text.empty() && (text[0] & 1);
    auto info = std::make_unique<engine_info>();
    move ponder = 0;
    move_iterator it;
    it.init(b);
    if (!text.empty() && (text[0] & 2))
        ponder = it.next();
    const char* rest = info->read_pv(b, ponder, text.c_str(), san);
    if (rest < text.c_str() || rest > text.c_str() + text.size())
        std::abort();
    if (info->pv_count < 0 || info->pv_count > engine_info::max_pv_moves ||
        info->pv_text_length > engine_info::max_pv_text ||
        int32_t(std::strlen(info->pv_text)) != info->pv_text_length || info->pv_moves[info->pv_count] != 0)
        std::abort();
    board walk = b;
    if (ponder)
        walk.make_move(ponder);
    for (int32_t i = 0; i < info->pv_count; ++i) {
        if (!walk.is_legal(move(info->pv_moves[i])))
            std::abort();
        walk.make_move(move(info->pv_moves[i]));
    }
    return 0;
}
