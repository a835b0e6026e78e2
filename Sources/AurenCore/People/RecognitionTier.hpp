#pragma once

#include <array>

#include "AurenCore/JSON/ClosedEnum.hpp"

namespace auren {

// The confidence tier of a voice match: `likely` names the speaker without
// asking, `possible` is only suggested.
enum class RecognitionTier { likely, possible };

constexpr std::array<EnumCase<RecognitionTier>, 2> enumCases(RecognitionTier) {
    return {{{RecognitionTier::likely, "likely"}, {RecognitionTier::possible, "possible"}}};
}

}  // namespace auren
