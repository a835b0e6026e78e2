/*
 * Turns live hints into JSON and back, with field lists for the plain members and hand-written
 * functions for the action, whose two cases share one payload key.
 */
#include "AurenMeeting/Live/LiveHints/LiveHint.hpp"

#include "AurenCore/Base/Overloaded.hpp"
#include "AurenCore/JSON/AurenJSON.hpp"
#include "AurenCore/JSON/JSONFields.hpp"

namespace auren {

using nlohmann::json;

// The lambdas name their reference return type because a deduced one would copy the string and
// leave the caller a reference to a temporary.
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
    // Any name but "replaceText" becomes a speaker name, so a third case needs its own branch
    // here.
    value = name == "replaceText" ? LiveHint::Action::replaceText(std::move(text))
                                  : LiveHint::Action::nameSpeaker(std::move(text));
}

constexpr auto liveHintFields =
    AUREN_JSON_FIELDS(LiveHint, schemaVersion, id, at, segmentID, track, firstWord, endWord, start, end, heard, action,
        learned, owned, displaced);

AUREN_JSON_TREE_FUNCTIONS(LiveHint, liveHintFields)

}  // namespace auren
