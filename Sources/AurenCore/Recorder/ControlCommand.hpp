#pragma once

#include <array>

#include "AurenCore/JSON/ClosedEnum.hpp"

namespace auren {

// What a control request asks a running recorder to do.
enum class ControlCommand { stop, pause, resume, marker };

constexpr std::array<EnumCase<ControlCommand>, 4> enumCases(ControlCommand) {
    return {{{ControlCommand::stop, "stop"},
             {ControlCommand::pause, "pause"},
             {ControlCommand::resume, "resume"},
             {ControlCommand::marker, "marker"}}};
}

}  // namespace auren
