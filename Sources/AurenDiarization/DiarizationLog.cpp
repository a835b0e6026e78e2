#include "AurenDiarization/DiarizationLog.hpp"

#include <typeinfo>

#include "AurenCore/Base/AurenError.hpp"
#include "AurenCore/Base/CancellationError.hpp"
#include "AurenCore/Text/Parenthesized.hpp"
#include "AurenDiarization/DiarizationSampleSource.hpp"

namespace auren::DiarizationLog {

const Log& log() {
    static const Log logger("diarization");
    return logger;
}

std::string errorType(const std::exception& error) {
    if (dynamic_cast<const AurenError*>(&error)) return "AurenError";
    return typeid(error).name();
}

void throwIfStopped(const std::stop_token& token) {
    if (token.stop_requested()) throw CancellationError();
}

AurenError failed(const std::exception& error, const std::string& advice) {
    log().error("Diarization failed: %{public}s", {errorType(error)});
    return AurenError::unavailable("Speaker labelling failed " + parenthesized(error.what()) + ". " + advice);
}

void diarized(const std::string& track, std::int64_t sampleCount, const DiarizerOutput& output) {
    log().info(
        "Diarized track %{public}s: %{public}ld s of audio, %{public}ld segments, %{public}ld clusters in %{public}f s",
        {track, std::to_string(sampleCount / DiarizationSampleSource::sampleRate), std::to_string(output.segments.size()),
         std::to_string(output.centroids.size()), std::to_string(output.processingSeconds)});
}

}  // namespace auren::DiarizationLog
