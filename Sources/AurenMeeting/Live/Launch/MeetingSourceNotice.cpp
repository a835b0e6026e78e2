/*
 * Makes, stores, restores and matches the notice that a meeting records less than was asked for. A
 * notice built by started goes through save as JSON text into the defaults, load brings it back,
 * and textFor gives out its sentence for the matching meeting alone. There is a single key, so
 * saving replaces the notice of an earlier meeting.
 */
#include "AurenMeeting/Live/Launch/MeetingSourceNotice.hpp"

#include <exception>

#include "AurenCore/JSON/AurenJSON.hpp"
#include "AurenCore/JSON/JSONFields.hpp"
#include "AurenMeeting/Live/Launch/MeetingLog.hpp"
#include "AurenMeeting/Live/Launch/MeetingStartSettings.hpp"
#include "AurenMeeting/Live/Launch/ProcessSpawner.hpp"
#include "AurenStorage/UserStores/UserDefaults.hpp"

namespace auren {

using nlohmann::json;

std::optional<MeetingSourceNotice> MeetingSourceNotice::started(const MeetingStartSettings& settings,
                                                                const std::optional<std::string>& sessionID,
                                                                bool recordSystemAudio) {
    if (!sessionID) return std::nullopt;
    const auto text = MeetingStartSettings::sourceNotice(settings, recordSystemAudio);
    if (!text) return std::nullopt;
    return MeetingSourceNotice{*sessionID, *text};
}

std::optional<std::string> MeetingSourceNotice::textFor(const std::optional<std::string>& session) const {
    if (!session || *session != sessionID) return std::nullopt;
    return text;
}

std::optional<MeetingSourceNotice> MeetingSourceNotice::load(const UserDefaults& defaults) {
    const auto stored = defaults.value(defaultsKey);
    // The type test must come before get_ref, which throws when the JSON value is not a string.
    if (!stored || !stored->is_string()) return std::nullopt;
    return AurenJSON::decodeIfValid<MeetingSourceNotice>(stored->get_ref<const std::string&>());
}

void MeetingSourceNotice::save(const std::optional<MeetingSourceNotice>& notice, const UserDefaults& defaults) {
    std::optional<std::string> data;
    // A failed encoding leaves data empty, just as no notice does, so both take the removing
    // branch below and an earlier meeting's notice does not stay stored.
    if (notice) data = AurenJSON::orNothing([&] { return AurenJSON::encode(json(*notice), false); });
    try {
        if (data) {
            defaults.set(defaultsKey, *data);
        } else {
            defaults.remove(defaultsKey);
        }
    } catch (const std::exception& error) {
        meetingLog().error("Cannot store the meeting's source notice: %{public}s", {ProcessSpawner::logCategory(error)});
    }
}

constexpr auto meetingSourceNoticeFields = AUREN_JSON_FIELDS(MeetingSourceNotice, sessionID, text);

AUREN_JSON_TREE_FUNCTIONS(MeetingSourceNotice, meetingSourceNoticeFields)

}  // namespace auren
