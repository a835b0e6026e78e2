#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "AurenAudio/Capture/MicrophoneSelection.hpp"
#include "AurenAudio/Screen/ScreenCaptureTarget.hpp"
#include "AurenCore/Base/Date.hpp"
#include "AurenCore/JSON/JSONForward.hpp"
#include "AurenCore/Session/AudioSource.hpp"

namespace auren {

// What the app's meeting controller asks of a new recording. The app keeps
// the last start's settings as this record's JSON in its user defaults.
struct MeetingStartSettings {
    std::string name;
    AudioSource source = AudioSource::microphoneAndSystem;
    std::optional<std::string> applicationBundleID;  // the application's desktop id or binary name
    bool othersInRoom = false;
    std::optional<int> expectedSpeakers;
    std::optional<MicrophoneSelection> microphone;
    std::vector<std::string> locales;  // locale identifiers; the first is transcribed live
    std::optional<ScreenCaptureTarget> screen;
    bool nameIsDefault = false;

    bool operator==(const MeetingStartSettings&) const = default;

    // What the app's start panel knows when it starts a meeting.
    struct AppStart {
        std::string name;
        bool recordSystemAudio = false;   // the user's setting
        bool systemAudioAllowed = false;  // whether the system lets the app record its audio
        std::optional<int> expectedSpeakers;
        std::vector<std::string> locales;
    };

    // The sentence shown when the computer's audio is wanted but not allowed.
    static constexpr std::string_view systemAudioNotAllowedNotice =
        "Recording the microphone only \u2014 allow System audio in Settings to include the computer's sound.";

    // The first meeting language; none when there is none.
    std::optional<std::string> locale() const;

    // The settings of a meeting started from the app: both sources, with
    // others in the room, when the computer's audio is wanted and allowed,
    // else the microphone alone; the system's default microphone, no
    // application and no screen.
    static MeetingStartSettings app(const AppStart& start);

    // The copy the recorder's start command accepts: the name trimmed (a
    // blank one becomes defaultName with `nameIsDefault` set), the fields the
    // source cannot use dropped (an application or others in the room without
    // system audio, others in the room without both sources, a microphone
    // without one), the application trimmed and dropped when blank, a speaker
    // count outside 1 ... 20 dropped, the locales cleaned as meeting languages.
    MeetingStartSettings normalized(Date now, std::string_view timeZone) const;

    // "Meeting yyyy-MM-dd HH:mm" in the IANA zone `timeZone` (defaultMeetingName).
    static std::string defaultName(Date now, std::string_view timeZone);

    // The start panel's line on the sources a meeting records.
    static std::string sourcesDescription(bool recordSystemAudio, bool systemAudioAllowed);

    // systemAudioNotAllowedNotice when the computer's audio was wanted and
    // the settings record the microphone alone; none otherwise.
    static std::optional<std::string> sourceNotice(const MeetingStartSettings& settings, bool recordSystemAudio);
};

// `locales` and `nameIsDefault` are always written, the optional fields only
// when present. Reading requires `name`, `source` and `othersInRoom`; a value
// of the wrong type, or a source or microphone outside its known values,
// fails. `screen` alone is lenient: anything but a known target reads as no
// screen. Missing `locales` reads as none, missing `nameIsDefault` as false.
void to_json(nlohmann::json& j, const MeetingStartSettings& value);
void fromJSON(const JSONReader& reader, MeetingStartSettings& value);

}  // namespace auren
