/*
 * Joins fields into one tab-separated line and splits it again; each field is escaped before
 * joining, so a raw tab in a joined line is only ever a separator.
 */
#include "Protocol.h"

namespace e2e {

std::string EscapeField(std::string_view field)
{
    std::string out;
    out.reserve(field.size());
    for (char c : field) {
        switch (c) {
        case '\\':
            out += "\\\\";
            break;
        case '\t':
            out += "\\t";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        default:
            out += c;
        }
    }
    return out;
}

std::string JoinFields(const std::vector<std::string>& fields)
{
    std::string line;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        if (i > 0)
            line += '\t';
        line += EscapeField(fields[i]);
    }
    return line;
}

std::vector<std::string> SplitFields(std::string_view line)
{
    // Starting with one empty field makes an empty line give one empty field; an empty list
    // therefore comes back as {""}.
    std::vector<std::string> fields(1);
    for (std::size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (c == '\t') {
            fields.emplace_back();
            continue;
        }
        if (c != '\\' || i + 1 == line.size()) {
            fields.back() += c;
            continue;
        }
        // Stepping past the escaped character keeps the second backslash of a pair from starting
        // another escape.
        const char next = line[++i];
        fields.back() += next == 't' ? '\t' : next == 'n' ? '\n' : next == 'r' ? '\r' : next;
    }
    return fields;
}

} // namespace e2e
