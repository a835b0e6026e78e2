#include "AurenMeeting/Finishing/Summary/MeetingListSearchForm.hpp"

#include <array>
#include <cstddef>

#include "AurenCore/Text/Scalars.hpp"
#include "AurenCore/Text/UTF8.hpp"
#include "AurenCore/Text/Unicode.hpp"

namespace auren::MeetingListSearchForm {

namespace {

// Code points below this are folded from the table. All of them are
// starters (canonical combining class 0), so folding one alone before
// another starter gives what folding the two together gives.
constexpr char32_t searchFormTableEnd = 0x250;

const std::array<std::string, searchFormTableEnd>& searchFormTable() {
    static const std::array<std::string, searchFormTableEnd> table = [] {
        std::array<std::string, searchFormTableEnd> folded;
        for (char32_t c = 0; c < searchFormTableEnd; ++c) {
            std::string utf8;
            if (c < 0x80) {
                utf8.push_back(static_cast<char>(c));
            } else if (c < 0x800) {
                utf8.push_back(static_cast<char>(0xC0 | (c >> 6)));
                utf8.push_back(static_cast<char>(0x80 | (c & 0x3F)));
            }
            folded[c] = Unicode::foldedForSearch(utf8);
        }
        return folded;
    }();
    return table;
}

}  // namespace

std::string of(std::string_view text) {
    if (UTF8::isASCII(text)) {
        std::string lowered(text);
        for (char& c : lowered) {
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        }
        return lowered;
    }
    const auto& table = searchFormTable();
    std::string result;
    result.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const auto scalar = Scalars::at(text, i);
        const auto next = Scalars::at(text, i + scalar.length);
        const bool startsNext = next.length == 0 || next.value < searchFormTableEnd;
        if (scalar.value < searchFormTableEnd && startsNext) {
            result += table[scalar.value];
            i += scalar.length;
            continue;
        }
        // A stretch the table cannot take: up to the next ASCII character,
        // which starts afresh whatever comes before it.
        std::size_t end = i + scalar.length;
        while (end < text.size() && static_cast<unsigned char>(text[end]) >= 0x80) ++end;
        result += Unicode::foldedForSearch(text.substr(i, end - i));
        i = end;
    }
    return result;
}

}  // namespace auren::MeetingListSearchForm
