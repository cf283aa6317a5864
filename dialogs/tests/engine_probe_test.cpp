// Engine probing against fake-engine: UCI, xboard, and engines that misbehave.
#include "dialogs/engine_probe.h"
#include "framework/core/thread.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <initializer_list>
#include <string>

using namespace orvane;
using namespace tessel;

namespace {

engine_entry fake(std::initializer_list<const char*> args)
{
    engine_entry e;
    e.name = "mine";
    e.command = FAKE_ENGINE_PATH;
    e.protocol = protocol_uci;
    for (const char* a : args)
        e.arguments.push(string(a));
    return e;
}

json_value valued(const char* name, double value)
{
    json_value options = json_value::make_object();
    json_value o = json_value::make_object();
    o.set(string("value"), json_value::from_number(value));
    options.set(string(name), std::move(o));
    return options;
}

double seconds_since(std::chrono::steady_clock::time_point t)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count();
}

}  // namespace

TEST(engine_probe, uci_engine_gives_protocol_name_and_options_keeping_set_values)
{
    engine_entry e = fake({"--name", "Probe Me", "--option", "option name Zeta type check default false"});
    e.protocol = protocol_xboard;  // detection tries UCI first whatever the entry says
    e.options = valued("Hash", 64);
    e.options.set(string("Gone"), json_value::make_object());
    // Generous bounds: a probe that succeeds returns as soon as the handshake is done.
    engine_entry r = detect_engine_protocol(e, 30000);
    EXPECT_EQ(r.protocol, protocol_uci);
    EXPECT_STREQ(r.name.c_str(), "Probe Me");
    ASSERT_NE(r.find_option(text_ref::literal("Zeta")), nullptr);
    ASSERT_NE(r.option_value(text_ref::literal("Hash")), nullptr);
    EXPECT_EQ(r.option_value(text_ref::literal("Hash"))->number, 64);  // the user's value kept
    EXPECT_EQ(r.find_option(text_ref::literal("Gone")), nullptr);     // the engine has no such option
    EXPECT_STREQ(r.command.c_str(), FAKE_ENGINE_PATH);

    EXPECT_STREQ(detect_engine_name(fake({"--name", "Probe Me"}), 30000).c_str(), "Probe Me");

    // Option detection keeps the entry's name and protocol.
    engine_entry o = detect_engine_options(fake({"--name", "Other"}), 30000);
    EXPECT_STREQ(o.name.c_str(), "mine");
    EXPECT_EQ(o.protocol, protocol_uci);
    EXPECT_NE(o.find_option(text_ref::literal("Hash")), nullptr);
}

TEST(engine_probe, xboard_engine_is_found_after_the_uci_attempt_fails)
{
    engine_entry e = fake({"--xboard"});
    // The UCI attempt waits out the whole time-out; the xboard one gets as long, which
    // leaves a slow start under Wine on a busy machine time for its handshake.
    auto t = std::chrono::steady_clock::now();
    engine_entry r = detect_engine_protocol(e, 8000);
    EXPECT_EQ(r.protocol, protocol_xboard);
    EXPECT_FALSE(r.name.is_empty());
    EXPECT_LT(seconds_since(t), 60.0);
}

TEST(engine_probe, failures_give_the_fallbacks)
{
    struct failure {
        const char* what;
        engine_entry entry;
    };
    engine_entry missing = fake({});
    missing.command = "no-such-engine-here";
    engine_entry empty = fake({});
    empty.command = string();
    const failure cases[] = {
        {"silent", fake({"--no-handshake"})},
        {"exits at once", fake({"--no-such-flag"})},
        {"garbage and silence", fake({"--banner", "--no-handshake"})},
        {"missing program", missing},
        {"empty command", empty},
    };
    for (const failure& f : cases) {
        engine_entry e = f.entry;
        e.options = valued("Hash", 8);
        engine_entry r = detect_engine_protocol(e, 700);
        EXPECT_EQ(r.protocol, protocol_none) << f.what;
        EXPECT_STREQ(r.name.c_str(), "mine") << f.what;
        ASSERT_NE(r.option_value(text_ref::literal("Hash")), nullptr) << f.what;
        EXPECT_EQ(r.option_value(text_ref::literal("Hash"))->number, 8) << f.what;

        EXPECT_TRUE(detect_engine_name(e, 700).is_empty()) << f.what;
        engine_entry o = detect_engine_options(e, 700);
        EXPECT_EQ(o.protocol, protocol_uci) << f.what;
        EXPECT_EQ(o.option_value(text_ref::literal("Hash"))->number, 8) << f.what;
    }
}

TEST(engine_probe, empty_command_ends_at_once)
{
    engine_entry e;
    e.name = "x";
    auto t = std::chrono::steady_clock::now();
    EXPECT_TRUE(detect_engine_name(e).is_empty());
    EXPECT_EQ(detect_engine_protocol(e).protocol, protocol_none);
    // Well under one probe's 10 s time-out, which a started wait would take.
    EXPECT_LT(seconds_since(t), 5.0);
}

TEST(engine_probe, a_command_is_never_run_through_a_shell)
{
    const std::string marker = testing::TempDir() + "probe-shell-marker";
    std::remove(marker.c_str());
    engine_entry e;
    e.name = "shell";
    e.command = string(("echo uciok > " + marker).c_str());
    EXPECT_EQ(detect_engine_protocol(e, 700).protocol, protocol_none);
    EXPECT_TRUE(detect_engine_name(e, 700).is_empty());
    std::FILE* f = std::fopen(marker.c_str(), "rb");
    EXPECT_EQ(f, nullptr);
    if (f)
        std::fclose(f);
}
