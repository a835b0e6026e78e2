#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace auren {

// A recognizer of the language of a text, restricted to some languages. Its
// languages are named as the recognizer names them: a language code ("en",
// "fr"), or "zh-Hans" and "zh-Hant" for simplified and traditional Chinese.
// Given a text, the languages it may answer with and the most hypotheses
// wanted, it answers each language it found with its probability (0 ... 1);
// languages it found nothing of are left out. Each call starts afresh: no
// text carries over from one call to the next.
using LanguageHypotheses = std::map<std::string, double>;
using LanguageRecognizer = std::function<LanguageHypotheses(
    std::string_view text, const std::vector<std::string>& constraints, std::size_t maximum)>;

}  // namespace auren
