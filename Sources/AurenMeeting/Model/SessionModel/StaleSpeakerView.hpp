#pragma once

#include "AurenCore/Base/AurenError.hpp"

namespace auren {

// The refusal of a speaker edit made on labels that have changed since the
// caller loaded them: an `unavailable` AurenError with the one sentence
// below, of its own type so that a caller can reload and try again without
// comparing texts.
class StaleSpeakerView : public AurenError {
public:
    static constexpr const char* description = "Speaker labels changed since this view was loaded; reload.";

    StaleSpeakerView() : AurenError(AurenError::unavailable(description)) {}
};

}  // namespace auren
