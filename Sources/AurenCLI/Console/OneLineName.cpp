#include "AurenCLI/Console/OneLineName.hpp"

#include <cstddef>

namespace auren {

namespace {

// The bytes of the break or tab that starts at `at`, or 0. The two- and
// three-byte forms are whole UTF-8 sequences, which no other character's
// bytes can hold.
std::size_t oneLineNameBreakAt(std::string_view text, std::size_t at) {
    switch (static_cast<unsigned char>(text[at])) {
        case '\t':
        case '\n':
        case '\v':
        case '\f':
        case '\r':
            return 1;
        case 0xC2:
            return at + 1 < text.size() && static_cast<unsigned char>(text[at + 1]) == 0x85 ? 2 : 0;
        case 0xE2:
            return at + 2 < text.size() && static_cast<unsigned char>(text[at + 1]) == 0x80 &&
                           (static_cast<unsigned char>(text[at + 2]) == 0xA8 ||
                            static_cast<unsigned char>(text[at + 2]) == 0xA9)
                       ? 3
                       : 0;
        default:
            return 0;
    }
}

}  // namespace

std::string oneLineName(std::string_view name) {
    std::string line;
    line.reserve(name.size());
    bool pendingSpace = false;
    for (std::size_t at = 0; at < name.size();) {
        if (const std::size_t length = oneLineNameBreakAt(name, at)) {
            pendingSpace = !line.empty();
            at += length;
            continue;
        }
        if (pendingSpace) line += ' ';
        pendingSpace = false;
        line += name[at++];
    }
    return line;
}

}  // namespace auren
