#include "AurenCore/Speakers/SpeakerEditAction.hpp"

#include "AurenCore/Base/Overloaded.hpp"
#include "AurenCore/JSON/AurenJSON.hpp"

namespace auren {

using nlohmann::json;

using Action = SpeakerEditAction;

void to_json(json& j, const SpeakerEditAction& value) {
    j = std::visit(
        Overloaded{
            [](const Action::Rename& a) {
                json payload = {{"speakerID", a.speakerID}};
                AurenJSON::encodeIfPresent(payload, "name", a.name);
                return AurenJSON::oneKey("rename", std::move(payload));
            },
            [](const Action::LinkProfile& a) {
                return AurenJSON::oneKey("linkProfile", {{"speakerID", a.speakerID}, {"profileID", a.profileID}});
            },
            [](const Action::RejectProfile& a) {
                return AurenJSON::oneKey("rejectProfile", {{"speakerID", a.speakerID}, {"profileID", a.profileID}});
            },
            [](const Action::Merge& a) { return AurenJSON::oneKey("merge", {{"from", a.from}, {"into", a.into}}); },
            [](const Action::ReassignTurns& a) {
                json payload = json::object();
                payload["turnIDs"] = a.turnIDs;
                AurenJSON::encodeIfPresent(payload, "to", a.to);
                return AurenJSON::oneKey("reassignTurns", std::move(payload));
            },
            [](const Action::SplitTurn& a) {
                json payload = json::object();
                payload["turnID"] = a.turnID;
                payload["at"] = a.at;
                return AurenJSON::oneKey("splitTurn", std::move(payload));
            },
            [](const Action::NewSpeaker& a) {
                json payload = json::object();
                payload["speakerID"] = a.speakerID;
                AurenJSON::encodeIfPresent(payload, "name", a.name);
                payload["turnIDs"] = a.turnIDs;
                return AurenJSON::oneKey("newSpeaker", std::move(payload));
            },
            [](const Action::ExcludeFromEnrollment& a) {
                json payload = json::object();
                payload["turnIDs"] = a.turnIDs;
                return AurenJSON::oneKey("excludeFromEnrollment", std::move(payload));
            },
            [](const Action::Revert& a) { return AurenJSON::oneKey("revert", {{"editID", a.editID}}); },
        },
        value.value);
}

void fromJSON(const JSONReader& reader, SpeakerEditAction& value) {
    const auto [name, p] = reader.oneKey({"rename", "linkProfile", "rejectProfile", "merge", "reassignTurns",
                                          "splitTurn", "newSpeaker", "excludeFromEnrollment", "revert"});
    p.object();  // every payload is an object
    using Strings = std::vector<std::string>;
    if (name == "rename") {
        value.value = Action::Rename{p.required<std::string>("speakerID"), p.optional<std::string>("name")};
    } else if (name == "linkProfile") {
        value.value = Action::LinkProfile{p.required<std::string>("speakerID"), p.required<std::string>("profileID")};
    } else if (name == "rejectProfile") {
        value.value =
            Action::RejectProfile{p.required<std::string>("speakerID"), p.required<std::string>("profileID")};
    } else if (name == "merge") {
        value.value = Action::Merge{p.required<std::string>("from"), p.required<std::string>("into")};
    } else if (name == "reassignTurns") {
        value.value = Action::ReassignTurns{p.required<Strings>("turnIDs"), p.optional<std::string>("to")};
    } else if (name == "splitTurn") {
        value.value = Action::SplitTurn{p.required<std::string>("turnID"), p.required<WordRef>("at")};
    } else if (name == "newSpeaker") {
        value.value = Action::NewSpeaker{p.required<std::string>("speakerID"), p.optional<std::string>("name"),
                                         p.required<Strings>("turnIDs")};
    } else if (name == "excludeFromEnrollment") {
        value.value = Action::ExcludeFromEnrollment{p.required<Strings>("turnIDs")};
    } else {
        value.value = Action::Revert{p.required<std::string>("editID")};
    }
}

}  // namespace auren
