#include "AurenSpeakers/Export/ExportText.hpp"

#include <unicode/uchar.h>

#include "AurenCore/Text/Scalars.hpp"

namespace auren::ExportText {

namespace {

// The code point at `offset` and its length in bytes (1 for an ill-formed
// byte), without a call out for ASCII.
Scalars::Scalar lineFoldScalarAt(std::string_view text, std::size_t offset) {
    const auto byte = static_cast<unsigned char>(text[offset]);
    if (byte < 0x80) return {byte, 1};
    const Scalars::Scalar scalar = Scalars::at(text, offset);
    return {scalar.value, scalar.length == 0 ? 1 : scalar.length};
}

bool isLineFoldSeparator(char32_t c) {
    // In ASCII the White_Space and Cc code points are U+0000 to U+0020 and U+007F.
    if (c < 0x80) return c <= 0x20 || c == 0x7F;
    const auto point = static_cast<UChar32>(c);
    return u_hasBinaryProperty(point, UCHAR_WHITE_SPACE) || u_charType(point) == U_CONTROL_CHAR;
}

}  // namespace

std::string singleLine(std::string_view text) {
    std::string line;
    line.reserve(text.size());
    bool pendingSpace = false;
    for (std::size_t i = 0; i < text.size();) {
        const Scalars::Scalar scalar = lineFoldScalarAt(text, i);
        if (isLineFoldSeparator(scalar.value)) {
            pendingSpace = !line.empty();
        } else {
            if (pendingSpace) line.push_back(' ');
            pendingSpace = false;
            line.append(text.substr(i, scalar.length));
        }
        i += scalar.length;
    }
    return line;
}

bool isBlank(std::string_view text) {
    for (std::size_t i = 0; i < text.size();) {
        const Scalars::Scalar scalar = lineFoldScalarAt(text, i);
        if (!isLineFoldSeparator(scalar.value)) return false;
        i += scalar.length;
    }
    return true;
}

}  // namespace auren::ExportText
