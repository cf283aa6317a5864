// Rasteriser frame benchmarks; the time per iteration is the time per frame, drawn on
// one thread. Arguments give the oversampling (16 is the default quality, 4 the low
// one) and, for text, the sub-pixel form.
//  - rounded_rects: a 1920 x 1080 target with 1,000 rounded rectangles of widget sizes
//    (buttons, frames, list rows) at fractional positions, filled in translucent and
//    opaque colours, as one frame of the user interface paints them; the stroked
//    variant adds a 1 pixel border to each.
//  - text: 5,000 glyphs of 14 pixels in 100 lines of Noto Sans (Debian
//    fonts-noto-core), grayscale or sub-pixel.
//    Glyphs drawn again at a fractional x they were drawn at before are painted from
//    kept coverage, so from the second frame on this measures repeated frames;
//    text_new_positions moves the text by a new fraction of a pixel every frame.
//    text_centred draws the lines at the fraction of y that text centred in a widget's
//    box comes at (the same every frame), text_new_rows moves them down by a new
//    fraction of a pixel every frame.
//  - frame: the rectangles and the text together, the whole frame.
//  - chess_board: 64 squares of 100 pixels in two colours and the 32 pieces of the
//    starting position drawn from SVG through the canvas.
// Placements come from a fixed seed, so runs compare.
#include "bench/bench_files.h"
#include "framework/core/memory_stream.h"
#include "framework/core/text_ref.h"
#include "framework/graphics/canvas.h"
#include "framework/graphics/colour_tables.h"
#include "framework/graphics/font_face.h"
#include "framework/graphics/glyph_run_options.h"
#include "framework/graphics/image.h"
#include "framework/graphics/rasteriser.h"
#include "framework/graphics/svg_document.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

using namespace tessel;

namespace {

struct rounded {
    double x, y, w, h, radius;
    uint32_t colour;
};

std::vector<rounded> make_rects()
{
    uint64_t state = 0x9E3779B97F4A7C15ull;
    auto next = [&](double lo, double hi) {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        return lo + (hi - lo) * double(state >> 11) / double(1ull << 53);
    };
    std::vector<rounded> scene;
    for (int i = 0; i < 1000; ++i) {
        double w = next(24, 160), h = next(16, 48);
        uint32_t alpha = i % 4 == 0 ? 0x80u : 0xFFu;
        scene.push_back({next(0, 1920 - w), next(0, 1080 - h), w, h, next(2, 8),
                         alpha << 24 | uint32_t(next(0, 0xFFFFFF))});
    }
    return scene;
}

rasteriser_options with_oversampling(int64_t oversampling)
{
    rasteriser_options options;
    options.oversampling = int32_t(oversampling);
    return options;
}

// Everything one frame draws into a 1920 x 1080 target.
struct frame_scene {
    image target;
    target_view view;
    paint_state paint;
    rasteriser r;
    std::vector<rounded> rects = make_rects();
    font_face face;
    bool font_loaded = false;

    explicit frame_scene(int64_t oversampling) : r(1920, 1080, with_oversampling(oversampling))
    {
        build_colour_tables();
        uint32_t background = 0xFFF0F0F0u;
        target.resize(1920, 1080, background);
        view.target = &target;
        std::vector<uint8_t> bytes =
            bench_load("ORVANE_BENCH_FONTS", "/usr/share/fonts/truetype/noto", "NotoSans-Regular.ttf");
        memory_stream source(bytes.data(), int32_t(bytes.size()));
        font_loaded = !bytes.empty() && face.load(source);
    }

    void draw_rects(bool stroke)
    {
        for (const rounded& s : rects) {
            paint.value = s.colour;
            r.begin_path();
            r.add_rounded_rect({s.x, s.y}, {s.w, s.h}, {s.radius, s.radius}, 0);
            r.fill_path_solid(view, paint, fill_rule_non_zero);
            if (stroke) {
                paint.value = 0xFFC0C0C0u;
                r.stroke_path_solid(view, paint, 1);
            }
        }
    }

    // Line i moves right by (first + i) x step pixels (snapping off unless step is 0).
    void draw_text(bool subpixel, int64_t first = 0, double step = 0, double y_step = 0, double y_fraction = 0)
    {
        paint.value = 0xFF101010u;
        glyph_run_options options;
        options.size_x = options.size_y = 14;
        options.snap = step == 0 && y_step == 0 && y_fraction == 0;
        options.subpixel = subpixel;
        const char* line = "The quick brown fox jumps over the lazy dog 1.e4 e5";  // 50 glyphs
        for (int32_t i = 0; i < 100; ++i) {
            double shift = double((first + i) % 131072) * step;
            double shift_y = double((first + i) % 131072) * y_step + y_fraction;
            point2 origin{double(20 + (i % 4) * 470) + shift, double(20 + (i / 4) * 40) + shift_y};
            if (subpixel)
                r.fill_text_subpixel(face, text_ref::from_chars(line, -1), origin, options, view, paint);
            else
                r.fill_text_grayscale(face, text_ref::from_chars(line, -1), origin, options, view, paint);
        }
    }
};

void rounded_rects(benchmark::State& state)
{
    frame_scene scene(state.range(0));
    for (auto _ : state) {
        scene.draw_rects(false);
        benchmark::DoNotOptimize(scene.target.pixels);
    }
}

void rounded_rects_stroked(benchmark::State& state)
{
    frame_scene scene(state.range(0));
    for (auto _ : state) {
        scene.draw_rects(true);
        benchmark::DoNotOptimize(scene.target.pixels);
    }
}

// Text frame after frame, state.range(0) subpixel, state.range(1) the scene's size
// argument. With `new_lines` each frame starts 100 lines further on, so its glyphs
// come at positions never drawn before (by fractions `step` across or `y_step` down);
// `y_fraction` moves all text by that part of a pixel down; `with_rects` draws the
// scene's rectangles first (a whole frame).
void text_frames(benchmark::State& state, bool new_lines, double step, double y_step, double y_fraction,
                 bool with_rects)
{
    frame_scene scene(state.range(1));
    if (!scene.font_loaded) {
        state.SkipWithError("NotoSans-Regular.ttf not found");
        return;
    }
    int64_t lines = new_lines ? 1 : 0;
    for (auto _ : state) {
        if (with_rects)
            scene.draw_rects(false);
        scene.draw_text(state.range(0) != 0, lines, step, y_step, y_fraction);
        if (new_lines)
            lines += 100;
        benchmark::DoNotOptimize(scene.target.pixels);
    }
}

void text(benchmark::State& state) { text_frames(state, false, 0, 0, 0, false); }
// As while scrolling by fractions of a pixel: no glyph is painted from kept coverage.
void text_new_positions(benchmark::State& state) { text_frames(state, true, 1.0 / 131072, 0, 0, false); }
void text_centred(benchmark::State& state) { text_frames(state, false, 0, 0, 0.3754, false); }
void text_new_rows(benchmark::State& state) { text_frames(state, true, 0, 1.0 / 131072, 0, false); }
void frame(benchmark::State& state) { text_frames(state, false, 0, 0, 0, true); }

// Six simple pieces on a 45 x 45 view box: filled outlines of lines, arcs and curves
// with a stroked border, in the manner of the piece sets the program ships. FILL and
// LINE are replaced by the side's colours.
const char* const piece_svgs[6] = {
    // king
    R"svg(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 45 45"><g fill="FILL" stroke="LINE" stroke-width="1.5" stroke-linejoin="round">
<path d="M22.5 11.6V6M20 8h5" fill="none"/>
<path d="M22.5 25s4.5-7.5 3-10.5c0 0-1-2.5-3-2.5s-3 2.5-3 2.5c-1.5 3 3 10.5 3 10.5"/>
<path d="M12.5 37c5.5 3.5 14.5 3.5 20 0v-7s9-4.5 6-10.5c-4-6.5-13.5-3.5-16 4V27v-3.5c-2.5-7.5-12-10.5-16-4-3 6 6 10.5 6 10.5v7"/>
<path d="M12.5 30c5.5-3 14.5-3 20 0M12.5 33.5c5.5-3 14.5-3 20 0M12.5 37c5.5-3 14.5-3 20 0" fill="none"/></g></svg>)svg",
    // queen
    R"svg(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 45 45"><g fill="FILL" stroke="LINE" stroke-width="1.5" stroke-linejoin="round">
<path d="M9 26c8.5-1.5 21-1.5 27 0l2.5-12.5L31 25l-.3-14.1-5.2 13.6-3-14.5-3 14.5-5.2-13.6L14 25 6.5 13.5 9 26z"/>
<path d="M9 26c0 2 1.5 2 2.5 4 1 1.5 1 1 .5 3.5-1.5 1-1.5 2.5-1.5 2.5-1.5 1.5.5 2.5.5 2.5 6.5 1 16.5 1 23 0 0 0 1.5-1 0-2.5 0 0 .5-1.5-1-2.5-.5-2.5-.5-2 .5-3.5 1-2 2.5-2 2.5-4-8.5-1.5-18.5-1.5-27 0z"/>
<circle cx="6" cy="12" r="2"/><circle cx="14" cy="9" r="2"/><circle cx="22.5" cy="8" r="2"/><circle cx="31" cy="9" r="2"/><circle cx="39" cy="12" r="2"/>
<path d="M11.5 30c3.5-1 18.5-1 22 0M12 33.5c6-1 15-1 21 0" fill="none"/></g></svg>)svg",
    // rook
    R"svg(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 45 45"><g fill="FILL" stroke="LINE" stroke-width="1.5" stroke-linejoin="round">
<path d="M9 39h27v-3H9v3zM12 36v-4h21v4H12zM11 14V9h4v2h5V9h5v2h5V9h4v5"/>
<path d="M34 14l-3 3H14l-3-3"/><path d="M31 17v12.5H14V17"/><path d="M31 29.5l1.5 2.5h-20l1.5-2.5"/>
<path d="M11 14h23" fill="none" stroke-linejoin="miter"/></g></svg>)svg",
    // bishop
    R"svg(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 45 45"><g fill="FILL" stroke="LINE" stroke-width="1.5" stroke-linejoin="round">
<path d="M9 36c3.4-1 10.1.4 13.5-2 3.4 2.4 10.1 1 13.5 2 0 0 1.6.5 3 2-.7 1-1.6 1-3 .5-3.4-1-10.1.5-13.5-1-3.4 1.5-10.1 0-13.5 1-1.4.5-2.3.5-3-.5 1.4-2 3-2 3-2z"/>
<path d="M15 32c2.5 2.5 12.5 2.5 15 0 .5-1.5 0-2 0-2 0-2.5-2.5-4-2.5-4 5.5-1.5 6-11.5-5-15.5-11 4-10.5 14-5 15.5 0 0-2.5 1.5-2.5 4 0 0-.5.5 0 2z"/>
<circle cx="22.5" cy="8" r="2.5"/>
<path d="M17.5 26h10M15 30h15m-7.5-14.5v5M20 18h5" fill="none"/></g></svg>)svg",
    // knight
    R"svg(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 45 45"><g fill="FILL" stroke="LINE" stroke-width="1.5" stroke-linejoin="round">
<path d="M22 10c10.5 1 16.5 8 16 29H15c0-9 10-6.5 8-21"/>
<path d="M24 18c.4 2.9-5.5 7.4-8 9-3 2-2.8 4.3-5 4-1-.9 1.4-3 0-3-1 0 .2 1.2-1 2-1 0-4 1-4-4 0-2 6-12 6-12s1.9-1.9 2-3.5c-.7-1-.5-2-.5-3 1-1 3 2.5 3 2.5h2s.8-2 2.5-3c1 0 1 3 1 3"/>
<circle cx="9" cy="25.5" r=".5"/><ellipse cx="14.5" cy="15.5" rx=".5" ry="1.5" transform="rotate(30 14.5 15.5)"/></g></svg>)svg",
    // pawn
    R"svg(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 45 45"><g fill="FILL" stroke="LINE" stroke-width="1.5" stroke-linecap="round">
<path d="M22.5 9c-2.2 0-4 1.8-4 4 0 .9.3 1.7.8 2.4C17.3 16.5 16 18.6 16 21c0 2 .9 3.8 2.3 5-3 1-7.3 5.4-7.3 13.5h23c0-8.1-4.3-12.5-7.3-13.5 1.4-1.2 2.3-3 2.3-5 0-2.4-1.3-4.5-3.3-5.6.5-.7.8-1.5.8-2.4 0-2.2-1.8-4-4-4z"/></g></svg>)svg",
};

void chess_board(benchmark::State& state)
{
    build_colour_tables();
    constexpr int32_t square = 100, side = 8 * square;
    svg_document pieces[2][6];
    for (int32_t colour = 0; colour < 2; ++colour) {
        for (int32_t kind = 0; kind < 6; ++kind) {
            std::string text = piece_svgs[kind];
            auto replace = [&](const std::string& from, const std::string& to) {
                for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
                    text.replace(at, from.size(), to);
            };
            replace("FILL", colour == 0 ? "#fff" : "#000");
            replace("LINE", colour == 0 ? "#000" : "#fff");
            memory_stream source(reinterpret_cast<const uint8_t*>(text.data()), int32_t(text.size()));
            if (!pieces[colour][kind].parse(source, string("piece.svg"))) {
                state.SkipWithError("a piece picture does not parse");
                return;
            }
        }
    }
    image target;
    uint32_t background = 0xFF000000u;
    target.resize(side, side, background);
    image view = bottom_up_view(target);
    canvas c(side, side, with_oversampling(state.range(0)));
    c.set_target(&view);
    // The starting position by files: rook, knight, bishop, queen, king, bishop, knight,
    // rook (kinds 2, 4, 3, 1, 0, 3, 4, 2), pawns (5) on the second and seventh ranks.
    const int32_t back_rank[8] = {2, 4, 3, 1, 0, 3, 4, 2};
    for (auto _ : state) {
        rasteriser& r = c.main_rasteriser();
        for (int32_t rank = 0; rank < 8; ++rank) {
            for (int32_t file = 0; file < 8; ++file) {
                c.paint().value = (rank + file) % 2 ? 0xFFF0D9B5u : 0xFFB58863u;
                r.begin_path();
                r.add_rounded_rect({double(file * square), double(rank * square)}, {square, square}, {0, 0}, 0);
                r.fill_path_solid(c.target(), c.paint(), fill_rule_non_zero);
            }
        }
        for (int32_t rank : {0, 1, 6, 7}) {
            for (int32_t file = 0; file < 8; ++file) {
                int32_t kind = rank == 1 || rank == 6 ? 5 : back_rank[file];
                const svg_document& piece = pieces[rank < 2 ? 0 : 1][kind];
                matrix3 place = svg_view_box_matrix(piece, square, square) *
                                matrix3::translation(double(file * square), double(rank * square));
                c.draw_svg(piece, place);
            }
        }
        benchmark::DoNotOptimize(target.pixels);
    }
}

}  // namespace

BENCHMARK(rounded_rects)->Arg(16)->Arg(4)->Unit(benchmark::kMillisecond);
BENCHMARK(rounded_rects_stroked)->Arg(16)->Arg(4)->Unit(benchmark::kMillisecond);
BENCHMARK(text)->Args({0, 16})->Args({1, 16})->Args({0, 4})->Args({1, 4})->Unit(benchmark::kMillisecond);
BENCHMARK(text_new_positions)->Args({0, 16})->Args({1, 16})->Unit(benchmark::kMillisecond);
BENCHMARK(text_centred)->Args({0, 16})->Args({1, 16})->Unit(benchmark::kMillisecond);
BENCHMARK(text_new_rows)->Args({0, 16})->Args({1, 16})->Unit(benchmark::kMillisecond);
BENCHMARK(frame)->Args({0, 16})->Args({1, 16})->Args({0, 4})->Args({1, 4})->Unit(benchmark::kMillisecond);
BENCHMARK(chess_board)->Arg(16)->Arg(4)->Unit(benchmark::kMillisecond);
