/*
 * Runs one engine over a parsed game's main line, from the last move back to the start, and writes
 * its judgements into the game. prepare turns the source into m_plies: the root first, then one
 * entry per main-line move holding the position before it. start reserves the budget, makes the
 * player and launches it on a job. After that, tick advances one step per time slice on the main
 * thread while on_info, on the engine's reader thread, stores the latest score and line under
 * m_lock. Each finished step's score becomes m_after for the next step, so judge can compare
 * before and after. m_run tags every callback so that ones from an earlier run are dropped.
 */
#include "tools/game_analysis.h"

#include "chess/move_iterator.h"
#include "chess/pgn_game.h"
#include "engines/adjudicator.h"
#include "engines/engine_info.h"
#include "engines/engine_player.h"
#include "engines/engine_unloader.h"
#include "framework/core/clock.h"
#include "framework/core/logger.h"
#include "framework/core/main_thread_queue.h"
#include "framework/core/scheduler.h"
#include "framework/core/string_builder.h"

#include <cmath>
#include <cstdlib>

using namespace tessel;

namespace orvane {

namespace {

// The iterator's first next() returns 0 only when the position has no legal move, which flags both
// mate and stalemate.
bool has_legal_move(const board& b)
{
    move_iterator it;
    it.init(b);
    return it.next() != 0;
}

// "book" anywhere in the text, in any letter case.
bool mentions_book(const string& text)
{
    // ORing 0x20 folds ASCII capitals to lower case, so "BOOK" and "Book" match; the bound i + 4
    // <= length keeps all four reads inside the text.
    const char* s = text.c_str();
    for (int32_t i = 0; i + 4 <= text.length(); ++i)
        if ((s[i] | 0x20) == 'b' && (s[i + 1] | 0x20) == 'o' && (s[i + 2] | 0x20) == 'o' && (s[i + 3] | 0x20) == 'k')
            return true;
    return false;
}

// For the root ply move_code is 0, so this returns the start position unchanged; that is the last
// position a run analyses.
board position_after(const analysis_ply& p)
{
    board b = p.position;
    if (p.move_code)
        b.make_move(p.move_code);
    return b;
}

}  // namespace

game_analysis::game_analysis(scheduler* scheduler, engine_unloader* unloader)
    : m_scheduler(scheduler), m_unloader(unloader)
{
}

game_analysis::~game_analysis()
{
    // Stopping first hands the engine and its reservation off before the game they annotate is
    // released.
    stop();
    if (m_game)
        m_game->release();
}

bool game_analysis::construct(text_ref pgn_text)
{
    // The source is kept so prepare can parse it afresh.
    m_source = string::from_text_ref(pgn_text);
    return prepare();
}

// Parses the source again: the game as constructed, without any earlier annotation.
bool game_analysis::prepare()
{
    // Every run-related field is reset before parsing, so a failed parse leaves an empty, idle
    // analysis.
    if (m_game)
        m_game->release();
    m_game = pgn_game::create();
    m_plies.resize(0);
    m_current = -1;
    m_running = false;
    m_ever_started = false;
    m_step_start = 0;
    if (!m_game)
        return false;
    string error;
    const char* text = m_source.c_str();
    if (!m_game->parse(text, text + m_source.length(), &error))
        return false;
    m_game->strip_variations();
    m_game->set_tag(text_ref::literal("orvane_internal_analysis"), text_ref::literal("1"));
    board b = m_game->start;
    const array<pgn_move_node>& nodes = m_game->nodes;
    // Follows the next links along the main line and stops on a negative or out-of-range index.
    // Node 0 is kept as the root even without a move; other nodes without a move are skipped, so
    // m_plies[k] is the k-th move.
    for (int32_t i = 0; i >= 0 && i < nodes.count; i = nodes[i].next) {
        const pgn_move_node& node = nodes[i];
        analysis_ply p;
        p.node = i;
        p.position = b;
        p.move_code = node.move_code;
        if (p.move_code) {
            // An illegal move ends the list there; the plies before it are still analysed.
            if (!b.is_legal(p.move_code))
                break;
            b.make_move(p.move_code);
        } else if (i != 0) {
            continue;
        }
        // A ply is book if any of its comments mentions the word; this has to be read before the
        // comments are stripped below.
        if (const string* comments = m_game->comments_of(node))
            for (int32_t c = 0; c < node.comment_count; ++c)
                p.book = p.book || mentions_book(comments[c]);
        p.ends_game = !has_legal_move(b);
        m_plies.push(std::move(p));
    }
    // Comments and NAGs are cleared after reading, so the annotated copy starts bare; -1 is the
    // value judge also uses for an unmarked move.
    m_game->strip_comments();
    for (pgn_move_node& node : m_game->nodes)
        node.nag = -1;
    return true;
}

int32_t game_analysis::class_count(int32_t move_class) const
{
    int32_t n = 0;
    for (const analysis_ply& p : m_plies)
        n += p.move_class == move_class;
    return n;
}

string game_analysis::progress_text() const
{
    const int32_t plies = m_plies.count;
    // Before the first run the line shows where the run will begin.
    const int32_t current = !m_ever_started && m_current < 0 && plies > 0 ? plies - 1 : m_current;
    // Progress counts plies already walked back over. Example: 41 plies with current 30 gives (41
    // - 30) * 100 / 41 = 26.8%; a negative current shows 100.
    const double done = current < 0 ? 100.0 : double(plies - current) * 100.0 / double(plies > 1 ? plies : 1);
    string_builder text;
    text.appendf("ply %d (%0.1lf%%) (%dx inaccuracy %dx mistake %dx blunder)", current, done, class_count(1),
                 class_count(2), class_count(3));
    return string::from_text_ref(text.view());
}

void game_analysis::update_progress()
{
    const string text = progress_text();
    progress_changed(text_ref::from_string(text));
}

void game_analysis::stop()
{
    // Joining the start job first means its callback cannot race this; the increment of m_run then
    // invalidates every callback bound to the finished run.
    m_start_job.join();
    ++m_run;
    if (m_unloader) {
        m_unloader->unload(m_engine);
        m_unloader->release_task(m_reservation);
    }
    m_engine = nullptr;
    // Whatever reservation is still held has its budget released here and its reference dropped.
    if (m_reservation) {
        m_reservation->release_budget();
        m_reservation = nullptr;
    }
    m_running = false;
    m_current = -1;
}

void game_analysis::end_early(int32_t level, const char* text)
{
    // The progress line keeps the ply reached and gives the reason, so the window
    // shows why the run ended; what was judged so far stays in the game.
    const bool under_way = m_running && m_current >= 0;
    string_builder line;
    if (under_way)
        line.append_cstr(progress_text().c_str()).append_cstr(": ").append_cstr(text);
    // Stop runs before any handler is called, so handlers already see the analysis idle.
    stop();
    user_message(level, text_ref::from_chars(text, -1));
    if (under_way)
        progress_changed(line.view());
    stopped(text_ref::from_chars(text, -1));
}

bool game_analysis::start(const engine_entry* entry, text_ref engine_name)
{
    stop();
    m_ever_started = true;
    // A second run works on the game as the first left it: its comments stay and the
    // new ones are appended.
    if (!m_game || m_plies.count == 0) {
        end_early(1, "no moves to analyze");
        return false;
    }
    // Classes and better lines are cleared, but comments written into the game by an earlier run
    // remain.
    for (analysis_ply& p : m_plies) {
        p.move_class = 0;
        p.better_line.resize(0);
    }
    {
        rw_mutex::write_lock guard(m_lock);
        m_score = analysis_score();
        m_after = analysis_score();
        m_score_text = string();
        m_after_text = string();
        m_line.resize(0);
    }
    m_current = m_plies.count - 1;
    // After a game-ending last move there is nothing to analyse, so m_after is seeded and the run
    // begins one ply earlier. Example: 40 plies ending in stalemate gives m_after 0 and m_current
    // 38; judge(39) then compares against 0.
    if (m_plies.count > 1 && m_plies[m_current].ends_game) {
        // Stalemate is judged against 0; after a mate the score stays invalid, so the
        // mating move is not judged.
        const board last = position_after(m_plies[m_current]);
        rw_mutex::write_lock guard(m_lock);
        if (!last.in_check)
            m_after = analysis_score{0, true};
        --m_current;
    }
    // A game without a move has nothing to judge.
    if (m_plies.count < 2 || m_current < 0 || m_current >= m_plies.count) {
        end_early(1, "no moves to analyze");
        return false;
    }
    string_builder text;
    if (!entry) {
        text.appendf("engine not found: %.*s", int(engine_name.length), engine_name.text);
        log_printf_level(4, "%s", text.c_str());
        end_early(2, text.c_str());
        return false;
    }
    m_entry = *entry;
    // The reservation asks for the entry's hash size and threads, and one GPU only when the entry
    // uses one.
    const budget request{m_entry.hash_mb(), m_entry.threads(), 0, m_entry.gpu ? 1 : 0};
    m_reservation = make_ref<budget_reservation>(request);
    if (!m_scheduler || !m_reservation || !m_scheduler->admit(m_reservation.get())) {
        m_reservation = nullptr;
        text.appendf("out of scheduler budget to run %s", m_entry.name.c_str());
        log_printf_level(4, "%s", text.c_str());
        end_early(2, text.c_str());
        return false;
    }
    // Every optional rule off: the engine's record applies only the rules of chess.
    adjudicator* rules = adjudicator::create();
    // The bound factory wins; otherwise the player comes from the entry's protocol.
    m_engine = !player_factory.is_empty() ? player_factory(m_entry, rules) : create_engine_player(m_entry.protocol, rules);
    if (!m_engine) {
        text.appendf("failed to start engine %s", m_entry.name.c_str());
        end_early(2, text.c_str());
        return false;
    }
    // The run number is captured so that reports and the exit signal of a stopped run are ignored.
    const int64_t run = ++m_run;
    weak_ref self(this);
    // The callbacks hold only a weak reference, so they neither keep the analysis alive nor touch
    // it once it is gone.
    m_engine->info.bind_lambda([self, run](const engine_info& report) {
        weak_ref copy = self;
        strong_ref<game_analysis> a = copy.lock_as<game_analysis>();
        if (a)
            a->on_info(report, run);
    });
    // The process's end (reported on the engine's watcher thread).
    m_engine->disconnected.bind_lambda([self, run]() {
        weak_ref copy = self;
        strong_ref<game_analysis> a = copy.lock_as<game_analysis>();
        if (a)
            a->m_engine_gone.store(run);
    });
    // Each step analyses the position after ply m_current's move; its score is the "before" value
    // of ply m_current + 1.
    const board first = position_after(m_plies[m_current]);
    {
        rw_mutex::write_lock guard(m_lock);
        // The board is set before accepting is switched on, so on_info never takes a report for
        // the wrong position.
        m_step_board = first;
        m_accepting = true;
    }
    char fen[128];
    *first.get_fen(fen, false) = '\0';
    const string fen_text = string::from_cstr(fen);
    // Copies are captured so the job never reads members that stop or a new start may change.
    strong_ref<engine_player> engine = m_engine;
    const engine_entry start_entry = m_entry;
    const int32_t timeout = load_timeout_ms;
    // Starting the engine blocks, so it runs on a job; the result is posted to the main thread and
    // applied only if no stop or restart has bumped m_run meanwhile.
    future_job::start(m_start_job, [self, engine, start_entry, fen_text, timeout, run](job&) {
        const bool ok = engine->start(false, start_entry, timeout) && engine->new_game(false) &&
                        engine->set_fen(fen_text.c_str());
        weak_ref copy = self;
        main_thread_post(main_thread_callable([copy, ok, run]() mutable {
            strong_ref<game_analysis> a = copy.lock_as<game_analysis>();
            if (a && a->m_run.load() == run)
                a->on_started(ok);
        }));
    });
    update_progress();
    return true;
}

void game_analysis::on_started(bool ok)
{
    if (!ok) {
        string_builder text;
        text.appendf("failed to start engine %s", m_entry.name.c_str());
        end_early(2, text.c_str());
        return;
    }
    m_running = true;
    m_step_start = clock::ticks();
    m_engine->start_analysis();
    m_step_start = clock::ticks();
    update_progress();
}

void game_analysis::on_info(const engine_info& report, int64_t run)
{
    // Reports of other runs, secondary multipv lines and bound-only scores are dropped; only exact
    // main-line scores count.
    if (run != m_run.load() || report.multipv > 1 || (report.flags & (info_upper_bound | info_lower_bound)))
        return;
    rw_mutex::write_lock guard(m_lock);
    // A late report on the position of the previous step.
    if (!m_accepting || !report.position.same_position(m_step_board))
        return;
    char text[32] = "";
    if (report.flags & info_mate) {
        // The text shows the mate distance, e.g. "M3", and the score is plus or minus mate_score
        // by the sign of mate, with mate 0 counted as losing.
        std::snprintf(text, sizeof text, "M%d", std::abs(report.mate));
        m_score = analysis_score{report.mate <= 0 ? -mate_score : mate_score, true};
    } else if (report.flags & info_score) {
        // The text is the absolute value in pawns, e.g. -153 becomes "1.53"; the stored value is
        // clamped to within plus or minus mate_score.
        std::snprintf(text, sizeof text, "%0.2lf", std::abs(double(report.score_cp)) / 100.0);
        const int32_t cp = report.score_cp;
        m_score = analysis_score{cp < -mate_score ? -mate_score : cp > mate_score ? mate_score : cp, true};
    }
    // The text is replaced only when the report gives a depth, e.g. "1.53/18", so a depthless
    // report keeps the previous text.
    if ((report.flags & info_depth) && text[0]) {
        string_builder score_text;
        score_text.appendf("%s/%d", text, report.depth);
        m_score_text = string::from_text_ref(score_text.view());
    }
    // Each new principal variation replaces the stored line entirely.
    if ((report.flags & info_pv) && report.pv_count > 0) {
        m_line.resize(report.pv_count);
        for (int32_t i = 0; i < report.pv_count; ++i)
            m_line[i] = move(report.pv_moves[i]);
    }
}

void game_analysis::tick()
{
    if (!m_running || m_current < 0 || m_current >= m_plies.count)
        return;
    // An engine that exited (or whose pipe broke) gives no more scores: end the run
    // now rather than after the step's time, with a reason that names the engine.
    if (m_engine_gone.load() == m_run.load()) {
        string_builder text;
        text.appendf("engine %s exited; analysis stopped", m_entry.name.c_str());
        end_early(2, text.c_str());
        return;
    }
    const uint64_t frequency = clock::frequency();
    const double elapsed = frequency ? double(clock::ticks() - m_step_start) / double(frequency) : 0.0;
    // A step ends only after time_per_move seconds; until then tick returns and the engine keeps
    // searching.
    if (elapsed < time_per_move)
        return;
    bool scored;
    {
        rw_mutex::write_lock guard(m_lock);
        scored = m_score.valid;
        if (scored) {
            // Judges the move that led from this position to the one analysed in the previous
            // step, whose score sits in m_after.
            judge(m_current + 1);
            // The step's result is final: reports that still arrive for this position
            // (while the engine is stopped) change neither this judgement nor the next.
            m_accepting = false;
            // This step's score becomes the "after" score of the next, earlier ply.
            m_after = m_score;
            m_after_text = m_score_text;
            m_score = analysis_score();
            m_score_text = string();
            m_line.resize(0);
        }
    }
    if (!scored) {
        end_early(1, "no score from engine; you may want to increase max time per move");
        return;
    }
    --m_current;
    // Once the root's position (m_current 0) has been judged, the run is complete.
    if (m_current < 0) {
        finish();
        return;
    }
    const board next = position_after(m_plies[m_current]);
    char fen[128];
    *next.get_fen(fen, false) = '\0';
    // The engine gets the new position before analysis restarts, and accepting is switched on only
    // after the step board matches it.
    m_engine->set_fen(fen);
    {
        rw_mutex::write_lock guard(m_lock);
        m_step_board = next;
        m_accepting = true;
    }
    m_engine->start_analysis();
    m_step_start = clock::ticks();
    update_progress();
}

// Called with the lock held.
void game_analysis::judge(int32_t p)
{
    // Ply 0 is the root and has no move to judge; without both scores nothing is judged, which is
    // how a mating last move is skipped.
    if (p <= 0 || p >= m_plies.count || !m_score.valid || !m_after.valid)
        return;
    analysis_ply& ply = m_plies[p];
    const int32_t before = m_score.cp;
    const int32_t after = m_after.cp;
    // Example: before +80 for the mover and after +60 for the opponent give a loss of 140, which
    // is a mistake.
    const int32_t sum = before + after;
    const int32_t loss = sum > 0 ? sum : 0;
    string_builder comment;
    auto word = [&comment](const char* w) {
        if (!comment.empty())
            comment.append_cstr(" ");
        comment.append_cstr(w);
    };
    if (ply.book)
        word("book");
    ply.move_class = loss >= 200 ? 3 : loss >= 100 ? 2 : loss >= 50 ? 1 : 0;
    static const char* const class_words[4] = {nullptr, "inaccuracy", "mistake", "blunder"};
    if (ply.move_class)
        word(class_words[ply.move_class]);
    if (!m_after_text.is_empty()) {
        // The score after the move from White's side.
        const int32_t white_value = ply.position.side == white ? -after : after;
        string_builder score;
        // The score text holds an absolute value, so the sign comes from white_value; a plus sign
        // is added only to mate texts.
        if (white_value < 0)
            score.append_cstr("-");
        else if (m_after_text.starts_with("M"))
            score.append_cstr("+");
        score.append_cstr(m_after_text.c_str());
        word(score.c_str());
    }
    if (ply.move_class) {
        static const int32_t nags[4] = {-1, 6, 2, 4};
        m_game->nodes[ply.node].nag = nags[ply.move_class];
        comment.appendf(" (%d cp loss)", loss);
        ply.better_line = m_line;
        array<move> line = m_line;
        const int32_t node = ply.node;
        // Inserting the variation adds nodes, so plies whose node lies after this one are shifted
        // by the inserted count to keep pointing at their moves.
        const int32_t inserted = m_game->insert_variation(node, line);
        if (inserted > 0)
            for (analysis_ply& q : m_plies)
                if (q.node > node)
                    q.node += inserted;
    }
    if (!comment.empty())
        append_comment(ply.node, string::from_text_ref(comment.view()));
}

// An earlier run's comment stays in front of the new one.
void game_analysis::append_comment(int32_t node, const string& text)
{
    // All existing comments are joined with spaces ahead of the new text and stored as a single
    // comment.
    const pgn_move_node& n = m_game->nodes[node];
    const string* old = m_game->comments_of(n);
    if (!old || n.comment_count == 0) {
        m_game->set_comment(node, text);
        return;
    }
    string_builder joined;
    for (int32_t c = 0; c < n.comment_count; ++c)
        joined.append_cstr(old[c].c_str()).append_cstr(" ");
    joined.append_cstr(text.c_str());
    m_game->set_comment(node, string::from_text_ref(joined.view()));
}

void game_analysis::finish()
{
    stop();
    // Book plies that judge left without a comment, such as an unjudged mating move, still get
    // "book".
    for (const analysis_ply& p : m_plies)
        if (p.book && m_game->nodes[p.node].comment_count == 0)
            m_game->set_comment(p.node, string("book"));
    string_builder text;
    // The game, with its comments, NAGs and variations, is written out as PGN text for the
    // finished handlers.
    m_game->write(text);
    update_progress();
    const string pgn = string::from_text_ref(text.view());
    finished(text_ref::from_string(pgn));
}

}  // namespace orvane
