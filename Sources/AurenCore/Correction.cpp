/*
 * Compares and hashes a pair of texts, and moves it to and from JSON. Equality and hash both rest
 * on the composed form of the texts, so pairs that compare equal also hash alike; change one only
 * together with the other.
 */
#include "AurenCore/Correction.hpp"

#include "AurenCore/CorrectionText.hpp"

namespace auren {

bool Correction::operator==(const Correction& other) const {
    return CorrectionText::canonicallyEqual(heard, other.heard) &&
           CorrectionText::canonicallyEqual(meant, other.meant);
}

void to_json(json& j, const Correction& value) {
    j = json::object();
    j["heard"] = value.heard;
    j["meant"] = value.meant;
}

void fromJSON(const JSONReader& reader, Correction& value) {
    value.heard = reader.required<std::string>("heard");
    value.meant = reader.required<std::string>("meant");
}

}  // namespace auren

std::size_t std::hash<auren::Correction>::operator()(const auren::Correction& correction) const {
    const std::hash<std::string> text;
    const std::size_t heard = text(auren::CorrectionText::composed(correction.heard));
    const std::size_t meant = text(auren::CorrectionText::composed(correction.meant));
    // The shifts make order count, so swapping the two texts generally gives another hash.
    return heard ^ (meant + 0x9e3779b97f4a7c15ULL + (heard << 6) + (heard >> 2));
}
