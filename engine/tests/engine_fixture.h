// Shared set-up for the engine's unit tests: tables and keys built once, and a
// heap record per test so the big search_state never lives on the stack.
#pragma once
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "engine/position.h"
#include "engine/setup.h"
#include "engine/tables.h"

inline const char* const START_POSITION = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";

struct position_snapshot {
    uint64_t key;
    int32_t squares[64];
    int32_t king_square[2];
    uint64_t pieces[7];
    uint64_t colours[2];
    uint64_t occupied;
    int32_t side, game_ply, search_ply, castling, ep_square, fifty;

    static position_snapshot of(const search_state* s) {
        position_snapshot p;
        memset(&p, 0, sizeof(p));
        p.key = s->key;
        memcpy(p.squares, s->squares, sizeof(p.squares));
        memcpy(p.king_square, s->king_square, sizeof(p.king_square));
        memcpy(p.pieces, s->pieces, sizeof(p.pieces));
        memcpy(p.colours, s->colours, sizeof(p.colours));
        p.occupied = s->occupied;
        p.side = s->side;
        p.game_ply = s->game_ply;
        p.search_ply = s->search_ply;
        p.castling = s->castling;
        p.ep_square = s->ep_square;
        p.fifty = s->fifty;
        return p;
    }
    bool operator==(const position_snapshot& o) const { return memcmp(this, &o, sizeof(*this)) == 0; }
};

class engine_test : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        init_tables();
        load_zobrist_keys();
    }
    void SetUp() override {
        state_.reset(new search_state());
        set_up(START_POSITION);
    }
    // Sets up a FEN the test relies on being accepted.
    void set_up(const char* fen) {
        testing::internal::CaptureStdout();
        int result = parse_fen(state(), fen);
        std::string said = testing::internal::GetCapturedStdout();
        ASSERT_EQ(result, 0) << fen << ": " << said;
    }
    // parse_fen's result and what it printed.
    int parse(const char* fen, std::string* said) {
        testing::internal::CaptureStdout();
        int result = parse_fen(state(), fen);
        *said = testing::internal::GetCapturedStdout();
        return result;
    }
    search_state* state() { return state_.get(); }

    std::unique_ptr<search_state> state_;
};
