#pragma once

#include "AurenCore/JSON/OpenStringCode.hpp"

namespace auren {

// Why audio of a track is missing for a stretch of time. Unknown reasons are
// kept as they are.
struct GapReason : OpenStringCode<GapReason> {
    using OpenStringCode::OpenStringCode;

    static const GapReason paused;
    static const GapReason sleep;
    static const GapReason deviceChanged;
    static const GapReason captureRestarted;
    static const GapReason audioUnavailable;
    static const GapReason overflow;
    static const GapReason audioGap;  // a long gap whose recorded reason is not known
    static const GapReason redacted;
};

inline const GapReason GapReason::paused{"paused"};
inline const GapReason GapReason::sleep{"sleep"};
inline const GapReason GapReason::deviceChanged{"deviceChanged"};
inline const GapReason GapReason::captureRestarted{"captureRestarted"};
inline const GapReason GapReason::audioUnavailable{"audioUnavailable"};
inline const GapReason GapReason::overflow{"overflow"};
inline const GapReason GapReason::audioGap{"audioGap"};
inline const GapReason GapReason::redacted{"redacted"};

}  // namespace auren
