#pragma once

#include <stop_token>

#include "AurenCore/Base/AurenError.hpp"
#include "AurenCore/Speakers/SpeakerDiarizer.hpp"

namespace auren {

// The diarizer that stands in for the installed one when the engine settings
// were refused: both calls throw the refusal at once, touching neither audio
// nor models, so labelling fails with the settings sentence instead of being
// skipped.
class RejectedSettingsDiarizer final : public SpeakerDiarizer {
public:
    explicit RejectedSettingsDiarizer(AurenError error) : error_(std::move(error)) {}

    const AurenError& error() const noexcept { return error_; }

    DiarizationEngineInfo engineInfo() override { throw error_; }
    DiarizerOutput diarize(const DiarizationRequest&, const Progress&, std::stop_token) override { throw error_; }

private:
    AurenError error_;
};

}  // namespace auren
