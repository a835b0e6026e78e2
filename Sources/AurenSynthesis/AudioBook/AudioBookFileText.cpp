/*
 * Fits a text to a byte limit, walking its graphemes when it is too long.
 */
#include "AurenSynthesis/AudioBook/AudioBookFileText.hpp"

#include "AurenCore/Text/Graphemes.hpp"
#include "AurenCore/Text/Unicode.hpp"

namespace auren::AudioBookWriter {

std::optional<std::string> fileText(const std::optional<std::string>& text, std::int64_t maximumBytes) {
    if (!text) return std::nullopt;
    std::string trimmed = Unicode::trimmedWhitespace(*text);
    if (trimmed.empty()) return std::nullopt;
    if (static_cast<std::int64_t>(trimmed.size()) <= maximumBytes) return trimmed;
    std::size_t kept = 0;
    Graphemes::forEach(trimmed, [&](std::size_t, std::size_t end) {
        // Offsets are bytes: "abcé" takes 5, so a limit of 4 keeps 3. A first grapheme over the
        // limit keeps nothing.
        if (static_cast<std::int64_t>(end) > maximumBytes) return false;
        kept = end;
        return true;
    });
    // The cut can expose white space: "ab cd" at 3 bytes becomes "ab".
    std::string cut = Unicode::trimmedWhitespace(std::string_view(trimmed).substr(0, kept));
    if (cut.empty()) return std::nullopt;
    return cut;
}

}  // namespace auren::AudioBookWriter
