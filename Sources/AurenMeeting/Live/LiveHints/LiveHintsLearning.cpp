/*
 * Works out, from the list of live hints, what was first heard at a position and which correction
 * rules the text corrections account for. Hints share a position when segment, track and both word
 * bounds are equal; speaker names are ignored. The learning state needs two passes, because a
 * learned rule can be called unmanaged only after the held rules of all corrections are known.
 */
#include "AurenMeeting/Live/LiveHints/LiveHints.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <map>
#include <tuple>
#include <unordered_set>
#include <utility>

namespace auren::LiveHints {

namespace {

using Rules = std::vector<Correction>;
using Position = std::tuple<std::string, std::string, std::int64_t, std::int64_t>;

Position positionOf(const LiveHint& hint) { return {hint.segmentID, hint.track, hint.firstWord, hint.endWord}; }

// Each rule once, where it first occurs.
Rules unique(const Rules& rules) {
    std::unordered_set<Correction> seen;
    Rules result;
    for (const auto& rule : rules) {
        if (seen.insert(rule).second) result.push_back(rule);
    }
    return result;
}

// Each rule once, where it last occurs.
Rules uniqueKeepingLast(const Rules& rules) {
    // Walks backwards and reverses the result: A, B, A gives B, A, where `unique` gives A, B.
    std::unordered_set<Correction> seen;
    Rules result;
    for (auto rule = rules.rbegin(); rule != rules.rend(); ++rule) {
        if (seen.insert(*rule).second) result.push_back(*rule);
    }
    std::reverse(result.begin(), result.end());
    return result;
}

void appendAll(Rules& to, const Rules& rules) { to.insert(to.end(), rules.begin(), rules.end()); }

}  // namespace

// The first match in file order wins. If "foo" was corrected to "bar" and "bar" is now corrected
// again at the same position, this returns "foo".
std::string originalHeard(const LiveHint& hint, const std::vector<LiveHint>& hints) {
    const Position position = positionOf(hint);
    for (const auto& other : hints) {
        if (other.action.isReplaceText() && positionOf(other) == position) return other.heard;
    }
    return hint.heard;
}

CorrectionLearningState correctionLearningState(const LiveHint& hint, const std::vector<LiveHint>& hints) {
    struct Latest {
        std::size_t index = 0;
        Rules learned;
    };
    std::map<Position, Latest> latest;
    Rules held;
    for (std::size_t index = 0; index < hints.size(); ++index) {
        const LiveHint& correction = hints[index];
        if (!correction.action.isReplaceText()) continue;
        // A later correction at the same position replaces both rules and index; one without
        // learned rules leaves the earlier record in place.
        if (correction.learned) latest[positionOf(correction)] = Latest{index, *correction.learned};
        // An owned list counts even when empty. A correction with learned rule A and an empty
        // owned list holds nothing, so A ends up in `preexisting` unless another correction holds
        // it.
        if (correction.owned) {
            appendAll(held, *correction.owned);
        } else if (correction.learned) {
            appendAll(held, *correction.learned);
        }
    }

    CorrectionLearningState state;
    state.managed = unique(held);
    const std::unordered_set<Correction> managed(state.managed.begin(), state.managed.end());

    Rules replaced;
    for (const auto& correction : hints) {
        if (!correction.action.isReplaceText()) continue;
        // Displaced rules are added even if they are also managed; only the learned ones are
        // filtered.
        if (correction.displaced) appendAll(replaced, *correction.displaced);
        if (correction.learned) {
            for (const auto& rule : *correction.learned) {
                if (!managed.contains(rule)) replaced.push_back(rule);
            }
        }
    }
    state.preexisting = uniqueKeepingLast(replaced);

    const Position own = positionOf(hint);
    // The pointers stay valid because `latest` is not changed after this.
    std::vector<const Latest*> others;
    for (const auto& [position, record] : latest) {
        if (position == own) {
            state.previous = record.learned;
        } else {
            others.push_back(&record);
        }
    }
    // The map is ordered by position, so file order is restored by index. With P corrected at 0
    // and 2 and Q at 1, Q's rules come before P's. Repeated rules are kept.
    std::sort(others.begin(), others.end(), [](const Latest* a, const Latest* b) { return a->index < b->index; });
    for (const Latest* record : others) appendAll(state.other, record->learned);
    return state;
}

}  // namespace auren::LiveHints
