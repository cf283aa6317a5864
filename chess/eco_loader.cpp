/*
 * Builds the opening tree from a PGN file. load_eco_tree copies the whole file into memory and
 * indexes the game offsets on the calling thread. It then parses each game from those bytes and
 * hands it to add_line, which replays the main line from the start position. Each move becomes a
 * tree node, and the ECO code and opening name are stored on the node the line ends on.
 */
#include "chess/eco_loader.h"

#include "chess/eco_tree.h"
#include "chess/indexed_file.h"
#include "chess/pgn_game.h"
#include "framework/core/memory_stream.h"
#include "framework/io/file.h"
#include "framework/io/vfs.h"

using namespace tessel;

namespace orvane {

namespace {

// Walks the game's main line into the tree and names the node it ends on. A move that
// is not legal ends the walk; the line is then named only when that move was its last.
void add_line(eco_node* root, const pgn_game& game)
{
    board position;
    position.set_start_position();
    eco_node* node = root;
    bool complete = true;
    // The step counter caps the walk at the node count, so a next chain that loops back cannot
    // spin forever; a negative next ends the line.
    for (int32_t i = 0, steps = 0; i >= 0 && steps < game.nodes.count; i = game.nodes[i].next, ++steps) {
        move m = game.nodes[i].move_code;
        // Nodes that carry no move code are passed over and do not change the position.
        if (!m)
            continue;
        if (!position.is_legal(m)) {
            complete = game.nodes[i].next < 0;
            break;
        }
        node = node->child_for(m);
        position.make_move(m);
    }
    if (!complete)
        return;
    const string* code = game.tag("ECO");
    const string* name = game.tag("Opening");
    // A later game that ends on the same position overwrites the earlier names; a missing tag
    // gives an empty string.
    if (!node->info)
        node->info = new eco_info;
    node->info->code = code ? *code : string();
    node->info->name = name ? *name : string();
}

}  // namespace

bool load_eco_tree(eco_tree& tree, const char* name)
{
    // Cleared first, so every failing return below leaves the tree with a null root.
    tree.clear();
    strong_ref<memory_stream> data = make_ref<memory_stream>();
    {
        strong_ref<vfs_file> source = make_ref<vfs_file>();
        if (!source || !data || !source->open(string(name), file_read, file_share_read | file_share_write | file_share_delete))
            return false;
        // The whole file is copied into memory because games are later parsed straight from this
        // buffer's bytes.
        if (!stream::copy_from(*data, *source, -1))
            return false;
        source->close();
    }
    data->rewind();
    strong_ref<pgn_file> games = make_ref<pgn_file>();
    // The second argument is the entry count at which indexing logs a message and cancels.
    if (!games || !games->open_stream(data.get(), 10000000))
        return false;
    // index() runs on this thread, so the offsets are complete before the read lock below is
    // taken.
    games->index();
    rw_mutex::read_lock lock(games->index_lock);
    tree.root = new eco_node;
    const char* bytes = reinterpret_cast<const char*>(data->data());
    for (uint64_t i = 0; i < games->game_count(); ++i) {
        file_extent e = games->game_extent(i);
        if (!e.valid)
            continue;
        pgn_game game;
        if (game.parse(bytes + e.offset, bytes + e.offset + e.length, nullptr))
            add_line(tree.root, game);
    }
    return true;
}

}  // namespace orvane
