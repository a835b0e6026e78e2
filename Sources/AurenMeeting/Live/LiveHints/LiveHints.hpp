#pragma once

#include <string>
#include <vector>

#include "AurenCore/Vocabulary/Correction.hpp"
#include "AurenMeeting/Live/LiveHints/LiveHint.hpp"

namespace auren {

// Pure operations on the live hints of one meeting (in file order). They read
// and write nothing and never fail.
namespace LiveHints {

// What the meeting's live text corrections already stand for in the user's
// correction list, seen from one hint's position (its segment, track and word
// range):
//   previous     the learned rules of the latest correction with learned
//                rules at that position;
//   other        the same for every other position, position after position
//                in the order of those latest corrections;
//   managed      the rules the corrections hold as their own (their owned
//                rules, or their learned rules without an owned list), once
//                each at their first place;
//   preexisting  the rules they displaced and the learned rules none of them
//                holds, once each at their last place.
struct CorrectionLearningState {
    std::vector<Correction> previous{};
    std::vector<Correction> other{};
    std::vector<Correction> managed{};
    std::vector<Correction> preexisting{};

    bool operator==(const CorrectionLearningState&) const = default;
};

// The words first heard at the hint's position: the heard text of the first
// text correction at that position, or the hint's own when there is none.
// Correcting words an earlier correction changed starts from the corrected
// text; this gives back what the recognizer produced.
std::string originalHeard(const LiveHint& hint, const std::vector<LiveHint>& hints);

CorrectionLearningState correctionLearningState(const LiveHint& hint, const std::vector<LiveHint>& hints);

}  // namespace LiveHints

}  // namespace auren
