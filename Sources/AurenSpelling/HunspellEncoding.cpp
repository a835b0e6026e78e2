/*
 * Translates a UTF-8 word into the byte encoding that a dictionary declares, so that lookups can
 * compare bytes. UTF-8 dictionaries get the word back unchanged; ICU converts for the others.
 */
#include "AurenSpelling/HunspellEncoding.hpp"

#include <unicode/ucnv.h>

namespace auren::HunspellEncoding {

std::optional<std::string> encoded(const std::string& word, const std::string& encoding) {
    std::string lowered;
    for (const char c : encoding) lowered.push_back(static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c));
    if (lowered == "utf-8" || lowered == "utf8") return word;
    UErrorCode status = U_ZERO_ERROR;
    std::string out(word.size() * 4 + 4, '\0');
    const int32_t length = ucnv_convert(encoding.c_str(), "UTF-8", out.data(), static_cast<int32_t>(out.size()),
                                        word.data(), static_cast<int32_t>(word.size()), &status);
    // An encoding name that ICU cannot open ends here too.
    if (U_FAILURE(status)) return std::nullopt;
    out.resize(static_cast<std::size_t>(length));
    return out;
}

}  // namespace auren::HunspellEncoding
