/*
 * Normalizes, folds, classifies and trims UTF-8 text with ICU's tables. Whole-text operations
 * convert to UTF-16, work on an icu::UnicodeString and convert back, while case mapping and
 * trimming walk the UTF-8 bytes and so can keep ill-formed ones. The folding functions share the
 * same steps but run them in different orders, so their results are not interchangeable as keys.
 * No state is kept between calls.
 */
#include "AurenCore/Text/Unicode.hpp"

#include <algorithm>

#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/ustring.h>
#include <unicode/utf8.h>

#include "AurenCore/Base/AurenError.hpp"
#include "AurenCore/Text/UTF8.hpp"

namespace auren::Unicode {

namespace {

// Ill-formed sequences become U+FFFD here, so results that pass through this conversion do not
// give the original bytes back.
icu::UnicodeString toUnicode(std::string_view utf8) {
    return icu::UnicodeString::fromUTF8(icu::StringPiece(utf8.data(), static_cast<int32_t>(utf8.size())));
}

std::string toUTF8(const icu::UnicodeString& text) {
    std::string result;
    text.toUTF8String(result);
    return result;
}

// ICU owns these shared instances; callers get a reference and must not delete it.
const icu::Normalizer2& normalizer(bool compose) {
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* instance =
        compose ? icu::Normalizer2::getNFCInstance(status) : icu::Normalizer2::getNFDInstance(status);
    if (U_FAILURE(status) || instance == nullptr)
        throw AurenError::unavailable("The Unicode normalization data could not be loaded.");
    return *instance;
}

icu::UnicodeString normalized(const icu::UnicodeString& text, bool compose) {
    UErrorCode status = U_ZERO_ERROR;
    icu::UnicodeString result = normalizer(compose).normalize(text, status);
    if (U_FAILURE(status)) return text;
    return result;
}

// Expects decomposed text: a precomposed "é" is a letter and would keep its accent. Spacing and
// enclosing marks stay.
icu::UnicodeString withoutNonspacingMarks(const icu::UnicodeString& text) {
    icu::UnicodeString bare;
    for (int32_t i = 0; i < text.length();) {
        const UChar32 c = text.char32At(i);
        if (u_charType(c) != U_NON_SPACING_MARK) bare.append(c);
        // Steps by two units over a surrogate pair, so that its second half is not read as a
        // character of its own.
        i += U16_LENGTH(c);
    }
    return bare;
}

// Calls `visit(codePoint, start, end)` for each code point of UTF-8 text,
// with its byte range; an ill-formed sequence arrives as a negative value.
template <class Visit>
void forEachCodePoint(std::string_view utf8, Visit visit) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(utf8.data());
    const auto length = static_cast<int32_t>(utf8.size());
    for (int32_t i = 0; i < length;) {
        const int32_t start = i;
        UChar32 c = 0;
        U8_NEXT(bytes, i, length, c);
        visit(c, static_cast<std::size_t>(start), static_cast<std::size_t>(i));
    }
}

using CaseFunction = int32_t (*)(UChar*, int32_t, const UChar*, int32_t, const char*, UErrorCode*);

// Maps each code point on its own, so that no context rule applies. ASCII
// takes the short way; ill-formed bytes are kept as they are.
std::string mapEachCodePoint(std::string_view utf8, CaseFunction map, bool upper) {
    const auto mapASCII = [upper](char c) {
        if (upper && c >= 'a' && c <= 'z') return static_cast<char>(c - 'a' + 'A');
        if (!upper && c >= 'A' && c <= 'Z') return static_cast<char>(c - 'A' + 'a');
        return c;
    };
    std::string result;
    if (UTF8::isASCII(utf8)) {
        // In ASCII the mapping never changes the length, so the result can be sized beforehand.
        result.resize(utf8.size());
        std::transform(utf8.begin(), utf8.end(), result.begin(), mapASCII);
        return result;
    }
    result.reserve(utf8.size());
    forEachCodePoint(utf8, [&](UChar32 c, std::size_t start, std::size_t end) {
        if (c >= 0 && c < 0x80) {
            result.push_back(mapASCII(static_cast<char>(c)));
            return;
        }
        if (c < 0) {
            result.append(utf8.substr(start, end - start));
            return;
        }
        // Two units hold any code point, as a surrogate pair at most.
        UChar source[2];
        int32_t sourceLength = 0;
        U16_APPEND_UNSAFE(source, sourceLength, c);
        UChar mapped[16];
        UErrorCode status = U_ZERO_ERROR;
        const int32_t mappedLength = map(mapped, 16, source, sourceLength, "", &status);
        // A mapping longer than the buffer also counts as a failure in ICU, and then the original
        // bytes are kept.
        if (U_FAILURE(status)) {
            result.append(utf8.substr(start, end - start));
            return;
        }
        result += toUTF8(icu::UnicodeString(mapped, mappedLength));
    });
    return result;
}

}  // namespace

std::string nfc(std::string_view utf8) {
    // ASCII is its own normal form; word lists look up keys in NFC often.
    if (UTF8::isASCII(utf8)) return std::string(utf8);
    return toUTF8(normalized(toUnicode(utf8), true));
}

std::string nfd(std::string_view utf8) { return toUTF8(normalized(toUnicode(utf8), false)); }

bool canonicallyEqual(std::string_view a, std::string_view b) {
    // Identical bytes need no normalization. Otherwise both sides are composed, so that "é" and
    // "e" + U+0301 meet in one form.
    if (a == b) return true;
    return normalized(toUnicode(a), true) == normalized(toUnicode(b), true);
}

std::string lowercased(std::string_view utf8) { return mapEachCodePoint(utf8, &u_strToLower, false); }

std::string uppercased(std::string_view utf8) { return mapEachCodePoint(utf8, &u_strToUpper, true); }

// Folding comes first, so marks that it produces are dropped too: "İ" folds to "i" + U+0307 and
// ends as "i". Decomposition must come before the marks are removed, because only then do they
// stand apart.
std::string folded(std::string_view utf8) {
    icu::UnicodeString text = toUnicode(utf8);
    text.foldCase(U_FOLD_CASE_DEFAULT);
    return toUTF8(normalized(withoutNonspacingMarks(normalized(text, false)), true));
}

std::optional<std::string> nameKey(std::string_view utf8) {
    icu::UnicodeString collapsed;
    bool pendingSeparator = false;
    const icu::UnicodeString text = toUnicode(utf8);
    for (int32_t i = 0; i < text.length();) {
        const UChar32 c = text.char32At(i);
        i += U16_LENGTH(c);
        if (u_hasBinaryProperty(c, UCHAR_WHITE_SPACE) || u_charType(c) == U_CONTROL_CHAR) {
            // Stays false while nothing has been kept, which drops leading space. A trailing run
            // only sets the flag, and no later character writes the space. "  A\t B " thus becomes
            // "A B".
            pendingSeparator = !collapsed.isEmpty();
            continue;
        }
        if (pendingSeparator) collapsed.append(UChar32{0x20});
        pendingSeparator = false;
        collapsed.append(c);
    }
    if (collapsed.isEmpty()) return std::nullopt;
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* compatibility = icu::Normalizer2::getNFKCInstance(status);
    if (U_FAILURE(status) || compatibility == nullptr)
        throw AurenError::unavailable("The Unicode normalization data could not be loaded.");
    // Runs after the spaces are collapsed. NFKC composes again, hence the decomposition before the
    // marks are removed below.
    icu::UnicodeString wide = compatibility->normalize(collapsed, status);
    if (U_FAILURE(status)) wide = collapsed;
    icu::UnicodeString bare = withoutNonspacingMarks(normalized(wide, false));
    bare.foldCase(U_FOLD_CASE_DEFAULT);
    return toUTF8(normalized(bare, true));
}

std::string foldedForSearch(std::string_view utf8) {
    icu::UnicodeString bare = withoutNonspacingMarks(normalized(toUnicode(utf8), false));
    // foldCase changes the string in place and returns it. Folding after the marks are gone, with
    // no composition afterwards, is what sets this form apart from folded.
    return toUTF8(bare.foldCase(U_FOLD_CASE_DEFAULT));
}

std::string caseFolded(std::string_view utf8) {
    icu::UnicodeString text = toUnicode(utf8);
    return toUTF8(text.foldCase(U_FOLD_CASE_DEFAULT));
}

std::string widthFolded(std::string_view utf8) {
    if (UTF8::isASCII(utf8)) return std::string(utf8);
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* compatibility = icu::Normalizer2::getNFKCInstance(status);
    if (U_FAILURE(status) || compatibility == nullptr)
        throw AurenError::unavailable("The Unicode normalization data could not be loaded.");
    const icu::UnicodeString text = toUnicode(utf8);
    icu::UnicodeString result;
    for (int32_t i = 0; i < text.length();) {
        const UChar32 c = text.char32At(i);
        i += U16_LENGTH(c);
        const auto type = u_getIntPropertyValue(c, UCHAR_DECOMPOSITION_TYPE);
        icu::UnicodeString ordinary;
        // Taking the raw mapping of only these two types leaves other compatibility characters
        // alone, where full NFKC would turn "①" into "1". Nothing is composed afterwards: a
        // half-width "ｶﾞ" becomes "カ" + U+3099.
        if ((type == U_DT_WIDE || type == U_DT_NARROW) && compatibility->getRawDecomposition(c, ordinary)) {
            result.append(ordinary);
        } else {
            result.append(c);
        }
    }
    return toUTF8(result);
}

// The tab is named apart because its general category is control, not space separator.
bool isWhitespace(char32_t c) { return c == U'\t' || u_charType(static_cast<UChar32>(c)) == U_SPACE_SEPARATOR; }

bool isNewline(char32_t c) { return (c >= 0x0A && c <= 0x0D) || c == 0x85 || c == 0x2028 || c == 0x2029; }

bool isWhitespaceOrNewline(char32_t c) {
    // These are control characters, which the separator categories below do not include.
    if ((c >= 0x09 && c <= 0x0D) || c == 0x85) return true;
    const auto type = u_charType(static_cast<UChar32>(c));
    return type == U_SPACE_SEPARATOR || type == U_LINE_SEPARATOR || type == U_PARAGRAPH_SEPARATOR;
}

// ASCII signs such as "$" and "+" are not matched here; their categories make them symbols.
bool isPunctuation(char32_t c) { return u_ispunct(static_cast<UChar32>(c)); }

bool isSymbol(char32_t c) { return (U_GET_GC_MASK(static_cast<UChar32>(c)) & U_GC_S_MASK) != 0; }

bool isLetter(char32_t c) { return u_isalpha(static_cast<UChar32>(c)); }

// The mask has one bit for the character's category, so a single test covers Nd, Nl and No.
bool isNumber(char32_t c) { return (U_GET_GC_MASK(static_cast<UChar32>(c)) & U_GC_N_MASK) != 0; }

bool isDecimalDigit(char32_t c) { return u_charType(static_cast<UChar32>(c)) == U_DECIMAL_DIGIT_NUMBER; }

bool isUppercase(char32_t c) { return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_UPPERCASE); }

bool isAlphabetic(char32_t c) { return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_ALPHABETIC); }

bool hasNumericType(char32_t c) {
    return u_getIntPropertyValue(static_cast<UChar32>(c), UCHAR_NUMERIC_TYPE) != U_NT_NONE;
}

std::optional<char32_t> firstScalar(std::string_view utf8) {
    // Must come first, because U8_NEXT reads a byte without checking that there is one.
    if (utf8.empty()) return std::nullopt;
    const auto* bytes = reinterpret_cast<const uint8_t*>(utf8.data());
    int32_t i = 0;
    UChar32 c = 0;
    U8_NEXT(bytes, i, static_cast<int32_t>(utf8.size()), c);
    if (c < 0) return std::nullopt;
    return static_cast<char32_t>(c);
}

namespace {

// The single scalar of a one-scalar character; nothing otherwise.
std::optional<char32_t> onlyScalar(std::string_view character) {
    const auto first = firstScalar(character);
    if (!first) return std::nullopt;
    // The first scalar is the only one when its encoded length fills the text: "é" as U+00E9 has 2
    // of 2 bytes, while "e" + U+0301 has 1 of 3.
    if (static_cast<std::size_t>(U8_LENGTH(static_cast<UChar32>(*first))) != character.size()) return std::nullopt;
    return first;
}

}  // namespace

bool isCasedCharacter(std::string_view character) {
    if (const auto c = onlyScalar(character); c && u_hasBinaryProperty(static_cast<UChar32>(*c), UCHAR_CASED))
        return true;
    // Reached by characters of several scalars as well: "e" + U+0301 changes when upper-cased and
    // so is cased.
    return uppercased(character) != character || lowercased(character) != character;
}

bool isUppercaseCharacter(std::string_view character) {
    if (const auto c = onlyScalar(character); c && u_hasBinaryProperty(static_cast<UChar32>(*c), UCHAR_UPPERCASE))
        return true;
    // The cased test keeps out "1", which equals its own upper-case mapping. The title-case "ǅ"
    // differs from both mappings, so it is neither upper nor lower case.
    return uppercased(character) == character && isCasedCharacter(character);
}

bool isLowercaseCharacter(std::string_view character) {
    if (const auto c = onlyScalar(character); c && u_hasBinaryProperty(static_cast<UChar32>(*c), UCHAR_LOWERCASE))
        return true;
    return lowercased(character) == character && isCasedCharacter(character);
}

std::string trimmed(std::string_view utf8, const std::function<bool(char32_t)>& drop) {
    // The value utf8.size() means that nothing has been kept yet, since no code point can start
    // there.
    std::size_t first = utf8.size();
    std::size_t last = 0;
    forEachCodePoint(utf8, [&](UChar32 c, std::size_t start, std::size_t end) {
        if (c >= 0 && drop(static_cast<char32_t>(c))) return;
        if (first == utf8.size()) first = start;
        // Moves on with each kept code point, so dropped ones in the middle survive: " a b " ends
        // with first 1 and last 4, which gives "a b".
        last = end;
    });
    if (first == utf8.size()) return {};
    return std::string(utf8.substr(first, last - first));
}

std::string trimmedWhitespace(std::string_view utf8) { return trimmed(utf8, &isWhitespaceOrNewline); }

std::string trimmedSpacesAndTabs(std::string_view utf8) { return trimmed(utf8, &isWhitespace); }

// Empty text counts as blank; text with ill-formed bytes does not, because trimming keeps them.
bool isBlank(std::string_view utf8) { return trimmedWhitespace(utf8).empty(); }

}  // namespace auren::Unicode
