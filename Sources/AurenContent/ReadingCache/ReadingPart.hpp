#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "AurenContent/ReadingCache/ReadingFormatSettings.hpp"
#include "AurenCore/JSON/JSONForward.hpp"

namespace auren {

// One part of a reading, as its manifest records it.
struct ReadingPart {
    static constexpr std::string_view pending = "pending";
    static constexpr std::string_view complete = "complete";

    // Position in reading order, 0 for the first.
    std::int64_t index = 0;
    // Where the part's text lies in the script text, in UTF-16 code units.
    std::int64_t sourceUTF16Offset = 0;
    std::int64_t sourceUTF16Length = 0;
    // SHA-256 of the part's UTF-8 text, lower-case hexadecimal.
    std::string textSHA256;
    // The part's audio file relative to the cache folder ("parts/part0001.caf").
    std::string relativeAudioPath;
    // The chapter title, on the first part of a titled section only.
    std::optional<std::string> chapter{};
    bool startsSection = false;
    // "pending" until the audio is rendered, then "complete".
    std::string status{pending};
    // Recorded once the audio file has been hashed.
    std::optional<std::string> audioSHA256{};
    // Seconds of audio.
    std::optional<double> duration{};

    // The silence the join puts before this part: none before the first,
    // the chapter gap before one that starts a section, else the part gap.
    double silenceBefore(const ReadingFormatSettings& format) const;

    // Strings by canonical equivalence, numbers exactly.
    friend bool operator==(const ReadingPart& a, const ReadingPart& b);
};

// The optional fields only when they have a value.
void to_json(nlohmann::json& j, const ReadingPart& value);
void fromJSON(const JSONReader& reader, ReadingPart& value);

}  // namespace auren
