#include "AurenMeeting/Live/LiveHints/LiveHint.hpp"

#include "AurenCore/Base/Overloaded.hpp"
#include "AurenCore/JSON/AurenJSON.hpp"
#include "AurenCore/JSON/JSONFields.hpp"

namespace auren {

using nlohmann::json;

const std::string& LiveHint::Action::text() const noexcept {
    return std::visit(Overloaded{[](const ReplaceText& a) -> const std::string& { return a.text; },
                                 [](const NameSpeaker& a) -> const std::string& { return a.name; }},
                      value);
}

void to_json(json& j, const LiveHint::Action& value) {
    j = AurenJSON::oneKey(value.isReplaceText() ? "replaceText" : "nameSpeaker", {{"_0", value.text()}});
}

void fromJSON(const JSONReader& reader, LiveHint::Action& value) {
    const auto [name, payload] = reader.oneKey({"replaceText", "nameSpeaker"});
    std::string text = payload.required<std::string>("_0");
    value = name == "replaceText" ? LiveHint::Action::replaceText(std::move(text))
                                  : LiveHint::Action::nameSpeaker(std::move(text));
}

constexpr auto liveHintWrittenFields =
    AUREN_JSON_FIELDS(LiveHint, schemaVersion, id, at, segmentID, track, firstWord, endWord, start, end, heard, action,
        learned, owned, displaced);

void to_json(json& j, const LiveHint& value) { JSONFields::encode(j, value, liveHintWrittenFields); }

void fromJSON(const JSONReader& reader, LiveHint& value) {
    value.schemaVersion = reader.required<std::int64_t>("schemaVersion");
    value.id = reader.required<std::string>("id");
    value.at = reader.required<Date>("at");
    value.segmentID = reader.required<std::string>("segmentID");
    value.track = reader.required<std::string>("track");
    value.firstWord = reader.required<std::int64_t>("firstWord");
    value.endWord = reader.required<std::int64_t>("endWord");
    value.start = reader.required<double>("start");
    value.end = reader.required<double>("end");
    value.heard = reader.required<std::string>("heard");
    value.action = reader.required<LiveHint::Action>("action");
    value.learned = reader.optional<std::vector<Correction>>("learned");
    value.owned = reader.optional<std::vector<Correction>>("owned");
    value.displaced = reader.optional<std::vector<Correction>>("displaced");
}

}  // namespace auren
