// orvane-piece-maker: draws the "meridian" piece set from the chess glyphs of DejaVu
// Sans (U+2654 to U+265F) through the framework's TrueType reader, as twelve SVG files.
//
//   orvane-piece-maker FONT OUT_FOLDER
//
// Every piece is a solid body under its lines. The body is the silhouette of the white
// (outline) glyph: its outer contours. A white piece paints the body light and the
// whole outline glyph dark over it; a black piece paints the same body dark and the
// black glyph's inner shapes (every contour but the outer ones, non-zero rule: the
// gaps between its filled parts) light over it. So the board shows nowhere inside a
// piece, and the white and black forms have one silhouette (the font's two knights
// and bishops differ slightly at the edge).
//
// All pieces stand on one baseline in a square view box, centred on the glyphs'
// common advance. The files hold paths only. The output is committed under
// data/pieces/meridian; run this again only to change the design.
#include "framework/core/core_init.h"
#include "framework/graphics/font_face.h"
#include "framework/io/file.h"

#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr int view_size = 1800;        // font units; the glyphs are 1836 wide, 1498 tall
constexpr int baseline = 1650;         // y of the font baseline in the view box
constexpr const char* light = "#f8f8f8";
constexpr const char* dark = "#1c1c1c";
constexpr const char* outline_on_white = "#1c1c1c";
constexpr const char* lines_on_black = "#e8e8e8";

struct piece {
    const char* name;
    int white_code_point;  // the outline glyph; the black one is 6 further
};

const piece pieces[] = {
    {"k", 0x2654}, {"q", 0x2655}, {"r", 0x2656}, {"b", 0x2657}, {"n", 0x2658}, {"p", 0x2659},
};

double signed_area(const tessel::glyph_outline& g, const tessel::glyph_contour& c)
{
    double area = 0;
    for (int32_t i = 0; i < c.point_count; ++i) {
        const tessel::glyph_point& p = g.points[c.first_point + i];
        const tessel::glyph_point& q = g.points[c.first_point + (i + 1) % c.point_count];
        area += double(p.x) * q.y - double(q.x) * p.y;
    }
    return area / 2;
}

// Even-odd test of a point against a contour's polygon of on- and off-curve points;
// enough to tell nesting apart in glyphs whose contours never cross.
bool inside(const tessel::glyph_outline& g, const tessel::glyph_contour& c, double x, double y)
{
    bool in = false;
    for (int32_t i = 0; i < c.point_count; ++i) {
        const tessel::glyph_point& p = g.points[c.first_point + i];
        const tessel::glyph_point& q = g.points[c.first_point + (i + 1) % c.point_count];
        if ((p.y > y) != (q.y > y) && x < p.x + (y - p.y) * double(q.x - p.x) / double(q.y - p.y))
            in = !in;
    }
    return in;
}

// Outer contours: those inside no other contour of the glyph.
std::vector<bool> outer_contours(const tessel::glyph_outline& g)
{
    std::vector<bool> outer(size_t(g.contours.count), true);
    for (int32_t a = 0; a < g.contours.count; ++a) {
        const tessel::glyph_point& p = g.points[g.contours[a].first_point];
        for (int32_t b = 0; b < g.contours.count; ++b)
            if (a != b && std::abs(signed_area(g, g.contours[b])) > std::abs(signed_area(g, g.contours[a])) &&
                inside(g, g.contours[b], p.x + 0.25, p.y + 0.25))
                outer[size_t(a)] = false;
    }
    return outer;
}

struct path_writer {
    std::string d;
    int offset_x = 0;

    void number(double v)
    {
        char buffer[32];
        std::snprintf(buffer, sizeof buffer, "%g", v);
        if (!d.empty() && d.back() != ' ' && (std::isdigit(uint8_t(d.back())) || d.back() == '.') && v >= 0)
            d += ' ';
        d += buffer;
    }
    void point(double x, double y)
    {
        number(x + offset_x);
        number(baseline - y);
    }

    // One TrueType contour: on-curve points joined by lines, off-curve points as
    // quadratic controls with the implied on-curve point between two controls.
    void contour(const tessel::glyph_outline& g, const tessel::glyph_contour& c)
    {
        const int32_t n = c.point_count;
        if (n < 2)
            return;
        auto px = [&](int32_t i) { return double(g.points[c.first_point + (i % n)].x); };
        auto py = [&](int32_t i) { return double(g.points[c.first_point + (i % n)].y); };
        auto on = [&](int32_t i) { return g.on_curve[c.first_point + (i % n)] != 0; };
        int32_t start = 0;
        while (start < n && !on(start))
            ++start;
        double sx, sy;
        if (start == n) {  // all controls: start between the first two
            start = 0;
            sx = (px(0) + px(1)) / 2;
            sy = (py(0) + py(1)) / 2;
        } else {
            sx = px(start);
            sy = py(start);
        }
        d += 'M';
        point(sx, sy);
        for (int32_t k = 1; k <= n; ++k) {
            const int32_t i = start + k;
            if (on(i)) {
                d += 'L';
                point(px(i), py(i));
                continue;
            }
            const double cx = px(i), cy = py(i);
            double ex, ey;
            if (on(i + 1) || k == n) {
                ex = on(i + 1) ? px(i + 1) : sx;
                ey = on(i + 1) ? py(i + 1) : sy;
                if (on(i + 1))
                    ++k;
            } else {
                ex = (cx + px(i + 1)) / 2;
                ey = (cy + py(i + 1)) / 2;
            }
            d += 'Q';
            point(cx, cy);
            point(ex, ey);
        }
        d += 'Z';
    }
};

std::string path_of(const tessel::glyph_outline& g, int offset_x, bool want_outer, bool want_inner)
{
    const std::vector<bool> outer = outer_contours(g);
    path_writer w;
    w.offset_x = offset_x;
    for (int32_t c = 0; c < g.contours.count; ++c)
        if (outer[size_t(c)] ? want_outer : want_inner)
            w.contour(g, g.contours[c]);
    return w.d;
}

bool write_piece(const std::string& file_name, const std::string& body, const char* body_fill,
                 const std::string& lines, const char* lines_fill)
{
    std::FILE* f = std::fopen(file_name.c_str(), "wb");
    if (!f)
        return false;
    std::fprintf(f,
                 "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"%d\" height=\"%d\" viewBox=\"0 0 %d %d\">\n"
                 "<path fill=\"%s\" d=\"%s\"/>\n"
                 "<path fill=\"%s\" d=\"%s\"/>\n"
                 "</svg>\n",
                 view_size / 40, view_size / 40, view_size, view_size, body_fill, body.c_str(), lines_fill,
                 lines.c_str());
    return std::fclose(f) == 0;
}

// Writes the twelve pieces from the face; 0 on success.
int make_pieces(const tessel::font_face& face, const std::string& folder)
{
    int status = 0;
    for (const piece& p : pieces) {
        const tessel::glyph_outline* white = face.glyph(face.glyph_index(p.white_code_point));
        const tessel::glyph_outline* black = face.glyph(face.glyph_index(p.white_code_point + 6));
        if (!white || !black || white->contours.count == 0 || black->contours.count == 0) {
            std::fprintf(stderr, "orvane-piece-maker: the font lacks U+%04X or U+%04X\n", p.white_code_point,
                         p.white_code_point + 6);
            status = 1;
            continue;
        }
        // The glyphs share their advance: one offset centres both.
        const int offset = view_size / 2 - white->advance / 2;
        if (!write_piece(folder + "/w" + p.name + ".svg", path_of(*white, offset, true, false), light,
                         path_of(*white, offset, true, true), outline_on_white) ||
            !write_piece(folder + "/b" + p.name + ".svg", path_of(*white, offset, true, false), dark,
                         path_of(*black, offset, false, true), lines_on_black)) {
            std::fprintf(stderr, "orvane-piece-maker: cannot write into %s\n", folder.c_str());
            status = 1;
        }
    }
    return status;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: orvane-piece-maker FONT OUT_FOLDER\n");
        return 2;
    }
    tessel::core_init();
    int status = 1;
    {
        tessel::file source;
        tessel::strong_ref<tessel::font_face> face = tessel::make_ref<tessel::font_face>();
        if (source.open(tessel::string(argv[1]), tessel::file_read, 7) && face->load(source))
            status = make_pieces(*face, argv[2]);
        else
            std::fprintf(stderr, "orvane-piece-maker: cannot read the font %s\n", argv[1]);
    }
    tessel::core_shutdown();
    return status;
}
