#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "AurenAudio/Capture/MicrophoneSelection.hpp"
#include "AurenCore/Session/AudioSource.hpp"
#include "AurenCore/Session/MeetingNameSource.hpp"
#include "AurenCore/Transcript/SpeechBackend.hpp"
#include "AurenAudio/Screen/ScreenCaptureTarget.hpp"

namespace auren {

// The options of one recording.
struct RecordingOptions {
    std::string name;
    AudioSource source = AudioSource::microphone;
    std::string locale;                 // live recognition
    SpeechBackend backend = SpeechBackend::speech;
    std::filesystem::path root;         // the sessions folder
    std::optional<double> duration{};   // stops by itself after this many seconds
    bool recordOnly = false;            // audio only: no live or final transcript
    std::optional<std::string> applicationBundleID{};  // one application's audio instead of the whole system's
    std::vector<std::string> vocabulary{};             // contextual strings of recognition
    std::optional<std::string> sessionID{};            // a UUID; the archive makes one when absent
    bool othersInRoom = false;                         // meaningful for "mic+system" only
    std::optional<std::int64_t> expectedSpeakers{};    // 1 to 20
    bool liveText = false;                             // the live tracks report each finished phrase
    MicrophoneSelection microphone = MicrophoneSelection::systemDefault;
    std::vector<std::string> languages{};              // at most three, the first the live one; empty for one language
    std::optional<ScreenCaptureTarget> screen{};       // none turns screen capture off
    MeetingNameSource nameSource = MeetingNameSource::user;

    bool operator==(const RecordingOptions&) const = default;

    // The default microphone of a source: the built-in one for the
    // microphone alone, the system default input otherwise.
    static MicrophoneSelection microphoneFor(AudioSource source) {
        return source == AudioSource::microphone ? MicrophoneSelection::builtIn : MicrophoneSelection::systemDefault;
    }
};

}  // namespace auren
