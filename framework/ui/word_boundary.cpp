/*
 * Finds where a ctrl+arrow word jump lands. Each code point is first sorted into a word, space or
 * punctuation class, and then a walk from the index moves until the class changes.
 */
#include "framework/ui/word_boundary.h"

#include "framework/core/utf8_iterator.h"

namespace tessel {

namespace {

enum { class_word, class_space, class_punctuation };

int char_class(int32_t c)
{
    // Control characters count as space too, and so does any negative value.
    if (c <= 32)
        return class_space;
    if (c >= 0x80 || c == '_' || (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'))
        return class_word;
    return class_punctuation;
}

}  // namespace

int32_t find_word_boundary(const string& text, int32_t index, int32_t direction)
{
    // The classes of every character, decoded once: the walk below reads them by index.
    array<uint8_t> classes;
    for (utf8_iterator it = text.utf8_begin(); !it.at_end(); it.advance())
        classes.push(uint8_t(char_class(it.code_point)));
    int32_t n = classes.count;
    auto space_at = [&](int32_t i) { return i >= 0 && i < n && classes[i] == class_space; };
    // Moving left first steps back over spaces, so the run measured is the one before them.
    if (direction < 0)
        while (index - 1 >= 0 && index - 1 < n && space_at(index - 1))
            --index;
    int32_t at = direction < 0 ? index - 1 : index;
    // This is -1 when there is no character on the start side, so the first step can never count
    // as a change.
    int c = at >= 0 && at < n ? classes[at] : -1;
    index += direction;
    while (index >= 0) {
        if (index >= n)
            return n;
        int d = classes[index];
        if (c >= 0 && c != d) {
            if (direction > 0) {
                // Moving right also passes the spaces after the run. For example, "ab  cd" from 0
                // stops at 4.
                while (index < n && classes[index] == class_space)
                    ++index;
                return index;
            }
            // Here index is the first character of another class, so the run starts one to its
            // right. For example, "x.ab" from 4 stops at '.' (1) and returns 2.
            return index + 1;
        }
        index += direction;
        c = d;
    }
    // Leaving the loop means the walk ran off the left end, so the run starts at 0.
    return 0;
}

}  // namespace tessel
