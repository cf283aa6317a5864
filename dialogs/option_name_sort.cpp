#include "dialogs/option_name_sort.h"

#include <algorithm>
#include <utility>

namespace orvane {

using tessel::string;

namespace {

enum : int32_t { run_length = 16 };

bool less_nocase(const string& a, const string& b) { return a.compare_nocase(b) < 0; }

void insertion_sort(string* a, int32_t n)
{
    for (int32_t i = 1; i < n; ++i) {
        // Strictly less moves left, so equal names keep their order.
        for (int32_t j = i; j > 0 && less_nocase(a[j], a[j - 1]); --j)
            std::swap(a[j], a[j - 1]);
    }
}

// Merges [a, a + n1) and [a + n1, a + n1 + n2), both sorted. The shorter half is moved
// into the buffer when it fits; otherwise the halves are split by binary search and
// the middle parts swapped by a rotation.
void merge(string* a, int32_t n1, int32_t n2, string* buffer)
{
    if (n1 == 0 || n2 == 0)
        return;
    string* mid = a + n1;
    string* end = mid + n2;
    if (!less_nocase(*mid, mid[-1]))
        return;  // already in order
    if (n1 <= option_sort_buffer_names && n1 <= n2) {
        for (int32_t i = 0; i < n1; ++i)
            buffer[i] = std::move(a[i]);
        string* l = buffer;
        string* l_end = buffer + n1;
        string* r = mid;
        string* out = a;
        while (l != l_end && r != end) {
            if (less_nocase(*r, *l))
                *out++ = std::move(*r++);
            else
                *out++ = std::move(*l++);
        }
        while (l != l_end)
            *out++ = std::move(*l++);
        return;
    }
    if (n2 <= option_sort_buffer_names) {
        for (int32_t i = 0; i < n2; ++i)
            buffer[i] = std::move(mid[i]);
        string* l = mid;  // one past the left half's last name
        string* r = buffer + n2;
        string* out = end;
        while (l != a && r != buffer) {
            // Ties take the right half's name first from the back, keeping it after.
            if (less_nocase(r[-1], l[-1]))
                *--out = std::move(*--l);
            else
                *--out = std::move(*--r);
        }
        while (r != buffer)
            *--out = std::move(*--r);
        return;
    }
    // Both halves exceed the buffer.
    string* cut1;
    string* cut2;
    if (n1 >= n2) {
        cut1 = a + n1 / 2;
        cut2 = std::lower_bound(mid, end, *cut1, less_nocase);
    } else {
        cut2 = mid + n2 / 2;
        cut1 = std::upper_bound(a, mid, *cut2, less_nocase);
    }
    string* new_mid = std::rotate(cut1, mid, cut2);
    merge(a, int32_t(cut1 - a), int32_t(cut2 - mid), buffer);
    merge(new_mid, int32_t(mid - cut1), int32_t(end - cut2), buffer);
}

}  // namespace

void sort_strings_nocase(string* names, int32_t count)
{
    if (!names || count < 2)
        return;
    for (int32_t i = 0; i < count; i += run_length)
        insertion_sort(names + i, std::min<int32_t>(run_length, count - i));
    if (count <= run_length)
        return;
    string buffer[option_sort_buffer_names];
    for (int32_t width = run_length; width < count; width *= 2) {
        for (int32_t i = 0; i + width < count; i += 2 * width)
            merge(names + i, width, std::min<int32_t>(width, count - i - width), buffer);
        if (width > count / 2)
            break;
    }
}

}  // namespace orvane
