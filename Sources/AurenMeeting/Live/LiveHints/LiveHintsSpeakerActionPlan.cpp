/*
 * Turns naming hints into speaker renames by choosing, for each hint, the projected turn that fits
 * it best. The hint's heard text is located in the transcript, the words found are counted against
 * the spans of each turn on the hint's track, and time decides where the words do not. Names are
 * collected per speaker across all hints, and the renames are made only at the end, so one speaker
 * gets one rename however many hints name it.
 */
#include "AurenMeeting/Live/LiveHints/LiveHintsSpeakerActionPlan.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <utility>

#include "AurenMeeting/Live/LiveHints/LiveHintsLocating.hpp"
#include "AurenMeeting/Model/SessionModel/TypedName.hpp"

namespace auren::LiveHints {

namespace {

using HintWordRefs = std::set<std::pair<std::string, std::int64_t>>;

// Shared words, overlap, closeness: compared in that order, greater wins.
using TurnScore = std::tuple<std::int64_t, double, double>;

// For a turn at 10 to 14 and a hint at 11 to 12 the overlap is 1 and the closeness -|12 - 11.5| =
// -0.5. The distance is negated so that in all three fields the greater value is the better one.
TurnScore turnScore(const ProjectedTurn& turn, const HintWordRefs& refs, const LiveHint& hint) {
    std::int64_t shared = 0;
    if (!refs.empty()) {
        for (const auto& span : turn.spans) {
            for (std::int64_t word = span.first; word < span.end; ++word) {
                if (refs.contains({span.segmentID, word})) ++shared;
            }
        }
    }
    const double overlap = std::max(0.0, std::min(hint.end, turn.end) - std::max(hint.start, turn.start));
    const double closeness = -std::abs((turn.start + turn.end) / 2 - (hint.start + hint.end) / 2);
    return {shared, overlap, closeness};
}

// The words the hint's heard text is found at, as (segment id, word index).
HintWordRefs hintWordRefs(const LiveHint& hint, const Transcript& transcript) {
    HintWordRefs refs;
    const auto located = locatedMatch(hint, transcript, hint.heard);
    if (!located) return refs;
    for (const auto& part : located->match.parts) {
        // Refs use the segment's id and not its index, because the spans of a turn name their
        // segment by id. Tokenless words inside the part are included.
        const std::string& segmentID = transcript.segments[static_cast<std::size_t>(part.segment)].id;
        for (std::int64_t word = part.words.lowerBound; word < part.words.upperBound; ++word)
            refs.insert({segmentID, word});
    }
    return refs;
}

// The speaker of the best turn for the hint, or nothing when no turn with a
// speaker on its track shares a located word or any time with it.
std::optional<std::string> namedSpeaker(const LiveHint& hint, const SpeakerProjection& projection,
                                        const Transcript& transcript) {
    const ProjectedTurn* best = nullptr;
    TurnScore bestScore{};
    std::optional<HintWordRefs> refs;
    for (const auto& turn : projection.turns) {
        if (turn.track != hint.track || !turn.speakerID) continue;
        // The search through the transcript is put off until a turn with a speaker on the hint's
        // track turns up, and is then done once for all turns.
        if (!refs) refs = hintWordRefs(hint, transcript);
        const TurnScore score = turnScore(turn, *refs, hint);
        // Strictly greater, so of equally good turns the first in the projection stays.
        if (best == nullptr || score > bestScore) {
            best = &turn;
            bestScore = score;
        }
    }
    if (best == nullptr) return std::nullopt;
    // Closeness alone names nobody. Testing the best turn is enough: if it has neither a shared
    // word nor common time, no lower-scored turn has either. A turn that starts exactly when the
    // hint ends has an overlap of 0.
    if (std::get<0>(bestScore) == 0 && !(std::get<1>(bestScore) > 0)) return std::nullopt;
    return best->speakerID;
}

}  // namespace

SpeakerActionPlan speakerActionPlan(const std::vector<LiveHint>& hints, const SpeakerProjection& projection,
                                    const Transcript& transcript) {
    std::map<std::string, std::string> names;
    std::vector<std::string> order;
    SpeakerActionPlan plan;
    for (const auto& hint : hints) {
        if (hint.action.isReplaceText()) continue;
        const auto name = cleanName(hint.action.text());
        if (!name) {
            ++plan.unmatched;
            continue;
        }
        const auto speaker = namedSpeaker(hint, projection, transcript);
        if (!speaker) {
            ++plan.unmatched;
            continue;
        }
        // Must come before the assignment below, which inserts the key. Speakers named S1 "Ann",
        // S2 "Bob", S1 "Anna" in turn give the renames S1 to "Anna", then S2 to "Bob".
        if (!names.contains(*speaker)) order.push_back(*speaker);
        names[*speaker] = *name;
    }
    for (const auto& speaker : order)
        plan.actions.push_back(SpeakerEditAction{SpeakerEditAction::Rename{speaker, names[speaker]}});
    return plan;
}

std::vector<SpeakerEditAction> speakerActions(const std::vector<LiveHint>& hints,
                                              const SpeakerProjection& projection, const Transcript& transcript) {
    return speakerActionPlan(hints, projection, transcript).actions;
}

}  // namespace auren::LiveHints
