#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>

#include "AurenSynthesis/NaturalSpeech/SpeechChunkCheck.hpp"

namespace auren {

// What a natural-voice render reports of its blocks, as it decides. A
// paragraph is numbered from 1; a voice is a system voice's display name.
namespace NaturalSpeechEvents {

// A natural take was heard back and scored.
struct Checked {
    std::int64_t paragraph = 0;
    std::int64_t take = 0;  // 1 or 2
    SpeechChunkCheck::Verdict verdict;
    double seconds = 0;  // that check's duration
    bool operator==(const Checked&) const = default;
};

// The checker cannot check this language: the render goes on unchecked.
struct CheckUnavailable {
    std::string language;
    bool operator==(const CheckUnavailable&) const = default;
};

// The checker failed on a natural take, which is used unchecked.
struct CheckFailed {
    std::int64_t paragraph = 0;
    std::string reason;  // the error's description
    bool operator==(const CheckFailed&) const = default;
};

// The system voice's reading replaces the block.
struct FellBack {
    std::int64_t paragraph = 0;
    std::string voice;
    std::string reason;
    bool operator==(const FellBack&) const = default;
};

// The system voice was tried but the best natural take was kept.
struct KeptNatural {
    std::int64_t paragraph = 0;
    std::string voice;
    double naturalErrorRate = 0;
    std::optional<double> fallbackErrorRate;  // none: its reading was not heard
    bool operator==(const KeptNatural&) const = default;
};

}  // namespace NaturalSpeechEvents

using NaturalSpeechEvent =
    std::variant<NaturalSpeechEvents::Checked, NaturalSpeechEvents::CheckUnavailable, NaturalSpeechEvents::CheckFailed,
                 NaturalSpeechEvents::FellBack, NaturalSpeechEvents::KeptNatural>;

}  // namespace auren
