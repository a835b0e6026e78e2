#pragma once

#include <array>

#include "AurenCore/JSON/ClosedEnum.hpp"

namespace auren {

// How a recorder handled a control request: carried out, nothing to do, or
// not possible in its present state.
enum class ControlResult { applied, ignored, rejected };

constexpr std::array<EnumCase<ControlResult>, 3> enumCases(ControlResult) {
    return {{{ControlResult::applied, "applied"},
             {ControlResult::ignored, "ignored"},
             {ControlResult::rejected, "rejected"}}};
}

}  // namespace auren
