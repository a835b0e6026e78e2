#include "AurenCore/JSON/JSONArrayParts.hpp"

#include <cassert>

namespace auren {

namespace {

bool arrayPartsSpace(char c) noexcept { return c == ' ' || c == '\n' || c == '\r' || c == '\t'; }

void arrayPartsSkipSpace(std::string_view text, std::size_t& p) noexcept {
    while (p < text.size() && arrayPartsSpace(text[p])) ++p;
}

// Moves `p` from a string's opening quote past its closing one; false when
// the text ends first. `escaped` is set when the string holds an escape.
bool arrayPartsSkipString(std::string_view text, std::size_t& p, bool& escaped) noexcept {
    ++p;
    while (true) {
        const std::size_t stop = text.find_first_of("\"\\", p);
        if (stop == std::string_view::npos) return false;
        if (text[stop] == '"') {
            p = stop + 1;
            return true;
        }
        escaped = true;
        p = stop + 2;  // the escaped byte is never the string's end
        if (p > text.size()) return false;
    }
}

bool arrayPartsScalarByte(char c) noexcept {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || c == '-' || c == '+' || c == '.' || c == 'E';
}

// Moves `p` past one value: a string, an object or an array with what it
// holds (strings respected), or the bytes of a number or a literal.
bool arrayPartsSkipValue(std::string_view text, std::size_t& p) noexcept {
    if (p >= text.size()) return false;
    bool escaped = false;
    const char first = text[p];
    if (first == '"') return arrayPartsSkipString(text, p, escaped);
    if (first == '{' || first == '[') {
        std::size_t depth = 0;
        while (p < text.size()) {
            const char c = text[p];
            if (c == '"') {
                if (!arrayPartsSkipString(text, p, escaped)) return false;
                continue;
            }
            if (c == '{' || c == '[') {
                ++depth;
            } else if (c == '}' || c == ']') {
                if (--depth == 0) {
                    ++p;
                    return true;
                }
            }
            ++p;
        }
        return false;
    }
    const std::size_t start = p;
    while (p < text.size() && arrayPartsScalarByte(text[p])) ++p;
    return p > start;
}

// The white space before the first byte of the line that holds `p`, when
// that line starts with white space alone: the line's indentation.
std::optional<std::string_view> arrayPartsIndentation(std::string_view text, std::size_t p) noexcept {
    const std::size_t lineEnd = text.rfind('\n', p);
    if (lineEnd == std::string_view::npos) return std::nullopt;
    const std::string_view indentation = text.substr(lineEnd + 1, p - lineEnd - 1);
    for (const char c : indentation) {
        if (c != ' ' && c != '\t') return std::nullopt;
    }
    return indentation;
}

}  // namespace

std::optional<JSONArrayParts> JSONArrayParts::find(std::string_view text, std::string_view member,
                                                   std::size_t parts) {
    if (parts < 2) return std::nullopt;
    std::size_t p = 0;
    arrayPartsSkipSpace(text, p);
    if (p >= text.size() || text[p] != '{') return std::nullopt;
    ++p;
    JSONArrayParts places;
    std::size_t keyLine = 0;  // where the member's name starts
    while (true) {
        arrayPartsSkipSpace(text, p);
        if (p >= text.size() || text[p] != '"') return std::nullopt;
        keyLine = p;
        const std::size_t keyStart = p + 1;
        bool escaped = false;
        if (!arrayPartsSkipString(text, p, escaped) || escaped) return std::nullopt;
        const std::string_view key = text.substr(keyStart, p - 1 - keyStart);
        arrayPartsSkipSpace(text, p);
        if (p >= text.size() || text[p] != ':') return std::nullopt;
        ++p;
        arrayPartsSkipSpace(text, p);
        if (key == member) {
            if (p >= text.size() || text[p] != '[') return std::nullopt;
            places.open = p;
            break;
        }
        if (!arrayPartsSkipValue(text, p)) return std::nullopt;
        arrayPartsSkipSpace(text, p);
        if (p >= text.size() || text[p] != ',') return std::nullopt;
        ++p;
    }
    // The array laid out an element a line: the white space before its
    // first element, which holds a line feed, comes before every element
    // after a comma. A string holds no line feed, so neither the commas nor
    // the closing bracket found by it lie in one.
    std::size_t first = places.open + 1;
    arrayPartsSkipSpace(text, first);
    const std::string_view lead = text.substr(places.open + 1, first - places.open - 1);
    if (first >= text.size() || text[first] != '{' || lead.find('\n') == std::string_view::npos) return std::nullopt;
    const std::optional<std::string_view> indentation = arrayPartsIndentation(text, keyLine);
    if (!indentation) return std::nullopt;
    const std::string end = "}\n" + std::string(*indentation) + "]";
    const std::size_t last = text.rfind(end);
    if (last == std::string_view::npos || last <= places.open) return std::nullopt;
    places.close = last + end.size() - 1;
    const std::string separator = "}," + std::string(lead) + "{";
    const std::size_t length = places.close - places.open;
    std::size_t from = first;
    for (std::size_t part = 1; part < parts; ++part) {
        const std::size_t share = places.open + length / parts * part;
        const std::size_t found = text.find(separator, share > from ? share : from);
        if (found == std::string_view::npos || found + separator.size() > places.close) break;
        places.cuts.push_back(found + 1);  // the comma
        from = found + separator.size();
    }
    if (places.cuts.empty()) return std::nullopt;
    return places;
}

std::string JSONArrayParts::hollow(std::string_view text) const {
    std::string record;
    record.reserve(open + 1 + (text.size() - close));
    record.append(text.substr(0, open + 1));
    record.append(text.substr(close));
    return record;
}

std::string JSONArrayParts::run(std::string_view text, std::size_t part) const {
    assert(part < count() && "a run of the array");
    const std::size_t begin = part == 0 ? open + 1 : cuts[part - 1] + 1;
    const std::size_t end = part == cuts.size() ? close : cuts[part];
    assert(open < begin && begin <= end && end <= close && "the cuts are in order, inside the array");
    std::string list;
    list.reserve(end - begin + 4);
    list.append("[[");
    list.append(text.substr(begin, end - begin));
    list.append("]]");
    return list;
}

}  // namespace auren
