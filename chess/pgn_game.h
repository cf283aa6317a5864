// pgn_game: one chess game as a PGN file holds it. Tags in the order they were first
// added, the start position, every move of the main line and of the variations with
// their NAGs and comments, a final comment and the result.
//
// All moves live in one node array in the order they stand in PGN text; node 0 is the
// root (the start position, no move). Each node links to its parent (the node whose
// move leads to its position) and to the next node of its own line. A variation's
// first node has the parent of the node it replaces, and that parent's next does not
// point to it. Views and tools address moves by node index.
//
// Reading is in pgn_reader.cpp, writing in pgn_writer.cpp. A game has no lock: one
// thread at a time.
#pragma once

#include "chess/board.h"
#include "framework/core/delegate.h"
#include "framework/core/ref_counted.h"
#include "framework/core/string_map.h"

namespace tessel {
class string_builder;
}

namespace orvane {

struct eco_tree;
struct eco_node;
struct eco_info;
class pgn_lexer;

struct pgn_move_node {
    board position;  // before this node's move; its full-move number is the one written
    move move_code = 0;
    int32_t last_result_move = 0;  // 1 on the last main-line move of a decided game
    double score = -1.0;
    int32_t slot_a = 0;  // kept for the game and analysis code
    uint8_t flag = 0;
    int32_t slot_b = 0;
    int32_t parent = -1;
    int32_t next = -1;
    int32_t nag = -1;
    int32_t first_comment = -1;
    int32_t comment_count = 0;
    int32_t variation = -1;  // -1: the main line
};

struct pgn_variation {
    int32_t parent = -1;  // enclosing variation; -1 for one that branches from the main line
    int32_t first = -1;   // its first node; -1 once that node is gone
    int32_t depth = 1;
};

struct pgn_game : tessel::counted_record {
    // The deepest nesting of RAVs a text may have; deeper ones fail to read.
    static constexpr int32_t max_rav_depth = 100;

    tessel::string_map tags;
    const eco_tree* eco = nullptr;  // set by the owner; null: no classification
    board start;
    tessel::string fen_text;
    tessel::string error_text;
    uint8_t result = 0;  // result_unknown ... result_draw
    tessel::array<pgn_move_node> nodes;
    tessel::array<tessel::string> comments;
    tessel::string final_comment;
    tessel::array<pgn_variation> variations;
    tessel::delegate<void(const eco_info*)> eco_changed;
    tessel::delegate<void()> line_truncated;
    tessel::delegate<void()> move_followed;
    eco_node* eco_cursor = nullptr;
    const eco_info* current_eco = nullptr;

    pgn_game();
    ~pgn_game();
    pgn_game(const pgn_game&) = delete;
    pgn_game& operator=(const pgn_game&) = delete;

    // A game on the heap with one strong reference; give it back with release().
    static pgn_game* create();
    int32_t release();

    // Tags.
    tessel::string white_name() const;
    tessel::string black_name() const;
    void set_tag(const tessel::text_ref& name, const tessel::text_ref& value);
    // The value of a tag, or null when the game has no such tag.
    const tessel::string* tag(const char* name) const;

    // Building and resetting.
    void clear();
    bool set_start_fen(const char* fen, bool reset);

    // Editing moves.
    bool add_move(int32_t& cursor, move m);
    int32_t insert_variation(int32_t index, tessel::array<move>& moves);
    void strip_variations();
    void strip_comments();

    // Annotations and result.
    bool set_comment(int32_t index, const tessel::string& text);
    void set_final_comment(const tessel::string& text);
    void set_result(uint8_t value, int32_t reason);
    void mark_last_move();
    int32_t last_move_number() const;

    // The position after a node's move (its own position for the root).
    board position_after(int32_t index) const;
    // The comments of a node.
    const tessel::string* comments_of(const pgn_move_node& node) const
    {
        return node.comment_count ? comments.data + node.first_comment : nullptr;
    }

    // Reading PGN text. The text is UTF-8 (a leading byte-order mark is skipped); bytes
    // of tag values and comments that are not UTF-8 are read as ISO-8859-1 and stored
    // as UTF-8. The text need not end with a zero. On failure the message goes to
    // error_text and, when given, to *error.
    bool parse(const char* text, const char* end, tessel::string* error);
    // Only the tag section; true at the first token that is not a tag.
    bool parse_headers(const char* text, const char* end, tessel::string* error);
    bool parse_text(bool headers_only, const char* text, const char* end, tessel::string* error);
    bool parse_tag(pgn_lexer& lexer, const char** cursor, const char* end, tessel::string* error);

    // Appends the game as PGN text.
    void write(tessel::string_builder& out) const;

    // Opening classification along the main line.
    void classify_eco();
    void set_eco(const eco_info* info);

private:
    void stamp_date();
    bool truncate_after(int32_t c);
    int32_t line_block_end(int32_t c) const;
    bool variation_within(int32_t v, int32_t ancestor) const;
    void shift_indexes(int32_t from, int32_t by);
    int32_t append_node(const board& position);
};

}  // namespace orvane
