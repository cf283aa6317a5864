// libFuzzer target: any text given to set_fen leaves a sound board or is refused.
#include "chess/tests/fuzz/fuzz_common.h"

using namespace orvane;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::init_once();
    std::string text(reinterpret_cast<const char*>(data), size);
    board b;
    b.set_start_position();
    bool keep = size > 0 && (data[0] & 1);
    const char* end = b.set_fen(text.c_str(), keep);
    if (!end)
        return 0;
    fuzz::require(end >= text.c_str() && end <= text.c_str() + text.size());
    fuzz::check_board(b);
    char fen[128];
    *b.get_fen(fen, keep) = 0;
    board again;
    fuzz::require(again.set_fen(fen) != nullptr);
    fuzz::require(again.same_position(b));
    fuzz::check_moves(b);
    return 0;
}
