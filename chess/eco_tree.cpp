/*
 * Implements the opening tree's nodes. child_for grows the tree while loading, and find_child
 * steps a lookup cursor along it. free_children and clear tear the tree down depth first, deleting
 * every node and its info.
 */
#include "chess/eco_tree.h"

namespace orvane {

const eco_info* eco_node::find_child(eco_node** cursor, move m, bool* found)
{
    if (found)
        *found = false;
    eco_node* node = *cursor;
    if (!node)
        return nullptr;
    // Linear search over the children. A miss leaves the cursor in place, so the returned info
    // belongs to the deepest position matched so far.
    for (const eco_child& c : node->children) {
        if (c.move_code == int32_t(m)) {
            *cursor = c.child;
            if (found)
                *found = true;
            return c.child->info;
        }
    }
    return node->info;
}

eco_node* eco_node::child_for(move m)
{
    for (const eco_child& c : children) {
        if (c.move_code == int32_t(m))
            return c.child;
    }
    eco_node* made = new eco_node;
    children.push(eco_child{int32_t(m), made});
    return made;
}

void eco_node::free_children()
{
    for (eco_child& c : children) {
        c.child->free_children();
        delete c.child->info;
        delete c.child;
    }
    children.destroy();
}

void eco_tree::clear()
{
    if (root) {
        root->free_children();
        delete root->info;
        delete root;
        root = nullptr;
    }
}

}  // namespace orvane
