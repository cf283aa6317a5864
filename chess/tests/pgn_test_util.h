// Helpers of the PGN and EPD tests: reading a game from text, writing it back, and a
// canonical text of the move tree.
#pragma once

#include "chess/pgn_game.h"
#include "framework/core/string_builder.h"

#include <string>

namespace orvane {

inline bool parse_pgn(pgn_game& game, const std::string& text, std::string* error = nullptr)
{
    tessel::string message;
    bool ok = game.parse(text.data(), text.data() + text.size(), &message);
    if (error)
        *error = message.c_str();
    return ok;
}

inline std::string write_pgn(const pgn_game& game)
{
    tessel::string_builder out;
    game.write(out);
    tessel::text_ref v = out.view();
    return std::string(v.text, size_t(v.length));
}

inline std::string movetext_of(const pgn_game& game)
{
    std::string text = write_pgn(game);
    size_t blank = text.find("\n\n");
    return blank == std::string::npos ? text : text.substr(blank + 2);
}

// The children of a node: its next first, then the first nodes of the variations that
// branch from it, in text order.
inline void append_tree(const pgn_game& game, int32_t parent, std::string& out)
{
    bool first = true;
    auto child = [&](int32_t i) {
        const pgn_move_node& node = game.nodes[i];
        if (!first)
            out += ' ';
        first = false;
        char san[32];
        out.append(san, node.position.move_to_san(san, node.move_code));
        if (node.nag >= 0) {
            out += '$';
            out += std::to_string(node.nag);
        }
        for (int32_t c = 0; c < node.comment_count; ++c) {
            out += '{';
            out += game.comments[node.first_comment + c].c_str();
            out += '}';
        }
        out += '[';
        append_tree(game, i, out);
        out += ']';
    };
    if (game.nodes[parent].next >= 0)
        child(game.nodes[parent].next);
    for (int32_t i = 0; i < game.nodes.count; ++i) {
        const pgn_move_node& node = game.nodes[i];
        if (node.parent == parent && node.variation >= 0 && game.variations[node.variation].first == i)
            child(i);
    }
}

inline std::string tree_of(const pgn_game& game)
{
    std::string out;
    if (game.nodes.count)
        append_tree(game, 0, out);
    return out;
}

// The tree with line breaks read as blanks: the writer wraps long comments at blanks,
// and the reader keeps those breaks as line feeds.
inline std::string flat_tree_of(const pgn_game& game)
{
    std::string out = tree_of(game);
    for (char& c : out) {
        if (c == '\n')
            c = ' ';
    }
    return out;
}

}  // namespace orvane
