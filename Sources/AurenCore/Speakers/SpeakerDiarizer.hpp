#pragma once

#include <functional>
#include <stop_token>

#include "AurenCore/Speakers/DiarizationEngineInfo.hpp"
#include "AurenCore/Speakers/DiarizationRequest.hpp"
#include "AurenCore/Speakers/DiarizerOutput.hpp"

namespace auren {

// A diarization engine: who spoke when on one audio track. Both calls block
// and may throw whatever the engine fails with; callers pass the error on
// unchanged.
class SpeakerDiarizer {
public:
    // Called with a fraction of the work done; may be called any number of
    // times, from any thread, while `diarize` runs. Values are not clamped
    // here: callers clamp finite values to 0...1 themselves.
    using Progress = std::function<void(double)>;

    virtual ~SpeakerDiarizer() = default;

    // The engine's name, version, loaded models, embedding model and settings.
    virtual DiarizationEngineInfo engineInfo() = 0;

    // One output for the request's track. A stop request ends the work with
    // CancellationError.
    virtual DiarizerOutput diarize(const DiarizationRequest& request, const Progress& progress,
                                   std::stop_token stopToken) = 0;
};

}  // namespace auren
