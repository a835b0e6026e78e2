#pragma once

#include <string>
#include <vector>

namespace auren {

// The locale lists of the two recognizers: `speech` (meetings and files) and
// `dictation`. Each list holds canonical identifiers, without duplicates, in
// ascending order.
struct RecognizerLocales {
    std::vector<std::string> speech;
    std::vector<std::string> dictation;

    RecognizerLocales() = default;
    // Canonicalises every identifier, removes duplicates and sorts each list.
    RecognizerLocales(const std::vector<std::string>& speech, const std::vector<std::string>& dictation);

    // Both lists empty: what is known before the recognizers have been asked.
    static RecognizerLocales unknown() { return {}; }

    // This value's lists, each replaced by `other`'s where this one is empty,
    // so that a list that could not be fetched does not erase a known one.
    RecognizerLocales retainingKnownLocales(const RecognizerLocales& other) const;

    bool operator==(const RecognizerLocales&) const = default;
};

}  // namespace auren
