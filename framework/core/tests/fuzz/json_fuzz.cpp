// Fuzz target of the JSON reader and the lexer under it. Any input must be read or
// refused without a fault; what was read must be written, read back and written again
// to the same text. The input is also tokenized in the other dialects.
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

void lex_all(const uint8_t* data, size_t size, int32_t dialect)
{
    memory_stream source(data, int32_t(size));
    lexer lx{dialect};
    lx.attach(source, string("fuzz"));
    lexer_token t;
    while (lx.next(t) != lex_end) {
        if (t.length < 0 || t.text()[t.length] != 0)
            std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (1 << 20))
        return 0;
    for (int32_t dialect : {3, 7, 8})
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
