// Opening book maker: turns games into Velkor's "book.txt", one "key move" line
// per book move, keyed by the engine's own Zobrist keys.
//
// Input: one game per line, coordinate moves from the standard start position
// ("e2e4 e7e5 g1f3 ..."), optionally with a result token anywhere on the line
// ("1-0", "0-1", "1/2-1/2", "*"); blank lines and lines starting with '#' are
// skipped. A position of the first plies goes into the book only when at least
// --min-games games reach it; its moves are those the winner played, or either
// side in a drawn game (or in a game without a result token). A game marked "*"
// counts towards the positions but lends none of its moves. A move that cannot be
// played ends its game there, with a warning: the plies before it still count.
//
// The book picks the move with the most lines for a position, so each move is
// written once per game that played it.
#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/perft.h"
#include "engine/position.h"
#include "engine/setup.h"
#include "engine/tables.h"

namespace {

// The engine asks its book up to game ply 15.
const int BOOK_PLIES = 16;

enum game_result { RESULT_NONE, RESULT_WHITE, RESULT_BLACK, RESULT_DRAW, RESULT_UNDECIDED };

struct move_count {
    std::string move;
    int games;
};

struct position_entry {
    int games = 0;
    int last_game = -1;  // the last game counted, so a game counts a position once
    std::vector<move_count> moves;
};

struct book_maker {
    int min_games = 2;
    int plies = BOOK_PLIES;
    int games = 0;
    int skipped_moves = 0;
    std::unordered_map<uint64_t, position_entry> positions;
    std::unique_ptr<search_state> state{new search_state()};
};

game_result result_of(const std::string& word) {
    if (word == "1-0") return RESULT_WHITE;
    if (word == "0-1") return RESULT_BLACK;
    if (word == "1/2-1/2") return RESULT_DRAW;
    if (word == "*") return RESULT_UNDECIDED;
    return RESULT_NONE;
}

bool moves_of(game_result result, int side) {
    switch (result) {
    case RESULT_WHITE: return side == WHITE;
    case RESULT_BLACK: return side == BLACK;
    case RESULT_UNDECIDED: return false;
    default: return true;
    }
}

void add_game(book_maker* maker, const std::string& line, int line_number) {
    std::vector<std::string> words;
    game_result result = RESULT_NONE;
    for (size_t at = 0; at < line.size();) {
        while (at < line.size() && (line[at] == ' ' || line[at] == '\t' || line[at] == '\r')) at++;
        size_t end = at;
        while (end < line.size() && line[end] != ' ' && line[end] != '\t' && line[end] != '\r') end++;
        if (end > at) {
            const std::string word = line.substr(at, end - at);
            const game_result r = result_of(word);
            if (r != RESULT_NONE) result = r;
            else words.push_back(word);
        }
        at = end;
    }
    if (words.empty()) return;

    const int game = maker->games++;
    search_state* s = maker->state.get();
    parse_fen(s, START_FEN);
    s->key = compute_key(s);
    const int count = std::min((int)words.size(), maker->plies);
    for (int ply = 0; ply < count; ply++) {
        const uint64_t key = s->key;
        const int side = s->side;
        const std::string& move = words[ply];
        if (move.size() > 5 || !play_move_text(s, move.c_str())) {
            fprintf(stderr, "line %d: move %d \"%s\" cannot be played; the game ends there\n", line_number, ply + 1,
                    move.c_str());
            maker->skipped_moves++;
            return;
        }
        position_entry& entry = maker->positions[key];
        if (entry.last_game != game) {
            entry.last_game = game;
            entry.games++;
        }
        if (!moves_of(result, side)) continue;
        auto found = std::find_if(entry.moves.begin(), entry.moves.end(),
                                  [&](const move_count& m) { return m.move == move; });
        if (found == entry.moves.end()) entry.moves.push_back({move, 1});
        else found->games++;
    }
}

// Feeds every line of the file to the maker; false when it cannot be read.
bool read_games(book_maker* maker, FILE* file) {
    std::string line;
    int line_number = 0;
    char chunk[4096];
    while (fgets(chunk, sizeof(chunk), file)) {
        line += chunk;
        if (line.back() != '\n' && !feof(file)) continue;
        line_number++;
        if (!line.empty() && line[0] != '#') add_game(maker, line.back() == '\n' ? line.substr(0, line.size() - 1) : line,
                                                      line_number);
        line.clear();
    }
    return !ferror(file);
}

// The book lines in key order; the count of lines written, -1 on a write failure.
long write_book(const book_maker& maker, FILE* out) {
    std::vector<uint64_t> keys;
    for (const auto& p : maker.positions)
        if (p.second.games >= maker.min_games && !p.second.moves.empty()) keys.push_back(p.first);
    std::sort(keys.begin(), keys.end());
    long lines = 0;
    for (uint64_t key : keys) {
        std::vector<move_count> moves = maker.positions.at(key).moves;
        std::sort(moves.begin(), moves.end(), [](const move_count& a, const move_count& b) { return a.move < b.move; });
        for (const move_count& m : moves) {
            for (int i = 0; i < m.games; i++) {
                if (fprintf(out, "%llu %s\n", (unsigned long long)key, m.move.c_str()) < 0) return -1;
                lines++;
            }
        }
    }
    return lines;
}

int usage() {
    fputs("usage: velkor-make-book [--min-games N] [--plies N] [-o book.txt] [games.txt ...]\n"
          "  reads games (coordinate moves from the start position, one game a line, with an optional\n"
          "  result 1-0, 0-1, 1/2-1/2 or *) from the files or standard input and writes the book\n"
          "  --min-games N  positions reached by fewer games are left out (default 2)\n"
          "  --plies N      book positions come from the first N plies, 1 to 16 (default 16)\n",
          stderr);
    return 2;
}

bool read_count(const char* text, int low, int high, int* out) {
    char* end = nullptr;
    const long value = strtol(text, &end, 10);
    if (!*text || *end || value < low || value > high) return false;
    *out = (int)value;
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    book_maker maker;
    const char* output = "book.txt";
    std::vector<const char*> inputs;
    for (int i = 1; i < argc; i++) {
        const char* a = argv[i];
        if (!strcmp(a, "--min-games") && i + 1 < argc) {
            if (!read_count(argv[++i], 1, 1000000, &maker.min_games)) return usage();
        } else if (!strcmp(a, "--plies") && i + 1 < argc) {
            if (!read_count(argv[++i], 1, BOOK_PLIES, &maker.plies)) return usage();
        } else if (!strcmp(a, "-o") && i + 1 < argc) {
            output = argv[++i];
        } else if (a[0] == '-' && a[1]) {
            return usage();
        } else {
            inputs.push_back(a);
        }
    }

    init_tables();
    load_zobrist_keys();
    if (inputs.empty()) inputs.push_back("-");
    for (const char* name : inputs) {
        const bool standard = !strcmp(name, "-");
        FILE* file = standard ? stdin : fopen(name, "r");
        if (!file) {
            fprintf(stderr, "cannot open %s\n", name);
            return 1;
        }
        const bool read = read_games(&maker, file);
        if (!standard) fclose(file);
        if (!read) {
            fprintf(stderr, "cannot read %s\n", name);
            return 1;
        }
    }

    FILE* out = fopen(output, "w");
    if (!out) {
        fprintf(stderr, "cannot create %s\n", output);
        return 1;
    }
    const long lines = write_book(maker, out);
    if (fclose(out) != 0 || lines < 0) {
        fprintf(stderr, "cannot write %s\n", output);
        return 1;
    }
    printf("%d games, %ld book lines written to %s", maker.games, lines, output);
    if (maker.skipped_moves) printf(" (%d games cut at a move that cannot be played)", maker.skipped_moves);
    printf("\n");
    return 0;
}
