/*
 * Pairs each choice of audio to record with its text code.
 */
#pragma once

#include <array>

#include "AurenCore/JSON/ClosedEnum.hpp"

namespace auren {

// Which audio a session records.
enum class AudioSource { microphone, system, microphoneAndSystem };

// The argument's value is unused; its type picks this overload among the enums.
constexpr std::array<EnumCase<AudioSource>, 3> enumCases(AudioSource) {
    return {{{AudioSource::microphone, "mic"},
             {AudioSource::system, "system"},
             {AudioSource::microphoneAndSystem, "mic+system"}}};
}

}  // namespace auren
