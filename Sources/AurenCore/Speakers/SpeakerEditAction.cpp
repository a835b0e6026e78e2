/*
 * Codes the action of a speaker edit as an object with a single key. Each case has a field list
 * for its payload, shared by writer and reader, while the key naming the case is spelled out in
 * both functions. Writing goes from variant type to key, reading from key to variant type. A new
 * case therefore needs a field list, a visitor branch, a name in the accepted list and a reading
 * branch.
 */
#include "AurenCore/Speakers/SpeakerEditAction.hpp"

#include "AurenCore/Base/Overloaded.hpp"
#include "AurenCore/JSON/AurenJSON.hpp"
#include "AurenCore/JSON/JSONFields.hpp"

namespace auren {

using nlohmann::json;

using Action = SpeakerEditAction;

// Each case's payload, read in the order of its fields.
constexpr auto editRenameFields = AUREN_JSON_FIELDS(Action::Rename, speakerID, name);
constexpr auto editLinkProfileFields = AUREN_JSON_FIELDS(Action::LinkProfile, speakerID, profileID);
// Same members as linkProfile, so only the outer key tells a link from a rejection.
constexpr auto editRejectProfileFields = AUREN_JSON_FIELDS(Action::RejectProfile, speakerID, profileID);
constexpr auto editMergeFields = AUREN_JSON_FIELDS(Action::Merge, from, into);
// `to` is optional: a payload without it gives the turns to nobody.
constexpr auto editReassignTurnsFields = AUREN_JSON_FIELDS(Action::ReassignTurns, turnIDs, to);
constexpr auto editSplitTurnFields = AUREN_JSON_FIELDS(Action::SplitTurn, turnID, at);
// `name` is optional here, so a speaker can be created without one.
constexpr auto editNewSpeakerFields = AUREN_JSON_FIELDS(Action::NewSpeaker, speakerID, name, turnIDs);
constexpr auto editExcludeFromEnrollmentFields = AUREN_JSON_FIELDS(Action::ExcludeFromEnrollment, turnIDs);
constexpr auto editRevertFields = AUREN_JSON_FIELDS(Action::Revert, editID);

void to_json(json& j, const SpeakerEditAction& value) {
    using JSONFields::encoded;
    // The visitor has one lambda for each alternative and no catch-all, so an alternative added
    // without a lambda fails to compile.
    j = std::visit(
        Overloaded{
            [](const Action::Rename& a) { return AurenJSON::oneKey("rename", encoded(a, editRenameFields)); },
            [](const Action::LinkProfile& a) {
                return AurenJSON::oneKey("linkProfile", encoded(a, editLinkProfileFields));
            },
            [](const Action::RejectProfile& a) {
                return AurenJSON::oneKey("rejectProfile", encoded(a, editRejectProfileFields));
            },
            [](const Action::Merge& a) { return AurenJSON::oneKey("merge", encoded(a, editMergeFields)); },
            [](const Action::ReassignTurns& a) {
                return AurenJSON::oneKey("reassignTurns", encoded(a, editReassignTurnsFields));
            },
            [](const Action::SplitTurn& a) { return AurenJSON::oneKey("splitTurn", encoded(a, editSplitTurnFields)); },
            [](const Action::NewSpeaker& a) {
                return AurenJSON::oneKey("newSpeaker", encoded(a, editNewSpeakerFields));
            },
            [](const Action::ExcludeFromEnrollment& a) {
                return AurenJSON::oneKey("excludeFromEnrollment", encoded(a, editExcludeFromEnrollmentFields));
            },
            [](const Action::Revert& a) { return AurenJSON::oneKey("revert", encoded(a, editRevertFields)); },
        },
        value.value);
}

void fromJSON(const JSONReader& reader, SpeakerEditAction& value) {
    using JSONFields::decoded;
    // For {"merge": {"from": "S2", "into": "S1"}}, `name` is "merge" and `p` reads the inner
    // object, which becomes Merge{"S2", "S1"}.
    const auto [name, p] = reader.oneKey({"rename", "linkProfile", "rejectProfile", "merge", "reassignTurns",
                                          "splitTurn", "newSpeaker", "excludeFromEnrollment", "revert"});
    p.object();  // every payload is an object
    if (name == "rename") {
        // Assigning the decoded payload also selects the variant's active alternative.
        value.value = decoded<Action::Rename>(p, editRenameFields);
    } else if (name == "linkProfile") {
        value.value = decoded<Action::LinkProfile>(p, editLinkProfileFields);
    } else if (name == "rejectProfile") {
        value.value = decoded<Action::RejectProfile>(p, editRejectProfileFields);
    } else if (name == "merge") {
        value.value = decoded<Action::Merge>(p, editMergeFields);
    } else if (name == "reassignTurns") {
        value.value = decoded<Action::ReassignTurns>(p, editReassignTurnsFields);
    } else if (name == "splitTurn") {
        value.value = decoded<Action::SplitTurn>(p, editSplitTurnFields);
    } else if (name == "newSpeaker") {
        value.value = decoded<Action::NewSpeaker>(p, editNewSpeakerFields);
    } else if (name == "excludeFromEnrollment") {
        value.value = decoded<Action::ExcludeFromEnrollment>(p, editExcludeFromEnrollmentFields);
    } else {
        // Reached by elimination: a name accepted above but not tested in this chain would be
        // decoded as a revert.
        value.value = decoded<Action::Revert>(p, editRevertFields);
    }
}

}  // namespace auren
