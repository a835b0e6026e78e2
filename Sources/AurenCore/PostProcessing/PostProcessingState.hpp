#pragma once

#include "AurenCore/JSON/OpenStringCode.hpp"

namespace auren {

// The state of a post-processing run. Progress is shown only while running.
struct PostProcessingState : OpenStringCode<PostProcessingState> {
    using OpenStringCode::OpenStringCode;
    static const PostProcessingState running;
    static const PostProcessingState succeeded;
    static const PostProcessingState partial;  // part of the work done; the message says what is missing
    static const PostProcessingState failed;
    static const PostProcessingState skipped;
};

inline const PostProcessingState PostProcessingState::running{"running"};
inline const PostProcessingState PostProcessingState::succeeded{"succeeded"};
inline const PostProcessingState PostProcessingState::partial{"partial"};
inline const PostProcessingState PostProcessingState::failed{"failed"};
inline const PostProcessingState PostProcessingState::skipped{"skipped"};

}  // namespace auren
