#pragma once

#include <string>

#include "AurenCore/Base/Date.hpp"
#include "AurenCore/Session/AudioSource.hpp"
#include "AurenCore/Transcript/SpeechBackend.hpp"

namespace auren {

// The facts of one meeting as its exports show them.
struct ExportMetadata {
    std::string sessionID;
    std::string name;
    Date createdAt{};
    double durationSeconds = 0;  // the recorded length
    // What was recorded; without a speaker projection it also names the
    // track of segments that carry none.
    AudioSource source = AudioSource::microphone;
    std::string locale;  // the transcription locale
    SpeechBackend backend = SpeechBackend::speech;
    // The IANA zone ("America/New_York") in which dates and clock times are
    // shown. A zone the locale data does not know shows times in UTC.
    std::string timeZone = "UTC";

    bool operator==(const ExportMetadata&) const = default;
};

}  // namespace auren
