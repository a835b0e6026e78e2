/*
 * Works out a model's display name and its stored file name from strings and a parameter count,
 * without touching the disk. The display name gains a size only when the size search finds none in
 * it, and the first source that yields a size wins. The stored name is cleaned, then cut, then
 * given its extension, and each step relies on what the one before it left.
 */
#include "AurenCore/TextRepair/TidyModelName.hpp"

#include <cctype>

#include "AurenCore/Text/Scalars.hpp"
#include "AurenCore/Text/UTF8.hpp"

namespace auren::TidyModelName {

namespace {

bool tidyNameParts(char c) { return c == ' ' || c == '-' || c == '_' || c == '.'; }

// Whether `word` is digits, an optional decimal part and one unit letter.
bool tidyNameIsSize(std::string_view word) {
    // A lone unit letter is no size, so the "K" and "M" that "Q4_K_M" splits into are passed over.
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
            // Only one point is accepted, with a digit before it and something after it: "1.7B"
            // passes, while ".5B", "1.B" and "1.2.3B" do not.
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
            // The joined form has to be tried first. In "chat-1.7B" the word at "1" ends at the
            // point, and without the join the search would go on to return "7B". In "chat-3.2-1B"
            // the joined "3.2" has no unit letter, so the search moves on and finds "1B".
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
    // The limit is 999.5 million and not a billion because rounding from there on would give
    // "1000M"; 999 500 000 falls through to the next branch and becomes "1B".
    if (parameters < 999'500'000) {
        return std::to_string((parameters + 500'000) / 1'000'000) + "M";
    }
    // Counts tenths of a billion, rounded to the nearest: 1 711 376 384 gives 17, written "1.7B".
    // A whole number such as 120 tenths drops its decimal and is "12B", as does anything from 1000
    // tenths up.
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
    // Whichever source fills this, the string is not empty, which the call to back() below depends
    // on.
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

std::string installedFileName(std::string_view fileName) {
    static constexpr std::string_view extension = ".gguf";
    // Replacement comes first because it can change the length, and the cut below steps through
    // the name character by character.
    std::string name = UTF8::replacingInvalidBytes(fileName);
    for (char& c : name) {
        // The cast matters where char is signed: bytes of a multi-byte character would be negative
        // there and count as control characters.
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F || c == '/' || c == '\\') c = '_';
    }
    std::size_t from = 0;
    while (from < name.size() && (name[from] == '.' || name[from] == ' ')) ++from;
    name.erase(0, from);
    while (!name.empty() && name.back() == ' ') name.pop_back();
    // Looks at the name as it is at the time of the call, so it can be asked again after the cut.
    // Case is ignored, so "A.GGUF" keeps its ending, and the name must be longer than the
    // extension itself.
    const auto endsWithExtension = [&] {
        if (name.size() <= extension.size()) return false;
        for (std::size_t index = 0; index < extension.size(); ++index) {
            const char c = name[name.size() - extension.size() + index];
            if (std::tolower(static_cast<unsigned char>(c)) != extension[index]) return false;
        }
        return true;
    };
    const bool extended = endsWithExtension();
    // A name without the extension leaves five bytes for it, so the result stays within 200 bytes
    // either way.
    const std::size_t room = extended ? fileNameLargest : fileNameLargest - extension.size();
    if (name.size() > room) {
        // Cut at the end of the last whole character that fits, keeping the
        // extension the name had.
        const std::string kept = extended ? name.substr(name.size() - extension.size()) : std::string();
        const std::size_t stemRoom = room - kept.size();
        std::size_t cut = 0;
        for (std::size_t at = 0; at < name.size();) {
            const Scalars::Scalar scalar = Scalars::at(name, at);
            // With 195 bytes for the stem, a two-byte character starting at byte 194 would end at
            // 196, so the cut stays at 194.
            if (scalar.length == 0 || at + scalar.length > stemRoom) break;
            at += scalar.length;
            cut = at;
        }
        name = name.substr(0, cut);
        while (!name.empty() && name.back() == ' ') name.pop_back();
        name += kept;
    }
    if (name.empty()) return "model.gguf";
    return endsWithExtension() ? name : name + std::string(extension);
}

}  // namespace auren::TidyModelName
