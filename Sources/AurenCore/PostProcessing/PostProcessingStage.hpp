/*
 * Names the known post-processing stages as constants of a string-backed type, so that code
 * compares stages with these instead of repeating their text. The constants are declared inside
 * the struct and defined after it, because the type is still incomplete within its own body.
 */
#pragma once

#include "AurenCore/JSON/OpenStringCode.hpp"

namespace auren {

// A stage of post-processing. Stages written by another version are kept.
struct PostProcessingStage : OpenStringCode<PostProcessingStage> {
    using OpenStringCode::OpenStringCode;
    // A new stage needs both a declaration here and a definition below.
    static const PostProcessingStage transcript;
    static const PostProcessingStage languages;
    static const PostProcessingStage wordFixes;
    static const PostProcessingStage deepTranscription;
    static const PostProcessingStage render;
    static const PostProcessingStage echo;
    static const PostProcessingStage diarize;
    static const PostProcessingStage align;
    static const PostProcessingStage recognize;
    static const PostProcessingStage exportFiles;  // the code "export" (a reserved word in C++)
};

// `inline` lets each source file that includes this header share one definition, where a plain one
// would clash at link time.
inline const PostProcessingStage PostProcessingStage::transcript{"transcript"};
inline const PostProcessingStage PostProcessingStage::languages{"languages"};
inline const PostProcessingStage PostProcessingStage::wordFixes{"wordFixes"};
inline const PostProcessingStage PostProcessingStage::deepTranscription{"deepTranscription"};
inline const PostProcessingStage PostProcessingStage::render{"render"};
inline const PostProcessingStage PostProcessingStage::echo{"echo"};
inline const PostProcessingStage PostProcessingStage::diarize{"diarize"};
inline const PostProcessingStage PostProcessingStage::align{"align"};
inline const PostProcessingStage PostProcessingStage::recognize{"recognize"};
// The only constant whose text differs from its member name.
inline const PostProcessingStage PostProcessingStage::exportFiles{"export"};

}  // namespace auren
