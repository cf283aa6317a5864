/*
 * Builds and splits child-program command lines by the Microsoft C runtime's quoting rules.
 * child_command_line and quote_argument produce text that split_command_line turns back into the
 * same arguments. unquoted_executable strips the quotes that a quoted path carries. Every function
 * treats a null input as an empty string.
 */
#include "framework/core/command_line.h"

#include <cstring>

namespace tessel {

std::string child_command_line(const char* executable, const char* arguments)
{
    std::string line;
    const char* exe = executable ? executable : "";
    // A path that already begins with a quote is left as it is. Only a space, not a tab, causes
    // quoting.
    const bool quote = exe[0] != '\0' && exe[0] != '"' && std::strchr(exe, ' ') != nullptr;
    if (quote)
        line += '"';
    line += exe;
    if (quote)
        line += '"';
    line += ' ';
    if (arguments)
        line += arguments;
    return line;
}

std::string unquoted_executable(const char* executable)
{
    std::string path = executable ? executable : "";
    if (!path.empty() && path[0] == '"') {
        path.erase(0, 1);
        // Only the text up to the closing quote is kept, so anything after it is dropped. With no
        // closing quote, everything after the opening quote stays.
        const size_t end = path.find('"');
        if (end != std::string::npos)
            path.erase(end);
    }
    return path;
}

namespace {

bool is_blank(char c) { return c == ' ' || c == '\t'; }

}  // namespace

std::vector<std::string> split_command_line(const char* text)
{
    std::vector<std::string> args;
    const char* p = text ? text : "";

    // The program name: quotes toggle, nothing is escaped.
    if (*p != '\0') {
        std::string name;
        bool in_quotes = false;
        // Inside quotes a blank belongs to the name: `"a b"c d` gives the name `a bc`.
        while (*p != '\0' && (in_quotes || !is_blank(*p))) {
            if (*p == '"')
                in_quotes = !in_quotes;
            else
                name += *p;
            ++p;
        }
        args.push_back(name);
    }

    for (;;) {
        while (is_blank(*p))
            ++p;
        if (*p == '\0')
            break;
        std::string arg;
        bool in_quotes = false;
        for (;;) {
            size_t backslashes = 0;
            // Backslashes are counted first, because their meaning depends on whether a quote
            // follows them.
            while (*p == '\\') {
                ++p;
                ++backslashes;
            }
            bool copy = true;
            if (*p == '"') {
                // Example: two backslashes and a quote give one backslash and toggle the quoted
                // run. Three backslashes and a quote give one backslash and a literal quote, since
                // copy stays true.
                if (backslashes % 2 == 0) {
                    if (in_quotes && p[1] == '"')
                        ++p;  // "" inside quotes: one literal quote
                    else {
                        copy = false;
                        in_quotes = !in_quotes;
                    }
                }
                backslashes /= 2;
            }
            arg.append(backslashes, '\\');
            // The backslashes are appended before this check, so trailing backslashes at the end
            // of the text or before a blank are kept.
            if (*p == '\0' || (!in_quotes && is_blank(*p)))
                break;
            if (copy)
                arg += *p;
            ++p;
        }
        args.push_back(arg);
    }
    return args;
}

std::string quote_argument(const char* argument)
{
    const char* arg = argument ? argument : "";
    // The empty argument is quoted so that it survives the split as an empty argument.
    if (arg[0] != '\0' && !std::strpbrk(arg, " \t\""))
        return arg;
    std::string out = "\"";
    size_t backslashes = 0;
    for (const char* p = arg;; ++p) {
        if (*p == '\\') {
            ++backslashes;
            continue;
        }
        if (*p == '\0') {
            // Backslashes before the closing quote are doubled so they do not escape it: `a b\`
            // becomes `"a b\\"`.
            out.append(backslashes * 2, '\\');
            break;
        }
        // A quote after n backslashes gets 2n+1 of them: `a"b` becomes `"a\"b"`.
        if (*p == '"')
            out.append(backslashes * 2 + 1, '\\');
        else
            out.append(backslashes, '\\');
        backslashes = 0;
        out += *p;
    }
    out += '"';
    return out;
}

}  // namespace tessel
