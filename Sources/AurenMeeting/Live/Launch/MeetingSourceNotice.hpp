#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "AurenCore/JSON/JSONForward.hpp"

namespace auren {

struct MeetingStartSettings;
class UserDefaults;

// That the meeting of `sessionID` records the microphone only although the
// user asked for the computer's audio, and the sentence to show about it.
// The app keeps the notice of its latest start in its user defaults.
struct MeetingSourceNotice {
    std::string sessionID;
    std::string text;

    bool operator==(const MeetingSourceNotice&) const = default;

    static constexpr std::string_view defaultsKey = "meeting.sourceNotice";

    // The notice of a meeting just started: none without a session id, and
    // none unless the computer's audio was wanted and the settings record
    // the microphone alone.
    static std::optional<MeetingSourceNotice> started(const MeetingStartSettings& settings,
                                                      const std::optional<std::string>& sessionID,
                                                      bool recordSystemAudio);

    // The sentence to show for the meeting of `sessionID`: this notice's
    // text when it is that meeting's, else none (and none without an id).
    std::optional<std::string> textFor(const std::optional<std::string>& sessionID) const;

    // The stored notice: none when the key is missing, is not a data value
    // (a string of JSON text), or does not hold a notice. Never fails.
    static std::optional<MeetingSourceNotice> load(const UserDefaults& defaults);
    // Stores the notice's JSON as a data value under defaultsKey; no notice,
    // or one that cannot be encoded, removes the key. Never fails: a
    // defaults file that cannot be written is logged and left as it is.
    static void save(const std::optional<MeetingSourceNotice>& notice, const UserDefaults& defaults);
};

void to_json(nlohmann::json& j, const MeetingSourceNotice& value);
void fromJSON(const JSONReader& reader, MeetingSourceNotice& value);

}  // namespace auren
