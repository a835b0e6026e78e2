/*
 * Turns what the user chose into the settings of a recording and carries them to and from JSON.
 * The app builds settings with app, and normalized then returns a cleaned copy without touching
 * the original. The source decides which other fields may stay, so a change to it calls for
 * normalizing again. sourceNotice later compares the finished settings with the user's wish, to
 * tell when the computer's audio was left out.
 */
#include "AurenMeeting/Live/Launch/MeetingStartSettings.hpp"

#include "AurenCore/Dictation/DictationLanguage.hpp"
#include "AurenCore/JSON/AurenJSON.hpp"
#include "AurenCore/JSON/JSONFields.hpp"
#include "AurenCore/Session/DefaultMeetingName.hpp"
#include "AurenCore/Text/Unicode.hpp"

namespace auren {

using nlohmann::json;

namespace {

// Blank and missing both come back as nothing, so callers have one case to handle: " player "
// gives "player", and "  " gives nothing.
std::optional<std::string> trimmedApplication(const std::optional<std::string>& application) {
    if (!application) return std::nullopt;
    std::string trimmed = Unicode::trimmedWhitespace(*application);
    if (trimmed.empty()) return std::nullopt;
    return trimmed;
}

}  // namespace

std::optional<std::string> MeetingStartSettings::locale() const {
    // Calling front on an empty vector is undefined, so the empty list has to leave first.
    if (locales.empty()) return std::nullopt;
    return locales.front();
}

MeetingStartSettings MeetingStartSettings::app(const AppStart& start) {
    // Wanted but not allowed gives false here, so the source becomes the microphone alone;
    // sourceNotice recognises that combination when it is passed the same wish.
    const bool both = start.recordSystemAudio && start.systemAudioAllowed;
    MeetingStartSettings settings;
    settings.name = start.name;
    settings.source = both ? AudioSource::microphoneAndSystem : AudioSource::microphone;
    settings.othersInRoom = both;
    settings.expectedSpeakers = start.expectedSpeakers;
    settings.microphone = MicrophoneSelection::systemDefault;
    settings.locales = start.locales;
    return settings;
}

MeetingStartSettings MeetingStartSettings::normalized(Date now, std::string_view timeZone) const {
    MeetingStartSettings copy = *this;
    copy.name = Unicode::trimmedWhitespace(name);
    // Tested after trimming, so a name of spaces counts as blank. A real name leaves nameIsDefault
    // as the caller set it.
    if (copy.name.empty()) {
        copy.name = defaultName(now, timeZone);
        copy.nameIsDefault = true;
    }
    // There is no default branch: a new AudioSource value needs its own case, or its fields pass
    // through uncleaned.
    switch (source) {
        case AudioSource::microphone:
            copy.applicationBundleID.reset();
            copy.othersInRoom = false;
            break;
        case AudioSource::system:
            copy.othersInRoom = false;
            copy.microphone.reset();
            copy.applicationBundleID = trimmedApplication(applicationBundleID);
            break;
        // Both sources are recorded, so the microphone and othersInRoom stay as given.
        case AudioSource::microphoneAndSystem:
            copy.applicationBundleID = trimmedApplication(applicationBundleID);
            break;
    }
    // Out of range means unknown, not clamped: 0 and 21 are dropped, while 1 and 20 stay.
    if (copy.expectedSpeakers && (*copy.expectedSpeakers < 1 || *copy.expectedSpeakers > 20)) {
        copy.expectedSpeakers.reset();
    }
    copy.locales = DictationLanguage::meetingLanguages(locales);
    return copy;
}

std::string MeetingStartSettings::defaultName(Date now, std::string_view timeZone) {
    return defaultMeetingName(now, timeZone);
}

std::string MeetingStartSettings::sourcesDescription(bool recordSystemAudio, bool systemAudioAllowed) {
    // The user's setting is tested before the permission, so with both off the line points to the
    // setting and not to the missing permission.
    if (!recordSystemAudio) return "Microphone only \u2014 the computer's audio is off in Settings \u203A Meetings.";
    if (systemAudioAllowed) return "Microphone and the computer's audio";
    return std::string(systemAudioNotAllowedNotice);
}

std::optional<std::string> MeetingStartSettings::sourceNotice(const MeetingStartSettings& settings,
                                                             bool recordSystemAudio) {
    if (recordSystemAudio && settings.source == AudioSource::microphone) {
        return std::string(systemAudioNotAllowedNotice);
    }
    return std::nullopt;
}

// This list serves writing only. fromJSON names the fields by hand, so a new field has to be added
// in both places.
constexpr auto meetingStartSettingsWrittenFields =
    AUREN_JSON_FIELDS(MeetingStartSettings, name, source, applicationBundleID, othersInRoom, expectedSpeakers,
        microphone, locales, screen, nameIsDefault);

void to_json(json& j, const MeetingStartSettings& value) {
    JSONFields::encode(j, value, meetingStartSettingsWrittenFields);
}

void fromJSON(const JSONReader& reader, MeetingStartSettings& value) {
    value.name = reader.required<std::string>("name");
    value.source = reader.required<AudioSource>("source");
    value.applicationBundleID = reader.optional<std::string>("applicationBundleID");
    value.othersInRoom = reader.required<bool>("othersInRoom");
    value.expectedSpeakers = reader.optional<int>("expectedSpeakers");
    value.microphone = reader.optional<MicrophoneSelection>("microphone");
    value.locales = reader.optional<std::vector<std::string>>("locales").value_or(std::vector<std::string>{});
    // Cleared first, because value may already hold a screen and the branch below is skipped when
    // the stored one is missing or not a string.
    value.screen.reset();
    if (const auto screen = reader.find("screen"); screen && screen->value().is_string()) {
        value.screen = fromRawValue<ScreenCaptureTarget>(screen->value().get_ref<const std::string&>());
    }
    value.nameIsDefault = reader.optional<bool>("nameIsDefault").value_or(false);
}

}  // namespace auren
