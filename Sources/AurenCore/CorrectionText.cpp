/*
 * Trims, lowercases, splits and compares UTF-8 text by Unicode rules, using ICU. Trimming scans
 * the bytes in place from both ends; the other transformations convert to UTF-16, work there and
 * convert back. Comparison rests on the composed form. Where ICU fails to deliver, the code falls
 * back to a plainer result and reports no error.
 */
#include "AurenCore/CorrectionText.hpp"

#include <memory>

#include <unicode/brkiter.h>
#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/ustring.h>
#include <unicode/utf8.h>

#include "AurenCore/UTF8.hpp"

namespace auren::CorrectionText {

namespace {

// Malformed bytes come out as U+FFFD. The size must fit in int32_t.
icu::UnicodeString unicode(std::string_view text) {
    return icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
}

std::string utf8(const icu::UnicodeString& text) {
    std::string result;
    text.toUTF8String(result);
    return result;
}

// Reads the scalar that starts at `offset` and moves past it.
char32_t nextScalar(std::string_view text, std::size_t& offset) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
    auto i = static_cast<int32_t>(offset);
    UChar32 c = 0;
    // Malformed bytes make `c` negative but still move `i` forward, so a scanning loop always
    // ends. `offset` must be below the size.
    U8_NEXT(bytes, i, static_cast<int32_t>(text.size()), c);
    offset = static_cast<std::size_t>(i);
    return c < 0 ? U'\uFFFD' : static_cast<char32_t>(c);
}

// Reads the scalar that ends at `offset` and moves before it.
char32_t previousScalar(std::string_view text, std::size_t& offset) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
    auto i = static_cast<int32_t>(offset);
    UChar32 c = 0;
    U8_PREV(bytes, 0, i, c);
    offset = static_cast<std::size_t>(i);
    return c < 0 ? U'\uFFFD' : static_cast<char32_t>(c);
}

// The full lowercase mapping of one scalar, taken on its own.
void appendLowercase(icu::UnicodeString& out, UChar32 scalar) {
    UChar source[2];
    int32_t length = 0;
    U16_APPEND_UNSAFE(source, length, scalar);
    UChar mapped[8];  // full mappings are at most three scalars long
    UErrorCode status = U_ZERO_ERROR;
    const int32_t mappedLength = u_strToLower(mapped, 8, source, length, "", &status);
    if (U_FAILURE(status) || mappedLength > 8) {
        out.append(scalar);
        return;
    }
    out.append(mapped, mappedLength);
}

// ICU owns the instance, so callers must not delete it.
const icu::Normalizer2* nfc() {
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* instance = icu::Normalizer2::getNFCInstance(status);
    return U_SUCCESS(status) ? instance : nullptr;
}

}  // namespace

bool isTrimmedScalar(char32_t scalar) noexcept {
    // These are control characters by category, so the switch below would miss them.
    if ((scalar >= 0x09 && scalar <= 0x0D) || scalar == 0x85) return true;
    switch (u_charType(static_cast<UChar32>(scalar))) {
        case U_SPACE_SEPARATOR:
        case U_LINE_SEPARATOR:
        case U_PARAGRAPH_SEPARATOR:
            return true;
        default:
            return false;
    }
}

// For two spaces, "a b" and one space, `begin` stops at 2 and `end` at 5, leaving "a b". Blank
// text gives an empty string. A malformed byte reads as U+FFFD, which stops the scan, and is kept
// as it was.
std::string trimmed(std::string_view text) {
    std::size_t begin = 0;
    while (begin < text.size()) {
        std::size_t next = begin;
        if (!isTrimmedScalar(nextScalar(text, next))) break;
        begin = next;
    }
    std::size_t end = text.size();
    while (end > begin) {
        std::size_t previous = end;
        if (!isTrimmedScalar(previousScalar(text, previous))) break;
        end = previous;
    }
    return std::string(text.substr(begin, end - begin));
}

std::string lowercased(std::string_view text) {
    const icu::UnicodeString source = unicode(text);
    icu::UnicodeString result;
    // Each scalar is mapped without its neighbours, so a capital sigma ending a word becomes σ,
    // not ς.
    for (int32_t i = 0; i < source.length();) {
        const UChar32 scalar = source.char32At(i);
        appendLowercase(result, scalar);
        i += U16_LENGTH(scalar);
    }
    return utf8(result);
}

// Splits by whole user-perceived characters, so a letter and its combining marks stay together.
// "ab  c" gives "ab" and "c".
std::vector<std::string> nonWhiteSpaceRuns(std::string_view text) {
    std::vector<std::string> runs;
    if (text.empty()) return runs;
    const icu::UnicodeString source = unicode(text);
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::BreakIterator> characters(
        icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    icu::UnicodeString run;
    const auto endRun = [&] {
        // Skipping an empty run keeps leading or repeated white space from yielding empty strings.
        if (!run.isEmpty()) runs.push_back(utf8(run));
        run.remove();
    };
    const auto takeCharacter = [&](int32_t start, int32_t end) {
        // The first scalar decides for the whole character: a space carrying a combining mark
        // counts as white space and is dropped with it.
        if (u_isUWhiteSpace(source.char32At(start))) {
            endRun();
        } else {
            run.append(source, start, end - start);
        }
    };
    if (U_FAILURE(status) || !characters) {
        // Without a segmenter every scalar stands for itself.
        for (int32_t i = 0; i < source.length();) {
            const int32_t next = i + U16_LENGTH(source.char32At(i));
            takeCharacter(i, next);
            i = next;
        }
    } else {
        characters->setText(source);
        int32_t start = characters->first();
        for (int32_t end = characters->next(); end != icu::BreakIterator::DONE; end = characters->next()) {
            takeCharacter(start, end);
            start = end;
        }
    }
    // The last run has no white space after it to close it.
    endRun();
    return runs;
}

std::string composed(std::string_view text) {
    const icu::Normalizer2* normalizer = nfc();
    if (normalizer == nullptr) return std::string(text);
    const icu::UnicodeString source = unicode(text);
    UErrorCode status = U_ZERO_ERROR;
    if (normalizer->isNormalized(source, status) && U_SUCCESS(status)) return utf8(source);
    // ICU calls do nothing when handed a failed status, so a failure of the check above must be
    // cleared first.
    status = U_ZERO_ERROR;
    const icu::UnicodeString result = normalizer->normalize(source, status);
    return U_SUCCESS(status) ? utf8(result) : utf8(source);
}

// An é written as one scalar equals e followed by U+0301, since both compose to the same text.
bool canonicallyEqual(std::string_view a, std::string_view b) {
    if (a == b) return true;
    // Malformed text equals only itself: its bad bytes would all read as U+FFFD.
    if (!UTF8::isValid(a) || !UTF8::isValid(b)) return false;
    return composed(a) == composed(b);
}

}  // namespace auren::CorrectionText
