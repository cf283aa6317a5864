/*
 * Builds length-limited Huffman codes and fills entries_ with bit-reversed canonical codes. build
 * sorts the used symbols into leaves, keeps merging the two lightest heap items into inner nodes
 * in nodes_, and measures each leaf's depth through its parent links. If the deepest leaf is past
 * the limit, limit_lengths moves leaves inside the same tree until every depth fits. assign_codes
 * then turns the lengths into codes. leaves_, nodes_, heap_ and depths_ are scratch arrays that
 * each build clears and refills.
 */
#include "framework/io/huffman_code.h"

#include <cstring>

namespace tessel {

namespace {

// Inner nodes enter the heap with this key, above every symbol.
constexpr uint32_t inner_key = 65536;

}  // namespace

huffman_code::huffman_code()
{
    clear();
}

void huffman_code::clear()
{
    std::memset(entries_, 0, sizeof(entries_));
}

void huffman_code::heap_push(const heap_item& item)
{
    auto less = [](const heap_item& a, const heap_item& b) {
        // Ties on count go to the smaller key: a leaf's symbol, or inner_key for merged nodes, so
        // leaves win ties.
        return a.count != b.count ? a.count < b.count : a.key < b.key;
    };
    heap_.push(item);
    int32_t i = heap_.count - 1;
    while (i > 0) {
        // This is the zero-based parent: i = 5 gives 2, and i = 1 or 2 gives 0.
        int32_t parent = (i + 1) / 2 - 1;
        if (!less(heap_.data[i], heap_.data[parent]))
            break;
        heap_item t = heap_.data[i];
        heap_.data[i] = heap_.data[parent];
        heap_.data[parent] = t;
        i = parent;
    }
}

huffman_code::heap_item huffman_code::heap_pop()
{
    auto less = [](const heap_item& a, const heap_item& b) {
        return a.count != b.count ? a.count < b.count : a.key < b.key;
    };
    heap_item top = heap_.data[0];
    // The last item is read before pop shrinks the array and is then sifted down from the root.
    heap_item last = heap_.last();
    heap_.pop();
    int32_t n = heap_.count;
    if (n == 0)
        return top;
    heap_.data[0] = last;
    int32_t i = 0;
    for (;;) {
        int32_t c = 2 * i + 1;
        if (c >= n)
            break;
        // Takes the smaller child, choosing the right one unless the left is strictly less.
        if (c + 1 < n && !less(heap_.data[c], heap_.data[c + 1]))
            ++c;
        if (!less(heap_.data[c], heap_.data[i]))
            break;
        heap_item t = heap_.data[i];
        heap_.data[i] = heap_.data[c];
        heap_.data[c] = t;
        i = c;
    }
    return top;
}

int32_t huffman_code::sibling(int32_t n) const
{
    const node& parent = nodes_.data[nodes_.data[n].parent];
    return parent.child[0] == n ? parent.child[1] : parent.child[0];
}

void huffman_code::build(const int32_t* counts, int32_t n, int32_t limit)
{
    TESSEL_ASSERT(n >= 2 && n <= max_symbols);
    size_ = n;
    leaves_.clear();
    for (int32_t s = 0; s < n; ++s) {
        if (counts[s] > 0)
            leaves_.push(leaf{uint32_t(counts[s]), uint32_t(s), 0});
    }
    // With no used symbol, the last symbol gets count 1 so the tree still has a leaf.
    if (leaves_.count == 0)
        leaves_.push(leaf{1, uint32_t(n - 1), 0});
    if (leaves_.count == 1) {
        int32_t s = int32_t(leaves_.data[0].symbol);
        // A lone symbol gets the next symbol as a neighbour, or the previous one if it is last.
        // For example, with n = 30 and only symbol 29 used, symbol 28 joins it and both end at
        // depth 1.
        int32_t other = s + 1 == n ? s - 1 : s + 1;
        if (other >= 0)
            leaves_.push(leaf{1, uint32_t(other), 0});
    }

    // Insertion sort by (count, symbol): at most 288 leaves, and the order is total.
    for (int32_t i = 1; i < leaves_.count; ++i) {
        leaf x = leaves_.data[i];
        int32_t j = i;
        while (j > 0 && (leaves_.data[j - 1].count > x.count ||
                         (leaves_.data[j - 1].count == x.count && leaves_.data[j - 1].symbol > x.symbol))) {
            leaves_.data[j] = leaves_.data[j - 1];
            --j;
        }
        leaves_.data[j] = x;
    }

    nodes_.clear();
    heap_.clear();
    for (int32_t i = 0; i < leaves_.count; ++i) {
        leaves_.data[i].node = i;
        nodes_.push(node{-1, {-1, -1}, int32_t(leaves_.data[i].symbol)});
        // A leaf's heap key is its symbol, and its node index equals its place in the sorted
        // leaves_.
        heap_push(heap_item{leaves_.data[i].count, leaves_.data[i].symbol, i});
    }
    while (heap_.count >= 2) {
        heap_item x = heap_pop();
        heap_item y = heap_pop();
        int32_t inner = nodes_.count;
        nodes_.push(node{-1, {x.node, y.node}, -1});
        nodes_.data[x.node].parent = inner;
        nodes_.data[y.node].parent = inner;
        // The merged weight is the sum: counts 2 and 3 become an inner node of count 5.
        heap_push(heap_item{x.count + y.count, inner_key, inner});
    }
    root_ = heap_.data[0].node;

    depths_.clear();
    int32_t deepest = 0;
    for (int32_t i = 0; i < leaves_.count; ++i) {
        int32_t depth = 0;
        // Depth counts the parent links up to the root, whose parent is -1.
        for (int32_t at = i; nodes_.data[at].parent >= 0; at = nodes_.data[at].parent)
            ++depth;
        depths_.push(depth_item{uint16_t(i), uint8_t(depth > 255 ? 255 : depth), 0});
        if (depth > deepest)
            deepest = depth;
    }
    if (deepest > limit)
        limit_lengths(limit);

    uint8_t lengths[max_symbols] = {};
    for (const depth_item& d : depths_)
        lengths[leaves_.data[d.leaf].symbol] = d.depth;
    assign_codes(lengths, n);
}

void huffman_code::limit_lengths(int32_t limit)
{
    auto stable_sort_by_depth = [this]() {
        for (int32_t i = 1; i < depths_.count; ++i) {
            depth_item x = depths_.data[i];
            int32_t j = i;
            while (j > 0 && depths_.data[j - 1].depth > x.depth) {
                depths_.data[j] = depths_.data[j - 1];
                --j;
            }
            depths_.data[j] = x;
        }
    };
    auto replace_child = [this](int32_t parent, int32_t old_child, int32_t new_child) {
        node& p = nodes_.data[parent];
        p.child[p.child[0] == old_child ? 0 : 1] = new_child;
        nodes_.data[new_child].parent = parent;
    };

    // Leaf order reversed, then stably by depth: within a depth the leaves stand in
    // descending (count, symbol) order, so the rarest symbols are moved first.
    for (int32_t i = 0, j = depths_.count - 1; i < j; ++i, --j) {
        depth_item t = depths_.data[i];
        depths_.data[i] = depths_.data[j];
        depths_.data[j] = t;
    }
    stable_sort_by_depth();

    // Each pass moves the deepest leaf A, the last after sorting, next to B, the deepest leaf
    // above the limit. Both get B's depth plus one, which is at most the limit.
    while (depths_.last().depth > limit) {
        int32_t a = depths_.count - 1;
        int32_t b = a - 1;
        while (b >= 0 && depths_.data[b].depth >= limit)
            --b;
        if (b < 0)
            break;  // cannot happen for an alphabet that fits the limit
        if (depths_.data[b].depth < limit - 1) {
            // Prefer a leaf of exactly the limit's depth paired with a leaf: moving it
            // costs less than moving the deepest one that far up.
            for (int32_t i = b + 1; i < a; ++i) {
                int32_t d = depths_.data[i].depth;
                if (d > limit)
                    break;
                if (d == limit && nodes_.data[sibling(depths_.data[i].leaf)].symbol >= 0) {
                    a = i;
                    break;
                }
            }
        }
        int32_t a_node = depths_.data[a].leaf;
        int32_t b_node = depths_.data[b].leaf;
        uint8_t new_depth = uint8_t(depths_.data[b].depth + 1);
        depths_.data[a].depth = new_depth;
        depths_.data[b].depth = new_depth;

        // Detach A: its sibling takes the parent's place one level up.
        int32_t parent = nodes_.data[a_node].parent;
        int32_t sib = sibling(a_node);
        int32_t grand = nodes_.data[parent].parent;
        // B's depth is below the limit, so the limit is at least 1 and A sits at depth 2 or more.
        // That means A's parent has a parent.
        replace_child(grand, parent, sib);
        // Only a leaf sibling has its recorded depth lowered by one here.
        if (nodes_.data[sib].symbol >= 0) {
            for (depth_item& d : depths_) {
                if (d.leaf == sib) {
                    --d.depth;
                    break;
                }
            }
        }

        // Re-attach A beside B, reusing the freed parent node.
        int32_t b_parent = nodes_.data[b_node].parent;
        // The freed parent node takes B's place under B's old parent, so B drops one level and A
        // joins it there.
        replace_child(b_parent, b_node, parent);
        nodes_.data[parent].child[0] = b_node;
        nodes_.data[parent].child[1] = a_node;
        nodes_.data[b_node].parent = parent;
        nodes_.data[a_node].parent = parent;

        // Re-sorting keeps the deepest leaf last for the next pass.
        stable_sort_by_depth();
    }
}

bool huffman_code::assign_codes(const uint8_t* lengths, int32_t n)
{
    size_ = n;
    int32_t length_counts[16] = {};
    for (int32_t s = 0; s < n; ++s) {
        // DEFLATE allows no code longer than 15 bits, so any such length fails.
        if (lengths[s] > 15)
            return false;
        ++length_counts[lengths[s]];
    }
    length_counts[0] = 0;
    uint32_t next_code[16] = {};
    uint32_t code = 0;
    for (int32_t len = 1; len <= 15; ++len) {
        // These are canonical first codes. With lengths 2, 1, 3, 3, length 1 starts at 0, length 2
        // at 10 and length 3 at 110, so the symbols get 10, 0, 110 and 111.
        code = (code + uint32_t(length_counts[len - 1])) << 1;
        next_code[len] = code;
        // The codes of one length must fit in len bits. Otherwise the lengths are over-subscribed
        // and no prefix code exists.
        if (code + uint32_t(length_counts[len]) > (1u << len))
            return false;
    }
    for (int32_t s = 0; s < n; ++s) {
        int32_t len = lengths[s];
        entries_[s].length = uint8_t(len);
        entries_[s].unused = 0;
        if (len == 0) {
            entries_[s].code = 0;
            continue;
        }
        uint32_t c = next_code[len]++;
        uint32_t reversed = 0;
        // Reversing lets the code be sent least significant bit first: 110 of length 3 becomes
        // 011.
        for (int32_t i = 0; i < len; ++i) {
            reversed = (reversed << 1) | (c & 1);
            c >>= 1;
        }
        entries_[s].code = uint16_t(reversed);
    }
    return true;
}

}  // namespace tessel
