// find_word_boundary: the word jump of ctrl+Left and ctrl+Right in the text widgets.
// Characters fall into three classes: word (A-Z, a-z, 0-9, "_" and every code point
// from 0x80 up), space (code points up to 32) and punctuation (the other ASCII
// characters). Moving left goes to the start of the run (a word or a punctuation run)
// left of the index, across spaces; moving right goes past the run at the index and
// the spaces after it.
#pragma once

#include "framework/core/string.h"

namespace tessel {

// index and the result count characters (code points); direction -1 or +1.
int32_t find_word_boundary(const string& text, int32_t index, int32_t direction);

}  // namespace tessel
