#pragma once

#include <cstdint>

#include "AurenCore/People/FloatVector.hpp"
#include "AurenCore/People/RecordingCondition.hpp"

namespace auren {

// One voice sample learned from a reviewed meeting (VoiceEnrollment::Sample).
struct EnrollmentSample {
    FloatVector vector;         // unit-length mean embedding of the kept turns
    double speechSeconds = 0;   // total length of the kept turns
    RecordingCondition condition = RecordingCondition::room;  // shared by every kept turn
    bool weak = false;          // speechSeconds is below the caller's minimum
    std::int64_t droppedOutlierTurns = 0;

    bool operator==(const EnrollmentSample&) const = default;
};

}  // namespace auren
