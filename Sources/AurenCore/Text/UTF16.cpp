#include "AurenCore/Text/UTF16.hpp"

#include <unicode/unistr.h>

namespace auren::UTF16 {

std::u16string fromUTF8(std::string_view utf8) {
    const icu::UnicodeString text =
        icu::UnicodeString::fromUTF8(icu::StringPiece(utf8.data(), static_cast<int32_t>(utf8.size())));
    return std::u16string(text.getBuffer(), static_cast<std::size_t>(text.length()));
}

std::string toUTF8(std::u16string_view units) {
    // UnicodeString::toUTF8String writes U+FFFD for an unpaired surrogate.
    const icu::UnicodeString text(units.data(), static_cast<int32_t>(units.size()));
    std::string result;
    text.toUTF8String(result);
    return result;
}

}  // namespace auren::UTF16
