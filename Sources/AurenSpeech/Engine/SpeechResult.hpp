#pragma once

#include "AurenSpeech/Engine/RecognizedText.hpp"
#include "AurenSpeech/Engine/TimeRange.hpp"

namespace auren {

// One result of a transcriber: a volatile guess that later results may
// replace, or a final result. Everything before `resultsFinalizationTime`
// (seconds) will not change any more.
struct SpeechResult {
    RecognizedText text;
    TimeRange range;
    double resultsFinalizationTime = 0;
    bool isFinal = false;

    bool operator==(const SpeechResult&) const = default;
};

}  // namespace auren
