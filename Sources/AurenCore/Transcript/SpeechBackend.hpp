#pragma once

#include <array>

#include "AurenCore/JSON/ClosedEnum.hpp"

namespace auren {

// Which recognition preset made, or is to make, the words: time-indexed
// words with confidence for meetings and files, or dictation with volatile
// results.
enum class SpeechBackend { speech, dictation };

constexpr std::array<EnumCase<SpeechBackend>, 2> enumCases(SpeechBackend) {
    return {{{SpeechBackend::speech, "speech"}, {SpeechBackend::dictation, "dictation"}}};
}

}  // namespace auren
