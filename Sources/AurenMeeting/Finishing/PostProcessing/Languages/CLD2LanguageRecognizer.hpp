#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "AurenMeeting/Finishing/PostProcessing/Languages/LanguageRecognizer.hpp"

namespace auren::CLD2LanguageRecognizer {

// The language recognizer over CLD2 (the compact language detector), in its
// best-effort mode so that short texts get an answer too. CLD2 takes no
// constraints: of the up to three languages it reports, those among
// `constraints` are the hypotheses, at most `maximum` of them, each with its
// share of the text (percent / 100). A text that is not UTF-8 is read with each
// ill-formed sequence as U+FFFD. Every call runs a detection of its own; CLD2
// keeps no state between calls.
LanguageHypotheses hypotheses(std::string_view text, const std::vector<std::string>& constraints,
                              std::size_t maximum);

}  // namespace auren::CLD2LanguageRecognizer
