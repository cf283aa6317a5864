/*
 * Tests configuration variables through two lifetimes. Each config_var links itself into a global
 * list when it is constructed and unlinks when it is destroyed. config_registry::create registers
 * every listed variable, giving it its name and default value, and destroy undoes that. Outside
 * registration a variable has an empty name, and after unregistering it reads as zero. Parsing
 * reads one signed integer from a lexer and fires on_change only on success. The last test reaches
 * the registry through the core start-up hooks and restores the saved hooks afterwards.
 */
#include "framework/core/config_var.h"

#include "framework/core/core_init.h"
#include "framework/core/lexer.h"
#include "framework/core/memory_stream.h"

#include <gtest/gtest.h>

#include <string>

using namespace tessel;

namespace {

// Renders v through its print method into a memory stream and returns the bytes as text, such as
// "s_no_wasapi = 0".
std::string printed(const config_var& v)
{
    memory_stream out;
    EXPECT_TRUE(v.print(out));
    return std::string(reinterpret_cast<const char*>(out.data()), size_t(out.length()));
}

// Returns the position of wanted in the list walked from first() through next(), or -1 if it is
// not linked.
int list_position(const config_var* wanted)
{
    int i = 0;
    for (config_var* v = config_var::first(); v; v = v->next(), ++i)
        if (v == wanted)
            return i;
    return -1;
}

struct change_counter {
    int calls = 0;
    void changed(config_int&) { ++calls; }
};

}  // namespace

TEST(config_var, program_variables_are_listed_and_registered_with_their_defaults)
{
    EXPECT_GE(list_position(&s_logstreaminglags), 0);
    // New variables are appended to the list, as the later test also shows, so s_no_wasapi sits
    // directly after s_logstreaminglags.
    EXPECT_EQ(list_position(&s_no_wasapi), list_position(&s_logstreaminglags) + 1);
    EXPECT_EQ(s_no_wasapi.flags(), 0);
    EXPECT_EQ(s_no_wasapi.count(), 1);
    EXPECT_TRUE(s_no_wasapi.name_text().is_empty());

    config_registry::create();
    EXPECT_EQ(config_registry::find("s_no_wasapi"), &s_no_wasapi);
    EXPECT_EQ(config_registry::find("s_logstreaminglags"), &s_logstreaminglags);
    EXPECT_EQ(config_registry::find("s_no_such"), nullptr);
    // Every constructed variable is registered, including the ones this test binary creates
    // itself.
    EXPECT_EQ(config_registry::count(), config_var::constructed_count());
    EXPECT_EQ(s_no_wasapi.value(), 0);
    EXPECT_EQ(s_logstreaminglags.value(), 0);
    EXPECT_STREQ(s_no_wasapi.name_text().c_str(), "s_no_wasapi");
    EXPECT_EQ(printed(s_no_wasapi), "s_no_wasapi = 0");
    EXPECT_EQ(*static_cast<const int32_t*>(s_no_wasapi.value_address()), 0);

    config_registry::destroy();
    EXPECT_FALSE(config_registry::is_up());
    EXPECT_EQ(config_registry::find("s_no_wasapi"), nullptr);
    EXPECT_TRUE(s_no_wasapi.name_text().is_empty());
}

TEST(config_var, parse_reads_a_signed_integer)
{
    struct row {
        const char* text;
        bool ok;
        int32_t value;  // afterwards
    };
    // On a failed parse the value stays at the reset default of 5 and on_change is not called.
    // 4294967297 is 2^32 + 1, and its low 32 bits give 1.
    const row rows[] = {
        {"-12", true, -12},
        {"+7", true, 7},
        {"42 rest", true, 42},
        {"0x10", true, 16},
        {"4294967297", true, 1},  // truncated to 32 bits
        {"-2147483648", true, INT32_MIN},
        {"+ \"x\"", false, 5},
        {"abc", false, 5},
        {"- -3", false, 5},
        {"", false, 5},
    };
    config_int v("test_parse", 5);
    change_counter counter;
    v.on_change.bind_method<&change_counter::changed>(&counter);
    for (const row& r : rows) {
        SCOPED_TRACE(r.text);
        // calls is cleared after reset, so only the on_change calls made by the parse are counted.
        v.reset();
        counter.calls = 0;
        strong_ref<memory_stream> source = memory_stream::from_cstr(r.text);
        lexer in(8);
        ASSERT_TRUE(in.attach(*source, string("test")));
        EXPECT_EQ(v.parse(in), r.ok);
        EXPECT_EQ(v.value(), r.value);
        EXPECT_EQ(counter.calls, r.ok ? 1 : 0);
    }

    // After a failed parse the offending token stays consumed.
    strong_ref<memory_stream> source = memory_stream::from_cstr("+ \"x\" 9");
    lexer in(8);
    in.attach(*source, string("test"));
    EXPECT_FALSE(v.parse(in));
    EXPECT_TRUE(v.parse(in));
    EXPECT_EQ(v.value(), 9);
}

TEST(config_var, read_only_variable_refuses_without_reading)
{
    config_int v("test_read_only", 3, config_var::read_only);
    strong_ref<memory_stream> source = memory_stream::from_cstr("8");
    lexer in(8);
    in.attach(*source, string("test"));
    // A read_only variable refuses before touching the lexer, so the integer token is still next.
    // The value is 0 because v was never registered.
    EXPECT_FALSE(v.parse(in));
    EXPECT_EQ(v.value(), 0);
    EXPECT_EQ(in.peek_type(), lex_integer);
}

TEST(config_var, variables_link_and_unlink_and_a_repeated_name_finds_the_later_one)
{
    int32_t before = config_var::constructed_count();
    change_counter counter;
    {
        // Both variables share one name. find returns the one constructed later, which is also the
        // last registered entry.
        config_int first("test_twice", 1);
        config_int second("test_twice", 2);
        EXPECT_EQ(config_var::constructed_count(), before + 2);
        EXPECT_EQ(second.previous(), &first);
        EXPECT_EQ(second.next(), nullptr);

        second.on_change.bind_method<&change_counter::changed>(&counter);
        config_registry::create();
        EXPECT_EQ(first.value(), 1);
        EXPECT_EQ(second.value(), 2);
        EXPECT_EQ(config_registry::find("test_twice"), &second);
        EXPECT_EQ(config_registry::at(config_registry::count() - 1), &second);
        EXPECT_EQ(printed(second), "test_twice = 2");

        config_registry::destroy();
        // Unregistering clears the value to 0, just as for the program variables above.
        EXPECT_EQ(second.value(), 0);
        second.reset();  // on_change was unbound by unregistration
        EXPECT_EQ(second.value(), 2);
        EXPECT_EQ(counter.calls, 0);
    }
    // Both scoped variables unlinked themselves on destruction and left their neighbours in the
    // list joined.
    EXPECT_EQ(config_var::constructed_count(), before);
    EXPECT_EQ(list_position(&s_no_wasapi), list_position(&s_logstreaminglags) + 1);
}

TEST(config_var, core_start_up_registers_and_shutdown_unregisters)
{
    // install_core_hooks replaces the shared hooks so that core_init creates the registry. The
    // saved copy is put back afterwards so that other tests see the old hooks.
    core_service_hooks saved = core_hooks();
    config_registry::install_core_hooks();
    core_init();
    EXPECT_TRUE(config_registry::is_up());
    EXPECT_EQ(config_registry::find("s_no_wasapi"), &s_no_wasapi);
    core_shutdown();
    EXPECT_FALSE(config_registry::is_up());
    core_hooks() = saved;
}
