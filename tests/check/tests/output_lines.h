// What orvane-check printed, read by the tests: its lines, and whether it holds a text.
#pragma once

#include <sstream>
#include <string>
#include <vector>

// TEXT split at its line breaks; a carriage return before one goes too (stderr is in
// text mode on Windows).
inline std::vector<std::string> lines_of(const std::string& text)
{
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        out.push_back(line);
    }
    return out;
}

// Whether one of TEXT's lines is LINE.
inline bool has_line(const std::string& text, const std::string& line)
{
    for (const std::string& l : lines_of(text))
        if (l == line)
            return true;
    return false;
}

// Whether TEXT holds PART anywhere.
inline bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }
