#pragma once

// A voiceprint sample and its creation date, for the voiceprint and profile tests.

#include <chrono>
#include <optional>

#include "AurenCore/Base/Date.hpp"
#include "AurenCore/People/VoiceprintSample.hpp"

namespace auren::testsupport::people {

using namespace std::chrono;

inline const Date kCreated = sys_days{2024y / May / 1} + 9h;

inline VoiceprintSample sample() {
    return {"SAMPLE-1", "SESSION-1", "Budget review", {"S1", "S2"}, 12.0, FloatVector{{1.0F, 0.5F, 0.25F}},
            RecordingCondition::room, false, 1, kCreated + 1h, std::nullopt, std::nullopt};
}

}  // namespace auren::testsupport::people
