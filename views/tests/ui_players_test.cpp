// The player bar: clock texts and countdown, side-to-move highlight, evaluation texts
// and colours, logos and mirroring; the logo widget's placement and drawing.
#include "configuration/appearance_config.h"
#include "configuration/config_set.h"
#include "engines/logo_cache.h"
#include "framework/graphics/image.h"
#include "framework/ui/app_base.h"
#include "framework/ui/theme.h"
#include "framework/ui/window.h"
#include "framework/ui/window_backend_null.h"
#include "views/ui_players.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

using namespace orvane;
using namespace tessel;

namespace {

// Each test gets a null window backend, a fresh config_set, a logo cache and a player bar as the
// root of a 400x100 window.
class players_fixture : public ::testing::Test {
protected:
    players_fixture() : app(nullptr, &backend)
    {
        config = config_set::construct();
        config->add_ref();
        cache = make_ref<logo_cache>();
        bar = make_bar(cache.get());
        window_desc d;
        d.app = &app;
        d.width = 400;
        d.height = 100;
        d.default_position = 1;
        d.back_buffer = 1;
        d.root = bar.get();
        d.main_window = 1;
        win = window::create(d);
        app.run_frame_now();
    }
    ~players_fixture() override
    {
        // The bar was given config->appearance, so the bar goes first and the config is released
        // last.
        bar.reset();
        if (win)
            win->close_window();
        config_set::release(config);
    }

    // Both sides start as "Human" with an infinite clock, which shows "--". A null cache builds a
    // bar without logo widgets.
    strong_ref<ui_players> make_bar(logo_cache* c)
    {
        players_params p;
        p.names[0] = "Human";
        p.names[1] = "Human";
        p.clocks[0] = INFINITY;
        p.clocks[1] = INFINITY;
        p.cache = c;
        p.appearance = config->appearance;
        return make_ref<ui_players>(p);
    }

    // A missing label gives "(none)" instead of dereferencing null.
    static std::string text(const strong_ref<label>& l) { return l.get() ? l->text.c_str() : "(none)"; }

    null_window_backend backend;
    app_base app;
    config_set* config = nullptr;
    strong_ref<logo_cache> cache;
    strong_ref<ui_players> bar;
    window* win = nullptr;
};

TEST_F(players_fixture, clocks_count_down_only_while_running_and_stay_at_zero)
{
    EXPECT_EQ(text(bar->clock_labels[0]), "--");
    EXPECT_EQ(text(bar->name_labels[1]), "Human");
    bar->set_clock(0, 61.0);
    bar->set_clock(1, 300.0);
    // 61 s shows as minutes and seconds, "1:01".
    EXPECT_EQ(text(bar->clock_labels[0]), "1:01");
    bar->start_clock(0);
    bar->update(frame_time{1.5, 0});
    // After 1.5 s of running, 59.5 s remain, and under a minute the text gains tenths.
    EXPECT_EQ(text(bar->clock_labels[0]), "0:59.5");
    EXPECT_EQ(text(bar->clock_labels[1]), "5:00");
    bar->stop_clock(0);
    // A stopped clock ignores the passing 10 s.
    bar->update(frame_time{10, 0});
    EXPECT_EQ(text(bar->clock_labels[0]), "0:59.5");
    bar->start_clock(0);
    bar->update(frame_time{100, 0});
    // 59.5 - 100 leaves the value at -40.5, but the text stops at "0:00.0".
    EXPECT_EQ(text(bar->clock_labels[0]), "0:00.0");
    EXPECT_LT(bar->clocks[0], 0);
    bar->set_clock(0, 12.34);
    // 12.34 is shown to one decimal, as "0:12.3".
    EXPECT_EQ(text(bar->clock_labels[0]), "0:12.3");
    // A side without a clock is never counted down.
    bar->set_clock(1, NAN);
    // Starting a NaN clock and running a frame leaves it NaN with the text "--".
    bar->start_clock(1);
    bar->update(frame_time{1, 0});
    EXPECT_TRUE(std::isnan(bar->clocks[1]));
    EXPECT_EQ(text(bar->clock_labels[1]), "--");
}

TEST_F(players_fixture, the_clock_of_the_side_to_move_is_highlighted_when_finite)
{
    uint32_t on = ui_players::highlight_colour(bar->get_theme()->edit);
    EXPECT_EQ(on >> 24, 0xCFu);
    // While both clocks are infinite, no side is highlighted, even the side to move.
    EXPECT_EQ(bar->clock_labels[0]->background, 0u);  // no clock: no highlight
    bar->set_clock(0, 10);
    bar->set_clock(1, 10);
    // Once both clocks are finite, side 0 (the default side to move) gets the highlight.
    EXPECT_EQ(bar->clock_labels[0]->background, on);
    EXPECT_EQ(bar->clock_labels[1]->background, 0u);
    bar->set_side_to_move(1);
    EXPECT_EQ(bar->clock_labels[0]->background, 0u);
    EXPECT_EQ(bar->clock_labels[1]->background, on);
    // Half intensity of black or white in linear light.
    EXPECT_EQ(ui_players::highlight_colour(0xFF000000u) & 0xFFFFFFu, ui_players::highlight_colour(0xFF101010u) & 0xFFFFFFu);
    uint32_t grey = ui_players::highlight_colour(0xFF000000u) & 0xFF;
    EXPECT_GT(grey, 0xB0u);  // 0.5 linear is about 188 in sRGB
    EXPECT_LT(grey, 0xC4u);
}

TEST_F(players_fixture, evaluations_show_two_decimals_in_neutral_good_and_bad_colours)
{
    uint32_t lb = bar->get_theme()->listbox;
    // An eval marked invalid is neutral. Values from -50 to 50 stay neutral, and 51 or -51 leave
    // that band.
    uint32_t neutral = ui_players::eval_colour(player_eval{0, false}, lb);
    EXPECT_EQ(ui_players::eval_colour(player_eval{50, true}, lb), neutral);
    EXPECT_EQ(ui_players::eval_colour(player_eval{-50, true}, lb), neutral);
    uint32_t good = ui_players::eval_colour(player_eval{51, true}, lb);
    uint32_t bad = ui_players::eval_colour(player_eval{-51, true}, lb);
    EXPECT_NE(good, neutral);
    EXPECT_NE(bad, neutral);
    EXPECT_GT((good >> 8) & 255, (good >> 16) & 255);  // greenish
    EXPECT_GT((bad >> 16) & 255, (bad >> 8) & 255);    // reddish

    EXPECT_FALSE(bar->eval_labels[0]->is_visible());
    bar->set_eval(0, player_eval{51, true});
    // set_eval does not touch the hidden label.
    EXPECT_EQ(text(bar->eval_labels[0]), "");  // hidden labels are not refreshed
    // Showing the labels fills them from the stored evals. 51 is in hundredths, so it reads
    // "0.51".
    bar->update_eval_labels(true);
    EXPECT_TRUE(bar->eval_labels[0]->is_visible());
    EXPECT_EQ(text(bar->eval_labels[0]), "0.51");
    EXPECT_EQ(bar->eval_colours[0], good);
    EXPECT_EQ(text(bar->eval_labels[1]), "");
    EXPECT_EQ(bar->eval_colours[1], neutral);
    // Once the labels are visible, set_eval updates them at once: -1234 reads "-12.34".
    bar->set_eval(1, player_eval{-1234, true});
    EXPECT_EQ(text(bar->eval_labels[1]), "-12.34");
    EXPECT_EQ(bar->eval_colours[1], bad);
    bar->set_eval(1, player_eval{0, false});
    EXPECT_EQ(text(bar->eval_labels[1]), "");
    EXPECT_EQ(bar->eval_colours[1], neutral);
    // The eval labels carry a style override with font 1.
    widget_override_info* o = bar->eval_labels[1]->get_style_override();
    ASSERT_NE(o, nullptr);
    EXPECT_EQ(o->font, 1);
}

TEST_F(players_fixture, logos_show_when_enabled_and_either_side_has_one)
{
    // With a cache the logo widgets exist but start hidden.
    ASSERT_NE(bar->logos[0].get(), nullptr);
    EXPECT_FALSE(bar->logos[0]->is_visible());
    config->appearance->show_engine_logos = true;
    bar->update_logos();
    EXPECT_FALSE(bar->logos[0]->is_visible());  // no paths yet
    // set_logo only stores the name, so visibility changes on the next update_logos.
    bar->set_logo(1, "missing-logo.png");
    EXPECT_FALSE(bar->logos[1]->is_visible());  // stored only
    bar->update_logos();
    // Both logos show as soon as either side has a path, and side 0 keeps an empty name.
    EXPECT_TRUE(bar->logos[0]->is_visible());
    EXPECT_TRUE(bar->logos[1]->is_visible());
    EXPECT_EQ(std::string(bar->logos[1]->logo_name.c_str()), "missing-logo.png");
    EXPECT_TRUE(bar->logos[0]->logo_name.is_empty());
    app.run_frame_now();  // a logo that cannot be loaded draws nothing
    config->appearance->show_engine_logos = false;
    bar->update_logos();
    EXPECT_FALSE(bar->logos[1]->is_visible());

    // Without a cache no logo widgets are made, and set_logo and update_logos still run.
    strong_ref<ui_players> bare = make_bar(nullptr);
    bare->arrange();
    EXPECT_EQ(bare->logos[0].get(), nullptr);
    bare->set_logo(0, "x.png");
    bare->update_logos();
}

TEST_F(players_fixture, mirror_copies_names_clocks_evaluations_and_side)
{
    strong_ref<ui_players> copy = make_bar(nullptr);
    copy->arrange();
    copy->update_eval_labels(true);
    bar->set_name(0, "Velkor");
    bar->set_clock(1, 90);
    bar->set_eval(1, player_eval{-75, true});
    bar->set_side_to_move(1);
    bar->start_clock(1);
    bar->set_logo(0, "a.png");
    // mirror copies names, clocks, evals and the side to move, but not the running state of a
    // clock or the logo names.
    copy->mirror(*bar);
    EXPECT_EQ(text(copy->name_labels[0]), "Velkor");
    EXPECT_EQ(text(copy->clock_labels[1]), "1:30");
    EXPECT_EQ(text(copy->clock_labels[0]), "--");
    EXPECT_EQ(text(copy->eval_labels[1]), "-0.75");
    EXPECT_EQ(copy->side_to_move, 1);
    EXPECT_FALSE(copy->clock_running[1]);
    EXPECT_TRUE(copy->logo_names[0].is_empty());
}

TEST(ui_logo, wide_logos_keep_their_aspect_and_tall_ones_fill)
{
    // A 200x100 image in a 100x100 square keeps its 2:1 aspect. It is limited by the width to
    // 100x50 and centred, giving y from 25 to 75.
    rect sq{0, 0, 100, 100};
    rect r = ui_logo::fitted_rect(sq, 200, 100);
    EXPECT_EQ(r.x0, 0);
    EXPECT_EQ(r.x1, 100);
    EXPECT_EQ(r.y0, 25);
    EXPECT_EQ(r.y1, 75);
    // In a 100x20 rect the height limits the image, so the width is 40, centred from 10 + (100 -
    // 40) / 2 = 40 to 80.
    r = ui_logo::fitted_rect(rect{10, 0, 110, 20}, 200, 100);  // limited by the height
    EXPECT_EQ(r.x0, 40);
    EXPECT_EQ(r.x1, 80);
    EXPECT_EQ(r.y0, 0);
    EXPECT_EQ(r.y1, 20);
    // An image taller than wide fills the whole rect instead of keeping its aspect.
    r = ui_logo::fitted_rect(sq, 50, 100);
    EXPECT_EQ(r.y1, 100);
    EXPECT_EQ(r.x1, 100);
}

// A 32-bit BMP of w x h pixels (rows given top first).
std::string write_bmp(const char* name, int32_t w, int32_t h, const std::vector<uint32_t>& top_first)
{
    // If the file cannot be opened, the path is still returned and loading the logo later fails.
    std::string path = testing::TempDir() + name;
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return path;
    // BMP fields are little-endian, so the low byte is written first.
    auto u16 = [&](uint32_t v) { std::fputc(int(v & 255), f), std::fputc(int(v >> 8 & 255), f); };
    auto u32 = [&](uint32_t v) { u16(v & 0xFFFF), u16(v >> 16); };
    // With 4 bytes per pixel every row is a multiple of 4 bytes, so no row padding is written.
    uint32_t data = uint32_t(w * h * 4);
    std::fputs("BM", f);
    // The file header holds the total size (14-byte file header plus 40-byte info header, then the
    // pixels), a reserved zero and the pixel offset 54.
    u32(54 + data), u32(0), u32(54);
    // The info header holds its own size 40, width, a positive height, 1 plane, 32 bits, no
    // compression, the pixel byte count, 2835 pixels per metre each way and no palette.
    u32(40), u32(uint32_t(w)), u32(uint32_t(h)), u16(1), u16(32), u32(0), u32(data), u32(2835), u32(2835), u32(0), u32(0);
    // A positive height means rows are stored bottom first, so the loop starts at the last row.
    // Written low byte first, 0xFFFF0000 lands as blue 00, green 00, red FF, alpha FF.
    for (int32_t y = h - 1; y >= 0; --y)
        for (int32_t x = 0; x < w; ++x)
            u32(top_first[size_t(y * w + x)]);
    std::fclose(f);
    return path;
}

TEST_F(players_fixture, a_wide_logo_is_drawn_centred_at_its_own_aspect)
{
    // Left half red, right half blue, twice as wide as high.
    std::vector<uint32_t> px;
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 8; ++x)
            px.push_back(x < 4 ? 0xFFFF0000u : 0xFF0000FFu);
    std::string path = write_bmp("ui_logo_wide.bmp", 8, 4, px);
    config->appearance->show_engine_logos = true;
    bar->set_logo(0, string(path.c_str()));
    bar->update_logos();
    app.run_frame_now();
    ui_logo* g = bar->logos[0].get();
    ASSERT_TRUE(g->is_visible());
    image shot;
    ASSERT_TRUE(win->repaint_whole_into(shot));
    rect lr = g->m_rect;
    // The fit is computed in the widget's own coordinates, the same way the logo is drawn.
    rect fit = ui_logo::fitted_rect(rect{0, 0, lr.x1 - lr.x0, lr.y1 - lr.y0}, 8, 4);
    ASSERT_GT(fit.y1 - fit.y0, 4);
    // The screen shot is top row first; the widget's rectangle counts y upwards.
    auto at = [&](int32_t x, int32_t y_up) { return shot.at(lr.x0 + x, shot.height - 1 - (lr.y0 + y_up)) & 0xFFFFFFu; };
    int32_t mid = (fit.y0 + fit.y1) / 2;
    // x1 is exclusive, so x0 + 1 and x1 - 2 probe safely inside the red and blue halves on the
    // middle row.
    EXPECT_EQ(at(fit.x0 + 1, mid), 0xFF0000u);
    EXPECT_EQ(at(fit.x1 - 2, mid), 0x0000FFu);
    // Above and below the logo the bar's background stays.
    if (fit.y0 > 1) {
        EXPECT_NE(at(fit.x0 + 1, fit.y0 - 1), 0xFF0000u);
    }
    if (fit.y1 < lr.y1 - lr.y0 - 1) {
        EXPECT_NE(at(fit.x0 + 1, fit.y1 + 1), 0xFF0000u);
    }
    std::remove(path.c_str());
}

}  // namespace
