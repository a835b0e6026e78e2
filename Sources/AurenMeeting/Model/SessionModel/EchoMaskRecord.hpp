#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include "AurenCore/Base/Date.hpp"
#include "AurenCore/JSON/JSONForward.hpp"
#include "AurenSpeakers/Echo/EchoAnalysisResult.hpp"
#include "AurenSpeakers/Echo/EchoDelayFit.hpp"

namespace auren {

// The stored result of a meeting's echo check (echo/mask.json): which
// session and audio it was made from, by which analysis, what it found, and
// when echo was found the frames file holding the mask. Values are not range
// tested when decoded; EchoMaskStore decides whether the record still fits.
struct EchoMaskRecord {
    static constexpr std::int64_t currentVersion = 1;

    // The frames file a record names: its frame grid, its digest and the
    // counts of echo and local frames.
    struct Frames {
        std::int64_t count = 0;
        double hopSeconds = 0.016;
        double firstCentreSeconds = 0.032;
        // 64 lower-case hexadecimal digits of the SHA-256 of the file's bytes.
        std::string sha256;
        std::int64_t echo = 0;
        std::int64_t local = 0;

        bool operator==(const Frames&) const = default;
    };

    std::int64_t schemaVersion = currentVersion;
    std::string sessionID;
    std::int64_t analysisVersion = 0;
    // Track name ("mic", "system") → the audio fingerprint of that track.
    std::map<std::string, std::string> audio;
    Date createdAt{};
    EchoAnalysis::Verdict verdict = EchoAnalysis::Verdict::noSystemAudio;
    std::optional<EchoAnalysis::DelayFit> delay;
    std::optional<Frames> frames;
    // Wall-clock seconds the analysis took.
    std::optional<double> seconds;

    bool operator==(const EchoMaskRecord&) const = default;
};

void to_json(nlohmann::json& j, const EchoMaskRecord::Frames& value);
void fromJSON(const JSONReader& reader, EchoMaskRecord::Frames& value);
void to_json(nlohmann::json& j, const EchoMaskRecord& value);
void fromJSON(const JSONReader& reader, EchoMaskRecord& value);

}  // namespace auren
