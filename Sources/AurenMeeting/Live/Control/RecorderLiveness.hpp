#pragma once

#include <array>

#include "AurenCore/JSON/ClosedEnum.hpp"

namespace auren {

// Who, if anyone, is behind a session (RecorderChannel::liveness):
//   capturing    a recorder holds the writer lock and is recording, starting,
//                paused, waiting, sleeping, stopping or finishing its live text
//   processing   the processing lease is held and the live recorder is
//                transcribing or post-processing
//   maintenance  the session is held by something that is not a live recorder
//                in a matching phase (recovery, rebuild, labelling, deletion)
//   exited       nothing holds it and status.json records the recorder's exit
//   dead         nothing holds it and status.json is missing, unreadable or
//                still shows a running phase
enum class RecorderLiveness { capturing, processing, maintenance, exited, dead };

constexpr std::array<EnumCase<RecorderLiveness>, 5> enumCases(RecorderLiveness) {
    return {{{RecorderLiveness::capturing, "capturing"},
             {RecorderLiveness::processing, "processing"},
             {RecorderLiveness::maintenance, "maintenance"},
             {RecorderLiveness::exited, "exited"},
             {RecorderLiveness::dead, "dead"}}};
}

}  // namespace auren
