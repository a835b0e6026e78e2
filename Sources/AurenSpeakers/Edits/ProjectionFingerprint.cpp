/*
 * Turns a speaker edit and the state it applies to into a text that two equal situations share.
 * Small writers append numbers, texts, lists, speakers and turns to one string; a visitor picks
 * the writers for the action's kind and puts the kind's name in front. The finished text is
 * returned as it stands when short, or replaced by a hash. The state is only read, and the order
 * in which pieces are appended is part of the result.
 */
#include "AurenSpeakers/Edits/ProjectionFingerprint.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>
#include <type_traits>
#include <utility>
#include <vector>

#include "AurenCore/Text/Scalars.hpp"
#include "AurenCore/Text/Unicode.hpp"
#include "AurenSpeakers/Edits/FingerprintSHA256.hpp"
#include "AurenSpeakers/Projection/SpeakerProjection.hpp"

namespace auren::ProjectionFingerprint {

namespace {

// Every part is appended to one text as it is written: "<code points>:<text>"
// for a text, "<count>[<a>,<b>]" for a list.

// Decimal digits appended in place, without a string of their own.
template <class Integer>
void fpDigits(std::string& out, Integer n) {
    // The longest 64-bit values take 20 characters, sign included, so 24 always suffice and the
    // result of to_chars needs no error check.
    std::array<char, 24> digits;
    const auto written = std::to_chars(digits.data(), digits.data() + digits.size(), n);
    out.append(digits.data(), written.ptr);
}

void fpNumber(std::string& out, std::int64_t n) { fpDigits(out, n); }

void fpText(std::string& out, std::string_view s) {
    // The length in front keeps separators inside a text from being read as structure: "a,b"
    // becomes "3:a,b". It counts code points, while the bytes themselves are appended unchanged,
    // without normalization.
    fpDigits(out, scalarCount(s));
    out += ':';
    out += s;
}

void fpOptional(std::string& out, const std::optional<std::string>& s) {
    if (s) {
        fpText(out, *s);
    } else {
        // Cannot be confused with a stored text that reads "none", which is written "4:none".
        out += "none";
    }
}

// Writes `count` elements in list form, `element(k)` appending the k-th.
template <class Element>
void fpList(std::string& out, std::size_t count, Element element) {
    // An empty list still leaves a trace, "0[]".
    fpDigits(out, count);
    out += '[';
    for (std::size_t k = 0; k < count; ++k) {
        if (k > 0) out += ',';
        element(k);
    }
    out += ']';
}

void fpTexts(std::string& out, const std::vector<std::string>& texts) {
    fpList(out, texts.size(), [&](std::size_t k) { fpText(out, texts[k]); });
}

void fpWords(std::string& out, const std::vector<WordSpan>& spans) {
    // Words 0 to 3 of segment "g1" become "2:g1@0..<4"; the end is exclusive.
    fpList(out, spans.size(), [&](std::size_t k) {
        fpText(out, spans[k].segmentID);
        out += '@';
        fpNumber(out, spans[k].first);
        out += "..<";
        fpNumber(out, spans[k].end);
    });
}

const ProjectionSpeakerState* fpSpeaker(const ProjectionState& state, const std::string& id) {
    const auto found = state.speakers.find(id);
    return found == state.speakers.end() ? nullptr : &found->second;
}

const ProjectionTurnState* fpTurn(const ProjectionState& state, const std::string& id) {
    const auto found = state.turnIndex.find(id);
    // The index is looked up apart from the list it points into, so a position past the end of the
    // list counts as an absent turn.
    if (found == state.turnIndex.end() || found->second >= state.turns.size()) return nullptr;
    return &state.turns[found->second];
}

// "<id>=absent", or "<id>=present;ordinal=<n>" and the stored speaker, whose
// further fields the caller appends after a ";".
const ProjectionSpeakerState* fpSpeakerRecord(std::string& out, const ProjectionState& state, const std::string& id) {
    const ProjectionSpeakerState* speaker = fpSpeaker(state, id);
    fpText(out, id);
    // A missing speaker is recorded, not treated as an error, so the text differs once that
    // speaker exists. The null result tells the caller to append no further fields.
    if (!speaker) {
        out += "=absent";
        return nullptr;
    }
    out += "=present;ordinal=";
    fpNumber(out, speaker->ordinal);
    return speaker;
}

void fpTurnRecord(std::string& out, const ProjectionState& state, const std::string& id, bool withExclusion) {
    const ProjectionTurnState* turn = fpTurn(state, id);
    fpText(out, id);
    if (!turn) {
        out += "=absent";
        return;
    }
    out += "=present;speaker=";
    fpOptional(out, turn->speakerID);
    out += ";words=";
    fpWords(out, turn->spans);
    // The flag is written only on request, so for the other actions a change of exclusion alone
    // leaves the text as it was.
    if (withExclusion) out += turn->excluded ? ";excluded=1" : ";excluded=0";
}

void fpTurnRecords(std::string& out, const ProjectionState& state, const std::vector<std::string>& ids,
                   bool withExclusion) {
    fpList(out, ids.size(), [&](std::size_t k) { fpTurnRecord(out, state, ids[k], withExclusion); });
}

void fpProfileRecord(std::string& out, const ProjectionState& state, const std::string& speakerID,
                     const std::string& profileID) {
    out += "profile=";
    fpText(out, profileID);
    out += ";speaker=";
    // For an absent speaker the record ends at "=absent", with neither link nor rejection.
    if (const ProjectionSpeakerState* speaker = fpSpeakerRecord(out, state, speakerID)) {
        const bool rejected = std::find(speaker->rejectedProfileIDs.begin(), speaker->rejectedProfileIDs.end(),
                                        profileID) != speaker->rejectedProfileIDs.end();
        out += ";link=";
        fpOptional(out, speaker->profileID);
        out += rejected ? ";rejected=1" : ";rejected=0";
    }
}

void fpMergeFields(std::string& out, const ProjectionState& state, const ProjectionSpeakerState& speaker) {
    // Entries are sorted before they are written, so the order of turns in the state does not
    // matter, except between entries with equal NFC forms, which keep it. One entry reads
    // "2:t1:words=1[2:g1@0..<4];excluded=0".
    std::vector<std::pair<std::string, std::string>> entries;  // (NFC form, entry)
    for (const ProjectionTurnState& turn : state.turns) {
        if (turn.speakerID != speaker.id) continue;
        std::string entry;
        fpText(entry, turn.id);
        entry += ":words=";
        fpWords(entry, turn.spans);
        entry += turn.excluded ? ";excluded=1" : ";excluded=0";
        // std::move is only a cast here: the NFC form is complete before emplace_back takes over
        // the string, whichever argument is evaluated first.
        entries.emplace_back(Unicode::nfc(entry), std::move(entry));
    }
    // UTF-8 byte order is code point order.
    std::stable_sort(entries.begin(), entries.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    out += "name=";
    fpOptional(out, speaker.explicitName);
    out += ";link=";
    fpOptional(out, speaker.profileID);
    out += ";rejected=";
    fpTexts(out, speaker.rejectedProfileIDs);
    out += ";clusters=";
    fpTexts(out, speaker.clusterIDs);
    out += ";turns=";
    // The NFC form serves as sort key only; the entry goes out with its original bytes.
    fpList(out, entries.size(), [&](std::size_t k) { out += entries[k].second; });
}

// Appends the canonical text of the action; false for a revert, which has none.
struct CanonicalTextOf {
    const ProjectionState& state;
    std::string& out;

    // Takes only the speaker's ID from the action; the name is the one stored in the state.
    // Speaker "s1" with ordinal 1 and no name gives
    // "rename:speaker=2:s1=present;ordinal=1;name=none".
    bool operator()(const SpeakerEditAction::Rename& a) const {
        out += "rename:speaker=";
        if (const ProjectionSpeakerState* speaker = fpSpeakerRecord(out, state, a.speakerID)) {
            out += ";name=";
            fpOptional(out, speaker->explicitName);
        }
        return true;
    }
    bool operator()(const SpeakerEditAction::LinkProfile& a) const {
        out += "linkProfile:";
        fpProfileRecord(out, state, a.speakerID, a.profileID);
        return true;
    }
    bool operator()(const SpeakerEditAction::RejectProfile& a) const {
        out += "rejectProfile:";
        fpProfileRecord(out, state, a.speakerID, a.profileID);
        return true;
    }
    // Both speakers are written in full, with all their turns, so a change on either side changes
    // the text.
    bool operator()(const SpeakerEditAction::Merge& a) const {
        out += "merge:from=";
        if (const ProjectionSpeakerState* from = fpSpeakerRecord(out, state, a.from)) {
            out += ';';
            fpMergeFields(out, state, *from);
        }
        out += ";into=";
        if (const ProjectionSpeakerState* into = fpSpeakerRecord(out, state, a.into)) {
            out += ';';
            fpMergeFields(out, state, *into);
        }
        return true;
    }
    bool operator()(const SpeakerEditAction::ReassignTurns& a) const {
        out += "reassignTurns:to=";
        // No target gives "none", while a target missing from the state gives its ID and
        // "=absent", so the two cases stay distinct.
        if (a.to) {
            fpSpeakerRecord(out, state, *a.to);
        } else {
            out += "none";
        }
        out += ";turns=";
        // Turns follow the order of the action's list, unsorted, and an ID listed twice is written
        // twice.
        fpTurnRecords(out, state, a.turnIDs, false);
        return true;
    }
    bool operator()(const SpeakerEditAction::SplitTurn& a) const {
        out += "splitTurn:turn=";
        fpTurnRecord(out, state, a.turnID, false);
        return true;
    }
    bool operator()(const SpeakerEditAction::NewSpeaker& a) const {
        out += "newSpeaker:speaker=";
        fpSpeakerRecord(out, state, a.speakerID);
        out += ";turns=";
        fpTurnRecords(out, state, a.turnIDs, false);
        return true;
    }
    bool operator()(const SpeakerEditAction::ExcludeFromEnrollment& a) const {
        // The one action whose turn records carry the exclusion flag.
        out += "excludeFromEnrollment:turns=";
        fpTurnRecords(out, state, a.turnIDs, true);
        return true;
    }
    bool operator()(const SpeakerEditAction::Revert&) const { return false; }
};

}  // namespace

std::size_t scalarCount(std::string_view text) {
    std::size_t count = 0;
    std::size_t i = 0;
    // Each step moves past one code point, so "é" in its two-byte form adds one to the count.
    while (i < text.size()) {
        // A byte below 0x80 is a code point of its own.
        if (static_cast<unsigned char>(text[i]) < 0x80) {
            ++i;
        } else {
            i += Scalars::at(text, i).length;
        }
        ++count;
    }
    return count;
}

std::optional<std::string> longForm(const ProjectionState& state, const SpeakerEditAction& action) {
    std::string text;
    // Room for the usual action at once, instead of growing it step by step.
    text.reserve(128);
    text = "fp1:";
    // For a revert the prefix already written is dropped and the caller gets no text at all.
    if (!std::visit(CanonicalTextOf{state, text}, action.value)) return std::nullopt;
    return text;
}

// The byte test comes first because it costs nothing; code points are counted only for longer
// texts. 300 bytes holding 150 two-byte characters are kept.
std::string compact(std::string_view longForm) {
    // No text has more code points than bytes.
    if (longForm.size() <= longestKept || scalarCount(longForm) <= longestKept) return std::string(longForm);
    // The hash covers the whole long form, its "fp1:" included. The result always has 75
    // characters: 11 of prefix and 64 digits.
    return "fp1:sha256:" + FingerprintSHA256::hexDigest(longForm);
}

}  // namespace auren::ProjectionFingerprint

namespace auren {

std::optional<std::string> ProjectionState::fingerprint(const SpeakerEditAction& action) const {
    // An empty result, as for a revert, is passed on unchanged and never hashed.
    auto text = ProjectionFingerprint::longForm(*this, action);
    // A text of no more bytes than that is kept as it is.
    if (!text || text->size() <= ProjectionFingerprint::longestKept) return text;
    return ProjectionFingerprint::compact(*text);
}

std::optional<std::string> SpeakerProjection::fingerprint(const SpeakerEditAction& action) const {
    return state.fingerprint(action);
}

}  // namespace auren
