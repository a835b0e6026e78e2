#pragma once

#include <string>
#include <string_view>

#include "AurenCore/Vocabulary/CorrectionList.hpp"

// The text of corrections.json. Unlike the other records it escapes every
// forward slash ("\/"), as the file has always been written; readers accept
// both forms.
namespace auren::CorrectionListJSON {

// Pretty-printed, keys sorted ("entries" before "reviewTaught", "heard"
// before "meant"), slashes escaped. Throws JSONEncodingError for text that is
// not UTF-8.
std::string fileText(const CorrectionList& list);

// Encoded JSON text with each "/" written as "\/". A slash can stand only
// inside a string of JSON text, where both forms mean the same character.
std::string escapingSlashes(std::string_view encoded);

// Reads the file's text; throws JSONDecodingError when it is not JSON or does
// not have the list's shape. Values are kept exactly as stored.
CorrectionList decode(std::string_view text);

}  // namespace auren::CorrectionListJSON
