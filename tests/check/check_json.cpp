// orvane-check commands of the lexer and JSON: lex (the tokens of a text, one per
// line) and json-fmt (a JSON file read and written again, plain or gzip).
#include "framework/core/core_init.h"
#include "framework/core/json_value.h"
#include "framework/core/lexer.h"
#include "framework/core/logger.h"
#include "framework/core/memory_stream.h"
#include "framework/core/string_builder.h"
#include "framework/core/text_encoding.h"
#include "framework/io/json_file.h"
#include "tests/check/check.h"
#include "tests/check/stderr_log.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

using namespace tessel;

namespace check_json {

// One line per token: the kind, then its value (integers and code points in decimal,
// reals with 17 digits, strings quoted with escapes, errors their message, other
// tokens their text).
void print_token(const lexer_token& t)
{
    string_builder line;
    line.appendf("%d", t.kind);
    switch (t.kind) {
    case lex_end:
    case lex_skipped: break;
    case lex_integer:
    case lex_char: line.appendf(" %I64u", (unsigned long long)t.integer); break;
    case lex_real: line.appendf(" %.17g", t.real); break;
    case lex_string:
    case lex_string_single: {
        string text;
        text.assign_range(t.text(), t.text() + t.length, encoding_utf8);
        line.append_cstr(" \"").append(text.escape()).append_cstr("\"");
        break;
    }
    case lex_error:
        if (t.message)
            line.append_cstr(" ").append_cstr(t.message);
        break;
    default: line.append_cstr(" ").append_bytes(t.text(), t.length); break;
    }
    line.append_cstr("\n");
    text_ref out = line.view();
    std::fwrite(out.text, 1, size_t(out.length), stdout);
}

int cmd_lex(int argc, char** argv)
{
    char* end = nullptr;
    long dialect = argc == 3 ? std::strtol(argv[1], &end, 10) : 0;
    if (argc != 3 || end == argv[1] || *end != 0)
        return check::fail("usage: lex DIALECT TEXT");
    memory_stream source(argv[2], int32_t(std::strlen(argv[2])));
    lexer lx{int32_t(dialect)};
    lx.attach(source, string("text"));
    lexer_token t;
    // An error token consumes at least one byte, so the loop ends.
    while (lx.next(t) != lex_end)
        print_token(t);
    print_token(t);
    return 0;
}

// Warnings and failures (the reader's syntax errors among them) go to stderr.
using check::stderr_log;

int run_json_fmt(const char* in, const char* out)
{
    json_document doc;
    if (!json_load_file(doc, string(in)))
        return check::fail("cannot read %s", in);
    if (!json_save_file(doc.root, string(out)))
        return check::fail("cannot write %s", out);
    return 0;
}

int cmd_json_fmt(int argc, char** argv)
{
    if (argc != 3)
        return check::fail("usage: json-fmt IN OUT");
    core_init();
    stderr_log sink{4};
    log_callback callback;
    callback.bind_method<&stderr_log::receive>(&sink);
    logger::instance()->add_callback(callback);
    int result = run_json_fmt(argv[1], argv[2]);
    logger::instance()->remove_callback(callback);
    core_shutdown();
    return result;
}

CHECK_COMMAND("lex", "DIALECT TEXT", cmd_lex);
CHECK_COMMAND("json-fmt", "IN OUT", cmd_json_fmt);

}  // namespace check_json
