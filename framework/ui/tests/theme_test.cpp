/*
 * Covers theme colour derivation, theme colour lookup by name and translation loading. The first
 * test brackets its checks between core_init/draw_init and their shutdowns in reverse order. The
 * translation test runs a table of inputs through load, then checks which value find returns for a
 * repeated key.
 */
#include "framework/ui/theme.h"

#include "framework/core/core_init.h"
#include "framework/core/memory_stream.h"

#include <gtest/gtest.h>

using namespace tessel;

TEST(theme, derived_colours)
{
    core_init();
    draw_init();
    EXPECT_EQ(theme::contrast_color(0xFFFFFFFFu), 0xFF000000u);
    EXPECT_EQ(theme::contrast_color(0xFF000000u), 0xFFFFFFFFu);
    // Mid grey with every channel at 0x80 still gets white as its contrast, like black does.
    EXPECT_EQ(theme::contrast_color(0xFF808080u), 0xFFFFFFFFu);
    strong_ref<theme> light = theme::light();
    EXPECT_EQ(light->shade(0xFF000000u), 0xFF000000u);
    // Shading keeps the alpha of its input: 0x80 in, 0x80 out.
    EXPECT_EQ(light->shade(0x80FFFFFFu) >> 24, 0x80u);
    uint32_t grey = light->disabled_look(0xFFFFFFFFu);
    EXPECT_EQ(grey >> 24, 0xFFu);
    // The disabled look of opaque white is an opaque grey whose red, green and blue bytes are
    // equal.
    EXPECT_EQ(grey & 0xFF, (grey >> 8) & 0xFF);
    EXPECT_EQ(grey & 0xFF, (grey >> 16) & 0xFF);
    draw_shutdown();
    core_shutdown();
}

TEST(theme, named_colours)
{
    strong_ref<theme> t = theme::light();
    t->set_color(text_ref::literal("button"), 0xFF123456u);
    EXPECT_EQ(t->button, 0xFF123456u);
    // "button" sets the theme's own field and adds nothing to the colors map.
    EXPECT_EQ(t->colors.count(), 0);
    // The match is case-sensitive, so "Button" becomes a map entry instead of touching the field.
    t->set_color(text_ref::literal("Button"), 1);
    EXPECT_EQ(t->get_color(text_ref::literal("Button"), 7), 1u);
    // An unknown name gives back the default passed in, 7 here.
    EXPECT_EQ(t->get_color(text_ref::literal("background"), 7), 7u);
    t->set_color(text_ref(), 5);
    // An empty name adds no entry; the count stays at the one from "Button".
    EXPECT_EQ(t->colors.count(), 1);
}

TEST(translation, language_files)
{
    core_init();
    struct row {
        const char* text;
        bool ok;
        int entries;
    } rows[] = {
        {"\"Open\" = \"Ouvrir\";\n", true, 1},
        {"\"Open\" \"Ouvrir\"\n'Close' = 'Fermer'", true, 2},
        {"", true, 0},
        {"\"Open\" = 12;", false, 0},
        {"\"Open\" = \"A\"; \"Open\" = \"B\";", true, 1},
    };
    for (const row& r : rows) {
        strong_ref<memory_stream> in = memory_stream::from_cstr(r.text);
        strong_ref<translation> t = make_ref<translation>();
        EXPECT_EQ(t->load(*in, string("test.txt")), r.ok) << r.text;
        if (r.ok) {
            EXPECT_EQ(t->entries.count(), r.entries) << r.text;
        }
    }
    // With a repeated key only one entry is kept, and it holds the later value "B".
    strong_ref<memory_stream> in = memory_stream::from_cstr("\"Open\" = \"A\"; \"Open\" = \"B\";");
    strong_ref<translation> t = make_ref<translation>();
    ASSERT_TRUE(t->load(*in, string("test.txt")));
    EXPECT_STREQ(t->find(text_ref::literal("Open"))->c_str(), "B");
    EXPECT_EQ(t->find(text_ref::literal("Close")), nullptr);
    core_shutdown();
}
