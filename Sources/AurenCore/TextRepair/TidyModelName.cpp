#include "AurenCore/TextRepair/TidyModelName.hpp"

#include <cctype>

namespace auren::TidyModelName {

namespace {

bool tidyNameParts(char c) { return c == ' ' || c == '-' || c == '_' || c == '.'; }

// Whether `word` is digits, an optional decimal part and one unit letter.
bool tidyNameIsSize(std::string_view word) {
    if (word.size() < 2) return false;
    const char unit = static_cast<char>(std::toupper(static_cast<unsigned char>(word.back())));
    if (unit != 'K' && unit != 'M' && unit != 'B' && unit != 'T') return false;
    word.remove_suffix(1);
    bool digits = false;
    bool point = false;
    for (std::size_t index = 0; index < word.size(); ++index) {
        const char c = word[index];
        if (std::isdigit(static_cast<unsigned char>(c))) {
            digits = true;
        } else if (c == '.' && !point && digits && index + 1 < word.size()) {
            point = true;
        } else {
            return false;
        }
    }
    return digits;
}

}  // namespace

std::optional<std::string> sizeIn(std::string_view name) {
    // A decimal point inside a size ("1.7B") also parts words: a word is
    // tried with the one after it when a '.' joins them.
    std::size_t start = 0;
    while (start < name.size()) {
        while (start < name.size() && tidyNameParts(name[start])) ++start;
        std::size_t end = start;
        while (end < name.size() && !tidyNameParts(name[end])) ++end;
        if (end > start) {
            if (end < name.size() && name[end] == '.') {
                std::size_t next = end + 1;
                while (next < name.size() && !tidyNameParts(name[next])) ++next;
                const std::string_view joined = name.substr(start, next - start);
                if (tidyNameIsSize(joined)) return std::string(joined);
            }
            const std::string_view word = name.substr(start, end - start);
            if (tidyNameIsSize(word)) return std::string(word);
        }
        start = end;
    }
    return std::nullopt;
}

std::optional<std::string> parameterSize(std::int64_t parameters) {
    if (parameters < 1'000'000) return std::nullopt;
    if (parameters < 999'500'000) {
        return std::to_string((parameters + 500'000) / 1'000'000) + "M";
    }
    const std::int64_t tenths = (parameters + 50'000'000) / 100'000'000;
    if (tenths % 10 == 0 || tenths >= 1000) return std::to_string((tenths + 5) / 10) + "B";
    return std::to_string(tenths / 10) + "." + std::to_string(tenths % 10) + "B";
}

std::string named(const Facts& facts) {
    std::string name = facts.headerName;
    if (name.empty()) {
        name = facts.fileName;
        if (name.size() > 5 && name.ends_with(".gguf")) name.resize(name.size() - 5);
    }
    if (sizeIn(name)) return name;
    std::optional<std::string> size;
    if (!facts.sizeLabel.empty()) size = facts.sizeLabel;
    if (!size) size = sizeIn(facts.fileName);
    if (!size) size = parameterSize(facts.parameters);
    if (!size) return name;
    // A size added to the name is written as sizes are ("1.7B", not a file
    // name's "1.7b").
    size->back() = static_cast<char>(std::toupper(static_cast<unsigned char>(size->back())));
    return name + " " + *size;
}

}  // namespace auren::TidyModelName
