#include "AurenSpeakers/Edits/ProjectionFingerprint.hpp"

#include <algorithm>
#include <type_traits>
#include <utility>
#include <vector>

#include "AurenCore/Text/Scalars.hpp"
#include "AurenCore/Text/Unicode.hpp"
#include "AurenSpeakers/Edits/FingerprintSHA256.hpp"
#include "AurenSpeakers/Projection/SpeakerProjection.hpp"

namespace auren::ProjectionFingerprint {

namespace {

std::string fpText(std::string_view s) { return std::to_string(scalarCount(s)) + ":" + std::string(s); }

std::string fpOptional(const std::optional<std::string>& s) { return s ? fpText(*s) : std::string("none"); }

std::string fpList(const std::vector<std::string>& elements) {
    std::string out = std::to_string(elements.size()) + "[";
    for (std::size_t i = 0; i < elements.size(); ++i) {
        if (i > 0) out += ",";
        out += elements[i];
    }
    return out + "]";
}

std::vector<std::string> fpTexts(const std::vector<std::string>& ids) {
    std::vector<std::string> out;
    out.reserve(ids.size());
    for (const std::string& id : ids) out.push_back(fpText(id));
    return out;
}

std::string fpWords(const std::vector<WordSpan>& spans) {
    std::vector<std::string> parts;
    parts.reserve(spans.size());
    for (const WordSpan& span : spans)
        parts.push_back(fpText(span.segmentID) + "@" + std::to_string(span.first) + "..<" + std::to_string(span.end));
    return fpList(parts);
}

const ProjectionSpeakerState* fpSpeaker(const ProjectionState& state, const std::string& id) {
    const auto found = state.speakers.find(id);
    return found == state.speakers.end() ? nullptr : &found->second;
}

const ProjectionTurnState* fpTurn(const ProjectionState& state, const std::string& id) {
    const auto found = state.turnIndex.find(id);
    if (found == state.turnIndex.end() || found->second >= state.turns.size()) return nullptr;
    return &state.turns[found->second];
}

// `extra` is computed from the stored speaker, only when there is one.
template <class Extra>
std::string fpSpeakerRecord(const ProjectionState& state, const std::string& id, Extra extra) {
    const ProjectionSpeakerState* speaker = fpSpeaker(state, id);
    if (!speaker) return fpText(id) + "=absent";
    std::string out = fpText(id) + "=present;ordinal=" + std::to_string(speaker->ordinal);
    const std::string part = extra(*speaker);
    if (!part.empty()) out += ";" + part;
    return out;
}

std::string fpPlainSpeakerRecord(const ProjectionState& state, const std::string& id) {
    return fpSpeakerRecord(state, id, [](const ProjectionSpeakerState&) { return std::string(); });
}

std::string fpTurnRecord(const ProjectionState& state, const std::string& id, bool withExclusion) {
    const ProjectionTurnState* turn = fpTurn(state, id);
    if (!turn) return fpText(id) + "=absent";
    std::string out = fpText(id) + "=present;speaker=" + fpOptional(turn->speakerID) + ";words=" + fpWords(turn->spans);
    if (withExclusion) out += std::string(";excluded=") + (turn->excluded ? "1" : "0");
    return out;
}

std::string fpTurnRecords(const ProjectionState& state, const std::vector<std::string>& ids, bool withExclusion) {
    std::vector<std::string> records;
    records.reserve(ids.size());
    for (const std::string& id : ids) records.push_back(fpTurnRecord(state, id, withExclusion));
    return fpList(records);
}

std::string fpProfileRecord(const ProjectionState& state, const std::string& speakerID, const std::string& profileID) {
    return "profile=" + fpText(profileID) + ";speaker=" +
           fpSpeakerRecord(state, speakerID, [&](const ProjectionSpeakerState& speaker) {
               const bool rejected = std::find(speaker.rejectedProfileIDs.begin(), speaker.rejectedProfileIDs.end(),
                                               profileID) != speaker.rejectedProfileIDs.end();
               return "link=" + fpOptional(speaker.profileID) + ";rejected=" + (rejected ? "1" : "0");
           });
}

std::string fpMergeFields(const ProjectionState& state, const ProjectionSpeakerState& speaker) {
    std::vector<std::pair<std::string, std::string>> entries;  // (NFC form, entry)
    for (const ProjectionTurnState& turn : state.turns) {
        if (turn.speakerID != speaker.id) continue;
        std::string entry = fpText(turn.id) + ":words=" + fpWords(turn.spans) + ";excluded=" + (turn.excluded ? "1" : "0");
        entries.emplace_back(Unicode::nfc(entry), std::move(entry));
    }
    // UTF-8 byte order is code point order.
    std::stable_sort(entries.begin(), entries.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<std::string> turnEntries;
    turnEntries.reserve(entries.size());
    for (auto& [key, entry] : entries) turnEntries.push_back(std::move(entry));
    return "name=" + fpOptional(speaker.explicitName) + ";link=" + fpOptional(speaker.profileID) +
           ";rejected=" + fpList(fpTexts(speaker.rejectedProfileIDs)) + ";clusters=" + fpList(fpTexts(speaker.clusterIDs)) +
           ";turns=" + fpList(turnEntries);
}

struct CanonicalTextOf {
    const ProjectionState& state;

    std::optional<std::string> operator()(const SpeakerEditAction::Rename& a) const {
        return "rename:speaker=" + fpSpeakerRecord(state, a.speakerID, [](const ProjectionSpeakerState& speaker) {
                   return "name=" + fpOptional(speaker.explicitName);
               });
    }
    std::optional<std::string> operator()(const SpeakerEditAction::LinkProfile& a) const {
        return "linkProfile:" + fpProfileRecord(state, a.speakerID, a.profileID);
    }
    std::optional<std::string> operator()(const SpeakerEditAction::RejectProfile& a) const {
        return "rejectProfile:" + fpProfileRecord(state, a.speakerID, a.profileID);
    }
    std::optional<std::string> operator()(const SpeakerEditAction::Merge& a) const {
        const auto fields = [this](const ProjectionSpeakerState& speaker) { return fpMergeFields(state, speaker); };
        return "merge:from=" + fpSpeakerRecord(state, a.from, fields) + ";into=" + fpSpeakerRecord(state, a.into, fields);
    }
    std::optional<std::string> operator()(const SpeakerEditAction::ReassignTurns& a) const {
        return "reassignTurns:to=" + (a.to ? fpPlainSpeakerRecord(state, *a.to) : std::string("none")) +
               ";turns=" + fpTurnRecords(state, a.turnIDs, false);
    }
    std::optional<std::string> operator()(const SpeakerEditAction::SplitTurn& a) const {
        return "splitTurn:turn=" + fpTurnRecord(state, a.turnID, false);
    }
    std::optional<std::string> operator()(const SpeakerEditAction::NewSpeaker& a) const {
        return "newSpeaker:speaker=" + fpPlainSpeakerRecord(state, a.speakerID) +
               ";turns=" + fpTurnRecords(state, a.turnIDs, false);
    }
    std::optional<std::string> operator()(const SpeakerEditAction::ExcludeFromEnrollment& a) const {
        return "excludeFromEnrollment:turns=" + fpTurnRecords(state, a.turnIDs, true);
    }
    std::optional<std::string> operator()(const SpeakerEditAction::Revert&) const { return std::nullopt; }
};

}  // namespace

std::size_t scalarCount(std::string_view text) {
    std::size_t count = 0;
    for (std::size_t i = 0; i < text.size(); ++count) i += Scalars::at(text, i).length;
    return count;
}

std::optional<std::string> longForm(const ProjectionState& state, const SpeakerEditAction& action) {
    auto text = std::visit(CanonicalTextOf{state}, action.value);
    if (!text) return std::nullopt;
    return "fp1:" + *text;
}

std::string compact(std::string_view longForm) {
    if (scalarCount(longForm) <= longestKept) return std::string(longForm);
    return "fp1:sha256:" + FingerprintSHA256::hexDigest(longForm);
}

}  // namespace auren::ProjectionFingerprint

namespace auren {

std::optional<std::string> ProjectionState::fingerprint(const SpeakerEditAction& action) const {
    auto text = ProjectionFingerprint::longForm(*this, action);
    if (!text) return std::nullopt;
    return ProjectionFingerprint::compact(*text);
}

std::optional<std::string> SpeakerProjection::fingerprint(const SpeakerEditAction& action) const {
    return state.fingerprint(action);
}

}  // namespace auren
