/*
 * Defines when two replacement rules are the same, with a hash to match, and their JSON form.
 * Equality and hash both look through differences of Unicode composition but keep letter case
 * apart.
 */
#include "AurenCore/Vocabulary/Correction.hpp"

#include "AurenCore/Base/HashCombine.hpp"
#include "AurenCore/JSON/AurenJSON.hpp"
#include "AurenCore/JSON/JSONFields.hpp"
#include "AurenCore/Text/UTF8.hpp"
#include "AurenCore/Text/Unicode.hpp"

namespace auren {

bool Correction::sameText(std::string_view a, std::string_view b) {
    // Equal bytes settle the matter without normalizing, and are the one way for text that is not
    // UTF-8 to be equal.
    if (a == b) return true;
    if (!UTF8::isValid(a) || !UTF8::isValid(b)) return false;
    return Unicode::canonicallyEqual(a, b);
}

bool Correction::operator==(const Correction& other) const {
    return sameText(heard, other.heard) && sameText(meant, other.meant);
}

constexpr auto correctionFields = AUREN_JSON_FIELDS(Correction, heard, meant);

AUREN_JSON_TREE_FUNCTIONS(Correction, correctionFields)

}  // namespace auren

std::size_t std::hash<auren::Correction>::operator()(const auren::Correction& correction) const {
    const std::hash<std::string> text;
    // Composing first gives canonically equal texts the same bytes and so the same hash, as
    // unordered containers need.
    const std::size_t heard = text(auren::Unicode::nfc(correction.heard));
    const std::size_t meant = text(auren::Unicode::nfc(correction.meant));
    return auren::hashCombine(heard, meant);
}
