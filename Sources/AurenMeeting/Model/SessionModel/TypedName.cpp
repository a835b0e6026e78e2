/*
 * Normalises typed names in one pass over their Unicode scalars and refuses text that is not
 * UTF-8; the two functions share no state.
 */
#include "AurenMeeting/Model/SessionModel/TypedName.hpp"

#include <cstddef>
#include <string_view>

#include "AurenCore/Text/Scalars.hpp"
#include "AurenCore/Text/UTF8.hpp"
#include "AurenCore/Text/Unicode.hpp"

namespace auren {

namespace {

bool isSeparator(char32_t c) { return Unicode::isWhitespaceOrNewline(c) || c <= 0x1F || (c >= 0x7F && c <= 0x9F); }

}  // namespace

std::optional<std::string> cleanName(const std::optional<std::string>& name) {
    if (!name) return std::nullopt;
    const std::string_view text = *name;
    std::string cleaned;
    bool pendingSpace = false;
    for (std::size_t offset = 0; offset < text.size();) {
        const auto scalar = Scalars::at(text, offset);
        if (isSeparator(scalar.value)) {
            // A separator is only remembered, and written once another character follows, so runs
            // collapse and trailing ones vanish; while nothing is kept yet it is ignored. " Ann
            // Lee " gives "Ann Lee".
            pendingSpace = !cleaned.empty();
        } else {
            if (pendingSpace) cleaned.push_back(' ');
            pendingSpace = false;
            cleaned.append(text.substr(offset, scalar.length));
        }
        offset += scalar.length;
    }
    if (cleaned.empty()) return std::nullopt;
    return cleaned;
}

void requireValidName(const std::optional<std::string>& name) {
    if (name) UTF8::require(*name, invalidNameMessage);
}

}  // namespace auren
