#pragma once

#include <cstdint>
#include <string>

#include "AurenCore/JSON/JSONForward.hpp"

namespace auren {

// The audio format a reading is made in. A reading whose recorded format is
// not `current` is not resumed: its parts would not join with new ones.
struct ReadingFormatSettings {
    std::string fileExtension;
    // Hertz.
    double sampleRate = 0;
    // Bits per second.
    std::int64_t bitRate = 0;
    std::int64_t channels = 0;
    // Seconds of silence before a part inside a section.
    double partGap = 0;
    // Seconds of silence before a part that starts a section.
    double chapterGap = 0;

    // m4a, 22050 Hz, 32000 bit/s, mono, gaps of 0.5 and 1 second.
    static ReadingFormatSettings current();

    // The extension by canonical equivalence, the numbers exactly.
    friend bool operator==(const ReadingFormatSettings& a, const ReadingFormatSettings& b);
};

// Every field, all required when read.
void to_json(nlohmann::json& j, const ReadingFormatSettings& value);
void fromJSON(const JSONReader& reader, ReadingFormatSettings& value);

}  // namespace auren
