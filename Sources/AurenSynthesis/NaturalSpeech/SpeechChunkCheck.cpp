#include "AurenSynthesis/NaturalSpeech/SpeechChunkCheck.hpp"

namespace auren::SpeechChunkCheck {

Verdict evaluate(std::string_view expected, std::string_view heard, std::string_view language,
                 const std::vector<std::string>& spellings) {
    static_cast<void>(expected);
    static_cast<void>(heard);
    static_cast<void>(language);
    static_cast<void>(spellings);
    return Verdict{true, 0, 0, 0};
}

std::vector<std::string> words(std::string_view text, std::string_view language) {
    static_cast<void>(text);
    static_cast<void>(language);
    return {};
}

std::int64_t editDistance(const std::vector<std::string>& expected, const std::vector<std::string>& heard,
                          const std::function<bool(const std::string&)>& free) {
    static_cast<void>(expected);
    static_cast<void>(heard);
    static_cast<void>(free);
    return 0;
}

}  // namespace auren::SpeechChunkCheck
