#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "AurenCore/Dictation/DictationRecord.hpp"

namespace auren {

// What the end of a dictation hands its history record: the final text as
// prepared for writing (`recognized`), the recognizer's own (`heard`), the
// fixed text already written while the user spoke, the fixed rest written
// (or offered) at the end, the same two after the spoken-code pass only, and
// the code spans written. The record's outcome is the session's
// `historyOutcome`.
struct DictationHistoryTexts {
    std::string recognized;
    std::string heard;
    std::string fixedWritten;
    std::optional<std::string> rest;
    std::optional<DictationRecord::Written> coded;
    std::int64_t codeSpans = 0;
};

}  // namespace auren
