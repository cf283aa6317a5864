// The framework core and the chess tables, once for the whole test program.
#include "chess/tables.h"
#include "framework/core/core_init.h"

#include <gtest/gtest.h>

namespace {

struct tools_environment : ::testing::Environment {
    void SetUp() override
    {
        tessel::core_init();
        orvane::init_chess_tables();
    }
    void TearDown() override { tessel::core_shutdown(); }
};

const auto* const registered = ::testing::AddGlobalTestEnvironment(new tools_environment);

}  // namespace
