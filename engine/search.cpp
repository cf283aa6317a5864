/*
 * Runs an iterative-deepening alpha-beta search. think prepares the root, tries the book, then
 * calls pvs at rising depths with an aspiration window. pvs probes the table, prunes, extends and
 * reduces, searches each child through search_child, and hands depth 0 to quiesce, which tries
 * captures, or every evasion when in check. Scores are from the side to move, and a side mated at
 * ply p scores p - INF. Every node calls check_limits and returns 0 once stopped is true; callers
 * test stopped after each child and leave before storing anything.
 */
#include "engine/search.h"

#include <cstring>

#include "engine/bits.h"
#include "engine/book.h"
#include "engine/clock.h"
#include "engine/makemove.h"
#include "engine/movegen.h"
#include "engine/nn.h"
#include "engine/output.h"
#include "engine/setup.h"
#include "engine/tt.h"
#include "engine/workers.h"

// Soft budget counted from start_time. Passing it sets time_up, which ends the main search only
// from iteration 3 on and never ends a helper.
int32_t move_time = 2000000;
// Hard budget counted from limit_start, turned off by NO_TIME_LIMIT. Passing it sets out_of_time,
// which ends any iteration.
int32_t time_limit = NO_TIME_LIMIT;
// When nonzero, think may play a book move, but only in the main search, within the first 15 game
// plies, and without skip_book.
int32_t own_book = 1;

// Outer score bound: mate scores are INF minus the ply, and windows are clamped inside ±INF.
static constexpr int32_t INF = 32768;
// A move whose ordering score reaches this gets the singular extension when the node is singular.
static constexpr int32_t HASH_BONUS = 1000000;

// Clock every 1024 nodes (main search only, never while pondering), node limit always.
static inline void publish_counters(search_state* st) {
    st->published_nodes.store(st->nodes, std::memory_order_relaxed);
    st->published_qnodes.store(st->qnodes, std::memory_order_relaxed);
    st->published_tb_hits.store(st->tb_hits, std::memory_order_relaxed);
}

static void check_clock(search_state* st) {
    const uint32_t now = millisecond_clock();
    // Signed comparisons: a negative budget is used up at once.
    if ((int64_t)(now - st->start_time) >= (int64_t)move_time) st->time_up = 1;
    if (time_limit != NO_TIME_LIMIT &&
        (int64_t)(now - st->limit_start.load(std::memory_order_relaxed)) >= (int64_t)time_limit)
        st->out_of_time = 1;
}

static inline void check_limits(search_state* st) {
    const uint64_t total = st->nodes + st->qnodes;
    // Helpers publish their counters every 1024 nodes. The main thread reads the clock on the same
    // cadence, but never while pondering, so a ponder search cannot run out of time.
    if ((total & 1023) == 0 && st->is_helper) publish_counters(st);
    // "ponderhit" writes limit_start before it clears pondering.
    if ((total & 1023) == 0 && !st->is_helper && !st->pondering.load(std::memory_order_acquire)) check_clock(st);
    // The node limit works only through time_up, so it is ignored in iterations 1 and 2 and by
    // helpers.
    if (total > st->node_limit) st->time_up = 1;
}

// A stop flag or the hard limit always ends the search; the soft limit ends it only when
// ignore_time_up is clear.
static inline int stopped(const search_state* st) {
    return st->stop.load(std::memory_order_relaxed) || st->uci_stop.load(std::memory_order_relaxed) ||
           (st->time_up && !st->ignore_time_up) || st->out_of_time;
}

static inline int in_check_now(const search_state* st) {
    return is_attacked_no_king(st, st->king_square[st->side], st->side ^ 1);
}

// Row p of the triangular PV is the line from ply p: this move, then row p+1's moves. With p = 2
// and pv_length[3] = 5, it copies pv[3][3..4] and sets pv_length[2] to 5. An empty child line
// still leaves length p+1.
static inline void copy_pv(search_state* st, int p, const engine_move* move) {
    st->pv[p][p] = *move;
    for (int i = p + 1; i < st->pv_length[p + 1]; i++) st->pv[p][i] = st->pv[p + 1][i];
    st->pv_length[p] = st->pv_length[p + 1] > p + 1 ? st->pv_length[p + 1] : p + 1;
}

// Table read: a usable value or NO_VALUE; the entry's move goes to hash_move.
static inline int32_t table_value(const tt_data& e, int depth, int p, int32_t alpha, int32_t beta) {
    // An entry shallower than asked is unusable; quiesce asks for depth 0.
    if (e.depth < depth) return NO_VALUE;
    const int32_t v = score_from_tt(e.score, p);
    if (e.bound == BOUND_EXACT) return v;
    // A bound yields only the window edge, not v: an upper bound of -40 with alpha 10 returns 10.
    if (e.bound == BOUND_UPPER && v <= alpha) return alpha;
    if (e.bound == BOUND_LOWER && v >= beta) return beta;
    return NO_VALUE;
}

// Index of the highest set bit, so floor_log2(5) is 2; x must be positive, since clz of 0 is
// undefined.
static inline int floor_log2(int x) { return 31 - __builtin_clz((unsigned)x); }

// Passes the turn without moving a piece. It saves castling, en passant, fifty and key in the undo
// slot at game_ply, copies the accumulator up one ply, swaps the side keys and drops any
// en-passant key.
void make_null_move(search_state* st) {
    undo_record& u = st->undo[st->game_ply];
    u.move = engine_move{0, 0, 0, 0, 0, MOVE_NONE, -1};
    u.castling = (int16_t)st->castling;
    u.ep_square = (int16_t)st->ep_square;
    u.fifty = (int16_t)st->fifty;
    u.key = st->key;
    // accumulator_top is null outside think, so a null move played there skips the copy.
    if (st->accumulator_top)
        memcpy(&st->accumulator_top[st->search_ply + 1], &st->accumulator_top[st->search_ply], sizeof(nn_accumulator));
    st->search_ply++;
    st->game_ply++;
    // XORing both side keys swaps one for the other, whichever side was to move.
    st->key ^= zobrist_side[st->side] ^ zobrist_side[st->side ^ 1];
    st->side ^= 1;
    if (st->ep_square != -1) st->key ^= zobrist_ep[st->ep_square];
    st->ep_square = -1;
    st->fifty = 0;
}

// Restores in reverse order from the same undo slot; the copied accumulator at search_ply+1 is
// left unused.
void unmake_null_move(search_state* st) {
    st->side ^= 1;
    st->game_ply--;
    st->search_ply--;
    const undo_record& u = st->undo[st->game_ply];
    st->castling = u.castling;
    st->ep_square = u.ep_square;
    st->fifty = u.fifty;
    st->key = u.key;
}

// In check there is no stand-pat: every accepted move is searched through quiesce, and a position
// with none scores as mated, p - INF.
static int32_t quiesce_evasions(search_state* st, int32_t alpha, int32_t beta) {
    check_limits(st);
    if (stopped(st)) return 0;
    const int p = st->search_ply;
    st->pv_length[p] = p;
    // Near the last ply this returns 0 before any move is made, so per-ply rows never overflow.
    if (p >= MAX_PLY - 1) return 0;
    const int pv_node = beta - alpha >= 2;
    uint16_t hash_move = 0;
    tt_data e;
    if (tt_probe(st->key, &e)) {
        hash_move = e.move;
        const int32_t v = table_value(e, 0, p, alpha, beta);
        if (v != NO_VALUE && !pv_node) return v;
    }
    engine_move list[MAX_MOVES];
    const int n = generate_moves(st, st->side, list, ~0ull);
    // The hash move packs from in the low byte and to in the high byte. Equal bytes, such as the 0
    // from a missed probe, mean there is no move, so boosting is skipped.
    if ((hash_move & 0xFF) != (hash_move >> 8)) boost_hash_move(hash_move, list, n);
    int legal = 0;
    for (int i = 0; i < n; i++) {
        pick_move(list, n, i);
        if (make_move(st, &list[i])) continue;
        legal++;
        st->qnodes++;
        // The child enters through quiesce, which sends it back here if it is in check.
        const int32_t s = -quiesce(st, -beta, -alpha);
        unmake_move(st);
        if (stopped(st)) return 0;
        if (s > alpha) {
            if (s >= beta) return beta;
            if (pv_node) copy_pv(st, p, &list[i]);
            alpha = s;
        }
    }
    return legal ? alpha : p - INF;
}

int32_t quiesce(search_state* st, int32_t alpha, int32_t beta) {
    // Tested first, so a side in check never stands pat on its static evaluation.
    if (in_check_now(st)) return quiesce_evasions(st, alpha, beta);
    check_limits(st);
    if (stopped(st)) return 0;
    const int p = st->search_ply;
    st->pv_length[p] = p;
    const int pv_node = beta - alpha >= 2;
    uint16_t hash_move = 0;
    tt_data e;
    if (tt_probe(st->key, &e)) {
        hash_move = e.move;
        const int32_t v = table_value(e, 0, p, alpha, beta);
        // PV nodes take no table value, so their lines are searched and copied.
        if (v != NO_VALUE && !pv_node) return v;
    }
    const int32_t eval = nn_evaluate(st);
    // At the last usable ply the static evaluation is returned before any cutoff test.
    if (p >= MAX_PLY - 1) return eval;
    // Stand pat: the side to move may decline every capture.
    if (eval >= beta) return beta;
    // If even 975 more than the evaluation stays below alpha, no capture is searched; eval -1000
    // with alpha 0 returns 0.
    if (eval < alpha - 975) return alpha;
    if (eval > alpha) alpha = eval;
    engine_move list[MAX_MOVES];
    const int n = generate_captures(st, st->side, list);
    if ((hash_move & 0xFF) != (hash_move >> 8)) boost_hash_move(hash_move, list, n);
    for (int i = 0; i < n; i++) {
        pick_move(list, n, i);
        // Sorted best first: the first losing capture ends the list.
        if (list[i].score < 35000) break;
        if (make_move(st, &list[i])) continue;
        st->qnodes++;
        const int32_t s = -quiesce(st, -beta, -alpha);
        unmake_move(st);
        if (stopped(st)) return 0;
        if (s > alpha) {
            if (s >= beta) return beta;
            if (pv_node) copy_pv(st, p, &list[i]);
            alpha = s;
        }
    }
    return alpha;
}

// Grows with the logarithms of the move's index and the depth, capped at 5 and at depth - 2. A
// reducible child (newdepth = depth - 1) is therefore searched at depth 1 or more. With k = 7 and
// depth 10, 3 * 3 / 3 = 3; with k = 1 and depth 3, 1 * 2 / 3 = 0, so no reduction.
static inline int reduction(int k, int depth) {
    int r = floor_log2(k + 1) * floor_log2(depth + 2) / 3;
    if (r > 5) r = 5;
    if (r > depth - 2) r = depth - 2;
    return r;
}

// Searches the child after the move just made, the k-th tried at this node: the
// first with the full window; later ones with a null window, first at a reduced
// depth when the move may be reduced, and again with the full window when the
// null-window score lands inside it. Returns the score from this node's side.
static int32_t search_child(search_state* st, int32_t alpha, int32_t beta, int depth, int newdepth, int k,
                            int reducible, int child_e) {
    if (k == 0) return -pvs(st, -beta, -alpha, newdepth, 1, child_e);
    if (reducible) {
        const int r = reduction(k, depth);
        if (r > 0) {
            const int32_t s = -pvs(st, -alpha - 1, -alpha, newdepth - r, 1, child_e);
            // A reduced score at or below alpha is accepted without a full-depth search.
            if (s <= alpha) return s;
        }
    }
    int32_t s = -pvs(st, -alpha - 1, -alpha, newdepth, 1, child_e);
    // Only a score strictly inside the window needs the full-window search; at null-window nodes
    // beta is alpha + 1, so this never runs there.
    if (s > alpha && s < beta) s = -pvs(st, -beta, -alpha, newdepth, 1, child_e);
    return s;
}

// Singular test: searches every move except the excluded hash move, reusing this node's list and
// pruning and reducing much as pvs does, but with no table, history or PV updates. A result at or
// below alpha means no other move reached the bound.
static int32_t exclusion_search(const engine_move* moves, int count, int in_check, search_state* st, int32_t alpha,
                                int32_t beta, int depth, uint16_t excluded, int e) {
    check_limits(st);
    if (stopped(st)) return 0;
    engine_move list[MAX_MOVES];
    // Copied because pick_move reorders the list, and the caller loops over its own list
    // afterwards.
    memcpy(list, moves, sizeof(engine_move) * count);
    const int pv_node = beta - alpha >= 2;
    int k = 0;
    for (int i = 0; i < count; i++) {
        pick_move(list, count, i);
        const engine_move* m = &list[i];
        if (m->from == (excluded & 0xFF) && m->to == (excluded >> 8)) continue;
        if (make_move(st, m)) continue;
        const int gives_check = in_check_now(st);
        const int child_e = game_phase(st);
        // x acts as an extension only for pruning and reduction decisions; the depth itself grows
        // only for a check.
        const int x = (e != 24 && child_e == 24) ? 1 : gives_check;
        const int newdepth = depth + gives_check - 1;
        st->nodes++;
        const int tried = k++;
        if (depth <= 3 && tried >= 14 && !in_check && !pv_node && !gives_check && st->search_ply > 1 && m->score <= 0 &&
            x == 0) {
            unmake_move(st);
            continue;
        }
        const int reducible = depth >= 3 && x == 0 && !in_check && !gives_check && m->score <= 29999;
        const int32_t s = search_child(st, alpha, beta, depth, newdepth, tried, reducible, child_e);
        unmake_move(st);
        if (stopped(st)) return 0;
        if (s > alpha) alpha = s;
        // Alpha is raised before the beta test, so a fail-high returns beta.
        if (s >= beta) return beta;
    }
    return alpha;
}

int32_t pvs(search_state* st, int32_t alpha, int32_t beta, int depth, int null_ok, int e) {
    // Indexed by depth, which is 1 to 5 wherever it is read.
    static const int32_t margin[6] = {0, 86, 211, 336, 396, 456};
    check_limits(st);
    if (stopped(st)) return 0;
    const int p = st->search_ply;
    st->pv_length[p] = p;
    // Evaluating directly here keeps the search from going past ply MAX_PLY - 1.
    if (p >= MAX_PLY - 1) return nn_evaluate(st);
    if (depth <= 0) return quiesce(st, alpha, beta);
    const int in_check = in_check_now(st);
    // Cleared so a node that raises nothing leaves no stale move at the head of its PV row.
    st->pv[p][p].kind = MOVE_NONE;
    const int pv_node = beta - alpha >= 2;

    tt_data entry;
    const int hit = tt_probe(st->key, &entry);
    uint16_t hash_move = 0;
    if (hit) {
        hash_move = entry.move;
        const int32_t v = table_value(entry, depth, p, alpha, beta);
        // PV nodes never cut on the table, so their lines are searched and copied.
        if (v != NO_VALUE && !pv_node) return v;
    }

    if (p > 0) {
        // Mate-distance pruning: no score here can beat mating at this ply. At p = 3 the window is
        // clamped to [3 - INF, INF - 4].
        if (alpha < p - INF) alpha = p - INF;
        if (beta > INF - 1 - p) beta = INF - 1 - p;
        if (alpha >= beta) return beta;
        // A fifty-move count of 100, a repetition or insufficient material scores a draw before
        // the tablebase or evaluation; the root is never scored this way.
        if (st->fifty == 100 || repetition_count(st) || insufficient_material(st)) return 0;
        const int32_t tb = tb_probe_search(st);
        if (tb != NO_VALUE) {
            st->tb_hits++;
            // Stored as exact at this depth with no move, so later visits can take it from the
            // table.
            tt_store(st, depth, tb, BOUND_EXACT, nullptr);
            return tb;
        }
        const int32_t eval = nn_evaluate(st);
        // null_ok is 0 for the child of a null move, so two null moves never follow each other. e
        // <= 22 requires pieces worth at least 2 phase points.
        if (null_ok && 24 - e >= 2 && !in_check && !pv_node) {
            // Static null move: at depth 3, eval 400 and beta 150, 400 - 210 = 190 > 150, so it
            // returns 190.
            if (depth <= 8 && eval - 70 * depth > beta) return eval - 70 * depth;
            if (depth >= 3) {
                make_null_move(st);
                // The null search is reduced by 3 + depth/4, so depth 8 searches at depth 3.
                const int32_t s = -pvs(st, -beta, -beta + 1, depth - 3 - depth / 4, 0, e);
                unmake_null_move(st);
                if (s >= beta) return beta;
            }
        }
        if (depth <= 5 && !in_check && !pv_node) {
            // Razoring: at depth 2, eval -300 with alpha 0 is at or below -211, so quiescence
            // decides the node.
            if (eval <= alpha - margin[depth]) return quiesce(st, alpha, beta);
            // An evaluation at or above beta plus the margin returns beta without searching.
            if (eval >= beta + margin[depth]) return beta;
        }
    }

    engine_move list[MAX_MOVES];
    const int n = generate_moves(st, st->side, list, ~0ull);
    // found is boost_hash_move's result, or 0 when the table gave no move.
    const int found = (hash_move & 0xFF) != (hash_move >> 8) ? boost_hash_move(hash_move, list, n) : 0;
    // Without that hash move, a node at depth 5 or more loses a ply, except at the root and at
    // non-PV children of a null move.
    if (p > 0 && depth >= 5 && !found && (null_ok || pv_node)) depth--;
    // The grandchildren start without killers from other subtrees; p + 2 stays inside PLY_ROWS
    // because p <= MAX_PLY - 2 here.
    clear_grandchild_killers(st);

    int singular = 0;
    // Singular extension: sb sits 25 below the lesser of the table score and alpha. If every other
    // move, searched to depth/3 in the window (sb - 1, sb), stays at or below sb - 1, the hash
    // move gets an extra ply. A score of 80 with alpha 50 gives sb = 25 and the window (24, 25).
    if (p > 0 && hit && found && depth >= 7) {
        const int32_t v = score_from_tt(entry.score, p);
        const int32_t sb = (v < alpha ? v : alpha) - 25;
        const int32_t a = sb - 1 < 0 ? 1 - sb : sb - 1;
        // a is |sb - 1|. The test is skipped near mate scores, above depth 98, against an
        // upper-bound entry, or when the entry is no deeper than half the depth.
        if (!(a > 32567 || depth > 98 || entry.bound == BOUND_UPPER || entry.depth <= depth / 2))
            singular = exclusion_search(list, n, in_check, st, sb - 1, sb, depth / 3, hash_move, e) <= sb - 1;
    }

    int tried = 0, raised = 0;
    engine_move best{0, 0, 0, 0, 0, MOVE_NONE, -1};
    for (int i = 0; i < n; i++) {
        pick_move(list, n, i);
        const engine_move* m = &list[i];
        if (make_move(st, m)) continue;
        const int gives_check = in_check_now(st);
        const int child_e = game_phase(st);
        // Extensions add up: a check, the singular hash move, and a move that leaves only kings
        // and pawns where other pieces were. A singular checking move searches at depth + 1.
        const int ext = gives_check + (singular && m->score >= HASH_BONUS) + (e != 24 && child_e == 24);
        const int newdepth = depth + ext - 1;
        st->nodes++;
        const int k = tried++;
        // Late move pruning: at depth 3 or less, the 15th and later moves scoring at most 0 are
        // taken back unsearched unless a check, a PV node, the root or an extension is involved.
        // They are still counted in nodes.
        if (depth <= 3 && k >= 14 && !in_check && !pv_node && !gives_check && p > 0 && m->score <= 0 && ext == 0) {
            unmake_move(st);
            continue;
        }
        // Only unextended moves outside check with an ordering score of at most 29999 at depth 3
        // or more may be reduced.
        const int reducible = depth >= 3 && ext == 0 && !in_check && !gives_check && m->score <= 29999;
        const int32_t s = search_child(st, alpha, beta, depth, newdepth, k, reducible, child_e);
        unmake_move(st);
        // A stopped child's score is meaningless: leave before it reaches the table.
        if (stopped(st)) return 0;
        if (s > alpha) {
            if (s >= beta) {
                // Only quiet moves update history and killers; the index i lets update_history
                // penalise the quiet moves sorted before this one.
                if (m->kind == MOVE_QUIET) {
                    update_history(st, list, i, depth);
                    update_killers(st, m);
                }
                // Stored as a lower bound of beta together with the cutoff move.
                tt_store(st, depth, beta, BOUND_LOWER, m);
                return beta;
            }
            raised = 1;
            best = *m;
            if (pv_node) copy_pv(st, p, m);
            alpha = s;
        }
    }
    // tried counts every accepted move, pruned ones included, so 0 means no legal move: mate or
    // stalemate.
    if (tried == 0) return in_check ? p - INF : 0;
    // Exact with the best move when alpha rose, otherwise an upper bound without a move.
    tt_store(st, depth, alpha, raised ? BOUND_EXACT : BOUND_UPPER, raised ? &best : nullptr);
    return alpha;
}

// Keeps, in generated order and with their ordering scores, the moves make_move accepts, taking
// each back at once.
int legal_moves(search_state* st, engine_move* list) {
    engine_move all[MAX_MOVES];
    const int n = generate_moves(st, st->side, all, ~0ull);
    int count = 0;
    for (int i = 0; i < n; i++) {
        if (make_move(st, &all[i])) continue;
        unmake_move(st);
        list[count++] = all[i];
    }
    return count;
}

// Stops at the first move make_move accepts.
int has_legal_move(search_state* st) {
    engine_move all[MAX_MOVES];
    const int n = generate_moves(st, st->side, all, ~0ull);
    for (int i = 0; i < n; i++) {
        if (make_move(st, &all[i])) continue;
        unmake_move(st);
        return 1;
    }
    return 0;
}

// Converts a mate score into moves to mate. INF - 5 gives (32768 - 32763) / 2 = 2, reported as 3.
// 4 - INF gives -3 / 2 = -1, reported as -2.
int mate_distance(int32_t s) {
    int m = ((s >= 0 ? INF : -(INF - 1)) - s) / 2;
    return s >= 0 ? m + 1 : m - 1;
}

static const char* const RULE =
    "---------------------------------------------------------------------------------------------------------------";

search_result* think(search_result* result, search_state* st, int max_depth, int mode, int32_t* score_out) {
    // Each search starts with empty history and PV rows.
    memset(result, 0, sizeof(*result));
    memset(st->history, 0, sizeof(st->history));
    memset(st->pv, 0, sizeof(st->pv));
    memset(st->pv_length, 0, sizeof(st->pv_length));
    st->search_ply = 0;

    engine_move root[MAX_MOVES];
    // The root list is built first so a book move must match a legal one, and it supplies the
    // fallback move at the end.
    const int root_count = legal_moves(st, root);
    if (!st->is_helper && !st->skip_book && st->game_ply <= 15 && own_book) {
        int from = -1, to = -1;
        book_move(st, &from, &to);
        if (from >= 0 && to >= 0) {
            for (int i = 0; i < root_count; i++) {
                if (root[i].from == from && root[i].to == to) {
                    result->best = root[i];
                    result->from_book = 1;
                    return result;
                }
            }
        }
    }

    st->start_time = millisecond_clock();
    st->time_up = 0;
    st->out_of_time = 0;
    // Helpers wake only after the book check, so a book move returns before any helper runs.
    if (!st->is_helper) wake_helpers(st, helper_job);
    if (mode == SEARCH_CONSOLE) {
        print_flush("timeleft : %d \n", move_time);
        print_flush("%s\n", RULE);
        print_flush("ply  eval   time\t nodes\t   nodes qs\tnps  PV\n");
        print_flush("%s\n", RULE);
    }
    st->nodes = st->qnodes = st->tb_hits = 0;
    publish_counters(st);
    // accumulator_top is set only during the search; ply 0's accumulator is rebuilt from the
    // position, and null moves copy it upward.
    st->accumulator_top = st->accumulators;
    nn_refresh(st, &st->accumulators[0]);

    uint64_t last_nodes = 0, last_qnodes = 0;
    if (max_depth > MAX_SEARCH_DEPTH) max_depth = MAX_SEARCH_DEPTH;
    if (max_depth >= 1) {
        const int e = game_phase(st);
        int32_t prev = 0;
        for (int d = 1;; d++) {
            // Iterations 1 and 2 ignore the soft limit, and helpers always do, so some move is
            // found; stop flags and the hard limit still end them.
            st->ignore_time_up = d <= 2 ? 1 : st->is_helper;
            st->search_ply = 0;
            st->pv[0][0].kind = MOVE_NONE;
            int32_t score;
            if (d <= 2) {
                score = pvs(st, -INF, INF, d, 0, e);
            } else {
                // Aspiration window of ±15 around the previous score, its centre clamped to ±32753
                // so the edges stay within ±INF. A previous score of 40 gives (25, 55); a score on
                // or outside an edge repeats the depth with the full window.
                const int32_t alpha = (prev > -32753 ? prev : -32753) - 15;
                const int32_t beta = (prev < 32753 ? prev : 32753) + 15;
                score = pvs(st, alpha, beta, d, 0, e);
                if (score <= alpha || score >= beta) score = pvs(st, -INF, INF, d, 0, e);
            }
            // A stopped iteration is discarded, so the previous iteration's move and score stand.
            const uint32_t now = millisecond_clock();
            if (stopped(st)) break;
            prev = score;
            if (score_out) *score_out = score;
            uint64_t nodes = st->nodes, qnodes = st->qnodes, tb_hits = st->tb_hits;
            if (!st->is_helper) sum_counters(st, &nodes, &qnodes, &tb_hits);
            result->best = st->pv[0][0];
            if (st->pv_length[0] >= 3) result->ponder = st->pv[0][1];
            else result->ponder.kind = MOVE_NONE;
            if (st->pv[0][0].kind != MOVE_NONE) {
                uint32_t ms = now - st->start_time;
                if (mode == SEARCH_UCI) {
                    const uint64_t total = nodes + qnodes;
                    const uint64_t nps = total * 1000 / (ms < 2 ? 1 : ms);
                    // Scores inside ±MATE_LIMIT print as centipawns; others print as moves to
                    // mate.
                    if (score > -MATE_LIMIT && score < MATE_LIMIT)
                        print_buffered("info depth %d score cp %d time %u nodes %llu nps %llu tbhits %llu pv", d, score, ms,
                                       (unsigned long long)total, (unsigned long long)nps, (unsigned long long)tb_hits);
                    else
                        print_buffered("info depth %d score mate %d time %u nodes %llu nps %llu tbhits %llu pv", d,
                                       mate_distance(score), ms, (unsigned long long)total, (unsigned long long)nps,
                                       (unsigned long long)tb_hits);
                    print_pv(st);
                    flush_output(stdout);
                } else if (mode == SEARCH_CONSOLE) {
                    const double seconds = ms / 1000.0;
                    if (score > -MATE_LIMIT && score < MATE_LIMIT)
                        print_buffered("%3d  %-+2.2f  %2.2f  %10llu  %10llu     %4lluk ", d, score / 100.0, seconds,
                                       (unsigned long long)(nodes - last_nodes), (unsigned long long)(qnodes - last_qnodes),
                                       (unsigned long long)nodes_per_ms(nodes, qnodes, ms));
                    else
                        print_buffered("%3d  M%-+d  %2.2f  %10llu  %10llu     %4lluk ", d, mate_distance(score), seconds,
                                       (unsigned long long)(nodes - last_nodes), (unsigned long long)(qnodes - last_qnodes),
                                       (unsigned long long)nodes_per_ms(nodes, qnodes, ms));
                    print_pv(st);
                    flush_output(stdout);
                }
            }
            last_nodes = nodes;
            last_qnodes = qnodes;
            // 32767 is INF - 1, a mate found at ply 1; it ends the search unless pondering.
            if ((score >= 32767 && !st->pondering.load()) || d >= max_depth) break;
        }
    }
    // Reset to null, so null moves outside a search skip the accumulator copy.
    st->accumulator_top = nullptr;
    st->search_ply = 0;
    // Stopped before the first iteration completed: a GUI still needs a playable
    // move, so answer with the best-ordered legal one rather than none.
    if (result->best.kind == MOVE_NONE && root_count > 0) {
        int best = 0;
        // Picks the highest ordering score among root moves, the first one on ties.
        for (int i = 1; i < root_count; i++)
            if (root[i].score > root[best].score) best = i;
        result->best = root[best];
    }
    // Helpers are stopped only once the main search has its result.
    if (!st->is_helper) stop_helpers();
    if (mode == SEARCH_CONSOLE) print_flush("%s\n", RULE);
    return result;
}

search_result* think_to_depth(search_result* result, search_state* state, int max_depth, int mode) {
    return think(result, state, max_depth, mode, nullptr);
}

// Runs think silently to depth 100 and discards the result. The helper ends at that depth, on a
// mate found at ply 1, or when a stop flag is raised.
void helper_job(search_state* state) {
    search_result local;
    think(&local, state, 100, SEARCH_SILENT, nullptr);
}
