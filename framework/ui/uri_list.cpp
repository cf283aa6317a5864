/*
 * Splits a text/uri-list into lines, trims trailing CR and spaces, keeps only local file URIs and
 * percent-decodes their paths. A line with a malformed escape or an escaped zero byte is left out
 * whole rather than partly decoded.
 */
#include "framework/ui/uri_list.h"

namespace tessel {

namespace {

int hex_digit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

}  // namespace

std::vector<std::string> paths_of_uri_list(const std::string& list)
{
    std::vector<std::string> paths;
    size_t start = 0;
    while (start < list.size()) {
        size_t end = list.find('\n', start);
        if (end == std::string::npos)
            end = list.size();
        std::string line = list.substr(start, end - start);
        // Without a final newline, end is the size, so start becomes size+1 and the loop ends.
        start = end + 1;
        // Trailing spaces are trimmed along with the CR of a CR LF ending.
        while (!line.empty() && (line.back() == '\r' || line.back() == ' '))
            line.pop_back();
        if (line.empty() || line[0] == '#' || line.compare(0, 7, "file://") != 0)
            continue;
        std::string rest = line.substr(7);
        size_t slash = rest.find('/');
        if (slash == std::string::npos)
            continue;
        std::string host = rest.substr(0, slash);
        if (!host.empty() && host != "localhost")
            continue;
        std::string path;
        bool bad = false;
        for (size_t i = slash; i < rest.size(); ++i) {
            if (rest[i] == '%') {
                // An escape needs two characters after the '%'. A "%4" at the end of the line
                // leaves h at -1, so the line is dropped.
                int h = i + 2 < rest.size() ? hex_digit(rest[i + 1]) : -1;
                int l = h >= 0 ? hex_digit(rest[i + 2]) : -1;
                if (l < 0) {
                    bad = true;
                    break;
                }
                // Two hex digits make one byte: "%2F" gives 2*16+15 = 47.
                char c = char(h * 16 + l);
                if (c == 0) {
                    bad = true;
                    break;
                }
                path += c;
                i += 2;
            } else {
                path += rest[i];
            }
        }
        if (!bad)
            paths.push_back(path);
    }
    return paths;
}

}  // namespace tessel
