#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "AurenCore/Base/AurenError.hpp"
#include "AurenCore/Speakers/DiarizationEngineInfo.hpp"
#include "AurenCore/Speakers/DiarizerOutput.hpp"
#include "AurenCore/Speakers/SpeakerDiarizer.hpp"

namespace auren {

// A diarization engine that answers from a script: a fixed output per track,
// a fixed description, and an optional error both calls fail with.
class FakeDiarizer : public SpeakerDiarizer {
public:
    std::map<std::string, DiarizerOutput> outputs;  // by track
    DiarizationEngineInfo info;
    std::optional<AurenError> error;

    FakeDiarizer(std::map<std::string, DiarizerOutput> outputs, DiarizationEngineInfo info,
                 std::optional<AurenError> error);

    // The description of the scripted engine: "Fake" version "1", embedding
    // model "fake" revision "1", 8 dimensions, no models or settings.
    static DiarizationEngineInfo fakeInfo();

    // Throws `error` when set; otherwise `info`.
    DiarizationEngineInfo engineInfo() override;

    // Throws CancellationError when a stop was requested, then `error` when
    // set; otherwise reports 0 and 1 and returns the track's output (the empty
    // output for a track without one). Audio and speaker hints are not read.
    DiarizerOutput diarize(const DiarizationRequest& request, const Progress& progress,
                           std::stop_token stopToken) override;

    // Speakers taking turns of `turnSeconds` over `duration` seconds, the
    // last turn ending at the duration; each speaker's centroid (and window
    // vector) is one-hot at the index of its first place in `speakers`
    // modulo `dimension`. The empty output for no speakers, a dimension
    // below 1, a length or duration that is not a finite number above 0, or
    // a duration so many turns long that the count is not finite.
    static DiarizerOutput alternating(const std::vector<std::string>& speakers, double turnSeconds, double duration,
                                      std::int64_t dimension);
};

}  // namespace auren
