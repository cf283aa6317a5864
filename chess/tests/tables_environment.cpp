// Builds the chess start-up tables once for the whole test program.
#include "chess/tables.h"

#include <gtest/gtest.h>

namespace {

struct chess_tables_environment : ::testing::Environment {
    void SetUp() override { orvane::init_chess_tables(); }
    void TearDown() override { orvane::free_slider_tables(); }
};

const auto* const registered = ::testing::AddGlobalTestEnvironment(new chess_tables_environment);

}  // namespace
