// orvane-check commands of the program's data archives:
//
//   data-verify ARCHIVE                 every member of "gui_data.zip" read with the reader
//                                       the program uses for it
//   data-verify --bundle BUNDLE [--programs DIR]
//                                       the default configuration "bundle_config.dat";
//                                       with --programs, each engine command must name a
//                                       program in DIR
//   data-read ARCHIVE [--repeat N]      every member read by name through the virtual
//                                       file system, the archive mounted as the program
//                                       mounts it, each checked against its CRC-32
//
// data-verify prints "ok KIND NAME" per good member, "bad NAME: REASON" per bad one,
// then "members N"; it exits 1 when anything was bad (a missing member included).
#include "chess/indexed_file.h"
#include "framework/audio/sample_format.h"
#include "framework/audio/wave_file.h"
#include "chess/pgn_game.h"
#include "framework/core/clock.h"
#include "framework/core/core_init.h"
#include "framework/core/crc32.h"
#include "framework/core/json_value.h"
#include "framework/core/lexer.h"
#include "framework/core/logger.h"
#include "framework/core/memory_stream.h"
#include "framework/core/text_encoding.h"
#include "framework/graphics/canvas.h"
#include "framework/graphics/colour_tables.h"
#include "framework/graphics/font_face.h"
#include "framework/graphics/image.h"
#include "framework/graphics/svg_document.h"
#include "framework/io/container_format.h"
#include "framework/io/file.h"
#include "framework/io/inflate_stream.h"
#include "framework/io/vfs.h"
#include "framework/io/zip_archive.h"
#include "framework/ui/theme.h"
#include "tests/check/check.h"
#include "tests/check/stderr_log.h"
#include "tests/check/chess_tables_once.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

using namespace tessel;

namespace check_data {

// Members the program opens by these names; each must be in the archive.
const char* const required_members[] = {
    "fonts/notosans/NotoSans-Regular.ttf",
    "fonts/notosans/NotoSans-Bold.ttf",
    "fonts/notosans_mono/NotoSansMono-Regular.ttf",
    "fonts/notosans_mono/NotoSansMono-Bold.ttf",
    "sounds/move.wav",
    "sounds/capture.wav",
    "pieces/meridian/wp.svg", "pieces/meridian/wn.svg", "pieces/meridian/wb.svg",
    "pieces/meridian/wr.svg", "pieces/meridian/wq.svg", "pieces/meridian/wk.svg",
    "pieces/meridian/bp.svg", "pieces/meridian/bn.svg", "pieces/meridian/bb.svg",
    "pieces/meridian/br.svg", "pieces/meridian/bq.svg", "pieces/meridian/bk.svg",
    "theme_board/default.json5",
    "lang/english.txt",
    "eco_codes/eco_codes.pgn",
    "help/help.txt",
    "licenses/README.txt",
};

// Upper bound, 64 << 20 = 67108864 bytes, on a member's uncompressed size; read_member refuses
// anything larger before it allocates, so a directory entry claiming a huge size never sizes the
// buffer.
constexpr int32_t max_member_size = 64 << 20;  // the archive is outside input to this command
// check_piece refuses a piece whose byte count is at least this, so a member of exactly 16384
// bytes is refused too.
constexpr int32_t max_piece_size = 16 * 1024;
// Pieces are drawn at 64 by 64 pixels; the "draws almost nothing" floor is then 64 * 64 / 16 = 256
// fully covered pixels.
constexpr int32_t piece_render_size = 64;
// Counted in bytes, not characters, so each byte of a multi-byte UTF-8 sequence counts toward the
// limit.
constexpr size_t max_help_line = 110;

// Reader messages go to stderr, one line each, so a "bad" line can be traced.
using check::stderr_log;

// Sets up the framework for one command and tears it down in reverse order: core, then drawing,
// then the stderr callback, undone last-first in the destructor; both commands create one before
// any archive is read.
struct session {
    stderr_log sink{4};
    log_callback callback;
    session()
    {
        core_init();
        draw_init();
        // The sink is declared before the callback, so it is built first and destroyed last, after
        // the destructor body has removed the callback.
        callback.bind_method<&stderr_log::receive>(&sink);
        logger::instance()->add_callback(callback);
    }
    ~session()
    {
        logger::instance()->remove_callback(callback);
        draw_shutdown();
        core_shutdown();
    }
};

// The length test comes first so that s.size() - n cannot wrap round when the suffix is longer
// than the string.
bool ends_with(const std::string& s, const char* suffix)
{
    size_t n = std::strlen(suffix);
    return s.size() >= n && s.compare(s.size() - n, n, suffix) == 0;
}

// rfind starting at position 0 can only report a match at 0, so this is a prefix test that never
// scans the rest of the string.
bool starts_with(const std::string& s, const char* prefix) { return s.rfind(prefix, 0) == 0; }

// A member's bytes, read whole (bounded) and checked against its CRC-32.
bool read_member(zip_archive& archive, const zip_entry& e, std::vector<uint8_t>& out, std::string& why)
{
    // Checked against the directory's size before anything is opened or allocated.
    if (e.uncompressed_size > uint64_t(max_member_size)) {
        why = "larger than the checker reads";
        return false;
    }
    strong_ref<stream> member(archive.open_member(e.name, nullptr));  // nobody holds a new member yet
    if (!member) {
        why = "cannot be opened (method, flags or local header)";
        return false;
    }
    // The caller reuses one vector across members, so it is resized to this entry's exact size; an
    // empty member skips the read but is still compared against its recorded CRC.
    out.resize(size_t(e.uncompressed_size));
    // The int32_t cast cannot truncate, because the size was bounded by max_member_size above.
    if (!out.empty() && !stream::read_exact(*member, out.data(), int32_t(out.size()))) {
        why = "shorter than its directory entry says, or its data is corrupt";
        return false;
    }
    // CRC-32 from seed 0 over exactly the bytes delivered, compared with the central directory's
    // value, so data the decompressor accepts but that differs from what was stored is still
    // caught.
    if (crc32_update(out.data(), out.size(), 0) != e.crc32) {
        why = "CRC-32 mismatch";
        return false;
    }
    return true;
}

// A heap stream over the bytes: readers may keep a reference to their source.
strong_ref<memory_stream> view_of(const std::vector<uint8_t>& bytes)
{
    // Every caller passes bytes read by read_member, which are bounded by max_member_size, so the
    // int32_t size fits.
    return memory_stream::from_data(bytes.data(), int32_t(bytes.size()));
}

// Decodes one code point per step, utf8_decode advancing p; a step fails on a negative result, a
// value above U+10FFFF, a surrogate, or a byte count that differs from utf8_sequence_length of the
// decoded value, so a value spelt in more bytes than that length is refused; the reason gives the
// offset of the sequence's first byte.
bool valid_utf8(const std::vector<uint8_t>& bytes, std::string& why)
{
    const char* p = reinterpret_cast<const char*>(bytes.data());
    const char* end = p + bytes.size();
    while (p < end) {
        const char* at = p;
        int32_t c = utf8_decode(p, end);
        if (c < 0 || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF) || int32_t(p - at) != utf8_sequence_length(c)) {
            why = "invalid UTF-8 at byte " + std::to_string(at - reinterpret_cast<const char*>(bytes.data()));
            return false;
        }
    }
    return true;
}

// Loads the face from memory and requires a positive units-per-em and a glyph that the face
// actually returns for 'A'.
bool check_font(const std::vector<uint8_t>& bytes, std::string& why)
{
    strong_ref<memory_stream> in = view_of(bytes);
    strong_ref<font_face> face = make_ref<font_face>();
    if (!face->load(*in)) {
        why = "not a TrueType face the font reader reads";
        return false;
    }
    if (face->units_per_em() <= 0 || face->glyph_index('A') < 0 || !face->glyph(face->glyph_index('A'))) {
        why = "no usable metrics or no glyph for 'A'";
        return false;
    }
    return true;
}

// Little-endian reads assembled byte by byte, independent of the host's byte order; le32 joins two
// le16 halves, low half first.
uint32_t le16(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8; }
uint32_t le32(const uint8_t* p) { return le16(p) | le16(p + 2) << 16; }

// RIFF WAVE, PCM: the header sizes agree with each other and with the file.
bool check_wave(const std::vector<uint8_t>& b, std::string& why)
{
    // The 12-byte header is "RIFF", a 32-bit size, then "WAVE".
    if (b.size() < 12 || std::memcmp(b.data(), "RIFF", 4) != 0 || std::memcmp(b.data() + 8, "WAVE", 4) != 0) {
        why = "not a RIFF WAVE file";
        return false;
    }
    // The RIFF size counts every byte after its first 8, so a 44-byte file must carry 36; the sum
    // is taken in 64 bits so a size field of 0xFFFFFFFF cannot wrap.
    if (uint64_t(le32(b.data() + 4)) + 8 != b.size()) {
        why = "the RIFF size does not match the file size";
        return false;
    }
    uint32_t channels = 0, rate = 0, bits = 0, block = 0, byte_rate = 0, format = 0;
    bool have_format = false;
    uint64_t data_size = 0;
    bool have_data = false;
    // Walks the chunks: each is an 8-byte header (four-character id, 32-bit size) and a body
    // padded to an even length; fewer than 8 trailing bytes end the walk without complaint.
    for (size_t p = 12; p + 8 <= b.size();) {
        const uint32_t size = le32(b.data() + p + 4);
        // Compared against the bytes left rather than computing p + 8 + size, which could
        // overflow; the loop condition guarantees p + 8 <= b.size(), so the subtraction cannot
        // wrap.
        if (size > b.size() - p - 8) {
            why = "a chunk runs past the end of the file";
            return false;
        }
        const uint8_t* body = b.data() + p + 8;
        // A fmt chunk shorter than 16 bytes is passed over like an unknown chunk; when a chunk id
        // repeats, the later chunk's values replace the earlier ones.
        if (std::memcmp(b.data() + p, "fmt ", 4) == 0 && size >= 16) {
            format = le16(body);
            channels = le16(body + 2);
            rate = le32(body + 4);
            byte_rate = le32(body + 8);
            block = le16(body + 12);
            bits = le16(body + 14);
            have_format = true;
        } else if (std::memcmp(b.data() + p, "data", 4) == 0) {
            data_size = size;
            have_data = true;
        }
        // Odd sizes take a pad byte: a 3-byte body advances p by 8 + 3 + 1 = 12.
        p += 8 + size + (size & 1);
    }
    if (!have_format || !have_data) {
        why = "no fmt or no data chunk";
        return false;
    }
    if (format != 1) {
        why = "not PCM (format " + std::to_string(format) + ")";
        return false;
    }
    // Only mono or stereo, 8 or 16 bits, and 8000 to 192000 Hz are accepted.
    if (channels < 1 || channels > 2 || (bits != 8 && bits != 16) || rate < 8000 || rate > 192000) {
        why = "unusual channels, depth or rate";
        return false;
    }
    // Example: stereo, 16 bits, 44100 Hz needs block align 2 * 16 / 8 = 4 and byte rate 44100 * 4
    // = 176400.
    if (block != channels * bits / 8 || byte_rate != rate * block) {
        why = "block align or byte rate disagree with channels, depth and rate";
        return false;
    }
    // block is at least 1 here, since channels >= 1 and bits >= 8 passed above, so the modulo
    // cannot divide by zero.
    if (data_size == 0 || data_size % block != 0) {
        why = "the data size is empty or not a whole number of frames";
        return false;
    }
    // The program's own reader must agree and deliver every frame of the data chunk.
    strong_ref<memory_stream> in = view_of(b);
    wave_file reader;
    reader.set_accept_mood(false);
    if (!reader.open(in.get()) || !reader.is_riff() || reader.format_tag != wave_tag_pcm ||
        reader.channels != channels || reader.sample_rate != rate || reader.bits_per_sample != bits) {
        why = "the WAVE reader reads another format from it";
        return false;
    }
    // Counts the frames the reader reports until a read fails or delivers nothing.
    uint64_t frames = 0;
    int16_t buffer[4096];
    for (int32_t delivered = 0; reader.read(buffer, 4096 / 2, 2, delivered, sample_int16) && delivered > 0;)
        frames += uint64_t(delivered);
    // Example: a data chunk of 8820 bytes with block align 4 must come back as exactly 2205
    // frames.
    if (frames * block != data_size) {
        why = "the WAVE reader delivers " + std::to_string(frames) + " frames, the data chunk holds " +
              std::to_string(data_size / block);
        return false;
    }
    return true;
}

// Draws the document's view box into a square of `side` pixels over the background.
bool render_svg(const svg_document& document, int32_t side, uint32_t background, image& out)
{
    // The square is first filled with the opaque background; a failed resize means nothing can be
    // drawn.
    if (!out.resize(side, side, background))
        return false;
    // The canvas targets this view of out rather than out itself.
    image view = bottom_up_view(out);
    canvas c(side, side, rasteriser_options{});
    c.set_target(&view);
    // The mask is attached just around the draw call and detached right after it.
    c.attach_mask();
    // The view-box matrix scales the document's view box onto the whole side-by-side square.
    c.draw_svg(document, svg_view_box_matrix(document, side, side));
    c.detach_mask();
    return true;
}

// A piece: parses, keeps to the paths the reader supports, has a square view box, draws
// something, and is solid: drawn over black and over white, every pixel the two
// drawings leave different (the background showing) is reachable from the border
// through such pixels, so nothing of the board shows inside the piece.
bool check_piece(const std::string& name, const std::vector<uint8_t>& bytes, std::string& why)
{
    // The test is >=, so a member of exactly 16384 bytes fails as well.
    if (bytes.size() >= size_t(max_piece_size)) {
        why = "larger than 16 KB";
        return false;
    }
    const std::string text(bytes.begin(), bytes.end());
    // A plain substring search over the raw text, so a banned word in a comment or attribute value
    // also rejects the file.
    for (const char* banned : {"<text", "<use", "<symbol", "<mask", "<style", "rgba(", "hsl(", "objectBoundingBox"})
        if (text.find(banned) != std::string::npos) {
            why = std::string("uses ") + banned + ", which the piece sets do not use";
            return false;
        }
    strong_ref<memory_stream> in = view_of(bytes);
    strong_ref<svg_document> document = make_ref<svg_document>();
    if (!document->parse(*in, string(name.c_str()))) {
        why = "the SVG reader refuses it";
        return false;
    }
    const double* box = document->view_box;
    // view_box holds two corners, so width and height are corner differences; for a box of 0 0 45
    // 45 both are 45.
    const double w = box[2] - box[0], h = box[3] - box[1];
    // !(w > 0) also rejects a NaN width; squareness allows a relative difference of 1e-9 of the
    // width.
    if (document->view_box_empty() || !(w > 0) || std::fabs(w - h) > 1e-9 * w) {
        why = "its view box is not square";
        return false;
    }
    image on_black, on_white;
    // Drawn once over opaque black and once over opaque white: where the piece is opaque the two
    // images agree, and where it is transparent they differ by up to 255 per channel.
    if (!render_svg(*document, piece_render_size, 0xFF000000u, on_black) ||
        !render_svg(*document, piece_render_size, 0xFFFFFFFFu, on_white)) {
        why = "cannot be drawn";
        return false;
    }
    // A pixel the background shows through fully is open; the flood from the border
    // passes every pixel the piece covers less than nearly whole, in eight directions,
    // so the narrow gaps of a drawing (between a queen's spikes) still count as outside.
    const int32_t n = piece_render_size;
    std::vector<uint8_t> difference(size_t(n * n), 0);
    int32_t covered = 0;
    for (int32_t y = 0; y < n; ++y)
        for (int32_t x = 0; x < n; ++x) {
            const uint32_t a = on_black.at(x, y), b = on_white.at(x, y);
            int32_t most = 0;
            // Takes the largest difference over the three low bytes of each pixel word, the colour
            // channels, leaving the top byte out.
            for (int shift = 0; shift < 24; shift += 8)
                most = std::max(most, std::abs(int32_t((a >> shift) & 0xFF) - int32_t((b >> shift) & 0xFF)));
            difference[size_t(y * n + x)] = uint8_t(most);
            // A difference of 0 means the piece hides the background completely at that pixel.
            covered += most == 0;
        }
    // At 64 pixels a piece must fully cover at least 256 pixels, one sixteenth of the square.
    if (covered < n * n / 16) {
        why = "draws almost nothing at 64 pixels";
        return false;
    }
    constexpr int32_t passable = 25;  // covered below about 90 %
    constexpr int32_t open = 230;     // covered below about 10 %
    std::vector<int32_t> todo;
    std::vector<uint8_t> reached(difference.size(), 0);
    // Seeds the flood from all four edges: top row i, bottom row (n - 1) * n + i, left column i *
    // n, right column i * n + n - 1; corners come up twice, and the reached flag keeps them from
    // being pushed twice.
    for (int32_t i = 0; i < n; ++i)
        for (int32_t p : {i, (n - 1) * n + i, i * n, i * n + n - 1})
            if (difference[size_t(p)] > passable && !reached[size_t(p)]) {
                reached[size_t(p)] = 1;
                todo.push_back(p);
            }
    // An explicit stack rather than recursion, so up to 4096 pixels never deepen the call stack;
    // each pixel is pushed at most once.
    while (!todo.empty()) {
        const int32_t p = todo.back();
        todo.pop_back();
        const int32_t x = p % n, y = p / n;
        for (int32_t dy = -1; dy <= 1; ++dy)
            for (int32_t dx = -1; dx <= 1; ++dx) {
                const int32_t qx = x + dx, qy = y + dy;
                if (qx < 0 || qy < 0 || qx >= n || qy >= n)
                    continue;
                const size_t k = size_t(qy * n + qx);
                if (difference[k] > passable && !reached[k]) {
                    reached[k] = 1;
                    todo.push_back(int32_t(k));
                }
            }
    }
    // Any nearly transparent pixel the flood never reached is a hole enclosed by the piece; the
    // first one in row-major order is reported as x = i % n, y = i / n.
    for (size_t i = 0; i < difference.size(); ++i)
        if (difference[i] > open && !reached[i]) {
            why = "the background shows through inside the piece at (" + std::to_string(i % size_t(n)) + ", " +
                  std::to_string(i / size_t(n)) + ")";
            return false;
        }
    return true;
}

// Parses the whole member as one JSON5 document, passing the member name to the parser along with
// the bytes.
bool parse_json(const std::vector<uint8_t>& bytes, const std::string& name, json_document& doc)
{
    strong_ref<memory_stream> in = view_of(bytes);
    return json_value::parse_stream(doc, *in, string(name.c_str()));
}

// Relative luminance and contrast ratio of two opaque colours, as accessibility
// guidelines measure legibility.
double luminance(uint32_t c)
{
    auto linear = [](uint32_t byte) {
        const double v = byte / 255.0;
        return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * linear((c >> 16) & 0xFF) + 0.7152 * linear((c >> 8) & 0xFF) + 0.0722 * linear(c & 0xFF);
}

// The brighter luminance always goes on top, so the ratio runs from 1 to 21; black on white gives
// 1.05 / 0.05 = 21.
double contrast_ratio(uint32_t a, uint32_t b)
{
    double la = luminance(a), lb = luminance(b);
    if (la < lb)
        std::swap(la, lb);
    return (la + 0.05) / (lb + 0.05);
}

// The colour word of a theme number: the value truncated to a 64-bit integer, low 32 bits.
uint32_t colour_of(double v) { return uint32_t(uint64_t(int64_t(v))); }

bool check_theme(const std::vector<uint8_t>& bytes, const std::string& name, bool board, std::string& why)
{
    // A UTF-8 byte-order mark (EF BB BF) at the start is refused before parsing.
    if (bytes.size() >= 3 && bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF) {
        why = "starts with a byte-order mark";
        return false;
    }
    json_document doc;
    if (!parse_json(bytes, name, doc) || doc.root.type != json_object) {
        why = "not one JSON5 object";
        return false;
    }
    const json_value* theme_name = doc.root.member(text_ref::literal("name"));
    if (!theme_name || theme_name->type != json_string || theme_name->text.is_empty()) {
        why = "no non-empty \"name\"";
        return false;
    }
    // Starts from the light theme and overlays the file's colours, so any colour the file leaves
    // out keeps its light-theme value when contrast is measured below.
    strong_ref<theme> t = theme::light();
    // Every key but "name" must be a number; board themes may use only the four board colour keys;
    // the first offending key stops the check.
    for (const json_member& m : doc.root.members.entries) {
        const std::string key = m.key.c_str();
        if (key == "name")
            continue;
        if (m.value.type != json_number) {
            why = "\"" + key + "\" is not a number";
            return false;
        }
        if (board && key != "light" && key != "dark" && key != "highlight_light" && key != "highlight_dark") {
            why = "\"" + key + "\" is not a board colour";
            return false;
        }
        t->set_color(text_ref::from_chars(key.c_str(), -1), colour_of(m.value.number));
    }
    // Board themes get no contrast test; only UI themes go on to it.
    if (board)
        return true;
    // Surfaces that carry ordinary text need a ratio of at least 4.5; selected and pushed states
    // need 3.0.
    struct {
        const char* name;
        uint32_t colour;
        double least;
    } const readable[] = {
        {"background", t->background, 4.5}, {"button", t->button, 4.5},
        {"edit", t->edit, 4.5},             {"listbox", t->listbox, 4.5},
        {"listbox_odd", t->listbox_odd, 4.5}, {"edit_sel", t->edit_sel, 3.0},
        {"listbox_sel", t->listbox_sel, 3.0}, {"button_pushed", t->button_pushed, 3.0},
    };
    for (const auto& r : readable) {
        // Measures the text colour the theme itself picks for each surface against that surface.
        const double ratio = contrast_ratio(theme::contrast_color(r.colour), r.colour);
        if (ratio < r.least) {
            // snprintf truncates rather than overflowing if the message ever exceeds the buffer.
            char text[160];
            std::snprintf(text, sizeof text, "text on \"%s\" has a contrast of %.2f, below %.1f", r.name, ratio,
                          r.least);
            why = text;
            return false;
        }
    }
    return true;
}

// The file must be valid UTF-8, load through the program's translation reader to its end, and
// carry a non-empty "__id" entry.
bool check_language(const std::vector<uint8_t>& bytes, const std::string& name, std::string& why)
{
    if (!valid_utf8(bytes, why))
        return false;
    strong_ref<memory_stream> in = view_of(bytes);
    strong_ref<translation> table = make_ref<translation>();
    if (!table->load(*in, string(name.c_str()))) {
        why = "the language file reader stops before its end";
        return false;
    }
    const string* id = table->find(text_ref::literal("__id"));
    if (!id || id->is_empty()) {
        why = "no \"__id\" entry naming the language";
        return false;
    }
    return true;
}

bool check_eco(const std::vector<uint8_t>& bytes, std::string& why)
{
    // Called before the PGN reader runs, for every eco member checked.
    init_tables_once();
    strong_ref<memory_stream> data = view_of(bytes);
    strong_ref<orvane::pgn_file> games = make_ref<orvane::pgn_file>();
    if (!games->open_stream(data.get(), 10000000) || !games->index()) {
        why = "cannot be indexed as PGN";
        return false;
    }
    // Game extents are offsets into these same bytes, so each game is parsed from text + offset to
    // text + offset + length.
    const char* text = reinterpret_cast<const char*>(bytes.data());
    if (games->game_count() == 0) {
        why = "holds no games";
        return false;
    }
    // Every game must parse and carry non-empty ECO and Opening tags; the first failure is
    // reported with a 1-based game number.
    for (uint64_t i = 0; i < games->game_count(); ++i) {
        orvane::file_extent e = games->game_extent(i);
        orvane::pgn_game game;
        string error;
        if (!e.valid || !game.parse(text + e.offset, text + e.offset + e.length, &error)) {
            why = "game " + std::to_string(i + 1) + " does not parse: " + error.c_str();
            return false;
        }
        const string* eco = game.tag("ECO");
        const string* opening = game.tag("Opening");
        if (!eco || eco->is_empty() || !opening || opening->is_empty()) {
            why = "game " + std::to_string(i + 1) + " lacks an ECO or Opening tag";
            return false;
        }
    }
    return true;
}

// A help file must be valid UTF-8 with no carriage returns or tabs and no line over 110 bytes;
// line numbers in the reasons start at 1.
bool check_help(const std::vector<uint8_t>& bytes, std::string& why)
{
    if (!valid_utf8(bytes, why))
        return false;
    size_t line = 1, length = 0;
    for (uint8_t c : bytes) {
        if (c == '\r' || c == '\t') {
            why = std::string("line ") + std::to_string(line) + (c == '\r' ? " holds a carriage return" : " holds a tab");
            return false;
        }
        if (c == '\n') {
            ++line;
            length = 0;
        } else if (++length > max_help_line) {
            why = "line " + std::to_string(line) + " is longer than 110 bytes";
            return false;
        }
    }
    return true;
}

// The kind of a member by its name, or null for one the program never reads.
const char* member_kind(const std::string& name)
{
    if (starts_with(name, "fonts/") && ends_with(name, ".ttf"))
        return "font";
    if (starts_with(name, "sounds/") && ends_with(name, ".wav"))
        return "sound";
    if (starts_with(name, "pieces/") && ends_with(name, ".svg"))
        return "piece";
    if (starts_with(name, "theme_board/") && ends_with(name, ".json5"))
        return "board-theme";
    if (starts_with(name, "theme_ui/") && ends_with(name, ".json5"))
        return "ui-theme";
    if (starts_with(name, "lang/") && ends_with(name, ".txt"))
        return "language";
    if (starts_with(name, "eco_codes/") && ends_with(name, ".pgn"))
        return "eco";
    if (starts_with(name, "help/") && ends_with(name, ".txt"))
        return "help";
    if (starts_with(name, "licenses/"))
        return "licence";
    return nullptr;
}

// Dispatches on the kind from member_kind; an unknown kind returns false with no reason, which
// verify_archive turns into "unreadable".
bool check_member(const std::string& kind, const std::string& name, const std::vector<uint8_t>& bytes,
                  std::string& why)
{
    if (kind == "font")
        return check_font(bytes, why);
    if (kind == "sound")
        return check_wave(bytes, why);
    if (kind == "piece")
        return check_piece(name, bytes, why);
    if (kind == "board-theme" || kind == "ui-theme")
        return check_theme(bytes, name, kind == "board-theme", why);
    if (kind == "language")
        return check_language(bytes, name, why);
    if (kind == "eco")
        return check_eco(bytes, why);
    if (kind == "help")
        return check_help(bytes, why);
    if (kind == "licence")
        return valid_utf8(bytes, why);
    return false;
}

// Opens the file and then reads it as a zip archive; the callers declare source before archive, so
// the file outlives the archive that reads from it.
bool open_archive(const char* name, file& source, zip_archive& archive)
{
    if (!source.open(string(name), file_read, 7)) {
        check::fail("cannot open %s", name);
        return false;
    }
    if (!archive.open_stream(&source, false)) {
        check::fail("%s: not a readable zip archive", name);
        return false;
    }
    return true;
}

// Reports required members absent from the archive first, then checks each directory entry in
// order; one byte vector is reused for every member, and the final count is the number of entries,
// not counting absent required ones.
int verify_archive(const char* name)
{
    file source;
    zip_archive archive;
    if (!open_archive(name, source, archive))
        return 1;
    int bad = 0;
    for (const char* required : required_members)
        if (archive.find(string(required)) < 0) {
            std::printf("bad %s: missing\n", required);
            ++bad;
        }
    std::vector<uint8_t> bytes;
    for (int32_t i = 0; i < archive.entry_count(); ++i) {
        const zip_entry& e = *archive.entry(i);
        const std::string member = e.name.c_str();
        std::string why;
        const char* kind = member_kind(member);
        // A member is good only when its name has a kind, it reads back with the right CRC and its
        // kind's check passes; a failure without a reason becomes "unreadable".
        if (!kind)
            why = "not a member the program reads";
        else if (read_member(archive, e, bytes, why) && check_member(kind, member, bytes, why))
            why.clear();
        else if (why.empty())
            why = "unreadable";
        if (why.empty()) {
            std::printf("ok %s %s\n", kind, member.c_str());
        } else {
            std::printf("bad %s: %s\n", member.c_str(), why.c_str());
            ++bad;
        }
    }
    // Any single bad line, including an absent required member, makes the exit status 1.
    std::printf("members %d\n", int(archive.entry_count()));
    return bad ? 1 : 0;
}

// The engine list: an array of entries, each with a name, a command and protocol "uci";
// with a program folder, each command must name a file in it.
bool check_engine_list(const json_value& root, const char* programs, std::string& why)
{
    if (root.type != json_array || root.items.count == 0) {
        why = "the engine list is not a non-empty array";
        return false;
    }
    for (const json_value& entry : root.items) {
        const json_value* name = entry.member(text_ref::literal("name"));
        const json_value* command = entry.member(text_ref::literal("command"));
        const json_value* protocol = entry.member(text_ref::literal("protocol"));
        // The name lookup comes before the object test, but the object test is checked first, so a
        // non-object entry fails with the name reason.
        if (entry.type != json_object || !name || name->type != json_string || name->text.is_empty()) {
            why = "an entry without a name";
            return false;
        }
        const std::string label = name->text.c_str();
        if (!command || command->type != json_string || command->text.is_empty()) {
            why = "engine " + label + " has no command";
            return false;
        }
        // The protocol must be exactly the lower-case string "uci".
        if (!protocol || protocol->type != json_string || std::strcmp(protocol->text.c_str(), "uci") != 0) {
            why = "engine " + label + " does not speak \"uci\"";
            return false;
        }
        if (programs) {
            // The command is joined to the folder with "/" and probed by opening it for reading,
            // so a command carrying arguments or a path that cannot be opened fails.
            const std::string program = std::string(programs) + "/" + command->text.c_str();
            file probe;
            if (!probe.open(string(program.c_str()), file_read, 7)) {
                why = "engine " + label + ": no program " + program;
                return false;
            }
        }
    }
    return true;
}

// Every bundle member must be a plain name directly in "config/", read back with its CRC; ".json"
// and ".json.gz" members must also parse, other members are only read and reported as "file", and
// "config/engines.json.gz" must be present and pass check_engine_list.
int verify_bundle(const char* name, const char* programs)
{
    file source;
    zip_archive archive;
    if (!open_archive(name, source, archive))
        return 1;
    int bad = 0;
    bool have_engines = false;
    std::vector<uint8_t> bytes;
    for (int32_t i = 0; i < archive.entry_count(); ++i) {
        const zip_entry& e = *archive.entry(i);
        const std::string member = e.name.c_str();
        std::string why;
        const char* kind = "file";
        // The first start unpacks members where their names point and makes no folders:
        // only plain names directly in "config/".
        if (!zip_name_is_safe(e.name) || !starts_with(member, "config/") ||
            member.find('/', 7) != std::string::npos || member.size() == 7 ||
            member.find('\\') != std::string::npos) {
            why = "not a plain config/NAME member";
        } else if (read_member(archive, e, bytes, why)) {
            // A ".json.gz" name does not end in ".json", so gzip members need their own test.
            const bool gz = ends_with(member, ".json.gz");
            if (gz || ends_with(member, ".json")) {
                kind = "json";
                strong_ref<memory_stream> raw = view_of(bytes);
                // The inflating stream is built for every JSON member but read only for gzip ones.
                strong_ref<inflate_stream> unzipped = make_ref<inflate_stream>(raw.get(), format_gzip, false);
                json_document doc;
                if (!json_value::parse_stream(doc, gz ? static_cast<stream&>(*unzipped) : *raw, e.name))
                    why = gz ? "not gzip-compressed JSON" : "not JSON";
                else if (member == "config/engines.json.gz") {
                    kind = "engines";
                    have_engines = true;
                    // The return value is not needed: a failure leaves its reason in why, which
                    // makes the member bad below; a plain "config/engines.json" is not treated as
                    // the engine list.
                    check_engine_list(doc.root, programs, why);
                }
            }
        }
        if (why.empty()) {
            std::printf("ok %s %s\n", kind, member.c_str());
        } else {
            std::printf("bad %s: %s\n", member.c_str(), why.c_str());
            ++bad;
        }
    }
    // Reported after all members, so a bundle without the engine list always exits 1.
    if (!have_engines) {
        std::printf("bad config/engines.json.gz: missing\n");
        ++bad;
    }
    std::printf("members %d\n", int(archive.entry_count()));
    return bad ? 1 : 0;
}

// The session is set up before dispatch; one argument not starting with '-' is an archive, and any
// other argument shape prints the usage and returns check::fail's result.
int cmd_data_verify(int argc, char** argv)
{
    session s;
    if (argc == 2 && argv[1][0] != '-')
        return verify_archive(argv[1]);
    if (argc == 3 && std::strcmp(argv[1], "--bundle") == 0)
        return verify_bundle(argv[2], nullptr);
    if (argc == 5 && std::strcmp(argv[1], "--bundle") == 0 && std::strcmp(argv[3], "--programs") == 0)
        return verify_bundle(argv[2], argv[4]);
    return check::fail("usage: data-verify ARCHIVE | data-verify --bundle BUNDLE [--programs DIR]");
}

int cmd_data_read(int argc, char** argv)
{
    long repeat = 1;
    // strtol stops at the first non-digit, so "5x" means 5 and "abc" means 0, which the range test
    // below refuses.
    if (argc == 4 && std::strcmp(argv[2], "--repeat") == 0)
        repeat = std::strtol(argv[3], nullptr, 10);
    else if (argc != 2)
        return check::fail("usage: data-read ARCHIVE [--repeat N]");
    if (repeat < 1 || repeat > 100000)
        return check::fail("the repeat count must be 1 to 100000");
    // Created only after the arguments pass, so a usage error sets nothing up.
    session s;
    // The names and CRCs come from the archive's directory; the reads go through the
    // virtual file system like the program's.
    file source;
    zip_archive archive;
    if (!open_archive(argv[1], source, archive))
        return 1;
    // The archive is both opened directly, for names, sizes and CRCs, and mounted, so the timed
    // reads take the program's path by name.
    if (!vfs::instance()->mount(string(argv[1]), nullptr, true))
        return check::fail("cannot mount %s", argv[1]);
    // The timing covers only the opening and reading of members over all repeats, not the opening
    // or mounting of the archive.
    const int64_t start_us = clock::elapsed_us();
    uint64_t total = 0;
    // Static, so the 64 KiB buffer is not placed on the stack.
    static uint8_t buffer[65536];
    for (long r = 0; r < repeat; ++r)
        for (int32_t i = 0; i < archive.entry_count(); ++i) {
            const zip_entry& e = *archive.entry(i);
            strong_ref<vfs_file> f = make_ref<vfs_file>();
            if (!f->open(e.name, file_read, 7))
                return check::fail("%s: cannot open through the virtual file system", e.name.c_str());
            // Guards against a file on disk with the member's name being read instead of the
            // archive's data.
            if (!f->is_member())
                return check::fail("%s: opened from disk, not from the archive", e.name.c_str());
            uint32_t crc = 0;
            uint64_t size = 0;
            int32_t done = 0;
            while (f->read(buffer, sizeof buffer, done) && done > 0) {
                crc = crc32_update(buffer, size_t(done), crc);
                size += uint64_t(done);
            }
            // Both the CRC and the byte count must match the directory; the first mismatch ends
            // the command.
            if (crc != e.crc32 || size != e.uncompressed_size)
                return check::fail("%s: read back wrong through the virtual file system", e.name.c_str());
            // total grows on every repeat, so the printed byte count is the repeat count times the
            // sum of member sizes.
            total += size;
        }
    const double seconds = double(clock::elapsed_us() - start_us) / 1e6;
    std::printf("members %d bytes %llu seconds %.6f\n", int(archive.entry_count()),
                static_cast<unsigned long long>(total), seconds);
    return 0;
}

// Registers both commands with the checker under their command-line names, each with its usage and
// description text.
CHECK_COMMAND("data-verify",
              "ARCHIVE | --bundle BUNDLE [--programs DIR]: reads every member of gui_data.zip with the "
              "program's readers, or checks bundle_config.dat",
              cmd_data_verify);
CHECK_COMMAND("data-read", "ARCHIVE [--repeat N]: reads every member by name through the virtual file system",
              cmd_data_read);

}  // namespace check_data
