/*
 * Counts graphemes by stepping through ICU's character boundaries in the root locale, so the
 * user's language plays no part.
 */
#include "AurenCore/Graphemes.hpp"

#include <memory>

#include <unicode/brkiter.h>
#include <unicode/unistr.h>

namespace auren::Graphemes {

std::size_t count(std::string_view utf8) {
    if (utf8.empty()) return 0;
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::BreakIterator> iterator(
        icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    const icu::UnicodeString text = icu::UnicodeString::fromUTF8(icu::StringPiece(utf8.data(), static_cast<int32_t>(utf8.size())));
    // Falls back to code points, which can count more: "e" plus a combining accent is 2 here, but
    // one grapheme.
    if (U_FAILURE(status) || !iterator) return static_cast<std::size_t>(text.countChar32());
    iterator->setText(text);
    std::size_t n = 0;
    iterator->first();
    while (iterator->next() != icu::BreakIterator::DONE) ++n;
    return n;
}

}  // namespace auren::Graphemes
