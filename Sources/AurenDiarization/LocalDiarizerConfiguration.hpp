#pragma once

#include <array>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "AurenCore/Speakers/SpeakerCountHint.hpp"
#include "AurenDiarization/DiarizationEngineConfig.hpp"

namespace auren {

// The two engine settings a user may change, fixed for the life of a
// diarizer. Pure.
struct LocalDiarizerConfiguration {
    bool exclusiveSegments = false;
    // Absent: the engine's default (0.6).
    std::optional<double> clusteringThreshold;

    bool operator==(const LocalDiarizerConfiguration&) const = default;

    // The keys of the two settings, as overrides and in `flattened`.
    static constexpr std::array<std::string_view, 2> overrideKeys{"clusteringThreshold", "exclusiveSegments"};

    // A copy with the given settings applied, keys visited in ascending
    // order; the first bad entry: AurenError::invalidInput.
    LocalDiarizerConfiguration overridden(const std::map<std::string, std::string>& overrides) const;

    // The effective engine settings as text (thirteen keys), the numbers in
    // the shortest form that reads back to the same value.
    std::map<std::string, std::string> flattened() const;

    // The engine's settings for one call with the given hint.
    DiarizationEngineConfig offlineConfig(const std::optional<SpeakerCountHint>& speakers) const;

    // The hint as the engine receives it: an exact count above 0 alone, else
    // the minimum and maximum that are above 0, else none.
    static std::optional<SpeakerCountHint> resolved(const std::optional<SpeakerCountHint>& speakers);
};

}  // namespace auren
