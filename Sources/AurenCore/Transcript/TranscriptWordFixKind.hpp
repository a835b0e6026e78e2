#pragma once

#include "AurenCore/JSON/OpenStringCode.hpp"

namespace auren {

// What made a fixed stretch of words. Kinds written by another version are
// kept as read.
struct TranscriptWordFixKind : OpenStringCode<TranscriptWordFixKind> {
    using OpenStringCode::OpenStringCode;
    static const TranscriptWordFixKind correction;      // the user's corrections list
    static const TranscriptWordFixKind term;            // a known term put in for what was heard
    static const TranscriptWordFixKind reviewRevert;    // an earlier fix reverted in review
    static const TranscriptWordFixKind liveCorrection;  // typed while the meeting was recording
    static const TranscriptWordFixKind reviewEdit;      // a word edit made in review
};

inline const TranscriptWordFixKind TranscriptWordFixKind::correction{"correction"};
inline const TranscriptWordFixKind TranscriptWordFixKind::term{"term"};
inline const TranscriptWordFixKind TranscriptWordFixKind::reviewRevert{"reviewRevert"};
inline const TranscriptWordFixKind TranscriptWordFixKind::liveCorrection{"liveCorrection"};
inline const TranscriptWordFixKind TranscriptWordFixKind::reviewEdit{"reviewEdit"};

}  // namespace auren
