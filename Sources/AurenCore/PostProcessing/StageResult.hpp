/*
 * Defines three stage results as string codes. The constants are declared in the struct and
 * defined below it, where the type is complete.
 */
#pragma once

#include "AurenCore/JSON/OpenStringCode.hpp"

namespace auren {

// How one post-processing stage ended.
struct StageResult : OpenStringCode<StageResult> {
    using OpenStringCode::OpenStringCode;
    static const StageResult succeeded;
    static const StageResult skipped;
    static const StageResult failed;
};

inline const StageResult StageResult::succeeded{"succeeded"};
inline const StageResult StageResult::skipped{"skipped"};
inline const StageResult StageResult::failed{"failed"};

}  // namespace auren
