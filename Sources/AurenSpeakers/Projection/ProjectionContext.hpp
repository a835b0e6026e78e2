#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <unordered_set>
#include <vector>

#include "AurenCore/People/MergeSuggestion.hpp"
#include "AurenCore/People/SpeakerMatch.hpp"
#include "AurenCore/Speakers/DiarizationRun.hpp"
#include "AurenCore/Speakers/WordRef.hpp"
#include "AurenCore/Transcript/Transcript.hpp"
#include "AurenSpeakers/Echo/AcousticEchoMask.hpp"

namespace auren {

// The inputs of one speaker projection (SpeakerProjection::Context).
struct ProjectionContext {
    DiarizationRun run;
    Transcript transcript;  // the revision the run's word spans refer to
    std::optional<AcousticEchoMask> acousticEcho;      // the microphone's stored echo mask
    std::map<std::string, std::string> profileNames;  // person id -> name; none blank
    bool joinsSameNames = true;  // speakers with one name are shown as one
    std::map<std::string, std::vector<SpeakerMatch>> matches;  // by speaker id, in recognition order
    std::vector<MergeSuggestion> mergeSuggestions;
    std::unordered_set<WordRef> echoWords;  // microphone words judged acoustic echo
    std::set<std::string> echoClusters;     // microphone clusters whose words are mostly echo
    std::map<std::string, std::int64_t> wordCounts;  // effective words of each segment

    bool operator==(const ProjectionContext&) const = default;
};

}  // namespace auren
