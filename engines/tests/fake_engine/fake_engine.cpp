// fake-engine: a scripted chess engine for the engine host's tests. It plays legal
// moves (the first one, or a seeded random choice) and misbehaves on request, so
// that timing and failures in the tests are exact instead of depending on a real
// engine.
//
// UCI by default; --xboard speaks xboard protocol 2. Each search prints one thinking
// line, then its move. "go infinite" and "go ponder" (UCI) and "analyze" (xboard)
// wait for "stop"/"ponderhit" ("exit", "?" or a new position under xboard).
//
// Options (N counts searches, the first is 1):
//   --moves first|random:SEED   which legal move to play (default first)
//   --ponder                    declare the Ponder option and name a ponder move
//   --delay MS                  think MS milliseconds per search
//   --crash-at N                end abruptly (exit code 3) when search N starts
//   --hang-at N                 never answer search N, not even "stop"
//   --illegal-at N              answer search N with an illegal move
//   --silent-at N               print no thinking line (so no score) at search N
//   --flood-at N:BYTES          print BYTES bytes without a line end at search N
//   --stderr-at N:TEXT          print TEXT on standard error at search N
//   --ignore-quit               stay alive after "quit"
//   --no-handshake              never answer "uci" or "protover"
//   --exit-at-start CODE        print "cannot load the network" on standard error and
//                               end with exit code CODE before reading anything
//   --banner                    print a banner line before anything else
//   --echo-args                 print "args COUNT" and "arg [TEXT]" for each argument
//   --log FILE                  append every byte received to FILE
//   --crlf                      end output lines with CR LF
//   --option LINE               an extra "option ..." line in the UCI handshake
//   --name TEXT                 the engine's name (default "fake-engine")
//   --feature LINE              (xboard) answer "protover" with LINE instead of the usual
//                               feature line; repeatable, one output line each
//   --feature-pause MS          (xboard) wait MS milliseconds before each --feature line
//                               after the first
#include "chess/board.h"
#include "chess/move_iterator.h"
#include "chess/tables.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace fake_engine {
void platform_init();
}

using namespace orvane;

namespace {

struct options {
    bool xboard = false;
    bool random_moves = false;
    uint64_t seed = 0;
    bool ponder = false;
    long delay_ms = 0;
    long crash_at = 0, hang_at = 0, illegal_at = 0, silent_at = 0, flood_at = 0, stderr_at = 0;
    long flood_bytes = 0;
    long exit_at_start = -1;
    std::string stderr_text;
    bool ignore_quit = false, no_handshake = false, banner = false, echo_args = false;
    std::string log_file;
    bool crlf = false;
    std::vector<std::string> extra_options;
    std::string name = "fake-engine";
    std::vector<std::string> feature_lines;
    long feature_pause_ms = 0;
};

options g_opt;
// The log of received bytes, written by the input thread and closed at the end under
// g_log_lock.
FILE* g_log = nullptr;
std::mutex g_log_lock;
// Set while a line ended by a CR has been handed over and the byte after that CR (the
// LF of a CR LF) has not been read and logged yet: the end waits for it, so that the
// log holds the whole of the last line.
std::atomic<bool> g_cr_pending{false};
uint64_t g_random = 0;

// Input arrives on its own thread so that a search can wait for "stop" and for its
// delay at the same time.
std::mutex g_input_lock;
std::condition_variable g_input_ready;
std::deque<std::string> g_input;
std::deque<std::string> g_pushed_back;  // read again
bool g_input_ended = false;

void read_input()
{
    std::string line;
    for (int c; (c = std::fgetc(stdin)) != EOF;) {
        {
            std::lock_guard<std::mutex> guard(g_log_lock);
            if (g_log) {
                std::fputc(c, g_log);
                if (c == '\n')
                    std::fflush(g_log);
            }
        }
        g_cr_pending = c == '\r' && !line.empty();
        if (c != '\n' && c != '\r') {
            line += char(c);
            continue;
        }
        if (line.empty())
            continue;
        std::lock_guard<std::mutex> guard(g_input_lock);
        g_input.push_back(line);
        line.clear();
        g_input_ready.notify_one();
    }
    g_cr_pending = false;
    std::lock_guard<std::mutex> guard(g_input_lock);
    g_input_ended = true;
    g_input_ready.notify_one();
}

// The next input line; false at the end of input or, with a deadline, when it passed.
bool next_line(std::string& line, const std::chrono::steady_clock::time_point* deadline)
{
    std::unique_lock<std::mutex> guard(g_input_lock);
    if (!g_pushed_back.empty()) {
        line = g_pushed_back.front();
        g_pushed_back.pop_front();
        return true;
    }
    for (;;) {
        if (deadline && std::chrono::steady_clock::now() >= *deadline)
            return false;
        if (!g_input.empty()) {
            line = g_input.front();
            g_input.pop_front();
            return true;
        }
        if (g_input_ended)
            return false;
        if (!deadline)
            g_input_ready.wait(guard);
        else
            g_input_ready.wait_until(guard, *deadline);
    }
}

// Puts a line back at the front of the input, to be read next.
void push_back_line(const std::string& line)
{
    std::lock_guard<std::mutex> guard(g_input_lock);
    g_pushed_back.push_front(line);
}

void say(const std::string& line)
{
    std::fputs(line.c_str(), stdout);
    std::fputs(g_opt.crlf ? "\r\n" : "\n", stdout);
    std::fflush(stdout);
}

std::string word(const std::string& line, size_t& pos)
{
    while (pos < line.size() && line[pos] == ' ')
        ++pos;
    size_t start = pos;
    while (pos < line.size() && line[pos] != ' ')
        ++pos;
    return line.substr(start, pos - start);
}

std::vector<move> legal_moves(const board& b)
{
    move_iterator it;
    it.init(b);
    std::vector<move> moves;
    for (move m; (m = it.next()) != 0;)
        moves.push_back(m);
    return moves;
}

std::string coord(const board& b, move m)
{
    char text[16];
    return std::string(text, b.move_to_coord(text, m));
}

uint64_t next_random()
{
    g_random ^= g_random << 13;
    g_random ^= g_random >> 7;
    g_random ^= g_random << 17;
    return g_random;
}

move pick(const board& b)
{
    std::vector<move> moves = legal_moves(b);
    if (moves.empty())
        return 0;
    if (!g_opt.random_moves)
        return moves[0];
    return moves[next_random() % moves.size()];
}

// A move that is not legal on the board: a king stepping onto its own piece.
std::string illegal_move(const board& b)
{
    int k = b.king_square[b.side];
    if (k == no_square)
        return "a1a1";
    for (int to = 0; to < 64; ++to)
        if (to != k && b.squares[to] != 0 && colour_of(b.squares[to]) == b.side && king_adjacent[k][to])
            return coord(b, make_move_code(k, to));
    return coord(b, make_move_code(k, k));
}

class engine {
public:
    engine() { position.set_start_position(); }

    void run()
    {
        if (g_opt.banner)
            say(g_opt.name + " by nobody, a scripted engine for tests");
        std::string line;
        while (next_line(line, nullptr))
            if (!g_opt.xboard ? uci_command(line) : xboard_command(line))
                return;
    }

private:
    void start_search()
    {
        ++searches;
        if (searches == g_opt.crash_at) {
            std::fflush(stdout);
            std::_Exit(3);
        }
        if (searches == g_opt.stderr_at) {
            std::fputs(g_opt.stderr_text.c_str(), stderr);
            std::fputs("\n", stderr);
            std::fflush(stderr);
        }
        if (searches == g_opt.flood_at) {
            std::string flood(size_t(g_opt.flood_bytes), 'x');
            std::fwrite(flood.data(), 1, flood.size(), stdout);
            std::fflush(stdout);
        }
    }

    // Waits the delay (or for stop when waiting is asked); commands that arrive
    // meanwhile are handled. True when quit arrived.
    bool think(bool until_stop, bool& stopped)
    {
        stopped = false;
        const bool hang = searches == g_opt.hang_at;
        auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(g_opt.delay_ms);
        std::string line;
        for (;;) {
            const bool timed = !until_stop && !hang;
            if (!next_line(line, timed ? &deadline : nullptr)) {
                if (timed)
                    return false;  // the delay passed
                return true;       // input ended
            }
            size_t pos = 0;
            std::string cmd = word(line, pos);
            if (cmd == "quit" && !g_opt.ignore_quit)
                return true;
            if (cmd == "isready") {
                say("readyok");
                continue;
            }
            if (cmd == "ping") {
                say("pong " + word(line, pos));
                continue;
            }
            if (hang)
                continue;
            if (cmd == "stop" || cmd == "?" || cmd == "exit") {
                stopped = true;
                return false;
            }
            if (cmd == "ponderhit") {
                pondering = false;
                until_stop = false;
                deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(g_opt.delay_ms);
                continue;
            }
            if (cmd == "quit" || cmd == "setoption" || cmd == "debug" || cmd == "post" || cmd == "nopost")
                continue;
            // Anything else ends the search first: it is read again afterwards.
            push_back_line(line);
            stopped = true;
            return false;
        }
    }

    void thinking_line(move m)
    {
        std::string mv = m ? coord(position, m) : std::string();
        if (!g_opt.xboard)
            say("info depth 1 score cp 12 nodes 100 nps 1000 time " + std::to_string(g_opt.delay_ms) +
                (m ? " pv " + mv : std::string()));
        else
            say("1 12 " + std::to_string(g_opt.delay_ms / 10) + " 100 " + mv);
    }

    // One search and its answer; true when the engine must end.
    bool search(bool until_stop)
    {
        start_search();
        move m = pick(position);
        bool stopped = false;
        if (searches != g_opt.silent_at)
            thinking_line(m);
        if (think(until_stop, stopped))
            return true;
        std::string answer;
        if (searches == g_opt.illegal_at)
            answer = illegal_move(position);
        else
            answer = m ? coord(position, m) : "0000";
        if (!g_opt.xboard) {
            std::string line = "bestmove " + answer;
            if (g_opt.ponder && m && searches != g_opt.illegal_at) {
                board after = position;
                after.make_move(m);
                move reply = pick(after);
                if (reply)
                    line += " ponder " + coord(after, reply);
            }
            say(line);
        } else if (m || searches == g_opt.illegal_at) {
            say("move " + answer);
            if (searches != g_opt.illegal_at)
                position.make_move(m);
        }
        return false;
    }

    // UCI ---------------------------------------------------------------------
    bool uci_command(const std::string& line)
    {
        size_t pos = 0;
        std::string cmd = word(line, pos);
        if (cmd == "uci") {
            if (g_opt.no_handshake)
                return false;
            say("id name " + g_opt.name);
            say("id author nobody");
            if (g_opt.ponder)
                say("option name Ponder type check default false");
            say("option name Hash type spin default 16 min 1 max 1024");
            for (const std::string& o : g_opt.extra_options)
                say(o);
            say("uciok");
        } else if (cmd == "isready") {
            say("readyok");
        } else if (cmd == "position") {
            set_position(line, pos);
        } else if (cmd == "go") {
            bool until_stop = false;
            for (std::string w; !(w = word(line, pos)).empty();)
                if (w == "infinite" || w == "ponder") {
                    until_stop = true;
                    pondering = w == "ponder";
                }
            return search(until_stop);
        } else if (cmd == "quit") {
            return !g_opt.ignore_quit;
        }
        return false;
    }

    void set_position(const std::string& line, size_t pos)
    {
        std::string kind = word(line, pos);
        board b;
        b.set_start_position();
        if (kind == "fen") {
            const char* end = b.set_fen(line.c_str() + pos);
            if (!end)
                return;
            pos = size_t(end - line.c_str());
        } else if (kind != "startpos") {
            return;
        }
        if (word(line, pos) == "moves")
            for (std::string w; !(w = word(line, pos)).empty();) {
                const char* cursor = w.c_str();
                move m = b.coord_to_move(&cursor);
                if (!m || !b.is_legal(m))
                    break;
                b.make_move(m);
            }
        position = b;
    }

    // xboard ------------------------------------------------------------------
    bool xboard_command(const std::string& line)
    {
        size_t pos = 0;
        std::string cmd = word(line, pos);
        if (cmd == "protover") {
            if (g_opt.no_handshake)
                return false;
            if (g_opt.feature_lines.empty())
                say("feature myname=\"" + g_opt.name + "\" setboard=1 usermove=1 ping=1 done=1");
            for (size_t i = 0; i < g_opt.feature_lines.size(); ++i) {
                if (i > 0)
                    std::this_thread::sleep_for(std::chrono::milliseconds(g_opt.feature_pause_ms));
                say(g_opt.feature_lines[i]);
            }
        } else if (cmd == "new") {
            position.set_start_position();
            force = false;
            engine_side = black;
        } else if (cmd == "force") {
            force = true;
        } else if (cmd == "setboard") {
            board b;
            if (b.set_fen(line.c_str() + pos))
                position = b;
        } else if (cmd == "usermove") {
            std::string w = word(line, pos);
            const char* cursor = w.c_str();
            move m = position.coord_to_move(&cursor);
            if (!m || !position.is_legal(m)) {
                say("Illegal move: " + w);
                return false;
            }
            position.make_move(m);
            if (!force && position.side == engine_side)
                return search(false);
        } else if (cmd == "go") {
            force = false;
            engine_side = position.side;
            return search(false);
        } else if (cmd == "playother") {
            force = false;
            engine_side = position.side ^ 1;
        } else if (cmd == "analyze") {
            return search_analysis();
        } else if (cmd == "ping") {
            say("pong " + word(line, pos));
        } else if (cmd == "quit") {
            return !g_opt.ignore_quit;
        }
        // xboard, accepted, rejected, level, st, sd, nps, time, otim, post, nopost,
        // hard, easy, computer, random, result, variant, memory, cores, option: nothing
        // to do for a scripted engine.
        return false;
    }

    bool search_analysis()
    {
        start_search();
        thinking_line(pick(position));
        bool stopped = false;
        return think(true, stopped);
    }

    board position;
    long searches = 0;
    bool pondering = false;
    bool force = false;
    int engine_side = black;
};

bool split_count(const char* text, long& n, std::string& rest)
{
    const char* colon = std::strchr(text, ':');
    if (!colon)
        return false;
    n = std::strtol(text, nullptr, 10);
    rest = colon + 1;
    return true;
}

int usage(const char* what)
{
    std::fprintf(stderr, "fake-engine: bad option \"%s\"\n", what);
    return 2;
}

}  // namespace

int main(int argc, char** argv)
{
    fake_engine::platform_init();
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        const bool has_value = i + 1 < argc;
        std::string rest;
        if (a == "--xboard")
            g_opt.xboard = true;
        else if (a == "--moves" && has_value) {
            std::string v = argv[++i];
            if (v.rfind("random:", 0) == 0) {
                g_opt.random_moves = true;
                g_opt.seed = std::strtoull(v.c_str() + 7, nullptr, 10);
            } else if (v != "first")
                return usage(argv[i]);
        } else if (a == "--ponder")
            g_opt.ponder = true;
        else if (a == "--delay" && has_value)
            g_opt.delay_ms = std::strtol(argv[++i], nullptr, 10);
        else if (a == "--silent-at" && has_value)
            g_opt.silent_at = std::strtol(argv[++i], nullptr, 10);
        else if (a == "--crash-at" && has_value)
            g_opt.crash_at = std::strtol(argv[++i], nullptr, 10);
        else if (a == "--exit-at-start" && has_value)
            g_opt.exit_at_start = std::strtol(argv[++i], nullptr, 10);
        else if (a == "--hang-at" && has_value)
            g_opt.hang_at = std::strtol(argv[++i], nullptr, 10);
        else if (a == "--illegal-at" && has_value)
            g_opt.illegal_at = std::strtol(argv[++i], nullptr, 10);
        else if (a == "--flood-at" && has_value) {
            if (!split_count(argv[++i], g_opt.flood_at, rest))
                return usage(argv[i]);
            g_opt.flood_bytes = std::strtol(rest.c_str(), nullptr, 10);
        } else if (a == "--stderr-at" && has_value) {
            if (!split_count(argv[++i], g_opt.stderr_at, g_opt.stderr_text))
                return usage(argv[i]);
        } else if (a == "--ignore-quit")
            g_opt.ignore_quit = true;
        else if (a == "--no-handshake")
            g_opt.no_handshake = true;
        else if (a == "--banner")
            g_opt.banner = true;
        else if (a == "--echo-args")
            g_opt.echo_args = true;
        else if (a == "--log" && has_value)
            g_opt.log_file = argv[++i];
        else if (a == "--crlf")
            g_opt.crlf = true;
        else if (a == "--option" && has_value)
            g_opt.extra_options.push_back(argv[++i]);
        else if (a == "--name" && has_value)
            g_opt.name = argv[++i];
        else if (a == "--feature" && has_value)
            g_opt.feature_lines.push_back(argv[++i]);
        else if (a == "--feature-pause" && has_value)
            g_opt.feature_pause_ms = std::strtol(argv[++i], nullptr, 10);
        else if (!g_opt.echo_args)
            return usage(argv[i]);
    }
    if (g_opt.exit_at_start >= 0) {
        std::fputs("cannot load the network\n", stderr);
        std::fflush(stderr);
        std::_Exit(int(g_opt.exit_at_start));
    }
    if (g_opt.echo_args) {
        say("args " + std::to_string(argc - 1));
        for (int i = 1; i < argc; ++i)
            say(std::string("arg [") + argv[i] + "]");
    }
    if (!g_opt.log_file.empty())
        g_log = std::fopen(g_opt.log_file.c_str(), "ab");
    g_random = g_opt.seed * 0x9E3779B97F4A7C15ull + 0x2545F4914F6CDD1Dull;
    init_chess_tables();

    // Runs until std::_Exit ends the program, never detached: under the Windows
    // build's thread runtime (winpthreads), detaching a thread that has returned but
    // is still exiting (input ended at once) puts its per-thread record up for reuse
    // while the exiting thread still owns it, and the thread that takes it next then
    // has it wiped under it.
    std::thread input(read_input);
    engine e;
    e.run();
    if (g_opt.ignore_quit)
        for (;;)
            std::this_thread::sleep_for(std::chrono::seconds(1));
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::milliseconds(500);
    while (g_cr_pending && std::chrono::steady_clock::now() < give_up)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    {
        std::lock_guard<std::mutex> guard(g_log_lock);
        if (g_log)
            std::fclose(g_log);
        g_log = nullptr;
    }
    std::fflush(stdout);
    std::_Exit(0);
}
