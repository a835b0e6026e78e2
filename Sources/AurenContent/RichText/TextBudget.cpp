/*
 * Keeps running totals of an import's text and non-blank paragraphs, and throws as soon as one
 * exceeds its limit; reaching it exactly is allowed.
 */
#include "AurenContent/RichText/TextBudget.hpp"

#include <string>

#include "AurenCore/Base/AurenError.hpp"
#include "AurenCore/Text/Unicode.hpp"

namespace auren {

namespace {

// Whole mebibytes are shown as such, anything else in bytes: 67108864 gives "64 MiB", 1572864
// gives "1572864 bytes".
std::string budgetAmount(std::uint64_t bytes) {
    const std::uint64_t mebibytes = bytes >> 20;
    if (mebibytes > 0 && (bytes & ((std::uint64_t{1} << 20) - 1)) == 0) return std::to_string(mebibytes) + " MiB";
    return std::to_string(bytes) + " bytes";
}

}  // namespace

void TextBudget::text(std::string_view piece) {
    text_ += piece.size();
    if (text_ > limits_.text) {
        throw AurenError::invalidInput("The document's text is longer than " + budgetAmount(limits_.text) + ".");
    }
}

void TextBudget::ended(StyledText& text, std::size_t index) {
    if (Unicode::isBlank(text.paragraphs[index].text())) {
        // A blank paragraph with others after it stays, uncounted, so later indexes do not shift.
        if (index + 1 == text.paragraphs.size()) text.paragraphs.pop_back();
        return;
    }
    if (++paragraphs_ > limits_.paragraphs) {
        throw AurenError::invalidInput("The document has more than " + std::to_string(limits_.paragraphs) +
                                       " paragraphs.");
    }
}

}  // namespace auren
