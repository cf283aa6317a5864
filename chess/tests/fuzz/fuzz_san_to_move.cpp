// libFuzzer target: the lenient SAN reader returns a legal move or 0, and leaves the
// cursor unmoved on failure.
#include "chess/tests/fuzz/fuzz_common.h"

using namespace orvane;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::init_once();
    std::string storage;
    board b;
    const char* text = fuzz::split_input(data, size, storage, b);
    const char* cursor = text;
    move m = b.san_to_move(&cursor);
    if (m == 0) {
        fuzz::require(cursor == text);
        return 0;
    }
    fuzz::require(cursor > text && cursor <= storage.c_str() + storage.size());
    fuzz::require(b.is_legal(m));
    b.make_move(m);
    fuzz::check_board(b);
    return 0;
}
