// The small readers behind SVG attribute values: numbers and points, path data (the
// "d" attribute, stored command by command as written), transform lists, and the
// attribute table of one element. Every reader logs its failure at level 5 as
// "%s (line %d in file %s)" and gives false; the caller fails the element.
#pragma once

#include "framework/core/hash_map.h"
#include "framework/core/lexer.h"
#include "framework/core/memory_stream.h"
#include "framework/core/string.h"
#include "framework/core/string_map.h"
#include "framework/graphics/matrix3.h"

namespace tessel {

class svg_document;

// The attributes of one element in the order of the text. A name given twice keeps
// its first place and takes the last value.
struct svg_attribute {
    string name;
    string value;
};

struct svg_attributes {
    array<svg_attribute> list;
    hash_map<string, int32_t> index;

    void clear()
    {
        list.clear();
        index.clear();
    }
    void set(const string& name, const string& value);
    template <size_t N>
    const string* find(const char (&name)[N]) const
    {
        int32_t i = index.find_literal(name);
        return i >= 0 ? &list[index[i].value].value : nullptr;
    }
};

// A lexer over the text of one attribute value; messages name no file.
struct svg_value_lexer {
    svg_value_lexer(const string& text, int32_t dialect);
    string text;  // shared with the caller's value, kept alive for the view below
    memory_stream source;
    lexer lx;
};

// Logs a formatted message with the line of `t` and its source name.
void svg_log_at(int level, const lexer_token& t, const char* format, ...);
// The same at the lexer's current line.
void svg_log_at_line(int level, lexer& lx, const char* format, ...);

// One number: an optional ",", an optional sign, then an integer or real. Values that
// are not finite are refused.
bool svg_read_number(lexer& lx, double& out);
bool svg_read_point(lexer& lx, double& x, double& y);
// Appends the commands of a "d" value to the document.
bool svg_read_path_data(svg_document& document, const string& text);
// A "transform" or "gradientTransform" value as an SVG-form matrix.
bool svg_read_transform_list(lexer& lx, matrix3& out);
// Reads the whole value of an attribute as one number; a missing attribute is 0.
bool svg_read_number_attribute(const string* value, double& out);

}  // namespace tessel
