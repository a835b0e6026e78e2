/*
 * Decodes a page to UTF-8 and settles which character set a label stands for. Labels are compared
 * through the canonical name of the ICU converter they open, so aliases of one set meet in one
 * HTMLEncoding. decodeKeepingMark() gets its declaration from CharsetPrescan, which itself
 * resolves the label through encoding(), and passes the result to lossy(). UTF-8 and windows-1252
 * text is then decoded without ICU, which converts only the remaining sets.
 */
#include "AurenContent/HTML/HTMLEncoding.hpp"

#include <unicode/ucnv.h>
#include <unicode/ucnv_err.h>
#include <unicode/unistr.h>

#include <memory>

#include "AurenContent/Documents/DocumentText.hpp"
#include "AurenContent/HTML/CharsetPrescan.hpp"
#include "AurenCore/Text/ScalarEncoding.hpp"
#include "AurenCore/Text/UTF8.hpp"
#include "AurenCore/Text/Unicode.hpp"

namespace auren::HTMLReader {

// Indexed by the byte less 0x80: 0x99 is entry 25, U+2122.
const std::array<char32_t, 32> windows1252High = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

namespace {

// Lets the unique_ptr close the converter on every way out, early returns included.
struct CloseConverter {
    void operator()(UConverter* converter) const noexcept { ucnv_close(converter); }
};
using Converter = std::unique_ptr<UConverter, CloseConverter>;

Converter openConverter(const std::string& name) {
    UErrorCode status = U_ZERO_ERROR;
    Converter converter(ucnv_open(name.c_str(), &status));
    // Only errors count as failure; ICU also reports warnings through status, and a converter
    // opened with one is kept.
    if (U_FAILURE(status)) return nullptr;
    return converter;
}

// ICU's canonical name of the converter a label opens; none when ICU knows
// no such label.
std::optional<std::string> canonicalConverter(const std::string& label) {
    const Converter converter = openConverter(label);
    if (!converter) return std::nullopt;
    UErrorCode status = U_ZERO_ERROR;
    const char* name = ucnv_getName(converter.get(), &status);
    if (U_FAILURE(status) || name == nullptr) return std::nullopt;
    return std::string(name);
}

// rfind from position 0 tests for a prefix, which covers names such as UTF-16BE; the names spelled
// without a hyphen need comparisons of their own.
bool isUnicodeWide(const std::string& canonical) {
    return canonical.rfind("UTF-16", 0) == 0 || canonical.rfind("UTF-32", 0) == 0 || canonical == "UTF16_PlatformEndian" ||
           canonical == "UTF16_OppositeEndian" || canonical == "UTF32_PlatformEndian" ||
           canonical == "UTF32_OppositeEndian";
}

std::optional<std::string> converted(std::string_view bytes, const std::string& name, bool strict) {
    const Converter converter = openConverter(name);
    if (!converter) return std::nullopt;
    UErrorCode status = U_ZERO_ERROR;
    if (strict) {
        // With this callback the first malformed sequence fails the conversion; without it ICU
        // puts in substitution characters and carries on.
        ucnv_setToUCallBack(converter.get(), UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
        if (U_FAILURE(status)) return std::nullopt;
    }
    const icu::UnicodeString text(bytes.data(), static_cast<int32_t>(bytes.size()), converter.get(), status);
    if (U_FAILURE(status) || text.isBogus()) return std::nullopt;
    std::string out;
    text.toUTF8String(out);
    return out;
}

}  // namespace

std::string windows1252(std::string_view bytes) {
    std::string out;
    // Bytes from 0x80 up take two or three bytes in UTF-8, hence a quarter more room; the string
    // still grows if that is too little.
    out.reserve(bytes.size() + bytes.size() / 4);
    for (const char byte : bytes) {
        const auto value = static_cast<unsigned char>(byte);
        UTF8::appendScalar(out, value >= 0x80 && value <= 0x9F ? windows1252High[value - 0x80] : char32_t{value});
    }
    return out;
}

std::optional<HTMLEncoding> encoding(std::string_view label) {
    const std::string trimmed = Unicode::trimmedWhitespace(label);
    if (trimmed.empty()) return std::nullopt;
    const std::optional<std::string> canonical = canonicalConverter(trimmed);
    if (!canonical) return std::nullopt;
    // A declaration found by reading single ASCII bytes cannot stand in a page that really is
    // UTF-16 or UTF-32, so such a label is taken as UTF-8.
    if (*canonical == "UTF-8" || isUnicodeWide(*canonical)) return HTMLEncoding{HTMLEncoding::Kind::utf8, {}};
    // Looked up once, on the first call that gets here. canonical holds a value by now, so a name
    // ICU failed to resolve equals nothing below.
    static const std::optional<std::string> latin1 = canonicalConverter("ISO-8859-1");
    static const std::optional<std::string> ascii = canonicalConverter("US-ASCII");
    static const std::optional<std::string> cp1252 = canonicalConverter("windows-1252");
    if (canonical == latin1 || canonical == ascii || canonical == cp1252)
        return HTMLEncoding{HTMLEncoding::Kind::windows1252, {}};
    return HTMLEncoding{HTMLEncoding::Kind::converter, *canonical};
}

std::optional<std::string> lossy(std::string_view bytes, const HTMLEncoding& encoding) {
    switch (encoding.kind) {
        case HTMLEncoding::Kind::utf8: return UTF8::replacingIllFormed(bytes);
        case HTMLEncoding::Kind::windows1252: return windows1252(bytes);
        case HTMLEncoding::Kind::converter:
            // The substituting pass runs only after the strict one fails, so replacement
            // characters appear only in text that needs them.
            if (std::optional<std::string> strict = converted(bytes, encoding.converter, true)) return strict;
            return converted(bytes, encoding.converter, false);
    }
    return std::nullopt;
}

std::string decodeKeepingMark(std::string_view bytes) {
    if (std::optional<std::string> marked = DocumentText::decodeMarked(bytes)) return *marked;
    // A declared set is used even when the bytes are also valid UTF-8; the checks below are
    // reached only without a declaration or when its conversion fails.
    if (std::optional<HTMLEncoding> declared = CharsetPrescan(bytes).encoding()) {
        if (std::optional<std::string> text = lossy(bytes, *declared)) return *text;
    }
    if (UTF8::isValid(bytes)) return std::string(bytes);
    return windows1252(bytes);
}

}  // namespace auren::HTMLReader
