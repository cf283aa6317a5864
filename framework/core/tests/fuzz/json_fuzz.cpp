// Fuzz target of the JSON reader and the lexer under it. Any input must be read or
// refused without a fault; what was read must be written, read back and written again
// to the same text. The input is also tokenized in every dialect, both straight from
// memory (token by token, and held from token to token) and byte by byte through the
// stream, which must give the same tokens.
//
// Build with clang in a folder of its own and run for a few minutes:
//   CC=clang CXX=clang++ cmake -S . -B build/fuzz -G Ninja -DORVANE_FUZZ=ON
//   ninja -C build/fuzz json_fuzz
//   build/fuzz/bin/json_fuzz -max_total_time=300 CORPUS_FOLDER
// The JSON test data of tests/check/tests/data/json make a seed corpus.
#include "framework/core/json_value.h"
#include "framework/core/lexer.h"
#include "framework/core/memory_stream.h"
#include "framework/core/string_builder.h"

#include <cstdlib>
#include <cstring>

using namespace tessel;

namespace {

// A memory stream the lexer does not read in place.
class byte_stream : public memory_stream {
public:
    using memory_stream::memory_stream;
};

bool same_token(const lexer_token& a, const lexer_token& b)
{
    return a.kind == b.kind && a.line == b.line && a.column == b.column && a.length == b.length &&
           std::memcmp(a.text(), b.text(), size_t(a.length)) == 0 && a.integer == b.integer &&
           std::memcmp(&a.real, &b.real, sizeof a.real) == 0;
}

void lex_all(const uint8_t* data, size_t size, int32_t dialect)
{
    memory_stream source(data, int32_t(size));
    byte_stream bytes(data, int32_t(size));
    memory_stream held_source(data, int32_t(size));
    lexer lx{dialect};
    lexer slow{dialect};
    lexer held{dialect};
    lx.attach(source, string("fuzz"));
    slow.attach(bytes, string("fuzz"));
    held.attach(held_source, string("fuzz"));
    held.hold_direct();
    lexer_token t;
    lexer_token u;
    lexer_token v;
    for (;;) {
        int32_t kind = lx.next(t);
        slow.next(u);
        held.next(v);
        if (t.length < 0 || t.text()[t.length] != 0 || !same_token(t, u) || !same_token(t, v))
            std::abort();
        if (kind == lex_end)
            break;
    }
    held.release_direct();
    if (held_source.position() != source.position() || held_source.char_count() != source.char_count())
        std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (1 << 20))
        return 0;
    for (int32_t dialect : {3, 6, 7, 8})
        lex_all(data, size, dialect);

    memory_stream source(data, int32_t(size));
    json_document doc;
    if (!json_value::parse_stream(doc, source, string("fuzz")))
        return 0;
    string_builder first;
    if (!json_value::write_text(doc.root, first))
        std::abort();
    text_ref written = first.view();

    memory_stream again(written.text, written.length);
    json_document back;
    if (!json_value::parse_stream(back, again, string("fuzz")))
        std::abort();
    string_builder second;
    if (!json_value::write_text(back.root, second))
        std::abort();
    text_ref rewritten = second.view();
    if (rewritten.length != written.length || std::memcmp(rewritten.text, written.text, size_t(written.length)) != 0)
        std::abort();
    return 0;
}
