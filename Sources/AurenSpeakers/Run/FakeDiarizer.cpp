/*
 * Answers diarization calls from data held in public fields, and builds regular turn-taking
 * outputs to fill them with. Both virtual calls read the same error field, so setting it makes
 * each of them throw, while clearing it brings the scripted answers back. The audio plays no part:
 * the result follows from the request's track name, the fields and the stop token.
 */
#include "AurenSpeakers/Run/FakeDiarizer.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

#include "AurenCore/Base/CancellationError.hpp"

namespace auren {

FakeDiarizer::FakeDiarizer(std::map<std::string, DiarizerOutput> outputs, DiarizationEngineInfo info,
                           std::optional<AurenError> error)
    : outputs(std::move(outputs)), info(std::move(info)), error(std::move(error)) {}

DiarizationEngineInfo FakeDiarizer::fakeInfo() {
    DiarizationEngineInfo fake;
    fake.engine = "Fake";
    fake.engineVersion = "1";
    fake.embeddingModel = EmbeddingModelID{"fake", "1"};
    fake.embeddingDimension = 8;
    return fake;
}

DiarizationEngineInfo FakeDiarizer::engineInfo() {
    if (error) throw *error;
    return info;
}

DiarizerOutput FakeDiarizer::diarize(const DiarizationRequest& request, const Progress& progress,
                                     std::stop_token stopToken) {
    // The stop is tested before the scripted error, so a cancelled call reports cancellation even
    // when an error is set.
    if (stopToken.stop_requested()) throw CancellationError();
    if (error) throw *error;
    if (progress) {
        progress(0.0);
        progress(1.0);
    }
    const auto found = outputs.find(request.track);
    return found == outputs.end() ? DiarizerOutput{} : found->second;
}

DiarizerOutput FakeDiarizer::alternating(const std::vector<std::string>& speakers, double turnSeconds,
                                         double duration, std::int64_t dimension) {
    DiarizerOutput output;
    if (speakers.empty() || dimension < 1 || !std::isfinite(turnSeconds) || !(turnSeconds > 0) ||
        !std::isfinite(duration) || !(duration > 0)) {
        return output;
    }
    for (std::size_t i = 0; i < speakers.size(); ++i) {
        // A repeated name keeps the index of its first place: A, B, A gives A index 0 and B index
        // 1. With dimension 2, a third distinct name at place 2 wraps to index 0 and shares its
        // vector.
        if (output.centroids.contains(speakers[i])) continue;
        std::vector<float> oneHot(static_cast<std::size_t>(dimension), 0.0f);
        oneHot[i % static_cast<std::size_t>(dimension)] = 1.0f;
        output.centroids.emplace(speakers[i], FloatVector{std::move(oneHot)});
    }
    // The small subtraction keeps a quotient that rounding put a hair above 3 from becoming 4
    // turns, and the lower bound of 1 covers tiny quotients. A duration of 10 with turns of 4
    // gives 2.5, so 3 turns: 0 to 4, 4 to 8 and 8 to 10.
    const double turns = std::max(std::ceil(duration / turnSeconds - 1e-9), 1.0);
    // A quotient that overflows has no turn count: as unusable as the rest.
    if (!std::isfinite(turns)) return output;
    const auto n = static_cast<std::size_t>(turns);
    for (std::size_t k = 0; k < n; ++k) {
        const auto& speaker = speakers[k % speakers.size()];
        const double start = turnSeconds * static_cast<double>(k);
        const double end = k + 1 == n ? duration : turnSeconds * static_cast<double>(k + 1);
        output.segments.push_back(RawDiarizationSegment{speaker, start, end, std::nullopt});
        output.windows.push_back(EmbeddingWindow{speaker, start, end, output.centroids.at(speaker)});
    }
    return output;
}

}  // namespace auren
