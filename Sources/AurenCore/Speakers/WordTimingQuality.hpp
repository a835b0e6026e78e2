#pragma once

#include <array>

#include "AurenCore/JSON/ClosedEnum.hpp"

namespace auren {

// How trustworthy the word times of a turn are.
enum class WordTimingQuality { measured, estimated, mixed };

constexpr std::array<EnumCase<WordTimingQuality>, 3> enumCases(WordTimingQuality) {
    return {{{WordTimingQuality::measured, "measured"},
             {WordTimingQuality::estimated, "estimated"},
             {WordTimingQuality::mixed, "mixed"}}};
}

}  // namespace auren
