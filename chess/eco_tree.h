// The opening classification tree: one node per position reached from the standard
// start by the moves of the ECO data file, each node possibly naming its opening. The
// tree is built once at start-up and only read afterwards, from any thread; games hold
// plain pointers into it.
#pragma once

#include "chess/chess_types.h"
#include "framework/core/array.h"
#include "framework/core/string.h"

namespace orvane {

struct eco_info {
    tessel::string code;
    tessel::string name;
};

struct eco_node;

struct eco_child {
    int32_t move_code;
    eco_node* child;  // owned
};

struct eco_node {
    tessel::array<eco_child> children;  // in the order the moves were first met
    eco_info* info = nullptr;           // owned; null when the position has no name

    // When the cursor node has a child for the move, the cursor steps onto it. Gives the
    // info of the node the cursor stands on afterwards (null for a null cursor). *found
    // tells whether the move was a child.
    static const eco_info* find_child(eco_node** cursor, move m, bool* found = nullptr);
    // The child for the move, made when it is missing.
    eco_node* child_for(move m);
    // Destroys every child (with their infos) and frees the children array.
    void free_children();
};

struct eco_tree {
    eco_node* root = nullptr;  // null when no data was loaded

    eco_tree() = default;
    eco_tree(const eco_tree&) = delete;
    eco_tree& operator=(const eco_tree&) = delete;
    ~eco_tree() { clear(); }
    void clear();
};

}  // namespace orvane
