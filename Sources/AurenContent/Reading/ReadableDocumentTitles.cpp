/*
 * Decides whether two texts name the same title though case, accents, punctuation or an added site
 * name differ. Each text is reduced to a key of folded words. When the keys differ, sameTitle
 * looks for either key among the other text's cores, the keys of its leading and trailing pieces.
 */
#include "AurenContent/Reading/ReadableDocument.hpp"

#include "AurenCore/Text/Joined.hpp"
#include "AurenCore/Text/Scalars.hpp"
#include "AurenCore/Text/Unicode.hpp"
#include "AurenCore/Text/UnicodeProperties.hpp"

namespace auren {

namespace {

// Letters, marks and numbers (general categories L, M and N) make a title's
// words; everything else cuts them.
bool isTitleWordScalar(char32_t c) {
    return Unicode::isLetter(c) || Unicode::isNumber(c) || UnicodeProperties::isMark(c);
}

// The pieces of `text` between the occurrences of `separator`, empty ones
// included.
std::vector<std::string> titlePiecesAt(std::string_view text, std::string_view separator) {
    std::vector<std::string> pieces;
    std::size_t from = 0;
    for (std::size_t at = text.find(separator); at != std::string_view::npos; at = text.find(separator, from)) {
        pieces.emplace_back(text.substr(from, at - from));
        from = at + separator.size();
    }
    pieces.emplace_back(text.substr(from));
    return pieces;
}

}  // namespace

std::string ReadableDocument::titleKey(std::string_view text) {
    // Width first, so that a half-width voicing mark becomes a mark the
    // diacritic folding drops.
    const std::string folded = Unicode::folded(Unicode::widthFolded(text));
    std::string key;
    bool wordOpen = false;
    for (std::size_t at = 0; at < folded.size();) {
        const Scalars::Scalar scalar = Scalars::at(folded, at);
        if (isTitleWordScalar(scalar.value)) {
            // The space is written only when a later word opens, so the key has none at its ends.
            // An apostrophe cuts too: "Don't stop!" gives "don t stop".
            if (!wordOpen && !key.empty()) key += ' ';
            key.append(folded, at, scalar.length);
            wordOpen = true;
        } else {
            wordOpen = false;
        }
        at += scalar.length;
    }
    return key;
}

std::set<std::string> ReadableDocument::titleCores(std::string_view text) {
    std::vector<std::string> pieces{std::string(text)};
    // Each separator cuts the pieces left by the ones before it, and the pieces stay in text
    // order.
    for (const auto separator : titleSeparators) {
        std::vector<std::string> cut;
        for (const auto& piece : pieces) {
            for (auto& part : titlePiecesAt(piece, separator)) cut.push_back(std::move(part));
        }
        pieces = std::move(cut);
    }
    std::set<std::string> cores;
    if (pieces.size() < 2) return cores;
    const auto addKey = [&cores](auto first, auto last) {
        std::string key = titleKey(joined(std::ranges::subrange(first, last), " "));
        if (!key.empty()) cores.insert(std::move(key));
    };
    // Stops short of the whole title. "A | B | C" gives the keys of "A", "C", "A B" and "B C", but
    // not of "B" alone.
    for (std::size_t k = 1; k < pieces.size(); ++k) {
        addKey(pieces.begin(), pieces.begin() + static_cast<std::ptrdiff_t>(k));
        addKey(pieces.end() - static_cast<std::ptrdiff_t>(k), pieces.end());
    }
    return cores;
}

bool ReadableDocument::sameTitle(std::string_view a, std::string_view b) {
    const std::string keyA = titleKey(a);
    const std::string keyB = titleKey(b);
    // Without this, two texts of nothing but punctuation would count as equal.
    if (keyA.empty() || keyB.empty()) return false;
    if (keyA == keyB) return true;
    // Cores are never compared with cores: "News | Site" and "Sports | Site" share one and are
    // still different titles.
    return titleCores(a).contains(keyB) || titleCores(b).contains(keyA);
}

}  // namespace auren
