/*
 * Parses a principal variation from engine text. Each token is checked by playing it on a copied
 * board, which fills the report's SAN text and move list, both bounded. Reading stops at the first
 * token that is not a legal move there.
 */
#include "engines/engine_info.h"

#include <cstring>

namespace orvane {

namespace {

// One move token read on b, or 0 with the cursor unchanged. The token must end at a
// blank or the end of the text, so "e2e4x" is no move.
move read_move_token(const board& b, const char** cursor, bool san)
{
    const char* p = *cursor;
    move m = san ? b.san_to_move(&p) : b.coord_to_move(&p);
    // Any byte at or below 32 ends a token, so tabs and line ends close it too; the cursor
    // advances only on success.
    if (!m || uint8_t(*p) > 32 || !b.is_legal(m))
        return 0;
    *cursor = p;
    return m;
}

}  // namespace

const char* engine_info::read_pv(const board& current, move ponder, const char* cursor, bool san)
{
    flags |= info_pv;
    pv_count = 0;
    pv_text_length = 0;
    pv_text[0] = '\0';
    pv_moves[0] = 0;

    // Moves are played on a copy, so the caller's board stays at the searched position.
    board b = current;
    char san_text[32];
    // An illegal ponder move is ignored, and the pv is then read from current itself.
    if (ponder && current.is_legal(ponder)) {
        char* end = current.move_to_san(san_text, ponder);
        const int32_t n = int32_t(end - san_text);
        pv_text[0] = '(';
        std::memcpy(pv_text + 1, san_text, size_t(n));
        pv_text[n + 1] = ')';
        pv_text_length = n + 2;
        pv_text[pv_text_length] = '\0';
        b.make_move(ponder);
    }

    bool text_full = false;
    for (;;) {
        // A copy of the cursor is used, so a rejected token leaves cursor at its start.
        const char* p = cursor;
        skip_blanks(&p);
        if (*p == '\0')
            break;
        const move m = read_move_token(b, &p, san);
        if (!m)
            break;
        cursor = p;
        if (!text_full) {
            char* end = b.move_to_san(san_text, m);
            const int32_t n = int32_t(end - san_text);
            const int32_t blank = pv_text_length > 0 ? 1 : 0;
            // Once one move's SAN does not fit, the text stops growing, but moves are still read,
            // played and stored.
            if (pv_text_length + blank + n <= max_pv_text) {
                if (blank)
                    pv_text[pv_text_length++] = ' ';
                std::memcpy(pv_text + pv_text_length, san_text, size_t(n));
                pv_text_length += n;
                pv_text[pv_text_length] = '\0';
            } else {
                text_full = true;
            }
        }
        b.make_move(m);
        // Storage stops at max_pv_moves, keeping one slot for the 0 terminator; later moves are
        // still played so that what follows can be checked.
        if (pv_count < max_pv_moves) {
            pv_moves[pv_count++] = int32_t(m);
            pv_moves[pv_count] = 0;
        }
    }
    return cursor;
}

}  // namespace orvane
