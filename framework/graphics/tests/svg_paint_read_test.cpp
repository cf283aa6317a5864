/*
 * Tests the reading of SVG paint values and gradients. Single values go straight through
 * svg_read_paint on a lexer. Full documents go through parse_svg, which fills the document's
 * shapes, gradients, stops and ramps. Error cases capture the log and search it for a message
 * fragment. In the other cases the capture only keeps messages out of the test output. Colours are
 * compared as 32-bit words with alpha in the top byte.
 */
#include "framework/graphics/svg_paint_read.h"

#include "framework/graphics/svg_document.h"
#include "framework/graphics/svg_path.h"
#include "framework/graphics/tests/log_capture.h"
#include "framework/graphics/tests/svg_fixture.h"

#include <gtest/gtest.h>

namespace tessel {
namespace {

TEST(svg_colour, paints_read)
{
    log_capture log;
    // Kind 1 is a colour, 0 is none and 2 is the current colour, whose value reads as opaque black
    // here.
    const struct {
        const char* text;
        int32_t kind;
        uint32_t value;
    } cases[] = {
        {"#f00", 1, 0xFFFF0000u},
        {"#F00", 1, 0xFFFF0000u},
        {"#ff0000", 1, 0xFFFF0000u},
        {"#FF0000FF", 1, 0xFFFF0000u},
        {"#f008", 1, 0x88FF0000u},
        {"#ff00", 1, 0x00FFFF00u},
        {"  \t#0000ff", 1, 0xFF0000FFu},
        {"rgb(100%, 0%, 0%)", 1, 0xFFFF0000u},
        {"rgb(255 128 0)", 1, 0xFFFF8000u},
        {"rgb(0 0 0 / 50%)", 1, 0x80000000u},
        {"rgb(0 0 0 / 0.5)", 1, 0x01000000u},
        {"rgb(300, -4, 0)", 1, 0xFFFF0000u},
        {"Red", 1, 0xFFFF0000u},
        {"RED", 1, 0xFFFF0000u},
        {"grey", 1, 0xFF808080u},
        {"lightgoldenrodyellow", 1, 0xFFFAFAD2u},
        {"none", 0, 0},
        {"currentColor", 2, 0xFF000000u},
    };
    svg_document doc;
    // Three- and four-digit hex repeats each digit. A trailing alpha in #rrggbbaa lands in the top
    // byte. Leading whitespace is skipped. rgb() takes commas or spaces, and 300 and -4 clamp to
    // 255 and 0. Named colours ignore case.
    for (const auto& c : cases) {
        svg_value_lexer v(c.text, 7);
        svg_paint paint;
        ASSERT_TRUE(svg_read_paint(doc, v.lx, paint)) << c.text;
        EXPECT_EQ(paint.kind, c.kind) << c.text;
        EXPECT_EQ(paint.value, c.value) << c.text;
    }
}

// These inputs must fail and leave a log line. The line position ends with an empty file name
// because the lexer is built without one.
TEST(svg_colour, refused_paints)
{
    const struct {
        const char* text;
        const char* message;
    } cases[] = {
        {"#12345", "invalid hex color"},
        {"#", "invalid hex color"},
        {"CurrentColor", "unknown color name: CurrentColor (line 1 in file )"},
        {"transparent", "unknown color name: transparent"},
        {"rgba(0,0,0,1)", "unknown color name: rgba"},
        {"5", "expected an identifier"},
        {"rgb(1, 2)", "expected a number"},
    };
    svg_document doc;
    for (const auto& c : cases) {
        log_capture log;
        svg_value_lexer v(c.text, 7);
        svg_paint paint;
        EXPECT_FALSE(svg_read_paint(doc, v.lx, paint)) << c.text;
        EXPECT_NE(log.text().find(c.message), std::string::npos) << c.text << ": " << log.text();
    }
}

TEST(svg_colour, hex_colour_ends_at_a_semicolon_in_a_style)
{
    log_capture log;
    svg_document doc;
    // The semicolon in a style ends the hex digits, so the stroke declaration after it is still
    // read.
    ASSERT_TRUE(parse_svg(doc, "<svg><path style='fill:#ff0000;stroke:blue' d='M0 0'/></svg>"));
    ASSERT_EQ(doc.shapes.count, 1);
    EXPECT_EQ(doc.shapes[0].fill.value, 0xFFFF0000u);
    EXPECT_EQ(doc.shapes[0].stroke.value, 0xFF0000FFu);
}

TEST(svg_gradient, geometry_inheritance_and_stops)
{
    log_capture log;
    svg_document doc;
    // The fill refers to a gradient that is declared later. The radial gradient's focus lies
    // outside its circle. "late" inherits from "base" through xlink:href. The last stop has an
    // offset over 100% and sets its colour in a style.
    ASSERT_TRUE(parse_svg(doc, R"svg(<svg>
      <path fill="url(#late)" d="M0 0"/>
      <radialGradient id="r" cx="10" r="5" fx="30"/>
      <linearGradient id="base" x2="100" spreadMethod="reflect"><stop offset="0.8" stop-color="#00f"/>
        <stop offset="0.2" stop-color="red" stop-opacity="0.5"/></linearGradient>
      <linearGradient id="late" x1="7" xlink:href="#base"/>
      <linearGradient id="clamped"><stop offset="150%" style="stop-color: lime; stop-opacity: 50%"/></linearGradient>
      </svg>)svg"));
    ASSERT_EQ(doc.gradients.count, 4);
    EXPECT_EQ(doc.shapes[0].fill.kind, svg_paint_gradient);
    // The forward reference resolves to index 2, the position of "late" in declaration order.
    EXPECT_EQ(doc.shapes[0].fill.value, 2u);

    const svg_gradient& r = doc.gradients[0];
    EXPECT_EQ(r.kind, 2);
    // The focus at x 30 lies beyond the circle centred at 10 with radius 5, so it is moved to 10 +
    // 5 = 15 on the circle. fy defaults to 0.
    EXPECT_DOUBLE_EQ(r.c2, 15);  // the focus is pulled onto the circle
    EXPECT_DOUBLE_EQ(r.c3, 0);

    // x1 comes from "late" itself. x2 and the reflect spread (1) are inherited from "base".
    const svg_gradient& late = doc.gradients[2];
    EXPECT_EQ(late.c0, 7);
    EXPECT_EQ(late.c2, 100);
    EXPECT_EQ(late.spread, 1);
    EXPECT_EQ(late.first_stop, doc.gradients[1].first_stop);  // shares the stops
    EXPECT_EQ(late.end_stop, doc.gradients[1].end_stop);

    // Stops are kept sorted by offset, so 0.2 comes first even though it is written second. An
    // opacity of 0.5 gives alpha 0x80.
    const svg_stop* s = &doc.stops[doc.gradients[1].first_stop];
    EXPECT_EQ(s[0].offset, 0.2);
    EXPECT_EQ(s[0].colour, 0x80FF0000u);
    EXPECT_EQ(s[1].offset, 0.8);

    // An offset of 150% clamps to 1.0. A style stop-opacity of 50% gives alpha 0x80 on lime.
    const svg_gradient& clamped = doc.gradients[3];
    ASSERT_EQ(clamped.end_stop - clamped.first_stop, 1);
    EXPECT_EQ(doc.stops[clamped.first_stop].offset, 1.0);
    EXPECT_EQ(doc.stops[clamped.first_stop].colour, 0x8000FF00u);
}

TEST(svg_gradient, ramps)
{
    log_capture log;
    svg_document doc;
    ASSERT_TRUE(parse_svg(doc, R"svg(<svg><linearGradient id="none"/>
      <linearGradient id="one"><stop offset="0.5" stop-color="#123456"/></linearGradient>
      <linearGradient id="two"><stop offset="0" stop-color="#000"/><stop offset="1" stop-color="#fff" stop-opacity="0"/>
      </linearGradient></svg>)svg"));
    // Each gradient gets a 256-entry ramp. With no stops every entry is opaque black. A single
    // stop fills all entries with its colour.
    ASSERT_EQ(doc.ramps.count, 3);
    for (int i = 0; i < 256; ++i) {
        EXPECT_EQ(doc.ramps[0].colours[i], 0xFF000000u);
        EXPECT_EQ(doc.ramps[1].colours[i], 0xFF123456u);
    }
    EXPECT_EQ(doc.ramps[2].colours[0], 0xFF000000u);
    EXPECT_EQ(doc.ramps[2].colours[255], 0x00FFFFFFu);
    // Entry 51 is t = 51 / 255 = 0.2. Alpha falls from 255 to 255 × 0.8 = 204 = 0xCC. Each colour
    // channel rises on its own to 0.2 × 255 = 51 = 0x33.
    EXPECT_EQ(doc.ramps[2].colours[51], 0xCC333333u);  // t = 0.2, each channel by itself
}

TEST(svg_gradient, failures)
{
    const struct {
        const char* text;
        const char* message;
        // loads is true where the document still parses and only a warning is logged. Such
        // warnings come from a missing reference or href, or a stop using currentColor.
        bool loads;
    } cases[] = {
        {"<svg><path fill='url(#missing)' d='M0 0'/></svg>", "gradient ref not found: missing", true},
        {"<svg><linearGradient id='a' href='#b'/></svg>", "unknown gradient xlink: #b", true},
        {"<svg><stop offset='0'/></svg>", "no recent gradient for stop", false},
        {"<svg><linearGradient x1='1'/></svg>", "linear gradient without id", false},
        {"<svg><radialGradient id=''/></svg>", "radial gradient without id", false},
        {"<svg><linearGradient id='a' spreadMethod='wrap'/></svg>", "unknown spread method: wrap", false},
        {"<svg><linearGradient id='a' gradientUnits='5'/></svg>", "expected identifier", false},
        {"<svg><linearGradient id='a' gradientUnits='pixels'/></svg>", "unknown gradient units: pixels", false},
        {"<svg><linearGradient id='a'><stop stop-color='currentColor'/></linearGradient></svg>",
         "stop color cannot use refs", true},
        {"<svg><path fill-rule='odd' d='M0 0'/></svg>", "unknown fill rule: odd", false},
        {"<svg><path fill-rule='1' d='M0 0'/></svg>", "identifier expected", false},
    };
    for (const auto& c : cases) {
        log_capture log;
        svg_document doc;
        // Even the cases that load are expected to log their message. Note that the two identifier
        // messages are worded differently.
        EXPECT_EQ(parse_svg(doc, c.text), c.loads) << c.text;
        EXPECT_NE(log.text().find(c.message), std::string::npos) << c.text << ": " << log.text();
    }
}

}  // namespace
}  // namespace tessel
