/*
 * Turns a correction list into the text of its file and back, with slash escaping as a last pass
 * over the finished JSON.
 */
#include "AurenCore/Vocabulary/CorrectionListJSON.hpp"

#include "AurenCore/JSON/AurenJSON.hpp"

namespace auren::CorrectionListJSON {

std::string fileText(const CorrectionList& list) { return escapingSlashes(AurenJSON::encode(list, true)); }

std::string escapingSlashes(std::string_view encoded) {
    std::string result;
    result.reserve(encoded.size());
    for (const char c : encoded) {
        // Meant to run once: a second pass would turn "\/" into "\\/", an escaped backslash before
        // a plain slash.
        if (c == '/') result.push_back('\\');
        result.push_back(c);
    }
    return result;
}

CorrectionList decode(std::string_view text) { return AurenJSON::decode<CorrectionList>(text); }

}  // namespace auren::CorrectionListJSON
