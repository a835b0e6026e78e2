#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "AurenCore/JSON/JSONForward.hpp"

namespace auren {

// What `session score` reports about a session's speaker labels against a
// reference transcript (SessionScorer::Report): counts, seconds and ratios
// only; reference speakers appear by their label keys, never by name.
struct SessionScoreReport {
    std::int64_t schemaVersion = 1;
    std::string runID;
    double collar = 0;
    double audioSeconds = 0;
    std::int64_t referenceSpeakers = 0;  // reference keys with speaking time
    std::int64_t referenceSpeakersOver30s = 0;
    std::int64_t aurenSpeakers = 0;  // speaker-segment labels with speaking time
    std::int64_t aurenSpeakersOver30s = 0;
    double agreementConfusion = 0;  // of the speaker segments, 0 to 1
    double comparedSeconds = 0;
    std::int64_t mappingSize = 0;
    std::map<std::string, std::string> mapping;  // reference key -> speaker-segment label
    std::vector<std::string> genericLabels;      // keys of generic reference labels with time, ascending
    std::optional<double> turnAgreementConfusion;  // of the labelled turns; absent when nothing compared
    double turnComparedSeconds = 0;
    std::map<std::string, double> trackOffsets;
    std::map<std::string, std::string> engineConfiguration;

    // The five lines the command prints without --json.
    std::vector<std::string> summaryLines() const;

    bool operator==(const SessionScoreReport&) const = default;
};

// Every key is written; "turnAgreementConfusion" only when present. Reading
// requires every key but that one.
void to_json(nlohmann::json& j, const SessionScoreReport& value);
void fromJSON(const JSONReader& reader, SessionScoreReport& value);

}  // namespace auren
