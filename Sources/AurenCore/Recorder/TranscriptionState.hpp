#pragma once

#include "AurenCore/JSON/OpenStringCode.hpp"

namespace auren {

// The state of one track's live transcription.
struct TranscriptionState : OpenStringCode<TranscriptionState> {
    using OpenStringCode::OpenStringCode;
    static const TranscriptionState live;
    static const TranscriptionState behind;  // the rest is transcribed from the saved audio after the stop
    static const TranscriptionState off;
};

inline const TranscriptionState TranscriptionState::live{"live"};
inline const TranscriptionState TranscriptionState::behind{"behind"};
inline const TranscriptionState TranscriptionState::off{"off"};

}  // namespace auren
