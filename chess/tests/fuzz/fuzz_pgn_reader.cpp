// libFuzzer target: any text read as PGN is refused cleanly or gives a game whose links
// are sound; the game written reads again with the same moves, and from the second
// write on the text stays the same (the first may still drop empty comments); the
// indexer's games each read or fail cleanly.
#include "chess/indexed_file.h"
#include "chess/pgn_game.h"
#include "chess/tests/fuzz/fuzz_common.h"
#include "framework/core/memory_stream.h"
#include "framework/core/string_builder.h"

using namespace orvane;

namespace {

void check_links(const pgn_game& game)
{
    fuzz::require(game.nodes.count >= 1);
    fuzz::require(game.nodes[0].parent == -1 && game.nodes[0].move_code == 0);
    for (int32_t i = 1; i < game.nodes.count; ++i) {
        const pgn_move_node& node = game.nodes[i];
        fuzz::require(node.parent >= 0 && node.parent < i);
        fuzz::require(node.next == -1 || (node.next > i && node.next < game.nodes.count));
        fuzz::require(node.variation >= -1 && node.variation < game.variations.count);
        fuzz::require(node.position.is_legal(node.move_code));
        fuzz::require(node.comment_count == 0 ||
                      (node.first_comment >= 0 && node.first_comment + node.comment_count <= game.comments.count));
    }
}

std::string written(const pgn_game& game)
{
    tessel::string_builder out;
    game.write(out);
    tessel::text_ref v = out.view();
    return std::string(v.text, size_t(v.length));
}

void round_trip(const char* text, const char* end)
{
    pgn_game game;
    if (!game.parse(text, end, nullptr))
        return;
    check_links(game);
    std::string first = written(game);
    pgn_game again;
    fuzz::require(again.parse(first.data(), first.data() + first.size(), nullptr));
    check_links(again);
    fuzz::require(again.nodes.count == game.nodes.count);
    fuzz::require(again.result == game.result);
    std::string second = written(again);
    pgn_game third;
    fuzz::require(third.parse(second.data(), second.data() + second.size(), nullptr));
    fuzz::require(written(third) == second);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::init_once();
    if (size > 1 << 16)
        return 0;
    const char* text = reinterpret_cast<const char*>(data);
    round_trip(text, text + size);

    pgn_game headers;
    headers.parse_headers(text, text + size, nullptr);

    auto source = tessel::memory_stream::from_data(data, int32_t(size));
    tessel::strong_ref<pgn_file> file = tessel::make_ref<pgn_file>();
    file->open_stream(source.get(), UINT64_MAX);
    fuzz::require(file->index());
    int64_t previous = -1;
    for (uint64_t i = 0; i < file->game_count(); ++i) {
        file_extent e = file->game_extent(i);
        fuzz::require(e.valid && e.offset > previous && e.length > 0 && e.offset + e.length <= int64_t(size));
        previous = e.offset;
        round_trip(text + e.offset, text + e.offset + e.length);
    }
    return 0;
}
