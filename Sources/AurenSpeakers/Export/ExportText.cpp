#include "AurenSpeakers/Export/ExportText.hpp"

#include <unicode/uchar.h>

#include "AurenCore/Text/Scalars.hpp"

namespace auren::ExportText {

namespace {

bool isLineFoldSeparator(char32_t c) {
    const auto point = static_cast<UChar32>(c);
    return u_hasBinaryProperty(point, UCHAR_WHITE_SPACE) || u_charType(point) == U_CONTROL_CHAR;
}

}  // namespace

std::string singleLine(std::string_view text) {
    std::string line;
    line.reserve(text.size());
    bool pendingSpace = false;
    for (std::size_t i = 0; i < text.size();) {
        const Scalars::Scalar scalar = Scalars::at(text, i);
        const std::size_t length = scalar.length == 0 ? 1 : scalar.length;
        if (isLineFoldSeparator(scalar.value)) {
            pendingSpace = !line.empty();
        } else {
            if (pendingSpace) line.push_back(' ');
            pendingSpace = false;
            line.append(text.substr(i, length));
        }
        i += length;
    }
    return line;
}

}  // namespace auren::ExportText
