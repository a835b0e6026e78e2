#include "AurenCore/Text/Graphemes.hpp"

#include <memory>

#include <unicode/brkiter.h>
#include <unicode/utext.h>
#include <unicode/utf8.h>

#include "AurenCore/Text/Unicode.hpp"

namespace auren::Graphemes {

namespace {

// Whether `utf8` is well-formed text of code points below U+0300, where the
// combining marks begin: ASCII and two-byte characters led by C2 to CB.
bool graphemesBelowCombiningMarks(std::string_view utf8) noexcept {
    const auto* bytes = reinterpret_cast<const unsigned char*>(utf8.data());
    const std::size_t size = utf8.size();
    for (std::size_t i = 0; i < size; ++i) {
        if (bytes[i] < 0x80) continue;
        if (bytes[i] < 0xC2 || bytes[i] > 0xCB || i + 1 == size || (bytes[i + 1] & 0xC0) != 0x80) return false;
        ++i;
    }
    return true;
}

// Walks the grapheme boundaries of UTF-8 text in place (UText over the bytes,
// so boundaries are byte offsets) and calls `visit(start, end)` for each
// character until it returns false.
template <class Visit>
void forEachCharacter(std::string_view utf8, Visit visit) {
    if (utf8.empty()) return;
    if (graphemesBelowCombiningMarks(utf8)) {
        // Below U+0300 no code point joins the one before it (no marks,
        // joiners, Hangul or regional indicators): each is a character, but
        // CR LF. Such text needs no break iterator.
        for (std::size_t i = 0; i < utf8.size();) {
            std::size_t end = i + (static_cast<unsigned char>(utf8[i]) < 0x80 ? 1 : 2);
            if (utf8[i] == '\r' && end < utf8.size() && utf8[end] == '\n') ++end;
            if (!visit(i, end)) return;
            i = end;
        }
        return;
    }
    UErrorCode status = U_ZERO_ERROR;
    UText* text = utext_openUTF8(nullptr, utf8.data(), static_cast<int64_t>(utf8.size()), &status);
    std::unique_ptr<UText, decltype(&utext_close)> closer(text, &utext_close);
    std::unique_ptr<icu::BreakIterator> iterator(
        icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    if (U_SUCCESS(status) && iterator) iterator->setText(text, status);
    if (U_FAILURE(status) || !iterator) {
        // Without a break iterator each code point counts as a character.
        const auto* bytes = reinterpret_cast<const uint8_t*>(utf8.data());
        const auto length = static_cast<int32_t>(utf8.size());
        for (int32_t i = 0; i < length;) {
            const int32_t start = i;
            U8_FWD_1(bytes, i, length);
            if (!visit(static_cast<std::size_t>(start), static_cast<std::size_t>(i))) return;
        }
        return;
    }
    int32_t start = iterator->first();
    for (int32_t end = iterator->next(); end != icu::BreakIterator::DONE; end = iterator->next()) {
        if (!visit(static_cast<std::size_t>(start), static_cast<std::size_t>(end))) return;
        start = end;
    }
}

}  // namespace

std::size_t count(std::string_view utf8) {
    std::size_t n = 0;
    forEachCharacter(utf8, [&](std::size_t, std::size_t) {
        ++n;
        return true;
    });
    return n;
}

std::vector<std::string> split(std::string_view utf8) {
    std::vector<std::string> characters;
    forEachCharacter(utf8, [&](std::size_t start, std::size_t end) {
        characters.emplace_back(utf8.substr(start, end - start));
        return true;
    });
    return characters;
}

std::string prefix(std::string_view utf8, std::size_t n) {
    if (n == 0) return {};
    std::size_t taken = 0;
    std::size_t endByte = 0;
    forEachCharacter(utf8, [&](std::size_t, std::size_t end) {
        endByte = end;
        return ++taken < n;
    });
    return std::string(utf8.substr(0, endByte));
}

std::vector<std::string> splitAtWhitespace(std::string_view utf8) {
    std::vector<std::string> runs;
    std::string run;
    forEachCharacter(utf8, [&](std::size_t start, std::size_t end) {
        const auto* bytes = reinterpret_cast<const uint8_t*>(utf8.data());
        auto i = static_cast<int32_t>(start);
        UChar32 first = 0;
        U8_NEXT(bytes, i, static_cast<int32_t>(end), first);
        if (first >= 0 && Unicode::isWhitespaceOrNewline(static_cast<char32_t>(first))) {
            if (!run.empty()) runs.push_back(std::move(run));
            run.clear();
        } else {
            run.append(utf8.substr(start, end - start));
        }
        return true;
    });
    if (!run.empty()) runs.push_back(std::move(run));
    return runs;
}

void forEach(std::string_view utf8, const std::function<bool(std::size_t start, std::size_t end)>& visit) {
    forEachCharacter(utf8, visit);
}

bool any(std::string_view utf8, bool (*test)(std::string_view character)) {
    bool found = false;
    forEachCharacter(utf8, [&](std::size_t start, std::size_t end) {
        found = test(utf8.substr(start, end - start));
        return !found;
    });
    return found;
}

bool all(std::string_view utf8, bool (*test)(std::string_view character)) {
    bool passed = true;
    forEachCharacter(utf8, [&](std::size_t start, std::size_t end) {
        passed = test(utf8.substr(start, end - start));
        return passed;
    });
    return passed;
}

std::string filtered(std::string_view utf8, bool (*test)(std::string_view character)) {
    std::string kept;
    forEachCharacter(utf8, [&](std::size_t start, std::size_t end) {
        const std::string_view character = utf8.substr(start, end - start);
        if (test(character)) kept.append(character);
        return true;
    });
    return kept;
}

}  // namespace auren::Graphemes
